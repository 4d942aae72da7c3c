// Entering the declarations of a host-declaration statement in the host-variable symbol
// table: variables, typedefs, and structures and unions with their members.
#include "decl_nodes.h"
#include "checks/chk_coll.h"
#include "host_symbols.h"
#include "tarnc.h"

#include "sqltypes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int de_struct_count = 0;   // numbers the names of untagged structures

bool de_chartype(int t)
{
    return t == CCHARTYPE || t == CSTRINGTYPE || t == CFIXCHARTYPE || t == CVARCHARTYPE ||
           t == CFILETYPE || t == CLVARCHARTYPE;
}

const char *de_subscript_text(const p_expr *e)
{
    if (e == nullptr || e->operands == nullptr)
        return nullptr;
    const auto *o = static_cast<const p_operand *>(e->operands);
    const auto *n = reinterpret_cast<const p_name *>(o->value);
    return n != nullptr ? n->text : nullptr;
}

int de_dimension(const p_expr *e)
{
    const char *t = de_subscript_text(e);
    return t != nullptr ? std::atoi(t) : 0;
}

// The shape of one declarator: its name, dimensions, stars, first and last dimension.
struct de_shape {
    const char *name = nullptr;
    int dims = 0;
    int ptrs = 0;
    int first = 0;
    int last = 0;
};

de_shape de_shape_of(const p_hostref *h)
{
    de_shape s;
    for (const p_name *st = h->stars; st != nullptr; st = st->next)
        ++s.ptrs;
    const p_hostcomp *c = h->components;
    if (c == nullptr || c->name == nullptr)
        return s;
    s.name = c->name->text;
    for (const p_expr *e = c->subscripts; e != nullptr; e = e->next) {
        const int d = de_dimension(e);
        if (s.dims == 0)
            s.first = d;
        s.last = d;
        ++s.dims;
    }
    return s;
}

// An lvarchar declared with a '*' is the lvarchar pointer form.
int de_pointer_form(int code, const de_shape &s)
{
    return code == CLVARCHARTYPE && s.ptrs > 0 ? CLVARCHARPTRTYPE : code;
}

// The type of a declaration as the table keeps it.
struct de_type {
    int code = -1;
    p_sym *td = nullptr;
    int32_t size = 0;
    int prec = 0;
    int scale = 0;
    int nmembers = 0;
    std::string tname;               // a named server type: the name after the owner's point
    std::string towner;              // and the owner before it (empty: none)
    const char *srvtype = nullptr;   // a typed collection or row: the declaration's server text
};

// A named server type ('owner.type' or 'type') split at its first point.
void de_split_named(const char *text, de_type *out)
{
    const char *point = std::strchr(text, '.');
    if (point == nullptr) {
        out->tname = text;
        return;
    }
    out->towner.assign(text, static_cast<size_t>(point - text));
    out->tname = point + 1;
}

const char *de_or_null(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

int de_enter_members(const p_component *c, p_sym *owner);
struct de_shape;
void de_declarator_rules(int code, const de_shape &s);

// The type of t; a structure or union with members is defined here.  false: not a type the
// table keeps (an unknown typedef name, enum, void).
bool de_type_of(const p_typespec *t, de_type *out)
{
    if (t == nullptr || t->code == 91)
        return false;
    out->code = t->code;
    if (t->code == -3) {
        out->td = t->typedef_name != nullptr ? p_typedef_lookup(t->typedef_name) : nullptr;
        if (out->td == nullptr) {
            // A C typedef the declare sections do not know: entered under its name alone,
            // so that the declaration is still written.
            p_warning(-33014, t->typedef_name != nullptr ? t->typedef_name : "");
            return true;
        }
        out->code = out->td->sy_type;
        return true;
    }
    if (t->code == -2 || t->code == -4) {
        char made[32];
        const char *name = t->tag;
        if (name == nullptr) {
            std::snprintf(made, sizeof made, "__tarnc_struct%d", ++de_struct_count);
            name = made;
        }
        if (t->components == nullptr) {
            out->td = p_typedef_lookup(name);
            if (out->td == nullptr)
                out->td = p_tag_declare(name, t->code, 0, 0, 0, 0, 0, 0);
            return out->td != nullptr;
        }
        p_sym *entry = p_typedef_declare(name, t->code, nullptr, 0, 0, 0, 0, 0);
        if (entry == nullptr)
            return false;
        de_enter_members(t->components, entry);
        out->td = entry;
        out->nmembers = entry->sy_nmembers;
        return true;
    }
    const int named_kind = t->code;
    if ((named_kind == CROWTYPE || named_kind == CCOLLECTIONTYPE || named_kind == CLVARCHARTYPE ||
         named_kind == CFIXEDBINARYTYPE || named_kind == CVARBINARYTYPE) &&
        t->base_type != nullptr && t->base_type[0] != '\0')
        de_split_named(t->base_type, out);
    if (t->definition != nullptr) {
        const p_coldef *d = t->definition;
        if (t->code == CDECIMALTYPE || t->code == CMONEYTYPE) {
            // precision x 256 + scale; 255 for a floating decimal (no scale given).
            const int prec = d->length != 0 ? d->length : 16;
            const int scale = d->scale < 0 ? 255 : d->scale;
            if (prec < 1 || prec > 32)
                p_error(-33012);
            else if (scale != 255 && scale > prec)
                p_error(-33044);
            out->prec = prec;
            out->scale = scale;
            out->size = prec * 256 + scale;
        } else if (t->code == CDATETIMETYPE || t->code == CINTERVALTYPE) {
            out->size = d->length;
        } else if (t->code == CCOLLECTIONTYPE || t->code == CROWTYPE) {
            // A typed collection or row variable: its description rows, and the mark.
            int counter = -1;
            out->srvtype = p_stmt_text();
            (void) p_typerow_tree(d, &counter, 0, 0, 0);
            out->code = t->code | 0x80;
        }
    }
    return true;
}

// The members of a structure being defined: an enclosing definition is parked meanwhile.
int de_enter_members(const p_component *c, p_sym *owner)
{
    const bool nested = p_members.first != nullptr || p_struct_depth > 0;
    p_sym *enclosing = nested && p_members.first != nullptr ? p_members.first->sy_owner : nullptr;
    if (enclosing != nullptr)
        p_struct_push(enclosing);
    for (; c != nullptr; c = c->next) {
        const p_decl *m = c->member;
        de_type ty;
        if (m == nullptr || !de_type_of(m->type, &ty))
            continue;
        for (const p_hostref *h = m->declarators; h != nullptr; h = h->next) {
            const de_shape s = de_shape_of(h);
            if (s.name == nullptr)
                continue;
            de_declarator_rules(ty.code, s);
            if (p_member_declare(s.name, owner) == nullptr)
                continue;
            const int32_t size =
                de_chartype(ty.code) && s.dims > 0 ? (s.ptrs > 0 ? 0 : s.last) : ty.size;
            if (p_member_settype(de_pointer_form(ty.code, s), ty.td, size, ty.prec, ty.scale,
                                 s.dims, ty.nmembers, s.ptrs, nullptr, de_or_null(ty.tname),
                                 de_or_null(ty.towner), nullptr) == 0 &&
                p_members.last != nullptr)
                p_members.last->sy_arrlen = static_cast<int16_t>(s.first);
        }
    }
    p_struct_attach(owner);
    if (enclosing != nullptr)
        p_struct_pop();
    return 0;
}

// The statement declares a function (its text holds a parameter list).
bool de_function_text()
{
    const char *t = p_stmt_text();
    return t == nullptr || std::strchr(t, '(') != nullptr;
}

// The rules a declarator breaks that its entry does not show: an array of collection or
// row variables, and an LVARCHAR without a size.
void de_declarator_rules(int code, const de_shape &s)
{
    const int base = code > 0 ? code & ~0x80 : code;   // without the typed mark
    if ((base == CCOLLECTIONTYPE || base == CROWTYPE) && s.dims > 0)
        p_error(-33073);
    if (code == CLVARCHARTYPE && s.dims == 0 && s.ptrs == 0)
        p_warning(-33084, s.name);
}

void de_enter_one(const p_decl *d)
{
    de_type ty;
    // A declaration that declares nothing (a structure or union body declares its tag; a
    // function declaration and a FIXED BINARY structure name keep no declarator record).
    if (d->declarators == nullptr && d->type != nullptr && d->type->code != -2 &&
        d->type->code != -4 && d->type->structure_name == nullptr && !de_function_text())
        p_error(-33081);
    if (d->type == nullptr || !de_type_of(d->type, &ty))
        return;
    p_storage_class = d->storage != nullptr ? d->storage->sclass : 0;
    for (const p_hostref *h = d->declarators; h != nullptr; h = h->next) {
        if (h->kind != 141)
            continue;
        const de_shape s = de_shape_of(h);
        if (s.name == nullptr)
            continue;
        de_declarator_rules(ty.code, s);
        // A character array's last dimension is its string length; not known through a
        // pointer.
        const int32_t size =
            de_chartype(ty.code) && s.dims > 0 ? (s.ptrs > 0 ? 0 : s.last) : ty.size;
        if (d->kind == P_DECL_TYPEDEF) {
            p_sym *e = p_typedef_declare(s.name, ty.code, ty.td, size, ty.prec, ty.scale,
                                         s.dims, ty.nmembers);
            if (e != nullptr) {
                e->sy_ptrs = static_cast<int16_t>(e->sy_ptrs + s.ptrs);
                if (s.first != 0)
                    e->sy_arrlen = static_cast<int16_t>(s.first);
            }
            continue;
        }
        p_sym *e = p_sym_declare(s.name);
        if (e == nullptr)
            continue;
        p_sym_settype(de_pointer_form(ty.code, s), ty.td, size, ty.prec, ty.scale, s.dims,
                      ty.nmembers, s.ptrs, nullptr, de_or_null(ty.tname), de_or_null(ty.towner),
                      ty.srvtype);
        e->sy_arrlen = static_cast<int16_t>(s.first);
        e->sy_param = d->parameter;
    }
    p_storage_class = 0;
}

}   // namespace

void p_decl_enter(const p_decl *list)
{
    for (const p_decl *d = list; d != nullptr; d = d->next)
        if (d->kind == P_DECL_VAR || d->kind == P_DECL_TYPEDEF)
            de_enter_one(d);
}
