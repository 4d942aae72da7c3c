/* Triggers (with the INSERT, UPDATE, DELETE and EXECUTE PROCEDURE statements of their
   actions), synonyms, indexes, GRANT and REVOKE, and views.
   The empty rules named mr_<n> run their action before the rest of their alternative is
   read. */
%code {
#include "parse_schema.h"
#include "query_tree.h"

#include <cstring>

namespace {

/* A synonym statement in *out; 0, or -1. */
int tp_synonym(intptr_t *out, int operation, int32_t scope, intptr_t synonym, intptr_t target)
{
  p_synonym_stmt *y = nullptr;
  if (p_new_schema_record(&y) != 0)
    return -1;
  y->operation = static_cast<int16_t>(operation);
  y->scope = scope;
  y->synonym = reinterpret_cast<void *>(synonym);
  y->target = reinterpret_cast<void *>(target);
  *out = reinterpret_cast<intptr_t>(y);
  return 0;
}

/* An index statement in *out; 0, or -1. */
int tp_index(intptr_t *out, int operation, intptr_t options, intptr_t index, intptr_t table,
             intptr_t parts, intptr_t access_method, intptr_t fillfactor, intptr_t storage,
             intptr_t mode)
{
  p_index_stmt *x = nullptr;
  if (p_new_schema_record(&x) != 0)
    return -1;
  x->operation = static_cast<int16_t>(operation);
  x->options = static_cast<int32_t>(options);
  x->index = reinterpret_cast<void *>(index);
  x->table = reinterpret_cast<void *>(table);
  x->parts = reinterpret_cast<p_index_part *>(parts);
  x->access_method = reinterpret_cast<void *>(access_method);
  x->fillfactor = static_cast<int16_t>(fillfactor);
  x->storage = reinterpret_cast<void *>(storage);
  x->mode = static_cast<int16_t>(mode);
  *out = reinterpret_cast<intptr_t>(x);
  return 0;
}

/* A key part in *out: a column (kind 1, which takes the order too) or a routine call
   (kind 2); 0, or -1. */
int tp_index_part(intptr_t *out, int kind, intptr_t key, intptr_t opclass, intptr_t order)
{
  p_index_part *k = nullptr;
  if (p_new_schema_record(&k) != 0)
    return -1;
  k->kind = static_cast<int16_t>(kind);
  if (kind == 1) {
    reinterpret_cast<p_colref *>(key)->order = static_cast<int16_t>(order);
    if (p_new_operand_expr(&k->key, P_EX_COLUMN, reinterpret_cast<void *>(key)) != 0)
      return -1;
  } else {
    /* The routine call is a function's (2), used as an index key (32). */
    k->key = reinterpret_cast<p_expr *>(key);
    k->key->value |= 34;
  }
  k->opclass = reinterpret_cast<void *>(opclass);
  k->order = static_cast<int16_t>(order);
  *out = reinterpret_cast<intptr_t>(k);
  return 0;
}

/* A trigger statement with its definition in *out; 0, or -1. */
int tp_trigger(intptr_t *out, int operation, intptr_t name, int event, intptr_t table,
               intptr_t columns, intptr_t referencing, intptr_t mode, intptr_t body)
{
  p_trigger_def *d = nullptr;
  p_trigger_stmt *t = nullptr;
  if (p_new_schema_record(&d) != 0 || p_new_schema_record(&t) != 0)
    return -1;
  d->name = reinterpret_cast<void *>(name);
  switch (event) {
  case 18: d->event = 'I'; break;
  case 12: d->event = 'D'; break;
  case 41: d->event = 'U'; break;
  case 32: d->event = 'S'; break;
  default: d->event = ' '; break;
  }
  d->table = reinterpret_cast<void *>(table);
  d->columns = reinterpret_cast<void *>(columns);
  d->referencing = reinterpret_cast<p_referencing *>(referencing);
  d->mode = static_cast<int16_t>(mode);
  t->definition = d;
  t->operation = static_cast<int16_t>(operation);
  t->body = reinterpret_cast<p_trigger_body *>(body);
  *out = reinterpret_cast<intptr_t>(t);
  return 0;
}

/* Correlation names in *out (no position of their own); 0, or -1. */
int tp_referencing(intptr_t *out, intptr_t old_name, intptr_t new_name)
{
  auto *r = static_cast<p_referencing *>(p_pool_alloc(static_cast<int>(sizeof(p_referencing))));
  if (r == nullptr)
    return -1;
  r->old_name = reinterpret_cast<void *>(old_name);
  r->new_name = reinterpret_cast<void *>(new_name);
  *out = reinterpret_cast<intptr_t>(r);
  return 0;
}

/* The comment and directive texts the lexer recorded so far, as a list of the statement
   pool (list, nodes and spans: nothing to free), in *out, null when there are none; the
   lexer's list is emptied.  0, or -1 without memory. */
int tp_take_spans(p_list **out)
{
  *out = nullptr;
  p_list *from = p_dirtext_list();
  if (from == nullptr || from->first == nullptr) {
    p_dirtext_clear();
    return 0;
  }
  auto *list = p_record<p_list>();
  if (list == nullptr)
    return -1;
  list->self = list;
  for (const p_node *n = from->first; n != nullptr; n = n->next) {
    auto *node = p_record<p_node>();
    auto *span = p_record<p_textspan>();
    if (node == nullptr || span == nullptr)
      return -1;
    *span = *static_cast<const p_textspan *>(n->item);
    node->item = span;
    node->size = static_cast<int>(sizeof *span);
    node->previous = list->last;
    if (list->last == nullptr)
      list->first = node;
    else
      list->last->next = node;
    list->last = node;
    list->current = node;
    ++list->count;
  }
  p_dirtext_clear();
  *out = list;
  return 0;
}

/* A statement of a trigger action in *out: the statement flags gathered so far with the
   lexer's, the statement as its body; 0, or -1. */
int tp_trigger_stmt(intptr_t *out, intptr_t body, int kind)
{
  if (p_stmt_make(out, reinterpret_cast<void *>(body), kind, 0) != 0)
    return -1;
  return tp_take_spans(&reinterpret_cast<p_stmt *>(*out)->ranges);
}

/* A view statement in *out; 0, or -1.  WITH CHECK OPTION needs a single SELECT: over a
   UNION it is -940 at the new record. */
int tp_view(intptr_t *out, int operation, intptr_t options, intptr_t name, intptr_t columns,
            intptr_t query, intptr_t type)
{
  p_view_stmt *v = nullptr;
  if (p_new_schema_record(&v) != 0)
    return -1;
  const auto *u = reinterpret_cast<const p_union *>(query);
  if (operation == P_DEF_CREATE && (options & 1) != 0 && u != nullptr && u->form != 3) {
    p_sem_error(v->pos, 103, nullptr, nullptr);
    return -1;
  }
  v->operation = static_cast<int16_t>(operation);
  v->options = static_cast<int32_t>(options);
  v->name = reinterpret_cast<void *>(name);
  v->columns = reinterpret_cast<void *>(columns);
  v->query = reinterpret_cast<void *>(query);
  v->type = reinterpret_cast<void *>(type);
  *out = reinterpret_cast<intptr_t>(v);
  return 0;
}

/* The privilege accumulator of the GRANT or REVOKE being read. */
p_priv tp_acc{};

/* The statement's p_priv in *out: a copy of the accumulator at the current token; 0, or
   -1. */
int tp_priv_copy(intptr_t *out)
{
  p_priv *p = nullptr;
  if (p_new_schema_record(&p) != 0)
    return -1;
  p_pos *pos = p->pos;
  *p = tp_acc;
  p->pos = pos;
  *out = reinterpret_cast<intptr_t>(p);
  return 0;
}

/* A construct the grammar accepts but the statement may not have: -201 at the current
   token; -1, on which the action fails the parse. */
int tp_reject()
{
  p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
  return -1;
}

/* The EXECUTE bit of a routine type: 1 FUNCTION, 0 PROCEDURE, 2 ROUTINE. */
int32_t tp_execute_bit(intptr_t routine_type)
{
  if (routine_type == 1)
    return P_PRIV_EXECUTE_FUNCTION;
  if (routine_type == 0)
    return P_PRIV_EXECUTE_PROCEDURE;
  return P_PRIV_EXECUTE;
}

/* A column privilege: its list joins the columns of its kind (the bit with columns), or
   none was written (the bit without). */
void tp_column_privilege(void **columns, intptr_t list, int32_t with, int32_t without)
{
  if (list != 0) {
    if (*columns == nullptr)
      *columns = reinterpret_cast<void *>(list);
    else
      p_name_append(static_cast<p_name *>(*columns), reinterpret_cast<p_name *>(list));
    tp_acc.privileges |= with;
  } else {
    tp_acc.privileges |= without;
  }
}

/* 4096 while the CREATE VIEW being read is OF TYPE. */
int32_t tp_view_of_type = 0;

} // namespace
}
%%

/* ---- Triggers ------------------------------------------------------------------------------ */

create_trigger:
    P_CREATE P_TRIGGER mr_809 objname event op_trcollist P_ON objname op_referencing tr_body
      op_enable_disable
      {
        if (tp_trigger(&$$, P_DEF_CREATE, $4, static_cast<int>($5), $8, $6, $9, $11, $10) != 0)
          YYABORT;
        p_intrigger = 0;
        p_dirtext_clear();
      }
  ;

/* From here on the lexer is in trigger mode: it separates the statements of an action and
   keeps the comment texts it meets for the statement that follows them. */
mr_809:
    %empty
      {
        p_intrigger = 1;
        p_dirtext_clear();
      }
  ;

/* The event's statement kind; DELETE has armed the optimizer directives in the lexer, which
   cannot follow here. */
event:
    P_INSERT
      { $$ = 18; }
  | P_DELETE
      {
        p_dir_disarm();
        $$ = 12;
      }
  | P_UPDATE
      { $$ = 41; }
  | P_SELECT
      { $$ = 32; }
  ;

op_trcollist:
    %empty
      { $$ = 0; }
  | P_OF str_id_list
      { $$ = $2; }
  ;

op_referencing:
    %empty
      { $$ = 0; }
  | P_REFERENCING new_corname op_old_corname
      {
        if (tp_referencing(&$$, $3, $2) != 0)
          YYABORT;
      }
  | P_REFERENCING old_corname op_new_corname
      {
        if (tp_referencing(&$$, $2, $3) != 0)
          YYABORT;
      }
  ;

op_old_corname:
    %empty
      { $$ = 0; }
  | old_corname
  ;

op_new_corname:
    %empty
      { $$ = 0; }
  | new_corname
  ;

old_corname:
    P_OLD str_id
      {
        p_name_fold(reinterpret_cast<p_name *>($2));
        $$ = $2;
      }
  | P_OLD P_AS str_id
      {
        p_name_fold(reinterpret_cast<p_name *>($3));
        $$ = $3;
      }
  ;

new_corname:
    P_NEW str_id
      {
        p_name_fold(reinterpret_cast<p_name *>($2));
        $$ = $2;
      }
  | P_NEW P_AS str_id
      {
        p_name_fold(reinterpret_cast<p_name *>($3));
        $$ = $3;
      }
  ;

tr_body:
    op_before_list op_for_each_row_list op_after_list
      {
        auto *b = static_cast<p_trigger_body *>(
            p_pool_alloc(static_cast<int>(sizeof(p_trigger_body))));
        auto *work = static_cast<int32_t *>(
            p_pool_alloc(static_cast<int>(P_TRIGGER_WORK_WORDS * sizeof(int32_t))));
        if (b == nullptr || work == nullptr)
          YYABORT;
        b->before = reinterpret_cast<p_trigger_action *>($1);
        b->each_row = reinterpret_cast<p_trigger_action *>($2);
        b->after = reinterpret_cast<p_trigger_action *>($3);
        b->work = work;
        $$ = reinterpret_cast<intptr_t>(b);
      }
  ;

op_before_list:
    %empty
      { $$ = 0; }
  | P_BEFORE tr_action_list
      { $$ = $2; }
  ;

op_for_each_row_list:
    %empty
      { $$ = 0; }
  | P_FOR P_EACH P_ROW tr_action_list
      { $$ = $4; }
  ;

op_after_list:
    %empty
      { $$ = 0; }
  | P_AFTER tr_action_list
      { $$ = $2; }
  ;

tr_action_list:
    tr_action
  | tr_action_list COMMA tr_action
      {
        p_chain_append(reinterpret_cast<p_trigger_action *>($1),
                       reinterpret_cast<p_trigger_action *>($3));
      }
  ;

tr_action:
    P_WHEN LPAREN bool_expr RPAREN LPAREN tr_stmt_list RPAREN
      {
        p_trigger_action *a = nullptr;
        if (p_new_schema_record(&a) != 0)
          YYABORT;
        a->when = reinterpret_cast<p_expr *>($3);
        a->stmts = reinterpret_cast<p_stmt *>($6);
        $$ = reinterpret_cast<intptr_t>(a);
      }
  | LPAREN tr_stmt_list RPAREN
      {
        p_trigger_action *a = nullptr;
        if (p_new_schema_record(&a) != 0)
          YYABORT;
        a->stmts = reinterpret_cast<p_stmt *>($2);
        $$ = reinterpret_cast<intptr_t>(a);
      }
  ;

/* In trigger mode the lexer returns the commas between the statements of an action as
   TRIGTERM. */
tr_stmt_list:
    tr_stmt
  | tr_stmt_list TRIGTERM tr_stmt
      { p_stmt_append(reinterpret_cast<p_stmt *>($1), reinterpret_cast<p_stmt *>($3)); }
  ;

tr_stmt:
    delete_stmt_item
      {
        if (tp_trigger_stmt(&$$, $1, 12) != 0)
          YYABORT;
      }
  | update_stmt_item
      {
        if (tp_trigger_stmt(&$$, $1, 41) != 0)
          YYABORT;
      }
  | insert_stmt
      {
        if (tp_trigger_stmt(&$$, $1, 18) != 0)
          YYABORT;
      }
  | pr_execute
      {
        if (tp_trigger_stmt(&$$, $1, 51) != 0)
          YYABORT;
      }
  ;

drop_trigger:
    P_DROP P_TRIGGER objname
      {
        if (tp_trigger(&$$, P_DEF_DROP, $3, 0, 0, 0, 0, 0, 0) != 0)
          YYABORT;
      }
  ;

/* ---- Synonyms ------------------------------------------------------------------------------ */

create_synonym:
    P_CREATE op_pubpriv P_SYNONYM objname P_FOR objname
      {
        if (tp_synonym(&$$, P_DEF_CREATE, static_cast<int32_t>($2), $4, $6) != 0)
          YYABORT;
      }
  ;

op_pubpriv:
    %empty
      { $$ = 4; }
  | P_PUBLIC
      { $$ = 2; }
  | P_PRIVATE
      { $$ = 1; }
  ;

drop_synonym:
    P_DROP P_SYNONYM objname
      {
        if (tp_synonym(&$$, P_DEF_DROP, 0, $3, 0) != 0)
          YYABORT;
      }
  ;

/* ---- Indexes ------------------------------------------------------------------------------- */

/* The GK form and the range and lock-mode clauses are accepted and not recorded. */
create_index:
    P_CREATE op_unique op_clustered P_INDEX objname P_ON objname LPAREN index_part_list RPAREN
      op_using_am op_fillfactor op_directory op_objmode
      {
        if (tp_index(&$$, P_DEF_CREATE, $2 | $3, $5, $7, $9, $11, $12, $13, $14) != 0)
          YYABORT;
      }
  | P_CREATE op_unique op_clustered P_GK P_INDEX objname P_ON objname
      LPAREN index_part_list RPAREN op_using_am op_fillfactor op_directory op_objmode
      op_idxrange op_idxlockmode
      {
        if (tp_index(&$$, P_DEF_CREATE, $2 | $3, $6, $8, $10, $12, $13, $14, $15) != 0)
          YYABORT;
      }
  | P_CREATE op_unique op_clustered P_INDEX objname P_ON objname LPAREN index_part_list RPAREN
      op_using_am op_fillfactor op_directory op_objmode idxrange op_idxlockmode
      {
        if (tp_index(&$$, P_DEF_CREATE, $2 | $3, $5, $7, $9, $11, $12, $13, $14) != 0)
          YYABORT;
      }
  | P_CREATE op_unique op_clustered P_INDEX objname P_ON objname LPAREN index_part_list RPAREN
      op_using_am op_fillfactor op_directory op_objmode idxlockmode
      {
        if (tp_index(&$$, P_DEF_CREATE, $2 | $3, $5, $7, $9, $11, $12, $13, $14) != 0)
          YYABORT;
      }
  ;

op_clustered:
    %empty
      { $$ = 0; }
  | P_CLUSTERED
      { $$ = 4; }
  ;

index_part_list:
    index_part
  | index_part_list COMMA index_part
      {
        if ($1 == 0)
          $$ = $3;
        else
          p_chain_append(reinterpret_cast<p_index_part *>($1),
                         reinterpret_cast<p_index_part *>($3));
      }
  ;

/* A key part: a column or a routine call, with an operator class and an order; the SELECT
   form is accepted and not recorded. */
index_part:
    col_name op_asc
      {
        if (tp_index_part(&$$, 1, $1, 0, $2) != 0)
          YYABORT;
      }
  | col_name objname op_asc
      {
        if (tp_index_part(&$$, 1, $1, $2, $3) != 0)
          YYABORT;
        p_flags |= 2;
      }
  | procedure_function op_asc
      {
        if (tp_index_part(&$$, 2, $1, 0, $2) != 0)
          YYABORT;
        p_flags |= 2;
      }
  | procedure_function objname op_asc
      {
        if (tp_index_part(&$$, 2, $1, $2, $3) != 0)
          YYABORT;
        p_flags |= 2;
      }
  | P_SELECT select_expr_list P_FROM table_expr_list mr_2105 op_where
      { $$ = 0; }
  ;

mr_2105:
    %empty
  ;

/* The columns of an optical cluster. */
index_col_list:
    col_name op_asc
      { reinterpret_cast<p_colref *>($1)->order = static_cast<int16_t>($2); }
  | index_col_list COMMA col_name op_asc
      {
        reinterpret_cast<p_colref *>($3)->order = static_cast<int16_t>($4);
        p_colref_append(reinterpret_cast<p_colref *>($1), reinterpret_cast<p_colref *>($3));
      }
  ;

/* A percentage: 100 at most. */
op_fillfactor:
    %empty
      { $$ = 0; }
  | P_FILLFACTOR nz_long
      {
        if ($2 > 100) {
          p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
          YYABORT;
        }
        $$ = $2;
        p_flags |= 2;
      }
  ;

drop_index:
    P_DROP P_INDEX objname
      {
        if (tp_index(&$$, P_DEF_DROP, 0, $3, 0, 0, 0, 0, 0, 0) != 0)
          YYABORT;
      }
  ;

/* The lock type is accepted and not recorded. */
alter_index:
    P_ALTER P_INDEX objname P_TO op_not P_CLUSTERED
      {
        if (tp_index(&$$, P_DEF_ALTER, $5 == 0 ? 4 : 0, $3, 0, 0, 0, 0, 0, 0) != 0)
          YYABORT;
      }
  | P_ALTER P_INDEX objname P_LOCK P_MODE idxlocktype
      {
        if (tp_index(&$$, P_DEF_ALTER, 0, $3, 0, 0, 0, 0, 0, 0) != 0)
          YYABORT;
      }
  ;

op_not:
    %empty
      { $$ = 0; }
  | P_NOT
      { $$ = 16; }
  ;

/* ---- GRANT and REVOKE ---------------------------------------------------------------------- */

grant_priv:
    P_GRANT mr_868 priv_list P_TO priv_user_list op_with_grant_option op_as_user
      {
        tp_acc.operation = 1;
        tp_acc.users = reinterpret_cast<void *>($5);
        tp_acc.as_user = reinterpret_cast<void *>($7);
        if (tp_priv_copy(&$$) != 0)
          YYABORT;
        if (p_in_schema == 0)
          p_flags |= 4;
      }
  ;

/* WITH GRANT OPTION goes with a role only. */
grant_db_priv:
    P_GRANT mr_870 db_priv_list P_TO priv_user_list op_with_grant_option
      {
        if ((tp_acc.privileges & P_PRIV_GRANT_OPTION) != 0 &&
            (tp_acc.privileges & P_PRIV_ROLE) == 0) {
          tp_reject();
          YYABORT;
        }
        tp_acc.operation = 1;
        tp_acc.users = reinterpret_cast<void *>($5);
        if ((tp_acc.privileges & P_PRIV_ROLE) != 0)
          tp_acc.role = reinterpret_cast<void *>($3);
        if (tp_priv_copy(&$$) != 0)
          YYABORT;
        if (p_in_schema == 0)
          p_flags |= 4;
      }
  ;

grant_frag_priv:
    P_GRANT P_FRAGMENT mr_872 frag_priv_list P_ON objname op_str_id_list P_TO priv_user_list
      op_with_grant_option op_as_user
      {
        tp_acc.operation = 1;
        tp_acc.privileges |= P_PRIV_FRAGMENT;
        tp_acc.users = reinterpret_cast<void *>($9);
        tp_acc.object = reinterpret_cast<void *>($6);
        tp_acc.fragments = reinterpret_cast<void *>($7);
        tp_acc.as_user = reinterpret_cast<void *>($11);
        if (tp_priv_copy(&$$) != 0)
          YYABORT;
      }
  ;

/* A role is revoked without RESTRICT or CASCADE, the database privileges without AS. */
revoke_priv:
    P_REVOKE mr_876 all_priv_list P_FROM priv_user_list drop_behavior op_as_user
      {
        const int32_t bits = tp_acc.privileges;
        if (((bits & P_PRIV_ROLE) != 0 && $6 != 0) ||
            ((bits & (P_PRIV_DBA | P_PRIV_RESOURCE | P_PRIV_CONNECT)) != 0 && $7 != 0)) {
          tp_reject();
          YYABORT;
        }
        tp_acc.operation = 3;
        tp_acc.users = reinterpret_cast<void *>($5);
        tp_acc.privileges |= static_cast<int32_t>($6);
        tp_acc.as_user = reinterpret_cast<void *>($7);
        if (tp_priv_copy(&$$) != 0)
          YYABORT;
        p_revoke_mark = 0;
      }
  ;

revoke_frag_priv:
    P_REVOKE P_FRAGMENT mr_878 frag_priv_list op_on_object op_str_id_list P_FROM
      priv_user_list op_as_user
      {
        tp_acc.operation = 3;
        tp_acc.privileges |= P_PRIV_FRAGMENT;
        tp_acc.users = reinterpret_cast<void *>($8);
        tp_acc.object = reinterpret_cast<void *>($5);
        tp_acc.fragments = reinterpret_cast<void *>($6);
        tp_acc.as_user = reinterpret_cast<void *>($9);
        if (tp_priv_copy(&$$) != 0)
          YYABORT;
      }
  ;

/* Each GRANT and REVOKE starts with an empty accumulator. */
mr_868:
    %empty
      { tp_acc = p_priv{}; }
  ;

mr_870:
    %empty
      { tp_acc = p_priv{}; }
  ;

mr_872:
    %empty
      {
        tp_acc = p_priv{};
        p_flags |= 2;
      }
  ;

mr_876:
    %empty
      {
        p_revoke_mark = 1;
        tp_acc = p_priv{};
      }
  ;

mr_878:
    %empty
      {
        tp_acc = p_priv{};
        p_flags |= 2;
      }
  ;

op_with_grant_option:
    %empty
      { $$ = 0; }
  | P_WITH P_GRANT P_OPTION
      {
        tp_acc.privileges |= P_PRIV_GRANT_OPTION;
        $$ = P_PRIV_GRANT_OPTION;
      }
  ;

op_as_user:
    %empty
      { $$ = 0; }
  | P_AS user_id
      {
        $$ = $2;
        p_flags |= 4;
      }
  ;

user_list:
    user_id
  | user_list COMMA user_id
      {
        p_name_append(reinterpret_cast<p_name *>($1), reinterpret_cast<p_name *>($3));
        p_flags |= 4;
      }
  ;

/* PUBLIC stands alone. */
priv_user_list:
    user_list
      {
        const auto *users = reinterpret_cast<const p_name *>($1);
        if (users->next != nullptr) {
          for (const p_name *u = users; u != nullptr; u = u->next) {
            if (u->text != nullptr && std::strcmp(u->text, "public") == 0) {
              p_sem_error(u->pos, 14, nullptr, nullptr);
              YYABORT;
            }
          }
        }
      }
  ;

all_priv_list:
    db_priv_list
      {
        if ((tp_acc.privileges & P_PRIV_ROLE) != 0)
          tp_acc.role = reinterpret_cast<void *>($1);
      }
  | priv_list
  ;

/* On a type only UNDER, USAGE and the column forms; on a language only USAGE. */
priv_list:
    tab_priv_list P_ON objname
      { tp_acc.object = reinterpret_cast<void *>($3); }
  | P_EXECUTE P_ON objname
      {
        tp_acc.privileges |= P_PRIV_EXECUTE;
        tp_acc.object = reinterpret_cast<void *>($3);
      }
  | P_EXECUTE P_ON routine_type objname
      {
        tp_acc.privileges |= tp_execute_bit($3);
        tp_acc.object = reinterpret_cast<void *>($4);
      }
  | P_EXECUTE P_ON routine_type objname LPAREN op_decl_type_list_no_qualifier RPAREN
      {
        tp_acc.privileges |= tp_execute_bit($3);
        tp_acc.object = reinterpret_cast<void *>($4);
        tp_acc.parameter_types = reinterpret_cast<void *>($6);
        tp_acc.parameters_written = 1;
      }
  | P_EXECUTE P_ON P_SPECIFIC routine_type mr_891 specific_name
      {
        tp_acc.privileges |= tp_execute_bit($4);
        tp_acc.specific_name = reinterpret_cast<void *>($6);
      }
  | tab_priv_list P_ON P_TYPE objname
      {
        constexpr int32_t table_only = P_PRIV_ALL | P_PRIV_ALTER | P_PRIV_DELETE |
                                       P_PRIV_INDEX | P_PRIV_INSERT | P_PRIV_REFERENCES |
                                       P_PRIV_SELECT | P_PRIV_UPDATE;
        if ((tp_acc.privileges & table_only) != 0) {
          tp_reject();
          YYABORT;
        }
        tp_acc.privileges |= P_PRIV_TYPE;
        tp_acc.object = reinterpret_cast<void *>($4);
      }
  | tab_priv_list P_ON P_LANGUAGE str_id
      {
        constexpr int32_t not_usage = P_PRIV_ALL | P_PRIV_ALTER | P_PRIV_DELETE |
                                      P_PRIV_INDEX | P_PRIV_INSERT | P_PRIV_REFERENCES |
                                      P_PRIV_SELECT | P_PRIV_UPDATE | P_PRIV_SELECT_COLUMNS |
                                      P_PRIV_UPDATE_COLUMNS | P_PRIV_REFERENCES_COLUMNS |
                                      P_PRIV_UNDER;
        if ((tp_acc.privileges & not_usage) != 0) {
          tp_reject();
          YYABORT;
        }
        p_name_fold(reinterpret_cast<p_name *>($4));
        tp_acc.privileges |= P_PRIV_LANGUAGE;
        tp_acc.language = reinterpret_cast<void *>($4);
      }
  ;

mr_891:
    %empty
  ;

db_priv_list:
    db_priv
      { p_flags |= 4; }
  ;

db_priv:
    P_DBA
      { tp_acc.privileges |= P_PRIV_DBA; }
  | P_RESOURCE
      { tp_acc.privileges |= P_PRIV_RESOURCE; }
  | P_CONNECT
      { tp_acc.privileges |= P_PRIV_CONNECT; }
  | role
      { tp_acc.privileges |= P_PRIV_ROLE; }
  ;

tab_priv_list:
    tab_priv
  | tab_priv_list COMMA tab_priv
  ;

tab_priv:
    P_ALL_VMRT
      {
        tp_acc.privileges |= P_PRIV_ALL;
        p_flags |= 4;
      }
  | P_ALL_VMRT P_PRIVILEGES
      { tp_acc.privileges |= P_PRIV_ALL; }
  | P_SELECT op_str_id_list
      {
        tp_column_privilege(&tp_acc.select_columns, $2, P_PRIV_SELECT_COLUMNS,
                            P_PRIV_SELECT);
      }
  | P_UPDATE op_str_id_list
      {
        tp_column_privilege(&tp_acc.update_columns, $2, P_PRIV_UPDATE_COLUMNS,
                            P_PRIV_UPDATE);
      }
  | P_REFERENCES op_str_id_list
      {
        tp_column_privilege(&tp_acc.references_columns, $2, P_PRIV_REFERENCES_COLUMNS,
                            P_PRIV_REFERENCES);
      }
  | P_INSERT
      { tp_acc.privileges |= P_PRIV_INSERT; }
  | P_DELETE
      {
        p_dir_disarm();
        tp_acc.privileges |= P_PRIV_DELETE;
      }
  | P_INDEX
      {
        tp_acc.privileges |= P_PRIV_INDEX;
        p_flags |= 4;
      }
  | P_ALTER
      {
        tp_acc.privileges |= P_PRIV_ALTER;
        p_flags |= 4;
      }
  | P_UNDER
      {
        tp_acc.privileges |= P_PRIV_UNDER;
        p_flags |= 4;
      }
  | P_USAGE
      {
        tp_acc.privileges |= P_PRIV_USAGE;
        p_flags |= 4;
      }
  ;

frag_priv_list:
    frag_priv
  | frag_priv_list COMMA frag_priv
  ;

frag_priv:
    P_ALL_VMRT
      { tp_acc.privileges |= P_PRIV_ALL; }
  | P_UPDATE
      { tp_acc.privileges |= P_PRIV_UPDATE; }
  | P_INSERT
      { tp_acc.privileges |= P_PRIV_INSERT; }
  | P_DELETE
      {
        p_dir_disarm();
        tp_acc.privileges |= P_PRIV_DELETE;
      }
  ;

op_on_object:
    %empty
      { $$ = 0; }
  | on_object
  ;

on_object:
    P_ON objname
      { $$ = $2; }
  | P_ON P_TYPE objname
      {
        tp_acc.privileges |= P_PRIV_TYPE;
        $$ = $3;
      }
  ;

/* ---- Views --------------------------------------------------------------------------------- */

/* Outside CREATE SCHEMA a view is not ANSI. */
create_view:
    P_CREATE P_VIEW objname op_str_id_list mr_923 P_AS mr_924 query_stmt op_check
      {
        if (tp_view(&$$, P_DEF_CREATE, $9 | tp_view_of_type, $3, $4, $8, 0) != 0)
          YYABORT;
        if (p_in_schema == 0)
          p_flags |= 4;
      }
  | P_CREATE P_VIEW objname of_type P_AS mr_926 query_stmt op_check
      {
        if (tp_view(&$$, P_DEF_CREATE, $8 | 4096, $3, 0, $7, $4) != 0)
          YYABORT;
        if (p_in_schema == 0)
          p_flags |= 4;
      }
  ;

mr_923:
    %empty
      { tp_view_of_type = 0; }
  ;

/* The view's query is the outermost SELECT. */
mr_924:
    %empty
      { p_query_depth = 1; }
  ;

mr_926:
    %empty
      { p_query_depth = 1; }
  ;

of_type:
    P_OF P_TYPE table_elem1
      {
        tp_view_of_type = 4096;
        $$ = $3;
      }
  ;

op_check:
    %empty
      { $$ = 0; }
  | P_WITH P_CHECK P_OPTION
      { $$ = 1; }
  ;

drop_view:
    P_DROP P_VIEW objname drop_behavior
      {
        if (tp_view(&$$, P_DEF_DROP, $4, $3, 0, 0, 0) != 0)
          YYABORT;
      }
  ;
