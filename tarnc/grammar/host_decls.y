/* The C declarations of host variables: declare sections, their braces and declarations,
   typedefs, struct and union members, the preprocessor's own host types, function
   declarations (recognised only to be copied as text), ANSI parameter lists and enums. */
%code {
namespace {

/* The lexer's declarator state and the generation switch, saved around a member list. */
intptr_t hd_save_members()
{
  const intptr_t saved = (static_cast<intptr_t>(p_fnstate) << 8) | (p_can_gen & 0xff);
  p_fnstate = 0;
  p_can_gen = 1;
  return saved;
}

void hd_restore_members(intptr_t saved)
{
  p_fnstate = static_cast<int>(saved >> 8);
  p_can_gen = static_cast<int>(saved & 0xff);
}

/* The PARAMETER checks: inside a C scope that no parameter list opened, -33205; otherwise
   the first parameter opens the scope of the routine's parameters. */
void hd_parameter()
{
  if (p_params_scope != 0)
    return;
  if (p_scope_depth > 0) {
    p_error(-33205);
    return;
  }
  p_scope_open();
  p_params_scope = 1;
}

/* The line directive of the declaration just read (none for the predefined types). */
void hd_line()
{
  if (p_in_predefs)
    return;
  p_sync_lineno();
  p_gen_line();
}

/* A typespec of code, or the parse fails (the caller's YYABORT). */
p_typespec *hd_type(int code)
{
  p_typespec *t = nullptr;
  return p_new_typespec(&t, code) == 0 ? t : nullptr;
}

char *hd_text(intptr_t name)
{
  p_name *n = reinterpret_cast<p_name *>(name);
  return n != nullptr ? n->text : nullptr;
}

/* A SQL-typed declaration keeps its type for these C types. */
bool hd_keeps_def(int code)
{
  return code == CROWTYPE || code == CVARCHARTYPE || code == CDATETIMETYPE ||
         code == CINTERVALTYPE || code == CDECIMALTYPE || code == CMONEYTYPE;
}

} // namespace
}
%code requires {
#include "decl_nodes.h"
#include "host_symbols.h"
#include "sqltypes.h"
}
%%
/* Each statement of the family is a p_decl list; a function declaration has none (it is
   copied as text). */
host_declaration:
    LBRACE
      {
        if (p_params_scope != 0)
          p_params_scope = 0;
        else
          p_scope_open();
        P_MAKE(decl, $$, P_DECL_LBRACE, 0, 0, nullptr, nullptr, nullptr);
        hd_line();
      }
  | RBRACE
      {
        p_scope_close();
        P_MAKE(decl, $$, P_DECL_RBRACE, 0, 0, nullptr, nullptr, nullptr);
        hd_line();
      }
  | P_BEGIN P_DECLARE P_SECTION
      {
        if (p_in_declare != 0)
          p_warning(-33063);
        p_in_declare = 1;
        P_MAKE(decl, $$, P_DECL_BEGIN, 0, 0, nullptr, nullptr, nullptr);
      }
  | P_END P_DECLARE P_SECTION
      {
        if (p_in_declare == 0)
          p_error(-33013);
        p_in_declare = 0;
        p_decl_pending = 1;
        P_MAKE(decl, $$, P_DECL_END, 0, 0, nullptr, nullptr, nullptr);
      }
  | ansi_param_list
      {
        if (p_can_gen != 0)
          p_decl_enter(P_AS(p_decl, $1));
      }
  | func_declarations
      { $$ = 0; }
  | mr_1583 var_decl_list
      {
        p_ansi_warn = static_cast<int>($1);
        if (p_can_gen != 0)
          p_decl_enter(P_AS(p_decl, $2));
        $$ = $2;
      }
  | %empty
      { P_MAKE(decl, $$, P_DECL_EMPTY, 0, 0, nullptr, nullptr, nullptr); }
  ;

/* ANSI warnings are off while declarations are read. */
mr_1583:
    %empty
      {
        $$ = p_ansi_warn;
        p_ansi_warn = 0;
      }
  ;

var_decl_list:
    variable
  | var_decl_list variable
      { P_APPEND(p_decl, $$, $1, $2); }
  ;

variable:
    declaration terminator
  | typedef terminator
  ;

terminator:
    SEMI
  ;

declaration:
    opt_parameter opt_storage_class_specifier opt_type_specifier type_specification
    optional_declaration_or_function_list
      {
        P_MAKE(decl, $$, P_DECL_VAR, static_cast<int>($1), static_cast<int>($3),
               P_AS(p_storage, $2), P_AS(p_typespec, $4), P_AS(p_hostref, $5));
        if (p_ls.ls_struct == 0)
          hd_line();
        p_ls.ls_struct = 0;
      }
  ;

opt_parameter:
    %empty
      { $$ = 0; }
  | P_PARAMETER
      {
        hd_parameter();
        $$ = 1;
      }
  ;

opt_storage_class_specifier:
    %empty
      { $$ = 0; }
  | storage_class_specifier
      { P_MAKE(storage, $$, static_cast<int>($1), nullptr); }
  | platform_specific_extension
      { P_MAKE(storage, $$, 0, hd_text($1)); }
  ;

storage_class_specifier:
    P_AUTO
      { $$ = 1; }
  | P_STATIC
      { $$ = 2; }
  | P_EXTERN
      { $$ = 3; }
  | P_REGISTER
      { $$ = 4; }
  ;

opt_type_specifier:
    %empty
      { $$ = 0; }
  | type_specifier
  ;

type_specifier:
    P_VOLATILE
      { $$ = 80; }
  | P_CONST
      { $$ = 81; }
  | P_SIGNED
      {
        p_can_gen = 0;
        $$ = 92;
      }
  | P_UNSIGNED
      {
        p_can_gen = 0;
        $$ = 93;
      }
  ;

type_specification:
    struct_or_union_specifier
  | typedef_name
      {
        p_typespec *t = hd_type(-3);
        if (t == nullptr)
          YYABORT;
        t->typedef_name = hd_text($1);
        $$ = P_VAL(t);
      }
  | col_type
      {
        const int code = p_decl_ctype(p_typeacc.type);
        p_typespec *t = hd_type(code);
        if (t == nullptr)
          YYABORT;
        if (hd_keeps_def(code) && p_new_coldef_copy(&t->definition, &p_typeacc) != 0)
          YYABORT;
        $$ = P_VAL(t);
      }
  | tarnc_specific_simple_type
      {
        p_typespec *t = hd_type(static_cast<int>($1));
        if (t == nullptr)
          YYABORT;
        $$ = P_VAL(t);
      }
  | tarnc_specific_complicated_type
  | enum_specifier
      {
        p_can_gen = 0;
        $$ = 0;
      }
  ;

struct_or_union_specifier:
    struct_or_union opt_platform_specific_extension structure_name opt_far optional_definition
      {
        p_typespec *t = hd_type(static_cast<int>($1));
        if (t == nullptr)
          YYABORT;
        t->extension = reinterpret_cast<char *>($2);
        t->tag = hd_text($3);
        t->far = static_cast<int16_t>($4);
        t->components = P_AS(p_component, $5);
        $$ = P_VAL(t);
      }
  | struct_or_union LBRACE struct_component_list RBRACE
      {
        p_typespec *t = hd_type(static_cast<int>($1));
        if (t == nullptr)
          YYABORT;
        t->components = P_AS(p_component, $3);
        $$ = P_VAL(t);
      }
  ;

opt_platform_specific_extension:
    %empty
      { $$ = 0; }
  | platform_specific_extension
      { $$ = P_VAL(hd_text($1)); }
  ;

platform_specific_extension:
    ATLPAREN str_string RPAREN
      { $$ = $2; }
  ;

opt_far:
    %empty
      { $$ = 0; }
  | P_FAR
      { $$ = 1; }
  ;

optional_definition:
    %empty
      { $$ = 0; }
  | LBRACE struct_component_list RBRACE
      { $$ = $2; }
  ;

/* The declaration defines a struct: the lexer's struct mark. */
mr_1622:
    %empty
      { p_ls.ls_struct = 1; }
  ;

struct_or_union:
    mr_1622 P_STRUCT
      { $$ = -2; }
  | P_UNION
      { $$ = -4; }
  ;

/* Members are read from the start of a declarator, generation on; both are restored after
   the list. */
mr_1625:
    %empty
      { $$ = hd_save_members(); }
  ;

struct_component_list:
    mr_1625 struct_components
      {
        hd_restore_members($1);
        $$ = $2;
      }
  ;

struct_components:
    struct_component
  | struct_components struct_component
      { P_APPEND(p_component, $$, $1, $2); }
  ;

struct_component:
    opt_type_specifier type_specification optional_declaration_or_function_list SEMI
      {
        p_fnstate = 0;
        p_can_gen = 1;
        p_decl *d = nullptr;
        if (p_new_decl(&d, P_DECL_VAR, 0, static_cast<int>($1), nullptr, P_AS(p_typespec, $2),
                       P_AS(p_hostref, $3)) != 0)
          YYABORT;
        P_MAKE(component, $$, d);
      }
  ;

typedef:
    P_TYPEDEF type_specification optional_typedeclaration_list
      {
        P_MAKE(decl, $$, P_DECL_TYPEDEF, 0, 0, nullptr, P_AS(p_typespec, $2),
               P_AS(p_hostref, $3));
      }
  ;

optional_typedeclaration_list:
    %empty
      { $$ = 0; }
  | typedeclaration_list
  ;

typedeclaration_list:
    type_declarator
  | typedeclaration_list COMMA type_declarator
      { P_APPEND(p_hostref, $$, $1, $3); }
  ;

type_declarator:
    optional_ptr comp_list
      { P_MAKE(hostref, $$, P_AS(p_name, $1), P_AS(p_hostcomp, $2)); }
  ;

typedef_name:
    str_id
  ;

/* mr_1638 and mr_1639 steer the choice between the SQL and the C meaning of int. */
tarnc_specific_simple_type:
    P_SHORT
      { $$ = CSHORTTYPE; }
  | mr_1638 mr_1639 P_INT
      {
        p_flags |= 4;
        $$ = CINTTYPE;
      }
  | P_LONG
      { $$ = CLONGTYPE; }
  | P_DOUBLE
      { $$ = CDOUBLETYPE; }
  | P_STRING
      {
        p_flags |= 4;
        $$ = CSTRINGTYPE;
      }
  | P_VARCHAR
      {
        p_flags |= 4;
        $$ = CVARCHARTYPE;
      }
  | P_FIXCHAR
      {
        p_flags |= 4;
        $$ = CFIXCHARTYPE;
      }
  | P_DEC_T
      {
        p_flags |= 4;
        $$ = CDECIMALTYPE;
      }
  | P_LOC_T
      {
        p_flags |= 4;
        $$ = CLOCTYPE;
      }
  | P_LOCATOR
      {
        p_flags |= 4;
        $$ = CLOCTYPE;
      }
  | P_DATETIME
      {
        p_flags |= 4;
        $$ = CDATETIMETYPE;
      }
  | P_DTIME_T
      {
        p_flags |= 4;
        $$ = CDATETIMETYPE;
      }
  | P_INTERVAL
      {
        p_flags |= 4;
        $$ = CINTERVALTYPE;
      }
  | P_INTRVL_T
      {
        p_flags |= 4;
        $$ = CINTERVALTYPE;
      }
  | P_VLM_INT8_T
      {
        p_flags |= 4;
        $$ = CINT8TYPE;
      }
  | P_VOID
      {
        p_can_gen = 0;
        $$ = 91;
      }
  ;

mr_1638:
    %empty %prec P_INT
  ;

mr_1639:
    %empty
  ;

tarnc_specific_complicated_type:
    P_ROW mr_1657 opt_base_type_name opt_row_def
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CROWTYPE);
        if (t == nullptr)
          YYABORT;
        t->base_type = hd_text($3);
        t->definition = P_AS(p_coldef, $4);
        $$ = P_VAL(t);
      }
  | opt_client P_COLLECTION opt_collection_def
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CCOLLECTIONTYPE);
        if (t == nullptr)
          YYABORT;
        t->definition = P_AS(p_coldef, $3);
        t->code2 = static_cast<int16_t>($1);
        $$ = P_VAL(t);
      }
  | P_SHORT P_INT
      {
        p_typespec *t = hd_type(CSHORTTYPE);
        if (t == nullptr)
          YYABORT;
        t->code2 = 85;
        $$ = P_VAL(t);
      }
  | P_LONG P_INT
      {
        p_typespec *t = hd_type(CLONGTYPE);
        if (t == nullptr)
          YYABORT;
        t->code2 = 86;
        $$ = P_VAL(t);
      }
  | P_LVARCHAR opt_base_type_name
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CLVARCHARTYPE);
        if (t == nullptr)
          YYABORT;
        t->base_type = hd_text($2);
        $$ = P_VAL(t);
      }
  | P_FIXED P_BINARY opt_base_type_name structure_name
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CFIXEDBINARYTYPE);
        if (t == nullptr)
          YYABORT;
        t->base_type = hd_text($3);
        t->structure_name = hd_text($4);
        $$ = P_VAL(t);
      }
  | P_VAR P_BINARY opt_base_type_name
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CVARBINARYTYPE);
        if (t == nullptr)
          YYABORT;
        t->base_type = hd_text($3);
        $$ = P_VAL(t);
      }
  | P_VLM_LO_STAT
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CFIXEDBINARYTYPE);
        if (t == nullptr)
          YYABORT;
        t->code2 = 82;
        $$ = P_VAL(t);
      }
  | P_VLM_LO_CR_SPEC
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CFIXEDBINARYTYPE);
        if (t == nullptr)
          YYABORT;
        t->code2 = 83;
        $$ = P_VAL(t);
      }
  | P_SQLCONTEXT
      {
        p_flags |= 4;
        p_typespec *t = hd_type(CVARBINARYTYPE);
        if (t == nullptr)
          YYABORT;
        t->code2 = 95;
        $$ = P_VAL(t);
      }
  ;

/* Reduced before '(': a row host type takes its definition in parentheses. */
mr_1657:
    %empty %prec LPAREN
  ;

structure_name:
    str_id
  ;

opt_collection_def:
    %empty
      { $$ = 0; }
  | coll_type
      {
        p_coldef *d = nullptr;
        if (p_new_coldef_copy(&d, &p_typeacc) != 0)
          YYABORT;
        $$ = P_VAL(d);
      }
  ;

opt_row_def:
    %empty
      { $$ = 0; }
  | LPAREN row_pat_list RPAREN
      {
        p_coldef *d = nullptr;
        if (p_new_coldef_copy(&d, &p_typeacc) != 0)
          YYABORT;
        d->type = 22;
        d->element = P_AS(void, $2);
        $$ = P_VAL(d);
      }
  ;

opt_client:
    %empty
      { $$ = 0; }
  | P_CLIENT
      { $$ = 84; }
  ;

optional_declaration_or_function_list:
    optional_declaration_list
  | func_declarations
  ;

optional_declaration_list:
    %empty
      { $$ = 0; }
  | declaration_list
  ;

declaration_list:
    initialized_declarator
  | declaration_list COMMA initialized_declarator
      { P_APPEND(p_hostref, $$, $1, $3); }
  ;

initialized_declarator:
    opt_platform_specific_extension opt_far optional_ptr object_name optional_assign
      {
        p_hostref *h = nullptr;
        if (p_new_hostref(&h, P_AS(p_name, $3), P_AS(p_hostcomp, $4)) != 0)
          YYABORT;
        h->extension = reinterpret_cast<char *>($1);
        h->far = static_cast<int16_t>($2);
        h->initializer = P_AS(p_operand, $5);
        $$ = P_VAL(h);
      }
  ;

/* An '=' after the declarator's name starts an initializer, captured as text. */
mr_1684:
    %empty
      { p_ls.ls_initmode = 1; }
  ;

object_name:
    mr_1684 IDENTIFIER optional_host_subscript_list
      {
        char *text = reinterpret_cast<char *>($2);
        if (text != nullptr && std::strlen(text) > 132) {
          p_error(-33025, text);
          YYABORT;
        }
        p_name_delimited = 0;
        p_name *n = nullptr;
        if (p_new_name(&n, 1, text) != 0)
          YYABORT;
        P_MAKE(hostcomp, $$, n, P_AS(p_expr, $3));
      }
  ;

opt_object_name:
    %empty
  | object_name
  ;

optional_assign:
    %empty
      { $$ = 0; }
  | EQUAL
      {
        p_name *n = nullptr;
        p_operand *o = nullptr;
        if (p_new_name(&n, 1, p_pending_init) != 0 || p_new_name_expr(&o, n) != 0)
          YYABORT;
        $$ = P_VAL(o);
      }
  ;

func_declarations:
    func_declaration
  | func_declaration COMMA func_declarations
  ;

func_declaration:
    optional_star FUNCIDENT function_parameters
  | FUNC_LPAREN optional_star FUNCIDENT opt_function_parameters FUNC_RPAREN function_parameters
  ;

opt_function_parameters:
    %empty
  | function_parameters
  ;

function_parameters:
    FUNC_LPAREN opt_parameter_type_list FUNC_RPAREN
  ;

opt_parameter_type_list:
    %empty
  | parameter_list
  | parameter_list COMMA DOT DOT DOT
  ;

parameter_list:
    parameter_declaration
  | parameter_list COMMA parameter_declaration
  ;

parameter_declaration:
    parameter_type abstract_declarator
  | parameter_type
  ;

parameter_type:
    opt_storage_class_specifier opt_type_specifier func_param_type_specification
    opt_storage_class_specifier opt_type_specifier
  ;

abstract_declarator:
    times_list
  | optional_star direct_abstract_declarator
  ;

opt_direct_abstract_declarator:
    %empty
  | direct_abstract_declarator
  ;

direct_abstract_declarator:
    FUNCIDENT
  | FUNC_LPAREN abstract_declarator FUNC_RPAREN
  | direct_abstract_declarator function_parameters
  | function_parameters
  | opt_direct_abstract_declarator func_host_subscript
  ;

func_param_type_specification:
    P_STRUCT FUNCIDENT
  | tarnc_specific_simple_type
  | tarnc_specific_complicated_type
  | col_type
  ;

optional_star:
    %empty
  | times_list
  ;

times_list:
    times
  | times_list times
  ;

times:
    FUNCSTAR opt_type_specifier
  ;

/* A subscript of a function declarator's parameter: its text, as for a host variable. */
func_host_subscript:
    FUNC_LBRACK
      {
        if (emb_host_subscript(&$$) != 0)
          YYABORT;
      }
  ;

/* Each ANSI parameter declaration is counted: the lexer tells the list's commas apart. */
ansiparam:
    P_ANSI_PARAM
      {
        hd_parameter();
        ++p_ansiparams;
        $$ = 0;
      }
  ;

ansi_opt_comma:
    %empty
      {
        p_ls.ls_listend = 0;
        p_ansi_end_comma = 0;
      }
  | ANSI_END_OF_LIST_COMMA
      {
        p_ls.ls_listend = 1;
        p_ansi_end_comma = 1;
      }
  ;

ansi_param_list:
    ansi_parameter
  | ansi_param_list ANSI_PARAM_COMMA ansi_parameter
      { P_APPEND(p_decl, $$, $1, $3); }
  ;

ansi_parameter:
    ansiparam opt_storage_class_specifier opt_type_specifier type_specification ansi_declarator
    ansi_opt_comma
      {
        P_MAKE(decl, $$, P_DECL_VAR, 1, static_cast<int>($3), P_AS(p_storage, $2),
               P_AS(p_typespec, $4), P_AS(p_hostref, $5));
        hd_line();
      }
  ;

ansi_declarator:
    opt_platform_specific_extension opt_far optional_ptr object_name
      {
        p_hostref *h = nullptr;
        if (p_new_hostref(&h, P_AS(p_name, $3), P_AS(p_hostcomp, $4)) != 0)
          YYABORT;
        h->extension = reinterpret_cast<char *>($1);
        h->far = static_cast<int16_t>($2);
        $$ = P_VAL(h);
      }
  ;

enum_specifier:
    P_ENUM opt_object_name LBRACE enumerator_list RBRACE
  | P_ENUM object_name
  ;

enumerator_list:
    enumerator
  | enumerator_list COMMA enumerator
  ;

enumerator:
    object_name optional_assign
  ;
