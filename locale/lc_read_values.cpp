// The LC_NUMERIC, LC_MONETARY and LC_MESSAGES sections, their wide forms and the members of
// the conventions record built from them.
#include <cstring>

#include "lc_category.h"
#include "lc_readers.h"
#include "lc_trie.h"

namespace {

// Values pass through three stages here. The zq_lc_read functions parse the stream into
// zq_lc_values, the zq_prep functions add wide forms to those same values through the character
// map, and the zq_conv functions copy the results into ctx->lc_conv. The map must therefore be
// loaded before a zq_prep call, and widening must come before conversion, which copies the wide
// text. zq_copy_cat enters at the last stage, since it borrows texts already widened in the
// source. The record holds its own copies, so it can be freed apart from the values.
constexpr int32_t not_given = 2147483647;

// Keeps the first error: a code already in *err is not overwritten. The result is -1 in every
// case, so a caller can report and return in one statement.
int32_t set_err(int32_t *err, int32_t value)
{
    if (err != nullptr && *err == 0)
        *err = value;
    return -1;
}

// Reads a string into *field; false with *err set on failure.
bool read_text(zq_in &stream, char *&field, int32_t *err)
{
    // A local word, because *err may already hold an earlier error and could not tell whether this
    // read failed.
    int32_t e = 0;
    field = zq_read_string(stream, &e);
    if (field == nullptr) {
        set_err(err, e != 0 ? e : ZQ_ENOFILE);
        return false;
    }
    return true;
}

// False covers two cases, which the zq_prep callers separate by testing the map again: an empty
// map makes them return 0, a failed zq_prep_ctype -1.
bool ctype_ready(zq_locale *ctx)
{
    if (ctx->ctype_map == nullptr || zq_mbtree_empty(ctx->ctype_map)) {
        zq_set_error(ctx, ZQ_ENOCTYPE);
        return false;
    }
    return zq_prep_ctype(ctx) == 0;
}

bool widen(zq_locale *ctx, zq_wchar *&wide, const char *text)
{
    // Preparing a context again replaces the earlier wide form, so that one is released first.
    zq_release(wide);
    return zq_to_wide_text(ctx, &wide, text) == 0;
}

// A conventions text member: a copy of the text and of its wide form when the text is
// shorter than 256 bytes, else both null.
bool conv_text(zq_locale *ctx, zq_locale *measure, const char *text, const zq_wchar *wide,
               char *&member, zq_wchar *&member_w)
{
    // Both members are released before any early return, so a missing or overlong text cannot
    // leave the previous one in the record.
    zq_release(member);
    zq_release(member_w);
    if (text == nullptr)
        return true;
    // The length is taken in measure, the context the text came from, while ctx receives the
    // copies; zq_copy_cat passes two different contexts.
    int32_t n = zq_text_bytes(measure, text);
    // An unmeasurable or long text is not a failure: 255 bytes are copied, 256 leave the members
    // null and still give true.
    if (n < 0 || n >= 256)
        return true;
    member = zq_text_copy(ctx, text, n);
    if (member == nullptr)
        return false;
    // A missing wide form is accepted and leaves member_w null beside a valid member.
    if (wide != nullptr && (member_w = zq_wide_copy(ctx, wide)) == nullptr)
        return false;
    return true;
}

// The grouping string: one byte per size, when the count is 1..255.
bool conv_grouping(zq_locale *ctx, const zq_grouping &g, char *&member)
{
    zq_release(member);
    // A count of 0 means no grouping and leaves the member null.
    if (g.count < 1 || g.count > 255)
        return true;
    // The extra byte is for the terminator: sizes 3 and 2 become the bytes 3, 2, 0. A size of -1
    // becomes the byte 255.
    member = static_cast<char *>(zq_mem_alloc(static_cast<size_t>(g.count) + 1));
    if (member == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return false;
    }
    for (int32_t i = 0; i < g.count; ++i)
        member[i] = static_cast<char>(g.sizes[i]);
    member[g.count] = '\0';
    return true;
}

// 127 is the C library's "not available" mark where char is signed; a stored 127 gives the same
// result.
char conv_number(int32_t v) { return v == not_given ? 127 : static_cast<char>(v); }

// The eight monetary numbers must fit their byte form (or say "not given").
bool number_fits(int32_t v) { return v == not_given || (v >= -128 && v <= 127); }

} // namespace

// Reads a count, then that many sizes: "2 3 3" gives count 2 with sizes 3 and 3. A negative count
// fails before *grouping is touched.
int32_t zq_read_grouping(zq_in &stream, zq_grouping *grouping, int32_t *err)
{
    int32_t e = 0;
    int32_t count = zq_read_int(stream, &e);
    if (e != 0)
        return set_err(err, e);
    if (count < 0)
        return set_err(err, ZQ_ECOUNT);
    grouping->count = 0;
    for (int32_t i = 0; i < count; ++i) {
        // At most 15 sizes are stored. A larger count fails only on reaching the sixteenth, with
        // the first 15 already kept.
        if (i >= 15)
            return set_err(err, ZQ_ECOUNT);
        int32_t size = zq_read_int(stream, &e);
        if (e != 0)
            return set_err(err, e);
        if (size < -1 || size > 127)
            return set_err(err, ZQ_ECOUNT);
        grouping->sizes[i] = size;
        // Raised only after the size is stored, so count covers just the valid entries even when a
        // later size fails.
        grouping->count = i + 1;
    }
    zq_skip_space(stream);
    return 0;
}

// The order of the operands is the order of the fields in the stream, and || stops at the first
// failure. Fields read before it stay in v.
int32_t zq_lc_read_numeric(zq_in &stream, zq_lc_values *v, int32_t *err)
{
    if (!read_text(stream, v->decimal_point, err) || !read_text(stream, v->thousands_sep, err) ||
        zq_read_grouping(stream, &v->grouping, err) != 0 ||
        !read_text(stream, v->num_positive_sign, err) ||
        !read_text(stream, v->num_negative_sign, err))
        return -1;
    return 0;
}

int32_t zq_lc_read_monetary(zq_in &stream, zq_lc_values *v, int32_t *err)
{
    // A malformed string fails the section as in LC_NUMERIC: the fields after it could not
    // be found.
    if (!read_text(stream, v->int_curr_symbol, err) || !read_text(stream, v->currency_symbol, err) ||
        !read_text(stream, v->mon_decimal_point, err) ||
        !read_text(stream, v->mon_thousands_sep, err) ||
        zq_read_grouping(stream, &v->mon_grouping, err) != 0 ||
        !read_text(stream, v->positive_sign, err) || !read_text(stream, v->negative_sign, err))
        return -1;
    // Must list the fields in stream order, since read[i] goes to numbers[i].
    int32_t *numbers[] = {&v->int_frac_digits, &v->frac_digits,    &v->p_cs_precedes,
                          &v->p_sep_by_space,  &v->n_cs_precedes,  &v->n_sep_by_space,
                          &v->p_sign_posn,     &v->n_sign_posn};
    int32_t e = 0;
    int32_t read[8];
    for (int i = 0; i < 8; ++i)
        read[i] = zq_read_int(stream, &e);
    // One test after the loop is enough, because zq_read_int leaves e alone on success.
    if (e != 0)
        return set_err(err, e);
    // All eight are checked before any is stored, so a bad one such as 200 leaves the numbers in v
    // unchanged.
    for (int i = 0; i < 8; ++i)
        if (!number_fits(read[i]))
            return set_err(err, ZQ_EBADOBJ);
    for (int i = 0; i < 8; ++i)
        *numbers[i] = read[i];
    return 0;
}

int32_t zq_lc_read_messages(zq_in &stream, zq_lc_values *v, int32_t *err)
{
    for (auto &m : v->msg_texts)
        if (!read_text(stream, m.text, err))
            return -1;
    return 0;
}

// Can be run again, as each helper releases the member it replaces. After a failure the members
// already built stay in the record.
int32_t zq_conv_numeric(zq_locale *ctx, zq_locale *measure)
{
    zq_lc_values &v = ctx->lc_values;
    zq_lc_conv &c = ctx->lc_conv;
    if (!conv_text(ctx, measure, v.decimal_point, v.decimal_point_w, c.decimal_point,
                   c.decimal_point_w) ||
        !conv_text(ctx, measure, v.thousands_sep, v.thousands_sep_w, c.thousands_sep,
                   c.thousands_sep_w) ||
        !conv_grouping(ctx, v.grouping, c.grouping) ||
        !conv_text(ctx, measure, v.num_positive_sign, v.num_positive_sign_w,
                   c.num_positive_sign, c.num_positive_sign_w) ||
        !conv_text(ctx, measure, v.num_negative_sign, v.num_negative_sign_w,
                   c.num_negative_sign, c.num_negative_sign_w))
        return -1;
    return 0;
}

int32_t zq_conv_monetary(zq_locale *ctx, zq_locale *measure)
{
    zq_lc_values &v = ctx->lc_values;
    zq_lc_conv &c = ctx->lc_conv;
    if (!conv_text(ctx, measure, v.int_curr_symbol, v.int_curr_symbol_w, c.int_curr_symbol,
                   c.int_curr_symbol_w) ||
        !conv_text(ctx, measure, v.currency_symbol, v.currency_symbol_w, c.currency_symbol,
                   c.currency_symbol_w) ||
        !conv_text(ctx, measure, v.mon_decimal_point, v.mon_decimal_point_w,
                   c.mon_decimal_point, c.mon_decimal_point_w) ||
        !conv_text(ctx, measure, v.mon_thousands_sep, v.mon_thousands_sep_w,
                   c.mon_thousands_sep, c.mon_thousands_sep_w) ||
        !conv_grouping(ctx, v.mon_grouping, c.mon_grouping) ||
        !conv_text(ctx, measure, v.positive_sign, v.positive_sign_w, c.positive_sign,
                   c.positive_sign_w) ||
        !conv_text(ctx, measure, v.negative_sign, v.negative_sign_w, c.negative_sign,
                   c.negative_sign_w))
        return -1;
    // The numbers come after the texts, so a failed copy leaves them as they were.
    c.int_frac_digits = conv_number(v.int_frac_digits);
    c.frac_digits = conv_number(v.frac_digits);
    c.p_cs_precedes = conv_number(v.p_cs_precedes);
    c.p_sep_by_space = conv_number(v.p_sep_by_space);
    c.n_cs_precedes = conv_number(v.n_cs_precedes);
    c.n_sep_by_space = conv_number(v.n_sep_by_space);
    c.p_sign_posn = conv_number(v.p_sign_posn);
    c.n_sign_posn = conv_number(v.n_sign_posn);
    return 0;
}

// Gives 1 when wide forms and record are ready, 0 when the character map is empty and -1 on
// failure.
int32_t zq_prep_numeric(zq_locale *ctx)
{
    if (!ctype_ready(ctx))
        return zq_mbtree_empty(ctx->ctype_map) ? 0 : -1;
    zq_lc_values &v = ctx->lc_values;
    if (!widen(ctx, v.decimal_point_w, v.decimal_point) ||
        !widen(ctx, v.thousands_sep_w, v.thousands_sep) ||
        !widen(ctx, v.num_positive_sign_w, v.num_positive_sign) ||
        !widen(ctx, v.num_negative_sign_w, v.num_negative_sign))
        return -1;
    return zq_conv_numeric(ctx, ctx) == 0 ? 1 : -1;
}

int32_t zq_prep_monetary(zq_locale *ctx)
{
    if (!ctype_ready(ctx))
        return zq_mbtree_empty(ctx->ctype_map) ? 0 : -1;
    zq_lc_values &v = ctx->lc_values;
    if (!widen(ctx, v.int_curr_symbol_w, v.int_curr_symbol) ||
        !widen(ctx, v.currency_symbol_w, v.currency_symbol) ||
        !widen(ctx, v.mon_decimal_point_w, v.mon_decimal_point) ||
        !widen(ctx, v.mon_thousands_sep_w, v.mon_thousands_sep) ||
        !widen(ctx, v.positive_sign_w, v.positive_sign) ||
        !widen(ctx, v.negative_sign_w, v.negative_sign))
        return -1;
    return zq_conv_monetary(ctx, ctx) == 0 ? 1 : -1;
}

// Message texts have no members in the conventions record, so widening is the last step.
int32_t zq_prep_messages(zq_locale *ctx)
{
    if (!ctype_ready(ctx))
        return zq_mbtree_empty(ctx->ctype_map) ? 0 : -1;
    for (auto &m : ctx->lc_values.msg_texts)
        if (!widen(ctx, m.wide, m.text))
            return -1;
    return 1;
}

// Releases only the record's copies. The texts in lc_values are untouched, as they may be borrowed
// from another context.
void zq_free_conv_numeric(zq_locale *ctx)
{
    zq_lc_conv &c = ctx->lc_conv;
    zq_release(c.decimal_point);
    zq_release(c.decimal_point_w);
    zq_release(c.thousands_sep);
    zq_release(c.thousands_sep_w);
    zq_release(c.grouping);
    zq_release(c.num_positive_sign);
    zq_release(c.num_positive_sign_w);
    zq_release(c.num_negative_sign);
    zq_release(c.num_negative_sign_w);
}

void zq_free_conv_monetary(zq_locale *ctx)
{
    zq_lc_conv &c = ctx->lc_conv;
    zq_release(c.int_curr_symbol);
    zq_release(c.int_curr_symbol_w);
    zq_release(c.currency_symbol);
    zq_release(c.currency_symbol_w);
    zq_release(c.mon_decimal_point);
    zq_release(c.mon_decimal_point_w);
    zq_release(c.mon_thousands_sep);
    zq_release(c.mon_thousands_sep_w);
    zq_release(c.mon_grouping);
    zq_release(c.positive_sign);
    zq_release(c.positive_sign_w);
    zq_release(c.negative_sign);
    zq_release(c.negative_sign_w);
    // Back to the value conv_number gives for "not given", so the record claims no numbers once
    // its texts are gone.
    c.int_frac_digits = c.frac_digits = c.p_cs_precedes = c.p_sep_by_space = 127;
    c.n_cs_precedes = c.n_sep_by_space = c.p_sign_posn = c.n_sign_posn = 127;
}
