/* Table definitions: CREATE TABLE (with columns or OF TYPE), ALTER TABLE, DROP and RECOVER
   TABLE, ALTER FRAGMENT, and the clauses other statements borrow from them: columns with
   defaults and constraints, table constraints, storage (IN a space, FRAGMENT BY ...), PUT,
   extent sizes, lock modes, the access method, WITH options and the object modes.  Their
   `statement` alternatives build the p_stmt from the records built here.  The access
   method (USING) and the supertable (UNDER) are not recorded yet: their records belong to
   the type and access-method rules. */
%code {
#include "parse_change.h"

namespace {

// The constraint being read as a new item of its kind, added by default.
int p_constr_item(intptr_t *out, int kind)
{
  p_constr *c = nullptr;
  p_tabitem *item = nullptr;
  if (p_new_constr(&c, kind, P_ITEM_ADD) != 0 || p_new_tabitem(&item, kind, c, P_ITEM_ADD) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(item);
  return 0;
}

int p_alter_frag_make(intptr_t *out, int object_kind, intptr_t object, intptr_t op)
{
  p_alter_frag *a = nullptr;
  if (p_new_alter_frag(&a, object_kind, reinterpret_cast<p_tabref *>(object),
                       reinterpret_cast<p_frag_op *>(op)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(a);
  return 0;
}

int p_frag_op_make(intptr_t *out, int operation, int32_t rowids, intptr_t subject,
                   intptr_t second)
{
  p_frag_op *f = nullptr;
  if (p_new_frag_op(&f, operation, rowids, reinterpret_cast<void *>(subject),
                    reinterpret_cast<void *>(second)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(f);
  return 0;
}

int p_attach_make(intptr_t *out, intptr_t table, int kind, intptr_t condition,
                  intptr_t position)
{
  p_attach_node *n = nullptr;
  if (p_new_attach_node(&n, reinterpret_cast<p_tabref *>(table), kind,
                        reinterpret_cast<p_expr *>(condition),
                        reinterpret_cast<p_frag_pos *>(position)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(n);
  return 0;
}

template <typename T> T *tdf_as(intptr_t v) { return reinterpret_cast<T *>(v); }

// A condition of the kind over up to three operands.
int tdf_cond(intptr_t *out, int kind, int32_t value, intptr_t a, intptr_t b = 0,
             intptr_t c = 0)
{
  p_expr *e = nullptr;
  if (p_new_expr(&e, value, kind, tdf_as<p_expr>(a), tdf_as<p_expr>(b), tdf_as<p_expr>(c)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(e);
  return 0;
}

// A subquery operand; unlike a condition's, the query-level marks are kept.
int tdf_sub(intptr_t *out, intptr_t query, int32_t value)
{
  p_expr *e = nullptr;
  if (p_new_operand_expr(&e, 36, tdf_as<void>(query)) != 0)
    return -1;
  e->value = value;
  *out = reinterpret_cast<intptr_t>(e);
  return 0;
}

int32_t tdf_in_value(intptr_t list)
{
  return list != 0 ? tdf_as<p_expr>(list)->value & 4096 : 0;
}

// A fragment in the space named by str_id (folded) under the condition.
int tdf_frag(intptr_t *out, int kind, intptr_t space, intptr_t condition)
{
  p_name_fold(tdf_as<p_name>(space));
  p_frag *f = nullptr;
  if (p_new_frag(&f, kind, tdf_as<p_name>(space), tdf_as<p_expr>(condition)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(f);
  return 0;
}

// A fragment whose condition was built by kind from its operands.
int tdf_cond_frag(intptr_t *out, intptr_t space, int kind, int32_t value, intptr_t a,
                  intptr_t b = 0, intptr_t c = 0)
{
  intptr_t cond = 0;
  if (tdf_cond(&cond, kind, value, a, b, c) != 0)
    return -1;
  return tdf_frag(out, P_FRAG_PLAIN, space, cond);
}

// expr IN name, where the space name was read as the IN list: one plain identifier.
int tdf_in_list_frag(intptr_t *out, intptr_t expr, intptr_t list)
{
  const p_expr *l = tdf_as<p_expr>(list);
  const p_dotname *d = l != nullptr && l->kind == P_EX_PATH ? l->path : nullptr;
  if (d == nullptr || l->next != nullptr || l->operands != nullptr || d->next != nullptr ||
      d->database != nullptr || d->server != nullptr || d->subscript != nullptr ||
      d->name == nullptr || d->name->kind != 1 || d->name->text == nullptr) {
    p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
    return -1;
  }
  intptr_t cond = 0;
  p_frag *f = nullptr;
  if (tdf_cond(&cond, 87, 0, expr) != 0 ||
      p_new_frag(&f, P_FRAG_PLAIN, d->name, tdf_as<p_expr>(cond)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(f);
  return 0;
}

// The storage of a kind.
int tdf_store(intptr_t *out, int kind, intptr_t space, intptr_t fragments, intptr_t opclass)
{
  p_fragspec *f = nullptr;
  if (p_new_fragspec(&f, kind, tdf_as<p_name>(space), tdf_as<p_frag>(fragments),
                     tdf_as<p_tabref>(opclass)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(f);
  return 0;
}

// The space named by str_id, folded.
int tdf_space(intptr_t *out, intptr_t name)
{
  p_name_fold(tdf_as<p_name>(name));
  p_spacename *s = nullptr;
  if (p_new_spacename(&s, tdf_as<p_name>(name)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(s);
  return 0;
}

// A dropped column: its name (folded) as a column definition of its own.
int tdf_drop_column(intptr_t *out, intptr_t name)
{
  p_name_fold(tdf_as<p_name>(name));
  p_typeacc.column = tdf_as<p_name>(name);
  p_tabitem *item = nullptr;
  if (p_new_coldef(&p_last_coldef) != 0 ||
      p_new_tabitem(&item, P_ITEM_COLUMN, p_last_coldef, P_ITEM_DROP) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(item);
  return 0;
}

// A dropped constraint, by its name.
int tdf_drop_constr(intptr_t *out, intptr_t name)
{
  p_constr_acc.name = tdf_as<p_tabref>(name);
  p_constr *c = nullptr;
  p_tabitem *item = nullptr;
  if (p_new_constr(&c, P_ITEM_UNIQUE, P_ITEM_DROP) != 0 ||
      p_new_tabitem(&item, P_ITEM_UNIQUE, c, P_ITEM_DROP) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(item);
  return 0;
}

// A constraint of a column: its name may carry no database prefix.
int tdf_col_constr(intptr_t *out, int kind, intptr_t name, intptr_t mode)
{
  p_tabref *n = tdf_as<p_tabref>(name);
  if (n != nullptr) {
    if (n->database != nullptr) {
      p_sem_error(n->database->pos, 14, nullptr, nullptr);
      return -1;
    }
    p_flags |= 4;
  }
  p_constr_acc.name = n;
  p_constr_acc.mode = static_cast<int32_t>(mode);
  return p_constr_item(out, kind);
}

// The list with the item behind it; an empty list becomes the item.
intptr_t tdf_append(intptr_t list, intptr_t item)
{
  if (list == 0)
    return item;
  p_tabitem_append(tdf_as<p_tabitem>(list), tdf_as<p_tabitem>(item));
  return list;
}

// The item operation of a column item (only the column item: its constraints stay added).
intptr_t tdf_operation(intptr_t item, int operation)
{
  if (item != 0)
    tdf_as<p_tabitem>(item)->operation = static_cast<int16_t>(operation);
  return item;
}

} // namespace
}
%%
/* ---- Statements --------------------------------------------------------------------------- */

create_table:
    P_CREATE op_tabtype P_TABLE table_elem1 LPAREN create_table_list RPAREN mr_522
      op_withopt_list op_directory op_blobstore op_fextsize op_nextsize op_lockmode
      op_using_am
      {
        p_table_stmt *t = nullptr;
        if (p_new_table_stmt(&t, P_TAB_CREATE, static_cast<int32_t>($2 | $9 | $14),
                             tdf_as<p_tabref>($4)) != 0)
          YYABORT;
        t->items = tdf_as<p_tabitem>($6);
        t->storage = tdf_as<p_fragspec>($10);
        t->put = tdf_as<p_blobstore>($11);
        t->first_extent = static_cast<int32_t>($12);
        t->next_extent = static_cast<int32_t>($13);
        t->access_method = tdf_as<void>($15);
        $$ = reinterpret_cast<intptr_t>(t);
        /* Outside CREATE SCHEMA always; inside it with any option written. */
        if (p_in_schema == 0 || ($2 | $9 | $10 | $11 | $12 | $13 | $14 | $15) != 0)
          p_flags |= 4;
      }
  | P_CREATE op_tabtype P_TABLE table_elem1 P_OF P_TYPE table_elem1 op_tab_cons_pat_list
      op_under mr_524 op_withopt_list op_directory op_blobstore op_fextsize op_nextsize
      op_lockmode op_using_am
      {
        p_flags |= 2 | 4;
        p_table_stmt *t = nullptr;
        if (p_new_table_stmt(&t, P_TAB_CREATE, static_cast<int32_t>($2 | $11 | $16 | 4096),
                             tdf_as<p_tabref>($4)) != 0)
          YYABORT;
        t->items = tdf_as<p_tabitem>($8);
        t->storage = tdf_as<p_fragspec>($12);
        t->put = tdf_as<p_blobstore>($13);
        t->first_extent = static_cast<int32_t>($14);
        t->next_extent = static_cast<int32_t>($15);
        t->type_name = tdf_as<p_tabref>($7);
        t->under = tdf_as<p_tabref>($9);
        t->access_method = tdf_as<void>($17);
        $$ = reinterpret_cast<intptr_t>(t);
      }
  ;

/* Before the WITH list: the WITH options start empty. */
mr_522:
    %empty
      { p_withopts = 0; }
  ;

mr_524:
    %empty
      { p_withopts = 0; }
  ;

create_table_list:
    create_table_item
  | create_table_list COMMA create_table_item
      { $$ = tdf_append($1, $3); }
  ;

/* A column of CREATE TABLE has no BEFORE clause. */
create_table_item:
    column_pat
      {
        p_tabitem *item = tdf_as<p_tabitem>($1);
        if (static_cast<p_coldef *>(item->payload)->before != nullptr) {
          p_sem_error(item->pos, 14, nullptr, nullptr);
          YYABORT;
        }
        item->operation = P_ITEM_ADD;
      }
  | tab_cons_pat
      { tdf_operation($1, P_ITEM_ADD); }
  ;

op_tab_cons_pat_list:
    %empty
      { $$ = 0; }
  | LPAREN mr_527 tab_cons_pat_list RPAREN
      { $$ = $3; }
  ;

/* The constraints of the list are added. */
mr_527:
    %empty
      { p_tabitem_op = P_ITEM_ADD; }
  ;

alter_table:
    P_ALTER P_TABLE mr_533 table_elem1 alter_table_list
      {
        const p_alter_acc &a = p_alteracc;
        p_table_stmt *t = nullptr;
        if (p_new_table_stmt(&t, P_TAB_ALTER,
                             a.lockmode | a.rowids | a.type | a.ref | a.crcols | a.tableclass,
                             tdf_as<p_tabref>($4)) != 0)
          YYABORT;
        t->items = tdf_as<p_tabitem>($5);
        t->put = a.put;
        t->next_extent = a.next_extent;
        t->type_name = a.type_name;
        t->access_method = a.access_method;
        $$ = reinterpret_cast<intptr_t>(t);
      }
  ;

/* Every ALTER TABLE option starts unset. */
mr_533:
    %empty
      { p_alteracc_reset(); }
  ;

/* Items that only set an option have no value and add nothing. */
alter_table_list:
    alter_table_item
  | alter_table_list COMMA alter_table_item
      { $$ = tdf_append($1, $3); }
  ;

alter_table_item:
    P_ADD LPAREN mr_537 column_pat_list RPAREN
      { $$ = $4; }
  | P_ADD column_pat
      { $$ = tdf_operation($2, P_ITEM_ADD); }
  | P_DROP LPAREN drop_collist RPAREN
      { $$ = $3; }
  | P_DROP str_id
      {
        if (tdf_drop_column(&$$, $2) != 0)
          YYABORT;
      }
  | P_MODIFY LPAREN mr_542 column_pat_list RPAREN
      { $$ = $4; }
  | P_MODIFY column_pat
      { $$ = tdf_operation($2, P_ITEM_MODIFY); }
  | P_DROP P_CONSTRAINT LPAREN drop_conlist RPAREN
      { $$ = $4; }
  | P_DROP P_CONSTRAINT objname
      {
        if (tdf_drop_constr(&$$, $3) != 0)
          YYABORT;
      }
  | P_ADD P_CONSTRAINT tab_cons_pat
      { $$ = tdf_operation($3, P_ITEM_ADD); }
  | P_ADD P_CONSTRAINT LPAREN mr_548 tab_cons_pat_list RPAREN
      { $$ = $5; }
  | P_PUT blobstore_spec
      {
        if (p_alteracc.put == nullptr)
          p_alteracc.put = tdf_as<p_blobstore>($2);
        else
          p_blobstore_append(p_alteracc.put, tdf_as<p_blobstore>($2));
        $$ = 0;
      }
  | nextsize
      { p_alteracc.next_extent = static_cast<int32_t>($1); $$ = 0; }
  | P_MODIFY nextsize
      { p_alteracc.next_extent = static_cast<int32_t>($2); $$ = 0; }
  | lockmode
      { p_alteracc.lockmode = static_cast<int32_t>($1); $$ = 0; }
  | P_MODIFY lockmode
      { p_alteracc.lockmode = static_cast<int32_t>($2); $$ = 0; }
  | P_ADD P_ROWIDS
      { p_alteracc.rowids = 128; $$ = 0; }
  | P_DROP P_ROWIDS
      { p_alteracc.rowids = 256; $$ = 0; }
  | P_ADD P_REF
      { p_alteracc.ref = 1024; $$ = 0; }
  | P_DROP P_REF
      { p_alteracc.ref = 2048; $$ = 0; }
  | P_DROP P_TYPE
      {
        p_alteracc.type = 8192;
        p_alteracc.type_name = nullptr;
        $$ = 0;
      }
  | P_ADD P_TYPE table_elem1
      {
        p_alteracc.type = 4096;
        p_alteracc.type_name = reinterpret_cast<p_tabref *>($3);
        $$ = 0;
      }
  | P_MODIFY am_alter_amparam
      {
        p_alteracc.access_method = reinterpret_cast<void *>($2);
        $$ = 0;
      }
  | P_ADD P_CRCOLS
      { p_alteracc.crcols = 32768; $$ = 0; }
  | P_DROP P_CRCOLS
      { p_alteracc.crcols = 262144; $$ = 0; }
  | tableclass
      { p_alteracc.tableclass = static_cast<int32_t>($1); $$ = 0; }
  ;

/* The items of an ADD list are added, those of a MODIFY list modified, the constraints of
   an ADD CONSTRAINT list added. */
mr_537:
    %empty
      { p_tabitem_op = P_ITEM_ADD; }
  ;

mr_542:
    %empty
      { p_tabitem_op = P_ITEM_MODIFY; }
  ;

mr_548:
    %empty
      { p_tabitem_op = P_ITEM_ADD; }
  ;

tableclass:
    P_TYPE LPAREN tabletype RPAREN
      { $$ = $3; }
  ;

tabletype:
    P_RAW
      { $$ = 524288; }
  | P_STANDARD
      { $$ = 1048576; }
  | P_STATIC
      { $$ = 0; }
  | P_OPERATIONAL
      { $$ = 0; }
  ;

/* The access-method records are those of the access-method statements. */
am_alter_amparam:
    using_am
  | P_USING LPAREN am_opt_list RPAREN
      {
        if (tc_am_stmt(&$$, 0, 0, $3, 0) != 0)
          YYABORT;
      }
  | P_USING P_DEFAULT
      {
        if (tc_am_stmt(&$$, 0, 0, 0, 0) != 0)
          YYABORT;
      }
  ;

drop_collist:
    str_id
      {
        if (tdf_drop_column(&$$, $1) != 0)
          YYABORT;
      }
  | drop_collist COMMA str_id
      {
        intptr_t item = 0;
        if (tdf_drop_column(&item, $3) != 0)
          YYABORT;
        $$ = tdf_append($1, item);
      }
  ;

/* A dropped constraint carries only its name. */
drop_conlist:
    objname
      {
        if (tdf_drop_constr(&$$, $1) != 0)
          YYABORT;
      }
  | drop_conlist COMMA objname
      {
        intptr_t item = 0;
        if (tdf_drop_constr(&item, $3) != 0)
          YYABORT;
        $$ = tdf_append($1, item);
      }
  ;

drop_table:
    P_DROP P_TABLE table_elem1 drop_behavior
      {
        p_table_stmt *t = nullptr;
        if (p_new_table_stmt(&t, P_TAB_DROP, static_cast<int32_t>($4),
                             reinterpret_cast<p_tabref *>($3)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(t);
      }
  ;

recover_table:
    P_RECOVER P_TABLE table_elem1
      {
        p_table_stmt *t = nullptr;
        if (p_new_table_stmt(&t, P_TAB_RECOVER, 0, reinterpret_cast<p_tabref *>($3)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(t);
      }
  ;

drop_behavior:
    %empty
      { $$ = 0; }
  | P_RESTRICT
      {
        $$ = 65536;
        if (p_revoke_mark != 0)
          p_flags |= 2;
      }
  | P_CASCADE
      {
        $$ = 131072;
        if (p_revoke_mark != 0)
          p_flags |= 2;
      }
  ;

op_tabtype:
    %empty
      { $$ = 0; }
  | P_TEMP
      { $$ = 16; }
  | P_RAW
      { $$ = 524288; }
  | P_STANDARD
      { $$ = 1048576; }
  | P_SCRATCH
      { $$ = 0; }
  | P_STATIC
      { $$ = 0; }
  | P_OPERATIONAL
      { $$ = 0; }
  ;

/* ---- Table options ------------------------------------------------------------------------ */

op_withopt_list:
    %empty
      { $$ = 0; }
  | withopt_list
  ;

withopt_list:
    P_WITH with_opt
      { $$ = p_withopts; }
  | withopt_list P_WITH with_opt
      { $$ = $1 | p_withopts; }
  ;

with_opt:
    P_NO P_LOG
      { p_withopts |= 2; }
  | P_ROWIDS
      {
        p_withopts |= 128;
        p_flags |= 2;
      }
  | P_REF
      {
        p_withopts |= 1024;
        p_flags |= 2;
      }
  | P_CRCOLS
      {
        p_withopts |= 32768;
        p_flags |= 2;
      }
  ;

op_rowids:
    %empty
      { $$ = 0; }
  | P_WITH P_ROWIDS
      { $$ = 128; }
  ;

op_log:
    %empty
      { $$ = 0; }
  | P_WITH P_NO P_LOG
      { $$ = 2; }
  ;

op_lockmode:
    %empty
      { $$ = 0; }
  | P_LOCK P_MODE locktype
      {
        $$ = $3;
        p_flags |= 2;
      }
  ;

lockmode:
    P_LOCK P_MODE LPAREN locktype RPAREN
      {
        $$ = $4;
        p_flags |= 2;
      }
  ;

locktype:
    P_PAGE
      { $$ = 4; }
  | P_ROW
      { $$ = 8; }
  | P_PAGE COMMA P_ROW
      { $$ = 12; }
  | P_TABLE
      { $$ = 0; }
  ;

op_fextsize:
    %empty
      { $$ = 0; }
  | P_EXTENT P_SIZE nz_long
      {
        $$ = $3;
        p_flags |= 2;
      }
  ;

op_nextsize:
    %empty
      { $$ = 0; }
  | nextsize
  ;

nextsize:
    P_NEXT P_SIZE nz_long
      {
        $$ = $3;
        p_flags |= 2;
      }
  ;

op_using_am:
    %empty
      { $$ = 0; }
  | using_am
  ;

using_am:
    P_USING objname op_am_opt_list
      {
        p_flags |= 2;
        if (tc_am_stmt(&$$, 0, $2, $3, 0) != 0)
          YYABORT;
      }
  ;

op_am_opt_list:
    %empty
      { $$ = 0; }
  | LPAREN am_opt_list RPAREN
      { $$ = $2; }
  ;

am_opt_list:
    am_opt
  | am_opt_list COMMA am_opt
      { p_chain_append(tdf_as<p_am_item>($1), tdf_as<p_am_item>($3)); }
  ;

/* An access-method option is named by a plain identifier. */
am_opt:
    str_id EQUAL name_str
      {
        /* The name is folded, and may not be delimited, as an access method's own. */
        p_expr *value = nullptr;
        if (p_new_operand_expr(&value, P_EX_VALUE, tdf_as<void>($3)) != 0 ||
            tc_am_item(&$$, $1, value) != 0)
          YYABORT;
      }
  ;

/* ---- Storage and PUT clauses -------------------------------------------------------------- */

op_directory:
    %empty
      { $$ = 0; }
  | P_IN str_id_string
      {
        p_name *space = tdf_as<p_name>($2);
        if (space->kind != 2)
          p_name_fold(space);
        if (tdf_store(&$$, P_STORE_IN, $2, 0, 0) != 0)
          YYABORT;
      }
  | P_FRAGMENT P_BY frag_method
      {
        $$ = $3;
        p_flags |= 2;
      }
  | P_IN str_id DECIMAL
      { $$ = 0; }
  ;

frag_method:
    rr_method
      {
        if (tdf_store(&$$, P_STORE_ROUND_ROBIN, 0, $1, 0) != 0)
          YYABORT;
      }
  | P_EXPRESSION op_opclass frag_list
      {
        if (tdf_store(&$$, P_STORE_EXPRESSION, 0, $3, $2) != 0)
          YYABORT;
      }
  | frag_method_kvd
      { $$ = 0; }
  ;

op_opclass:
    %empty
      { $$ = 0; }
  | P_USING str_id
      {
        p_name_fold(tdf_as<p_name>($2));
        p_tabref *t = nullptr;
        if (p_new_tabref(&t, nullptr, nullptr, nullptr, tdf_as<p_name>($2), nullptr) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(t);
      }
  ;

rr_method:
    P_ROUND P_ROBIN P_IN rr_list
      { $$ = $4; }
  ;

rr_list:
    rr_frag
  | rr_list COMMA rr_frag
      { p_frag_append(tdf_as<p_frag>($1), tdf_as<p_frag>($3)); }
  ;

rr_frag:
    str_id
      {
        if (tdf_frag(&$$, P_FRAG_PLAIN, $1, 0) != 0)
          YYABORT;
      }
  | str_id DECIMAL
      { $$ = 0; }
  ;

frag_list:
    frag_expr
  | frag_list COMMA frag_expr
      { p_frag_append(tdf_as<p_frag>($1), tdf_as<p_frag>($3)); }
  ;

/* A fragment: REMAINDER or a condition, and its space.  The conditions are those of
   `boolean`, each followed by IN and the space; a space named by a plain identifier is read
   as the IN list of `expr IN in_list`. */
frag_expr:
    P_REMAINDER P_IN str_id
      {
        if (tdf_frag(&$$, P_FRAG_REMAINDER, $3, 0) != 0)
          YYABORT;
      }
  | expr P_IN str_id
      {
        if (tdf_cond_frag(&$$, $3, 87, 0, $1) != 0)
          YYABORT;
      }
  | expr P_IN in_list
      {
        if (tdf_in_list_frag(&$$, $1, $3) != 0)
          YYABORT;
      }
  | expr rel_op expr P_IN str_id
      {
        if (tdf_cond_frag(&$$, $5, static_cast<int>($2), 0, $1, $3) != 0)
          YYABORT;
      }
  | expr rel_op anyall LPAREN query RPAREN P_IN str_id
      {
        intptr_t sub = 0;
        if (tdf_sub(&sub, $5, static_cast<int32_t>($3)) != 0 ||
            tdf_cond_frag(&$$, $8, static_cast<int>($2), 0, $1, sub) != 0)
          YYABORT;
      }
  | expr P_IS P_NULL P_IN str_id
      {
        if (tdf_cond_frag(&$$, $5, 33, 0, $1) != 0)
          YYABORT;
      }
  | expr P_IS P_NOT P_NULL P_IN str_id
      {
        if (tdf_cond_frag(&$$, $6, 32, 0, $1) != 0)
          YYABORT;
      }
  | expr P_BETWEEN expr P_AND expr P_IN str_id
      {
        if (tdf_cond_frag(&$$, $7, 3, 0, $1, $3, $5) != 0)
          YYABORT;
      }
  | expr P_NOT P_BETWEEN expr P_AND expr P_IN str_id
      {
        if (tdf_cond_frag(&$$, $8, 28, 0, $1, $4, $6) != 0)
          YYABORT;
      }
  | expr P_IN in_list P_IN str_id
      {
        if (tdf_cond_frag(&$$, $5, 14, tdf_in_value($3), $1, $3) != 0)
          YYABORT;
      }
  | expr P_NOT P_IN in_list P_IN str_id
      {
        if (tdf_cond_frag(&$$, $6, 29, tdf_in_value($4), $1, $4) != 0)
          YYABORT;
      }
  | expr like_or_matches expr op_escape P_IN str_id
      {
        if (tdf_cond_frag(&$$, $6, static_cast<int>($2), 0, $1, $3, $4) != 0)
          YYABORT;
      }
  | expr P_NOT like_or_matches expr op_escape P_IN str_id
      {
        if (tdf_cond_frag(&$$, $7, $3 == 17 ? 30 : 31, 0, $1, $4, $5) != 0)
          YYABORT;
      }
  | P_EXISTS LPAREN query RPAREN P_IN str_id
      {
        intptr_t sub = 0;
        if (tdf_sub(&sub, $3, 0) != 0 || tdf_cond_frag(&$$, $6, 10, 0, sub) != 0)
          YYABORT;
      }
  | mls_boolean LPAREN expr COMMA expr RPAREN P_IN str_id
      {
        if (tdf_cond_frag(&$$, $8, static_cast<int>($1), 0, $3, $5) != 0)
          YYABORT;
        p_flags |= 4 | 8;
      }
  | boolean P_OR boolean P_IN str_id
      {
        if (tdf_cond_frag(&$$, $5, 34, 0, $1, $3) != 0)
          YYABORT;
      }
  | boolean P_AND boolean P_IN str_id
      {
        if (tdf_cond_frag(&$$, $5, 1, 0, $1, $3) != 0)
          YYABORT;
      }
  | P_NOT boolean P_IN str_id
      {
        if (tdf_cond_frag(&$$, $4, 27, 0, $2) != 0)
          YYABORT;
      }
  | LPAREN boolean RPAREN P_IN str_id
      {
        if (tdf_frag(&$$, P_FRAG_PLAIN, $5, $2) != 0)
          YYABORT;
      }
  | frag_expr_kvd
      { $$ = 0; }
  ;

op_blobstore:
    %empty
      { $$ = 0; }
  | P_PUT blobstore_spec_list
      { $$ = $2; }
  ;

blobstore_spec_list:
    blobstore_spec
  | blobstore_spec_list COMMA blobstore_spec
      { p_blobstore_append(tdf_as<p_blobstore>($1), tdf_as<p_blobstore>($3)); }
  ;

blobstore_spec:
    str_id P_IN LPAREN spacelist RPAREN op_blobflags
      {
        p_name_fold(tdf_as<p_name>($1));
        p_blobstore *b = nullptr;
        if (p_new_blobstore(&b, tdf_as<p_name>($1), tdf_as<p_spacename>($4)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(b);
      }
  ;

spacelist:
    %empty
      { $$ = 0; }
  | spacename
  | spacelist COMMA spacename
      {
        if ($1 == 0)
          $$ = $3;
        else
          p_spacename_append(tdf_as<p_spacename>($1), tdf_as<p_spacename>($3));
      }
  ;

spacename:
    str_id
      {
        if (tdf_space(&$$, $1) != 0)
          YYABORT;
      }
  ;

/* Without an option list a column has no options and no extent size. */
op_blobflags:
    %empty
      {
        p_putacc_reset();
        $$ = 0;
      }
  | LPAREN mr_609 blob_flag_list RPAREN
      { $$ = p_putacc.options; }
  ;

/* An option list starts with no options and no extent size. */
mr_609:
    %empty
      { p_putacc_reset(); }
  ;

blob_flag_list:
    blob_flag_types
  | blob_flag_list COMMA blob_flag_types
  ;

blob_flag_types:
    blob_log_flags
  | blob_extentsize
  | blob_integ_flags
  | blob_access_flags
  ;

/* Two options of one group are reported, and both are kept. */
blob_log_flags:
    P_LOG
      { p_putacc_option(P_PUT_LOG, P_PUT_LOG | P_PUT_NO_LOG); }
  | P_NO P_LOG
      { p_putacc_option(P_PUT_NO_LOG, P_PUT_LOG | P_PUT_NO_LOG); }
  ;

blob_extentsize:
    P_EXTENT P_SIZE nz_long
      { p_putacc_extent(static_cast<int32_t>($3)); }
  ;

blob_integ_flags:
    P_HIGH P_INTEG
      { p_putacc_option(P_PUT_HIGH_INTEG, P_PUT_HIGH_INTEG | P_PUT_MODERATE_INTEG); }
  | P_MODERATE P_INTEG
      { p_putacc_option(P_PUT_MODERATE_INTEG, P_PUT_HIGH_INTEG | P_PUT_MODERATE_INTEG); }
  ;

blob_access_flags:
    P_KEEP P_ACCESS P_TIME
      { p_putacc_option(P_PUT_KEEP_ACCESS, P_PUT_KEEP_ACCESS | P_PUT_NO_KEEP_ACCESS); }
  | P_NO P_KEEP P_ACCESS P_TIME
      { p_putacc_option(P_PUT_NO_KEEP_ACCESS, P_PUT_KEEP_ACCESS | P_PUT_NO_KEEP_ACCESS); }
  ;

/* ---- ALTER FRAGMENT ----------------------------------------------------------------------- */

alter_fragment:
    P_ALTER P_FRAGMENT P_ON P_TABLE objname frag_op
      {
        if (p_alter_frag_make(&$$, P_AFRAG_TABLE, $5, $6) != 0)
          YYABORT;
      }
  | P_ALTER P_FRAGMENT P_ON P_INDEX objname frag_op
      {
        if (p_alter_frag_make(&$$, P_AFRAG_INDEX, $5, $6) != 0)
          YYABORT;
      }
  ;

frag_op:
    frag_add
  | frag_drop
  | frag_modify
  | frag_init
  | frag_attach
  | frag_detach
  ;

frag_add:
    P_ADD rr_frag
      {
        if (p_frag_op_make(&$$, P_FOP_ADD, 0, $2, 0) != 0)
          YYABORT;
      }
  | P_ADD frag_expr frag_pos
      {
        if (p_frag_op_make(&$$, P_FOP_ADD, 0, $2, $3) != 0)
          YYABORT;
      }
  ;

frag_pos:
    %empty
      { $$ = 0; }
  | P_BEFORE str_id
      {
        p_name_fold(tdf_as<p_name>($2));
        p_frag_pos *f = nullptr;
        if (p_new_frag_pos(&f, P_FPOS_BEFORE, tdf_as<p_name>($2)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(f);
      }
  | P_AFTER str_id
      {
        p_name_fold(tdf_as<p_name>($2));
        p_frag_pos *f = nullptr;
        if (p_new_frag_pos(&f, P_FPOS_AFTER, tdf_as<p_name>($2)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(f);
      }
  ;

frag_drop:
    P_DROP str_id
      {
        p_name_fold(tdf_as<p_name>($2));
        if (p_frag_op_make(&$$, P_FOP_DROP, 0, $2, 0) != 0)
          YYABORT;
      }
  ;

frag_modify:
    P_MODIFY modfrag_pat_list
      {
        if (p_frag_op_make(&$$, P_FOP_MODIFY, 0, $2, 0) != 0)
          YYABORT;
      }
  ;

modfrag_pat_list:
    modfrag_pat
  | modfrag_pat_list COMMA modfrag_pat
      { p_frag_pair_append(tdf_as<p_frag_pair>($1), tdf_as<p_frag_pair>($3)); }
  ;

modfrag_pat:
    str_id P_TO frag_expr
      {
        p_name_fold(tdf_as<p_name>($1));
        p_frag_pair *f = nullptr;
        if (p_new_frag_pair(&f, tdf_as<p_name>($1), tdf_as<p_frag>($3)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(f);
      }
  ;

/* INIT needs a storage clause. */
frag_init:
    P_INIT op_rowids op_directory
      {
        if ($3 == 0) {
          p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
          YYABORT;
        }
        if (p_frag_op_make(&$$, P_FOP_INIT, static_cast<int32_t>($2), $3, 0) != 0)
          YYABORT;
      }
  ;

frag_attach:
    P_ATTACH attach_list
      {
        if (p_frag_op_make(&$$, P_FOP_ATTACH, 0, $2, 0) != 0)
          YYABORT;
      }
  ;

attach_list:
    attach_node
  | attach_list COMMA attach_node
      {
        p_attach_node_append(reinterpret_cast<p_attach_node *>($1),
                             reinterpret_cast<p_attach_node *>($3));
      }
  ;

attach_node:
    objname
      {
        if (p_attach_make(&$$, $1, 0, 0, 0) != 0)
          YYABORT;
      }
  | objname P_AS P_REMAINDER
      {
        if (p_attach_make(&$$, $1, 1, 0, 0) != 0)
          YYABORT;
      }
  | objname P_AS boolean frag_pos
      {
        if (p_attach_make(&$$, $1, 0, $3, $4) != 0)
          YYABORT;
      }
  ;

frag_detach:
    P_DETACH str_id objname
      {
        p_name_fold(tdf_as<p_name>($2));
        if (p_frag_op_make(&$$, P_FOP_DETACH, 0, $2, $3) != 0)
          YYABORT;
      }
  ;

/* ---- Columns and constraints -------------------------------------------------------------- */

column_pat_list:
    column_pat
      { tdf_operation($1, p_tabitem_op); }
  | column_pat_list COMMA column_pat
      { $$ = tdf_append($1, tdf_operation($3, p_tabitem_op)); }
  ;

/* The column item, then its constraints, each keyed by a reference to the column (a
   reference's referencing column); NOT NULL also marks the definition. */
column_pat:
    str_id col_datatype op_default mr_732 op_col_constr_list op_before
      {
        p_coldef *def = tdf_as<p_coldef>($4);
        def->before = tdf_as<p_name>($6);
        p_tabitem *item = nullptr;
        if (p_new_tabitem(&item, P_ITEM_COLUMN, def, 0) != 0)
          YYABORT;
        for (p_tabitem *c = tdf_as<p_tabitem>($5); c != nullptr; c = c->next) {
          p_colref *col = nullptr;
          if (p_new_colref(&col, nullptr, nullptr, nullptr, nullptr, tdf_as<p_name>($1), 0, 0,
                           nullptr) != 0)
            YYABORT;
          auto *k = static_cast<p_constr *>(c->payload);
          if (c->kind == P_ITEM_FOREIGN)
            k->second = col;
          else
            k->key = col;
          if (c->kind == P_ITEM_NOTNULL)
            def->flags |= 8;
        }
        item->next = tdf_as<p_tabitem>($5);
        $$ = reinterpret_cast<intptr_t>(item);
      }
  ;

/* The column's definition, from its name, type and default, before its constraints. */
mr_732:
    %empty
      {
        p_name_fold(tdf_as<p_name>($-2));
        p_typeacc.column = tdf_as<p_name>($-2);
        p_typeacc.default_value = tdf_as<void>($0);
        if (p_new_coldef(&p_last_coldef) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(p_last_coldef);
      }
  ;

op_default:
    %empty
      { $$ = 0; }
  | P_DEFAULT mr_728 ins_value_elem
      {
        p_typeacc.length = static_cast<int32_t>($2);
        $$ = $3;
      }
  ;

/* The type's length, kept across the default value. */
mr_728:
    %empty
      { $$ = p_typeacc.length; }
  ;

op_before:
    %empty
      { $$ = 0; }
  | P_BEFORE str_id
      {
        p_name_fold(tdf_as<p_name>($2));
        $$ = $2;
      }
  ;

op_col_constr_list:
    op_notnull
  | op_notnull col_constr_list
      { $$ = tdf_append($1, $2); }
  ;

op_notnull:
    %empty
      { $$ = 0; }
  | P_NOT P_NULL op_constr_name op_objmode
      {
        if (tdf_col_constr(&$$, P_ITEM_NOTNULL, $3, $4) != 0)
          YYABORT;
      }
  ;

col_constr_list:
    col_constr
  | col_constr_list col_constr
      { $$ = tdf_append($1, $2); }
  ;

col_constr:
    col_constr_item op_constr_name op_objmode
      {
        if (tdf_col_constr(&$$, static_cast<int>($1), $2, $3) != 0)
          YYABORT;
      }
  ;

/* The kind of the column's constraint; what it holds goes into the accumulator. */
col_constr_item:
    uniqcon
      { $$ = $1 == 128 ? P_ITEM_PRIMARY : P_ITEM_UNIQUE; }
  | P_REFERENCES table_elem1 op_col_name_list del_rule
      {
        p_constr_acc.key = reinterpret_cast<void *>($2);
        p_constr_acc.refcols = reinterpret_cast<p_colref *>($3);
        p_constr_acc.delete_rule = static_cast<char>($4);
        $$ = P_ITEM_FOREIGN;
      }
  | P_CHECK LPAREN bool_expr RPAREN
      {
        p_constr_acc.second = reinterpret_cast<void *>($3);
        $$ = P_ITEM_CHECK;
      }
  ;

/* The constraints of a list take its operation. */
tab_cons_pat_list:
    tab_cons_pat
      { reinterpret_cast<p_tabitem *>($1)->operation = p_tabitem_op; }
  | tab_cons_pat_list COMMA tab_cons_pat
      {
        reinterpret_cast<p_tabitem *>($3)->operation = p_tabitem_op;
        p_tabitem_append(reinterpret_cast<p_tabitem *>($1), reinterpret_cast<p_tabitem *>($3));
      }
  ;

tab_cons_pat:
    tab_constr op_constr_name op_objmode
      {
        auto *c = static_cast<p_constr *>(reinterpret_cast<p_tabitem *>($1)->payload);
        c->name = reinterpret_cast<p_tabref *>($2);
        c->mode = static_cast<int32_t>($3);
        if ($2 != 0)
          p_flags |= 4;
      }
  ;

tab_constr:
    uniq_pat
  | ref_pat
  | chk_pat
  ;

uniq_pat:
    uniqcon LPAREN col_name_list RPAREN
      {
        p_constr_acc.key = reinterpret_cast<void *>($3);
        if (p_constr_item(&$$, $1 == 128 ? P_ITEM_PRIMARY : P_ITEM_UNIQUE) != 0)
          YYABORT;
      }
  ;

ref_pat:
    P_FOREIGN P_KEY LPAREN col_name_list RPAREN P_REFERENCES table_elem1 op_col_name_list
      del_rule
      {
        p_constr_acc.second = reinterpret_cast<void *>($4);
        p_constr_acc.key = reinterpret_cast<void *>($7);
        p_constr_acc.refcols = reinterpret_cast<p_colref *>($8);
        p_constr_acc.delete_rule = static_cast<char>($9);
        if (p_constr_item(&$$, P_ITEM_FOREIGN) != 0)
          YYABORT;
      }
  ;

chk_pat:
    P_CHECK LPAREN bool_expr RPAREN
      {
        p_constr_acc.second = reinterpret_cast<void *>($3);
        p_constr_acc.key = nullptr;
        if (p_constr_item(&$$, P_ITEM_CHECK) != 0)
          YYABORT;
      }
  ;

del_rule:
    %empty
      { $$ = P_DELRULE_RESTRICT; }
  | P_ON P_DELETE mr_716 P_CASCADE
      {
        $$ = P_DELRULE_CASCADE;
        p_flags |= 2 | 4;
      }
  ;

/* The lexer allows optimizer directives after every DELETE; not after ON DELETE. */
mr_716:
    %empty
      { p_dir_disarm(); }
  ;

op_constr_name:
    %empty
      { $$ = 0; }
  | P_CONSTRAINT objname
      { $$ = $2; }
  ;

op_unique:
    %empty
      { $$ = 0; }
  | unique
  ;

unique:
    P_UNIQUE
      { $$ = 64; }
  | P_DISTINCT
      {
        $$ = 64;
        p_flags |= 4;
      }
  ;

uniqcon:
    unique
  | P_PRIMARY P_KEY
      { $$ = 128; }
  ;

/* ---- Modes -------------------------------------------------------------------------------- */

constrmode:
    objmode
  | xcheckmode
      { p_flags |= 2; }
  ;

xcheckmode:
    P_IMMEDIATE
      { $$ = P_MODE_IMMEDIATE; }
  | P_DEFERRED
      { $$ = P_MODE_DEFERRED; }
  ;

objmode:
    enable_disable
  | P_FILTERING op_filtermode
      { $$ = $2; }
  ;

op_objmode:
    op_enable_disable
  | P_FILTERING op_filtermode
      { $$ = $2; }
  ;

op_filtermode:
    %empty
      { $$ = P_MODE_FILTERING; }
  | P_WITH P_ERROR
      { $$ = P_MODE_FILTER_ERROR; }
  | P_WITHOUT P_ERROR
      { $$ = P_MODE_FILTERING; }
  ;
