/* top: the items, or nothing parsed.  An item is SELECT [ALL] name; or
   UPDATE name SET name mark; (mark reads the values already on the stack) or a nest of
   parentheses; or error ; after a syntax error.  ALL is reduced to opt_all without a
   lookahead, before a keyword in the name's place is met. */
%%
top:
    items
      { note("accept"); YYACCEPT; }
  ;

items:
    item
  | items item
  ;

item:
    P_SELECT opt_all name SEMI
      { note(std::string("select:") + text($3)); }
  | P_UPDATE name P_SET name mark SEMI
      { note("update"); }
  | LPAREN nest RPAREN SEMI
      { note("nest"); }
  | error SEMI
      { note("recovered"); }
  ;

opt_all:
    %empty
      { note("opt_all"); }
  | P_ALL_VMRT
      { note("all"); }
  ;

name:
    IDENTIFIER
  ;

mark:
    %empty
      { note(std::string("mark:") + text($-2) + "," + text($0)); }
  ;

nest:
    %empty
  | LPAREN nest RPAREN
  ;
