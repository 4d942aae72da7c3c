/* The optional base-type name of a host variable's ROW, LVARCHAR or collection type.  Its
   rules follow the column types: after LVARCHAR its empty rule and the one of op_1arg meet
   in one state, and op_1arg, the earlier rule, is the one reduced. */
%%
opt_base_type_name:
    %empty
  | str_string
  ;
