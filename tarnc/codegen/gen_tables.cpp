// The host variables of a statement as the runtime calls take them: static bind arrays with
// descriptor structures over them and their run-time assignments, or under -thread run-time
// descriptor structures filled by bind calls; fetch specifications; the host-variable tables
// of GET and SET DESCRIPTOR and GET DIAGNOSTICS; and the parameter markers of a host
// variable in a statement text.
#include "codegen/codegen.h"
#include "host_symbols.h"
#include "sql_lexer.h"
#include "sqltypes.h"
#include "tarnc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns each host variable of a statement into generated C that hands its type, length and address
// to the runtime. The symbol is first made into an hv_view, and walk splits structures into their
// members, so the code that writes rows sees single values. In the static form p_gen_bind_array
// writes constant rows and returns the entries from which p_gen_bind_assign fills in the
// addresses; p_gen_mt_binds does both in one call per value. Descriptor and diagnostics tables
// start with p_gen_htab_open, collect items in g_notes and end with the call that writes, clears
// and closes them.
constexpr int T_LVARCHARPTR = 124;
constexpr int T_FIXBINARY = 120;

bool char_type(int t)
{
    return t == CCHARTYPE || t == CFIXCHARTYPE || t == CSTRINGTYPE || t == CVARCHARTYPE ||
           t == CFILETYPE || t == CLVARCHARTYPE;
}

bool dt_type(int t) { return t == CDATETIMETYPE || t == CINTERVALTYPE; }

bool lvarchar_form(int t) { return t == CLVARCHARTYPE || t == T_LVARCHARPTR || (t & 0xff) == 43; }

// One host variable as a row sees it: a list entry, or a member of a structure reached
// through one.
struct hv_view {
    std::string expr;
    const p_sym *sym = nullptr;
    int type = 0;
    int32_t size = 0;
    int ptrs = 0;     // declared pointer depth (P)
    int derefs = 0;   // indirections applied (I)
    int subs = 0;     // subscripts applied
    int dims = 0;     // declared array levels
    int mark = 0;
    int output = 0;
    int depth() const { return ptrs + dims; }
    int applied() const { return derefs + subs; }
    // A reference is whole when it reaches the declared element. With one pointer and one array
    // level, *p[1] applies two of two and is whole, while p[1] applies one and is not.
    bool whole() const { return applied() == depth(); }
};

hv_view view_of(const p_sym *s, const char *expr, int output)
{
    hv_view v;
    // Without an expression the symbol's own name is used. The symbol itself must not be null,
    // since its fields are read at once.
    v.expr = expr != nullptr ? expr : (s->sy_name != nullptr ? s->sy_name : "");
    v.sym = s;
    v.type = s->sy_type;
    v.size = s->sy_size;
    v.ptrs = p_sym_ptrs(s);
    v.dims = p_sym_dims(s);
    v.derefs = s->sy_derefsused;
    v.subs = s->sy_subsused;
    v.mark = s->sy_mark;
    v.output = output;
    return v;
}

const char *name_of(const hv_view &v) { return v.expr.c_str(); }

// The level check of a reference against its declaration; 0, or -1 after the diagnostic.
int check_levels(const hv_view &v)
{
    const int t = v.type;
    const int D = v.depth(), A = v.applied(), P = v.ptrs, I = v.derefs;
    // Apart from character variables, structures and type -4, a variable must be used down to its
    // element. The variable-length forms with no size are let through as pointers.
    if (!char_type(t) && t != -2 && t != -4) {
        if (v.whole())
            return 0;
        if ((lvarchar_form(t) || t == T_LVARCHARPTR) && v.size == 0)
            return 0;
        p_error(P == I ? -33202 : -33203, name_of(v));
        return -1;
    }
    if (t == CFILETYPE && D > 1) {
        p_error(-33202, name_of(v));
        return -1;
    }
    if (D > 0) {
        // One level may stay open here, because a character pointer or a structure pointer can be
        // passed as it is. A double pointer needs at least one star.
        if (A == D || A == D - 1)
            return 0;
        p_error(P - I < 2 ? -33202 : -33203, name_of(v));
        return -1;
    }
    // Nothing was declared to go through, so one star or subscript is already too many.
    if (A == 0)
        return 0;
    p_error(I > 0 ? -33203 : -33202, name_of(v));
    return -1;
}

// The length part of a row: kind 0 a number, 1 a sizeof of the expression.
struct length_part {
    int kind = 0;
    int32_t value = 0;
};

length_part length_of(const hv_view &v, bool warn)
{
    length_part l;
    const int t = v.type;
    // For datetime and interval the declared size field goes out as it is and is never replaced by
    // a sizeof.
    if (dt_type(t)) {
        l.value = v.size;
        return l;
    }
    // The size is known when the reference is whole, and also when only array levels are left
    // open, since the pointers have then all been followed.
    if (v.whole() || v.ptrs == v.derefs) {
        int32_t s = v.size;
        if (s == 0 && v.sym != nullptr)
            s = p_sym_size(v.sym);
        if (t == CSTRINGTYPE && s == -1) {
            // Size -1 takes the length from the expression text less one. For "abc" written with
            // its quotes that is 5 - 1 = 4, the three letters and an ending null.
            l.value = static_cast<int32_t>(v.expr.size()) - 1;
        } else if (char_type(t) && (s > 0 || v.mark != 0)) {
            // A marked character variable keeps its number even when it is 0; without the mark a
            // zero size falls to the sizeof below, with a warning if asked for.
            l.value = s;
        } else {
            // The size is left to the C compiler, which is the usual case for numbers and other
            // types that are not character types.
            l.kind = 1;
            if (warn && char_type(t) && s == 0)
                p_warning(-33208, name_of(v));
        }
        return l;
    }
    // A pointer still to be followed tells nothing about the room behind it, so the length stays
    // 0. A fixchar cannot do without one and is refused.
    if (t == CFIXCHARTYPE)
        p_error(-33201, name_of(v));
    if (warn && v.output != 0 && v.mark == 0 && t != T_LVARCHARPTR)
        p_warning(-33208, name_of(v));
    return l;
}

std::string length_text(const length_part &l, const hv_view &v)
{
    if (l.kind == 1)
        return "sizeof(" + v.expr + ")";
    return std::to_string(l.value);
}

// The name of a structure's type, or null when it has none.
const char *struct_type_name(const p_sym *s)
{
    // Typedefs can be chained, so the name taken is that of the first link that has members. If no
    // link has any, the nearest typedef's name is used.
    for (const p_sym *e = s->sy_typedef; e != nullptr; e = e->sy_typedef) {
        if (e->sy_members != nullptr)
            return e->sy_name;
    }
    return s->sy_typedef != nullptr ? s->sy_typedef->sy_name : nullptr;
}

// A structure is known when its type is a typedef name (or a tag the program declared).
bool struct_known(const char *tname)
{
    return tname != nullptr && (p_is_typedef(tname) != 0 || p_tag_lookup(tname) != nullptr);
}

// Structures being walked (against ones that contain themselves).
std::vector<const p_sym *> g_visiting;

bool visiting(const p_sym *members)
{
    // Structures are compared by the address of their member list, so two variables of the same
    // structure count as one and the same.
    for (const p_sym *m : g_visiting)
        if (m == members)
            return true;
    return false;
}

// Leaving the scope takes the structure off the list on every return path. If one stayed behind,
// the next variable of that structure would be reported as containing itself.
struct visit_guard {
    explicit visit_guard(const p_sym *m) { g_visiting.push_back(m); }
    ~visit_guard() { g_visiting.pop_back(); }
};

hv_view member_view(const hv_view &parent, const p_sym *m)
{
    hv_view v = view_of(m, nullptr, parent.output);
    // The parent is put in brackets so that a star or subscript in it binds first: s gives (s).a,
    // and a pointer p that is not followed gives (p)->a.
    v.expr = "(" + parent.expr + ")" + (parent.whole() ? "." : "->") + m->sy_name;
    // The member was not written out in the program, so nothing has been applied to it. A pointer
    // or array member is therefore not whole.
    v.derefs = 0;
    v.subs = 0;
    // A plain char member is one character, as a declared char variable is.
    if (v.type == CCHARTYPE && v.size <= 1 && v.dims == 0 && v.ptrs == 0) {
        v.type = CFIXCHARTYPE;
        v.size = 1;
    }
    return v;
}

// The walk over the variables of a list, structures by their members: fn(variable,
// indicator or null) for each scalar; the first failure ends it (-1).
template <typename Fn> int walk(const hv_view &v, const hv_view *ind, Fn &&fn);

template <typename Fn> int walk_struct(const hv_view &v, const hv_view *ind, Fn &&fn)
{
    const char *tname = struct_type_name(v.sym);
    if (!struct_known(tname)) {
        p_error(-33200, tname != nullptr ? tname : name_of(v));
        return -1;
    }
    const p_sym *members = p_sym_memberlist(v.sym);
    // This test must come before the guard below, which puts the same member list on the list
    // being searched.
    if (visiting(members)) {
        p_error(-33009, tname);
        return -1;
    }
    visit_guard guard(members);
    if (v.ptrs > 0 && !v.whole())
        p_warning(-33208, name_of(v));
    const p_sym *im = nullptr;
    // An indicator structure is walked alongside, member by member in declared order. A single
    // indicator variable is instead shared by all the members.
    if (ind != nullptr && ind->type == -2 && ind->sym != nullptr)
        im = p_sym_memberlist(ind->sym);
    for (const p_sym *m = members; m != nullptr; m = m->sy_next) {
        hv_view mv = member_view(v, m);
        hv_view iv;
        const hv_view *ip = ind;
        if (im != nullptr) {
            iv = member_view(*ind, im);
            ip = &iv;
            im = im->sy_next;
        }
        // When the indicator structure runs out first, or its member is itself a structure, the
        // value gets no indicator. With members a, b, c and indicators ia, ib, the last one, c,
        // has none.
        if (walk(mv, ip != nullptr && ip->type == -2 ? nullptr : ip, fn) != 0)
            return -1;
    }
    return 0;
}

template <typename Fn> int walk(const hv_view &v, const hv_view *ind, Fn &&fn)
{
    // Structures go back into walk_struct, so nesting of any depth is flattened, and fn never sees
    // type -2.
    if (v.type == -2)
        return walk_struct(v, ind, fn);
    return fn(v, ind);
}

// The indicator of a list entry, when it has one.
bool indicator_of(const p_sym *e, hv_view *out)
{
    if (e->sy_indname == nullptr || e->sy_indname[0] == '\0')
        return false;
    if (e->sy_indsym != nullptr) {
        *out = view_of(e->sy_indsym, e->sy_indname, 0);
    } else {
        *out = hv_view{};
        // An indicator without a symbol is taken as a plain short. It has no levels and no size,
        // so it counts as whole and its length becomes a sizeof.
        out->expr = e->sy_indname;
        out->type = CSHORTTYPE;
    }
    return true;
}

// The code of a collection or row variable without its typed mark (0x80) and client mark
// (0x8000); any other code as it is.
int base_type(int t)
{
    const int u = t & 0x7fff;
    if (u == (CCOLLECTIONTYPE | 0x80) || u == (CROWTYPE | 0x80))
        return u & 0x7f;
    return u == CCOLLECTIONTYPE || u == CROWTYPE ? u : t;
}

// The type a bind row carries: the client mark is kept (the runtime runs statements over a
// client collection by it), the typed mark is not.
int bind_type(int t)
{
    const int b = base_type(t);
    // The cast to 16 bits makes the marked code negative: it is written as the base code minus
    // 32768.
    if ((b == CCOLLECTIONTYPE || b == CROWTYPE) && (t & 0x8000) != 0)
        return static_cast<int16_t>(b | 0x8000);
    return b;
}

bool named_coll(int t)
{
    const int u = t & 0x7fff;
    return u == (CCOLLECTIONTYPE | 0x80) || u == (CROWTYPE | 0x80);
}

bool has_type_name(int t)
{
    const int b = base_type(t);
    return b == CCOLLECTIONTYPE || b == CLVARCHARTYPE || b == T_FIXBINARY || b == CVARBINARYTYPE ||
           b == CROWTYPE || b == T_LVARCHARPTR;
}

const char *text_or_empty(const char *t) { return t != nullptr ? t : ""; }

} // namespace

int p_check_ptr_depth(const p_sym *v)
{
    // Uses the same rules as the bind rows, so a variable checked alone gets the same diagnostic
    // as in a list.
    return check_levels(view_of(v, nullptr, 0));
}

const char *p_addr_prefix(int type, int whole, int32_t size, int dims)
{
    // Character expressions mostly are addresses already and need nothing in front. One single
    // character needs its address taken, and so does a fixchar used whole, which names one
    // element.
    if (char_type(type)) {
        if (size == 1 && dims == 0)
            return "(char *) &";
        if (type == CFIXCHARTYPE && whole != 0)
            return "&";
        return "";
    }
    const int b = base_type(type);
    // The value of these types is itself the pointer to pass, so it is only cast. The types that
    // are left have their address taken: an int n becomes (char *) &n.
    if (b == CCOLLECTIONTYPE || b == CROWTYPE || b == CVARBINARYTYPE || b == T_LVARCHARPTR ||
        (type & 0xff) == 40 || type == 23)
        return "(char *) ";
    return "(char *) &";
}

// ---- Static bind arrays --------------------------------------------------------------------

p_bind_entry *p_gen_bind_array(const p_symlist *list, char side, int *rows)
{
    *rows = 0;
    // An empty list writes nothing and leaves rows at 0, so no array exists for p_gen_sqlda_static
    // to point at.
    if (list == nullptr || list->first == nullptr)
        return nullptr;
    p_indent();
    p_gen_printf("static vlm_sqlvar_t _sq%cbind[] = \n", side);
    p_gen_indent_n += 2;
    p_indent();
    p_puts("{\n");
    p_gen_indent_n += 2;
    p_bind_entry *head = nullptr;
    p_bind_entry **tail = &head;
    auto row = [&](const hv_view &v, const hv_view *ind) -> int {
        // The result is not used: the diagnostic has been given, and the row is still written so
        // that later variables are checked too.
        check_levels(v);
        if (ind != nullptr)
            check_levels(*ind);
        if (v.type == -4) {
            p_error(-33006, name_of(v));
            return -1;
        }
        const int type = bind_type(v.type);
        p_indent();
        p_gen_printf("{ %d, ", type);
        const length_part l = length_of(v, true);
        p_gen_printf("%s, ", length_text(l, v).c_str());
        // The address fields stay 0 because a static initializer in C must be constant, and a
        // local variable's address is not. p_gen_bind_assign sets them at run time.
        p_puts("0, 0, 0, 0, ");
        if (ind != nullptr) {
            p_gen_printf("%d, ", ind->type);
            if (dt_type(ind->type)) {
                p_puts("0, ");
            } else if (!ind->whole() && ind->ptrs != ind->derefs) {
                if (v.type == CFIXCHARTYPE)
                    p_error(-33201, name_of(v));
                p_puts("0, ");
            } else {
                const length_part il = length_of(*ind, false);
                p_gen_printf("%s, ", length_text(il, *ind).c_str());
            }
        } else {
            p_puts("0, 0, ");
        }
        p_puts("0, 0, 0, 0, 0, 0, 0, 0 },\n");
        auto *e = new p_bind_entry;
        // The entry keeps what cannot stand in the constant row: address, indicator address and
        // type names.
        e->expr = v.expr;
        e->prefix = p_addr_prefix(v.type, v.whole() ? 1 : 0, v.size, v.dims);
        if (ind != nullptr) {
            e->indexpr = ind->expr;
            e->indprefix = p_addr_prefix(ind->type, ind->whole() ? 1 : 0, ind->size, v.dims);
        }
        // Only an explicit type name is taken together with its owner; the server type of a typed
        // collection or row goes into a field of its own.
        if (v.sym != nullptr && has_type_name(v.type) && v.sym->sy_typename != nullptr) {
            e->tname = v.sym->sy_typename;
            e->towner = text_or_empty(v.sym->sy_typeowner);
        }
        if (v.sym != nullptr && named_coll(v.type))
            e->named = text_or_empty(v.sym->sy_srvtype);
        e->init = v.type == CVARBINARYTYPE || (v.type == T_LVARCHARPTR && v.size == 0);
        *tail = e;
        // Appending at the tail keeps the entries in row order, and p_gen_bind_assign depends on
        // that because it finds a row by counting.
        tail = &e->next;
        ++*rows;
        return 0;
    };
    for (const p_sym *s = list->first; s != nullptr; s = s->sy_next) {
        hv_view v = view_of(s, nullptr, side == 'o');
        hv_view iv;
        const bool has_ind = indicator_of(s, &iv);
        // A failed walk ends the list, but the array is still closed below and the indentation
        // restored. The entries made so far are returned, and the caller frees them with
        // p_bind_free.
        if (walk(v, has_ind ? &iv : nullptr, row) != 0)
            break;
    }
    p_gen_indent_n -= 2;
    p_gen_line();
    p_indent();
    p_puts("};\n");
    p_gen_indent_n -= 2;
    return head;
}

void p_gen_bind_assign(const p_bind_entry *entries, char side)
{
    const char *array = side == 'i' ? "_sqibind" : "_sqobind";
    int k = 0;
    for (const p_bind_entry *e = entries; e != nullptr; e = e->next, ++k) {
        p_gen_line();
        // The variable is initialized before its row is filled, since for these types the prefix
        // is only a cast and the assignment copies the variable's present value.
        if (e->init != 0) {
            p_indent();
            p_gen_printf("vlm_var_init(&%s);\n", e->expr.c_str());
        }
        p_indent();
        p_gen_printf("%s[%d].sqldata = %s%s;\n", array, k, e->prefix, e->expr.c_str());
        if (!e->indexpr.empty()) {
            p_indent();
            p_gen_printf("%s[%d].sqlidata = %s%s;\n", array, k, e->indprefix, e->indexpr.c_str());
        }
        // An explicit type name wins over the server type, and the owner is written only with the
        // former.
        const std::string &tn = !e->tname.empty() ? e->tname : e->named;
        if (!tn.empty()) {
            p_indent();
            p_gen_printf("%s[%d].sqltypename = \"%s\";\n", array, k, tn.c_str());
            p_indent();
            // The length leaves out the ending null, unlike the run-time form, where
            // p_gen_mt_binds passes strlen plus one.
            p_gen_printf("%s[%d].sqltypelen = %d;\n", array, k, static_cast<int>(tn.size()));
            if (!e->tname.empty() && !e->towner.empty()) {
                p_indent();
                p_gen_printf("%s[%d].sqlownername = \"%s\";\n", array, k, e->towner.c_str());
                p_indent();
                p_gen_printf("%s[%d].sqlownerlen = %d;\n", array, k,
                             static_cast<int>(e->towner.size()));
            }
        }
    }
}

void p_bind_free(p_bind_entry *entries)
{
    while (entries != nullptr) {
        // The link is read before the entry that holds it is deleted. A null list does nothing.
        p_bind_entry *next = entries->next;
        delete entries;
        entries = next;
    }
}

std::string p_gen_sqlda_static(int rows, char side, int *counter)
{
    // The counter is the caller's and also serves p_gen_sqlda_decl, so names in one scope stay
    // different: _SD0, then _SD1.
    const std::string name = "_SD" + std::to_string((*counter)++);
    p_indent();
    p_gen_printf("static vlm_sqlda_t %s = { %d, _sq%cbind, {0}, %d, 0 };\n", name.c_str(), rows,
                 side, rows);
    // Here the name is a structure and its address is returned, while p_gen_sqlda_decl declares a
    // pointer and returns the bare name.
    return "&" + name;
}

// ---- The run-time form ---------------------------------------------------------------------

namespace {

int count_view(const hv_view &v)
{
    if (v.type != -2)
        return 1;
    const p_sym *members = p_sym_memberlist(v.sym);
    // A structure that contains itself would never end, so it counts as one here. The diagnostic
    // comes from walk when the binds are written.
    if (visiting(members))
        return 1;
    visit_guard guard(members);
    int n = 0;
    for (const p_sym *m = members; m != nullptr; m = m->sy_next)
        n += count_view(member_view(v, m));
    return n;
}

} // namespace

int p_hv_count(const p_symlist *list)
{
    int n = 0;
    // Counts the same single values that walk passes on, so for a list without errors the number
    // equals the bind calls p_gen_mt_binds writes.
    for (const p_sym *s = list != nullptr ? list->first : nullptr; s != nullptr; s = s->sy_next)
        n += count_view(view_of(s, nullptr, 0));
    return n;
}

std::string p_gen_sqlda_decl(int *counter)
{
    const std::string name = "_SD" + std::to_string((*counter)++);
    p_indent();
    p_gen_printf("vlm_sqlda_t *%s;\n", name.c_str());
    return name;
}

void p_gen_sqlda_alloc(const std::string &name, char side, int count)
{
    if (count <= 0)
        return;
    p_indent();
    // With side i, a count of 3 and context ctx, the call ends in
    // sqli_mt_alloc_isqlda_tcb(TARNINTVERSION,3, ctx). Without a context both the suffix and the
    // last argument fall away.
    p_gen_printf("%s = (vlm_sqlda_t *) sqli_mt_alloc_%csqlda%s(TARNINTVERSION,%d%s);\n",
                 name.c_str(), side, p_gen_tcb(), count, p_gen_ctxarg());
}

int p_gen_mt_binds(const p_symlist *list, char side)
{
    auto bind = [&](const hv_view &v, const hv_view *ind) -> int {
        check_levels(v);
        if (ind != nullptr)
            check_levels(*ind);
        if (v.type == -4) {
            p_error(-33006, name_of(v));
            return -1;
        }
        // Prefix and length come from the same helpers as the static rows, so both forms describe
        // a variable alike.
        const char *prefix = p_addr_prefix(v.type, v.whole() ? 1 : 0, v.size, v.dims);
        const length_part l = length_of(v, true);
        p_indent();
        p_gen_printf("sqli_mt_%cbind%s(%d, %s%s, %s, ", side, p_gen_tcb(), bind_type(v.type),
                     prefix, v.expr.c_str(), length_text(l, v).c_str());
        if (ind != nullptr) {
            const char *iprefix = p_addr_prefix(ind->type, ind->whole() ? 1 : 0, ind->size, v.dims);
            // Where the indicator has no usable length, its type is passed as 0 too, but its
            // address is still given.
            if (dt_type(ind->type) || (!ind->whole() && ind->ptrs != ind->derefs)) {
                if (!dt_type(ind->type) && v.type == CFIXCHARTYPE)
                    p_error(-33201, name_of(v));
                p_gen_printf("0, %s%s, 0, ", iprefix, ind->expr.c_str());
            } else {
                const length_part il = length_of(*ind, false);
                p_gen_printf("%d, %s%s, %s, ", ind->type, iprefix, ind->expr.c_str(),
                             length_text(il, *ind).c_str());
            }
        } else {
            p_puts("0, 0, 0, ");
        }
        const bool tn = v.sym != nullptr && has_type_name(v.type) && v.sym->sy_typename != nullptr;
        const char *owner = tn ? text_or_empty(v.sym->sy_typeowner) : "";
        // Owner, type name and server type follow in this fixed order, each as a length with the
        // ending null counted and a string. A missing one still fills its two places with 0 and a
        // null pointer.
        if (owner[0] != '\0')
            p_gen_printf("%d, \"%s\", ", static_cast<int>(std::strlen(owner)) + 1, owner);
        else
            p_puts("0, (char *)0, ");
        if (tn)
            p_gen_printf("%d, \"%s\", ", static_cast<int>(std::strlen(v.sym->sy_typename)) + 1,
                         v.sym->sy_typename);
        else
            p_puts("0, (char *)0, ");
        const char *named = v.sym != nullptr && named_coll(v.type) ? text_or_empty(v.sym->sy_srvtype) : "";
        if (named[0] != '\0')
            p_gen_printf("%d, \"%s\", 0, 0", static_cast<int>(std::strlen(named)) + 1, named);
        else
            p_puts("0, (char *)0, 0, 0");
        if (p_gen_tcb()[0] != '\0')
            p_gen_printf(", %s);\n", p_gen_ctxname.c_str());
        else
            p_puts(");\n");
        return 0;
    };
    for (const p_sym *s = list != nullptr ? list->first : nullptr; s != nullptr; s = s->sy_next) {
        hv_view v = view_of(s, nullptr, side == 'o');
        hv_view iv;
        const bool has_ind = indicator_of(s, &iv);
        // Unlike the static array nothing is left open here, so a failure returns at once. Calls
        // already written stay in the output.
        if (walk(v, has_ind ? &iv : nullptr, bind) != 0)
            return -1;
    }
    return 0;
}

std::string p_gen_fetchspec(int *counter, int direction, const char *value, int icheck)
{
    const std::string name = "_FS" + std::to_string((*counter)++);
    p_indent();
    // The value is placed as text in a static initializer, so in C it has to be a constant
    // expression; with none given it is 0.
    p_gen_printf("static _FetchSpec %s = { %s, %d, %d };\n", name.c_str(),
                 value != nullptr && value[0] != '\0' ? value : "0", direction, icheck);
    return name;
}

// ---- Parameter markers ---------------------------------------------------------------------

int p_hv_leaf_count(const p_sym *v)
{
    // A missing symbol stands for one value.
    if (v == nullptr)
        return 1;
    hv_view view = view_of(v, nullptr, 0);
    if (view.type != -2)
        return 1;
    int n = 0;
    bool recursive = false;
    // A structure met again inside itself has no number of values.
    struct counter {
        static int leaves(const hv_view &s, bool *rec)
        {
            if (s.type != -2)
                return 1;
            const p_sym *members = p_sym_memberlist(s.sym);
            if (visiting(members)) {
                *rec = true;
                return 0;
            }
            visit_guard guard(members);
            int k = 0;
            for (const p_sym *m = members; m != nullptr; m = m->sy_next)
                k += leaves(member_view(s, m), rec);
            return k;
        }
    };
    n = counter::leaves(view, &recursive);
    return recursive ? -1 : n;
}

int p_stmt_add_markers(const void *sym)
{
    const int n = p_hv_leaf_count(static_cast<const p_sym *>(sym));
    if (n < 0)
        return -1;
    // Every marker but the last is followed by a comma, so three values add " ?, ?, ?". A
    // structure without members adds nothing.
    for (int i = 0; i < n; ++i)
        p_srvtext_append(i + 1 < n ? " ?," : " ?");
    return 0;
}

// ---- GET / SET DESCRIPTOR and GET DIAGNOSTICS ----------------------------------------------

namespace {

// A row of a host-variable table kept for what is written after the table.
struct htab_note {
    std::string expr;
    bool has_sym = false;
    hv_view view;
    int item = 0;
    int index = 0;
    int type = 0;
    int32_t length = 0;
    std::string tname, towner, named;
};
// Shared by all the table functions: p_gen_htab_open empties it, the item functions add to it, and
// the closing call writes from it and empties it again.
std::vector<htab_note> g_notes;

constexpr int D_COUNT = 0, D_TYPE = 1, D_DATA = 6, D_NAME = 7, D_IDATA = 11,
              D_EXTYPENAME = 13, D_EXTYPEOWNERNAME = 16;
constexpr int G_NUMBER = 0, G_MORE = 1, G_MESSAGE_LENGTH = 6, G_ROW_COUNT = 7,
              G_SQLCODE = 10;

bool addr_item(int item)
{
    return item == D_DATA || item == D_NAME || item == D_IDATA || item == D_EXTYPENAME ||
           item == D_EXTYPEOWNERNAME;
}

bool string_literal(const char *text) { return text != nullptr && text[0] == '"'; }

// The noted type of a variable row: a character variable other than a file used whole is
// fixchar.
int noted_type(const hv_view &v)
{
    // A character variable used whole names one character. As fixchar it makes p_addr_prefix take
    // that character's address instead of reading the expression as a pointer.
    if (char_type(v.type) && v.type != CFILETYPE && v.whole())
        return CFIXCHARTYPE;
    return v.type & ~0x80;
}

void address_line(const htab_note &n, bool desc)
{
    const hv_view &v = n.view;
    const char *prefix = p_addr_prefix(n.type, v.whole() ? 1 : 0, v.size, v.dims);
    // The items named here hold numbers, whose address is taken whatever the type. The others may
    // hold text or a pointer and go by their type.
    const bool by_value = desc ? !addr_item(n.item)
                               : (n.item == G_NUMBER || n.item == G_MESSAGE_LENGTH ||
                                  n.item == G_ROW_COUNT || n.item == G_SQLCODE);
    p_indent();
    if (by_value)
        p_gen_printf("_SQhtab[%d].hostaddr = (char *)&%s;\n", n.index, n.expr.c_str());
    else if (char_type(n.type))
        p_gen_printf("_SQhtab[%d].hostaddr = %s%s;\n", n.index, prefix, n.expr.c_str());
    else if (desc && lvarchar_form(n.type) && v.size == 0)
        p_gen_printf("_SQhtab[%d].hostaddr = (char *)%s;\n", n.index, n.expr.c_str());
    else
        p_gen_printf("_SQhtab[%d].hostaddr = %s(%s);\n", n.index, prefix, n.expr.c_str());
}

void close_htab()
{
    p_indent();
    // A row of zeros ends the table. The two steps back in indentation match the two made in
    // p_gen_htab_open.
    p_puts("{ 0, 0, 0, 0, 0, 0, 0, 0 }\n");
    p_gen_indent_n -= 2;
    p_gen_line();
    p_indent();
    p_puts("};\n");
    p_gen_indent_n -= 2;
}

void mt_table(bool diag)
{
    const int n = static_cast<int>(g_notes.size());
    if (n == 0)
        return;
    p_indent();
    // One entry more than the items is declared and the whole table is filled with zeros, so the
    // last entry ends it as the zero row does in the static form. Two items give three entries.
    p_gen_printf("vlm_hostvar_t _SQhtab[%d];\n", n + 1);
    p_indent();
    if (diag)
        p_gen_printf("byfill((char *) &_SQhtab, (sizeof(vlm_hostvar_t) * %d), 0);\n", n + 1);
    else
        p_gen_printf("byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * %d), 0);\n", n + 1);
}

} // namespace

void p_gen_htab_open()
{
    g_notes.clear();
    p_block_open();
    // Under -thread the table is declared only by the closing call, because its size is not known
    // until the items have been collected.
    if (p_thread != 0)
        return;
    p_indent();
    p_puts("static vlm_hostvar_t _SQhtab[] =\n");
    p_gen_indent_n += 2;
    p_indent();
    p_puts("{\n");
    p_gen_indent_n += 2;
    p_sync_lineno();
}

int p_desc_item_add(const char *word, const p_sym *sym, const char *expr, int type,
                    int32_t length, int index, int count_form)
{
    hv_view v;
    if (sym != nullptr) {
        v = view_of(sym, expr, 0);
        check_levels(v);
    }
    // p_desc_item is handed a private copy of the word, so the caller's text is not passed as a
    // writable buffer.
    std::string w = word != nullptr ? word : "";
    const int item = p_desc_item(type, w.data());
    if (item < 0) {
        p_error(-33006, expr);
        return -1;
    }
    // COUNT belongs only to the form that asks for it, and that form takes no other item; either
    // mismatch is -33049.
    if ((item == D_COUNT) != (count_form != 0)) {
        p_error(-33049, word);
        return -1;
    }
    htab_note n;
    n.expr = expr != nullptr ? expr : "";
    n.has_sym = sym != nullptr;
    n.view = v;
    n.item = item;
    // The index must be the item's row in the table, since the later assignments address the row
    // by it and not by their place in g_notes.
    n.index = index;
    n.length = length;
    const std::string text = n.expr;
    const int tl = static_cast<int>(text.size());
    if (sym != nullptr) {
        n.type = noted_type(v);
        if (sym->sy_typename != nullptr)
            n.tname = sym->sy_typename;
        if (sym->sy_typeowner != nullptr)
            n.towner = sym->sy_typeowner;
        if (named_coll(sym->sy_type) && sym->sy_srvtype != nullptr)
            n.named = sym->sy_srvtype;
    } else {
        n.type = type;
    }
    // The run-time form has nothing to write yet, so constants are noted here as well as
    // variables.
    if (p_thread != 0) {
        g_notes.push_back(n);
        return 0;
    }
    p_indent();
    if (sym != nullptr) {
        // The first field, the address, is 0 for a variable and is filled by address_line after
        // the table. A row for a constant is complete as written and is not noted.
        p_gen_printf("{ 0, %d, %d, ", item, type & ~0x80);
        if (dt_type(v.type)) {
            p_gen_printf("0, %d, 0", v.size);
        } else if (!v.whole() && v.ptrs != v.derefs) {
            if (v.type == CFIXCHARTYPE)
                p_error(-33201, name_of(v));
            p_puts("0, 0, 0");
        } else {
            const length_part l = length_of(v, false);
            p_gen_printf("%s, 0, 0", length_text(l, v).c_str());
        }
        g_notes.push_back(n);
    } else if (item == D_TYPE) {
        p_gen_printf("{ \"%s\", %d, 100, %d, 0, 0", text.c_str(), 1, tl);
    } else if (item == D_DATA || item == D_IDATA || item == D_EXTYPENAME ||
               item == D_EXTYPEOWNERNAME) {
        // A string literal brings its own quotes and is copied as it is, its length raised by one
        // for the null. Other constants are quoted here: 42 for D_DATA gives "42" with length 2 +
        // 1 = 3.
        if (string_literal(text.c_str()))
            p_gen_printf("{ %s, %d, 100, %d, 0, 0", text.c_str(), item, length + 1);
        else if (dt_type(type))
            p_gen_printf("{ \"%s\", %d, %d, %d, %d, 0", text.c_str(), item, type, tl, length);
        else
            p_gen_printf("{ \"%s\", %d, 100, %d, 0, 0", text.c_str(), item, tl + 1);
    } else if (item == D_NAME && string_literal(text.c_str())) {
        p_gen_printf("{ %s, %d, 100, %d, 0, 0", text.c_str(), item, length);
    } else if (item == D_NAME) {
        p_gen_printf("{ \"%s\", %d, 100, %d, 0, 0", text.c_str(), item, tl + 1);
    } else {
        p_gen_printf("{ \"%s\", %d, 100, %d, 0, 0", text.c_str(), item, tl);
    }
    // These two zeros complete the eight fields of a row, the same number as in the closing row.
    p_puts(", 0, 0 }, \n");
    return 0;
}

namespace {

void desc_assignments()
{
    for (const htab_note &n : g_notes) {
        const int t = n.view.type;
        if (lvarchar_form(t) || t == CVARBINARYTYPE || (t & 0xff) == 40) {
            // Only the variable at the front of the expression can be looked up, so rec.item is
            // cut to rec and p->x to p.
            std::string bare = n.expr.substr(0, n.expr.find_first_of(".-[("));
            if (p_sym_lookup(bare.c_str()) == nullptr) {
                // An unknown name costs the row its init call, but its address is still assigned.
                p_error(-33040, bare.c_str());
            } else if (!lvarchar_form(t) || n.view.size == 0) {
                p_indent();
                p_gen_printf("vlm_var_init(&%s);\n", n.expr.c_str());
            }
        }
        p_gen_line();
        address_line(n, true);
        // The type name is preferred to the server type, as in p_gen_bind_assign, and goes into a
        // different field.
        if (!n.tname.empty()) {
            p_indent();
            p_gen_printf("_SQhtab[%d].btname = \"%s\"; \n", n.index, n.tname.c_str());
            if (!n.towner.empty()) {
                p_indent();
                p_gen_printf("_SQhtab[%d].btownername = \"%s\"; \n", n.index, n.towner.c_str());
            }
        } else if (!n.named.empty()) {
            p_indent();
            p_gen_printf("_SQhtab[%d].cstr = \"%s\"; \n", n.index, n.named.c_str());
        }
    }
}

void mt_desc_binds()
{
    for (const htab_note &n : g_notes) {
        const int tl = static_cast<int>(n.expr.size());
        p_indent();
        if (n.has_sym) {
            const hv_view &v = n.view;
            p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[%d], %d, %d, ", n.index, n.item,
                         n.type);
            // The size of a datetime or interval comes before the length here, whereas the static
            // row has the length first.
            if (dt_type(v.type)) {
                p_gen_printf("%d, 0, 0);\n", v.size);
            } else if (!v.whole() && v.ptrs != v.derefs) {
                if (v.type == CFIXCHARTYPE)
                    p_error(-33201, name_of(v));
                p_puts("0, 0, 0);\n");
            } else if (v.type == CSTRINGTYPE && v.size == -1) {
                p_gen_printf("0, %d, 0 );\n", tl - 1);
            } else {
                const length_part l = length_of(v, false);
                if (l.kind == 1)
                    p_gen_printf("0, sizeof(%s), 0 );\n", n.expr.c_str());
                else
                    p_gen_printf("0, %d, 0 );\n", l.value);
            }
            // The bind call above passes 0 as the address, so the real one is set after it. In the
            // other order the call could undo the assignment.
            address_line(n, true);
        } else if (n.item == D_TYPE) {
            p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[%d], %d, 100, 0, %d, \"%s\");\n",
                         n.index, n.item, n.length, n.expr.c_str());
        } else if (n.item == D_DATA || n.item == D_IDATA || n.item == D_EXTYPENAME ||
                   n.item == D_EXTYPEOWNERNAME) {
            if (string_literal(n.expr.c_str()))
                p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, & _SQhtab[%d], %d, 100, 0, %d, %s);\n",
                             n.index, n.item, n.length + 1, n.expr.c_str());
            else if (dt_type(n.type))
                p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[%d], %d, %d, %d, %d, \"%s\");\n",
                             n.index, n.item, n.type, n.length, tl, n.expr.c_str());
            else
                p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[%d], %d, 100, 0, %d,\"%s\" );\n",
                             n.index, n.item, tl + 1, n.expr.c_str());
        } else if (n.item == D_NAME && string_literal(n.expr.c_str())) {
            p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[%d], %d, 100, 0, %d, %s );\n",
                         n.index, n.item, n.length, n.expr.c_str());
        } else {
            p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[%d], %d, 100, 0, %d, \"%s\" );\n",
                         n.index, n.item, tl, n.expr.c_str());
        }
    }
}

void desc_call(const char *fn, const char *name, const char *value)
{
    // Both branches must leave a complete _SQhtab behind, because the call below passes it to the
    // runtime.
    if (p_thread != 0) {
        mt_table(false);
        mt_desc_binds();
    } else {
        close_htab();
        desc_assignments();
    }
    p_gen_line();
    p_indent();
    // Without a value number -1 is passed, and the flag after the table tells whether the X/Open
    // option is on.
    p_gen_printf("%s%s(TARNINTVERSION, %s, %s, _SQhtab, %d%s);\n", fn, p_gen_tcb(), name,
                 value != nullptr && value[0] != '\0' ? value : "-1", p_xopen != 0 ? 1 : 0,
                 p_gen_ctxarg());
    // The notes are dropped once written; then p_block_close adds the WHENEVER tests, so they
    // follow the call they test.
    g_notes.clear();
    p_block_close();
}

} // namespace

// GET and SET write the same table and differ only in the runtime function called.
void p_gen_desc_get(const char *name, const char *value) { desc_call("sqli_desc_get", name, value); }

void p_gen_desc_set(const char *name, const char *value) { desc_call("sqli_desc_set", name, value); }

int p_diag_item_add(const char *word, const p_sym *sym, const char *expr, int type, int index,
                    int stmt_info)
{
    // A variable is required here, since view_of reads the symbol; constants have no row form in
    // this table.
    hv_view v = view_of(sym, expr, 0);
    check_levels(v);
    std::string w = word != nullptr ? word : "";
    const int item = p_diag_item(type, w.data());
    if (item < 0) {
        p_error(-33006, expr);
        return -1;
    }
    const bool stmt_item = item == G_NUMBER || item == G_MORE || item == G_ROW_COUNT;
    // Number, more and row count belong to the statement form and the other items to the exception
    // form, so an item in the wrong one is -33049.
    if (stmt_item != (stmt_info != 0)) {
        p_error(-33049, word);
        return -1;
    }
    htab_note n;
    n.expr = v.expr;
    n.has_sym = true;
    n.view = v;
    n.item = item;
    n.index = index;
    const bool whole_char = char_type(v.type) && v.whole();
    n.type = whole_char ? CFIXCHARTYPE : (type & ~0x80);
    const bool mismatch = !v.whole() && v.ptrs != v.derefs;
    if (mismatch && v.type == CFIXCHARTYPE)
        p_error(-33201, name_of(v));
    // A missing size is looked up from the symbol, but a character variable used whole is one
    // character, whatever its array holds.
    int32_t size = v.size != 0 ? v.size : p_sym_size(sym);
    if (whole_char)
        size = 1;
    // The length is kept as text because it may be a number or a sizeof: a whole character gives
    // 1, a pointer not followed 0, an int n sizeof(n).
    std::string len;
    if (mismatch)
        len = "0";
    else if (char_type(v.type) && size > 0)
        len = std::to_string(size);
    else
        len = "sizeof(" + v.expr + ")";
    n.length = 0;
    n.tname = len;   // the length text, kept for the run-time form
    if (p_thread != 0) {
        g_notes.push_back(n);
        return 0;
    }
    p_indent();
    // The item is written one higher than p_diag_item returns it, so G_NUMBER appears as 1. The
    // run-time form adds the same one.
    p_gen_printf("{ 0, %d, %d, %s, 0, 0, 0, 0 },\n", item + 1, n.type, len.c_str());
    g_notes.push_back(n);
    return 0;
}

void p_gen_diag_get(const char *exception)
{
    if (p_thread != 0) {
        // The order is table, then for each item its bind call and its address, because the bind
        // call is again given 0 for the address.
        mt_table(true);
        for (const htab_note &n : g_notes) {
            p_indent();
            p_gen_printf("sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[%d], %d, %d, 0, %s, 0);\n",
                         n.index, n.item + 1, n.type, n.tname.c_str());
            address_line(n, false);
        }
    } else {
        close_htab();
        for (const htab_note &n : g_notes)
            address_line(n, false);
    }
    p_gen_line();
    p_indent();
    // With no exception number -1 is passed, as for a descriptor without a value.
    p_gen_printf("sqli_diag_get%s(TARNINTVERSION, _SQhtab, %s%s);\n", p_gen_tcb(),
                 exception != nullptr && exception[0] != '\0' ? exception : "-1", p_gen_ctxarg());
    g_notes.clear();
    // GET DIAGNOSTICS reports on the statement before it: no WHENEVER tests.
    p_gen_line();
    p_indent();
    p_puts("}\n");
    // The brace is written here by hand, so the flag and the indentation must be put back just as
    // p_block_close does; otherwise the next statement would open no block.
    p_gen_block_open = 0;
    p_gen_indent_n -= 2;
}
