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

} // namespace
}
%%
/* Until the declarations have their records (p_decl), every statement of the family has no
   body. */
host_declaration:
    LBRACE
      { $$ = 0; }
  | RBRACE
      { $$ = 0; }
  | P_BEGIN P_DECLARE P_SECTION
      {
        if (p_in_declare != 0)
          p_warning(-33063);
        p_in_declare = 1;
        $$ = 0;
      }
  | P_END P_DECLARE P_SECTION
      {
        if (p_in_declare == 0)
          p_error(-33013);
        p_in_declare = 0;
        p_decl_pending = 1;
        $$ = 0;
      }
  | ansi_param_list
      { $$ = 0; }
  | func_declarations
      { $$ = 0; }
  | mr_1583 var_decl_list
      {
        p_ansi_warn = static_cast<int>($1);
        $$ = 0;
      }
  | %empty
      { $$ = 0; }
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
      { p_ls.ls_struct = 0; }
  ;

opt_parameter:
    %empty
  | P_PARAMETER
  ;

opt_storage_class_specifier:
    %empty
  | storage_class_specifier
  | platform_specific_extension
  ;

storage_class_specifier:
    P_AUTO
  | P_STATIC
  | P_EXTERN
  | P_REGISTER
  ;

opt_type_specifier:
    %empty
  | type_specifier
  ;

type_specifier:
    P_VOLATILE
  | P_CONST
  | P_SIGNED
  | P_UNSIGNED
  ;

type_specification:
    struct_or_union_specifier
  | typedef_name
  | col_type
  | tarnc_specific_simple_type
  | tarnc_specific_complicated_type
  | enum_specifier
  ;

struct_or_union_specifier:
    struct_or_union opt_platform_specific_extension structure_name opt_far optional_definition
  | struct_or_union LBRACE struct_component_list RBRACE
  ;

opt_platform_specific_extension:
    %empty
  | platform_specific_extension
  ;

platform_specific_extension:
    ATLPAREN str_string RPAREN
  ;

opt_far:
    %empty
  | P_FAR
  ;

optional_definition:
    %empty
  | LBRACE struct_component_list RBRACE
  ;

/* The declaration defines a struct: the lexer's struct mark. */
mr_1622:
    %empty
      { p_ls.ls_struct = 1; }
  ;

struct_or_union:
    mr_1622 P_STRUCT
  | P_UNION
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
  ;

struct_component:
    opt_type_specifier type_specification optional_declaration_or_function_list SEMI
      {
        p_fnstate = 0;
        p_can_gen = 1;
      }
  ;

typedef:
    P_TYPEDEF type_specification optional_typedeclaration_list
  ;

optional_typedeclaration_list:
    %empty
  | typedeclaration_list
  ;

typedeclaration_list:
    type_declarator
  | typedeclaration_list COMMA type_declarator
  ;

type_declarator:
    optional_ptr comp_list
  ;

typedef_name:
    str_id
  ;

/* mr_1638 and mr_1639 steer the choice between the SQL and the C meaning of int. */
tarnc_specific_simple_type:
    P_SHORT
  | mr_1638 mr_1639 P_INT
  | P_LONG
  | P_DOUBLE
  | P_STRING
  | P_VARCHAR
  | P_FIXCHAR
  | P_DEC_T
  | P_LOC_T
  | P_LOCATOR
  | P_DATETIME
  | P_DTIME_T
  | P_INTERVAL
  | P_INTRVL_T
  | P_VLM_INT8_T
  | P_VOID
  ;

mr_1638:
    %empty %prec P_INT
  ;

mr_1639:
    %empty
  ;

tarnc_specific_complicated_type:
    P_ROW mr_1657 opt_base_type_name opt_row_def
  | opt_client P_COLLECTION opt_collection_def
  | P_SHORT P_INT
  | P_LONG P_INT
  | P_LVARCHAR opt_base_type_name
  | P_FIXED P_BINARY opt_base_type_name structure_name
  | P_VAR P_BINARY opt_base_type_name
  | P_VLM_LO_STAT
  | P_VLM_LO_CR_SPEC
  | P_SQLCONTEXT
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
  | coll_type
  ;

opt_row_def:
    %empty
  | LPAREN row_pat_list RPAREN
  ;

opt_client:
    %empty
  | P_CLIENT
  ;

optional_declaration_or_function_list:
    optional_declaration_list
  | func_declarations
  ;

optional_declaration_list:
    %empty
  | declaration_list
  ;

declaration_list:
    initialized_declarator
  | declaration_list COMMA initialized_declarator
  ;

initialized_declarator:
    opt_platform_specific_extension opt_far optional_ptr object_name optional_assign
  ;

/* An '=' after the declarator's name starts an initializer, captured as text. */
mr_1684:
    %empty
      { p_ls.ls_initmode = 1; }
  ;

object_name:
    mr_1684 IDENTIFIER optional_host_subscript_list
  ;

opt_object_name:
    %empty
  | object_name
  ;

optional_assign:
    %empty
  | EQUAL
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
      { ++p_ansiparams; }
  ;

ansi_opt_comma:
    %empty
      { p_ls.ls_listend = 0; }
  | ANSI_END_OF_LIST_COMMA
      { p_ls.ls_listend = 1; }
  ;

ansi_param_list:
    ansi_parameter
  | ansi_param_list ANSI_PARAM_COMMA ansi_parameter
  ;

ansi_parameter:
    ansiparam opt_storage_class_specifier opt_type_specifier type_specification ansi_declarator
    ansi_opt_comma
  ;

ansi_declarator:
    opt_platform_specific_extension opt_far optional_ptr object_name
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
