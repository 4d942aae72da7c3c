// The LC_TIME section: calendar, day and month names, formats, eras and alternative
// digits; its preparation: parsed eras, joined texts, the name tries and the wide forms.
#include <cstring>

#include "lc_category.h"
#include "lc_readers.h"
#include "lc_trie.h"
#include "zq_chars.h"

namespace {

// A string of the section; a failure (also a malformed one) is error 3 here.
bool time_text(zq_in &stream, zq_locale *ctx, char *&field)
{
    // The code left in e is not looked at: a null pointer alone marks the failure.
    int32_t e = 0;
    field = zq_read_string(stream, &e);
    if (field == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return false;
    }
    return true;
}

// A count and that many strings; a count of 0 or less leaves the list empty.
bool time_list(zq_in &stream, zq_locale *ctx, char **&list, int32_t &count, int32_t limit)
{
    int32_t e = 0;
    int32_t n = zq_read_int(stream, &e);
    if (e != 0) {
        zq_set_error(ctx, e);
        return false;
    }
    if (n > limit) {
        zq_set_error(ctx, ZQ_EBADOBJ);
        return false;
    }
    // Neither list nor count is written here, so both keep the values they had before the call.
    if (n <= 0)
        return true;
    // Each string takes at least its length digit: a count the file cannot back is the
    // string that cannot be read, found before a list is sized from it.
    if (static_cast<size_t>(n) > stream.remaining()) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return false;
    }
    // The entries are set to null and the count is stored before the first string is read. If a
    // string then fails, the context holds a list of the stated length whose unread entries are
    // null, so it can still be walked and released.
    list = static_cast<char **>(zq_mem_alloc(sizeof(char *) * static_cast<size_t>(n)));
    if (list == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        list[i] = nullptr;
    count = n;
    for (int32_t i = 0; i < n; ++i)
        if (!time_text(stream, ctx, list[i]))
            return false;
    return true;
}

// ---- Era definitions ------------------------------------------------------------------

struct era_cursor {
    // Points into a wide text that ends in 0. The terminator matches neither a digit nor a
    // separator asked for here, so take and number stop at it.
    const zq_wchar *p;

    // Moves on when the character matches; on a mismatch the cursor stays, which lets number treat
    // the minus sign as optional.
    bool take(zq_wchar c)
    {
        if (*p != c)
            return false;
        ++p;
        return true;
    }
    // An optionally negative decimal number of at most 9 digits.
    bool number(int32_t &out)
    {
        bool negative = take('-');
        int32_t v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            // Nine digits give at most 999999999, which fits int32_t, so the sum below cannot
            // overflow; a tenth digit is refused.
            if (++digits > 9)
                return false;
            v = v * 10 + static_cast<int32_t>(*p - '0');
            ++p;
        }
        if (digits == 0)
            return false;
        // Written on success alone; "-12" gives -12, while a lone "-" has no digits and fails
        // above. After a failure the cursor is not moved back, as parse_era then gives up on the
        // definition.
        out = negative ? -v : v;
        return true;
    }
    // Reads year/month/day, so "2019/05/01" gives 2019, 5 and 1. The form is checked, not the
    // range of the month or day.
    bool date(int32_t &y, int32_t &m, int32_t &d)
    {
        return number(y) && take('/') && number(m) && take('/') && number(d);
    }
};

// The multibyte text of wide characters [from, to); null with 1 or 3.
char *narrow(zq_locale *conv, const zq_wchar *from, const zq_wchar *to, zq_locale *err_ctx)
{
    auto n = static_cast<size_t>(to - from);
    // Sized for the longest encoding of each character plus the four zero bytes of the end. An
    // empty range thus yields an allocated empty text, not null, which parse_era needs to tell an
    // empty name from a failure.
    auto *text = static_cast<char *>(zq_mem_alloc(n * ZQ_MB_MAX + 4));
    if (text == nullptr) {
        zq_set_error(err_ctx, ZQ_ENOMEM);
        return nullptr;
    }
    size_t len = 0;
    for (const zq_wchar *w = from; w < to; ++w) {
        int32_t k = zq_full_wctomb(conv, reinterpret_cast<unsigned char *>(text + len), *w);
        if (k < 0) {
            zq_mem_free(text);
            zq_set_error(err_ctx, ZQ_EILSEQ);
            return nullptr;
        }
        len += static_cast<size_t>(k);
    }
    memset(text + len, 0, 4);
    return text;
}

// Splits one definition into its fields. "+:1:2019/05/01:+*:Name:Other:%Y" gives direction 1,
// offset 1, start 2019/5/1, open_end 1, name "Name", second_name "Other" and year_format "%Y".
// Texts already stored in era when a later step fails stay there for the caller to free.
int32_t parse_era(zq_locale *conv, const char *def, zq_era &era, zq_locale *err_ctx)
{
    // The text is widened first so that separators are matched against whole characters rather
    // than bytes of a multibyte one.
    zq_wchar *wide = nullptr;
    if (zq_to_wide_text(conv, &wide, def) != 0 || wide == nullptr)
        return zq_fail(err_ctx, ZQ_ENOMEM);
    era_cursor c{wide};
    // 0 means good so far, a positive value is an error still to be set at the end, and -1 is a
    // failure that narrow has already reported.
    int32_t result = 0;
    if (*c.p == '+' || *c.p == '-') {
        era.direction = *c.p == '+' ? 1 : -1;
        ++c.p;
    } else {
        result = ZQ_EERA;
    }
    if (result == 0 && !(c.take(':') && c.number(era.offset) && c.take(':') &&
                         c.date(era.start_year, era.start_month, era.start_day) && c.take(':')))
        result = ZQ_EERA;
    if (result == 0) {
        // The end is "+*", "-*" or a date. Both characters are compared because a date may also
        // begin with a minus sign: "-5/1/1" is not "-*" and goes on to date.
        if (c.p[0] == '+' && c.p[1] == '*') {
            era.open_end = 1;
            c.p += 2;
        } else if (c.p[0] == '-' && c.p[1] == '*') {
            era.open_end = -1;
            c.p += 2;
        } else if (!c.date(era.end_year, era.end_month, era.end_day)) {
            result = ZQ_EERA;
        }
        if (result == 0 && !c.take(':'))
            result = ZQ_EERA;
    }
    const zq_wchar *texts[3] = {};
    const zq_wchar *ends[3] = {};
    // Marks the three texts as ranges inside wide without copying. The first two end at a colon;
    // the third runs to the end of the definition, so a year format may itself contain colons.
    for (int f = 0; f < 3 && result == 0; ++f) {
        texts[f] = c.p;
        if (f < 2) {
            while (*c.p != 0 && *c.p != ':')
                ++c.p;
            if (*c.p != ':')
                result = ZQ_ENOMEM; // a name not closed by its separator
            ends[f] = c.p;
            // Without a closing colon this steps beyond the terminator, but result is then
            // nonzero, so the loop ends and the cursor is not read again.
            ++c.p;
        } else {
            while (*c.p != 0)
                ++c.p;
            ends[f] = c.p;
        }
    }
    if (result == 0 &&
        ((era.name = narrow(conv, texts[0], ends[0], err_ctx)) == nullptr ||
         (era.second_name = narrow(conv, texts[1], ends[1], err_ctx)) == nullptr ||
         (era.year_format = narrow(conv, texts[2], ends[2], err_ctx)) == nullptr))
        result = -1;
    // Released after narrow has run, since texts and ends point into it.
    zq_mem_free(wide);
    // With -1 the error set by narrow is kept.
    if (result > 0)
        zq_set_error(err_ctx, result);
    return result == 0 ? 0 : -1;
}

// Joins texts with the multibyte newline; null texts are skipped.
char *join(zq_locale *ctx, char **texts, int32_t count)
{
    unsigned char newline[ZQ_MB_MAX];
    int32_t nl = zq_full_wctomb(ctx, newline, '\n');
    if (nl < 0)
        return nullptr;
    // Starts with the four closing zero bytes and counts a newline for each text, one more than is
    // written. Texts of 2, 3 and 4 bytes with a one-byte newline reserve 16 bytes and use 15.
    size_t total = 4;
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = texts[i] != nullptr ? zq_text_bytes(ctx, texts[i]) : 0;
        if (n < 0)
            return nullptr;
        total += static_cast<size_t>(n) + static_cast<size_t>(nl);
    }
    auto *out = static_cast<char *>(zq_mem_alloc(total));
    if (out == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return nullptr;
    }
    size_t len = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The separator depends on the position, not on the text before it, so a null entry still
        // leaves its empty place: "a", null, "b" becomes "a", two newlines, "b".
        if (i > 0) {
            memcpy(out + len, newline, static_cast<size_t>(nl));
            len += static_cast<size_t>(nl);
        }
        int32_t n = texts[i] != nullptr ? zq_text_bytes(ctx, texts[i]) : 0;
        memcpy(out + len, texts[i], static_cast<size_t>(n));
        len += static_cast<size_t>(n);
    }
    memset(out + len, 0, 4);
    return out;
}

// Each name is stored with its array index as the value, so a match leads back to the day, month
// or digit. Skipped null names do not shift the indexes of those after them.
bool name_trie(zq_locale *ctx, zq_wtrie *&trie, char *const *names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (names[i] != nullptr && zq_wtrie_insert(ctx, &trie, names[i], i) != 0)
            return false;
    return true;
}

// Replaces the wide forms of a list. The old array is walked with the new count, so a caller must
// pass the same count as when that array was built.
bool wide_list(zq_locale *ctx, zq_wchar **&wide, char *const *texts, int32_t texts_count,
               int32_t count)
{
    if (wide != nullptr) {
        for (int32_t i = 0; i < count; ++i)
            zq_mem_free(wide[i]);
        zq_release(wide);
    }
    if (count <= 0)
        return true;
    wide = static_cast<zq_wchar **>(zq_mem_alloc(sizeof(zq_wchar *) * static_cast<size_t>(count)));
    if (wide == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return false;
    }
    // Cleared before the conversions so that a failure part way leaves null entries rather than
    // stray pointers for the next release.
    for (int32_t i = 0; i < count; ++i)
        wide[i] = nullptr;
    // A list shorter than the count given gets no wide forms past its end.
    for (int32_t i = 0; i < count && i < texts_count; ++i)
        if (zq_to_wide_text(ctx, &wide[i], texts[i]) != 0)
            return false;
    return true;
}

} // namespace

// On success the caller owns the array and frees it by zq_free_eras with the same count; on
// failure, or with a count of 0 or less, out is null. Texts are converted by conv, while errors go
// to err_ctx, which may be the same locale, as in zq_prep_time.
int32_t zq_parse_eras(zq_locale *conv, char **defs, int32_t count, zq_era **out,
                      zq_locale *err_ctx)
{
    *out = nullptr;
    if (count <= 0)
        return 0;
    auto *eras = static_cast<zq_era *>(zq_mem_alloc(sizeof(zq_era) * static_cast<size_t>(count)));
    if (eras == nullptr)
        return zq_fail(err_ctx, ZQ_ENOMEM);
    // Zeroed up front so that zq_free_eras can take the full count after a failure at any entry:
    // those not yet parsed hold null pointers.
    for (int32_t i = 0; i < count; ++i)
        eras[i] = zq_era{};
    for (int32_t i = 0; i < count; ++i) {
        if (defs[i] == nullptr || parse_era(conv, defs[i], eras[i], err_ctx) != 0) {
            // A null definition has no error of its own yet, whereas parse_era has already set
            // one.
            if (defs[i] == nullptr)
                zq_set_error(err_ctx, ZQ_EERA);
            zq_free_eras(eras, count);
            return -1;
        }
        if (zq_to_wide_text(conv, &eras[i].year_format_w, eras[i].year_format) != 0) {
            zq_free_eras(eras, count);
            return zq_fail(err_ctx, ZQ_ENOMEM);
        }
    }
    *out = eras;
    return 0;
}

// Frees the four texts of each era and then the array. The count must be the one the array was
// allocated with; a null array is accepted.
void zq_free_eras(zq_era *eras, int32_t count)
{
    if (eras == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i) {
        zq_mem_free(eras[i].name);
        zq_mem_free(eras[i].second_name);
        zq_mem_free(eras[i].year_format);
        zq_mem_free(eras[i].year_format_w);
    }
    zq_mem_free(eras);
}

// Reads the fields in file order, so the sequence of calls is the format itself. Era definitions
// are kept as raw text here; zq_prep_time parses them later, once a character map is there to
// convert them.
int32_t zq_lc_read_time(zq_in &stream, zq_locale *ctx)
{
    static const char *const calendars[] = {"gregorian\n", "hebrew\n", "islamic\n", "arabic\n"};
    zq_lc_time &t = ctx->lc_time;
    char line[32];
    if (stream.gets(line, sizeof line) == nullptr)
        return zq_fail(ctx, ZQ_ECALENDAR);
    size_t len = strlen(line);
    // A CRLF ending is turned into a plain newline, because the calendar names are compared with
    // theirs included: "hebrew\r\n" has length 8, index 6 becomes the newline and index 7 the
    // terminator.
    if (len > 1 && line[len - 2] == '\r') {
        line[len - 2] = '\n';
        line[len - 1] = '\0';
    }
    // 0 stands for "no match" during the search, so calendars are numbered from 1: "islamic" at
    // index 2 gives 3.
    t.calendar = 0;
    for (int i = 0; i < 4; ++i)
        if (strcmp(line, calendars[i]) == 0)
            t.calendar = i + 1;
    if (t.calendar == 0)
        return zq_fail(ctx, ZQ_ECALENDAR);
    for (auto &d : t.abday)
        if (!time_text(stream, ctx, d))
            return -1;
    for (auto &d : t.day)
        if (!time_text(stream, ctx, d))
            return -1;
    if (!time_list(stream, ctx, t.abmon, t.abmon_count, ZQ_MAX_MONTHS) ||
        !time_list(stream, ctx, t.mon, t.mon_count, ZQ_MAX_MONTHS))
        return -1;
    if (!time_text(stream, ctx, t.d_t_fmt) || !time_text(stream, ctx, t.d_fmt) ||
        !time_text(stream, ctx, t.t_fmt) || !time_text(stream, ctx, t.am) ||
        !time_text(stream, ctx, t.pm) || !time_text(stream, ctx, t.t_fmt_ampm))
        return -1;
    if (!time_list(stream, ctx, t.era_defs, t.era_count, ZQ_MAX_ERAS))
        return -1;
    if (!time_text(stream, ctx, t.era_d_fmt) || !time_text(stream, ctx, t.era_t_fmt) ||
        !time_text(stream, ctx, t.era_d_t_fmt))
        return -1;
    if (!time_list(stream, ctx, t.alt_digits, t.alt_digits_count, ZQ_MAX_ALT_DIGITS))
        return -1;
    // Skips the white space after the last field, leaving the stream at whatever follows the
    // section.
    zq_skip_space(stream);
    return 0;
}

// Returns 1 when the category is prepared, 0 with ZQ_ENOCTYPE set when there is no usable
// character map, and -1 on other failures, so 0 is not success here. Old results are released
// before new ones are made, which lets the function run again on the same context.
int32_t zq_prep_time(zq_locale *ctx)
{
    if (ctx->ctype_map == nullptr || zq_mbtree_empty(ctx->ctype_map)) {
        zq_set_error(ctx, ZQ_ENOCTYPE);
        return 0;
    }
    // Puts the converters in place before the texts are converted; it relies on single_byte having
    // been set earlier.
    if (zq_prep_ctype(ctx) != 0)
        return -1;
    zq_lc_time &t = ctx->lc_time;
    if (t.era_count > 0) {
        // The old eras are freed and the pointer cleared before parsing, so a failure leaves null
        // instead of a freed array.
        zq_free_eras(t.eras, t.era_count);
        t.eras = nullptr;
        if (zq_parse_eras(ctx, t.era_defs, t.era_count, &t.eras, ctx) != 0)
            return -1;
        zq_release(t.era_joined);
        if ((t.era_joined = join(ctx, t.era_defs, t.era_count)) == nullptr)
            return -1;
    }
    // The alternative digits stand on their own: a locale may have them without eras.
    if (t.alt_digits_count > 0) {
        zq_release(t.alt_digits_joined);
        if ((t.alt_digits_joined = join(ctx, t.alt_digits, t.alt_digits_count)) == nullptr)
            return -1;
    }
    // The tries are rebuilt with the category.
    zq_wtrie **tries[] = {&t.abday_trie, &t.day_trie, &t.abmon_trie, &t.mon_trie,
                          &t.era_second_trie, &t.era_name_trie, &t.alt_digits_trie,
                          &t.ampm_trie};
    // Each pointer is cleared after its trie is freed, so the inserts below start from an empty
    // trie and a failure among them leaves no stale pointer behind.
    for (zq_wtrie **tr : tries) {
        zq_wtrie_free(*tr);
        *tr = nullptr;
    }
    // The order fixes the trie values: 0 for am, 1 for pm.
    char *ampm[2] = {t.am, t.pm};
    if (!name_trie(ctx, t.abday_trie, t.abday, 7) || !name_trie(ctx, t.day_trie, t.day, 7) ||
        !name_trie(ctx, t.abmon_trie, t.abmon, t.abmon_count) ||
        !name_trie(ctx, t.mon_trie, t.mon, t.mon_count) ||
        !name_trie(ctx, t.alt_digits_trie, t.alt_digits, t.alt_digits_count) ||
        !name_trie(ctx, t.ampm_trie, ampm, 2))
        return -1;
    // Uses the eras parsed above, so it has to stay after that step; a positive era_count
    // guarantees that the array was built in this call. Both tries give the era's index.
    for (int32_t i = 0; i < t.era_count; ++i) {
        if (zq_wtrie_insert(ctx, &t.era_second_trie, t.eras[i].second_name, i) != 0 ||
            zq_wtrie_insert(ctx, &t.era_name_trie, t.eras[i].name, i) != 0)
            return -1;
    }

    for (int i = 0; i < 7; ++i) {
        zq_release(t.abday_w[i]);
        zq_release(t.day_w[i]);
        if (zq_to_wide_text(ctx, &t.abday_w[i], t.abday[i]) != 0 ||
            zq_to_wide_text(ctx, &t.day_w[i], t.day[i]) != 0)
            return -1;
    }
    // Both month arrays are widened with the count of full names.
    if (!wide_list(ctx, t.abmon_w, t.abmon, t.abmon_count, t.mon_count) ||
        !wide_list(ctx, t.mon_w, t.mon, t.mon_count, t.mon_count) ||
        !wide_list(ctx, t.alt_digits_w, t.alt_digits, t.alt_digits_count, t.alt_digits_count))
        return -1;
    // Pairs each text with the place of its wide form. The text pointers are copied when the table
    // is built, so it must come after the joins that set era_joined and alt_digits_joined.
    struct {
        char *text;
        zq_wchar **wide;
    } singles[] = {{t.am, &t.am_w},
                   {t.pm, &t.pm_w},
                   {t.d_fmt, &t.d_fmt_w},
                   {t.d_t_fmt, &t.d_t_fmt_w},
                   {t.t_fmt, &t.t_fmt_w},
                   {t.t_fmt_ampm, &t.t_fmt_ampm_w},
                   {t.era_d_fmt, &t.era_d_fmt_w},
                   {t.era_d_t_fmt, &t.era_d_t_fmt_w},
                   {t.era_t_fmt, &t.era_t_fmt_w},
                   {t.era_joined, &t.era_joined_w},
                   {t.alt_digits_joined, &t.alt_digits_joined_w}};
    for (auto &s : singles) {
        zq_release(*s.wide);
        if (zq_to_wide_text(ctx, s.wide, s.text) != 0)
            return -1;
    }
    return 1;
}
