// The records of host-variable declarations: constructors, the C type of an SQL type and
// their TARNC_DUMP=tree lines.
#include "decl_nodes.h"
#include "tarnc.h"

#include "sqltypes.h"
#include "typed_value.h"

#include <cstdio>
#include <string>

namespace {

// Allocates declaration records, fills in the fields their callers pass, and prints finished lists
// as indented tree lines. The constructors that end in dn_done report a null allocation as -1 and
// store through out only on success, so a failed call leaves the caller's pointer as it was.
// Records link to one another by plain pointers and fields a constructor does not take are left to
// the caller. The dump runs from p_dump_decls down through a structure's components and back into
// p_dump_decls for their member declarations, while dn_dump_declarators handles the declared
// names.
template <typename T> int dn_done(T **out, T *r)
{
    if (r == nullptr)
        return -1;
    *out = r;
    return 0;
}

// Codes arrive as int but the records hold 16 bits, so a value must fit int16_t to come back
// unchanged.
int16_t dn_i16(int v) { return static_cast<int16_t>(v); }

void dn_line(int depth, const std::string &text, const p_pos *pos)
{
    // The empty string padded to depth * 2 columns makes the indent: depth 3 gives six blanks
    // after "tree ".
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

std::string dn_text(const char *field, const char *t)
{
    // A null text yields an empty string, so callers can chain optional fields without testing
    // them; field "tag" with text "x" yields " tag=x".
    return t != nullptr ? std::string(" ") + field + "=" + t : std::string();
}

void dn_dump_declarators(int depth, const p_hostref *h)
{
    for (; h != nullptr; h = h->next) {
        int stars = 0;
        for (const p_name *s = h->stars; s != nullptr; s = s->next)
            ++stars;
        std::string line = "declarator kind=" + std::to_string(h->kind) +
                           " stars=" + std::to_string(stars);
        const p_hostcomp *c = h->components;
        if (c != nullptr && c->name != nullptr && c->name->text != nullptr)
            line += std::string(" name=") + c->name->text;
        if (c != nullptr && c->subscripts != nullptr)
            line += " subscripts=" + std::to_string(p_chain_count(c->subscripts));
        if (h->initializer != nullptr)
            line += " initializer";
        if (h->far != 0)
            line += " far";
        line += dn_text("extension", h->extension);
        dn_line(depth, line, h->pos);
    }
}

}   // namespace

int p_new_decl(p_decl **out, int kind, int parameter, int qualifier, p_storage *storage,
               p_typespec *type, p_hostref *declarators)
{
    p_decl *r = p_placed<p_decl>();
    if (r != nullptr) {
        r->kind = dn_i16(kind);
        r->parameter = dn_i16(parameter);
        r->qualifier = dn_i16(qualifier);
        // The three pointers are stored as given, not copied, so what they point to must live as
        // long as the declaration.
        r->storage = storage;
        r->type = type;
        r->declarators = declarators;
    }
    return dn_done(out, r);
}

int p_new_storage(p_storage **out, int sclass, char *extension)
{
    p_storage *r = p_placed<p_storage>();
    if (r != nullptr) {
        r->sclass = dn_i16(sclass);
        r->extension = extension;
    }
    return dn_done(out, r);
}

int p_new_typespec(p_typespec **out, int code)
{
    p_typespec *r = p_placed<p_typespec>();
    if (r != nullptr)
        r->code = dn_i16(code);
    return dn_done(out, r);
}

int p_new_component(p_component **out, p_decl *member)
{
    p_component *r = p_placed<p_component>();
    if (r != nullptr)
        r->member = member;
    return dn_done(out, r);
}

int p_new_coldef_copy(p_coldef **out, const p_coldef *from)
{
    // The raw pool block needs no field set-up because the assignment below overwrites the whole
    // record.
    auto *r = static_cast<p_coldef *>(p_pool_alloc(static_cast<int>(sizeof(p_coldef))));
    if (r == nullptr)
        return -1;
    *r = *from;
    // The copy must stand alone; keeping from's link would attach the rest of that chain to it.
    r->next = nullptr;
    *out = r;
    return 0;
}

int p_decl_ctype(int sqltype)
{
    // Only the low byte names the type; higher bits are dropped, so 0x102 is handled as 2.
    const int code = sqltype & 0xff;
    // This has to be settled before the mapping: the last line turns a CDOUBLETYPE from rtoctype
    // into CFLOATTYPE, so 94 is the one code that comes out as a double.
    if (code == 94)   // DOUBLE PRECISION
        return CDOUBLETYPE;
    if (code == vlm_sql::SQLINT || code == vlm_sql::SQLSERIAL)
        return CINTTYPE;   // C int holds the 4-byte integer
    const int c = static_cast<int>(rtoctype(code));
    return c == CDOUBLETYPE ? CFLOATTYPE : c;
}

void p_dump_decls(int depth, const p_decl *d)
{
    for (; d != nullptr; d = d->next) {
        if (d->kind == P_DECL_EMPTY)
            continue;   // the empty statement that ends a list: nothing to show
        dn_line(depth, "decl kind=" + std::to_string(d->kind) + " param=" +
                           std::to_string(d->parameter) + " qual=" + std::to_string(d->qualifier),
                d->pos);
        if (d->storage != nullptr)
            dn_line(depth + 1, "storage class=" + std::to_string(d->storage->sclass) +
                                   dn_text("extension", d->storage->extension),
                    d->storage->pos);
        if (const p_typespec *t = d->type; t != nullptr) {
            std::string line = "typespec code=" + std::to_string(t->code) +
                               " code2=" + std::to_string(t->code2);
            if (t->definition != nullptr)
                line += " def=" + std::to_string(t->definition->type) + "/" +
                        std::to_string(t->definition->length);
            line += dn_text("typedef", t->typedef_name) + dn_text("base", t->base_type) +
                    dn_text("structure", t->structure_name) + dn_text("tag", t->tag) +
                    dn_text("extension", t->extension);
            if (t->far != 0)
                line += " far";
            dn_line(depth + 1, line, t->pos);
            for (const p_component *c = t->components; c != nullptr; c = c->next) {
                dn_line(depth + 2, "component", c->pos);
                // Following member re-enters this function, so nested structures print three
                // levels deeper each time: type at +1, component at +2, member declaration at +3.
                p_dump_decls(depth + 3, c->member);
            }
        }
        dn_dump_declarators(depth + 1, d->declarators);
    }
}
