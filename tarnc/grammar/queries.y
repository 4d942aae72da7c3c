/* SELECT: query blocks with ORDER BY, FOR UPDATE or READ ONLY and INTO TEMP, UNION chains,
   the select list with its INTO targets, FROM lists with OUTER tables, ANSI joins and
   collection-derived tables, WHERE, GROUP BY and HAVING, column and table references, and
   the optimizer directives of a comment right after SELECT, UPDATE or DELETE.

   Directives are armed after SELECT and disarmed after the directive list; each directive
   ends its argument list, and an error inside one becomes an error directive.  The FIRST
   look-ahead runs from SELECT to its FIRST clause.  The host-variable forms keep their first
   symbol's value until the host-variable records are built. */
%code {
namespace {

template <typename T> T *qry_as(intptr_t v) { return reinterpret_cast<T *>(v); }
intptr_t qry_v(const void *p) { return reinterpret_cast<intptr_t>(p); }

int qry_error77(const p_pos *pos)
{
  p_sem_error(pos, 77, nullptr, nullptr);
  return -1;
}

/* A table reference to a name, with the database prefix and owner given. */
int qry_table(intptr_t *out, p_name *database, p_name *server, p_name *owner, intptr_t name)
{
  p_name *n = qry_as<p_name>(name);
  p_name_fold(n);
  p_tabref *t = nullptr;
  if (p_new_tabref(&t, database, server, owner, n, nullptr) != 0)
    return -1;
  *out = qry_v(t);
  return 0;
}

/* A column reference with the names given (all folded but a string owner). */
int qry_column(intptr_t *out, p_name *database, p_name *server, p_name *owner, p_name *table,
               p_name *column)
{
  p_name_fold(table);
  p_name_fold(column);
  p_colref *c = nullptr;
  if (p_new_colref(&c, database, server, owner, table, column, 0, 0, nullptr) != 0)
    return -1;
  *out = qry_v(c);
  return 0;
}

/* An identifier owner through the owner-name rule. */
p_name *qry_owner(intptr_t name)
{
  p_name *n = qry_as<p_name>(name);
  p_owner_fold(n->text, n->delimited & P_NAME_DELIM);
  return n;
}

/* The right table of a join goes into the left table's chain (wrapped for a LEFT join);
   the chain's first table gets position 1, the last position 2, both count one more join. */
int qry_join(intptr_t *out, intptr_t left_v, intptr_t right_v, intptr_t on, bool left_join)
{
  p_tabref *left = qry_as<p_tabref>(left_v);
  p_tabref *right = qry_as<p_tabref>(right_v);
  right->on = qry_as<p_expr>(on);
  if (left_join) {
    p_tabref *wrapper = nullptr;
    if (p_new_tabref(&wrapper, nullptr, nullptr, nullptr, nullptr, right) != 0)
      return -1;
    right = wrapper;
    if (left->joined == nullptr)
      left->join_marks |= 2;
  }
  p_tabref *last = left;
  while (last->joined != nullptr)
    last = last->joined;
  last->joined = right;
  last = left;
  while (last->joined != nullptr)
    last = last->joined;
  left->join_position = 1;
  ++left->join_count;
  last->join_position = 2;
  ++last->join_count;
  p_flags |= P_SF_NONANSI | P_SF_ANSIJOIN;
  *out = left_v;
  return 0;
}

/* An element of a directive's list of tables or indexes, linked into the first element's
   chain. */
void qry_chain(intptr_t head, intptr_t rec)
{
  p_tabref *t = qry_as<p_tabref>(head);
  while (t->joined != nullptr)
    t = t->joined;
  t->joined = qry_as<p_tabref>(rec);
}

/* A directive's record. */
int qry_directive(intptr_t *out, int cls, int code, intptr_t table = 0, intptr_t indexes = 0)
{
  struct p_directive *d = nullptr;
  if (p_new_directive(&d, cls, code, qry_as<p_tabref>(table), qry_as<p_tabref>(indexes)) != 0)
    return -1;
  *out = qry_v(d);
  return 0;
}

/* TABLE(expr) or TABLE(FUNCTION expr): kind 3 or 4 with its source; named after the
   expression when that is a one-element dotted name. */
int qry_derived(intptr_t *out, intptr_t expr_v, int kind, int source_kind)
{
  p_expr *e = qry_as<p_expr>(expr_v);
  p_name *name = nullptr;
  if (e != nullptr && e->kind == P_EX_PATH && e->path != nullptr && e->path->next == nullptr)
    name = e->path->name;
  p_tabref *t = nullptr;
  auto *src = static_cast<p_tabsource *>(p_pool_alloc(static_cast<int>(sizeof(p_tabsource))));
  if (src == nullptr || p_new_tabref(&t, nullptr, nullptr, nullptr, name, nullptr) != 0)
    return -1;
  src->kind = static_cast<int16_t>(source_kind);
  src->expr = e;
  t->kind = static_cast<int16_t>(kind);
  t->source = src;
  *out = qry_v(t);
  return 0;
}

/* TABLE(:host) (options 2) or TABLE(:host::type) (options 3), named by a copy of the host
   variable (emb_host_table_name). */
int qry_host_table(intptr_t *out, intptr_t var, int options)
{
  if (p_name_delimited != 0) {
    p_sem_error(qry_as<p_expr>(var)->pos, 14, nullptr, nullptr);
    return -1;
  }
  p_name *name = nullptr;
  p_tabref *t = nullptr;
  if (emb_host_table_name(&name, var) != 0 ||
      p_new_tabref(&t, nullptr, nullptr, nullptr, name, nullptr) != 0)
    return -1;
  t->kind = 3;
  t->options = static_cast<int16_t>(options);
  *out = qry_v(t);
  return 0;
}

} // namespace
}

%%

/* ---- Query blocks ------------------------------------------------------------------ */

query_block:
    query_order_by op_for_update op_intotemp
      {
        p_query_block *b = qry_as<p_query_block>($1);
        b->options |= p_query_opts;
        b->update_cols = qry_as<p_colref>($2);
        b->into_temp = qry_as<p_tabref>($3);
      }
  ;

query_order_by:
    query_stmt op_order
      {
        p_query_block *b = nullptr;
        if (p_new_query_block(&b, p_query_opts, qry_as<p_union>($1), qry_as<p_colref>($2)) != 0)
          YYABORT;
        $$ = qry_v(b);
      }
  | query_stmt op_order op_sel_w_upd
      {
        p_query_block *b = nullptr;
        if (p_new_query_block(&b, p_query_opts, qry_as<p_union>($1), qry_as<p_colref>($2)) != 0)
          YYABORT;
        b->with_update = qry_as<void>($3);
        $$ = qry_v(b);
      }
  ;

query_stmt:
    query
      {
        p_query_opts = 0;
        p_union *u = nullptr;
        if (p_new_union(&u, qry_as<void>($1), 3, nullptr) != 0)
          YYABORT;
        $$ = qry_v(u);
      }
  | query_stmt union_type query
      {
        p_union *single = nullptr;
        p_union *u = nullptr;
        if (p_new_union(&single, qry_as<void>($3), 3, nullptr) != 0 ||
            p_new_union(&u, qry_as<void>($1), static_cast<int>($2), single) != 0)
          YYABORT;
        $$ = qry_v(u);
      }
  | query_stmt union_type LPAREN query_stmt RPAREN
      {
        p_union *u = nullptr;
        if (p_new_union(&u, qry_as<void>($1), static_cast<int>($2), qry_as<p_union>($4)) != 0)
          YYABORT;
        $$ = qry_v(u);
      }
  | LPAREN query_stmt RPAREN
      { $$ = $2; }
  ;

union_type:
    P_UNION
      { $$ = 1; }
  | P_UNION P_ALL_VMRT
      { $$ = 2; }
  ;

op_for_update:
    %empty
      { $$ = 0; }
  | P_FOR P_READ P_ONLY
      {
        p_query_opts |= P_QB_READ_ONLY;
        p_flags |= P_SF_NONANSI;
        $$ = 0;
      }
  | P_FOR P_UPDATE op_upd_col_list
      {
        p_query_opts |= P_QB_FOR_UPDATE;
        p_flags |= P_SF_NONANSI;
        $$ = $3;
      }
  ;

op_upd_col_list:
    %empty
      { $$ = 0; }
  | P_OF col_sub_list
      { $$ = $2; }
  ;

op_intotemp:
    %empty
      { $$ = 0; }
  | P_INTO P_TEMP str_id op_log
      {
        if (qry_table(&$$, nullptr, nullptr, nullptr, $3) != 0)
          YYABORT;
        p_query_opts |= $4 == P_QB_NO_LOG ? P_QB_NO_LOG : 0;
        p_flags |= P_SF_NONANSI;
      }
  | intotemp_kvd
      { $$ = 0; }
  ;

/* After SELECT the lexer looks ahead at FIRST; the clause ends that (MIDDLE leaves it). */
firstn:
    %empty
      {
        p_ls.ls_firstahead = 0;
        $$ = 0;
      }
  | P_FIRST nz_long
      {
        p_ls.ls_firstahead = 0;
        $$ = $2;
      }
  | P_FIRST p_long
      {
        p_ls.ls_firstahead = 0;
        $$ = $2;
      }
  | P_MIDDLE nz_long
      { $$ = $2; }
  | P_MIDDLE p_long
      { $$ = $2; }
  ;

/* A SELECT begins: one level deeper, no DISTINCT yet. */
mr_114:
    %empty
      {
        ++p_query_depth;
        p_distinct_seen = 0;
      }
  ;

mr_115:
    %empty
  ;

mr_117:
    %empty
      {
        ++p_query_depth;
        p_distinct_seen = 0;
      }
  ;

mr_118:
    %empty
  ;

query:
    selectkw_plus_directives firstn mr_114 op_all_distinct select_expr_list select_into_list
      mr_115 from_expr op_where op_group op_having
      {
        p_query *q = nullptr;
        if (p_new_query(&q, static_cast<int32_t>($4), qry_as<p_expr>($5), qry_as<p_expr>($6),
                        qry_as<p_tabref>($8), qry_as<p_expr>($9), qry_as<p_colref>($10),
                        qry_as<p_expr>($11), qry_as<struct p_directive>($1),
                        static_cast<int32_t>($2)) != 0)
          YYABORT;
        $$ = qry_v(q);
        --p_query_depth;
      }
  ;

collection_subquery:
    selectkw_plus_directives firstn mr_117 op_all_distinct op_item select_expr_list
      select_into_list mr_118 from_expr op_where op_group op_having
      {
        p_query *q = nullptr;
        if (p_new_query(&q, static_cast<int32_t>($4 | $5), qry_as<p_expr>($6),
                        qry_as<p_expr>($7), qry_as<p_tabref>($9), qry_as<p_expr>($10),
                        qry_as<p_colref>($11), qry_as<p_expr>($12), qry_as<struct p_directive>($1),
                        static_cast<int32_t>($2)) != 0)
          YYABORT;
        $$ = qry_v(q);
        --p_query_depth;
      }
  ;

/* Right after SELECT: a directive comment may open here, and FIRST is looked at; the OUTER
   and ANSI-join marks start over for this query level. */
mr_120:
    %empty
      {
        p_dir_arm();
        p_ls.ls_firstahead = 1;
        p_flags &= ~(P_SF_OUTER | P_SF_ANSIJOIN);
      }
  ;

selectkw_plus_directives:
    P_SELECT mr_120 opt_directives
      { $$ = $3; }
  ;

select_expr_list:
    select_expr
  | select_expr_list COMMA select_expr
      { p_expr_append(qry_as<p_expr>($1), qry_as<p_expr>($3)); }
  ;

select_expr:
    allcols
  | gen_expr op_colalias
      {
        if ($1 != 0)
          qry_as<p_expr>($1)->alias = qry_as<p_name>($2);
      }
  ;

select_into_list:
    %empty
      { $$ = 0; }
  | P_INTO dot_seq_dot_list
      { $$ = $2; }
  | P_INTO host_var_list
      {
        p_expr *e = nullptr;
        if (p_new_operand_expr(&e, P_OP_HOSTVAR, qry_as<void>($2)) != 0)
          YYABORT;
        $$ = qry_v(e);
      }
  ;

from_expr:
    P_FROM table_expr_list
      { $$ = $2; }
  ;

op_where:
    %empty
      { $$ = 0; }
  | P_WHERE bool_expr
      { $$ = $2; }
  ;

op_group:
    %empty
      { $$ = 0; }
  | P_GROUP P_BY group_col_list
      { $$ = $3; }
  ;

/* A column given by its number is outside ANSI SQL. */
group_col_list:
    col_num
      {
        if (qry_as<p_colref>($1)->kind == 2)
          p_flags |= P_SF_NONANSI;
      }
  | group_col_list COMMA col_num
      {
        if (qry_as<p_colref>($3)->kind == 2)
          p_flags |= P_SF_NONANSI;
        p_colref_append(qry_as<p_colref>($1), qry_as<p_colref>($3));
      }
  ;

op_having:
    %empty
      { $$ = 0; }
  | P_HAVING bool_expr
      { $$ = $2; }
  ;

op_order:
    %empty
      { $$ = 0; }
  | P_ORDER P_BY order_list
      { $$ = $3; }
  ;

/* An ordering by a name: a one-element dotted name is a column when it is an identifier
   (a string there is no column). */
order_list:
    gen_expr op_asc
      {
        p_expr *e = qry_as<p_expr>($1);
        const int plain = e != nullptr && e->kind == P_EX_PATH && e->path != nullptr &&
                          e->path->name != nullptr && e->path->name->kind == 1;
        p_colref *c = nullptr;
        if (p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                         static_cast<int>($2), e, plain) != 0)
          YYABORT;
        $$ = qry_v(c);
      }
  | order_list COMMA gen_expr op_asc
      {
        p_expr *e = qry_as<p_expr>($3);
        const int plain = e != nullptr && e->kind == P_EX_PATH && e->path != nullptr &&
                          e->path->name != nullptr && e->path->name->kind == 1;
        p_colref *c = nullptr;
        if (p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                         static_cast<int>($4), e, plain) != 0)
          YYABORT;
        p_colref_append(qry_as<p_colref>($1), c);
      }
  ;

op_asc:
    %empty
      { $$ = 0; }
  | P_ASC
      { $$ = 1; }
  | P_DESC
      { $$ = 13; }
  ;

/* ---- Select lists and column references ------------------------------------------- */

allcols:
    STAR
      {
        p_colref *all = nullptr;
        p_expr *e = nullptr;
        if (p_new_colref(&all, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr) != 0 ||
            p_new_operand_expr(&e, P_EX_COLUMN, all) != 0)
          YYABORT;
        $$ = qry_v(e);
      }
  | nodot_expr DOT STAR
      {
        p_expr *e = qry_as<p_expr>($1);
        if (e != nullptr && e->kind == P_EX_PATH) {
          e->value = 1024;
        } else {
          if (p_new_expr(&e, 1024, P_EX_PATH, e) != 0)
            YYABORT;
          $$ = qry_v(e);
        }
      }
  | nodot_expr DOT dot_seq DOT STAR
      {
        p_expr *e = nullptr;
        if (p_new_expr(&e, 1024, P_EX_PATH, qry_as<p_expr>($1)) != 0)
          YYABORT;
        e->path = qry_as<p_dotname>($3);
        $$ = qry_v(e);
      }
  | dot_seq DOT STAR
      {
        p_expr *e = nullptr;
        if (p_new_path_expr(&e, qry_as<p_dotname>($1)) != 0)
          YYABORT;
        e->value = 1024;
        $$ = qry_v(e);
      }
  ;

col_num:
    col_sub
  | nz_long
      {
        p_colref *c = nullptr;
        if (p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr,
                         static_cast<int>($1), 0, nullptr) != 0)
          YYABORT;
        $$ = qry_v(c);
      }
  ;

col_sub_list:
    col_sub
  | col_sub_list COMMA col_sub
      { p_colref_append(qry_as<p_colref>($1), qry_as<p_colref>($3)); }
  ;

col_name_list:
    col_name
  | col_name_list COMMA col_name
      { p_colref_append(qry_as<p_colref>($1), qry_as<p_colref>($3)); }
  ;

derived_collist:
    col_name
      { qry_as<p_colref>($1)->kind = 6; }
  | derived_collist COMMA col_name
      {
        qry_as<p_colref>($3)->kind = 6;
        p_colref_append(qry_as<p_colref>($1), qry_as<p_colref>($3));
      }
  ;

col_sub:
    col_ident op_subscript
      { qry_as<p_colref>($1)->subscript = qry_as<p_subscript>($2); }
  ;

op_col_name_list:
    %empty
      { $$ = 0; }
  | LPAREN col_name_list RPAREN
      { $$ = $2; }
  ;

col_name:
    str_id
      {
        if (qry_column(&$$, nullptr, nullptr, nullptr, nullptr, qry_as<p_name>($1)) != 0)
          YYABORT;
      }
  ;

col_ident:
    col_name
  | tabcol
  ;

/* table.column, owner.table.column, each with an optional database prefix. */
tabcol:
    str_id DOT str_id
      {
        if (qry_column(&$$, nullptr, nullptr, nullptr, qry_as<p_name>($1), qry_as<p_name>($3)) != 0)
          YYABORT;
      }
  | str_id DOT str_id DOT str_id
      {
        if (qry_column(&$$, nullptr, nullptr, qry_owner($1), qry_as<p_name>($3),
                       qry_as<p_name>($5)) != 0)
          YYABORT;
      }
  | str_string DOT str_id DOT str_id
      {
        if (qry_column(&$$, nullptr, nullptr, qry_as<p_name>($1), qry_as<p_name>($3),
                       qry_as<p_name>($5)) != 0)
          YYABORT;
        p_flags |= P_SF_NONANSI;
      }
  | dbcolon str_id DOT str_id
      {
        if (qry_column(&$$, p_qual_db, p_qual_server, nullptr, qry_as<p_name>($2),
                       qry_as<p_name>($4)) != 0)
          YYABORT;
      }
  | dbcolon str_id DOT str_id DOT str_id
      {
        if (qry_column(&$$, p_qual_db, p_qual_server, qry_owner($2), qry_as<p_name>($4),
                       qry_as<p_name>($6)) != 0)
          YYABORT;
      }
  | dbcolon str_string DOT str_id DOT str_id
      {
        if (qry_column(&$$, p_qual_db, p_qual_server, qry_as<p_name>($2), qry_as<p_name>($4),
                       qry_as<p_name>($6)) != 0)
          YYABORT;
      }
  ;

/* Character subscripts: their positions come with the subscript records. */
op_subscript:
    %empty
      { $$ = 0; }
  | LBRACK subc_expr RBRACK
      { $$ = 0; }
  | LBRACK subc_expr COMMA subc_expr RBRACK
      { $$ = 0; }
  ;

/* ---- Tables, joins and collection-derived tables ----------------------------------- */

/* The items of a FROM list after the first join its chain, marked 1. */
table_expr_list:
    table_expr
  | table_expr_list COMMA table_expr
      {
        qry_as<p_tabref>($3)->join_marks |= 1;
        qry_chain($1, $3);
      }
  ;

table_expr:
    tab_expr
  | P_OUTER tab_expr
      {
        p_tabref *t = nullptr;
        if (p_new_tabref(&t, nullptr, nullptr, nullptr, nullptr, qry_as<void>($2)) != 0)
          YYABORT;
        $$ = qry_v(t);
        p_flags |= P_SF_NONANSI | P_SF_OUTER;
      }
  | P_OUTER LPAREN table_expr_list RPAREN
      {
        p_tabref *t = nullptr;
        if (p_new_tabref(&t, nullptr, nullptr, nullptr, nullptr, qry_as<void>($3)) != 0)
          YYABORT;
        $$ = qry_v(t);
        p_flags |= P_SF_NONANSI | P_SF_OUTER;
      }
  ;

tab_expr:
    only_table_elem op_tabalias opt_derived_collist
      {
        p_tabref *t = qry_as<p_tabref>($1);
        t->alias = qry_as<p_name>($2);
        if ($3 != 0) {
          if (t->kind != 3 && t->kind != 4 && qry_error77(t->pos) != 0)
            YYABORT;
          t->columns = qry_as<p_colref>($3);
        }
      }
  | joined_table
  | samplesize table_elem op_alias
      {
        qry_as<p_tabref>($2)->alias = qry_as<p_name>($3);
        $$ = $2;
      }
  | tabflags table_elem op_alias
      {
        qry_as<p_tabref>($2)->alias = qry_as<p_name>($3);
        $$ = $2;
      }
  | samplesize tabflags table_elem op_alias
      {
        qry_as<p_tabref>($3)->alias = qry_as<p_name>($4);
        $$ = $3;
      }
  ;

joined_table:
    LPAREN joined_table RPAREN
      {
        $$ = $2;
        p_flags |= P_SF_NONANSI | P_SF_ANSIJOIN;
      }
  | tab_expr P_JOIN tab_expr op_onclause
      {
        if (qry_join(&$$, $1, $3, $4, false) != 0)
          YYABORT;
      }
  | tab_expr P_INNER P_JOIN tab_expr op_onclause
      {
        if (qry_join(&$$, $1, $4, $5, false) != 0)
          YYABORT;
      }
  | tab_expr P_LEFT P_JOIN tab_expr op_onclause
      {
        if (qry_join(&$$, $1, $4, $5, true) != 0)
          YYABORT;
      }
  | tab_expr P_LEFT P_OUTER P_JOIN tab_expr op_onclause
      {
        if (qry_join(&$$, $1, $5, $6, true) != 0)
          YYABORT;
      }
  ;

op_onclause:
    P_ON boolean
      { $$ = $2; }
  ;

only_table_elem:
    table_elem
  | P_ONLY LPAREN table_elem RPAREN
      {
        qry_as<p_tabref>($3)->options |= 1;
        $$ = $3;
      }
  ;

only_table_elem1:
    table_elem1
  | P_ONLY LPAREN table_elem1 RPAREN
      {
        qry_as<p_tabref>($3)->options |= 1;
        $$ = $3;
      }
  ;

table_elem:
    str_id
      {
        if (qry_table(&$$, nullptr, nullptr, nullptr, $1) != 0)
          YYABORT;
      }
  | user_id DOT str_id
      {
        if (qry_table(&$$, nullptr, nullptr, qry_as<p_name>($1), $3) != 0)
          YYABORT;
      }
  | dbcolon str_id
      {
        if (qry_table(&$$, p_qual_db, p_qual_server, nullptr, $2) != 0)
          YYABORT;
      }
  | dbcolon user_id DOT str_id
      {
        if (qry_table(&$$, p_qual_db, p_qual_server, qry_as<p_name>($2), $4) != 0)
          YYABORT;
      }
  | coll_table
  ;

table_elem1:
    str_id
      {
        if (qry_table(&$$, nullptr, nullptr, nullptr, $1) != 0)
          YYABORT;
      }
  | user_id DOT str_id
      {
        if (qry_table(&$$, nullptr, nullptr, qry_as<p_name>($1), $3) != 0)
          YYABORT;
      }
  | dbcolon str_id
      {
        if (qry_table(&$$, p_qual_db, p_qual_server, nullptr, $2) != 0)
          YYABORT;
      }
  | dbcolon user_id DOT str_id
      {
        if (qry_table(&$$, p_qual_db, p_qual_server, qry_as<p_name>($2), $4) != 0)
          YYABORT;
      }
  ;

specific_name:
    str_id
      {
        if (qry_table(&$$, nullptr, nullptr, nullptr, $1) != 0)
          YYABORT;
      }
  | user_id DOT str_id
      {
        if (qry_table(&$$, nullptr, nullptr, qry_as<p_name>($1), $3) != 0)
          YYABORT;
      }
  ;

/* TABLE as a name, a collection-derived table or a routine's result. */
coll_table:
    P_TABLE
      {
        if (p_name_delimited != 0 && qry_error77(p_pos_new(nullptr)) != 0)
          YYABORT;
        char *word = nullptr;
        p_name *n = nullptr;
        p_tabref *t = nullptr;
        if (p_tok_strdup("table", &word) != 0 || p_new_name(&n, 1, word) != 0 ||
            p_new_tabref(&t, nullptr, nullptr, nullptr, n, nullptr) != 0)
          YYABORT;
        $$ = qry_v(t);
      }
  | P_TABLE LPAREN tabcollist RPAREN
      {
        p_name *cols = qry_as<p_name>($3);
        if (p_name_delimited != 0) {
          p_sem_error(cols->pos, 14, nullptr, nullptr);
          YYABORT;
        }
        p_tabref *t = nullptr;
        if (p_new_tabref(&t, nullptr, nullptr, nullptr, cols, nullptr) != 0)
          YYABORT;
        t->kind = 3;
        $$ = qry_v(t);
      }
  | P_TABLE LPAREN expr RPAREN
      {
        if (qry_derived(&$$, $3, 3, 1) != 0)
          YYABORT;
      }
  | P_TABLE LPAREN proc_or_function expr RPAREN
      {
        if (qry_derived(&$$, $4, 4, 4) != 0)
          YYABORT;
      }
  | P_TABLE LPAREN host_var_expr RPAREN
      {
        if (qry_host_table(&$$, $3, 2) != 0)
          YYABORT;
      }
  | P_TABLE LPAREN host_var_expr P_CASTOP col_datatype RPAREN
      {
        if (qry_host_table(&$$, $3, 3) != 0)
          YYABORT;
      }
  ;

tabcollist:
    str_id
      { p_name_fold(qry_as<p_name>($1)); }
  | tabcollist COMMA str_id
      {
        p_name_fold(qry_as<p_name>($3));
        p_name_append(qry_as<p_name>($1), qry_as<p_name>($3));
      }
  ;

opt_derived_collist:
    LPAREN derived_collist RPAREN
      { $$ = $2; }
  | %empty
      { $$ = 0; }
  ;

/* ---- Optimizer directives ---------------------------------------------------------- */

/* The lexer delivers a directive comment as P_DIRECTIVES_BEGIN, the directive words with
   their arguments, and P_END_OF_COMMENT; after the list no further comment opens one. */
opt_directives:
    %empty
      {
        p_dir_disarm();
        $$ = 0;
      }
  | P_DIRECTIVES_BEGIN directive_list
      {
        p_dir_disarm();
        $$ = $2;
      }
  ;

directive_list:
    directive P_END_OF_COMMENT
  | directive directive_list
      { p_directive_append(qry_as<struct p_directive>($1), qry_as<struct p_directive>($2)); }
  ;

/* Each directive ends its argument list, so that the next directive word is seen again.
   A malformed one becomes an error directive: the parse goes on with the next directive
   word or the end of the comment, as if no error had been met. */
directive:
    error
      {
        if (qry_directive(&$$, 1, 1) != 0)
          YYABORT;
        qry_as<struct p_directive>($$)->marks = 1;
        p_dir_argsdone();
        p_sqscb->sc_dir->ds_flags |= 8;
        yyerrok;
        if (p_is_dirkw(yychar) == 0 && yychar != P_END_OF_COMMENT)
          yyclearin;
      }
  | directive_index
      { p_dir_argsdone(); }
  | directive_avoid_index
      { p_dir_argsdone(); }
  | directive_full
      { p_dir_argsdone(); }
  | directive_avoid_full
      { p_dir_argsdone(); }
  | directive_ordered
      { p_dir_argsdone(); }
  | directive_pred_ordered
      { p_dir_argsdone(); }
  | directive_use_nl
      { p_dir_argsdone(); }
  | directive_avoid_nl
      { p_dir_argsdone(); }
  | directive_use_hash
      { p_dir_argsdone(); }
  | directive_avoid_hash
      { p_dir_argsdone(); }
  | directive_first_rows
      { p_dir_argsdone(); }
  | directive_all_rows
      { p_dir_argsdone(); }
  | directive_explain
      { p_dir_argsdone(); }
  | directive_use_subqf
      { p_dir_argsdone(); }
  | directive_avoid_subqf
      { p_dir_argsdone(); }
  | directive_site
      { p_dir_argsdone(); }
  | directive_avoid_site
      { p_dir_argsdone(); }
  | directive_avoid_execute
      { p_dir_argsdone(); }
  | directive_explain_all
      { p_dir_argsdone(); }
  ;

directive_index:
    P_INDEX LPAREN table_elem RPAREN
      {
        if (qry_directive(&$$, 2, 1, $3) != 0)
          YYABORT;
      }
  | P_INDEX LPAREN table_elem op_comma dir_index_list RPAREN
      {
        if (qry_directive(&$$, 2, 1, $3, $5) != 0)
          YYABORT;
      }
  ;

directive_avoid_index:
    P_AVOID_INDEX LPAREN table_elem op_comma dir_index_list RPAREN
      {
        if (qry_directive(&$$, 2, 2, $3, $5) != 0)
          YYABORT;
      }
  ;

directive_full:
    P_FULL LPAREN table_elem RPAREN
      {
        if (qry_directive(&$$, 2, 3, $3) != 0)
          YYABORT;
      }
  ;

directive_avoid_full:
    P_AVOID_FULL LPAREN table_elem RPAREN
      {
        if (qry_directive(&$$, 2, 4, $3) != 0)
          YYABORT;
      }
  ;

directive_ordered:
    P_ORDERED
      {
        if (qry_directive(&$$, 4, 6) != 0)
          YYABORT;
      }
  ;

directive_pred_ordered:
    P_PRED_ORDERED
      {
        if (qry_directive(&$$, 128, 15) != 0)
          YYABORT;
      }
  ;

directive_use_nl:
    P_USE_NL LPAREN table_elem_list RPAREN
      {
        if (qry_directive(&$$, 8, 7, $3) != 0)
          YYABORT;
      }
  ;

directive_avoid_nl:
    P_AVOID_NL LPAREN table_elem_list RPAREN
      {
        if (qry_directive(&$$, 8, 8, $3) != 0)
          YYABORT;
      }
  ;

directive_site:
    P_SITE LPAREN table_elem_list RPAREN
      {
        if (qry_directive(&$$, 512, 18, $3) != 0)
          YYABORT;
      }
  ;

directive_avoid_site:
    P_AVOID_SITE LPAREN table_elem_list RPAREN
      {
        if (qry_directive(&$$, 512, 19, $3) != 0)
          YYABORT;
      }
  ;

directive_use_hash:
    P_USE_HASH LPAREN dir_hash_table_elem_list RPAREN
      {
        if (qry_directive(&$$, 8, 9, $3) != 0)
          YYABORT;
      }
  ;

directive_avoid_hash:
    P_AVOID_HASH LPAREN dir_hash_table_elem_list RPAREN
      {
        if (qry_directive(&$$, 8, 10, $3) != 0)
          YYABORT;
      }
  ;

directive_first_rows:
    P_FIRST_ROWS
      {
        if (qry_directive(&$$, 16, 11) != 0)
          YYABORT;
      }
  ;

directive_all_rows:
    P_ALL_ROWS
      {
        if (qry_directive(&$$, 16, 12) != 0)
          YYABORT;
      }
  ;

directive_explain:
    P_EXPLAIN
      {
        if (qry_directive(&$$, 32, 13) != 0)
          YYABORT;
      }
  ;

directive_avoid_execute:
    P_AVOID_EXECUTE
      {
        if (qry_directive(&$$, 32, 20) != 0)
          YYABORT;
      }
  ;

directive_explain_all:
    P_EXPLAIN_ALL
      {
        if (qry_directive(&$$, 32, 21) != 0)
          YYABORT;
      }
  ;

directive_use_subqf:
    P_USE_SUBQF
      {
        if (qry_directive(&$$, 256, 16) != 0)
          YYABORT;
      }
  ;

directive_avoid_subqf:
    P_AVOID_SUBQF
      {
        if (qry_directive(&$$, 256, 17) != 0)
          YYABORT;
      }
  ;

dir_index_elem:
    str_id_string
      {
        p_name *n = qry_as<p_name>($1);
        p_tabref *t = nullptr;
        if (n->kind != 2)
          p_name_fold(n);
        if (p_new_tabref(&t, nullptr, nullptr, nullptr, n, nullptr) != 0)
          YYABORT;
        $$ = qry_v(t);
      }
  | user_id DOT str_id
      {
        if (qry_table(&$$, nullptr, nullptr, qry_as<p_name>($1), $3) != 0)
          YYABORT;
      }
  | dbcolon str_id
      {
        if (qry_table(&$$, p_qual_db, p_qual_server, nullptr, $2) != 0)
          YYABORT;
      }
  | dbcolon user_id DOT str_id
      {
        if (qry_table(&$$, p_qual_db, p_qual_server, qry_as<p_name>($2), $4) != 0)
          YYABORT;
      }
  ;

dir_index_list:
    dir_index_elem
  | dir_index_list op_comma dir_index_elem
      { qry_chain($1, $3); }
  ;

table_elem_list:
    table_elem
  | table_elem_list op_comma table_elem
      { qry_chain($1, $3); }
  ;

dir_hash_table_elem_list:
    dir_hash_table_elem
  | dir_hash_table_elem_list op_comma dir_hash_table_elem
      { qry_chain($1, $3); }
  ;

dir_hash_table_elem:
    table_elem dir_hash_opt
      { qry_as<p_tabref>($1)->options |= static_cast<int16_t>($2); }
  ;

/* BUILD or PROBE side of a hash join. */
dir_hash_opt:
    %empty
      { $$ = 0; }
  | FSLASH P_BUILD
      { $$ = 2; }
  | FSLASH P_PROBE
      { $$ = 4; }
  ;

/* The separator of directive arguments: the comma's character code, written or not. */
op_comma:
    %empty
      { $$ = 44; }
  | COMMA
      { $$ = 44; }
  ;
