// TARNC_DUMP=tree of the database, session, administration and routine statements: their
// records (session_nodes.h) and p_clause bodies, a line each, in the layout of parse_dump.cpp.
#include "embedded_nodes.h"
#include "query_tree.h"
#include "session_nodes.h"
#include "tarnc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Prints the bodies of session, administration and routine statements as an indented tree on
// standard output. p_dump_session chooses the record type by statement kind and either prints the
// record in place or calls an sd_ function for it. Routine bodies recurse: a block prints its
// statements through p_dump_stmts and its exception handlers through sd_handlers, whose bodies are
// blocks again. Clause statements share one record, and a table keyed by statement and clause kind
// tells how to read its untyped words.
void sd_line(int depth, const std::string &text, const p_pos *pos)
{
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

std::string sd_num(long v) { return std::to_string(v); }

std::string sd_hex(long v)
{
    char b[32];
    // The value is widened to long first, so a 32-bit options word with its top bit set prints
    // sign-extended: 0x80000000 comes out as 0xffffffff80000000 where long has 64 bits.
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

// A field's heading, then its records one level deeper; nothing for an empty field.
template <typename T, typename F>
void sd_field(int depth, const char *field, const T *value, F dump)
{
    if (value == nullptr)
        return;
    sd_line(depth, field, nullptr);
    // The callback receives the depth already raised by one and must not add the heading's level
    // again.
    dump(depth + 1, value);
}

void sd_names(int depth, const char *field, const p_name *n)
{
    for (; n != nullptr; n = n->next) {
        // A host variable's name keeps a p_hostref pointer in text, as p_new_hostvar_name stores
        // it. This test has to come before the line below, which reads text as a string.
        if (n->kind == P_OP_HOSTVAR) {
            p_dump_hostref(depth, field, reinterpret_cast<const p_hostref *>(n->text));
            continue;
        }
        sd_line(depth, std::string(field) + " name kind=" + sd_num(n->kind) + " text=" +
                           (n->text != nullptr ? n->text : "-") +
                           (n->delimited != 0 ? " delimited" : ""),
                n->pos);
    }
}

// The statement-text pieces of a routine: their number and sizes.
void sd_pieces(int depth, const p_name *n)
{
    std::string sizes;
    int count = 0;
    for (; n != nullptr; n = n->next, ++count) {
        // A piece has no length of its own: it runs up to the start of the next one, so the pieces
        // must lie in order in one buffer, and the last runs to the terminating zero. Pieces
        // starting at 0 and 10 in a text of 25 bytes print "text pieces=2 10 15".
        const char *end = n->next != nullptr ? n->next->text : n->text + std::strlen(n->text);
        sizes += " " + sd_num(end - n->text);
    }
    if (count != 0)
        sd_line(depth, "text pieces=" + sd_num(count) + sizes, nullptr);
}

// The lambda gives p_dump_expr the depth-and-value form that sd_field calls; the next three
// helpers do the same for their own types.
void sd_exprs(int depth, const char *field, const p_expr *e)
{
    sd_field(depth, field, e, [](int d, const p_expr *v) { p_dump_expr(d, v); });
}

void sd_tabref(int depth, const char *field, const p_tabref *t)
{
    sd_field(depth, field, t, [](int d, const p_tabref *v) { p_dump_tabref(d, v); });
}

void sd_colrefs(int depth, const char *field, const p_colref *c)
{
    sd_field(depth, field, c, [](int d, const p_colref *v) { p_dump_colref(d, v); });
}

// Hands the list over as a whole, in contrast to scd_actions, which splits it to print text spans
// after each statement.
void sd_stmts(int depth, const char *field, const p_stmt *s)
{
    sd_field(depth, field, s, [](int d, const p_stmt *v) { p_dump_stmts(d, v); });
}

// Serves declared variables, parameters, returned values and the type list of a statistics
// statement; the field word is the heading that tells them apart.
void sd_params(int depth, const char *field, const p_param *p)
{
    if (p == nullptr)
        return;
    sd_line(depth, field, nullptr);
    for (; p != nullptr; p = p->next) {
        sd_line(depth + 1, "param marks=" + sd_hex(p->marks), p->pos);
        sd_names(depth + 2, "name", p->name);
        // The default value hangs on the column definition and not on the parameter, so it can be
        // read only inside this test. It is printed one level below the definition.
        if (p->definition != nullptr) {
            p_dump_coldef(depth + 2, p->definition);
            sd_exprs(depth + 3, "default", static_cast<const p_expr *>(p->definition->default_value));
        }
        sd_colrefs(depth + 2, "like", p->like);
    }
}

// A modifier's value: a name operand or an expression (CLASS, EXTERNAL NAME and the
// routine names are name operands; the costs are literals).
void sd_modifiers(int depth, const p_modifier *m)
{
    if (m == nullptr)
        return;
    sd_line(depth, "modifiers", nullptr);
    for (; m != nullptr; m = m->next) {
        sd_line(depth + 1, "modifier operation=" + sd_num(m->operation) + " kind=" + sd_num(m->kind),
                m->pos);
        // A modifier may have no value, and then its own line is all that is printed. Any value
        // present is read as a p_operand.
        if (m->value != nullptr)
            p_dump_operand(depth + 2, static_cast<const p_operand *>(m->value));
    }
}

// Declared ahead because sd_handlers and sd_block call each other: a handler's body is a block,
// and a block may have handlers.
void sd_block(int depth, const char *field, const p_block *b);

// Each handler starts with its own line and there is no heading for the list, so an empty list
// leaves no trace.
void sd_handlers(int depth, const p_exception_handler *h)
{
    for (; h != nullptr; h = h->next) {
        sd_line(depth, "on exception resume=" + sd_num(h->resume), h->pos);
        sd_exprs(depth + 1, "errors", h->errors);
        sd_colrefs(depth + 1, "set", h->set_vars);
        sd_block(depth + 1, "body", h->body);
    }
}

void sd_block(int depth, const char *field, const p_block *b)
{
    if (b == nullptr)
        return;
    sd_line(depth, std::string(field) + " block kind=" + sd_num(b->body_kind) + " end=" +
                       sd_num(b->end_written) + " word=" + sd_num(b->end_word),
            b->pos);
    // With body kind 1 the declarations field holds a p_external and not a parameter list, which
    // is how p_new_block stores it. Testing the kind first keeps one record from being read as the
    // other.
    if (b->body_kind == 1) {
        const auto *x = static_cast<const p_external *>(b->declarations);
        if (x != nullptr) {
            sd_line(depth + 1, "external style=" + sd_num(x->style) + " variance=" + sd_num(x->variance),
                    nullptr);
            sd_names(depth + 2, "name", x->name);
            sd_names(depth + 2, "language", x->language);
        }
        // An external body ends here; handlers and statements are printed only for bodies written
        // in the routine language.
        return;
    }
    sd_params(depth + 1, "define", static_cast<const p_param *>(b->declarations));
    sd_handlers(depth + 1, b->handlers);
    sd_stmts(depth + 1, "stmts", b->stmts);
}

// The two strings name the record types behind words b and c; an empty string means that the word
// is not printed. Words a and d are shown as plain numbers on the clause's own line.
void sd_clause(int depth, const p_clause *c, const char *b_as, const char *c_as)
{
    sd_line(depth, "clause kind=" + sd_num(c->kind) + " a=" + sd_num(c->a) + " d=" + sd_num(c->d),
            c->pos);
    // Copied into std::string so that == in the lambda compares characters and not pointers.
    const std::string b = b_as, cc = c_as;
    auto word = [&](const std::string &as, intptr_t v, const char *field) {
        // Zero stands for an absent field and prints nothing. So does a word whose type is given
        // as empty, whatever its value.
        if (v == 0 || as.empty())
            return;
        if (as == "expr")
            sd_exprs(depth + 1, field, reinterpret_cast<const p_expr *>(v));
        else if (as == "name")
            sd_names(depth + 1, field, reinterpret_cast<const p_name *>(v));
        else if (as == "tabref")
            sd_tabref(depth + 1, field, reinterpret_cast<const p_tabref *>(v));
        else if (as == "colref")
            sd_colrefs(depth + 1, field, reinterpret_cast<const p_colref *>(v));
        else if (as == "hostref")
            p_dump_hostref(depth + 1, field, reinterpret_cast<const p_hostref *>(v));
    };
    word(b, c->b, "b");
    word(cc, c->c, "c");
}

// What words b and c of a statement's clause hold, by statement kind and clause kind.
void sd_clause_of(int depth, int stmt_kind, const p_clause *c)
{
    switch (stmt_kind) {
    case 2:     // audits
        sd_clause(depth, c, "tabref", "name");
        return;
    case 20:    // LOCK and UNLOCK TABLE
    case 93:    // START VIOLATIONS
    case 94:
        sd_clause(depth, c, "tabref", "colref");
        return;
    case 27:    // RENAME
        // The clause kind changes the type of b: a column for 5, a name for 10 and a table
        // otherwise, with c a name in all three.
        if (c->kind == 5)
            sd_clause(depth, c, "colref", "name");
        else if (c->kind == 10)
            sd_clause(depth, c, "name", "name");
        else
            sd_clause(depth, c, "tabref", "name");
        return;
    case 33:    // SET ... CACHE names a statement cache
        // Only clause kind 147 has a name in b; for the others the clause line alone is printed.
        sd_clause(depth, c, c->kind == 147 ? "name" : "", "");
        return;
    case 63:    // object modes
        sd_clause(depth, c, "tabref", "");
        return;
    case 88:    // DATASKIP
        sd_clause(depth, c, "name", "");
        return;
    case 70:    // SET DEBUG FILE
    case 75:    // optical volumes
        sd_clause(depth, c, "expr", "expr");
        return;
    case 142:   // SET PLOAD FILE
        // For clause kind 141 word b is read directly as a p_hostref, without the p_name wrapper
        // that sd_names unpacks.
        sd_clause(depth, c, c->kind == 141 ? "hostref" : "name", "");
        return;
    case 48:    // EXIT and CONTINUE
    case 55:    // TRACE
    case 57:    // RAISE EXCEPTION
    case 58:    // RETURN
    case 67:    // SYSTEM
        sd_clause(depth, c, "expr", "");
        return;
    // Of the kinds that p_dump_session sends here, 11, 38 and 74 end in this branch, which prints
    // the clause line and leaves b and c unread.
    default:
        sd_clause(depth, c, "", "");
        return;
    }
}

void sd_routine(int depth, const p_routine_stmt *r)
{
    sd_line(depth, "routine operation=" + sd_num(r->operation) + " type=" + sd_num(r->routine_type) +
                       " mode=" + sd_num(r->mode) + " params_written=" + sd_num(r->params_written),
            r->pos);
    sd_tabref(depth + 1, "name", r->name);
    sd_tabref(depth + 1, "specific", r->specific);
    sd_params(depth + 1, "params", r->params);
    sd_params(depth + 1, "returning", r->returned);
    sd_modifiers(depth + 1, r->modifiers);
    sd_block(depth + 1, "body", r->body);
    sd_names(depth + 1, "document", r->documents);
    sd_names(depth + 1, "listing", r->listing);
    // The statement text is summed up as piece sizes, not printed.
    sd_pieces(depth + 1, r->text);
}

void sd_foreach(int depth, const p_foreach *f)
{
    sd_line(depth, "foreach kind=" + sd_num(f->kind), f->pos);
    sd_names(depth + 1, "cursor", f->cursor);
    sd_exprs(depth + 1, "into", f->targets);
    // The source field is untyped and the kind tells its record: a query block for 32, an
    // expression otherwise.
    if (f->kind == 32)
        sd_field(depth + 1, "source", static_cast<const p_query_block *>(f->source),
                 [](int d, const p_query_block *q) { p_dump_query_block(d, q); });
    else
        sd_exprs(depth + 1, "source", static_cast<const p_expr *>(f->source));
    sd_block(depth + 1, "body", f->body);
}

// Prints one "range" line per element; a bound or step that was not given leaves no line under it.
void sd_ranges(int depth, const p_range *g)
{
    for (; g != nullptr; g = g->next) {
        sd_line(depth, "range", g->pos);
        sd_exprs(depth + 1, "from", g->from);
        sd_exprs(depth + 1, "to", g->to);
        sd_exprs(depth + 1, "step", g->step);
    }
}

void sd_if(int depth, const p_if *i)
{
    sd_line(depth, "if", i->pos);
    sd_exprs(depth + 1, "condition", i->condition);
    sd_stmts(depth + 1, "then", i->then_stmts);
    // Each ELIF gets its own line, with condition and statements below it, between the main THEN
    // and the ELSE. The "else" heading appears only when there are statements for it.
    for (const p_elif *e = i->elifs; e != nullptr; e = e->next) {
        sd_line(depth + 1, "elif", e->pos);
        sd_exprs(depth + 2, "condition", e->condition);
        sd_stmts(depth + 2, "then", e->stmts);
    }
    sd_stmts(depth + 1, "else", i->else_stmts);
}

} // namespace

// Returns 1 if the statement was printed and 0, with nothing printed, if it has no body or its
// kind is not handled. The statement pointer itself must not be null, since it is read before any
// test.
int p_dump_session(int depth, const p_stmt *stmt)
{
    const void *b = stmt->body;
    if (b == nullptr)
        return 0;
    switch (stmt->kind) {
    case 10: {
        const auto *d = static_cast<const p_db_stmt *>(b);
        sd_line(depth, "database operation=" + sd_num(d->operation) + " options=" + sd_hex(d->options),
                d->pos);
        sd_names(depth + 1, "database", d->database);
        sd_names(depth + 1, "server", d->server);
        sd_names(depth + 1, "space", d->space);
        sd_names(depth + 1, "log", d->log_file);
        sd_names(depth + 1, "password", d->password);
        return 1;
    }
    case 30: {
        const auto *r = static_cast<const p_role_stmt *>(b);
        sd_line(depth, "role operation=" + sd_num(r->operation), r->pos);
        sd_names(depth + 1, "name", r->name);
        sd_names(depth + 1, "password", r->password);
        return 1;
    }
    case 157: {
        const auto *g = static_cast<const p_guid_stmt *>(b);
        sd_line(depth, "guid operation=" + sd_num(g->operation) + " options=" + sd_hex(g->options),
                g->pos);
        sd_names(depth + 1, "name", g->name);
        return 1;
    }
    case 95: {
        const auto *l = static_cast<const p_label_stmt *>(b);
        sd_line(depth, "label operation=" + sd_num(l->operation), l->pos);
        sd_exprs(depth + 1, "value", l->value);
        return 1;
    }
    // Two statement kinds share this record and print alike; the operation number is shown but the
    // kind is not.
    case 98:
    case 99: {
        const auto *t = static_cast<const p_table_label_stmt *>(b);
        sd_line(depth, "table label operation=" + sd_num(t->operation) + " first=" +
                           sd_num(t->first_size) + " next=" + sd_num(t->next_size),
                t->pos);
        sd_tabref(depth + 1, "table", t->table);
        sd_exprs(depth + 1, "value", t->value);
        return 1;
    }
    case 145: {
        const auto *r = static_cast<const p_resident_stmt *>(b);
        sd_line(depth, "residency object=" + sd_num(r->object) + " state=" + sd_num(r->state), r->pos);
        sd_tabref(depth + 1, "name", r->name);
        sd_names(depth + 1, "fragment", r->fragments);
        return 1;
    }
    case 35: {
        const auto *u = static_cast<const p_updstats *>(b);
        sd_line(depth, "statistics one=" + sd_num(u->always_one) + " mode=" + sd_num(u->mode) +
                           " level=" + sd_num(u->level) + " distributions=" +
                           sd_num(u->distributions) + " types_written=" + sd_num(u->types_written),
                u->pos);
        sd_tabref(depth + 1, "target", u->target);
        sd_colrefs(depth + 1, "columns", u->columns);
        sd_exprs(depth + 1, "resolution", u->resolution);
        sd_params(depth + 1, "types", u->param_types);
        sd_tabref(depth + 1, "specific", u->specific);
        return 1;
    }
    case 71: {
        const auto *o = static_cast<const p_optical_stmt *>(b);
        sd_line(depth, "optical operation=" + sd_num(o->operation) + " size=" + sd_num(o->size), o->pos);
        sd_tabref(depth + 1, "cluster", o->cluster);
        sd_tabref(depth + 1, "table", o->table);
        sd_colrefs(depth + 1, "columns", o->cluster_columns);
        sd_colrefs(depth + 1, "on", o->on_columns);
        return 1;
    }
    case 56:
        sd_routine(depth, static_cast<const p_routine_stmt *>(b));
        return 1;
    // The body is the block itself, with no statement record round it, so the word "begin" takes
    // the place of a field name.
    case 47:
        sd_block(depth, "begin", static_cast<const p_block *>(b));
        return 1;
    case 46: {
        const auto *l = static_cast<const p_let *>(b);
        sd_line(depth, "let", l->pos);
        sd_exprs(depth + 1, "targets", l->targets);
        sd_exprs(depth + 1, "values", l->values);
        return 1;
    }
    // These bodies are bare expressions, printed at the statement's own depth without a heading.
    case 51:
    case 76:
        p_dump_expr(depth, static_cast<const p_expr *>(b));
        return 1;
    case 60: {
        const auto *w = static_cast<const p_while *>(b);
        sd_line(depth, "while", w->pos);
        sd_exprs(depth + 1, "condition", w->condition);
        sd_block(depth + 1, "body", w->body);
        return 1;
    }
    case 52: {
        const auto *f = static_cast<const p_for *>(b);
        sd_line(depth, "for", f->pos);
        sd_colrefs(depth + 1, "variable", f->variable);
        sd_ranges(depth + 1, f->ranges);
        sd_block(depth + 1, "body", f->body);
        return 1;
    }
    case 53:
        sd_foreach(depth, static_cast<const p_foreach *>(b));
        return 1;
    case 54:
        sd_if(depth, static_cast<const p_if *>(b));
        return 1;
    // The statement kind is passed along with the clause because the same clause record holds
    // different types in b and c from one statement to another.
    case 2: case 11: case 20: case 27: case 33: case 38: case 48: case 55: case 57: case 58:
    case 63: case 67: case 70: case 74: case 75: case 88: case 93: case 94: case 142:
        sd_clause_of(depth, stmt->kind, static_cast<const p_clause *>(b));
        return 1;
    default:
        return 0;
    }
}
