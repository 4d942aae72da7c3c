// The host-variable symbol table (host_symbols.h) and the lexer's host-variable check.
#include "host_symbols.h"

#include "sql_lexer.h"
#include "tarnc.h"

#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "sqltypes.h"

#include <cstdio>
#include <cstring>

// Keeps the host variables, typedefs, structure tags and cursor names of a source, and answers the
// lexer's questions about them. A declaration first appends an entry with type -1, and a settype
// call then fills in the untyped entries at the tail of the list. Scopes share one symbol list and
// one typedef list: opening a scope records the tails, and closing it frees what was added after
// them. A use of a variable in a statement copies its entry to the input or output list, sharing
// the member list but owning its texts. The state is global, so p_symtab_reset has to run between
// sources.
p_symlist p_symbols = {};
p_symlist p_typedefs = {};
p_symlist p_tags = {};
p_symlist p_members = {};
p_symlist p_hv_inputs = {};
p_symlist p_hv_outputs = {};
p_symlist p_decl_pendlist = {};
// Counts open scopes even past P_SCOPE_MAX, where no hs_scopes record is made, so that opens and
// closes still pair up.
int16_t p_scope_depth = 0;
int16_t p_struct_depth = 0;
int16_t p_storage_class = 0;
p_descref p_using_desc = {};
p_descref p_into_desc = {};
p_sym *p_cur_hv = nullptr;
p_sym *p_cur_struct = nullptr;
// New names go in at the front, so searches and dumps meet the newest first.
p_cname *p_cnames = nullptr;

namespace {

// What p_scope_open saves: the tail and count of the symbol list, and the whole typedef list head,
// so that p_scope_close can cut both lists back.
struct hs_scope {
    p_sym *sym_last;
    int sym_count;
    p_symlist tds;
};
hs_scope hs_scopes[P_SCOPE_MAX];
// Structures set aside while a nested one is declared, outermost first. The entries belong to
// other lists and are not freed from here.
p_sym *hs_structs[P_STRUCT_MAX];
p_sym *hs_defining = nullptr;   // the structure whose members are being declared
int hs_name_count = 0;

bool hs_chartype(int t)
{
    return t == CCHARTYPE || t == CSTRINGTYPE || t == CFIXCHARTYPE || t == CVARCHARTYPE ||
           t == CFILETYPE || t == CLVARCHARTYPE;
}

// Null and empty text both give null, so a null type text on an entry means that none was given.
char *hs_copy(const char *text)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    const size_t n = std::strlen(text);
    auto *c = static_cast<char *>(p_zalloc(n + 1));
    if (c != nullptr)
        std::memcpy(c, text, n + 1);
    return c;
}

// The entry block: the fixed part, the name and the indicator name.
p_sym *hs_new(const char *name, const char *indname)
{
    const size_t nl = std::strlen(name != nullptr ? name : "") + 1;
    const size_t il = indname != nullptr ? std::strlen(indname) + 1 : 0;
    auto *e = static_cast<p_sym *>(p_zalloc(sizeof(p_sym) + nl + il));
    if (e == nullptr)
        return nullptr;
    char *at = reinterpret_cast<char *>(e + 1);
    std::memcpy(at, name != nullptr ? name : "", nl);
    e->sy_name = at;
    if (indname != nullptr) {
        std::memcpy(at + nl, indname, il);
        e->sy_indname = at + nl;
    }
    return e;
}

// Overwrites both links, so an entry that is still on another list must go through hs_unlink
// first.
void hs_append(p_symlist *l, p_sym *e)
{
    e->sy_prev = l->last;
    e->sy_next = nullptr;
    if (l->last != nullptr)
        l->last->sy_next = e;
    else
        l->first = e;
    l->last = e;
    ++l->count;
}

void hs_unlink(p_symlist *l, p_sym *e)
{
    if (e->sy_prev != nullptr)
        e->sy_prev->sy_next = e->sy_next;
    else
        l->first = e->sy_next;
    if (e->sy_next != nullptr)
        e->sy_next->sy_prev = e->sy_prev;
    else
        l->last = e->sy_prev;
    e->sy_next = e->sy_prev = nullptr;
    --l->count;
}

void hs_free(p_sym *e);

void hs_free_chain(p_sym *first)
{
    while (first != nullptr) {
        p_sym *next = first->sy_next;
        hs_free(first);
        first = next;
    }
}

// Leaves sy_members alone, because copies and variables share the list with the type that made it;
// hs_free_typedef decides when the members go.
void hs_free(p_sym *e)
{
    crtv_free(e->sy_typename);
    crtv_free(e->sy_typeowner);
    crtv_free(e->sy_srvtype);
    if (e->sy_indsym != nullptr)
        hs_free(e->sy_indsym);
    crtv_free(e);
}

// A typedef entry going out of scope: a structure or union made here frees its members.
void hs_free_typedef(p_sym *e)
{
    // A null sy_typedef marks the entry that owns its members. A typedef made from another
    // structure type points at its source and only borrows the list, so freeing it there too would
    // free the members twice.
    if ((e->sy_type == -2 || e->sy_type == -4) && e->sy_typedef == nullptr)
        hs_free_chain(e->sy_members);
    hs_free(e);
}

void hs_set_texts(p_sym *e, const char *tname, const char *towner, const char *srvtype)
{
    e->sy_typename = hs_copy(tname);
    // An owner is kept only along with a type name.
    e->sy_typeowner = e->sy_typename != nullptr ? hs_copy(towner) : nullptr;
    e->sy_srvtype = hs_copy(srvtype);
    if (e->sy_srvtype != nullptr)
        p_strip_lvarchar_sizes(e->sy_srvtype);
}

void hs_dump_scope(const p_sym *from)
{
    if (p_in_predefs || p_dump_on("symbols") == 0)
        return;
    // Runs after p_scope_close has lowered the depth, so 1 is added to print the level being
    // closed: the first scope opened shows as 1.
    std::printf("symbols %d:", p_scope_depth + 1);
    for (const p_sym *e = from; e != nullptr; e = e->sy_next)
        std::printf(" %s(%d %ld %d %d)", e->sy_name, e->sy_type,
                    static_cast<long>(p_sym_size(e)), e->sy_dims, e->sy_ptrs);
    std::printf("\n");
}

// Makes a statement's own copy of an entry. p_sym_copytype does not carry members or the parameter
// flag, so they are set here; the texts are duplicated because hs_free releases them with each
// entry. If the indicator's entry cannot be made, the copy is still listed, with sy_indsym null.
p_sym *hs_list_copy(p_symlist *l, const char *name, const p_sym *entry, const char *indname,
                    const p_sym *indentry)
{
    p_sym *c = hs_new(name, indname);
    if (c == nullptr)
        return nullptr;
    p_sym_copytype(c, entry);
    c->sy_members = entry->sy_members;
    c->sy_param = entry->sy_param;
    hs_set_texts(c, entry->sy_typename, entry->sy_typeowner, entry->sy_srvtype);
    if (indentry != nullptr) {
        c->sy_indsym = hs_new(indname != nullptr ? indname : indentry->sy_name, nullptr);
        if (c->sy_indsym != nullptr)
            p_sym_copytype(c->sy_indsym, indentry);
    }
    hs_append(l, c);
    return c;
}

int hs_set_desc(p_descref *d, const char *name, int kind)
{
    // The kind is set and the name emptied before the length check, so after a -1 the descriptor
    // holds the new kind with an empty name.
    d->kind = kind;
    d->name[0] = '\0';
    if (name == nullptr)
        return 0;
    const size_t n = std::strlen(name);
    if (n > static_cast<size_t>(P_DESC_NAME_MAX)) {
        p_error(-33025, name);
        return -1;
    }
    std::memcpy(d->name, name, n + 1);
    return 0;
}

// ---- statement and cursor names -----------------------------------------------------

size_t hs_name_limit() { return crtv_getenv("BE_VERSION_7") != nullptr ? 18 : 128; }

// Folds ASCII letters alone, whatever the locale, so other bytes compare as they stand.
char hs_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares a name in its compare form (folded or not) with an entry's text.
int hs_name_cmp(const char *name, bool fold, const p_cname *e, size_t n)
{
    const char *t = e->cn_name;
    for (size_t i = 0; i < n; ++i) {
        char a = name[i];
        char b = t[i];
        if (fold)
            a = hs_lower(a);
        if (e->cn_fold != 0)
            b = hs_lower(b);
        if (a != b)
            return 1;
        if (a == '\0')
            return 0;
    }
    return 0;
}

bool hs_equal(const char *name, bool fold, const p_cname *e)
{
    return hs_name_cmp(name, fold, e, static_cast<size_t>(-1)) == 0;
}

p_cname *hs_find(const char *name, bool fold, int kind)
{
    // Kind 2 matches entries of either kind stored under the name; the newest match wins.
    for (p_cname *e = p_cnames; e != nullptr; e = e->cn_next)
        if ((kind == 2 || e->cn_kind == kind) && hs_equal(name, fold, e))
            return e;
    return nullptr;
}

bool hs_name_ok(const char *name, bool *fold)
{
    const size_t n = std::strlen(name);
    // Allows 128 bytes for a plain name and 130 for a quoted one, whose two quotes are part of the
    // text. On failure the fold flag is left unset.
    if (n >= (name[0] == '"' ? 131U : 129U)) {
        p_error(-33025, name);
        return false;
    }
    *fold = name[0] != '"' && p_ls.ls_foldname != 0;
    return true;
}

bool hs_local_too_long(const char *name)
{
    return p_local != 0 && hs_name_limit() < static_cast<size_t>(p_localpfx_len) + std::strlen(name);
}

p_cname *hs_name_new(const char *name, bool fold, int kind, int declared)
{
    const size_t limit = hs_name_limit();
    if (p_local != 0) {
        // With -local the file prefix uses up part of the limit, and names must differ within what
        // remains. With a limit of 18 and a prefix of 7, keep is 11, so two different names that
        // agree in their first 11 bytes are reported. The same name under another kind is passed
        // over by hs_equal. The new name is still added after the error.
        const size_t keep = limit > static_cast<size_t>(p_localpfx_len)
                                ? limit - static_cast<size_t>(p_localpfx_len)
                                : 0;
        for (const p_cname *e = p_cnames; e != nullptr; e = e->cn_next)
            if (!hs_equal(name, fold, e) && hs_name_cmp(name, fold, e, keep) == 0) {
                p_error(-33066, name, e->cn_name);
                break;
            }
    }
    const size_t n = std::strlen(name);
    auto *e = static_cast<p_cname *>(p_zalloc(sizeof(p_cname)));
    char *copy = static_cast<char *>(p_zalloc(n + 1));
    char *folded = static_cast<char *>(p_zalloc(n + 1));
    // Room for two bytes per name byte plus 4, and at least 2 * 128 + 4 = 260 bytes.
    char *ctext = static_cast<char *>(p_zalloc(2 * (n > 128 ? n : 128) + 4));
    // One test covers all four blocks, so a failure of one releases those that were obtained.
    if (e == nullptr || copy == nullptr || folded == nullptr || ctext == nullptr) {
        crtv_free(e);
        crtv_free(copy);
        crtv_free(folded);
        crtv_free(ctext);
        return nullptr;
    }
    std::memcpy(copy, name, n + 1);
    // Runs to n inclusive to carry the terminator. The folded text serves only to build cn_ctext;
    // cn_name keeps the spelling as written.
    for (size_t i = 0; i <= n; ++i)
        folded[i] = fold ? hs_lower(name[i]) : name[i];
    if (p_local != 0)
        p_local_name(folded, ctext);
    else
        p_c_string(folded, ctext);
    crtv_free(folded);
    e->cn_name = copy;
    e->cn_ctext = ctext;
    e->cn_number = ++hs_name_count;   // the first name is _Cn1
    e->cn_kind = kind;
    e->cn_declared = declared;
    e->cn_fold = fold ? 1 : 0;
    e->cn_next = p_cnames;
    p_cnames = e;
    if (hs_local_too_long(name))
        p_warning(-33065, name);
    return e;
}

}   // namespace

// ---- scopes -------------------------------------------------------------------------

void p_scope_open()
{
    if (p_scope_depth < P_SCOPE_MAX) {
        hs_scope &s = hs_scopes[p_scope_depth];
        s.sym_last = p_symbols.last;
        s.sym_count = p_symbols.count;
        s.tds = p_typedefs;
        // Counts are per scope: they restart at 0 while the lists themselves run on, and
        // p_scope_close puts the outer counts back.
        p_symbols.count = 0;
        p_typedefs.count = 0;
    } else {
        p_error(-33026, P_SCOPE_MAX);
    }
    ++p_scope_depth;
}

void p_scope_close()
{
    if (p_scope_depth == 0) {
        p_error(-33204);
        return;
    }
    --p_scope_depth;
    // This scope was opened past the limit and has no record. Its entries stay on the lists until
    // the innermost recorded scope closes.
    if (p_scope_depth > P_SCOPE_MAX - 1)
        return;
    const hs_scope &s = hs_scopes[p_scope_depth];
    // A null sym_last means the list was empty when the scope opened, so every entry now on it
    // belongs to the scope.
    p_sym *inner = s.sym_last != nullptr ? s.sym_last->sy_next : p_symbols.first;
    hs_dump_scope(inner);
    // Must come before the entries are freed, or the lexer's current variable would point into
    // released memory.
    if (p_cur_hv != nullptr && p_cur_hv->sy_scope > p_scope_depth)
        p_cur_hv = p_cur_struct = nullptr;
    hs_free_chain(inner);
    // The surviving tail still points at the first freed entry, so its link is cut. The typedef
    // list gets the same treatment below.
    if (s.sym_last != nullptr)
        s.sym_last->sy_next = nullptr;
    else
        p_symbols.first = nullptr;
    p_symbols.last = s.sym_last;
    p_symbols.count = s.sym_count;

    p_sym *tdinner = s.tds.last != nullptr ? s.tds.last->sy_next : p_typedefs.first;
    while (tdinner != nullptr) {
        p_sym *next = tdinner->sy_next;
        hs_free_typedef(tdinner);
        tdinner = next;
    }
    p_typedefs = s.tds;
    if (p_typedefs.last != nullptr)
        p_typedefs.last->sy_next = nullptr;
}

// ---- declarations -------------------------------------------------------------------

p_sym *p_sym_declare(const char *name)
{
    const p_sym *old = p_sym_lookup(name);
    // A repeat in the same scope is warned about but still added, and p_sym_lookup then finds the
    // newer entry. An earlier entry with storage class 3 gives no warning.
    if (old != nullptr && old->sy_scope == p_scope_depth && old->sy_storage != 3)
        p_warning(-33011, name);
    p_sym *e = hs_new(name, nullptr);
    if (e == nullptr)
        return nullptr;
    // Type -1 marks the entry as waiting for p_sym_settype.
    e->sy_type = -1;
    e->sy_scope = p_scope_depth;
    e->sy_storage = p_storage_class;
    hs_append(&p_symbols, e);
    return e;
}

namespace {

void hs_settype(p_sym *e, int type, p_sym *td, int32_t size, int prec, int scale, int dims,
                int nmembers, int ptrs, const char *tname, const char *towner,
                const char *srvtype)
{
    // A type of 0 or below is resolved through the typedef, while the size is stored as given and
    // p_sym_size looks along the chain when it is 0. Dimensions and pointers add up: one dimension
    // on the variable and one on its typedef make 2.
    e->sy_type = static_cast<int16_t>(p_sym_basetype(type, td));
    e->sy_typedef = td;
    e->sy_size = size;
    e->sy_prec = static_cast<int16_t>(prec);
    e->sy_scale = static_cast<int16_t>(scale);
    e->sy_nmembers = static_cast<int16_t>(nmembers);
    e->sy_dims = static_cast<int16_t>(dims + (td != nullptr ? td->sy_dims : 0));
    e->sy_ptrs = static_cast<int16_t>(ptrs + (td != nullptr ? td->sy_ptrs : 0));
    e->sy_subsused = e->sy_derefsused = 0;
    hs_set_texts(e, tname, towner, srvtype);
}

}   // namespace

void p_sym_settype(int type, p_sym *td, int32_t size, int prec, int scale, int dims,
                   int nmembers, int ptrs, const char * /*sizetext*/, const char *tname,
                   const char *towner, const char *srvtype)
{
    // Walks back from the tail and stops at the first typed entry, so names declared in a row take
    // one type together.
    for (p_sym *e = p_symbols.last; e != nullptr && e->sy_type == -1; e = e->sy_prev)
        hs_settype(e, type, td, size, prec, scale, dims, nmembers, ptrs, tname, towner,
                   srvtype);
}

p_sym *p_typedef_declare(const char *name, int type, p_sym *source, int32_t size, int prec,
                         int scale, int dims, int nmembers)
{
    // Looks through all open scopes, so an inner scope cannot redefine an outer typedef's name.
    if (p_is_typedef(name) != 0) {
        p_error(-33050, name);
        return nullptr;
    }
    p_sym *e = nullptr;
    p_sym *tag = type == -2 ? p_tag_lookup(name) : nullptr;
    // The tag's own entry moves to the typedef list instead of being copied, so pointers already
    // taken to it stay valid. Its fields are kept and the other arguments are not used.
    if (tag != nullptr) {
        hs_unlink(&p_tags, tag);
        hs_append(&p_typedefs, tag);
        e = tag;
    } else {
        e = hs_new(name, nullptr);
        if (e == nullptr)
            return nullptr;
        if (source != nullptr) {
            p_sym_copytype(e, source);
            // Links past the source to the source's own typedef when it has one. The link is never
            // null here, which also tells hs_free_typedef that the members are borrowed.
            e->sy_typedef = source->sy_typedef != nullptr ? source->sy_typedef : source;
            e->sy_members = source->sy_members;
            e->sy_size = size;
            e->sy_dims = static_cast<int16_t>(e->sy_dims + dims);
        } else {
            e->sy_type = static_cast<int16_t>(type);
            e->sy_size = size;
            e->sy_prec = static_cast<int16_t>(prec);
            e->sy_scale = static_cast<int16_t>(scale);
            e->sy_nmembers = static_cast<int16_t>(nmembers);
            e->sy_dims = static_cast<int16_t>(dims);
        }
        hs_append(&p_typedefs, e);
    }
    e->sy_scope = p_scope_depth;
    // Character types may have one dimension more, for the string length: char[5][20] passes with
    // 2, while int[3][4] is warned about.
    if (e->sy_dims > (hs_chartype(e->sy_type) ? 2 : 1))
        p_warning(-33207, name);
    return e;
}

p_sym *p_tag_declare(const char *name, int type, int32_t size, int prec, int scale,
                     int nmembers, int dims, int /*reserved*/)
{
    // A known tag comes back unchanged and the other arguments are ignored, so repeated mentions
    // of a structure share one entry.
    p_sym *e = p_tag_lookup(name);
    if (e != nullptr)
        return e;
    e = hs_new(name, nullptr);
    if (e == nullptr)
        return nullptr;
    e->sy_type = static_cast<int16_t>(type);
    e->sy_size = size;
    e->sy_prec = static_cast<int16_t>(prec);
    e->sy_scale = static_cast<int16_t>(scale);
    e->sy_nmembers = static_cast<int16_t>(nmembers);
    e->sy_dims = static_cast<int16_t>(dims);
    hs_append(&p_tags, e);
    return e;
}

p_sym *p_member_declare(const char *name, p_sym *structure)
{
    // Looks only at the structure being declared, as p_struct_push has set the enclosing one's
    // members aside.
    if (p_sym_find(name, p_members.first) != nullptr) {
        p_error(-33009, name);
        return nullptr;
    }
    p_sym *e = hs_new(name, nullptr);
    if (e == nullptr)
        return nullptr;
    e->sy_type = -1;
    e->sy_scope = p_scope_depth;
    e->sy_owner = structure;
    hs_defining = structure;
    hs_append(&p_members, e);
    return e;
}

int p_member_settype(int type, p_sym *td, int32_t size, int prec, int scale, int dims,
                     int nmembers, int ptrs, const char * /*sizetext*/, const char *tname,
                     const char *towner, const char *srvtype)
{
    // Refuses a structure that contains itself by value, directly or through an enclosing
    // structure still open on the stack. The match is by name: a member of type node inside node
    // fails, while a pointer to node passes. On -1 the members are left untyped.
    if (td != nullptr && ptrs == 0) {
        bool self = hs_defining != nullptr && std::strcmp(hs_defining->sy_name, td->sy_name) == 0;
        for (int i = 0; !self && i < p_struct_depth && i < P_STRUCT_MAX; ++i)
            self = hs_structs[i] != nullptr && std::strcmp(hs_structs[i]->sy_name, td->sy_name) == 0;
        if (self) {
            p_error(-33014, td->sy_name);
            return -1;
        }
    }
    for (p_sym *e = p_members.last; e != nullptr && e->sy_type == -1; e = e->sy_prev)
        hs_settype(e, type, td, size, prec, scale, dims, nmembers, ptrs, tname, towner,
                   srvtype);
    return 0;
}

void p_struct_push(p_sym *entry)
{
    if (p_struct_depth >= P_STRUCT_MAX) {
        p_error(-33027, P_STRUCT_MAX);
        return;
    }
    hs_structs[p_struct_depth++] = entry;
    // The members declared so far are parked in the entry itself, leaving p_members empty for the
    // nested structure. p_struct_pop takes them up again.
    entry->sy_members = p_members.first;
    entry->sy_nmembers = static_cast<int16_t>(p_members.count);
    p_members = {};
    hs_defining = nullptr;
}

void p_struct_attach(p_sym *entry)
{
    // Ownership of the list passes to the entry; p_members is emptied so that p_symtab_reset does
    // not free the same members again.
    entry->sy_members = p_members.first;
    entry->sy_nmembers = static_cast<int16_t>(p_members.count);
    p_members = {};
}

p_sym *p_struct_pop()
{
    if (p_struct_depth == 0) {
        p_members = {};
        hs_defining = nullptr;
        return nullptr;
    }
    p_sym *e = hs_structs[--p_struct_depth];
    hs_structs[p_struct_depth] = nullptr;
    // Drops the current list without freeing it, so a finished inner structure has to be attached
    // before the pop.
    p_members = {};
    p_members.first = e->sy_members;
    p_members.count = e->sy_nmembers;
    // The entry keeps only the head and the count, so the tail is found by walking; hs_append
    // needs it for the next member.
    p_members.last = e->sy_members;
    while (p_members.last != nullptr && p_members.last->sy_next != nullptr)
        p_members.last = p_members.last->sy_next;
    hs_defining = e;
    return e;
}

p_sym *p_pending_add(const p_sym *entry)
{
    if (entry == nullptr)
        return nullptr;
    p_sym *c = hs_list_copy(&p_decl_pendlist, entry->sy_name, entry, nullptr, nullptr);
    if (c != nullptr) {
        // Kept as declared: the copy is the variable itself, not a reference to it.
        c->sy_type = entry->sy_type;
        c->sy_size = entry->sy_size;
        c->sy_storage = entry->sy_storage;
    }
    return c;
}

void p_note_typed_coll(const p_sym *entry) { p_pending_add(entry); }

// ---- lookups ------------------------------------------------------------------------

p_sym *p_sym_lookup(const char *name)
{
    // Searches from the tail, so a variable of an inner scope hides an outer one of the same name.
    for (p_sym *e = p_symbols.last; e != nullptr; e = e->sy_prev)
        if (std::strcmp(e->sy_name, name) == 0)
            return e;
    return nullptr;
}

p_sym *p_typedef_lookup(const char *name)
{
    for (p_sym *e = p_typedefs.last; e != nullptr; e = e->sy_prev)
        if (std::strcmp(e->sy_name, name) == 0)
            return e;
    return nullptr;
}

p_sym *p_tag_lookup(const char *name) { return p_sym_find(name, p_tags.first); }

int p_is_typedef(const char *name) { return p_typedef_lookup(name) != nullptr ? 1 : 0; }

p_sym *p_sym_find(const char *name, p_sym *first)
{
    for (p_sym *e = first; e != nullptr; e = e->sy_next)
        if (std::strcmp(e->sy_name, name) == 0)
            return e;
    return nullptr;
}

int p_sym_basetype(int type, const p_sym *td)
{
    // Types of 0 and below defer to the typedef. A structure whose chain holds only -2 runs to the
    // end and stays -2.
    while (type <= 0 && td != nullptr) {
        type = td->sy_type;
        td = td->sy_typedef;
    }
    return type;
}

namespace {

// The first nonzero value of a field along the entry's typedef chain.
template <typename T> T hs_inherited(const p_sym *e, T p_sym::*field)
{
    // Zero stands for not set: a variable of size 0 whose typedef has size 20 yields 20, and 0
    // comes back when nothing along the chain is set.
    while (e->*field == 0 && e->sy_typedef != nullptr)
        e = e->sy_typedef;
    return e->*field;
}

} // namespace

int32_t p_sym_size(const p_sym *e)
{
    return hs_inherited(e, &p_sym::sy_size);
}

int p_sym_dims(const p_sym *e)
{
    return hs_inherited(e, &p_sym::sy_dims);
}

int p_sym_ptrs(const p_sym *e)
{
    return hs_inherited(e, &p_sym::sy_ptrs);
}

int p_sym_arrlen(const p_sym *e)
{
    return hs_inherited(e, &p_sym::sy_arrlen);
}

p_sym *p_sym_memberlist(const p_sym *e)
{
    while (e != nullptr && e->sy_members == nullptr)
        e = e->sy_typedef;
    return e != nullptr ? e->sy_members : nullptr;
}

// Copies the type for use as a reference, so a character type is adjusted to the part the
// reference names. Members, storage class, parameter flag and texts are left for the caller.
void p_sym_copytype(p_sym *to, const p_sym *from)
{
    to->sy_type = from->sy_type;
    to->sy_size = from->sy_size;
    to->sy_typedef = from->sy_typedef;
    to->sy_prec = from->sy_prec;
    to->sy_scale = from->sy_scale;
    to->sy_dims = from->sy_dims;
    to->sy_ptrs = from->sy_ptrs;
    to->sy_arrlen = from->sy_arrlen;
    to->sy_nmembers = from->sy_nmembers;
    to->sy_subsused = from->sy_subsused;
    to->sy_derefsused = from->sy_derefsused;
    to->sy_scope = from->sy_scope;
    if (!hs_chartype(to->sy_type))
        return;
    // The size lives in the typedef alone, so the copy takes the resolved type and that size and
    // no longer depends on the chain for them.
    if (from->sy_typedef != nullptr && from->sy_size == 0 && from->sy_ptrs == 0) {
        to->sy_type = static_cast<int16_t>(p_sym_basetype(from->sy_typedef->sy_type,
                                                          from->sy_typedef->sy_typedef));
        to->sy_size = p_sym_size(from);
    } else if (to->sy_type != CFILETYPE &&
               from->sy_ptrs + from->sy_dims == from->sy_derefsused + from->sy_subsused) {
        to->sy_type = CFIXCHARTYPE;
        to->sy_size = 1;
    }
}

// ---- statement lists ----------------------------------------------------------------

p_sym *p_hv_add_input(const char *name, const p_sym *entry, const char *indname,
                      const p_sym *indentry)
{
    // An input without a symbol entry is still bound, as a string with size -1. An output without
    // one is refused by p_hv_add_output.
    if (entry != nullptr)
        return hs_list_copy(&p_hv_inputs, name, entry, indname, indentry);
    p_sym *c = hs_new(name, indname);
    if (c == nullptr)
        return nullptr;
    c->sy_type = CSTRINGTYPE;
    c->sy_size = -1;
    c->sy_scope = p_scope_depth;
    hs_append(&p_hv_inputs, c);
    return c;
}

p_sym *p_hv_add_output(const char *name, const p_sym *entry, const char *indname,
                       const p_sym *indentry)
{
    if (entry == nullptr)
        return nullptr;
    // Warns when neither the parameter nor its typedefs give a size for the buffer; the output is
    // added all the same.
    if (hs_chartype(entry->sy_type) && p_sym_size(entry) == 0 && entry->sy_param != 0)
        p_warning(-33208, name);
    return hs_list_copy(&p_hv_outputs, name, entry, indname, indentry);
}

void p_hvlist_clear(p_symlist *list)
{
    hs_free_chain(list->first);
    *list = {};
}

int p_set_using_desc(const char *name, int kind) { return hs_set_desc(&p_using_desc, name, kind); }

int p_set_into_desc(const char *name, int kind) { return hs_set_desc(&p_into_desc, name, kind); }

void p_clear_descs()
{
    p_using_desc = {};
    p_into_desc = {};
}

// ---- statement and cursor names -----------------------------------------------------

p_cname *p_name_lookup(const char *name, int kind)
{
    bool fold = false;
    if (name == nullptr || !hs_name_ok(name, &fold))
        return nullptr;
    p_cname *e = hs_find(name, fold, kind);
    if (e != nullptr) {
        if (hs_local_too_long(name))
            p_warning(-33065, name);
        return e;
    }
    return hs_name_new(name, fold, kind == 2 ? 0 : kind, 0);
}

// Unlike p_name_lookup, this reports nothing and enters nothing; a name too long is simply not
// found.
p_cname *p_name_find(const char *name, int kind)
{
    if (name == nullptr || std::strlen(name) >= (name[0] == '"' ? 131U : 129U))
        return nullptr;
    return hs_find(name, name[0] != '"' && p_ls.ls_foldname != 0, kind);
}

p_cname *p_name_declare(const char *name, int kind)
{
    bool fold = false;
    if (name == nullptr || !hs_name_ok(name, &fold))
        return nullptr;
    p_cname *e = hs_find(name, fold, kind);
    if (e == nullptr)
        return hs_name_new(name, fold, kind == 2 ? 0 : kind, 1);
    // An entry made by an earlier use has cn_declared 0 and is just marked, keeping its number. A
    // second declaration is a warning for kind 1 and an error otherwise, and the entry is returned
    // in both cases.
    if (e->cn_declared != 0) {
        if (kind == 1)
            p_warning(-33071, name);
        else
            p_error(-33055, name);
    }
    e->cn_declared = 1;
    return e;
}

// ---- lvarchar sizes -----------------------------------------------------------------

void p_strip_lvarchar_sizes(char *text)
{
    static const char word[] = "lvarchar";
    const size_t wl = sizeof word - 1;
    size_t at = 0;
    for (;;) {
        const char *hit = nullptr;
        for (size_t i = at; text[i] != '\0'; ++i) {
            size_t k = 0;
            while (k < wl && text[i + k] != '\0' && hs_lower(text[i + k]) == word[k])
                ++k;
            if (k == wl) {
                hit = text + i;
                break;
            }
        }
        if (hit == nullptr)
            return;
        char *end = const_cast<char *>(hit) + wl;
        char *p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != '(')
            return;
        ++p;
        while (*p == ' ' || *p == '\t' || (*p >= '0' && *p <= '9'))
            ++p;
        if (*p != ')')
            return;
        ++p;
        // The ranges overlap, hence memmove; the 1 added moves the terminator as well. The search
        // then goes on just after the word kept.
        std::memmove(end, p, std::strlen(p) + 1);
        at = static_cast<size_t>(end - text);
    }
}

// ---- the lexer's check and the end of a source --------------------------------------

int p_lex_hvcheck(int token)
{
    // Names inside a subscript are skipped so that the index in s[i].a does not replace s as the
    // current structure.
    if (p_ls.ls_insubscript != 0)
        return 1;
    if (p_sqscb == nullptr || (token != IDENTIFIER && p_sqscb->sc_ident[0] == '\0'))
        return 1;
    const char *name = p_sqscb->sc_ident;
    if (p_ls.ls_member == 0) {
        p_cur_hv = p_sym_lookup(name);
        if (p_cur_hv != nullptr && (p_cur_hv->sy_type == -2 || p_cur_hv->sy_type == -4)) {
            p_ls.ls_isstruct = 1;
            p_cur_struct = p_cur_hv;
            return 0;
        }
        return 1;
    }
    p_sym *m = p_cur_struct != nullptr ? p_sym_find(name, p_sym_memberlist(p_cur_struct)) : nullptr;
    if (m == nullptr)
        return 1;
    // The member becomes the current structure too, so for s.a.b the name b is looked up among the
    // members of a.
    p_cur_hv = p_cur_struct = m;
    p_ls.ls_member = 0;
    return 0;
}

void p_write_names(std::FILE *out)
{
    for (const p_cname *n = p_cnames; n != nullptr; n = n->cn_next)
        std::fprintf(out, "names %d: %s kind=%d declared=%d %s\n", n->cn_number, n->cn_name,
                     n->cn_kind, n->cn_declared, n->cn_ctext != nullptr ? n->cn_ctext : "");
}

void p_dump_names()
{
    if (p_dump_on("names") != 0)
        p_write_names(stdout);
}

void p_symtab_reset(int names)
{
    // Open scopes are closed first, so their entries are freed, and dumped if asked for, before
    // the outermost lists are released.
    while (p_scope_depth > 0)
        p_scope_close();
    p_scope_depth = 0;
    hs_free_chain(p_symbols.first);
    for (p_sym *e = p_typedefs.first; e != nullptr;) {
        p_sym *next = e->sy_next;
        hs_free_typedef(e);
        e = next;
    }
    for (p_sym *e = p_tags.first; e != nullptr;) {
        p_sym *next = e->sy_next;
        hs_free_typedef(e);
        e = next;
    }
    // Members still on this list have not been handed to a structure, so no tag or typedef frees
    // them.
    hs_free_chain(p_members.first);
    for (int i = 0; i < p_struct_depth && i < P_STRUCT_MAX; ++i)
        hs_structs[i] = nullptr;
    p_symbols = p_typedefs = p_tags = p_members = {};
    p_hvlist_clear(&p_hv_inputs);
    p_hvlist_clear(&p_hv_outputs);
    p_hvlist_clear(&p_decl_pendlist);
    p_clear_descs();
    p_struct_depth = 0;
    p_storage_class = 0;
    p_cur_hv = p_cur_struct = nullptr;
    hs_defining = nullptr;
    // With names 0 the cursor and statement names outlive the reset, together with their
    // numbering. Otherwise the list is emptied and the numbers start again at 1.
    if (names == 0)
        return;
    while (p_cnames != nullptr) {
        p_cname *next = p_cnames->cn_next;
        crtv_free(p_cnames->cn_name);
        crtv_free(p_cnames->cn_ctext);
        crtv_free(p_cnames);
        p_cnames = next;
    }
    hs_name_count = 0;
}
