// The exported conversions of locale specifications: code-set numbers, locale file names and
// back, message-directory and conversion-object names, normalised, long, short and
// per-category forms, and the list check.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lc_files.h"
#include "lc_names.h"
#include "lc_spec_grammar.h"
#include "lc_support.h"

namespace {

// Converts between the written forms of a locale: a lone item, a list with one item per keyword,
// and a locale file name. The conversions check their arguments, split the text with lc_parse_item
// or lc_walk_list, and resolve code-set names to numbers where the result depends on them. The
// normalised form takes a detour: lc_item_fname writes the number in hex into a file name, and
// fname_to_norm reads it back as a decimal item. List results are built in a separate buffer and
// copied to out only at the end, so a failed list conversion leaves out as it was.
bool starts_list(std::string_view s)
{
    size_t len = 0;
    return lc_match_keyword(s, 0, len) != 0;
}

// A specification text that the conversions accept for examination; 7 when too long.
bool usable_spec(const char *spec, std::string_view &s, int32_t &err)
{
    if (spec == nullptr) {
        err = ZQ_ENULL;
        return false;
    }
    // Counting one character past the limit tells a text of exactly the limit from a longer one,
    // and keeps the scan bounded for a text of any length.
    size_t n = strnlen(spec, ZQ_LC_SPEC_MAX + 1);
    if (n > ZQ_LC_SPEC_MAX) {
        err = ZQ_EINVAL;
        return false;
    }
    s = std::string_view(spec, n);
    return true;
}

// An item that makes up the whole text.
bool whole_item(std::string_view s, lc_item &item)
{
    // lc_parse_item accepts text behind the item: "en_US x" parses with end 5 although the size is
    // 7. The comparison rejects that.
    return lc_parse_item(s, 0, item) && item.end == s.size();
}

// The file names of a specification: one for an item, or one per list entry.
struct spec_fnames {
    // When false, entries[0] belongs to a lone item and its category is 0.
    bool list = false;
    int count = 0;
    struct entry {
        int category;
        bool separator;
        char fname[LC_FNAME_MAX];
    } entries[ZQ_LC_CATEGORIES];
};

// Converts an item alone, or a list whose items share one code set (ending after an item or
// after a final " ; ").
bool spec_to_fnames(std::string_view s, const char *registry, spec_fnames &r)
{
    int32_t lookup_err = 0;
    uint16_t number = 0;
    if (!starts_list(s)) {
        lc_item item;
        r.count = 1;
        r.entries[0].category = 0;
        r.entries[0].separator = false;
        return whole_item(s, item) &&
               lc_item_fname(item, registry, r.entries[0].fname, number, lookup_err);
    }
    r.list = true;
    uint16_t common = ZQ_CS_NONE;
    return lc_walk_list(s, false, false, [&](const lc_entry &e) {
        // The index stays in range because the walk refuses a repeated keyword, so there is at
        // most one entry per category.
        auto &out = r.entries[r.count];
        if (!lc_item_fname(e.item, registry, out.fname, number, lookup_err))
            return lc_walk::fail;
        // ZQ_CS_NONE marks that no entry has been seen yet; a successful lc_item_fname never
        // yields it. Numbers are compared, so different names of one code set may be mixed.
        if (common != ZQ_CS_NONE && number != common)
            return lc_walk::fail;
        common = number;
        out.category = e.category;
        out.separator = e.separator;
        ++r.count;
        return lc_walk::next;
    });
}

// The normalised item ll_TT.number[@modifier] of a locale file name.
bool fname_to_norm(const char *fname, char (&out)[ZQ_LC_ITEM_SIZE])
{
    // Sized for the longest pieces with their terminators: "ll_TT", "65535" and a modifier of four
    // characters. The null context keeps both calls from recording an error, which is left to the
    // caller.
    char lt[6], cs[6], mod[5];
    return zq_lc_fname2lc_pieces(nullptr, fname, lt, cs, mod) == 0 &&
           zq_lc_pieces2lc_spec(nullptr, lt, cs, mod, out) == 0;
}

bool same_piece(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (zq_lower(a[i]) != zq_lower(b[i]))
            return false;
    return true;
}

// Code sets are compared as text without regard to case, so two names that the lookup maps to the
// same number still count as different here.
bool same_item(const lc_item &a, const lc_item &b)
{
    return same_piece(a.lang, b.lang) && same_piece(a.terr, b.terr) &&
           same_piece(a.codeset, b.codeset) && same_piece(a.modifier, b.modifier);
}

void put_item_lower(lc_text &t, const lc_item &item)
{
    t.put_lower(item.lang).put('_').put_lower(item.terr);
    if (!item.codeset.empty())
        t.put('.').put_lower(item.codeset);
    if (!item.modifier.empty())
        t.put('@').put_lower(item.modifier);
}

// The six items of a list that names every category, by category number - 2.
bool six_items(std::string_view s, lc_item (&items)[ZQ_LC_CATEGORIES])
{
    int count = 0;
    return lc_walk_list(s, false, false, [&](const lc_entry &e) {
               // The slot follows from the category, not from the position in the list. As
               // keywords cannot repeat, a count of six proves that every slot was filled.
               items[e.category - ZQ_LC_CTYPE] = e.item;
               ++count;
               return lc_walk::next;
           }) &&
           count == ZQ_LC_CATEGORIES;
}

// The extra byte is the terminator, which lc_text keeps behind the text; out needs room for it as
// well.
void copy_out(char *out, const lc_text &t) { memcpy(out, t.buf, t.len + 1); }

// Splits a locale file name ll_tt/hhhh[modifier].lco into its pieces; false when malformed.
bool read_fname(std::string_view f, std::string_view &lt, uint32_t &number,
                std::string_view &modifier, bool need_suffix)
{
    // Seven characters are the least that can hold "ll_tt/" and one digit, so the fixed indexes
    // below stay inside the text.
    if (f.size() < 7 || !zq_is_alpha(f[0]) || !zq_is_alpha(f[1]) || f[2] != '_' ||
        !zq_is_alpha(f[3]) || !zq_is_alpha(f[4]) || (f[5] != '/' && f[5] != '\\'))
        return false;
    lt = f.substr(0, 5);
    size_t p = 6;
    number = 0;
    // Takes at most four hex digits, which keeps the number within 16 bits: "en_us/04e4euro.lco"
    // gives 0x04e4, or 1252, and leaves "euro" as the modifier. With fewer than four digits, a
    // modifier beginning with a to f or a digit would be read as part of the number.
    while (p < f.size() && p < 10 && zq_is_xdigit(f[p])) {
        char c = zq_lower(f[p]);
        number = number * 16 + static_cast<uint32_t>(zq_is_digit(c) ? c - '0' : c - 'a' + 10);
        ++p;
    }
    if (p == 6)
        return false;
    size_t start = p;
    while (p < f.size() && f[p] != '.') {
        // The modifier is limited to four characters, which callers rely on for their five-byte
        // buffers.
        if (!zq_is_alnum(f[p]) || p - start == 4)
            return false;
        ++p;
    }
    modifier = f.substr(start, p - start);
    // Without need_suffix whatever follows the modifier is accepted, even nothing at all, as in
    // "en_us/04e4".
    return !need_suffix || f.substr(p) == ".lco";
}

// The checks every conversion with an output makes first: the output is there and the
// specification is usable.  False with the error recorded in the context.
bool take_spec(zq_locale *ctx, const char *spec, const void *out, std::string_view &s)
{
    int32_t err = 0;
    if (out == nullptr)
        err = ZQ_ENULL;
    else if (usable_spec(spec, s, err))
        return true;
    zq_set_error(ctx, err);
    return false;
}

// One item to its normalised form in out; 0, or -1 with 7 recorded.
int32_t item_to_norm(zq_locale *ctx, std::string_view s, const char *registry, char *out)
{
    lc_item it;
    char fname[LC_FNAME_MAX];
    char norm[ZQ_LC_ITEM_SIZE];
    uint16_t number = 0;
    int32_t err = 0;
    // An item with code set number 1252 becomes "en_us/04e4.lco" and then "en_US.1252", which also
    // settles the case of language and territory. An item without a code set fails here, since it
    // has no file name. The lookup's own error is replaced by ZQ_EINVAL.
    if (!whole_item(s, it) || !lc_item_fname(it, registry, fname, number, err) ||
        !fname_to_norm(fname, norm))
        return zq_fail(ctx, ZQ_EINVAL);
    strcpy(out, norm);
    return 0;
}

} // namespace

extern "C" {

// Accepts three forms, tried in this order: a list whose items share one code set, a lone item,
// and otherwise the whole text as a code-set name. ZQ_CS_NONE is the failure result. Only the last
// form passes on the lookup's own error.
VLM_API uint16_t zq_lc_spec2cs_num(zq_locale *ctx, const char *spec, const char *registry)
{
    std::string_view s;
    int32_t err = 0;
    if (!usable_spec(spec, s, err)) {
        zq_set_error(ctx, err);
        return ZQ_CS_NONE;
    }
    uint16_t number = ZQ_CS_NONE;
    if (starts_list(s)) {
        uint16_t common = ZQ_CS_NONE;
        // This walk demands " ; " behind the last entry too, unlike the one in spec_to_fnames.
        bool ok = lc_walk_list(s, false, true, [&](const lc_entry &e) {
            char fname[LC_FNAME_MAX];
            if (!lc_item_fname(e.item, registry, fname, number, err))
                return lc_walk::fail;
            if (common != ZQ_CS_NONE && number != common)
                return lc_walk::fail;
            common = number;
            return lc_walk::next;
        });
        if (ok)
            return common;
    } else if (lc_item item; whole_item(s, item)) {
        char fname[LC_FNAME_MAX];
        if (lc_item_fname(item, registry, fname, number, err))
            return number;
    } else {
        number = zq_cs_lookup(s, registry, err);
        if (number != ZQ_CS_NONE)
            return number;
        zq_set_error(ctx, err != 0 ? err : ZQ_EINVAL);
        return ZQ_CS_NONE;
    }
    // Reached by a list that failed and by an item whose code set is absent or unknown.
    zq_set_error(ctx, ZQ_EINVAL);
    return ZQ_CS_NONE;
}

// A lone item gives the bare file name and dir is not used; in a list dir is put before each file
// name. For a list, out must have room for the finished text, which is at most ZQ_LC_FNAME_SIZE of
// the directory length.
VLM_API int32_t zq_lc_spec2lc_fname(zq_locale *ctx, const char *spec, char *out,
                                    const char *registry, const char *dir)
{
    std::string_view s;
    if (!take_spec(ctx, spec, out, s))
        return -1;
    spec_fnames r;
    if (!spec_to_fnames(s, registry, r))
        return zq_fail(ctx, ZQ_EINVAL);
    if (!r.list) {
        strcpy(out, r.entries[0].fname);
        return 0;
    }
    size_t dirlen = dir != nullptr ? strlen(dir) : 0;
    size_t cap = ZQ_LC_FNAME_SIZE(dirlen);
    char *buf = static_cast<char *>(zq_mem_alloc(cap));
    if (buf == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    lc_text t(buf, cap);
    for (int i = 0; i < r.count; ++i) {
        const auto &e = r.entries[i];
        t.put(lc_keyword(e.category)).put(" = ");
        if (dirlen > 0)
            t.put(std::string_view(dir, dirlen)).put(ZQ_DIR_MARK);
        t.put(e.fname);
        // Separators are copied from the input, so a final " ; " appears only if the list had one.
        if (e.separator)
            t.put(" ; ");
    }
    if (!t.overflow)
        copy_out(out, t);
    zq_mem_free(buf);
    return t.overflow ? zq_fail(ctx, ZQ_EINVAL) : 0;
}

VLM_API int32_t zq_lc_spec2msg_dname(zq_locale *ctx, const char *spec, char *out,
                                     const char *registry, const char *dir)
{
    std::string_view s;
    if (!take_spec(ctx, spec, out, s))
        return -1;
    spec_fnames r;
    if (!spec_to_fnames(s, registry, r))
        return zq_fail(ctx, ZQ_EINVAL);
    const char *fname = nullptr;
    // A lone item serves whatever its category; from a list only the ZQ_MESSAGES entry counts, and
    // a list without it fails below.
    for (int i = 0; i < r.count; ++i)
        if (!r.list || r.entries[i].category == ZQ_LC_MESSAGES)
            fname = r.entries[i].fname;
    if (fname == nullptr)
        return zq_fail(ctx, ZQ_EINVAL);
    size_t n = 0;
    if (dir != nullptr && *dir != '\0') {
        n = strlen(dir);
        // memmove allows dir and out to be the same buffer.
        memmove(out, dir, n);
        if (dir[n - 1] != ZQ_SEP)
            out[n++] = ZQ_SEP;
    }
    // The first ten characters are "ll_tt/hhhh", so the modifier and the suffix are left out of
    // the directory name: "en_us/04e4euro.lco" gives "en_us/04e4".
    memcpy(out + n, fname, 10);
    out[n + 10] = '\0';
    return 0;
}

VLM_API int32_t zq_cs_nums2cv_fname(zq_locale *ctx, uint16_t a, uint16_t b, char *out,
                                    const char *dir)
{
    if (out == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    zq_put_dir_mark(out, dir);
    size_t n = strlen(out);
    // The name is appended to the prefix that zq_put_dir_mark wrote. It takes 13 characters with
    // its terminator: 1208 and 1252 give "04b804e4.cvo".
    snprintf(out + n, 14, "%04x%04x.cvo", static_cast<unsigned>(a), static_cast<unsigned>(b));
    return 0;
}

// Joins checked pieces without changing their case and without looking up the code set. A null
// modifier counts as an empty one, while the other pointers are required.
VLM_API int32_t zq_lc_pieces2lc_spec(zq_locale *ctx, const char *lang_terr, const char *codeset,
                                     const char *modifier, char *out)
{
    if (lang_terr == nullptr || codeset == nullptr || out == nullptr)
        return zq_fail(ctx, ZQ_EINVAL);
    std::string_view lt(lang_terr);
    if (lt.size() != 5 || !zq_is_alpha(lt[0]) || !zq_is_alpha(lt[1]) || lt[2] != '_' ||
        !zq_is_alpha(lt[3]) || !zq_is_alpha(lt[4]))
        return zq_fail(ctx, ZQ_EINVAL);
    // At most five characters are read, enough for 65535, the largest 16-bit number; anything
    // behind them is ignored.
    std::string_view cs(codeset, strnlen(codeset, 5));
    if (cs.empty())
        return zq_fail(ctx, ZQ_EINVAL);
    for (char c : cs)
        if (!zq_is_xdigit(c))
            return zq_fail(ctx, ZQ_EINVAL);
    std::string_view mod = modifier != nullptr ? std::string_view(modifier) : std::string_view{};
    if (mod.size() > 4)
        return zq_fail(ctx, ZQ_EINVAL);
    for (char c : mod)
        if (!zq_is_alnum(c))
            return zq_fail(ctx, ZQ_EINVAL);
    // Building in a local buffer lets out be the same storage as one of the inputs.
    char buf[ZQ_LC_ITEM_SIZE];
    lc_text t(buf, sizeof buf);
    t.put(lt).put('.').put(cs);
    if (!mod.empty())
        t.put('@').put(mod);
    copy_out(out, t);
    return 0;
}

// lang_terr and codeset need six bytes each and modifier five. None of them may overlap fname,
// because mod still points into it while the other two are written. The suffix is not required.
VLM_API int32_t zq_lc_fname2lc_pieces(zq_locale *ctx, const char *fname, char *lang_terr,
                                      char *codeset, char *modifier)
{
    if (fname == nullptr || lang_terr == nullptr || codeset == nullptr || modifier == nullptr)
        return zq_fail(ctx, ZQ_EINVAL);
    std::string_view lt, mod;
    uint32_t number = 0;
    if (!read_fname(fname, lt, number, mod, false))
        return zq_fail(ctx, ZQ_EINVAL);
    lang_terr[0] = zq_lower(lt[0]);
    lang_terr[1] = zq_lower(lt[1]);
    lang_terr[2] = '_';
    lang_terr[3] = zq_upper(lt[3]);
    lang_terr[4] = zq_upper(lt[4]);
    lang_terr[5] = '\0';
    // The file name holds the number in hex, the pieces hold it in decimal: "04e4" becomes "1252".
    snprintf(codeset, 6, "%u", static_cast<unsigned>(number));
    if (!mod.empty())
        memcpy(modifier, mod.data(), mod.size());
    modifier[mod.size()] = '\0';
    return 0;
}

VLM_API int32_t _zq_lc_short_spec2lc_short_norm(zq_locale *ctx, const char *item, char *out,
                                                const char *registry)
{
    std::string_view s;
    if (!take_spec(ctx, item, out, s))
        return -1;
    return item_to_norm(ctx, s, registry, out);
}

// A lone item goes through item_to_norm. A list must name all six categories, share one code set
// and have " ; " behind each entry; the entries keep their input order.
VLM_API int32_t zq_lc_spec2lc_norm(zq_locale *ctx, const char *spec, char *out,
                                   const char *registry)
{
    std::string_view s;
    int32_t err = 0;
    if (!take_spec(ctx, spec, out, s))
        return -1;
    char fname[LC_FNAME_MAX];
    char norm[ZQ_LC_ITEM_SIZE];
    uint16_t number = 0;
    if (!starts_list(s))
        return item_to_norm(ctx, s, registry, out);
    char buf[ZQ_LC_NORM_SIZE];
    lc_text t(buf, sizeof buf);
    uint16_t common = ZQ_CS_NONE;
    int count = 0;
    bool ok = lc_walk_list(s, false, true, [&](const lc_entry &e) {
        if (!e.separator || !lc_item_fname(e.item, registry, fname, number, err) ||
            (common != ZQ_CS_NONE && number != common) || !fname_to_norm(fname, norm))
            return lc_walk::fail;
        common = number;
        t.put(e.keyword).put(" = ").put(norm).put(" ; ");
        // Stopping at the sixth entry means that text behind its " ; " is not examined. Going on
        // would make the walk look for a seventh keyword there and fail.
        return ++count == ZQ_LC_CATEGORIES ? lc_walk::stop : lc_walk::next;
    });
    if (!ok || count != ZQ_LC_CATEGORIES || t.overflow)
        return zq_fail(ctx, ZQ_EINVAL);
    copy_out(out, t);
    return 0;
}

// Repeats one item for all six categories, in lower case: "en_US" gives "ZQ_CTYPE = en_us ;
// ZQ_COLLATE = en_us" and so on. The code set may be missing, but one that is given must be known;
// it is kept as a name, not turned into a number.
VLM_API int32_t zq_lc_short2lc_long(zq_locale *ctx, const char *item, char *out,
                                    const char *registry)
{
    std::string_view s;
    int32_t err = 0;
    if (!take_spec(ctx, item, out, s))
        return -1;
    lc_item it;
    if (!whole_item(s, it) ||
        (!it.codeset.empty() && zq_cs_lookup(it.codeset, registry, err) == ZQ_CS_NONE))
        return zq_fail(ctx, ZQ_EINVAL);
    static constexpr int order[] = {ZQ_LC_CTYPE,    ZQ_LC_COLLATE, ZQ_LC_NUMERIC,
                                    ZQ_LC_MONETARY, ZQ_LC_TIME,    ZQ_LC_MESSAGES};
    char buf[ZQ_LC_LONG_SIZE];
    lc_text t(buf, sizeof buf);
    for (int cat : order) {
        // The separator goes before each entry but the first, so the result has no final " ; ".
        // ZQ_LC_CTYPE must therefore stay first in order.
        if (cat != ZQ_LC_CTYPE)
            t.put(" ; ");
        t.put(lc_keyword(cat)).put(" = ");
        put_item_lower(t, it);
    }
    if (t.overflow)
        return zq_fail(ctx, ZQ_EINVAL);
    copy_out(out, t);
    return 0;
}

// The reverse of zq_lc_short2lc_long: all six categories must be present with the same item, apart
// from case. The result is that item in lower case.
VLM_API int32_t zq_lc_spec2lc_short(zq_locale *ctx, const char *spec, char *out,
                                    const char *registry)
{
    std::string_view s;
    int32_t err = 0;
    if (!take_spec(ctx, spec, out, s))
        return -1;
    lc_item items[ZQ_LC_CATEGORIES];
    if (!six_items(s, items))
        return zq_fail(ctx, ZQ_EINVAL);
    for (const lc_item &it : items)
        if (!same_item(it, items[0]))
            return zq_fail(ctx, ZQ_EINVAL);
    if (!items[0].codeset.empty() && zq_cs_lookup(items[0].codeset, registry, err) == ZQ_CS_NONE)
        return zq_fail(ctx, err != 0 ? err : ZQ_EINVAL);
    char buf[ZQ_LC_ITEM_SIZE];
    lc_text t(buf, sizeof buf);
    put_item_lower(t, items[0]);
    copy_out(out, t);
    return 0;
}

// Picks the item of one category out of a full list, in lower case. The whole list is checked
// first, so a bad entry of another category makes the call fail too.
VLM_API int32_t zq_lc_spec2category(zq_locale *ctx, const char *spec, int32_t category,
                                    char *out, const char *registry)
{
    std::string_view s;
    int32_t err = 0;
    if (category < ZQ_LC_CTYPE || category > ZQ_LC_MESSAGES)
        return zq_fail(ctx, ZQ_EBADARG);
    if (out == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (!usable_spec(spec, s, err))
        return zq_fail(ctx, err);
    lc_item items[ZQ_LC_CATEGORIES];
    if (!six_items(s, items))
        return zq_fail(ctx, ZQ_EINVAL);
    // Either no item names a code set, or all name the same known one.
    if (!items[0].codeset.empty() || !items[1].codeset.empty() || !items[2].codeset.empty() ||
        !items[3].codeset.empty() || !items[4].codeset.empty() || !items[5].codeset.empty()) {
        uint16_t common = ZQ_CS_NONE;
        for (const lc_item &it : items) {
            // Once one item names a code set, an item without one gets ZQ_CS_NONE and fails the
            // test below. Numbers are compared here, so two names of one code set agree.
            uint16_t number = it.codeset.empty() ? ZQ_CS_NONE
                                                 : zq_cs_lookup(it.codeset, registry, err);
            if (number == ZQ_CS_NONE || (common != ZQ_CS_NONE && number != common))
                return zq_fail(ctx, ZQ_EINVAL);
            common = number;
        }
    }
    char buf[ZQ_LC_ITEM_SIZE];
    lc_text t(buf, sizeof buf);
    put_item_lower(t, items[category - ZQ_LC_CTYPE]);
    copy_out(out, t);
    return 0;
}

// Returns 0 for a well-formed list and -1 otherwise, so the result is not a truth value. A lone
// item fails because the walk needs a keyword first. Code sets are not looked up, and the list
// need not name every category.
VLM_API int32_t zq_is_lc_spec(zq_locale *ctx, const char *spec)
{
    std::string_view s;
    int32_t err = 0;
    if (!usable_spec(spec, s, err))
        return zq_fail(ctx, err);
    if (!lc_walk_list(s, false, false, [](const lc_entry &) { return lc_walk::next; }))
        return zq_fail(ctx, ZQ_EINVAL);
    return 0;
}

// Turns a list of six file names back into a list of items. Each file must open before any name is
// converted, and out is written last, so it may be the same storage as list.
VLM_API int32_t zq_lc_fname2lc_spec(zq_locale *ctx, const char *list, char *out, const char *dir)
{
    if (out == nullptr || list == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // File names may carry directories, so this text is not held to the specification limit.
    std::string_view s(list);
    lc_entry entries[ZQ_LC_CATEGORIES];
    int count = 0;
    if (!lc_walk_list(s, true, false, [&](const lc_entry &e) {
            entries[count++] = e;
            return lc_walk::next;
        }) ||
        count != ZQ_LC_CATEGORIES)
        return zq_fail(ctx, ZQ_EINVAL);

    bool dir_given = dir != nullptr && *dir != '\0';
    for (const lc_entry &e : entries) {
        char name[ZQ_PATH_BUF];
        // The view has no terminator, so the name is copied for the open calls; a name too long
        // for the buffer is reported as one that cannot be opened.
        if (e.value.size() >= sizeof name)
            return zq_fail(ctx, ZQ_ENOOPEN);
        memcpy(name, e.value.data(), e.value.size());
        name[e.value.size()] = '\0';
        // A marked name opens through the fopen hook, so its stream closes through it too.
        bool hooked = !dir_given && zq_has_dir_mark(name);
        FILE *f = dir_given ? zq_open_in_dir(nullptr, dir, name, 1)
                            : zq_open_plain(nullptr, name, ZQ_LC_DIRWORD, ZQ_LC_VERSION);
        if (f == nullptr)
            return zq_fail(ctx, ZQ_ENOOPEN);
        if (hooked)
            _zq_ext_fclose(f);
        else
            fclose(f);
    }

    // Each item is shorter than the file name it comes from.
    char *buf = static_cast<char *>(zq_mem_alloc(s.size() + 1));
    if (buf == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    lc_text t(buf, s.size() + 1);
    for (const lc_entry &e : entries) {
        std::string_view f = e.value;
        // Only the part behind the last directory mark is the locale file name that read_fname
        // understands.
        if (size_t m = f.rfind(ZQ_DIR_MARK); m != std::string_view::npos)
            f = f.substr(m + 1);
        std::string_view lt, mod;
        uint32_t number = 0;
        if (!read_fname(f, lt, number, mod, true)) {
            zq_mem_free(buf);
            return zq_fail(ctx, ZQ_EINVAL);
        }
        char digits[8];
        snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(number));
        // "en_us/04e4.lco" with its 14 characters becomes "en_us.1252" with 10. The territory is
        // in lower case here, unlike in the normalised form.
        t.put(e.keyword).put(" = ").put_lower(lt).put('.').put(digits);
        if (!mod.empty())
            t.put('@').put(mod);
        if (e.separator)
            t.put(" ; ");
    }
    if (!t.overflow)
        copy_out(out, t);
    zq_mem_free(buf);
    return t.overflow ? zq_fail(ctx, ZQ_EINVAL) : 0;
}

} // extern "C"
