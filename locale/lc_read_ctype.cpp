// The LC_CTYPE section: class and case tries, class names, case pairs and the case
// expansion factor; and its preparation, the single-byte tables and the converters.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "coll_walk.h"
#include "lc_category.h"
#include "lc_readers.h"
#include "lc_trie.h"
#include "zq_chars.h"

namespace {

// Loads one trie of 16-bit values into an object the context already holds; a null trie is
// reported as ZQ_ENOMEM. Callers compare the result with 0 and pass the failure up, since the
// error is already set here.
int32_t read_trie(zq_in &stream, zq_locale *ctx, zq_mbtree *trie)
{
    if (trie == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    // The status stored in the trie is the preferred error; ZQ_ENOMEM stands in when the read
    // failed without leaving one.
    if (zq_mbtree_read(stream, trie, ZQ_MB_MAX, zq_read_value16) != 0)
        return zq_fail(ctx, static_cast<int32_t>(trie->status != 0 ? trie->status : ZQ_ENOMEM));
    return 0;
}

// Here count is the number of entries whose name is already set, not the size of the array:
// entries past it may hold no pointer yet and must not be freed.
void free_class_names(zq_class_name *names, int32_t count)
{
    if (names == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        zq_mem_free(names[i].name);
    zq_mem_free(names);
}

int32_t read_class_names(zq_in &stream, zq_locale *ctx, int32_t count)
{
    // A count of 0 still asks for one entry, so a null result can be treated as a failed
    // allocation.
    auto *names = static_cast<zq_class_name *>(
        zq_mem_alloc(sizeof(zq_class_name) * static_cast<size_t>(count > 0 ? count : 1)));
    if (names == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    for (int32_t i = 0; i < count; ++i) {
        int32_t err = 0;
        zq_skip_space(stream);
        int32_t number = zq_read_int(stream, &err);
        zq_skip_space(stream);
        // Room for one character more than the longest accepted name, plus the terminator, so that
        // a name one too long still fits and is refused by the strlen test.
        char token[ZQ_CLASS_NAME_MAX + 2];
        int32_t terr = err == 0 ? zq_read_token(stream, token, sizeof token) : err;
        // An early end of file keeps its own code; other read errors, a number out of range and an
        // overlong name become ZQ_EBADOBJ. Entries 0 to i - 1 are complete at this point, so i is
        // the count to free.
        if (terr != 0 || number < 0 || number > ZQ_MAX_CLASS_NUMBER ||
            strlen(token) > ZQ_CLASS_NAME_MAX) {
            free_class_names(names, i);
            return zq_fail(ctx, terr == ZQ_ENOFILE ? ZQ_ENOFILE : ZQ_EBADOBJ);
        }
        size_t n = strlen(token);
        auto *name = static_cast<char *>(zq_mem_alloc(n + 1));
        if (name == nullptr) {
            free_class_names(names, i);
            return zq_fail(ctx, ZQ_ENOMEM);
        }
        memcpy(name, token, n + 1);
        names[i] = zq_class_name{number, name};
    }
    // The context takes ownership of the array and gets its count after the last name is read, so
    // a failure above leaves both fields as they were.
    ctx->class_names = names;
    ctx->class_count = count;
    return 0;
}

// Pairs are numbered from 1, because index 0 in the case map means "no mapping" to mapped_byte. A
// count of 3 allocates four entries and fills 1 to 3. The caller has already bounded count.
int32_t read_case_pairs(zq_in &stream, zq_locale *ctx, int32_t count)
{
    auto *pairs = static_cast<zq_case_pair *>(
        zq_mem_alloc(sizeof(zq_case_pair) * (static_cast<size_t>(count) + 1)));
    if (pairs == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    // Entry 0 is a filler that keeps the indexes of the case map usable without subtracting 1.
    pairs[0] = zq_case_pair{0, 0};
    int32_t err = 0;
    for (int32_t i = 1; i <= count && err == 0; ++i) {
        pairs[i].upper = zq_read_hex32(stream, &err);
        pairs[i].lower = zq_read_hex32(stream, &err);
    }
    // An error in either word ends the loop after that pair, and the half-filled array is dropped
    // before the context can see it.
    if (err != 0) {
        zq_mem_free(pairs);
        return zq_fail(ctx, err);
    }
    ctx->case_pairs = pairs;
    return 0;
}

// The rest of the line after the case pairs: empty gives 4.0, a number is taken, any other
// text leaves the factor as it was.
int32_t read_case_expansion(zq_in &stream, zq_locale *ctx)
{
    // Characters beyond 63 are dropped, but the loop still consumes them, so the stream ends up
    // after the newline whatever the line's length.
    char rest[64];
    size_t n = 0;
    int c;
    while ((c = stream.get()) != EOF && c != '\n')
        if (n < sizeof rest - 1)
            rest[n++] = static_cast<char>(c);
    // Trailing blanks and the carriage return of a CRLF line go first, so that a line holding
    // nothing else counts as empty.
    while (n > 0 && (rest[n - 1] == '\r' || rest[n - 1] == ' ' || rest[n - 1] == '\t'))
        --n;
    rest[n] = '\0';
    if (n == 0) {
        ctx->case_expansion = 4.0;
        return 0;
    }
    double v = 0.0;
    if (zq_parse_double(rest, n, &v) == 0)
        return 0;
    // Case conversion sizes its output by this factor: one below 1 or beyond any code set
    // would let a conversion overrun its buffer.
    if (!std::isfinite(v) || v < 1.0 || v > 16.0)
        return zq_fail(ctx, ZQ_EBADOBJ);
    ctx->case_expansion = v;
    return 0;
}

// Looks the byte up as a one-byte key in the case map and takes one side of the pair found. If 'a'
// maps to index 2 and pair 2 is {0x41, 0x61}, upper gives 0x41 and lower gives 0x61.
unsigned char mapped_byte(zq_locale *ctx, unsigned char b, bool upper)
{
    const unsigned char *v = zq_mbtree_nvalue(&b, ctx->case_map, 1, nullptr, nullptr);
    uint16_t i = zq_value16(v);
    if (v == nullptr || i == 0 || ctx->case_pairs == nullptr)
        return b;
    zq_wchar m = upper ? ctx->case_pairs[i].upper : ctx->case_pairs[i].lower;
    // The tables hold bytes, so a partner of 0 or above 0xFF cannot be stored and the byte maps to
    // itself.
    return m != 0 && m <= 0xFF ? static_cast<unsigned char>(m) : b;
}

} // namespace

// The calls follow the order of the section in the file and cannot be rearranged: class trie,
// class names, case trie, case pairs, then the expansion factor on the rest of the line.
int32_t zq_lc_read_ctype(zq_in &stream, zq_locale *ctx)
{
    if (read_trie(stream, ctx, ctx->ctype_map) != 0)
        return -1;
    int32_t err = 0;
    int32_t classes = zq_read_int(stream, &err);
    if (err != 0)
        return zq_fail(ctx, err);
    // Both counts are bounded before an array is sized from them; a negative one would otherwise
    // turn into a huge size_t.
    if (classes < 0 || classes > ZQ_MAX_CLASSES)
        return zq_fail(ctx, ZQ_EBADOBJ);
    if (read_class_names(stream, ctx, classes) != 0)
        return -1;
    if (read_trie(stream, ctx, ctx->case_map) != 0)
        return -1;
    int32_t pairs = zq_read_int(stream, &err);
    if (err != 0)
        return zq_fail(ctx, err);
    if (pairs < 0 || pairs > ZQ_MAX_CASE_PAIRS)
        return zq_fail(ctx, ZQ_EBADOBJ);
    // Every index the case map can give must name a pair.
    if (zq_mbtree_max_value16(ctx->case_map) > static_cast<uint32_t>(pairs))
        return zq_fail(ctx, ZQ_EBADOBJ);
    // Two words of at least 8 digits each: more pairs than that is a file that ends inside
    // them, found before the array is sized from the count.
    if (static_cast<size_t>(pairs) > stream.remaining() / 16)
        return zq_fail(ctx, ZQ_ENOFILE);
    if (read_case_pairs(stream, ctx, pairs) != 0)
        return -1;
    return read_case_expansion(stream, ctx);
}

// Needs single_byte to be set already, as zq_prep_flags does. Can be called again: tables that
// exist are kept, and the converters are set once more.
int32_t zq_prep_ctype(zq_locale *ctx)
{
    // The comparison slots first: they must be callable even when the tables below fail.
    zq_coll_choose(ctx);
    if (!ctx->single_byte) {
        ctx->to_wcs_fn = _zq_im_mbstowcs;
        ctx->to_wcfs_fn = _vlm_zq_im_mbfstowcfs;
        return 0;
    }
    // Each table is allocated if it is missing. A null local therefore means either "already
    // there" or "out of memory", and the test after the allocations tells the two apart by looking
    // at the context as well.
    if (ctx->upper_tab == nullptr || ctx->lower_tab == nullptr || ctx->class_tab == nullptr) {
        auto *upper = ctx->upper_tab != nullptr ? nullptr : static_cast<unsigned char *>(zq_mem_alloc(256));
        auto *lower = ctx->lower_tab != nullptr ? nullptr : static_cast<unsigned char *>(zq_mem_alloc(256));
        auto *classes = ctx->class_tab != nullptr
                            ? nullptr
                            : static_cast<uint16_t *>(zq_mem_alloc(256 * sizeof(uint16_t)));
        if ((ctx->upper_tab == nullptr && upper == nullptr) ||
            (ctx->lower_tab == nullptr && lower == nullptr) ||
            (ctx->class_tab == nullptr && classes == nullptr)) {
            // The context has not been touched yet, so the new tables are still owned here and are
            // given back.
            zq_mem_free(upper);
            zq_mem_free(lower);
            zq_mem_free(classes);
            return zq_fail(ctx, ZQ_ENOMEM);
        }
        // The counter is wider than a byte because an unsigned char would wrap from 255 to 0 and
        // the loop would not end.
        for (int32_t b = 0; b < 256; ++b) {
            auto byte = static_cast<unsigned char>(b);
            if (upper != nullptr)
                upper[b] = mapped_byte(ctx, byte, true);
            if (lower != nullptr)
                lower[b] = mapped_byte(ctx, byte, false);
            if (classes != nullptr) {
                const unsigned char *v = zq_mbtree_nvalue(&byte, ctx->ctype_map, 1, nullptr, nullptr);
                // A byte without an entry in the class map takes the map's default value.
                classes[b] = v != nullptr ? zq_value16(v) : zq_value16(ctx->ctype_map->default_value);
            }
        }
        if (upper != nullptr)
            ctx->upper_tab = upper;
        if (lower != nullptr)
            ctx->lower_tab = lower;
        if (classes != nullptr)
            ctx->class_tab = classes;
    }
    ctx->to_wcs_fn = _zq_is_mbstowcs;
    ctx->to_wcfs_fn = _vlm_zq_is_mbfstowcfs;
    return 0;
}

// The flags come first because zq_prep_ctype picks the tables and converters by single_byte.
// Without a class map the locale counts as multibyte.
int32_t zq_prep_flags(zq_locale *ctx)
{
    ctx->single_byte = ctx->ctype_map != nullptr && zq_mbtree_maxlen(ctx->ctype_map) == 1 ? 1 : 0;
    ctx->code_order = ctx->coll_mode != 0 ? 1 : 0;
    return zq_prep_ctype(ctx);
}
