// What the shipped locales and character maps answer once loaded, folded into one digest per
// file and compared with the digest the readers gave when these rows were written: every
// byte sequence looked up in every trie, every character's class, case and conversions,
// the single-byte tables, the collation tables and lists, the number, money, time and
// message values and the symbol tables of the character maps.  A reader that is made
// faster must leave every one of these answers as it was.
//
// The files are generated at build time from the C library's locale sources, so each row
// also holds a digest of the file's bytes: a machine whose sources give other files cannot
// check the answers against these rows, and the test says so instead of failing.
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "lc_charmap.h"
#include "lc_support.h"
#include "lc_test_util.h"
#include "lc_trie.h"
#include "zq_api.h"
#include "zq_charmap.h"
#include "zq_chars.h"
#include "zq_context.h"
#include "zq_text.h"

namespace {

// A 64-bit fold of everything fed to it, in order, a word at a time (FNV-1a's prime with a
// shift so that every bit of a word reaches the high bits).
class digest {
public:
    // Order counts, and a single changed word cannot cancel out: for a given state the xor, the
    // multiplication by an odd number and the shifted xor can each be undone, so two different
    // words lead to two different states.
    void word(uint64_t v)
    {
        h_ = (h_ ^ v) * 0x100000001b3ull;
        // A multiplication carries a change only towards the higher bits; this brings the high
        // half back down so that the next multiplication spreads it again.
        h_ ^= h_ >> 31;
    }
    // The length goes in before the content, so neighbouring fields cannot run into each other:
    // "ab" then "c" differs from "a" then "bc". Twelve bytes fold as three words: 12, the first
    // eight bytes, and the last four padded with zeros. Words are read in the machine's byte
    // order, so the recorded digests hold only for machines that share it.
    void bytes(const void *p, size_t n)
    {
        const auto *b = static_cast<const unsigned char *>(p);
        word(n);
        for (; n >= 8; n -= 8, b += 8) {
            uint64_t v;
            // Copied rather than read through a cast pointer, because the bytes fed in need not be
            // aligned for a 64-bit read.
            memcpy(&v, b, 8);
            word(v);
        }
        // Folded even when nothing is left over, as a zero word. The zero padding is not
        // ambiguous, since the length is already in the digest.
        uint64_t tail = 0;
        memcpy(&tail, b, n);
        word(tail);
    }
    void u32(uint32_t v) { word(v); }
    // Goes through uint32_t so that a negative number is not sign-extended: -1 folds as
    // 0x00000000FFFFFFFF, the same word as u32(0xFFFFFFFF).
    void i32(int32_t v) { word(static_cast<uint32_t>(v)); }
    // Folds the bit pattern, not a rounded value, so a difference in the last bit of the fraction
    // shows, and so does 0.0 against -0.0.
    void f64(double v)
    {
        uint64_t bits;
        memcpy(&bits, &v, sizeof bits);
        word(bits);
    }
    // Marks whether a pointer was set, which keeps a null text apart from an empty one: null folds
    // this marker alone, while "" folds the other marker, the length 1 and a zero tail.
    void flag(bool present) { u32(present ? 0xA5A5A5A5u : 0x5A5A5A5Au); }
    // A text ended by four zero bytes (or, for single-byte texts, one: the terminator is
    // the first zero byte for every shipped code set).
    void text(const char *s)
    {
        flag(s != nullptr);
        if (s != nullptr)
            bytes(s, strlen(s) + 1);
    }
    void wide(const zq_wchar *w)
    {
        flag(w != nullptr);
        if (w == nullptr)
            return;
        // Counted by hand in units of zq_wchar up to the zero one; the length folded below is in
        // bytes and takes in that terminator.
        size_t n = 0;
        while (w[n] != 0)
            ++n;
        bytes(w, (n + 1) * sizeof *w);
    }
    uint64_t value() const { return h_; }

private:
    // The common start of each digest. Changing it, or any step of word() or bytes(), makes all
    // the recorded rows useless at once.
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// Every byte sequence of up to four bytes whose proper prefixes are prefixes of the trie,
// looked up within its own length: what the lookup gives, its length and its error.
void fold_trie_lookups(digest &d, const zq_mbtree *trie, unsigned char *seq, int32_t len)
{
    // The levels of the recursion share seq: each one writes only its own position len, so the
    // prefix chosen by its callers stays in place while all 256 continuations are tried.
    for (int b = 0; b < 256; ++b) {
        seq[len] = static_cast<unsigned char>(b);
        // Zeroed for each byte, so an error left by one lookup is not folded as part of the next.
        int32_t word = 0;
        auto *ctx = reinterpret_cast<zq_locale *>(&word);
        int32_t got = 0;
        const unsigned char *v = zq_mbtree_nvalue(seq, trie, len + 1, &got, ctx);
        // Packs one answer into one word: bit 63 says a value was found, the value starts at bit
        // 32, the length at bit 8 and the error is in the low bits. A value of 5 found over 2
        // bytes without error gives 0x8000000500000200.
        d.word((v != nullptr ? 1ull << 63 : 0) | uint64_t{zq_value16(v)} << 32 |
               static_cast<uint64_t>(got) << 8 | static_cast<uint32_t>(word));
        // Goes deeper only where the lookup reports a sequence that is cut short; a hit or another
        // error ends the branch. Without this test the walk would try all 256 bytes at each
        // position, over four thousand million sequences for four bytes. The bound on len keeps
        // the write to seq inside its ZQ_MB_MAX bytes.
        if (v == nullptr && word == ZQ_EINVAL && len + 1 < ZQ_MB_MAX)
            fold_trie_lookups(d, trie, seq, len + 1);
    }
}

void fold_trie(digest &d, const zq_mbtree *trie)
{
    d.flag(trie != nullptr);
    if (trie == nullptr)
        return;
    d.i32(zq_mbtree_maxlen(trie));
    d.i32(zq_mbtree_minlen(trie));
    d.u32(zq_value16(trie->default_value));
    // Sized for the deepest level the recursion can reach; the lookups start from the empty
    // prefix.
    unsigned char seq[ZQ_MB_MAX] = {};
    fold_trie_lookups(d, trie, seq, 0);
}

// What fold_char needs, passed through the single untyped argument of zq_mbtree_walk. It only
// borrows both pointers, so the context and the digest must outlive the walk.
struct char_walk {
    zq_locale *ctx;
    digest *d;
};

// One character of the class trie: what the character functions answer for it.
bool fold_char(void *arg, const unsigned char *bytes, int32_t len, const unsigned char *)
{
    auto &w = *static_cast<char_walk *>(arg);
    zq_locale *ctx = w.ctx;
    digest &d = *w.d;
    zq_wchar wc = 0;
    // Joins the bytes with the first one highest: 0x81 0x40 becomes 0x8140.
    for (int32_t i = 0; i < len; ++i)
        wc = (wc << 8) | bytes[i];
    d.u32(wc);
    // Cleared here and folded at the end, so the error seen there comes from the calls made for
    // this character and not from an earlier one.
    ctx->lc_errno = 0;
    // A mask of -1 has all bits set, so the class bits are asked for in one call instead of class
    // by class.
    d.i32(_zq_im_iswctype(ctx, wc, -1));
    d.u32(_zq_im_towupper(ctx, wc));
    d.u32(_zq_im_towlower(ctx, wc));
    // The conversion is checked in both directions: from the bytes to back, then from wc to out.
    zq_wchar back = 0;
    d.i32(zq_full_mbtowc(ctx, &back, bytes, len));
    d.u32(back);
    // The whole buffer is folded, not only the n bytes of the result. Starting from zeros makes
    // the unused bytes predictable, and a reader that begins to write past its result shows up.
    unsigned char out[8] = {};
    int32_t n = zq_full_wctomb(ctx, out, wc);
    d.i32(n);
    d.bytes(out, sizeof out);
    unsigned char mapped[8] = {};
    d.i32(_zq_im_tomupper(ctx, mapped, bytes));
    d.bytes(mapped, sizeof mapped);
    // Cleared again, or bytes left from the upper-case result could show behind a shorter
    // lower-case one.
    memset(mapped, 0, sizeof mapped);
    d.i32(_zq_im_tomlower(ctx, mapped, bytes));
    d.bytes(mapped, sizeof mapped);
    // The walk visits only the characters of the class trie, so the case and collation tries are
    // asked about those same characters here. Their other sequences are covered by fold_trie.
    for (const zq_mbtree *t : {ctx->ctype_map, ctx->case_map, ctx->coll_map}) {
        const unsigned char *v = zq_mbtree_wvalue(ctx, wc, t);
        d.flag(v != nullptr);
        d.u32(zq_value16(v));
    }
    d.i32(ctx->lc_errno);
    return true;
}

// Folds a node, then its children, then its siblings, with a marker for each missing link. The
// markers pin the shape: a node with one child ends differently from a node with one sibling,
// though both hold the same two nodes. A lone node folds as six words.
void fold_wtrie(digest &d, const zq_wtrie *t)
{
    d.flag(t != nullptr);
    if (t == nullptr)
        return;
    d.u32(t->ch);
    d.i32(t->value);
    d.i32(t->end);
    fold_wtrie(d, t->child);
    fold_wtrie(d, t->sibling);
}

void fold_grouping(digest &d, const zq_grouping &g)
{
    d.i32(g.count);
    // Takes the whole array, entries past count included, so the reader must leave the same bytes
    // in the unused ones on each load.
    d.bytes(g.sizes, sizeof g.sizes);
}

void fold_ctype(digest &d, zq_locale *ctx)
{
    d.i32(ctx->single_byte);
    d.f64(ctx->case_expansion);
    fold_trie(d, ctx->ctype_map);
    fold_trie(d, ctx->case_map);
    d.i32(ctx->class_count);
    for (int32_t i = 0; i < ctx->class_count; ++i) {
        d.i32(ctx->class_names[i].number);
        d.text(ctx->class_names[i].name);
    }
    // The largest value in the case trie serves as the last index into case_pairs, which is why
    // the loop includes it: a largest value of 3 reads pairs 0 to 3.
    uint32_t pairs = zq_mbtree_max_value16(ctx->case_map);
    d.u32(pairs);
    for (uint32_t i = 0; i <= pairs && ctx->case_pairs != nullptr; ++i) {
        d.u32(ctx->case_pairs[i].upper);
        d.u32(ctx->case_pairs[i].lower);
    }
    d.flag(ctx->upper_tab != nullptr);
    if (ctx->upper_tab != nullptr)
        d.bytes(ctx->upper_tab, 256);
    d.flag(ctx->lower_tab != nullptr);
    if (ctx->lower_tab != nullptr)
        d.bytes(ctx->lower_tab, 256);
    d.flag(ctx->class_tab != nullptr);
    // 256 entries, not 256 bytes: the element of this table may be wider than that of the two case
    // tables.
    if (ctx->class_tab != nullptr)
        d.bytes(ctx->class_tab, 256 * sizeof *ctx->class_tab);
    char_walk w{ctx, &d};
    zq_mbtree_walk(ctx->ctype_map, fold_char, &w);
}

void fold_collate(digest &d, zq_locale *ctx)
{
    d.i32(ctx->code_order);
    d.i32(ctx->coll_kind);
    d.i32(ctx->coll_mode);
    d.f64(ctx->coll_max_chars);
    fold_trie(d, ctx->coll_map);
    d.i32(ctx->coll_passes);
    d.i32(ctx->coll_max_index);
    d.i32(ctx->coll_exp_count);
    d.i32(ctx->coll_elem_count);
    d.u32(ctx->coll_max_weight);
    d.bytes(ctx->coll_pass_flags, sizeof ctx->coll_pass_flags);
    for (int p = 0; p < 8; ++p) {
        d.flag(ctx->coll_weights[p] != nullptr);
        // Presence is folded for all eight slots, but the weights only for passes in use. Indexes
        // run from 0 to coll_max_index, hence the one added: a highest index of 300 means 301
        // weights, or 602 bytes.
        if (ctx->coll_weights[p] != nullptr && p < ctx->coll_passes)
            d.bytes(ctx->coll_weights[p],
                    (static_cast<size_t>(ctx->coll_max_index) + 1) * sizeof(uint16_t));
    }
    for (int32_t i = 0; i < ctx->coll_exp_count && ctx->coll_expansions != nullptr; ++i) {
        d.u32(ctx->coll_expansions[i].count);
        d.bytes(ctx->coll_expansions[i].chars, ctx->coll_expansions[i].count * sizeof(zq_wchar));
    }
    for (int32_t i = 0; i < ctx->coll_elem_count && ctx->coll_elements != nullptr; ++i) {
        d.u32(ctx->coll_elements[i].count);
        d.bytes(ctx->coll_elements[i].chars, ctx->coll_elements[i].count * sizeof(zq_wchar));
        // Only the low 16 bits are compared; what the upper bits hold does not affect the digest.
        d.u32(ctx->coll_elements[i].index & 0xFFFF);
    }
    for (int p = 0; p < 8; ++p) {
        d.flag(ctx->coll_byte_tabs[p] != nullptr);
        if (ctx->coll_byte_tabs[p] == nullptr)
            continue;
        for (int b = 0; b < 256; ++b) {
            const zq_coll_expansion *e = ctx->coll_byte_tabs[p][b];
            // Folds the position in coll_expansions rather than the address, which can change from
            // one run to the next. -1 cannot be a position, so it marks an empty entry.
            d.i32(e == nullptr ? -1 : static_cast<int32_t>(e - ctx->coll_expansions));
        }
    }
    d.flag(ctx->coll_elem_starts != nullptr);
    if (ctx->coll_elem_starts != nullptr)
        d.bytes(ctx->coll_elem_starts, 256 * sizeof(int32_t));
    d.flag(ctx->coll_ignorables != nullptr);
    // This list carries no count: it ends at the first null pointer, and the list itself may be
    // missing.
    for (char **p = ctx->coll_ignorables; p != nullptr && *p != nullptr; ++p)
        d.text(*p);
    d.flag(ctx->coll_equivalents != nullptr);
    // Ends at the first entry whose text is null, so the reader must close the table with such an
    // entry.
    for (zq_coll_equiv *e = ctx->coll_equivalents; e != nullptr && e->text != nullptr; ++e) {
        d.text(e->text);
        d.text(e->representative);
    }
}

void fold_values(digest &d, const zq_locale *ctx)
{
    // The values are held twice, in lc_values and in lc_conv, and both are folded, so a reader
    // that fills only one of them correctly is caught.
    const zq_lc_values &v = ctx->lc_values;
    for (const char *t : {v.decimal_point, v.thousands_sep, v.int_curr_symbol, v.currency_symbol,
                          v.mon_decimal_point, v.mon_thousands_sep, v.positive_sign,
                          v.negative_sign, v.num_positive_sign, v.num_negative_sign})
        d.text(t);
    for (const zq_wchar *w :
         {v.decimal_point_w, v.thousands_sep_w, v.int_curr_symbol_w, v.currency_symbol_w,
          v.mon_decimal_point_w, v.mon_thousands_sep_w, v.positive_sign_w, v.negative_sign_w,
          v.num_positive_sign_w, v.num_negative_sign_w})
        d.wide(w);
    fold_grouping(d, v.grouping);
    fold_grouping(d, v.mon_grouping);
    for (int32_t n : {v.int_frac_digits, v.frac_digits, v.p_cs_precedes, v.p_sep_by_space,
                      v.n_cs_precedes, v.n_sep_by_space, v.p_sign_posn, v.n_sign_posn})
        d.i32(n);
    for (const zq_text_pair &m : v.msg_texts) {
        d.text(m.text);
        d.wide(m.wide);
    }
    const zq_lc_conv &c = ctx->lc_conv;
    for (const char *t : {c.decimal_point, c.thousands_sep, c.grouping, c.int_curr_symbol,
                          c.currency_symbol, c.mon_decimal_point, c.mon_thousands_sep,
                          c.mon_grouping, c.positive_sign, c.negative_sign, c.num_positive_sign,
                          c.num_negative_sign})
        d.text(t);
    for (const zq_wchar *w :
         {c.decimal_point_w, c.thousands_sep_w, c.int_curr_symbol_w, c.currency_symbol_w,
          c.mon_decimal_point_w, c.mon_thousands_sep_w, c.positive_sign_w, c.negative_sign_w,
          c.num_positive_sign_w, c.num_negative_sign_w})
        d.wide(w);
    // These fields are plain char, so a byte of 0xFF folds as -1 where char is signed and as 255
    // where it is not.
    for (char n : {c.int_frac_digits, c.frac_digits, c.p_cs_precedes, c.p_sep_by_space,
                   c.n_cs_precedes, c.n_sep_by_space, c.p_sign_posn, c.n_sign_posn})
        d.i32(n);
}

void fold_time(digest &d, const zq_locale *ctx)
{
    const zq_lc_time &t = ctx->lc_time;
    d.i32(t.calendar);
    for (int i = 0; i < 7; ++i) {
        d.text(t.abday[i]);
        d.wide(t.abday_w[i]);
        d.text(t.day[i]);
        d.wide(t.day_w[i]);
    }
    d.i32(t.abmon_count);
    d.i32(t.mon_count);
    for (int32_t i = 0; i < t.abmon_count && t.abmon != nullptr; ++i)
        d.text(t.abmon[i]);
    for (int32_t i = 0; i < t.mon_count; ++i) {
        // A missing array folds one absence marker for each month, so the number of words follows
        // mon_count whichever arrays were filled. The narrow abbreviated names above are instead
        // skipped as a whole.
        d.text(t.mon != nullptr ? t.mon[i] : nullptr);
        d.wide(t.mon_w != nullptr ? t.mon_w[i] : nullptr);
        d.wide(t.abmon_w != nullptr ? t.abmon_w[i] : nullptr);
    }
    for (const char *s : {t.am, t.pm, t.d_fmt, t.d_t_fmt, t.t_fmt, t.t_fmt_ampm, t.era_d_fmt,
                          t.era_d_t_fmt, t.era_t_fmt, t.era_joined, t.alt_digits_joined})
        d.text(s);
    for (const zq_wchar *w : {t.am_w, t.pm_w, t.d_fmt_w, t.d_t_fmt_w, t.t_fmt_w, t.t_fmt_ampm_w,
                              t.era_d_fmt_w, t.era_d_t_fmt_w, t.era_t_fmt_w, t.era_joined_w,
                              t.alt_digits_joined_w})
        d.wide(w);
    d.i32(t.alt_digits_count);
    // The narrow array is read without a null check: a count above zero requires it to be there,
    // while the wide one may be missing.
    for (int32_t i = 0; i < t.alt_digits_count; ++i) {
        d.text(t.alt_digits[i]);
        d.wide(t.alt_digits_w != nullptr ? t.alt_digits_w[i] : nullptr);
    }
    d.i32(t.era_count);
    for (int32_t i = 0; i < t.era_count; ++i) {
        d.text(t.era_defs != nullptr ? t.era_defs[i] : nullptr);
        // Without parsed eras only the definition texts count. With them, both the raw text and
        // the fields parsed from it are pinned.
        if (t.eras == nullptr)
            continue;
        const zq_era &e = t.eras[i];
        for (int32_t n : {e.direction, e.offset, e.start_day, e.start_month, e.start_year,
                          e.end_day, e.end_month, e.end_year, e.open_end})
            d.i32(n);
        d.text(e.name);
        d.text(e.second_name);
        d.text(e.year_format);
        d.wide(e.year_format_w);
    }
    for (const zq_wtrie *w : {t.abday_trie, t.day_trie, t.abmon_trie, t.mon_trie,
                              t.era_second_trie, t.era_name_trie, t.alt_digits_trie, t.ampm_trie})
        fold_wtrie(d, w);
}

// The order of the folds is part of the result: adding, dropping or moving one changes the digest
// of each locale, and the answers column must then be recorded anew.
uint64_t locale_digest(zq_locale *ctx)
{
    digest d;
    // Has to come before fold_ctype, whose walk resets lc_errno for each character; later the
    // error of the load itself would be gone.
    d.i32(ctx->lc_errno);
    for (int32_t i = 0; i < ZQ_LC_CATEGORIES; ++i) {
        d.text(ctx->cs_names[i]);
        d.text(ctx->cat_files[i]);
    }
    fold_ctype(d, ctx);
    fold_collate(d, ctx);
    fold_values(d, ctx);
    fold_time(d, ctx);
    return d.value();
}

// The lookups of a character map: every sequence as zq_cm_mblen measures it.
void fold_cm_lookups(digest &d, zq_charmap *cm, unsigned char *seq, int32_t len)
{
    for (int b = 0; b < 256; ++b) {
        seq[len] = static_cast<unsigned char>(b);
        // The map keeps its last error, so it is cleared to tie the error folded below to this one
        // sequence.
        cm->error = 0;
        int32_t n = zq_cm_mblen(cm, seq, len + 1);
        // The length is in the high half and the error in the low half: -1 with error 0 gives
        // 0xFFFFFFFF00000000. The cast of the error to 32 bits keeps a negative one from spilling
        // into the length.
        d.word(static_cast<uint64_t>(static_cast<uint32_t>(n)) << 32 |
               static_cast<uint32_t>(cm->error));
        // Follows the same rule as fold_trie_lookups, with a negative length in place of a missing
        // value.
        if (n < 0 && cm->error == ZQ_EINVAL && len + 1 < ZQ_MB_MAX)
            fold_cm_lookups(d, cm, seq, len + 1);
    }
}

void fold_bytes(digest &d, const zq_bytes &b)
{
    d.i32(b.len);
    // The whole fixed buffer is folded, so bytes beyond len must also be the same on each load.
    d.bytes(b.b, sizeof b.b);
}

void fold_range(digest &d, const zq_symrange &r)
{
    d.i32(r.count);
    fold_bytes(d, r.first);
    d.i32(r.first_number);
    d.text(r.name_template);
}

// A list in lookup order: from the last node back along the previous links.
template <typename Fn>
void fold_list(digest &d, const zq_dlist &list, Fn fold)
{
    // Counted during the walk and folded after the nodes; the count closes the list, so a node
    // moved from the end of one list to the start of the next changes the digest.
    uint32_t n = 0;
    for (const zq_dlist_node *p = list.last; p != nullptr; p = p->prev, ++n)
        fold(*p);
    d.u32(n);
}

// Each bucket closes with its own count, so this pins not only which symbols exist but also their
// bucket and their order within it. A change of the hash or of the insertion order changes the
// digest even if each name is still found.
void fold_table(digest &d, const zq_dlist *table)
{
    d.flag(table != nullptr);
    for (int32_t i = 0; table != nullptr && i < ZQ_SYM_BUCKETS; ++i)
        fold_list(d, table[i], [&](const zq_dlist_node &node) {
            const auto &e = *static_cast<const zq_symentry *>(node.payload);
            d.i32(e.kind);
            d.text(e.name);
            fold_bytes(d, e.bytes);
            // The range list is read only for entries of this kind; the other kinds give just
            // their name and bytes.
            if (e.kind == ZQ_SYM_RANGE)
                fold_list(d, e.ranges, [&](const zq_dlist_node &r) {
                    fold_range(d, *static_cast<const zq_symrange *>(r.payload));
                });
        });
}

uint64_t charmap_digest(zq_charmap *cm)
{
    digest d;
    // Read before fold_cm_lookups, which overwrites the error with that of its own last lookup.
    d.i32(cm->error);
    d.text(zq_cm_csname(cm));
    d.u32(cm->csnum);
    d.i32(zq_cm_srcver(cm));
    d.i32(zq_cm_cmpver(cm));
    d.i32(zq_mb_cm_max(cm));
    d.i32(zq_mb_cm_min(cm));
    fold_trie(d, cm->chars);
    unsigned char seq[ZQ_MB_MAX] = {};
    fold_cm_lookups(d, cm, seq, 0);
    fold_list(d, cm->ranges, [&](const zq_dlist_node &r) {
        fold_range(d, *static_cast<const zq_symrange *>(r.payload));
    });
    fold_table(d, cm->name_table);
    fold_table(d, cm->byte_table);
    return d.value();
}

uint64_t file_digest(const std::string &path)
{
    std::string bytes = lc_test::read_file(path);
    // A file that is missing or empty gives 0. Against a recorded row this counts as a different
    // file, so the test is skipped, not failed.
    if (bytes.empty())
        return 0;
    digest d;
    d.bytes(bytes.data(), bytes.size());
    return d.value();
}

std::string build_dir()
{
    const char *build = std::getenv("KIT_BUILD_DIR");
    return build != nullptr ? build : ".";
}

struct shipped_file {
    const char *dir;  // under the build directory
    const char *name; // as loaded
    // Zero means not recorded yet: the test then fails but runs on, so for a new row with both
    // digests at zero one run prints the two numbers to enter.
    uint64_t file;    // digest of the file's bytes
    uint64_t answers; // digest of what the loaded file answers
};

// googletest accepts only letters, digits and underscores in a parameter's name, and the names
// within a suite must differ: "en_us/0333.lco" becomes "en_us_0333_lco".
std::string row_name(const ::testing::TestParamInfo<shipped_file> &info)
{
    std::string n = info.param.name;
    for (char &c : n)
        if (c == '.' || c == '/')
            c = '_';
    return n;
}

std::string hex(uint64_t v)
{
    // Needs 19 bytes: the prefix, 16 digits and the terminator. Digests are compared as these
    // texts so that a failure prints them the way the rows are written.
    char buf[24];
    snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
    return buf;
}

// Skips a row whose file is not the one its digests were taken from.
#define SKIP_UNLESS_SAME_FILE(row, path)                                                        \
    do {                                                                                        \
        uint64_t file_now = file_digest(path);                                                  \
        if ((row).file == 0)                                                                    \
            ADD_FAILURE() << path << ": no digests recorded; the file's is " << hex(file_now);  \
        else if (file_now != (row).file)                                                        \
            GTEST_SKIP() << path << " was generated differently here (file digest "             \
                         << hex(file_now) << "): its answers cannot be compared with the row";  \
    } while (0)

class LocaleDigests : public ::testing::TestWithParam<shipped_file> {
protected:
    lc_test::isolated_env env;
};

TEST_P(LocaleDigests, LoadedLocaleAnswersAsBefore)
{
    const shipped_file &row = GetParam();
    std::string build = build_dir();
    std::string path = build + "/" + row.dir + "/" + row.name;
    // A macro because GTEST_SKIP returns from the function it stands in; inside a helper function
    // it would leave only the helper and the load would go ahead.
    SKIP_UNLESS_SAME_FILE(row, path);
    // Set after the fixture has cleared the variables and before the load, which has to find the
    // files of the build tree.
    env.env.set("VELMORTADIR", build);
    // Two directories parted by a semicolon: the one of the row's file, then the one of the
    // character maps.
    env.env.set("ZQ_PATH", build + "/" + row.dir + ";" + build + "/lvx/cm3");
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&ctx), 0);
    char *r = zq_setlocale_4(ctx, ZQ_LC_ALL, row.name);
    ASSERT_NE(r, nullptr) << row.name << ": error " << ctx->lc_errno;
    zq_destroystring(r);
    // The digest reads the tables of the loaded context, so it has to be taken before the unload.
    EXPECT_EQ(hex(locale_digest(ctx)), hex(row.answers)) << row.name;
    zq_lc_unload(ctx);
}

// An fgets hook the library must read every line through (the default fgets lets it take
// a file in a few large reads instead).
char *hooked_fgets(char *buf, int size, FILE *stream) { return zq_ext_fgets(buf, size, stream); }

// Compares with the same answers column as the test above, so both ways of reading a file must
// lead to the same digest.
TEST_P(LocaleDigests, LoadedThroughAnFgetsHookAnswersAsBefore)
{
    const shipped_file &row = GetParam();
    std::string build = build_dir();
    std::string path = build + "/" + row.dir + "/" + row.name;
    SKIP_UNLESS_SAME_FILE(row, path);
    env.env.set("VELMORTADIR", build);
    env.env.set("ZQ_PATH", build + "/" + row.dir + ";" + build + "/lvx/cm3");
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&ctx), 0);
    zq_setextfunc(nullptr, ZQ_EXT_FGETS, reinterpret_cast<zq_ext_func>(hooked_fgets));
    char *r = zq_setlocale_4(ctx, ZQ_LC_ALL, row.name);
    // Taken out before the assertion, which returns from the test when it fails and would
    // otherwise leave the hook in place for the tests that follow.
    zq_setextfunc(nullptr, ZQ_EXT_FGETS, nullptr);
    ASSERT_NE(r, nullptr) << row.name << ": error " << ctx->lc_errno;
    zq_destroystring(r);
    EXPECT_EQ(hex(locale_digest(ctx)), hex(row.answers)) << row.name;
    zq_lc_unload(ctx);
}

// A fixture of its own, so that the rows of character maps run only the test below; googletest
// does not hand down the tests of a base fixture.
class CharmapDigests : public LocaleDigests {};

TEST_P(CharmapDigests, LoadedMapAnswersAsBefore)
{
    const shipped_file &row = GetParam();
    std::string build = build_dir();
    std::string dir = build + "/" + row.dir;
    SKIP_UNLESS_SAME_FILE(row, dir + "/" + row.name);
    env.env.set("VELMORTADIR", build);
    zq_charmap *cm = nullptr;
    // The directory is passed directly, so ZQ_PATH stays unset here, unlike in the locale tests.
    ASSERT_EQ(zq_cm_load(&cm, row.name, nullptr, dir.c_str()), 0) << row.name;
    EXPECT_EQ(hex(charmap_digest(cm)), hex(row.answers)) << row.name;
    zq_cm_unload(cm);
}

// Each row runs both locale tests, so these seven rows make fourteen tests.
INSTANTIATE_TEST_SUITE_P(
    Shipped, LocaleDigests,
    ::testing::Values(shipped_file{"lvx/lc11", "default.lco",
                                   0x46f3ecfd2a16ec57ull, 0xc233fe491528a447ull},
                      shipped_file{"lvx/lc11", "en_us/0333.lco",
                                   0x9ca2030ad5d8b5fcull, 0x5a07b5b18ba5e1c5ull},
                      shipped_file{"lvx/lc11", "en_us/04e4.lco",
                                   0x2506879a40438415ull, 0x69118e68016fd31aull},
                      shipped_file{"lvx/lc11", "en_us/e01c.lco",
                                   0x55cb20fbc331e34cull, 0xbeb1cbeb821e687full},
                      shipped_file{"lvx/lc11", "ja_jp/e007.lco",
                                   0xb876ec3574cf6cecull, 0xc8abcc485398ecfeull},
                      shipped_file{"lvx/lc11", "th_th/e01d.lco",
                                   0xd81905f51e3ea15eull, 0xc623a330d80e1f55ull},
                      shipped_file{"bench_data", "e01c_nested.lco",
                                   0x2aca07b570ab8fabull, 0xe0e2354d705cad7dull}),
    row_name);

// Character maps have one test for each row. A file that is generated differently needs both of
// its digests recorded again, since the first only decides whether the second can be compared.
INSTANTIATE_TEST_SUITE_P(
    Shipped, CharmapDigests,
    ::testing::Values(shipped_file{"lvx/cm3", "0333.cmo",
                                   0x29fc1ee5f16a69ecull, 0x90fc18d1410b4beaull},
                      shipped_file{"lvx/cm3", "04e4.cmo",
                                   0xa553b15abdb4069aull, 0x3557ef1f5d7f912aull},
                      shipped_file{"lvx/cm3", "e01c.cmo",
                                   0x71e53b2d4e406253ull, 0x0d8dab60c3b83235ull},
                      shipped_file{"lvx/cm3", "e007.cmo",
                                   0xbb991cf66bcffeafull, 0xc00fa9f0acedf09dull},
                      shipped_file{"lvx/cm3", "e01d.cmo",
                                   0xd65a0100f09eb75bull, 0x344a932404907ceeull}),
    row_name);

} // namespace
