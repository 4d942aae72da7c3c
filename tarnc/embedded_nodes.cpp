// The records of the embedded-SQL statements and host-variable references: constructors and
// their TARNC_DUMP=tree lines.
#include "embedded_nodes.h"
#include "tarnc.h"

#include <cstdio>
#include <string>

namespace {

// A zero-filled record of the statement pool at the current token's position; null when an
// allocation fails.
template <typename T> T *placed()
{
    T *r = static_cast<T *>(p_pool_alloc(static_cast<int>(sizeof(T))));
    if (r == nullptr)
        return nullptr;
    r->pos = p_pos_new(nullptr);
    return r->pos != nullptr ? r : nullptr;
}

template <typename T> T *unplaced()
{
    return static_cast<T *>(p_pool_alloc(static_cast<int>(sizeof(T))));
}

template <typename T> int done(T **out, T *r)
{
    if (r == nullptr)
        return -1;
    *out = r;
    return 0;
}

int16_t i16(int v) { return static_cast<int16_t>(v); }

} // namespace

int p_new_hostcomp(p_hostcomp **out, p_name *name, p_expr *subscripts)
{
    p_hostcomp *r = placed<p_hostcomp>();
    if (r != nullptr) {
        r->name = name;
        r->subscripts = subscripts;
    }
    return done(out, r);
}

int p_new_hostref(p_hostref **out, p_name *stars, p_hostcomp *components)
{
    p_hostref *r = placed<p_hostref>();
    if (r != nullptr) {
        r->kind = 141;
        r->stars = stars;
        r->components = components;
    }
    return done(out, r);
}

int p_new_cursor_def(p_cursor_def **out, p_clause *cursor, int scroll, int hold,
                     int source_kind, void *source)
{
    p_cursor_def *r = placed<p_cursor_def>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->scroll = i16(scroll);
        r->hold = i16(hold);
        r->source_kind = i16(source_kind);
        r->source = source;
    }
    return done(out, r);
}

int p_new_open(p_open **out, p_clause *cursor, p_vars_clause *using_vars, int reoptimize)
{
    p_open *r = placed<p_open>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->using_vars = using_vars;
        r->reoptimize = i16(reoptimize);
    }
    return done(out, r);
}

int p_new_fetch(p_fetch **out, p_clause *direction, p_clause *cursor, p_vars_clause *targets)
{
    p_fetch *r = placed<p_fetch>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->direction = direction;
        r->targets = targets;
    }
    return done(out, r);
}

int p_new_put(p_put **out, p_clause *cursor, p_vars_clause *source)
{
    p_put *r = placed<p_put>();
    if (r != nullptr) {
        r->cursor = cursor;
        r->source = source;
    }
    return done(out, r);
}

int p_new_execute(p_execute **out, int kind, p_clause *statement, p_vars_clause *targets,
                  p_vars_clause *using_vars)
{
    p_execute *r = placed<p_execute>();
    if (r != nullptr) {
        r->kind = i16(kind);
        r->statement = statement;
        r->targets = targets;
        r->using_vars = using_vars;
    }
    return done(out, r);
}

int p_new_describe(p_describe **out, p_clause *statement, p_vars_clause *descriptor)
{
    p_describe *r = placed<p_describe>();
    if (r != nullptr) {
        r->statement = statement;
        r->descriptor = descriptor;
    }
    return done(out, r);
}

int p_new_prepare(p_prepare **out, p_clause *name, p_clause *text)
{
    p_prepare *r = placed<p_prepare>();
    if (r != nullptr) {
        r->name = name;
        r->text = text;
    }
    return done(out, r);
}

int p_new_alloc_desc(p_alloc_desc **out, p_clause *name, p_clause *maximum)
{
    p_alloc_desc *r = placed<p_alloc_desc>();
    if (r != nullptr) {
        r->name = name;
        r->maximum = maximum;
    }
    return done(out, r);
}

int p_new_vars_clause(p_vars_clause **out, int kind, void *vars, void *descriptor)
{
    p_vars_clause *r = placed<p_vars_clause>();
    if (r != nullptr) {
        r->kind = i16(kind);
        r->vars = vars;
        r->descriptor = descriptor;
    }
    return done(out, r);
}

int p_new_desc_ref(p_desc_ref **out, int direction, int form, void *name)
{
    p_desc_ref *r = placed<p_desc_ref>();
    if (r != nullptr) {
        r->direction = i16(direction);
        r->form = i16(form);
        r->name = name;
    }
    return done(out, r);
}

int p_new_item(p_item **out, void *value)
{
    p_item *r = unplaced<p_item>();
    if (r != nullptr)
        r->value = value;
    return done(out, r);
}

int p_new_desc_items(p_desc_items **out, p_clause *name, p_clause *index, p_item *items)
{
    p_desc_items *r = placed<p_desc_items>();
    if (r != nullptr) {
        r->name = name;
        r->index = index;
        r->items = items;
    }
    return done(out, r);
}

int p_new_diag_item(struct p_diag_item **out, p_hostref *var, void *item)
{
    struct p_diag_item *r = unplaced<struct p_diag_item>();
    if (r != nullptr) {
        r->var = var;
        r->item = item;
    }
    return done(out, r);
}

int p_new_diag(p_diag **out, int kind, p_clause *number, struct p_diag_item *items)
{
    p_diag *r = placed<p_diag>();
    if (r != nullptr) {
        r->kind = i16(kind);
        r->number = number;
        r->items = items;
    }
    return done(out, r);
}

int p_new_whenever(p_whenever **out, int condition, int action, void *target)
{
    p_whenever *r = placed<p_whenever>();
    if (r != nullptr) {
        r->condition = i16(condition);
        r->action = i16(action);
        r->target = target;
    }
    return done(out, r);
}

int p_new_user_clause(p_user_clause **out, p_clause *user, p_hostref *password)
{
    p_user_clause *r = unplaced<p_user_clause>();
    if (r != nullptr) {
        r->user = user;
        r->password = password;
    }
    return done(out, r);
}

int p_new_connspec(p_connspec **out, int kind, p_clause *target, p_clause *name,
                   p_user_clause *user, int concurrent)
{
    p_connspec *r = unplaced<p_connspec>();
    if (r != nullptr) {
        r->kind = i16(kind);
        r->target = target;
        r->name = name;
        r->user = user;
        r->concurrent = i16(concurrent);
    }
    return done(out, r);
}

int p_new_conn(p_conn **out, int statement, p_connspec *spec, int dis_target,
               p_clause *dis_name, int set_target, p_clause *set_name, int dormant)
{
    p_conn *r = placed<p_conn>();
    if (r != nullptr) {
        r->statement = i16(statement);
        r->spec = spec;
        r->dis_target = i16(dis_target);
        r->dis_name = dis_name;
        r->set_target = i16(set_target);
        r->set_name = set_name;
        r->dormant = i16(dormant);
    }
    return done(out, r);
}

int p_new_schema(p_schema **out, void *owner, p_stmt *stmts)
{
    p_schema *r = placed<p_schema>();
    if (r != nullptr) {
        r->owner = owner;
        r->stmts = stmts;
    }
    return done(out, r);
}

// ---- TARNC_DUMP=tree ------------------------------------------------------------------------

namespace {

void line(int depth, const std::string &text, const p_pos *pos)
{
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

std::string num(long v) { return std::to_string(v); }

void dump_name(int depth, const char *field, const void *n)
{
    const p_name *name = static_cast<const p_name *>(n);
    if (name != nullptr)
        line(depth, std::string(field) + " name kind=" + num(name->kind) + " text=" +
                        (name->text != nullptr ? name->text : "-"),
             name->pos);
}

void dump_hostref(int depth, const char *field, const p_hostref *h)
{
    for (; h != nullptr; h = h->next) {
        int stars = 0;
        for (const p_name *s = h->stars; s != nullptr; s = s->next)
            ++stars;
        line(depth, std::string(field) + " hostref kind=" + num(h->kind) + " marker=" +
                        num(h->marker) + " stars=" + num(stars),
             h->pos);
        for (const p_hostcomp *c = h->components; c != nullptr; c = c->next) {
            line(depth + 1, "comp link=" + num(c->link), c->pos);
            dump_name(depth + 2, "name", c->name);
            p_dump_expr(depth + 2, c->subscripts);
        }
    }
}

// A clause whose word b (or c) is a host reference, a name or nothing, by its kind.
void dump_ref_clause(int depth, const char *field, const p_clause *c)
{
    if (c == nullptr)
        return;
    line(depth, std::string(field) + " clause kind=" + num(c->kind) + " a=" + num(c->a) +
                    " d=" + num(c->d) + " e=" + num(c->e),
         c->pos);
    for (intptr_t w : {c->b, c->c}) {
        if (w == 0)
            continue;
        if (c->kind == 141)
            dump_hostref(depth + 1, "ref", reinterpret_cast<const p_hostref *>(w));
        else if (c->kind == 11 || c->kind == 12)
            dump_name(depth + 1, "name", reinterpret_cast<const void *>(w));
        else
            line(depth + 1, "word", nullptr);
    }
}

void dump_desc_ref(int depth, const p_desc_ref *d)
{
    if (d == nullptr)
        return;
    line(depth, "descref direction=" + num(d->direction) + " form=" + num(d->form), d->pos);
    if (d->form == 16)
        dump_ref_clause(depth + 1, "name", static_cast<const p_clause *>(d->name));
    else
        dump_name(depth + 1, "name", d->name);
}

void dump_items(int depth, const p_item *i)
{
    for (; i != nullptr; i = i->next)
        dump_ref_clause(depth, "item", static_cast<const p_clause *>(i->value));
}

void dump_vars(int depth, const char *field, const p_vars_clause *v)
{
    if (v == nullptr)
        return;
    line(depth, std::string(field) + " vars kind=" + num(v->kind), v->pos);
    if (v->kind == 141)
        dump_hostref(depth + 1, "var", static_cast<const p_hostref *>(v->vars));
    else if (v->kind == 89)
        dump_items(depth + 1, static_cast<const p_item *>(v->vars));
    if (v->kind == 18)
        dump_desc_ref(depth + 1, static_cast<const p_desc_ref *>(v->descriptor));
    else if (v->kind == 11)
        dump_name(depth + 1, "sqlda", v->descriptor);
}

// A statement name or text: a host reference, a name or a string.
void dump_target(int depth, const char *field, const p_clause *c)
{
    dump_ref_clause(depth, field, c);
}

void dump_conn(int depth, const p_conn *c)
{
    line(depth, "conn statement=" + num(c->statement) + " disconnect=" + num(c->dis_target) +
                    " set=" + num(c->set_target) + " dormant=" + num(c->dormant),
         c->pos);
    dump_target(depth + 1, "disconnect", c->dis_name);
    dump_target(depth + 1, "set", c->set_name);
    if (const p_connspec *s = c->spec) {
        line(depth + 1, "connspec kind=" + num(s->kind) + " concurrent=" + num(s->concurrent),
             nullptr);
        dump_target(depth + 2, "target", s->target);
        dump_target(depth + 2, "name", s->name);
        if (s->user != nullptr) {
            line(depth + 2, "user", nullptr);
            dump_target(depth + 3, "user", s->user->user);
            dump_hostref(depth + 3, "password", s->user->password);
        }
    }
}

} // namespace

int p_dump_embedded(int depth, const p_stmt *stmt)
{
    const void *b = stmt->body;
    if (b == nullptr)
        return 0;
    switch (stmt->kind) {
    case 31: {
        const auto *s = static_cast<const p_schema *>(b);
        line(depth, "schema", s->pos);
        dump_name(depth + 1, "owner", s->owner);
        p_dump_stmts(depth + 1, s->stmts);
        return 1;
    }
    case 108: {
        const auto *p = static_cast<const p_prepare *>(b);
        line(depth, "prepare", p->pos);
        dump_target(depth + 1, "statement", p->name);
        dump_target(depth + 1, "text", p->text);
        return 1;
    }
    case 109: {
        const auto *d = static_cast<const p_cursor_def *>(b);
        line(depth, "cursordef scroll=" + num(d->scroll) + " hold=" + num(d->hold) +
                        " source=" + num(d->source_kind),
             d->pos);
        dump_target(depth + 1, "cursor", d->cursor);
        if (d->source_kind == 47)
            dump_target(depth + 1, "statement", static_cast<const p_clause *>(d->source));
        else if (d->source != nullptr)
            line(depth + 1, "source", nullptr);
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
        dump_target(depth, "object", static_cast<const p_clause *>(b));
        return 1;
    case 112: {
        const auto *d = static_cast<const p_describe *>(b);
        line(depth, "describe", d->pos);
        dump_target(depth + 1, "statement", d->statement);
        dump_vars(depth + 1, "descriptor", d->descriptor);
        return 1;
    }
    case 113: {
        const auto *o = static_cast<const p_open *>(b);
        line(depth, "open reoptimize=" + num(o->reoptimize), o->pos);
        dump_target(depth + 1, "cursor", o->cursor);
        dump_vars(depth + 1, "using", o->using_vars);
        return 1;
    }
    case 115:
    case 131: {
        const auto *e = static_cast<const p_execute *>(b);
        line(depth, "execute kind=" + num(e->kind), e->pos);
        dump_target(depth + 1, "statement", e->statement);
        dump_vars(depth + 1, "into", e->targets);
        dump_vars(depth + 1, "using", e->using_vars);
        return 1;
    }
    case 116: {
        const auto *f = static_cast<const p_fetch *>(b);
        line(depth, "fetch", f->pos);
        dump_target(depth + 1, "cursor", f->cursor);
        if (const p_clause *d = f->direction) {
            line(depth + 1, "direction kind=" + num(d->kind) + " e=" + num(d->e), d->pos);
            if (d->b != 0)
                p_dump_operand(depth + 2, reinterpret_cast<const p_operand *>(d->b));
        }
        dump_vars(depth + 1, "into", f->targets);
        return 1;
    }
    case 117: {
        const auto *p = static_cast<const p_put *>(b);
        line(depth, "put", p->pos);
        dump_target(depth + 1, "cursor", p->cursor);
        dump_vars(depth + 1, "from", p->source);
        return 1;
    }
    case 118: {
        const auto *a = static_cast<const p_alloc_desc *>(b);
        line(depth, "allocdesc", a->pos);
        dump_target(depth + 1, "name", a->name);
        dump_target(depth + 1, "max", a->maximum);
        return 1;
    }
    case 124:
    case 125: {
        const auto *d = static_cast<const p_desc_items *>(b);
        line(depth, "descitems", d->pos);
        dump_target(depth + 1, "name", d->name);
        dump_target(depth + 1, "value", d->index);
        dump_items(depth + 1, d->items);
        return 1;
    }
    case 126: {
        const auto *d = static_cast<const p_diag *>(b);
        line(depth, "diag kind=" + num(d->kind), d->pos);
        dump_target(depth + 1, "exception", d->number);
        for (const struct p_diag_item *i = d->items; i != nullptr; i = i->next) {
            dump_hostref(depth + 1, "item", i->var);
            dump_name(depth + 2, "info", i->item);
        }
        return 1;
    }
    case 127:
        dump_conn(depth, static_cast<const p_conn *>(b));
        return 1;
    case 128: {
        const auto *w = static_cast<const p_whenever *>(b);
        line(depth, "whenever condition=" + num(w->condition) + " action=" + num(w->action),
             w->pos);
        dump_name(depth + 1, "target", w->target);
        return 1;
    }
    case 132:
    case 135:
    case 136:
    case 138: {
        const auto *c = static_cast<const p_clause *>(b);
        line(depth, "clause kind=" + num(c->kind) + " a=" + num(c->a), c->pos);
        if (c->b != 0)
            dump_ref_clause(depth + 1, "object", reinterpret_cast<const p_clause *>(c->b));
        return 1;
    }
    default:
        return 0;
    }
}
