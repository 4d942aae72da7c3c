// The records of the embedded-SQL statements and host-variable references: constructors and
// their TARNC_DUMP=tree lines.
#include "embedded_nodes.h"
#include "datetime.h"
#include "decl_nodes.h"
#include "parse_change.h"
#include "query_tree.h"
#include "session_nodes.h"
#include "tarnc.h"

#include <cstdio>
#include <string>

namespace {

// Builds the records of embedded statements and prints them as an indented tree. The constructors
// share one path: get a record, fill it if there is one, and return through emb_done, which sets
// *out and gives 0, or gives -1 and leaves *out alone. Records keep the pointers they are handed,
// so what those point to must live as long as the record. For the dump, p_dump_embedded uses the
// statement kind to find the type behind the untyped body, and the helpers print its parts one
// level deeper. Several fields are untyped too, and a kind or form stored beside them tells how to
// read them.
template <typename T> int emb_done(T **out, T *r)
{
    if (r == nullptr)
        return -1;
    *out = r;
    return 0;
}

// Kinds and flags arrive as int but are kept in 16 bits: 40000 would come back as -25536.
int16_t emb_i16(int v) { return static_cast<int16_t>(v); }

} // namespace

// Neither link nor next is set here, yet emb_dump_hostref reads both, so whoever chains components
// has to fill them in.
int p_new_hostcomp(p_hostcomp **out, p_name *name, p_expr *subscripts)
{
    p_hostcomp *r = p_placed<p_hostcomp>();
    if (r != nullptr) {
        r->name = name;
        r->subscripts = subscripts;
    }
    return emb_done(out, r);
}

int p_new_hostref(p_hostref **out, p_name *stars, p_hostcomp *components)
{
    p_hostref *r = p_placed<p_hostref>();
    if (r != nullptr) {
        // 141 is the kind that the clause and variable-list dumpers take to mean a host reference.
        // The marker and next fields are left as p_placed made them.
        r->kind = 141;
        r->stars = stars;
        r->components = components;
    }
    return emb_done(out, r);
}

// source_kind must match what source points to, since the dump casts by it: 47 means a p_clause
// holding a statement name, 48 an insert, 49 a p_query_block, and 50 a procedure or function call.
int p_new_cursor_def(p_cursor_def **out, p_clause *cursor, int scroll, int hold,
                     int source_kind, void *source)
{
    p_cursor_def *r = p_placed<p_cursor_def>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->scroll = emb_i16(scroll);
        r->hold = emb_i16(hold);
        r->source_kind = emb_i16(source_kind);
        r->source = source;
    }
    return emb_done(out, r);
}

int p_new_open(p_open **out, p_clause *cursor, p_vars_clause *using_vars, int reoptimize)
{
    p_open *r = p_placed<p_open>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->using_vars = using_vars;
        r->reoptimize = emb_i16(reoptimize);
    }
    return emb_done(out, r);
}

// Direction comes before cursor in the parameters. Both are p_clause pointers, so swapping them
// compiles without a warning.
int p_new_fetch(p_fetch **out, p_clause *direction, p_clause *cursor, p_vars_clause *targets)
{
    p_fetch *r = p_placed<p_fetch>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->direction = direction;
        r->targets = targets;
    }
    return emb_done(out, r);
}

int p_new_put(p_put **out, p_clause *cursor, p_vars_clause *source)
{
    p_put *r = p_placed<p_put>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->source = source;
    }
    return emb_done(out, r);
}

// The two variable lists differ in shape. With kind 141, targets must hold a chain of p_hostref,
// while using_vars must hold a chain of p_item whose values are clauses.
int p_new_execute(p_execute **out, int kind, p_clause *statement, p_vars_clause *targets,
                  p_vars_clause *using_vars)
{
    p_execute *r = p_placed<p_execute>();
    if (r != nullptr) {
        r->kind = emb_i16(kind);
        r->statement = statement;
        r->targets = targets;
        r->using_vars = using_vars;
    }
    return emb_done(out, r);
}

int p_new_describe(p_describe **out, p_clause *statement, p_vars_clause *descriptor)
{
    p_describe *r = p_placed<p_describe>();
    if (r != nullptr) {
        r->statement = statement;
        r->descriptor = descriptor;
    }
    return emb_done(out, r);
}

// The statement's name comes first and its text second; both have the same type, so the compiler
// does not catch a swap.
int p_new_prepare(p_prepare **out, p_clause *name, p_clause *text)
{
    p_prepare *r = p_placed<p_prepare>();
    if (r != nullptr) {
        r->name = name;
        r->text = text;
    }
    return emb_done(out, r);
}

int p_new_alloc_desc(p_alloc_desc **out, p_clause *name, p_clause *maximum)
{
    p_alloc_desc *r = p_placed<p_alloc_desc>();
    if (r != nullptr) {
        r->name = name;
        r->maximum = maximum;
    }
    return emb_done(out, r);
}

// kind decides which pointer counts: 141 and 89 read vars, 18 reads descriptor as a p_desc_ref,
// and 11 reads it as a p_name. The other pointer is ignored by the dump.
int p_new_vars_clause(p_vars_clause **out, int kind, void *vars, void *descriptor)
{
    p_vars_clause *r = p_placed<p_vars_clause>();
    if (r != nullptr) {
        r->kind = emb_i16(kind);
        r->vars = vars;
        r->descriptor = descriptor;
    }
    return emb_done(out, r);
}

// With form 16 name must be a p_clause; with other forms it must be a p_name. Nothing checks this
// here.
int p_new_desc_ref(p_desc_ref **out, int direction, int form, void *name)
{
    p_desc_ref *r = p_placed<p_desc_ref>();
    if (r != nullptr) {
        r->direction = emb_i16(direction);
        r->form = emb_i16(form);
        r->name = name;
    }
    return emb_done(out, r);
}

int p_new_item(p_item **out, void *value)
{
    // Made with p_record, unlike the records whose position is dumped: an item prints no line of
    // its own, only its value, which must be a p_clause.
    p_item *r = p_record<p_item>();
    if (r != nullptr)
        r->value = value;
    return emb_done(out, r);
}

// The clauses in items are laid out differently for the two statements that use this record, and
// the record does not say which. Only the statement kind, 124 or 125, tells them apart.
int p_new_desc_items(p_desc_items **out, p_clause *name, p_clause *index, p_item *items)
{
    p_desc_items *r = p_placed<p_desc_items>();
    if (r != nullptr) {
        r->name = name;
        r->index = index;
        r->items = items;
    }
    return emb_done(out, r);
}

// item has to be a p_name, because the dump casts it to one. The pair links the receiving variable
// with the diagnostic field it takes.
int p_new_diag_item(struct p_diag_item **out, p_hostref *var, void *item)
{
    struct p_diag_item *r = p_record<struct p_diag_item>();
    if (r != nullptr) {
        r->var = var;
        r->item = item;
    }
    return emb_done(out, r);
}

int p_new_diag(p_diag **out, int kind, p_clause *number, struct p_diag_item *items)
{
    p_diag *r = p_placed<p_diag>();
    if (r != nullptr) {
        r->kind = emb_i16(kind);
        r->number = number;
        r->items = items;
    }
    return emb_done(out, r);
}

// target is read as a p_name by the dump; null is accepted and prints nothing.
int p_new_whenever(p_whenever **out, int condition, int action, void *target)
{
    p_whenever *r = p_placed<p_whenever>();
    if (r != nullptr) {
        r->condition = emb_i16(condition);
        r->action = emb_i16(action);
        r->target = target;
    }
    return emb_done(out, r);
}

// The password is held as a host reference rather than a clause, so the record names a variable
// and does not carry the password's text.
int p_new_user_clause(p_user_clause **out, p_clause *user, p_hostref *password)
{
    p_user_clause *r = p_record<p_user_clause>();
    if (r != nullptr) {
        r->user = user;
        r->password = password;
    }
    return emb_done(out, r);
}

int p_new_connspec(p_connspec **out, int kind, p_clause *target, p_clause *name,
                   p_user_clause *user, int concurrent)
{
    p_connspec *r = p_record<p_connspec>();
    if (r != nullptr) {
        r->kind = emb_i16(kind);
        r->target = target;
        r->name = name;
        r->user = user;
        r->concurrent = emb_i16(concurrent);
    }
    return emb_done(out, r);
}

// One record serves connecting, disconnecting and switching connections. A null spec, dis_name or
// set_name marks a part the statement does not have, and the dump leaves it out.
int p_new_conn(p_conn **out, int statement, p_connspec *spec, int dis_target,
               p_clause *dis_name, int set_target, p_clause *set_name, int dormant)
{
    p_conn *r = p_placed<p_conn>();
    if (r != nullptr) {
        r->statement = emb_i16(statement);
        r->spec = spec;
        r->dis_target = emb_i16(dis_target);
        r->dis_name = dis_name;
        r->set_target = emb_i16(set_target);
        r->set_name = set_name;
        r->dormant = emb_i16(dormant);
    }
    return emb_done(out, r);
}

// owner must be a p_name, and stmts is the list of statements nested in the schema, dumped through
// p_dump_stmts.
int p_new_schema(p_schema **out, void *owner, p_stmt *stmts)
{
    p_schema *r = p_placed<p_schema>();
    if (r != nullptr) {
        r->owner = owner;
        r->stmts = stmts;
    }
    return emb_done(out, r);
}

// ---- TARNC_DUMP=tree ------------------------------------------------------------------------

namespace {

void emb_line(int depth, const std::string &text, const p_pos *pos)
{
    // An empty string padded to depth * 2 makes the indent, so depth 3 gives six spaces. The text
    // is passed as an argument, which keeps percent signs in names from being read as conversions.
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

std::string emb_num(long v) { return std::to_string(v); }

// A name of the name grammar (a cursor, statement, descriptor or label name, a component):
// its kind and text, and whether it was delimited.
void emb_dump_name(int depth, const char *field, const void *v)
{
    const auto *n = static_cast<const p_name *>(v);
    if (n == nullptr)
        return;
    // A name without text prints as a dash, which keeps the field present in the line.
    emb_line(depth,
             std::string(field) + " name kind=" + emb_num(n->kind) +
                 " text=" + (n->text != nullptr ? n->text : "-") +
                 ((n->delimited & P_NAME_DELIM) != 0 ? " delimited" : ""),
             n->pos);
}

void emb_dump_hostref(int depth, const char *field, const p_hostref *h)
{
    // Follows next, so one call prints a whole list, with the same field word on every reference.
    for (; h != nullptr; h = h->next) {
        // The star list is shown by its length alone: two nodes give stars=2.
        int stars = 0;
        for (const p_name *s = h->stars; s != nullptr; s = s->next)
            ++stars;
        emb_line(depth, std::string(field) + " hostref kind=" + emb_num(h->kind) + " marker=" +
                        emb_num(h->marker) + " stars=" + emb_num(stars),
             h->pos);
        for (const p_hostcomp *c = h->components; c != nullptr; c = c->next) {
            emb_line(depth + 1, "comp link=" + emb_num(c->link), c->pos);
            emb_dump_name(depth + 2, "name", c->name);
            p_dump_expr(depth + 2, c->subscripts);
        }
    }
}

// A DATETIME (kind 36) or INTERVAL (87) value as converted, under its qualifier.
void emb_dump_dtlit(int depth, int kind, const p_dtlit *l)
{
    // Starting empty means a literal without a converted value prints nothing after value=.
    char text[64] = "";
    if (l->value != nullptr) {
        if (kind == 36)
            dttoasc(static_cast<const dtime_t *>(l->value), text);
        else
            intoasc(static_cast<const intrvl_t *>(l->value), text);
    }
    emb_line(depth, std::string(kind == 36 ? "datetime" : "interval") +
                        " qualifier=" + emb_num(l->qualifier) + " value=" + text,
             nullptr);
}

// Which words of a clause hold what: most clauses keep their reference or name in word b;
// a GET DESCRIPTOR item keeps the item's name in word c, a SET DESCRIPTOR item its name in
// word b and its value in word c.
enum class emb_words { plain, get_item, set_item };

// A clause whose word b (or c) is a host reference, a name or nothing, by its kind.
void emb_dump_ref_clause(int depth, const char *field, const p_clause *c,
                         emb_words words = emb_words::plain)
{
    if (c == nullptr)
        return;
    emb_line(depth, std::string(field) + " clause kind=" + emb_num(c->kind) + " a=" + emb_num(c->a) +
                    " d=" + emb_num(c->d) + " e=" + emb_num(c->e),
         c->pos);
    for (int word = 0; word < 2; ++word) {
        // The words are integers that may carry pointers; zero means the word is unused.
        intptr_t w = word == 0 ? c->b : c->c;
        if (w == 0)
            continue;
        // With get_item the name sits in word c, with set_item in word b. The remaining word is
        // still read by the clause's kind.
        bool item_name = (words == emb_words::get_item && word == 1) ||
                         (words == emb_words::set_item && word == 0);
        // This test must come before those on kind, which describes the other word. In a set_item
        // clause of kind 141, b is a name and c a host reference; testing kind first would read
        // the name as a p_hostref. A kind not listed prints just "word", and its pointer is not
        // followed.
        if (item_name)
            emb_dump_name(depth + 1, "item", reinterpret_cast<const void *>(w));
        else if (c->kind == 141)
            emb_dump_hostref(depth + 1, "ref", reinterpret_cast<const p_hostref *>(w));
        else if (c->kind == 36 || c->kind == 87)
            emb_dump_dtlit(depth + 1, c->kind, reinterpret_cast<const p_dtlit *>(w));
        else if (c->kind == 11 || c->kind == 12)
            emb_dump_name(depth + 1, "name", reinterpret_cast<const void *>(w));
        else
            emb_line(depth + 1, "word", nullptr);
    }
}

void emb_dump_desc_ref(int depth, const p_desc_ref *d)
{
    if (d == nullptr)
        return;
    emb_line(depth, "descref direction=" + emb_num(d->direction) + " form=" + emb_num(d->form), d->pos);
    // Form 16 is the case where the name is a full clause, which may itself hold a host reference
    // or a plain name.
    if (d->form == 16)
        emb_dump_ref_clause(depth + 1, "name", static_cast<const p_clause *>(d->name));
    else
        emb_dump_name(depth + 1, "name", d->name);
}

void emb_dump_items(int depth, const p_item *i, emb_words words = emb_words::plain)
{
    // The same layout is applied to the whole list, so items of both layouts cannot be mixed in
    // it.
    for (; i != nullptr; i = i->next)
        emb_dump_ref_clause(depth, "item", static_cast<const p_clause *>(i->value), words);
}

// A list of variables: host references, except in a PUT ... FROM list (kind 89) and in
// EXECUTE ... USING (items), whose elements are items of references or strings.
void emb_dump_vars(int depth, const char *field, const p_vars_clause *v, bool items = false)
{
    if (v == nullptr)
        return;
    emb_line(depth, std::string(field) + " vars kind=" + emb_num(v->kind), v->pos);
    // Kind 141 covers two list shapes, so the items flag has to be tested first. Without it a
    // chain of p_item would be walked as p_hostref.
    if (v->kind == 141 && items)
        emb_dump_items(depth + 1, static_cast<const p_item *>(v->vars));
    else if (v->kind == 141)
        emb_dump_hostref(depth + 1, "var", static_cast<const p_hostref *>(v->vars));
    else if (v->kind == 89)
        emb_dump_items(depth + 1, static_cast<const p_item *>(v->vars));
    // Tested apart from the list above because it reads the other pointer. A kind matching neither
    // chain leaves only the head line.
    if (v->kind == 18)
        emb_dump_desc_ref(depth + 1, static_cast<const p_desc_ref *>(v->descriptor));
    else if (v->kind == 11)
        emb_dump_name(depth + 1, "sqlda", v->descriptor);
}

// A statement name or text: a host reference, a name or a string.
void emb_dump_target(int depth, const char *field, const p_clause *c)
{
    emb_dump_ref_clause(depth, field, c);
}

// A cursor's INSERT (48), SELECT (49) or EXECUTE PROCEDURE/FUNCTION (50) source, by the
// dumper of its family.
void emb_dump_source(int depth, int kind, void *source)
{
    emb_line(depth, "source", nullptr);
    if (kind == 49) {
        p_dump_query_block(depth + 1, static_cast<const p_query_block *>(source));
        return;
    }
    // The other dumpers take a whole statement, so the source is wrapped in a temporary one with
    // its remaining fields zero. Kind 48 becomes 18 for p_dump_change; the rest become 51 for
    // p_dump_session.
    p_stmt s{};
    s.kind = static_cast<int16_t>(kind == 48 ? 18 : 51);
    s.body = source;
    if (kind == 48)
        p_dump_change(depth + 1, &s);
    else
        p_dump_session(depth + 1, &s);
}

void emb_dump_conn(int depth, const p_conn *c)
{
    emb_line(depth, "conn statement=" + emb_num(c->statement) + " disconnect=" + emb_num(c->dis_target) +
                    " set=" + emb_num(c->set_target) + " dormant=" + emb_num(c->dormant),
         c->pos);
    // Absent parts need no test here, since emb_dump_ref_clause returns on null.
    emb_dump_target(depth + 1, "disconnect", c->dis_name);
    emb_dump_target(depth + 1, "set", c->set_name);
    if (const p_connspec *s = c->spec) {
        emb_line(depth + 1, "connspec kind=" + emb_num(s->kind) + " concurrent=" + emb_num(s->concurrent),
             nullptr);
        emb_dump_target(depth + 2, "target", s->target);
        emb_dump_target(depth + 2, "name", s->name);
        if (s->user != nullptr) {
            emb_line(depth + 2, "user", nullptr);
            emb_dump_target(depth + 3, "user", s->user->user);
            // What prints is the host variable's name, not the password it will hold at run time.
            emb_dump_hostref(depth + 3, "password", s->user->password);
        }
    }
}

} // namespace

void p_dump_hostref(int depth, const char *field, const p_hostref *ref)
{
    emb_dump_hostref(depth, field, ref);
}

// Returns 1 if the statement was printed, and 0 if it has no body or its kind is not handled here,
// so the caller can tell that nothing was written. Each case trusts the kind to name the body's
// true type; a new kind needs a case that matches the record its constructor made.
int p_dump_embedded(int depth, const p_stmt *stmt)
{
    const void *b = stmt->body;
    if (b == nullptr)
        return 0;
    switch (stmt->kind) {
    case 31: {
        const auto *s = static_cast<const p_schema *>(b);
        emb_line(depth, "schema", s->pos);
        emb_dump_name(depth + 1, "owner", s->owner);
        p_dump_stmts(depth + 1, s->stmts);
        return 1;
    }
    case 108: {
        const auto *p = static_cast<const p_prepare *>(b);
        emb_line(depth, "prepare", p->pos);
        emb_dump_target(depth + 1, "statement", p->name);
        emb_dump_target(depth + 1, "text", p->text);
        return 1;
    }
    case 109: {
        const auto *d = static_cast<const p_cursor_def *>(b);
        emb_line(depth, "cursordef scroll=" + emb_num(d->scroll) + " hold=" + emb_num(d->hold) +
                        " source=" + emb_num(d->source_kind),
             d->pos);
        emb_dump_target(depth + 1, "cursor", d->cursor);
        // Source kind 47 refers to a prepared statement by name, so it prints as a clause. The
        // others carry a statement of their own and go to emb_dump_source.
        if (d->source_kind == 47)
            emb_dump_target(depth + 1, "statement", static_cast<const p_clause *>(d->source));
        else if (d->source != nullptr)
            emb_dump_source(depth + 1, d->source_kind, d->source);
        return 1;
    }
    case 110:
    case 111:
    case 114:
    case 119:
    case 120:
    case 121:
    case 122:
    case 123:
        // These kinds have no record of their own: the body is directly the clause naming the
        // object.
        emb_dump_target(depth, "object", static_cast<const p_clause *>(b));
        return 1;
    case 112: {
        const auto *d = static_cast<const p_describe *>(b);
        emb_line(depth, "describe", d->pos);
        emb_dump_target(depth + 1, "statement", d->statement);
        emb_dump_vars(depth + 1, "descriptor", d->descriptor);
        return 1;
    }
    case 113: {
        const auto *o = static_cast<const p_open *>(b);
        emb_line(depth, "open reoptimize=" + emb_num(o->reoptimize), o->pos);
        emb_dump_target(depth + 1, "cursor", o->cursor);
        emb_dump_vars(depth + 1, "using", o->using_vars);
        return 1;
    }
    case 115:
    case 131: {
        const auto *e = static_cast<const p_execute *>(b);
        emb_line(depth, "execute kind=" + emb_num(e->kind), e->pos);
        emb_dump_target(depth + 1, "statement", e->statement);
        emb_dump_vars(depth + 1, "into", e->targets);
        // The final true says that the list holds items; the into list above holds host references
        // directly.
        emb_dump_vars(depth + 1, "using", e->using_vars, true);
        return 1;
    }
    case 116: {
        const auto *f = static_cast<const p_fetch *>(b);
        emb_line(depth, "fetch", f->pos);
        emb_dump_target(depth + 1, "cursor", f->cursor);
        // The direction gets its own line because its word b is an operand, which
        // emb_dump_ref_clause would misread. A fetch without a direction prints nothing here.
        if (const p_clause *d = f->direction) {
            emb_line(depth + 1, "direction kind=" + emb_num(d->kind) + " e=" + emb_num(d->e), d->pos);
            if (d->b != 0)
                p_dump_operand(depth + 2, reinterpret_cast<const p_operand *>(d->b));
        }
        emb_dump_vars(depth + 1, "into", f->targets);
        return 1;
    }
    case 117: {
        const auto *p = static_cast<const p_put *>(b);
        emb_line(depth, "put", p->pos);
        emb_dump_target(depth + 1, "cursor", p->cursor);
        emb_dump_vars(depth + 1, "from", p->source);
        return 1;
    }
    case 118: {
        const auto *a = static_cast<const p_alloc_desc *>(b);
        emb_line(depth, "allocdesc", a->pos);
        emb_dump_target(depth + 1, "name", a->name);
        emb_dump_target(depth + 1, "max", a->maximum);
        return 1;
    }
    case 124:
    case 125: {
        const auto *d = static_cast<const p_desc_items *>(b);
        emb_line(depth, "descitems", d->pos);
        emb_dump_target(depth + 1, "name", d->name);
        emb_dump_target(depth + 1, "value", d->index);
        // 124 keeps the item's name in word c and 125 keeps it in word b, so the layout has to be
        // chosen here, where the statement kind is still known.
        emb_dump_items(depth + 1, d->items, stmt->kind == 124 ? emb_words::get_item : emb_words::set_item);
        return 1;
    }
    case 126: {
        const auto *d = static_cast<const p_diag *>(b);
        emb_line(depth, "diag kind=" + emb_num(d->kind), d->pos);
        emb_dump_target(depth + 1, "exception", d->number);
        // Each pair prints the variable first, then the requested field one level below it.
        for (const struct p_diag_item *i = d->items; i != nullptr; i = i->next) {
            emb_dump_hostref(depth + 1, "item", i->var);
            emb_dump_name(depth + 2, "info", i->item);
        }
        return 1;
    }
    case 127:
        emb_dump_conn(depth, static_cast<const p_conn *>(b));
        return 1;
    case 128: {
        const auto *w = static_cast<const p_whenever *>(b);
        emb_line(depth, "whenever condition=" + emb_num(w->condition) + " action=" + emb_num(w->action),
             w->pos);
        emb_dump_name(depth + 1, "target", w->target);
        return 1;
    }
    case 132:
    case 135:
    case 136:
    case 138: {
        const auto *c = static_cast<const p_clause *>(b);
        emb_line(depth, "clause kind=" + emb_num(c->kind) + " a=" + emb_num(c->a), c->pos);
        // Word b of these clauses points to another clause, not to a name or reference, so it is
        // unwrapped here and the inner clause is read by its own kind.
        if (c->b != 0)
            emb_dump_ref_clause(depth + 1, "object", reinterpret_cast<const p_clause *>(c->b));
        return 1;
    }
    case 134:
        p_dump_decls(depth, static_cast<const p_decl *>(b));
        return 1;
    default:
        return 0;
    }
}
