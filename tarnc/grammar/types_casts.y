/* Column types as columns, fields, casts and routine parameters write them, with the
   DATETIME and INTERVAL qualifiers and the INTERVAL literal; and the statements that define
   types and type-like objects: row, opaque, constructed and distinct types, domains, casts,
   operator classes, access methods, aggregates and sequences.
   A type is read into the type accumulator p_typeacc (type code, length or qualifier,
   scale, blob space, start value, type name, element), from which a p_coldef is copied.
   The empty rules named mr_<n> run their action before the rest of their alternative is
   read. */
%code {
#include "datetime.h"
#include "parse_change.h"
#include "parse_schema.h"
#include "session_nodes.h"

#include <cstring>

namespace {

/* A construct the grammar accepts but the statement may not have: -201 at the current
   token; -1, on which the action fails the parse. */
int tc_reject()
{
  p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
  return -1;
}

/* Unit codes of DATETIME and INTERVAL qualifiers. */
constexpr int TC_YEAR = 0;
constexpr int TC_MONTH = 2;
constexpr int TC_DAY = 4;
constexpr int TC_FRACTION = 12;

/* A qualifier: (length << 8) | (first unit << 4) | last unit. */
int tc_qualifier(int length, int first, int last)
{
  return (length << 8) | (first << 4) | last;
}

int tc_first(intptr_t qualifier) { return static_cast<int>((qualifier >> 4) & 0xf); }
int tc_last(intptr_t qualifier) { return static_cast<int>(qualifier & 0xf); }

/* An interval cannot mix the year-month units with the day-time ones. */
bool tc_mixed_interval(int first, int last)
{
  return (first == TC_YEAR || first == TC_MONTH) && last >= TC_DAY;
}

/* A field of a ROW type from the accumulator (whose column is set), NOT NULL (8) or-ed into
   its flags; 0, or -1 without memory. */
int tc_field(intptr_t *out, intptr_t notnull)
{
  p_typeacc.flags |= static_cast<int32_t>(notnull);
  p_coldef *def = nullptr;
  if (p_new_coldef(&def) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(def);
  return 0;
}

/* Sets the default size of a VARCHAR or NVARCHAR written without arguments. */
void tc_varchar_defaults(intptr_t args)
{
  if (args == 0) {
    p_typeacc.length = 1;
    p_typeacc.scale = 1;
  }
}

/* An opaque-type modifier (operation 1 add, 3 drop) in *out.  The internal length must be
   1 to 32759, the maximum length 1 to 32739 and the alignment 1, 2, 4 or 8; otherwise the
   error is reported at the current token.  0, or -1. */
int tc_bt_mod(intptr_t *out, int operation, int code, intptr_t number)
{
  p_bt_mod *m = nullptr;
  if (p_new_schema_record(&m) != 0)
    return -1;
  int bad = 0;
  if (code == P_BT_INTERNALLEN && (number < 1 || number > 32759))
    bad = 82;
  else if (code == P_BT_MAXLEN && (number < 1 || number > 32739))
    bad = 83;
  else if (code == P_BT_ALIGN && number != 1 && number != 2 && number != 4 && number != 8)
    bad = 84;
  if (bad != 0) {
    p_sem_error(m->pos, bad, nullptr, nullptr);
    return -1;
  }
  m->operation = static_cast<int16_t>(operation);
  m->code = static_cast<int16_t>(code);
  m->number = static_cast<int32_t>(number);
  *out = reinterpret_cast<intptr_t>(m);
  return 0;
}

/* An opaque or constructed type statement in *out; 0, or -1. */
int tc_bt_stmt(intptr_t *out, int operation, intptr_t name, intptr_t modifiers)
{
  p_bt_stmt *b = nullptr;
  if (p_new_schema_record(&b) != 0)
    return -1;
  b->operation = static_cast<int16_t>(operation);
  b->name = reinterpret_cast<void *>(name);
  b->modifiers = reinterpret_cast<p_bt_mod *>(modifiers);
  *out = reinterpret_cast<intptr_t>(b);
  return 0;
}

/* A row-type statement in *out; 0, or -1. */
int tc_rowtype(intptr_t *out, int operation, int32_t options, intptr_t name,
               intptr_t supertype, intptr_t fields)
{
  p_rowtype_stmt *r = nullptr;
  if (p_new_schema_record(&r) != 0)
    return -1;
  r->operation = static_cast<int16_t>(operation);
  r->options = options;
  r->name = reinterpret_cast<void *>(name);
  r->supertype = reinterpret_cast<void *>(supertype);
  r->fields = reinterpret_cast<void *>(fields);
  *out = reinterpret_cast<intptr_t>(r);
  return 0;
}

/* The type accumulator as a definition of its own, in *out; 0, or -1. */
int tc_coldef(intptr_t *out)
{
  p_coldef *def = nullptr;
  if (p_new_coldef(&def) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(def);
  return 0;
}

/* The option bits of the CREATE or ALTER SEQUENCE being read, and the values ALTER SEQUENCE
   wrote (none otherwise). */
int32_t tc_seq_options = 0;
int32_t tc_seq_increment = 0;
p_operand *tc_seq_maximum = nullptr;
p_operand *tc_seq_minimum = nullptr;
int32_t tc_seq_cache = 0;

/* A sequence statement in *out; 0, or -1. */
int tc_seq_stmt(intptr_t *out, int operation, int32_t options, intptr_t name,
                int32_t increment, p_operand *start, p_operand *maximum, p_operand *minimum,
                int32_t cache)
{
  p_seq_stmt *q = nullptr;
  if (p_new_schema_record(&q) != 0)
    return -1;
  q->operation = static_cast<int16_t>(operation);
  q->options = options;
  q->name = reinterpret_cast<void *>(name);
  q->increment = increment;
  q->start = start;
  q->maximum = maximum;
  q->minimum = minimum;
  q->cache = cache;
  *out = reinterpret_cast<intptr_t>(q);
  return 0;
}

template <typename T> T *tc_ptr(intptr_t value) { return reinterpret_cast<T *>(value); }

/* The INTERVAL value of a literal's text under the qualifier, as a p_dtlit in *out; a text
   that does not convert is -201 at the current token.  0, or -1. */
[[maybe_unused]] int tc_interval_lit(intptr_t *out, intptr_t text, int32_t qualifier)
{
  auto *in = static_cast<intrvl_t *>(p_pool_alloc(static_cast<int>(sizeof(intrvl_t))));
  if (in == nullptr)
    return -1;
  in->in_qual = static_cast<int16_t>(qualifier);
  if (incvasc(tc_ptr<const char>(text), in) != 0)
    return tc_reject();
  p_dtlit *lit = nullptr;
  if (p_new_dtlit(&lit, qualifier, in) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(lit);
  return 0;
}

/* An access-method statement in *out; 0, or -1. */
int tc_am_stmt(intptr_t *out, int operation, intptr_t name, intptr_t options, int32_t type)
{
  p_am_stmt *a = nullptr;
  if (p_new_schema_record(&a) != 0)
    return -1;
  a->operation = static_cast<int16_t>(operation);
  a->name = tc_ptr<void>(name);
  a->options = tc_ptr<p_am_item>(options);
  a->type = type;
  *out = reinterpret_cast<intptr_t>(a);
  return 0;
}

/* An access-method option in *out: the value named after the option, whose name is folded
   and may not be delimited (-201 at it); 0, or -1. */
int tc_am_item(intptr_t *out, intptr_t option, p_expr *value)
{
  auto *name = tc_ptr<p_name>(option);
  if ((name->delimited & P_NAME_DELIM) != 0) {
    p_sem_error(name->pos, 14, nullptr, nullptr);
    return -1;
  }
  p_name_fold(name);
  value->alias = name;
  p_am_item *item = nullptr;
  if (p_new_schema_record(&item) != 0)
    return -1;
  item->operation = 1;
  item->value = value;
  *out = reinterpret_cast<intptr_t>(item);
  return 0;
}

/* The expression of a routine or object name: kind 44 under the kind given; 0, or -1. */
int tc_name_expr(p_expr **out, int kind, intptr_t name)
{
  p_expr *inner = nullptr;
  if (p_new_operand_expr(&inner, 44, tc_ptr<void>(name)) != 0)
    return -1;
  return p_new_expr(out, 0, kind, inner);
}

/* An operator-class statement in *out; 0, or -1. */
int tc_opclass(intptr_t *out, int operation, intptr_t name, intptr_t method, intptr_t strategies,
               intptr_t support)
{
  p_opclass_stmt *o = nullptr;
  if (p_new_schema_record(&o) != 0)
    return -1;
  o->operation = static_cast<int16_t>(operation);
  o->name = tc_ptr<void>(name);
  o->access_method = tc_ptr<void>(method);
  o->strategies = tc_ptr<p_func_sig>(strategies);
  o->support = tc_ptr<p_expr>(support);
  *out = reinterpret_cast<intptr_t>(o);
  return 0;
}

/* A strategy function's signature in *out; 0, or -1. */
int tc_func_sig(intptr_t *out, intptr_t name, intptr_t types)
{
  p_func_sig *f = nullptr;
  if (p_new_schema_record(&f) != 0)
    return -1;
  f->name = tc_ptr<void>(name);
  f->parameter_types = tc_ptr<void>(types);
  *out = reinterpret_cast<intptr_t>(f);
  return 0;
}

/* A named type or routine, its name folded, as a table reference in *out; 0, or -1. */
int tc_named(intptr_t *out, intptr_t owner, intptr_t name)
{
  p_name_fold(tc_ptr<p_name>(name));
  p_tabref *t = nullptr;
  if (p_new_tabref(&t, nullptr, nullptr, tc_ptr<p_name>(owner), tc_ptr<p_name>(name),
                   nullptr) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(t);
  return 0;
}

} // namespace
}
%%

/* ---- Column types ------------------------------------------------------------------------ */

/* A table name as a type is a named type; the statement is then read as one of the extended
   kinds and loses the flags gathered so far. */
col_datatype:
    col_type
  | table_elem1
      {
        p_flags = 2;
        p_typeacc.type = -1;
        p_typeacc.type_name = reinterpret_cast<void *>($1);
      }
  ;

col_type:
    ansi_type
  | nonansi_type
      { p_flags |= 4; }
  | nls_type
      { p_flags |= 4 | 0x20; }
  | row_type
      { p_flags |= 2; }
  | coll_type
      { p_flags |= 2; }
  | cst_type
      { p_flags |= 2; }
  | P_LVARCHAR op_1arg
      { p_typeacc.type = 43; }
  | mr_1575 P_BOOLEAN
      { p_typeacc.type = 45; }
  ;

/* Steers the parser between the SQL and the C reading of BOOLEAN. */
mr_1575:
    %empty
  ;

ansi_type:
    P_INT
      { p_typeacc.type = 2; }
  | P_INTEGER
      { p_typeacc.type = 2; }
  | P_SMALLINT
      { p_typeacc.type = 1; }
  | P_CHAR op_1arg
      { p_typeacc.type = 0; }
  | P_REAL
      { p_typeacc.type = 4; }
  | P_FLOAT op_1arg
      { p_typeacc.type = 3; }
  | P_DOUBLE P_PRECISION
      { p_typeacc.type = 94; }
  | P_DECIMAL dec_args
      { p_typeacc.type = 5; }
  ;

nonansi_nonblobref_type:
    P_SERIAL op_1arg
      { p_typeacc.type = 6; }
  | P_SMALLFLOAT
      { p_typeacc.type = 4; }
  | P_DATE
      { p_typeacc.type = 7; }
  | P_DATETIME dtqual
      { p_typeacc.type = 10; }
  | P_INTERVAL invqual
      { p_typeacc.type = 14; }
  | P_MONEY dec_args
      { p_typeacc.type = 8; }
  | P_INT8
      {
        p_typeacc.type = 17;
        p_flags |= 2;
      }
  | P_SERIAL8 ser8_start
      {
        p_typeacc.type = 18;
        p_flags |= 2;
      }
  ;

nonansi_type:
    nonansi_nonblobref_type
  | blob_type
      { p_flags |= 2; }
  | P_REF ref_args
      {
        p_typeacc.type = 24;
        p_typeacc.type_name = reinterpret_cast<void *>($2);
      }
  ;

blob_type:
    P_BYTE op_bspace
      { p_typeacc.type = 11; }
  | P_TEXT op_bspace
      { p_typeacc.type = 12; }
  | varchar_type op_2arg
      {
        tc_varchar_defaults($2);
        p_typeacc.type = 13;
      }
  ;

varchar_type:
    P_VARCHAR
  | P_CHAR P_VARYING
  ;

nls_type:
    P_NCHAR op_1arg
      { p_typeacc.type = 15; }
  | P_NVARCHAR op_2arg
      {
        tc_varchar_defaults($2);
        p_typeacc.type = 16;
        p_flags |= 2;
      }
  ;

/* The source types of distinct types and casts. */
builtin_type:
    ansi_type
  | nonansi_nonblobref_type
      { p_flags |= 4; }
  | nls_type
      { p_flags |= 4 | 0x20; }
  | varchar_type op_2arg
      {
        tc_varchar_defaults($2);
        p_typeacc.type = 13;
      }
  ;

/* Size arguments: the value says how many were written. */
op_1arg:
    %empty
      {
        p_typeacc.length = 0;
        p_typeacc.scale = 0;
        $$ = 0;
      }
  | LPAREN nz_long RPAREN
      {
        p_typeacc.length = static_cast<int32_t>($2);
        p_typeacc.scale = 0;
        $$ = 1;
      }
  ;

op_2arg:
    op_1arg
  | LPAREN nz_long COMMA LONG RPAREN
      {
        p_typeacc.length = static_cast<int32_t>($2);
        p_typeacc.scale = static_cast<int32_t>($4);
        $$ = 2;
      }
  ;

/* DECIMAL and MONEY: 16 digits by default, a scale of -1 for a floating decimal. */
dec_args:
    %empty
      {
        p_typeacc.length = 16;
        p_typeacc.scale = -1;
      }
  | LPAREN nz_long RPAREN
      {
        p_typeacc.length = static_cast<int32_t>($2);
        p_typeacc.scale = -1;
      }
  | LPAREN nz_long COMMA LONG RPAREN
      {
        p_typeacc.length = static_cast<int32_t>($2);
        p_typeacc.scale = static_cast<int32_t>($4);
      }
  ;

ser8_start:
    %empty
      {
        p_typeacc.start = 0;
        $$ = 0;
      }
  | LPAREN startval RPAREN
      { p_typeacc.start = $2; }
  ;

startval:
    long_val
  | nz_int8
  ;

op_bspace:
    %empty
      { p_typeacc.blob_space = nullptr; }
  | P_IN P_TABLE
      { p_typeacc.blob_space = nullptr; }
  | P_IN str_id_string
      {
        p_name *space = tc_ptr<p_name>($2);
        if (space->kind != 2)
          p_name_fold(space);
        p_typeacc.blob_space = space;
      }
  ;

ref_args:
    LPAREN type_name RPAREN
      { $$ = $2; }
  ;

row_type:
    P_ROW LPAREN row_pat_list RPAREN
      {
        p_typeacc.type = 22;
        p_typeacc.element = reinterpret_cast<void *>($3);
      }
  ;

row_pat_list:
    row_pat
  | row_pat_list COMMA row_pat
      {
        p_coldef_append(reinterpret_cast<p_coldef *>($1), reinterpret_cast<p_coldef *>($3));
      }
  ;

/* A field: its name, its type and NOT NULL. */
row_pat:
    str_id col_datatype op_efld_notnull
      {
        p_name_fold(tc_ptr<p_name>($1));
        p_typeacc.column = tc_ptr<p_name>($1);
        if (tc_field(&$$, $3) != 0)
          YYABORT;
      }
  | P_ROW col_datatype op_efld_notnull
      {
        p_name *row = nullptr;
        if (p_new_name(&row, 1, const_cast<char *>("row")) != 0)
          YYABORT;
        p_typeacc.column = row;
        if (tc_field(&$$, $3) != 0)
          YYABORT;
      }
  | col_datatype
      {
        p_typeacc.column = nullptr;
        if (tc_field(&$$, 0) != 0)
          YYABORT;
      }
  ;

op_efld_notnull:
    %empty
      { $$ = 0; }
  | P_NOT P_NULL
      { $$ = 8; }
  ;

set_list_multiset:
    P_SET
      { $$ = 19; }
  | P_LIST
      { $$ = 21; }
  | P_MULTISET
      { $$ = 20; }
  ;

/* The element, always NOT NULL, becomes a definition of its own. */
coll_type:
    set_list_multiset LPAREN col_datatype P_NOT P_NULL RPAREN
      {
        p_coldef *element = nullptr;
        if (p_new_coldef(&element) != 0)
          YYABORT;
        p_last_coldef = element;
        element->flags |= 8;
        p_typeacc.type = static_cast<int16_t>($1);
        p_typeacc.element = element;
      }
  ;

cst_type:
    table_elem1 LPAREN cst_subtype RPAREN
      {
        p_typeacc.type_name = reinterpret_cast<void *>($1);
        p_typeacc.type = -1;
        p_typeacc.element = reinterpret_cast<void *>($3);
      }
  ;

cst_subtype:
    col_datatype
      {
        p_coldef *def = nullptr;
        if (p_new_coldef(&def) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(def);
      }
  ;

type_name:
    str_id
      {
        if (tc_named(&$$, 0, $1) != 0)
          YYABORT;
      }
  | user_id DOT str_id
      {
        if (tc_named(&$$, $1, $3) != 0)
          YYABORT;
      }
  ;

/* ---- DATETIME and INTERVAL qualifiers, the INTERVAL literal --------------------------------- */

time_unit:
    P_YEAR
      { $$ = TC_YEAR; }
  | P_MONTH
      { $$ = TC_MONTH; }
  | P_DAY
      { $$ = TC_DAY; }
  | P_HOUR
      { $$ = 6; }
  | P_MINUTE
      { $$ = 8; }
  | P_SECOND
      { $$ = 10; }
  | P_FRACTION
      { $$ = TC_FRACTION; }
  ;

/* The last unit: FRACTION alone is FRACTION(3) (13), FRACTION(n) is 10 + n; only FRACTION
   takes a digit count, 1 to 5 (read by op_1arg into the accumulator's length). */
etime_unit:
    time_unit op_1arg
      {
        if ($2 == 0) {
          $$ = $1 == TC_FRACTION ? 13 : $1;
        } else {
          const int32_t n = p_typeacc.length;
          if ($1 != TC_FRACTION || n < 1 || n > 5) {
            tc_reject();
            YYABORT;
          }
          $$ = 10 + n;
        }
      }
  ;

/* The value and the accumulator's length: the qualifier. */
dtqual:
    time_unit P_TO etime_unit
      {
        const int first = static_cast<int>($1);
        const int last = static_cast<int>($3);
        if (first > last + 1) {
          tc_reject();
          YYABORT;
        }
        const int length = last - first + (first == TC_YEAR ? 4 : 2);
        $$ = tc_qualifier(length, first, last);
        p_typeacc.length = static_cast<int32_t>($$);
      }
  ;

/* An interval's first unit may carry its digit count, 9 at most. */
invqual:
    dtqual
      {
        if (tc_mixed_interval(tc_first($1), tc_last($1))) {
          tc_reject();
          YYABORT;
        }
      }
  | time_unit LPAREN nz_long RPAREN P_TO etime_unit
      {
        const int first = static_cast<int>($1);
        const int last = static_cast<int>($6);
        const intptr_t digits = $3;
        if (digits > 9 || tc_mixed_interval(first, last) || first > last + 1 ||
            first == TC_FRACTION) {
          tc_reject();
          YYABORT;
        }
        $$ = tc_qualifier(static_cast<int>(last - first + digits), first, last);
        p_typeacc.length = static_cast<int32_t>($$);
      }
  ;

inv_lit:
    P_INTERVAL LPAREN mr_799 invqual
      {
        if (tc_interval_lit(&$$, $3, p_typeacc.length) != 0)
          YYABORT;
      }
  ;

/* The literal's text is read raw up to its ')', which the lexer would not hand over as it
   stands; the server text gets the text and the ')'. */
mr_799:
    %empty
      {
        char *text = p_read_paren_text();
        if (text == nullptr)
          YYABORT;
        p_srvtext_append(text);
        p_srvtext_append(")");
        $$ = reinterpret_cast<intptr_t>(text);
      }
  ;

/* ---- Row types ---------------------------------------------------------------------------- */

create_nrow_type:
    P_CREATE P_ROW P_TYPE table_elem1 LPAREN create_efld_list RPAREN op_under
      {
        if (tc_rowtype(&$$, P_DEF_CREATE, 0, $4, $8, $6) != 0)
          YYABORT;
      }
  | P_CREATE P_ROW P_TYPE table_elem1 P_UNDER table_elem1
      {
        if (tc_rowtype(&$$, P_DEF_CREATE, 0, $4, $6, 0) != 0)
          YYABORT;
      }
  ;

/* The supertype, also of CREATE TABLE OF TYPE. */
op_under:
    %empty
      { $$ = 0; }
  | P_UNDER table_elem1
      { $$ = $2; }
  ;

create_efld_list:
    create_efld_item
  | create_efld_list COMMA create_efld_item
      {
        p_tabitem_append(tc_ptr<p_tabitem>($1), tc_ptr<p_tabitem>($3));
        $$ = $1;
      }
  ;

/* A field as a column item of the type. */
create_efld_item:
    str_id col_datatype op_efld_notnull
      {
        p_name_fold(tc_ptr<p_name>($1));
        p_typeacc.column = tc_ptr<p_name>($1);
        p_typeacc.flags |= static_cast<int32_t>($3);
        p_tabitem *item = nullptr;
        if (p_new_coldef(&p_last_coldef) != 0 ||
            p_new_tabitem(&item, P_ITEM_COLUMN, p_last_coldef, 1) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(item);
      }
  ;

drop_nrow_type:
    P_DROP P_ROW P_TYPE table_elem1 P_RESTRICT
      {
        if (tc_rowtype(&$$, P_DEF_DROP, 65536, $4, 0, 0) != 0)
          YYABORT;
      }
  ;

/* ---- Opaque and constructed types --------------------------------------------------------- */

create_bt:
    P_CREATE P_OPAQUE P_TYPE type_name LPAREN bt_attr RPAREN
      {
        p_flags |= 2;
        if (tc_bt_stmt(&$$, P_DEF_CREATE, $4, $6) != 0)
          YYABORT;
      }
  ;

create_cst:
    P_CREATE P_CONSTYPE P_TYPE type_name LPAREN bt_attr RPAREN
      {
        p_flags |= 2;
        if (tc_bt_stmt(&$$, P_DEF_CREATE, $4, $6) != 0)
          YYABORT;
      }
  ;

/* The internal length first, then the other modifiers. */
bt_attr:
    P_INTERNALLEN EQUAL bt_len
      { $$ = $3; }
  | P_INTERNALLEN EQUAL bt_len COMMA op_bt_mod_list
      {
        p_chain_append(tc_ptr<p_bt_mod>($3), tc_ptr<p_bt_mod>($5));
        $$ = $3;
      }
  ;

bt_len:
    LONG
      {
        if (tc_bt_mod(&$$, 1, P_BT_INTERNALLEN, $1) != 0)
          YYABORT;
      }
  | P_VARIABLE
      {
        if (tc_bt_mod(&$$, 1, P_BT_VARIABLE, 0) != 0)
          YYABORT;
      }
  ;

op_bt_mod_list:
    bt_mod
  | op_bt_mod_list COMMA bt_mod
      { p_chain_append(tc_ptr<p_bt_mod>($1), tc_ptr<p_bt_mod>($3)); }
  ;

bt_mod:
    P_ALIGN EQUAL LONG
      {
        if (tc_bt_mod(&$$, 1, P_BT_ALIGN, $3) != 0)
          YYABORT;
      }
  | P_PASSEDBYVALUE
      {
        if (tc_bt_mod(&$$, 1, P_BT_PASSEDBYVALUE, 0) != 0)
          YYABORT;
      }
  | P_MAXLEN EQUAL LONG
      {
        if (tc_bt_mod(&$$, 1, P_BT_MAXLEN, $3) != 0)
          YYABORT;
      }
  | P_CANNOTHASH
      {
        if (tc_bt_mod(&$$, 1, P_BT_CANNOTHASH, 0) != 0)
          YYABORT;
      }
  | P_DISTRBINARY
      {
        if (tc_bt_mod(&$$, 1, P_BT_DISTRBINARY, 0) != 0)
          YYABORT;
      }
  | P_ISCANONICAL
      {
        if (tc_bt_mod(&$$, 1, P_BT_ISCANONICAL, 0) != 0)
          YYABORT;
      }
  | P_DONOTDISTRIBUTE
      {
        if (tc_bt_mod(&$$, 1, P_BT_DONOTDISTRIBUTE, 0) != 0)
          YYABORT;
      }
  | P_DISTREFERENCES
      {
        if (tc_bt_mod(&$$, 1, P_BT_DISTREFERENCES, 0) != 0)
          YYABORT;
      }
  ;

alter_bt:
    P_ALTER P_OPAQUE P_TYPE type_name LPAREN bt_alter_list RPAREN
      {
        p_flags |= 2;
        if (tc_bt_stmt(&$$, P_DEF_ALTER, $4, $6) != 0)
          YYABORT;
      }
  ;

alter_cst:
    P_ALTER P_CONSTYPE P_TYPE type_name LPAREN bt_alter_list RPAREN
      {
        p_flags |= 2;
        if (tc_bt_stmt(&$$, P_DEF_ALTER, $4, $6) != 0)
          YYABORT;
      }
  ;

bt_alter_list:
    bt_alter_element
  | bt_alter_list COMMA bt_alter_element
      { p_chain_append(tc_ptr<p_bt_mod>($1), tc_ptr<p_bt_mod>($3)); }
  ;

bt_alter_element:
    P_ADD distmodifier
      {
        if (tc_bt_mod(&$$, 1, static_cast<int>($2), 0) != 0)
          YYABORT;
      }
  | P_DROP distmodifier
      {
        if (tc_bt_mod(&$$, 3, static_cast<int>($2), 0) != 0)
          YYABORT;
      }
  ;

distmodifier:
    P_DISTRBINARY
      { $$ = P_BT_DISTRBINARY; }
  | P_ISCANONICAL
      { $$ = P_BT_ISCANONICAL; }
  | P_DONOTDISTRIBUTE
      { $$ = P_BT_DONOTDISTRIBUTE; }
  | P_DISTREFERENCES
      { $$ = P_BT_DISTREFERENCES; }
  ;

drop_type:
    P_DROP P_TYPE type_name P_RESTRICT
      {
        p_flags |= 2;
        if (tc_bt_stmt(&$$, P_DEF_DROP, $3, 0) != 0)
          YYABORT;
      }
  ;

/* ---- Domains and distinct types ----------------------------------------------------------- */

create_domain:
    P_CREATE P_DOMAIN dom_table_elem op_as col_type op_dom_notnull
      {
        p_flags = 2;
        p_typeacc.flags |= static_cast<int32_t>($6);
        p_coldef *def = nullptr;
        p_domain_stmt *d = nullptr;
        if (p_new_coldef(&def) != 0 || p_new_schema_record(&d) != 0)
          YYABORT;
        p_last_coldef = def;
        d->operation = P_DEF_CREATE;
        d->name = reinterpret_cast<void *>($3);
        d->definition = def;
        $$ = reinterpret_cast<intptr_t>(d);
      }
  ;

dom_table_elem:
    table_elem1
      { p_flags |= 0x200; }
  ;

op_as:
    %empty
  | P_AS
  ;

op_dom_notnull:
    %empty
      { $$ = 0; }
  | P_NOT P_NULL
      { $$ = 8; }
  ;

drop_domain:
    P_DROP P_DOMAIN table_elem1
      {
        p_flags = 2;
        p_domain_stmt *d = nullptr;
        if (p_new_schema_record(&d) != 0)
          YYABORT;
        d->operation = P_DEF_DROP;
        d->name = reinterpret_cast<void *>($3);
        $$ = reinterpret_cast<intptr_t>(d);
      }
  ;

create_distinct_type:
    P_CREATE P_DISTINCT P_TYPE type_name P_AS type_name
      {
        p_distinct_stmt *d = nullptr;
        p_coldef *def = nullptr;
        if (p_new_coldef(&def) != 0 || p_new_schema_record(&d) != 0)
          YYABORT;
        p_last_coldef = def;
        d->operation = P_DEF_CREATE;
        d->name = tc_ptr<void>($4);
        d->source = tc_ptr<void>($6);
        d->definition = def;
        $$ = reinterpret_cast<intptr_t>(d);
      }
  | P_CREATE P_DISTINCT P_TYPE type_name P_AS builtin_type
      {
        p_distinct_stmt *d = nullptr;
        p_coldef *def = nullptr;
        if (p_new_coldef(&def) != 0 || p_new_schema_record(&d) != 0)
          YYABORT;
        p_last_coldef = def;
        d->operation = P_DEF_CREATE;
        d->name = tc_ptr<void>($4);
        d->definition = def;
        $$ = reinterpret_cast<intptr_t>(d);
      }
  ;

/* ---- Casts and operator classes ----------------------------------------------------------- */

create_cast:
    P_CREATE create_cast_mode P_CAST LPAREN cast_type P_AS cast_type cast_routine_name RPAREN
      {
        p_cast_stmt *c = nullptr;
        if (p_new_schema_record(&c) != 0)
          YYABORT;
        c->operation = P_DEF_CREATE;
        c->source = tc_ptr<p_coldef>($5);
        c->target = tc_ptr<p_coldef>($7);
        c->routine = tc_ptr<void>($8);
        c->mode = static_cast<int16_t>($2);
        $$ = reinterpret_cast<intptr_t>(c);
      }
  ;

create_cast_mode:
    %empty
      { $$ = 0; }
  | P_IMPLICIT
      { $$ = 1; }
  | P_EXPLICIT
      { $$ = 0; }
  ;

cast_type:
    builtin_type
      {
        p_typeacc.type_name = nullptr;
        if (tc_coldef(&$$) != 0)
          YYABORT;
      }
  | type_name
      {
        p_typeacc.type_name = tc_ptr<void>($1);
        if (tc_coldef(&$$) != 0)
          YYABORT;
      }
  ;

cast_routine_name:
    %empty
      { $$ = 0; }
  | P_WITH str_id
      {
        if (tc_named(&$$, 0, $2) != 0)
          YYABORT;
      }
  | P_WITH user_id DOT str_id
      {
        if (tc_named(&$$, $2, $4) != 0)
          YYABORT;
      }
  ;

drop_cast:
    P_DROP P_CAST LPAREN cast_type P_AS cast_type RPAREN
      {
        p_cast_stmt *c = nullptr;
        if (p_new_schema_record(&c) != 0)
          YYABORT;
        c->operation = P_DEF_DROP;
        c->source = tc_ptr<p_coldef>($4);
        c->target = tc_ptr<p_coldef>($6);
        $$ = reinterpret_cast<intptr_t>(c);
      }
  ;

create_opclass:
    P_CREATE P_OPCLASS objname P_FOR objname P_STRATEGIES LPAREN opc_strat_list RPAREN
      P_SUPPORT LPAREN op_opc_sup_list RPAREN
      {
        if (tc_opclass(&$$, P_DEF_CREATE, $3, $5, $8, $12) != 0)
          YYABORT;
        p_flags |= 2;
      }
  ;

opc_strat_list:
    func_signature
  | opc_strat_list COMMA func_signature
      { p_chain_append(tc_ptr<p_func_sig>($1), tc_ptr<p_func_sig>($3)); }
  ;

func_signature:
    objname
      {
        if (tc_func_sig(&$$, $1, 0) != 0)
          YYABORT;
      }
  | objname LPAREN op_decl_type_list RPAREN
      {
        if (tc_func_sig(&$$, $1, $3) != 0)
          YYABORT;
      }
  ;

op_opc_sup_list:
    %empty
      { $$ = 0; }
  | opc_sup_list
  ;

opc_sup_list:
    opc_sup
  | opc_sup_list COMMA opc_sup
      { p_expr_append(tc_ptr<p_expr>($1), tc_ptr<p_expr>($3)); }
  ;

/* A support function: a routine call by name. */
opc_sup:
    objname
      {
        p_expr *e = nullptr;
        if (tc_name_expr(&e, 45, $1) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(e);
      }
  ;

drop_opclass:
    P_DROP P_OPCLASS objname P_RESTRICT
      {
        if (tc_opclass(&$$, P_DEF_DROP, $3, 0, 0, 0) != 0)
          YYABORT;
        p_flags |= 2;
      }
  ;

/* ---- Access methods ------------------------------------------------------------------------ */

create_access_method:
    P_CREATE am_type P_ACCESS_METHOD objname LPAREN am_purpose_list RPAREN
      {
        if (tc_am_stmt(&$$, P_DEF_CREATE, $4, $6, static_cast<int32_t>($2)) != 0)
          YYABORT;
        p_flags |= 2;
      }
  ;

am_type:
    P_PRIMARY
      { $$ = 128; }
  | P_SECONDARY
      { $$ = 2048; }
  ;

am_purpose_list:
    am_purpose
  | am_purpose_list COMMA am_purpose
      { p_chain_append(tc_ptr<p_am_item>($1), tc_ptr<p_am_item>($3)); }
  ;

/* An option: a constant, a routine or object name, or a flag. */
am_purpose:
    str_id EQUAL constant
      {
        p_expr *e = nullptr;
        if (p_new_operand_expr(&e, P_EX_VALUE, tc_ptr<void>($3)) != 0 ||
            tc_am_item(&$$, $1, e) != 0)
          YYABORT;
      }
  | str_id EQUAL objname
      {
        p_expr *e = nullptr;
        if (tc_name_expr(&e, 39, $3) != 0 || tc_am_item(&$$, $1, e) != 0)
          YYABORT;
      }
  | str_id
      {
        p_expr *e = nullptr;
        if (p_new_operand_expr(&e, P_EX_VALUE, nullptr) != 0 || tc_am_item(&$$, $1, e) != 0)
          YYABORT;
      }
  ;

alter_access_method:
    P_ALTER P_ACCESS_METHOD objname am_alter_purpose_list
      {
        if (tc_am_stmt(&$$, P_DEF_ALTER, $3, $4, 0) != 0)
          YYABORT;
        p_flags |= 2;
      }
  ;

am_alter_purpose_list:
    am_alter_purpose
  | am_alter_purpose_list COMMA am_alter_purpose
      { p_chain_append(tc_ptr<p_am_item>($1), tc_ptr<p_am_item>($3)); }
  ;

am_alter_purpose:
    P_ADD am_purpose
      { $$ = $2; }
  | P_MODIFY am_purpose
      {
        tc_ptr<p_am_item>($2)->operation = 5;
        $$ = $2;
      }
  | P_DROP am_purpose
      {
        tc_ptr<p_am_item>($2)->operation = 3;
        $$ = $2;
      }
  ;

drop_access_method:
    P_DROP P_ACCESS_METHOD objname P_RESTRICT
      {
        if (tc_am_stmt(&$$, P_DEF_DROP, $3, 0, 65536) != 0)
          YYABORT;
        p_flags |= 2;
      }
  ;

/* ---- Aggregates ---------------------------------------------------------------------------- */

/* The statement's record is a routine statement's with only the name and modifiers. */
create_aggregate:
    P_CREATE P_AGGREGATE type_name P_WITH LPAREN agg_modifier_list RPAREN
      {
        p_routine_stmt *r = nullptr;
        if (p_new_routine_stmt(&r, 1, 0, tc_ptr<p_tabref>($3)) != 0)
          YYABORT;
        r->modifiers = tc_ptr<p_modifier>($6);
        $$ = reinterpret_cast<intptr_t>(r);
      }
  ;

drop_aggregate:
    P_DROP P_AGGREGATE type_name
      {
        p_routine_stmt *r = nullptr;
        if (p_new_routine_stmt(&r, 3, 0, tc_ptr<p_tabref>($3)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(r);
      }
  ;

agg_modifier_list:
    agg_modifier
  | agg_modifier_list COMMA agg_modifier
      { p_chain_append(tc_ptr<p_modifier>($1), tc_ptr<p_modifier>($3)); }
  ;

/* The support functions: INIT (modifier kind 18), ITER (19), COMBINE (20) and FINAL (21);
   any other name is -201 at it. */
agg_modifier:
    str_id EQUAL str_id
      {
        p_name *which = tc_ptr<p_name>($1);
        p_name_fold(which);
        p_name_fold(tc_ptr<p_name>($3));
        static const char *const functions[] = {"init", "iter", "combine", "final"};
        int kind = 0;
        for (int i = 0; i < 4; ++i)
          if (std::strcmp(which->text, functions[i]) == 0)
            kind = 18 + i;
        if (kind == 0) {
          p_sem_error(which->pos, 14, nullptr, nullptr);
          YYABORT;
        }
        p_operand *function = nullptr;
        p_modifier *m = nullptr;
        if (p_new_name_expr(&function, tc_ptr<p_name>($3)) != 0 ||
            p_new_modifier(&m, kind, function, 1) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(m);
      }
  | P_HANDLESNULLS
      {
        p_modifier *m = nullptr;
        if (p_new_modifier(&m, 4, nullptr, 1) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(m);
      }
  | P_EXECUTEANYWHERE
      {
        p_modifier *m = nullptr;
        if (p_new_modifier(&m, 22, nullptr, 1) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(m);
      }
  ;

/* ---- Sequences ----------------------------------------------------------------------------- */

create_sequence:
    P_CREATE P_SEQUENCE mr_478 objname op_inc_by op_start_with op_maxvalue op_minvalue
      op_cycle op_cache op_seq_order
      {
        if (tc_seq_stmt(&$$, P_DEF_CREATE, tc_seq_options, $4, static_cast<int32_t>($5),
                        tc_ptr<p_operand>($6), tc_ptr<p_operand>($7), tc_ptr<p_operand>($8),
                        static_cast<int32_t>($10)) != 0)
          YYABORT;
      }
  ;

mr_478:
    %empty
      { tc_seq_options = 0; }
  ;

op_inc_by:
    %empty
      { $$ = 1; }
  | seq_inc_by
  ;

seq_inc_by:
    P_INCREMENT P_BY p_n_long
      {
        $$ = $3;
        tc_seq_options |= P_SEQ_INCREMENT;
      }
  ;

op_start_with:
    %empty
      { $$ = 0; }
  | seq_start_with
  ;

seq_start_with:
    P_START P_WITH seq_const
      {
        $$ = $3;
        tc_seq_options |= P_SEQ_START;
      }
  ;

op_maxvalue:
    %empty
      { $$ = 0; }
  | seq_maxvalue
  ;

seq_maxvalue:
    P_MAXVALUE seq_const
      {
        $$ = $2;
        tc_seq_options |= P_SEQ_MAXVALUE;
      }
  | P_NOMAXVALUE
      {
        $$ = 0;
        tc_seq_options |= P_SEQ_NOMAXVALUE;
      }
  ;

op_minvalue:
    %empty
      { $$ = 0; }
  | seq_minvalue
  ;

seq_minvalue:
    P_MINVALUE seq_const
      {
        $$ = $2;
        tc_seq_options |= P_SEQ_MINVALUE;
      }
  | P_NOMINVALUE
      {
        $$ = 0;
        tc_seq_options |= P_SEQ_NOMINVALUE;
      }
  ;

op_cycle:
    %empty
      { $$ = 0; }
  | seq_cycle
  ;

seq_cycle:
    P_CYCLE
      {
        $$ = 1;
        tc_seq_options |= P_SEQ_CYCLE;
      }
  | P_NOCYCLE
      {
        $$ = 0;
        tc_seq_options |= P_SEQ_NOCYCLE;
      }
  ;

op_cache:
    %empty
      { $$ = 20; }
  | seq_cache
  ;

seq_cache:
    P_CACHE nz_long
      {
        $$ = $2;
        tc_seq_options |= P_SEQ_CACHE;
      }
  | P_NOCACHE
      {
        $$ = -1;
        tc_seq_options |= P_SEQ_NOCACHE;
      }
  ;

op_seq_order:
    %empty
      { $$ = 0; }
  | seq_order
  ;

seq_order:
    P_ORDER
      {
        $$ = 4;
        tc_seq_options |= P_SEQ_ORDER;
      }
  | P_NOORDER
      {
        $$ = 0;
        tc_seq_options |= P_SEQ_NOORDER;
      }
  ;

seq_const:
    seq_constant
  | MINUS seq_constant
      {
        if (p_negate_literal(tc_ptr<p_operand>($2)) != 0)
          YYABORT;
        $$ = $2;
      }
  ;

seq_constant:
    LONG
      {
        p_operand *o = nullptr;
        if (p_new_int_operand(&o, static_cast<int32_t>($1)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(o);
      }
  | DECIMAL
      {
        p_operand *o = nullptr;
        if (p_new_decimal_operand(&o, $1) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(o);
      }
  | INT8
      {
        p_operand *o = nullptr;
        if (p_new_int8_operand(&o, $1) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(o);
      }
  ;

/* The values written are gathered over the list, in any order. */
alter_sequence:
    P_ALTER P_SEQUENCE mr_512 objname alter_sequence_list
      {
        if (tc_seq_stmt(&$$, P_DEF_ALTER, tc_seq_options, $4, tc_seq_increment, nullptr,
                        tc_seq_maximum, tc_seq_minimum, tc_seq_cache) != 0)
          YYABORT;
      }
  ;

mr_512:
    %empty
      {
        tc_seq_options = 0;
        tc_seq_increment = 0;
        tc_seq_maximum = nullptr;
        tc_seq_minimum = nullptr;
        tc_seq_cache = 0;
      }
  ;

alter_sequence_list:
    alter_sequence_item
      { $$ = 0; }
  | alter_sequence_item alter_sequence_list
      { $$ = 0; }
  ;

alter_sequence_item:
    seq_inc_by
      {
        tc_seq_increment = static_cast<int32_t>($1);
        $$ = 0;
      }
  | seq_maxvalue
      {
        tc_seq_maximum = tc_ptr<p_operand>($1);
        $$ = 0;
      }
  | seq_minvalue
      {
        tc_seq_minimum = tc_ptr<p_operand>($1);
        $$ = 0;
      }
  | seq_cycle
      { $$ = 0; }
  | seq_cache
      {
        tc_seq_cache = static_cast<int32_t>($1);
        $$ = 0;
      }
  | seq_order
      { $$ = 0; }
  ;

drop_sequence:
    P_DROP P_SEQUENCE objname
      {
        if (tc_seq_stmt(&$$, P_DEF_DROP, 0, $3, 0, nullptr, nullptr, nullptr, 0) != 0)
          YYABORT;
      }
  ;
