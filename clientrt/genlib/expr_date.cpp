// The evaluator's date functions: day, month, year and weekday of a date, MDY, DATE,
// EXTEND, CURRENT and UNITS.
#include "vlmexpr.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/date_text.h"
#include "genlib/dt_values.h"
#include "genlib/expr_eval.h"
#include "genlib/value_types.h"
#include "vlmdate.h"

#include <climits>
#include <cstdio>

namespace {

using namespace vlm_sql;

// Computes the SQL date functions over typed value records. Each exported entry point first checks
// rt_check_alltcb, then converts its operands and writes one result record. The todate, toint and
// todatetime conversions report failure through get_toerrno, so that is read straight after each
// call. Only extodate writes a result, a NULL, when a conversion fails; the others return the
// error and leave the result as it was. Splitting a date and building one both ask
// needs_display_fields whether the plain calendar or the locale's fields apply.
constexpr int32_t year_to_day = TU_DTENCODE(TU_YEAR, TU_DAY);
constexpr int32_t year_to_f3 = TU_DTENCODE(TU_YEAR, TU_F3);
// Precision words for the SMALLINT results: a year, a day or month, and a weekday. A NULL result
// carries the same word as a number would.
constexpr int32_t prec_year = 0x0400;
constexpr int32_t prec_part = 0x0200;
constexpr int32_t prec_weekday = 0x0100;

// Whether dates are read and shown by fields the plain calendar does not give: a layout
// with an era, or a calendar that is not the Gregorian one.  0 or the locale's error.
int32_t needs_display_fields(bool *yes)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = date_context(&ctx); rc != 0)
        return rc;
    const char *fmt = nullptr;
    int32_t order[3] = {0, 0, 0};
    int32_t era = 0;
    // Only the era is used from this call. If it fails, the era kind in the locale settings
    // decides instead.
    if (rgetdatefmt(ctx, &fmt, order, &era) != 0)
        era = ctx->settings->era_kind;
    *yes = era != 0 || ctx->settings->gregorian == 0;
    return 0;
}

void set_date(value *r, int32_t day)
{
    // INT32_MIN stands for the NULL date, so callers can pass it in place of a day number.
    if (day == INT32_MIN) {
        ex_set_null(r, SQLDATE, VALUE_PREC_INT);
        return;
    }
    value v{};
    v.v_type = SQLDATE;
    v.v_prec = VALUE_PREC_INT;
    v.v_val.vlng = day;
    *r = v;
}

void set_smallint_prec(value *r, int32_t n, int32_t prec)
{
    // The order matters: ex_set_smallint writes the default precision, which the next line
    // replaces.
    ex_set_smallint(r, n, false);
    r->v_prec = static_cast<int16_t>(prec);
}

// Month, day and year of a value.  0 or the error.
int32_t month_day_year(value *a, int16_t mdy[3])
{
    bool display = false;
    if (const int32_t rc = needs_display_fields(&display); rc != 0)
        return rc;
    // A DATETIME under the plain calendar gives up its fields directly, with no day number in
    // between. Under display fields it takes the todate path below like other types.
    if (!display && ex_code_of(a) == SQLDATETIME) {
        dec_t ymd;
        // Extending to YEAR TO DAY first puts the fields at fixed places in pairs, whatever
        // qualifier the value came with.
        if (const int32_t rc = rdtextend(&a->v_val.vdecstruct.vdec, a->v_prec, &ymd, year_to_day);
            rc != 0)
            return rc;
        uint8_t pairs[DT_PAIRS];
        rdtpairs(&ymd, year_to_day, pairs);
        // The year takes two base-100 pairs: 20 and 24 give 20 * 100 + 24 = 2024. Month and day
        // take one pair each.
        mdy[2] = static_cast<int16_t>(pairs[0] * 100 + pairs[1]);
        mdy[0] = pairs[2];
        mdy[1] = pairs[3];
        return 0;
    }
    const int32_t day = todate(a);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    return display ? rdatemdy(day, mdy) : rjulmdy(day, mdy);
}

} // namespace

// Day, month or year of a date; see vlmexpr.h.
extern "C" VLM_API int32_t exxmdy(int32_t selector, value *a, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    // The selector is checked before the NULL test, so an unknown one returns -1 even for a NULL
    // date.
    if (selector != EX_DAY && selector != EX_MONTH && selector != EX_YEAR)
        return -1;
    const int32_t prec = selector == EX_YEAR ? prec_year : prec_part;
    if (ex_is_null(a)) {
        ex_set_null(result, SQLSMALLINT, prec);
        return 0;
    }
    int16_t mdy[3] = {0, 0, 0};
    if (const int32_t rc = month_day_year(a, mdy); rc != 0)
        return rc;
    // The array is in month, day, year order: index 0 is the month, 1 the day and 2 the year.
    const int32_t n = selector == EX_DAY ? mdy[1] : (selector == EX_MONTH ? mdy[0] : mdy[2]);
    set_smallint_prec(result, n, prec);
    return 0;
}

extern "C" VLM_API int32_t exxmdy_d(value *a, value *r) { return exxmdy(EX_DAY, a, r); }
extern "C" VLM_API int32_t exxmdy_m(value *a, value *r) { return exxmdy(EX_MONTH, a, r); }
extern "C" VLM_API int32_t exxmdy_y(value *a, value *r) { return exxmdy(EX_YEAR, a, r); }

extern "C" VLM_API int32_t extodate(value *a, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    const int32_t day = todate(a);
    const int32_t rc = get_toerrno();
    // A failed conversion still leaves a well-formed NULL DATE in the result, besides the error
    // returned.
    set_date(result, rc == 0 ? day : INT32_MIN);
    return rc;
}

extern "C" VLM_API int32_t exmdy(value *month, value *day, value *year, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    // One NULL part makes the whole date NULL. This comes before any conversion, so an unreadable
    // month beside a NULL day is no error.
    if (ex_is_null(month) || ex_is_null(day) || ex_is_null(year)) {
        set_date(result, INT32_MIN);
        return 0;
    }
    int16_t mdy[3];
    value *parts[3] = {month, day, year};
    for (int i = 0; i < 3; ++i) {
        const int32_t n = toint(parts[i]);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        mdy[i] = static_cast<int16_t>(n);
    }
    bool display = false;
    if (const int32_t rc = needs_display_fields(&display); rc != 0)
        return rc;
    int32_t jdate = INT32_MIN;
    if (display) {
        lvx_context *ctx = nullptr;
        if (const int32_t rc = date_context(&ctx); rc != 0)
            return rc;
        // The numbers in the layout's field order, read back as that layout reads them.
        int32_t f[3] = {mdy[0], mdy[1], mdy[2]};
        const int32_t *order = ctx->settings->field_order;
        // Puts the parts in the order the locale's layout expects; a field that is neither day nor
        // month is taken as the year. With a day, month, year layout, MDY(3, 15, 2024) becomes "15
        // 3 2024".
        for (int i = 0; i < 3; ++i)
            f[i] = order[i] == DATE_FIELD_DAY ? mdy[1] : (order[i] == DATE_FIELD_MONTH ? mdy[0] : mdy[2]);
        // Three 16-bit numbers of at most six characters, two spaces and the terminator need 21
        // bytes, so the text is not cut.
        char text[40];
        std::snprintf(text, sizeof text, "%d %d %d", f[0], f[1], f[2]);
        if (const int32_t rc = rstrdate(text, &jdate); rc != 0)
            return rc;
    } else if (const int32_t rc = rmdyjul(mdy, &jdate); rc != 0) {
        return rc;
    }
    set_date(result, jdate);
    return 0;
}

extern "C" VLM_API int32_t exwkday(value *a, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    if (ex_is_null(a)) {
        ex_set_null(result, SQLSMALLINT, prec_weekday);
        return 0;
    }
    const int32_t day = todate(a);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    // The weekday follows from the day number alone, so needs_display_fields is not asked here.
    set_smallint_prec(result, rdayofweek(day), prec_weekday);
    return 0;
}

extern "C" VLM_API int32_t exextend(value *a, value *holder, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    if (holder == nullptr)
        return DT_E_QUALIFIER;
    // The holder is a value record whose integer field carries the wanted qualifier. It is checked
    // before the conversion uses it.
    const int32_t q = holder->v_val.vlng;
    if (const int32_t rc = chkqual(DT_KIND_DATETIME, q); rc != 0)
        return rc;
    dtime_t dt{};
    todatetime(a, &dt, q);
    if (const int32_t rc = get_toerrno(); rc != 0)
        return rc;
    value r{};
    r.v_type = SQLDATETIME;
    r.v_prec = static_cast<int16_t>(q);
    // There is no separate NULL test on the operand: the indicator is taken from the converted
    // decimal.
    r.v_ind = DEC_IS_NULL(&dt.dt_dec) ? -1 : 0;
    r.v_val.vdecstruct.vdec = dt.dt_dec;
    *result = r;
    return 0;
}

extern "C" VLM_API int32_t excurrent(value *holder, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    dtime_t now{};
    // The clock is read at the full year_to_f3 range and cut down afterwards, so a narrower
    // qualifier needs only rdtextend. Without a holder the full range is the result, whereas
    // exextend and exunits reject a missing holder.
    now.dt_qual = year_to_f3;
    if (const int32_t rc = dtcurrent(&now); rc != 0)
        return rc;
    int32_t q = year_to_f3;
    dec_t digits = now.dt_dec;
    if (holder != nullptr) {
        q = holder->v_val.vlng;
        if (const int32_t rc = chkqual(DT_KIND_DATETIME, q); rc != 0)
            return rc;
        if (const int32_t rc = rdtextend(&now.dt_dec, year_to_f3, &digits, q); rc != 0)
            return rc;
    }
    value r{};
    r.v_type = SQLDATETIME;
    r.v_prec = static_cast<int16_t>(q);
    r.v_val.vdecstruct.vdec = digits;
    *result = r;
    return 0;
}

extern "C" VLM_API int32_t exunits(value *number, value *holder, value *result)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    if (holder == nullptr)
        return DT_E_QUALIFIER;
    int32_t q = holder->v_val.vlng;
    if (TU_START(q) > TU_SECOND) {
        // A count of fractions is an INTERVAL from SECOND on.
        const int32_t first = TU_LEN(q) - (TU_END(q) - TU_START(q));
        // The stored length counts the first field's digits plus the distance from start to end,
        // so subtracting that distance recovers the digits: length 4 with the end one code past
        // the start gives 3. If nothing is left, 2 is used.
        q = TU_IENCODE(first > 0 ? first : 2, TU_SECOND, TU_END(q));
    }
    // Checked after the rewrite above, so the test applies to the qualifier the result will carry.
    if (const int32_t rc = chkqual(DT_KIND_INTERVAL, q); rc != 0)
        return rc;
    // A NULL count comes after the qualifier check, so a bad qualifier is an error even then, and
    // the NULL INTERVAL gets a checked one.
    if (ex_is_null(number)) {
        ex_set_null(result, SQLINTERVAL, q);
        return 0;
    }
    dec_t n;
    if (const int32_t rc = todecimal(number, &n); rc != 0)
        return rc;
    value r{};
    r.v_type = SQLINTERVAL;
    r.v_prec = static_cast<int16_t>(q);
    // The interval is built in a local record, so a count that does not convert leaves the
    // caller's result unchanged.
    if (const int32_t rc = dectoinv(&n, &r.v_val.vdecstruct.vdec, q); rc != 0)
        return rc;
    *result = r;
    return 0;
}
