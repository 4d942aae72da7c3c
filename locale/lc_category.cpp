// The null state and the release of each category, loading one category from an open
// locale object, and the names the categories share.
#include <cstring>

#include "lc_category.h"
#include "lc_fmt_cache.h"
#include "lc_chars.h"
#include "lc_files.h"
#include "lc_names.h"
#include "lc_trie.h"
#include "zq_api.h"
#include "zq_chars.h"

namespace {

// Moves each category of a locale context between its null state and data read from a locale
// object. Loading reads the header's code-set name, checks it against that of CTYPE, scans forward
// to the category's marker line, then passes the stream to the section reader and, for the last
// four categories, to the preparation that follows it. Release frees what a category owns and
// resets its pointers, so a new load can follow. Data and errors live in the zq_locale, whose
// per-category arrays are indexed by category number minus 2.
constexpr int32_t not_given = 2147483647;

// Indexed by category - 2, like the two tables below. The line end is kept because zq_find_marker
// compares whole lines; it drops that byte only for the first search.
const char *const markers[] = {"### LC_CTYPE\n",    "### LC_COLLATE\n", "### LC_NUMERIC\n",
                               "### LC_MONETARY\n", "### LC_TIME\n",    "### LC_MESSAGES\n"};
const char *const keywords[] = {"ZQ_CTYPE",    "ZQ_COLLATE", "ZQ_NUMERIC",
                                "ZQ_MONETARY", "ZQ_TIME",    "ZQ_MESSAGES"};
// The first two stay empty because zq_read_section returns for CTYPE and COLLATE before it uses a
// topic.
const char *const topics[] = {"", "", "numeric", "monetary", "time", "messages"};

bool valid_category(int32_t category)
{
    return category >= ZQ_LC_CTYPE && category <= ZQ_LC_MESSAGES;
}

zq_mbtree *empty_trie()
{
    uint16_t zero = 0;
    return zq_mbtree_create(2, 0, &zero);
}

void free_texts(char **list, int32_t count)
{
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        zq_mem_free(list[i]);
    zq_mem_free(list);
}

void free_wides(zq_wchar **list, int32_t count)
{
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        zq_mem_free(list[i]);
    zq_mem_free(list);
}

// The texts inside class_names are freed while class_count still gives their number; only then may
// the array go and the count drop to 0.
void free_ctype(zq_locale *ctx)
{
    zq_mbtree_free(ctx->ctype_map);
    ctx->ctype_map = nullptr;
    zq_mbtree_free(ctx->case_map);
    ctx->case_map = nullptr;
    if (ctx->class_names != nullptr)
        for (int32_t i = 0; i < ctx->class_count; ++i)
            zq_mem_free(ctx->class_names[i].name);
    zq_release(ctx->class_names);
    ctx->class_count = 0;
    zq_release(ctx->case_pairs);
    zq_free_byte_tables(ctx);
}

void free_collate(zq_locale *ctx)
{
    zq_mbtree_free(ctx->coll_map);
    ctx->coll_map = nullptr;
    for (int32_t p = 0; p < ZQ_MAX_PASSES; ++p) {
        zq_release(ctx->coll_weights[p]);
        zq_release(ctx->coll_byte_tabs[p]);
        ctx->coll_pass_flags[p] = 0;
    }
    if (ctx->coll_expansions != nullptr)
        for (int32_t i = 0; i < ctx->coll_exp_count; ++i)
            zq_mem_free(ctx->coll_expansions[i].chars);
    zq_release(ctx->coll_expansions);
    if (ctx->coll_elements != nullptr)
        for (int32_t i = 0; i < ctx->coll_elem_count; ++i)
            zq_mem_free(ctx->coll_elements[i].chars);
    zq_release(ctx->coll_elements);
    zq_release(ctx->coll_elem_starts);
    // Two lists carry no count: this one ends at a null pointer, the equivalents at an entry whose
    // text is null.
    if (ctx->coll_ignorables != nullptr)
        for (char **p = ctx->coll_ignorables; *p != nullptr; ++p)
            zq_mem_free(*p);
    zq_release(ctx->coll_ignorables);
    if (ctx->coll_equivalents != nullptr)
        for (zq_coll_equiv *e = ctx->coll_equivalents; e->text != nullptr; ++e) {
            zq_mem_free(e->text);
            zq_mem_free(e->representative);
        }
    zq_release(ctx->coll_equivalents);
    ctx->coll_passes = ctx->coll_max_index = ctx->coll_exp_count = ctx->coll_elem_count = 0;
    ctx->coll_max_weight = 0;
    ctx->coll_mode = ctx->coll_kind = 0;
}

// The numeric members of lc_conv are built from these values, so they are released together and
// cannot outlive the category.
void free_numeric(zq_locale *ctx)
{
    zq_lc_values &v = ctx->lc_values;
    zq_release(v.decimal_point);
    zq_release(v.decimal_point_w);
    zq_release(v.thousands_sep);
    zq_release(v.thousands_sep_w);
    zq_release(v.num_positive_sign);
    zq_release(v.num_positive_sign_w);
    zq_release(v.num_negative_sign);
    zq_release(v.num_negative_sign_w);
    v.grouping = zq_grouping{};
    zq_free_conv_numeric(ctx);
}

void free_monetary(zq_locale *ctx)
{
    zq_lc_values &v = ctx->lc_values;
    for (char **t : {&v.int_curr_symbol, &v.currency_symbol, &v.mon_decimal_point,
                     &v.mon_thousands_sep, &v.positive_sign, &v.negative_sign})
        zq_release(*t);
    for (zq_wchar **w : {&v.int_curr_symbol_w, &v.currency_symbol_w, &v.mon_decimal_point_w,
                         &v.mon_thousands_sep_w, &v.positive_sign_w, &v.negative_sign_w})
        zq_release(*w);
    v.mon_grouping = zq_grouping{};
    // The null state of these numbers is the largest int32_t, because 0 could be taken for a real
    // digit count or position.
    v.int_frac_digits = v.frac_digits = v.p_cs_precedes = v.p_sep_by_space = not_given;
    v.n_cs_precedes = v.n_sep_by_space = v.p_sign_posn = v.n_sign_posn = not_given;
    zq_free_conv_monetary(ctx);
}

// zq_mem_free leaves the pointers as they were, so the assignment at the end is what keeps a
// second release from freeing the same blocks. It has to come last, as it also clears the counts
// used here.
void free_time(zq_locale *ctx)
{
    zq_lc_time &t = ctx->lc_time;
    for (int i = 0; i < 7; ++i) {
        zq_mem_free(t.abday[i]);
        zq_mem_free(t.abday_w[i]);
        zq_mem_free(t.day[i]);
        zq_mem_free(t.day_w[i]);
    }
    free_texts(t.abmon, t.abmon_count);
    free_wides(t.abmon_w, t.mon_count);
    free_texts(t.mon, t.mon_count);
    free_wides(t.mon_w, t.mon_count);
    free_texts(t.alt_digits, t.alt_digits_count);
    free_wides(t.alt_digits_w, t.alt_digits_count);
    for (zq_wtrie *tr : {t.abday_trie, t.day_trie, t.abmon_trie, t.mon_trie, t.era_second_trie,
                         t.era_name_trie, t.alt_digits_trie, t.ampm_trie})
        zq_wtrie_free(tr);
    for (char *s : {t.am, t.pm, t.d_fmt, t.d_t_fmt, t.t_fmt, t.t_fmt_ampm, t.era_d_fmt,
                    t.era_d_t_fmt, t.era_t_fmt, t.era_joined, t.alt_digits_joined})
        zq_mem_free(s);
    for (zq_wchar *w : {t.am_w, t.pm_w, t.d_fmt_w, t.d_t_fmt_w, t.t_fmt_w, t.t_fmt_ampm_w,
                        t.era_d_fmt_w, t.era_d_t_fmt_w, t.era_t_fmt_w, t.era_joined_w,
                        t.alt_digits_joined_w})
        zq_mem_free(w);
    free_texts(t.era_defs, t.era_count);
    zq_free_eras(t.eras, t.era_count);
    t = zq_lc_time{};
}

void free_messages(zq_locale *ctx)
{
    for (auto &m : ctx->lc_values.msg_texts) {
        zq_release(m.text);
        zq_release(m.wide);
    }
}

// An empty cs_names entry is how zq_check_codesets recognizes a null category.
void clear_names(zq_locale *ctx, int32_t category)
{
    int32_t i = category - 2;
    memset(ctx->cs_names[i], 0, sizeof ctx->cs_names[i]);
    memset(ctx->cs_names_w[i], 0, sizeof ctx->cs_names_w[i]);
    memset(ctx->cat_files[i], 0, sizeof ctx->cat_files[i]);
    memset(ctx->cat_files_w[i], 0, sizeof ctx->cat_files_w[i]);
}

// The first place at or after from where the n bytes of text occur, or null.  The
// marker's first byte "#" does not occur in the data of the sections, so the few places
// where it does are all a search needs to look at.
const unsigned char *find_text(zq_in &stream, const unsigned char *from,
                               const unsigned char *end, const char *text, size_t n)
{
    while (static_cast<size_t>(end - from) >= n) {
        const unsigned char *hit = stream.next_hash(from);
        if (hit == nullptr || static_cast<size_t>(end - hit) < n)
            return nullptr;
        // The first byte is already matched by next_hash, so this works only for a text that
        // begins with "#".
        if (memcmp(hit + 1, text + 1, n - 1) == 0)
            return hit;
        from = hit + 1;
    }
    return nullptr;
}

uint16_t codeset_of(const char *name)
{
    int32_t err = 0;
    return name[0] != '\0' ? zq_cs_lookup(name, nullptr, err) : ZQ_CS_NONE;
}

// Whether two code-set names give different numbers; one name gives one number, so the
// registry is read only for names that differ.
bool codesets_differ(const char *a, const char *b)
{
    return strcmp(a, b) != 0 && codeset_of(a) != codeset_of(b);
}

} // namespace

const char *zq_category_keyword(int32_t category)
{
    return valid_category(category) ? keywords[category - 2] : "";
}

// The CTYPE release comes through here too; since the pointers are nulled, a later call cannot
// free the tables twice.
void zq_free_byte_tables(zq_locale *ctx)
{
    zq_release(ctx->upper_tab);
    zq_release(ctx->lower_tab);
    zq_release(ctx->class_tab);
}

// Releases before it builds, so the context's pointers must be valid or null on entry. If only one
// of the two CTYPE tries can be made, it stays in the context and goes with the next release.
int32_t zq_make_null_category(zq_locale *ctx, int32_t category)
{
    if (ctx == nullptr)
        return -1;
    if (!valid_category(category)) {
        zq_set_error(ctx, ZQ_EBADARG);
        return -1;
    }
    zq_free_category(ctx, category);
    switch (category) {
    case ZQ_LC_CTYPE:
        ctx->single_byte = 0;
        ctx->ctype_map = empty_trie();
        ctx->case_map = empty_trie();
        ctx->case_expansion = 1.0;
        if (ctx->ctype_map == nullptr || ctx->case_map == nullptr) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return -1;
        }
        break;
    case ZQ_LC_COLLATE:
        if ((ctx->coll_map = empty_trie()) == nullptr) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return -1;
        }
        break;
    default:
        break; // the release left the null state
    }
    return 0;
}

// Unlike zq_make_null_category, ignores a null context or a bad number without setting an error.
// zq_lc_changed is called before the first block is freed.
void zq_free_category(zq_locale *ctx, int32_t category)
{
    if (ctx == nullptr || !valid_category(category))
        return;
    zq_lc_changed();
    switch (category) {
    case ZQ_LC_CTYPE:
        free_ctype(ctx);
        break;
    case ZQ_LC_COLLATE:
        free_collate(ctx);
        break;
    case ZQ_LC_NUMERIC:
        free_numeric(ctx);
        break;
    case ZQ_LC_MONETARY:
        free_monetary(ctx);
        break;
    case ZQ_LC_TIME:
        free_time(ctx);
        break;
    case ZQ_LC_MESSAGES:
        free_messages(ctx);
        break;
    }
    clear_names(ctx, category);
}

// Leaves the stream just behind the marker line, where the section begins. The search starts at
// the current position, so several sections of one stream must be asked for in file order unless
// it is rewound. A miss uses up the stream; a bad category or a size below 2 does not move it.
bool zq_find_marker(zq_in &stream, int32_t category, int size)
{
    if (!valid_category(category))
        return false;
    const char *marker = markers[category - 2];
    size_t marker_len = strlen(marker);
    // The file is read as lines of at most size - 1 bytes (a longer line in pieces), each
    // compared as a string with "\r\n" taken for "\n"; here the pieces are compared where
    // they lie instead of being copied out.
    if (size > 128)
        size = 128;
    if (size < 2)
        return false;
    auto piece_max = static_cast<size_t>(size - 1);
    // A piece that matches begins with the marker's text before its line end; every place
    // that text occurs is checked for being the start of a piece and for matching as one.
    const unsigned char *from = stream.pos();
    const unsigned char *end = from + stream.remaining();
    const unsigned char *line_start = from;
    for (const unsigned char *at = from; at < end;) {
        // The marker's line end is left out so that lines ending in "\r\n" are found too.
        const unsigned char *hit = find_text(stream, at, end, marker, marker_len - 1);
        if (hit == nullptr)
            break;
        // The cursor starts a line: the pieces of a line begin every piece_max bytes.
        const auto *nl = static_cast<const unsigned char *>(
            memrchr(line_start, '\n', static_cast<size_t>(hit - line_start)));
        if (nl != nullptr)
            line_start = nl + 1;
        at = hit + 1;
        // With size 32 a piece holds 31 bytes: a hit 31 bytes into a line starts the second piece
        // and is tested, while one 10 bytes in lies inside the first piece and is passed over.
        if (static_cast<size_t>(hit - line_start) % piece_max != 0)
            continue;
        size_t limit = static_cast<size_t>(end - hit) < piece_max ? static_cast<size_t>(end - hit)
                                                                  : piece_max;
        const auto *piece_end = static_cast<const unsigned char *>(memchr(hit, '\n', limit));
        size_t piece = piece_end != nullptr ? static_cast<size_t>(piece_end - hit) + 1 : limit;
        // A NUL inside the piece ends it for the comparison, as it would end a string, but the
        // stream still advances by the whole piece.
        size_t n = strnlen(reinterpret_cast<const char *>(hit), piece);
        // "### LC_TIME\r\n" has 13 bytes and its marker 12, so 13 - 1 equals the marker length and
        // the 11 bytes before the carriage return are compared. With a plain line end all 12 are
        // compared.
        bool cr = n > 1 && hit[n - 2] == '\r';
        if (cr ? n - 1 == marker_len && memcmp(hit, marker, n - 2) == 0
               : n == marker_len && memcmp(hit, marker, n) == 0) {
            stream.advance(static_cast<size_t>(hit - from) + piece);
            return true;
        }
    }
    stream.advance(stream.remaining());
    stream.get(); // the end is met, as the last line read would meet it
    return false;
}

// CTYPE and COLLATE return straight from their readers, without a log line here, and zq_prep_flags
// is left to the callers. The other four are prepared only after a good read, and need a CTYPE map
// already in the context.
int32_t zq_read_section(zq_locale *ctx, int32_t category, zq_in &stream, bool whole)
{
    int32_t err = 0;
    int32_t read = -1;
    int32_t prep = 1;
    zq_lc_values &v = ctx->lc_values;
    switch (category) {
    case ZQ_LC_CTYPE:
        return zq_lc_read_ctype(stream, ctx);
    case ZQ_LC_COLLATE:
        return zq_lc_read_collate(stream, ctx);
    case ZQ_LC_NUMERIC:
        read = zq_lc_read_numeric(stream, &v, &err);
        if (read == 0)
            prep = zq_prep_numeric(ctx);
        break;
    case ZQ_LC_MONETARY:
        read = zq_lc_read_monetary(stream, &v, &err);
        if (read == 0)
            prep = zq_prep_monetary(ctx);
        break;
    case ZQ_LC_TIME:
        read = zq_lc_read_time(stream, ctx);
        if (read == 0)
            prep = zq_prep_time(ctx);
        break;
    case ZQ_LC_MESSAGES:
        read = zq_lc_read_messages(stream, &v, &err);
        if (read == 0)
            prep = zq_prep_messages(ctx);
        break;
    default:
        return -1;
    }
    const char *topic = topics[category - 2];
    if (read != 0) {
        // The time reader takes the context and no err argument, so err stays 0 for it and the
        // context's error word is not overwritten here.
        if (err != 0)
            zq_set_error(ctx, err);
        if (category == ZQ_LC_MESSAGES && !whole)
            zq_diag_logf("Failed to initialize messages information");
        else
            zq_diag_logf("Failed to read %s information", topic);
        return -1;
    }
    // A result of 0, for an empty CTYPE map, fails just as -1 does.
    if (prep != 1) {
        zq_diag_logf("Failed to initialize %s information", topic);
        return -1;
    }
    return 0;
}

int32_t zq_load_category(zq_locale *ctx, int32_t category, zq_in &stream)
{
    if (!valid_category(category))
        return 1;
    int32_t i = category - 2;
    int32_t err = 0;
    char csname[ZQ_CS_NAME_SIZE] = {};
    if (zq_lc_read_header(stream, csname, &err) != 1) {
        zq_set_error(ctx, err != 0 ? err : ZQ_EBADOBJ);
        return 1;
    }
    memcpy(ctx->cs_names[i], csname, sizeof csname);
    // Index 0 is CTYPE, so another category must agree with the CTYPE already in the context;
    // CTYPE itself is compared with its own name and passes. Different names still agree if the
    // registry gives them one number.
    if (codesets_differ(ctx->cs_names[0], ctx->cs_names[i])) {
        zq_set_error(ctx, ZQ_ECSMISMATCH);
        return 1;
    }
    if (!zq_find_marker(stream, category, 128)) {
        zq_set_error(ctx, ZQ_EBADOBJ);
        return 1;
    }
    return zq_read_section(ctx, category, stream, false) == 0 ? 0 : 1;
}

// Comparing with the first named category is enough, since equal numbers agree among themselves. A
// difference shows only in the error word.
void zq_check_codesets(zq_locale *ctx)
{
    const char *first = nullptr;
    for (int32_t i = 0; i < ZQ_LC_CATEGORIES; ++i) {
        // A null category has no code set to disagree with.
        if (ctx->cs_names[i][0] == '\0')
            continue;
        if (first == nullptr) {
            first = ctx->cs_names[i];
        } else if (codesets_differ(first, ctx->cs_names[i])) {
            zq_set_error(ctx, ZQ_EMIXEDCS);
            return;
        }
    }
}

void zq_widen_names(zq_locale *ctx)
{
    for (int32_t i = 0; i < ZQ_LC_CATEGORIES; ++i) {
        // The cast keeps bytes above 127 positive: 0xE9 becomes 233 and is not sign-extended.
        // Whole fields are copied, so the terminating zeros come along.
        for (int32_t k = 0; k < ZQ_CS_NAME_SIZE; ++k)
            ctx->cs_names_w[i][k] = static_cast<unsigned char>(ctx->cs_names[i][k]);
        for (int32_t k = 0; k < ZQ_CAT_FILE_SIZE; ++k)
            ctx->cat_files_w[i][k] = static_cast<unsigned char>(ctx->cat_files[i][k]);
    }
}
