// The COBOL call interface's date, DATETIME, INTERVAL and number-formatting entry points:
// PIC X fields in, the value types' functions, PIC X fields out.
#include "sqlrt/calls/zco.h"

#include "core/tcb.h"
#include "datetime.h"
#include "decimal.h"
#include "genlib/dt_values.h"
#include "genlib/host_services.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"
#include "sqltypes.h"
#include "vlmbytes.h"
#include "vlmdate.h"
#include "vlmpicture.h"
#include "vlmtext.h"
#include "zcobol.h"

#include <cstring>

using namespace zco;

namespace {

// The operand form of the INTERVAL multiplier, divisor and quotient: signed packed decimal
// of 10 bytes with 8 decimal places.
constexpr int32_t packed_signed = 207;
// The high byte 0x0A is the field's 10 bytes and the low byte 0x08 its decimal places. Ten packed
// bytes hold 19 digits and a sign, so 11 digits remain before the decimal point.
constexpr int32_t packed_10_8 = 0x0A08;
// YEAR TO FRACTION(3), the qualifier of ZCO_DTC.
constexpr int16_t year_to_f3 = 0x110D;
// Room for any standard or display text of a DATETIME or INTERVAL.
constexpr int32_t dt_text = DT_DISPLAY_TEXT_SIZE + 8;

// The status output and the result.
int32_t done(int32_t *status, int32_t rc)
{
    // A null status is skipped by put4, and the return value still carries the code. A failed
    // bracket returns e_nomem before coming here, so the caller's status then keeps its old
    // content.
    put4(status, rc);
    return rc;
}

// tco_dtparse: a DATETIME (or INTERVAL) in-field read at its qualifier.
int32_t dt_parse(const char *field, int32_t len, int16_t qual, dtime_t *dt)
{
    // The buffer is local and not one of the thread's work buffers, so two fields can be read one
    // after the other in a single call. It holds 256 bytes and the NUL; a longer field ends with
    // -22275 before dt is touched.
    char buf[work_size];
    if (int32_t rc = picin(field, len, buf); rc != 0)
        return rc;
    // The qualifier goes in first because dtcvasc reads the text according to the one already in
    // the value.
    dt->dt_qual = qual;
    return dtcvasc(buf, dt);
}

// The INTERVAL twin of dt_parse: incvasc likewise takes the expected fields from in_qual, so that
// must be set before the call.
int32_t inv_parse(const char *field, int32_t len, int16_t qual, intrvl_t *in)
{
    char buf[work_size];
    if (int32_t rc = picin(field, len, buf); rc != 0)
        return rc;
    in->in_qual = qual;
    return incvasc(buf, in);
}

// tco_dtformat: the value's standard text into the out-field.
int32_t dt_format(const dtime_t *dt, char *out, int32_t outlen)
{
    char text[dt_text] = {};
    if (int32_t rc = dttoasc(dt, text); rc != 0)
        return rc;
    // A short out-field still receives the cut text, so -22234 here means the value itself was
    // converted and only its display is incomplete.
    return picout(text, out, outlen);
}

// On a conversion error the out-field is left as it was; only a finished text reaches picout.
int32_t inv_format(const intrvl_t *in, char *out, int32_t outlen)
{
    char text[dt_text] = {};
    if (int32_t rc = intoasc(in, text); rc != 0)
        return rc;
    return picout(text, out, outlen);
}

// ZCO_DSH and ZCO_USH: the field shifted in place.
int32_t shift(char *field, const int32_t *len, void (*fn)(char *))
{
    // The two shift entries have no status parameter, so a length error goes to the thread's sqlca
    // as well as into the return value.
    call c;
    if (!c)
        return e_nomem;
    const int32_t n = get4(len);
    char *buf = work(0);
    if (int32_t rc = picin(field, n, buf); rc != 0) {
        _iqseterr_tcb(rc, c.tcb());
        return rc;
    }
    // Only the n field bytes go back, never the NUL that picin added. With n = 4, "AbC " becomes
    // "abc " under rdownshift and the byte after the field is untouched. The n > 0 test matters
    // because picin takes a negative length as an empty field, while memcpy would see it as a huge
    // size_t.
    fn(buf);
    if (n > 0)
        std::memcpy(field, buf, static_cast<size_t>(n));
    return 0;
}

// ZCO_DAI and ZCO_DSI: DATETIME plus or minus INTERVAL, in the DATETIME's qualifier.
int32_t add_interval(const char *dt, const int32_t *dtlen, const int16_t *dtqual, const char *inv,
                     const int32_t *invlen, const int16_t *invqual, char *out, const int32_t *outlen,
                     int32_t *status, bool subtract)
{
    call c;
    if (!c)
        return e_nomem;
    dtime_t d{};
    intrvl_t i{};
    int32_t rc = dt_parse(dt, get4(dtlen), get2(dtqual), &d);
    // Each step runs only while rc is 0, so the first failure is the one reported and the
    // out-field is not written after a failed parse or addition.
    if (rc == 0)
        rc = inv_parse(inv, get4(invlen), get2(invqual), &i);
    // Both directions share one addition: 2024-03-10 minus 5 days is computed as 2024-03-10 plus
    // -5 days, giving 2024-03-05. The turn swaps dec_pos between 1 and 0 and would map any other
    // mark to 0, which is why a NULL must be kept out of it.
    if (rc == 0) {
        // Subtraction adds the INTERVAL with its sign turned; a NULL one stays NULL.
        if (subtract && !DEC_IS_NULL(&i.in_dec))
            i.in_dec.dec_pos = i.in_dec.dec_pos == 0 ? 1 : 0;
        dtime_t r{};
        // rdtaddinv works on the bare decimals and gets the qualifiers separately, so r needs its
        // own copy of the DATETIME's qualifier for dt_format to write the right fields.
        r.dt_qual = d.dt_qual;
        rc = rdtaddinv(&d.dt_dec, d.dt_qual, &i.in_dec, i.in_qual, &r.dt_dec);
        if (rc == 0)
            rc = dt_format(&r, out, get4(outlen));
    }
    return done(status, rc);
}

// ZCO_IMN and ZCO_IDN: an INTERVAL times or divided by a packed-decimal operand.
int32_t scale_interval(const char *inv, const int32_t *len, const int16_t *qual, const void *operand,
                       char *out, const int32_t *outlen, const int16_t *outqual, int32_t *status,
                       bool divide)
{
    call c;
    if (!c)
        return e_nomem;
    intrvl_t i{};
    int32_t rc = inv_parse(inv, get4(len), get2(qual), &i);
    // The operand is a packed field in the caller's storage, not text. tco_hostval turns it into a
    // value whose decimal member feeds the arithmetic below, and a failure there stops the call
    // before any result is written.
    value x{};
    if (rc == 0)
        rc = tco_hostval(const_cast<void *>(operand), packed_signed, &x, packed_10_8, nullptr);
    if (rc == 0) {
        intrvl_t r{};
        // The result's qualifier is the caller's choice and may differ from the input's. It must
        // be set before the arithmetic, which scales its result to it.
        r.in_qual = get2(outqual);
        rc = divide ? invdivdec(&i, &x.v_val.vdecstruct.vdec, &r) : invmuldec(&i, &x.v_val.vdecstruct.vdec, &r);
        if (rc == 0)
            rc = inv_format(&r, out, get4(outlen));
    }
    return done(status, rc);
}

// tco_fmtconv: a text read one way and written another, between which the value's
// qualifier is given by the caller.
enum class conv { dt_from_fmt, dt_to_fmt, inv_from_fmt, inv_to_fmt };

// The out-field is written only after a successful conversion. The text is checked before the
// out-field, so a call lacking both gets -1272, not -1273.
int32_t fmtconv(conv kind, const char *text, int32_t textlen, const char *fmt, int32_t fmtlen,
                char *out, int32_t outlen, int32_t qual)
{
    // Trailing blanks are dropped here, so a text of ten blanks has length 0 and counts as no
    // input. Unlike the picin path, the text and format are not held to 256 bytes; their copies
    // are sized to fit.
    const int32_t tlen = sqli_trimlen(text, textlen);
    const int32_t flen = sqli_trimlen(fmt, fmtlen);
    if (tlen <= 0)
        return e_fmt_in;
    if (out == nullptr || outlen <= 0)
        return e_fmt_out;
    auto *tbuf = static_cast<char *>(crtv_malloc(static_cast<size_t>(tlen) + 1));
    // A blank or absent format is not an error: fbuf stays null and is passed on as a null format.
    char *fbuf = flen > 0 ? static_cast<char *>(crtv_malloc(static_cast<size_t>(flen) + 1)) : nullptr;
    // A null fbuf means failure only when a format was given. Whichever copy did succeed is
    // released before leaving.
    if (tbuf == nullptr || (flen > 0 && fbuf == nullptr)) {
        crtv_free_if(tbuf);
        crtv_free_if(fbuf);
        return e_fmt_mem;
    }
    std::memcpy(tbuf, text, static_cast<size_t>(tlen));
    tbuf[tlen] = '\0';
    if (fbuf != nullptr) {
        std::memcpy(fbuf, fmt, static_cast<size_t>(flen));
        fbuf[flen] = '\0';
    }
    // The formatting functions are told a limit of work_size, while dttoasc and intoasc take no
    // limit and rely on the buffer having room for a full standard text.
    char result[work_size + dt_text] = {};
    int32_t rc;
    switch (kind) {
    case conv::dt_from_fmt:
    case conv::dt_to_fmt: {
        dtime_t d{};
        // This group of entries passes the qualifier as a 4-byte number, unlike the 2-byte ones
        // read with get2, so it is narrowed to the field's type here.
        d.dt_qual = static_cast<int16_t>(qual);
        if (kind == conv::dt_from_fmt) {
            // Reading by format yields the standard text; the other branch reads the standard text
            // and writes it by format. In both, the qualifier decides which fields the value
            // holds.
            rc = dtcvfmtasc(tbuf, fbuf, &d);
            if (rc == 0)
                rc = dttoasc(&d, result);
        } else {
            rc = dtcvasc(tbuf, &d);
            if (rc == 0)
                rc = dttofmtasc(&d, result, work_size, fbuf);
        }
        break;
    }
    // Takes both INTERVAL kinds, so rc is set on every path through the switch.
    default: {
        intrvl_t i{};
        i.in_qual = static_cast<int16_t>(qual);
        if (kind == conv::inv_from_fmt) {
            rc = incvfmtasc(tbuf, fbuf, &i);
            if (rc == 0)
                rc = intoasc(&i, result);
        } else {
            rc = incvasc(tbuf, &i);
            if (rc == 0)
                rc = intofmtasc(&i, result, work_size, fbuf);
        }
        break;
    }
    }
    if (rc == 0) {
        // The cut text is stored all the same.
        stchar(result, out, outlen);
        // stchar cuts or blank-fills to outlen without reporting it, so the cut is detected by
        // length. "2024-03-10 12:30:00" has 19 characters; with outlen 10 the field gets
        // "2024-03-10" and the call returns -1273, where picout would give -22234.
        if (std::strlen(result) > static_cast<size_t>(outlen))
            rc = e_fmt_out;
    }
    crtv_free(tbuf);
    crtv_free_if(fbuf);
    return rc;
}

// Lengths and qualifier are read through get4, so a null reference counts as 0: a missing text
// length ends as -1272 and a missing out length as -1273.
int32_t fmtconv_call(conv kind, const char *text, const int32_t *textlen, const char *fmt,
                     const int32_t *fmtlen, char *out, const int32_t *outlen, const int32_t *qual,
                     int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    return done(status, fmtconv(kind, text, get4(textlen), fmt, get4(fmtlen), out, get4(outlen), get4(qual)));
}

// ZCO_FIN and ZCO_FFL: a number by a mask.
template <class Format>
int32_t format_number(Format fn, const char *mask, const int32_t *masklen, char *out, const int32_t *outlen,
                      int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    // The mask and the result need different work buffers, because fn reads the one while writing
    // the other. The number itself is already bound inside fn, which lets one body serve both
    // integer and floating input.
    char *m = work(0);
    int32_t rc = picin(mask, get4(masklen), m);
    if (rc == 0) {
        char *text = work(1);
        // The work buffer belongs to the thread and may still hold text from an earlier call, so
        // it is emptied before fn runs.
        text[0] = '\0';
        rc = fn(m, text);
        if (rc == 0)
            rc = picout(text, out, get4(outlen));
    }
    return done(status, rc);
}

} // namespace

extern "C" {

VLM_API int32_t ZCO_DAT(const void *date, char *out, const int32_t *outlen)
{
    call c;
    if (!c)
        return e_nomem;
    // The date text may take more than a work buffer holds.
    char text[VLM_DATE_TEXT_SIZE] = {};
    rdatestr(get4(date), text);
    // With no status parameter, a cut date is recorded in the sqlca and also returned; the field
    // holds the cut text either way.
    const int32_t rc = picout(text, out, get4(outlen));
    if (rc != 0)
        _iqseterr_tcb(rc, c.tcb());
    return rc;
}

VLM_API int32_t ZCO_DAY(const void *date, int32_t *weekday)
{
    call c;
    if (!c)
        return e_nomem;
    // The weekday is both stored and returned, counted from 0 for Sunday. Day 0 is 1899-12-31, a
    // Sunday, so it gives 0, and day 1 gives 1. A null date reference reads as day 0.
    const int32_t day = rdayofweek(get4(date));
    put4(weekday, day);
    return day;
}

VLM_API int32_t ZCO_DEF(void *date, const char *fmt, const int32_t *fmtlen, const char *text,
                        const int32_t *textlen, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    // Both lengths are tested before anything is copied, which is why the picin results below can
    // go unchecked. The date is not touched on this path.
    if (get4(fmtlen) > field_max || get4(textlen) > field_max)
        return done(status, e_field_len);
    char *f = work(0);
    char *t = work(1);
    picin(fmt, get4(fmtlen), f);
    picin(text, get4(textlen), t);
    // The local starts from the caller's date because it is written back whatever rc is; if
    // rdefmtdate fails without setting it, the old date survives.
    int32_t day = get4(date);
    const int32_t rc = rdefmtdate(&day, f, t);
    put4(date, day);
    return done(status, rc);
}

VLM_API int32_t ZCO_FMT(const void *date, const char *fmt, const int32_t *fmtlen, char *out,
                        const int32_t *outlen, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    char *f = work(0);
    int32_t rc = picin(fmt, get4(fmtlen), f);
    if (rc == 0) {
        // The mask sits in a work buffer, but the result gets a local one of the date text size,
        // since it can be longer than 257 bytes.
        char text[VLM_DATE_TEXT_SIZE] = {};
        rc = rfmtdate(get4(date), f, text);
        if (rc == 0)
            rc = picout(text, out, get4(outlen));
    }
    return done(status, rc);
}

VLM_API int32_t ZCO_JUL(const void *date, int32_t *mdy, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    int16_t parts[3] = {};
    const int32_t rc = rjulmdy(get4(date), parts);
    // The 2-byte month, day and year are widened into three 4-byte numbers at offsets 0, 4 and 8;
    // day 1 gives 1, 1, 1900. Going through char pointers and put4 avoids relying on alignment.
    // The parts are stored even when rc reports a failure.
    if (mdy != nullptr) {
        auto *p = reinterpret_cast<char *>(mdy);
        for (int k = 0; k < 3; ++k)
            put4(p + 4 * k, parts[k]);
    }
    return done(status, rc);
}

VLM_API int32_t ZCO_MDY(const int32_t *mdy, void *date, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    // A null mdy leaves the parts at zero, and rmdyjul is still called so that its code reaches
    // the status.
    int16_t parts[3] = {};
    if (mdy != nullptr) {
        const auto *p = reinterpret_cast<const char *>(mdy);
        for (int k = 0; k < 3; ++k)
            parts[k] = static_cast<int16_t>(get4(p + 4 * k));
    }
    int32_t day = get4(date);
    const int32_t rc = rmdyjul(parts, &day);
    put4(date, day);
    return done(status, rc);
}

VLM_API int32_t ZCO_STR(const char *text, const int32_t *textlen, void *date, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    char *t = work(0);
    int32_t rc = picin(text, get4(textlen), t);
    if (rc == 0) {
        // An over-long text skips this block, so the date is rewritten only after rstrdate has run
        // on a local seeded with its old value.
        int32_t day = get4(date);
        rc = rstrdate(t, &day);
        put4(date, day);
    }
    return done(status, rc);
}

VLM_API int32_t ZCO_TDY(void *date)
{
    call c;
    if (!c)
        return e_nomem;
    // rtoday writes to an aligned local, and put4 then copies it to the caller's field, which may
    // be unaligned or null.
    int32_t day = get4(date);
    rtoday(&day);
    put4(date, day);
    return 0;
}

VLM_API int32_t ZCO_LYR(const int32_t *year, int32_t *result)
{
    call c;
    if (!c)
        return e_nomem;
    // The answer is stored and returned alike: 2000 gives 1, 1900 gives 0.
    const int32_t leap = rleapyear(get4(year));
    put4(result, leap);
    return leap;
}

VLM_API int32_t ZCO_DSH(char *field, const int32_t *len) { return shift(field, len, rdownshift); }

VLM_API int32_t ZCO_USH(char *field, const int32_t *len) { return shift(field, len, rupshift); }

VLM_API int32_t ZCO_DTS(const char *dt1, const int32_t *len1, const int16_t *qual1, const char *dt2,
                        const int32_t *len2, const int16_t *qual2, char *out, const int32_t *outlen,
                        const int16_t *outqual, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    // Reset before the first conversion, so a value left by an earlier call on this thread is not
    // carried into this one.
    set_toerrno_tcb(0, c.tcb());
    dtime_t a{}, b{};
    int32_t rc = dt_parse(dt1, get4(len1), get2(qual1), &a);
    if (rc == 0)
        rc = dt_parse(dt2, get4(len2), get2(qual2), &b);
    if (rc == 0) {
        intrvl_t r{};
        // The caller's qualifier selects the unit of the difference: 2024-03-10 minus 2024-03-01
        // as DAY TO DAY is 9. dtsub takes the second operand from the first, so their order sets
        // the sign.
        r.in_qual = get2(outqual);
        rc = dtsub(&a, &b, &r);
        if (rc == 0)
            rc = inv_format(&r, out, get4(outlen));
    }
    return done(status, rc);
}

VLM_API int32_t ZCO_DAI(const char *dt, const int32_t *dtlen, const int16_t *dtqual, const char *inv,
                        const int32_t *invlen, const int16_t *invqual, char *out, const int32_t *outlen,
                        int32_t *status)
{
    return add_interval(dt, dtlen, dtqual, inv, invlen, invqual, out, outlen, status, false);
}

VLM_API int32_t ZCO_DSI(const char *dt, const int32_t *dtlen, const int16_t *dtqual, const char *inv,
                        const int32_t *invlen, const int16_t *invqual, char *out, const int32_t *outlen,
                        int32_t *status)
{
    return add_interval(dt, dtlen, dtqual, inv, invlen, invqual, out, outlen, status, true);
}

VLM_API int32_t ZCO_DTC(char *out, const int32_t *outlen, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    dtime_t now{};
    // dtcurrent fills the fields named by the qualifier already present. The text, such as
    // 2024-03-10 12:30:00.123, takes 23 characters; a shorter field gets it cut, with -22234.
    now.dt_qual = year_to_f3;
    int32_t rc = dtcurrent(&now);
    if (rc == 0)
        rc = dt_format(&now, out, get4(outlen));
    return done(status, rc);
}

VLM_API int32_t ZCO_DTX(const char *dt, const int32_t *len, const int16_t *qual, char *out,
                        const int32_t *outlen, const int16_t *outqual, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    dtime_t d{};
    int32_t rc = dt_parse(dt, get4(len), get2(qual), &d);
    if (rc == 0) {
        dtime_t r{};
        // The target qualifier must be in r before dtextend, which reads it from there. 2024-03-10
        // 12:30 extended to YEAR TO DAY becomes 2024-03-10.
        r.dt_qual = get2(outqual);
        rc = dtextend(&d, &r);
        if (rc == 0)
            rc = dt_format(&r, out, get4(outlen));
    }
    return done(status, rc);
}

VLM_API int32_t ZCO_INX(const char *inv, const int32_t *len, const int16_t *qual, char *out,
                        const int32_t *outlen, const int16_t *outqual, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    intrvl_t i{};
    int32_t rc = inv_parse(inv, get4(len), get2(qual), &i);
    if (rc == 0) {
        intrvl_t r{};
        // The same rule as for dtextend: the target fields come from r. An INTERVAL of 1 day 2
        // hours extended to hours alone becomes 26.
        r.in_qual = get2(outqual);
        rc = invextend(&i, &r);
        if (rc == 0)
            rc = inv_format(&r, out, get4(outlen));
    }
    return done(status, rc);
}

VLM_API int32_t ZCO_IMN(const char *inv, const int32_t *len, const int16_t *qual, const void *factor,
                        char *out, const int32_t *outlen, const int16_t *outqual, int32_t *status)
{
    return scale_interval(inv, len, qual, factor, out, outlen, outqual, status, false);
}

VLM_API int32_t ZCO_IDN(const char *inv, const int32_t *len, const int16_t *qual, const void *divisor,
                        char *out, const int32_t *outlen, const int16_t *outqual, int32_t *status)
{
    return scale_interval(inv, len, qual, divisor, out, outlen, outqual, status, true);
}

VLM_API int32_t ZCO_IDI(const char *inv1, const int32_t *len1, const int16_t *qual1, const char *inv2,
                        const int32_t *len2, const int16_t *qual2, void *quotient, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    intrvl_t a{}, b{};
    int32_t rc = inv_parse(inv1, get4(len1), get2(qual1), &a);
    if (rc == 0)
        rc = inv_parse(inv2, get4(len2), get2(qual2), &b);
    if (rc == 0) {
        double q = 0;
        rc = invdivinv(&a, &b, &q);
        if (rc == 0) {
            // The quotient is a plain number without a qualifier, so it travels as a float value
            // and tco_valhost packs it into the caller's 10-byte field: 10 days by 4 days is 2.5,
            // stored as 2.50000000. A failed parse or division leaves that field unchanged.
            value v{};
            v.v_type = vlm_sql::SQLFLOAT;
            v.v_val.vdub = q;
            int16_t ind = 0;
            rc = tco_valhost(&v, quotient, packed_signed, packed_10_8, &ind);
        }
    }
    return done(status, rc);
}

VLM_API int32_t ZCO_DTCVASC(const char *text, const int32_t *textlen, const char *fmt, const int32_t *fmtlen,
                            char *out, const int32_t *outlen, const int32_t *qual, int32_t *status)
{
    return fmtconv_call(conv::dt_from_fmt, text, textlen, fmt, fmtlen, out, outlen, qual, status);
}

// The qualifier comes before the format here but after the out-field in the reading entries. COBOL
// callers depend on these positions; fmtconv_call puts both into one order.
VLM_API int32_t ZCO_DTTOASC(const char *text, const int32_t *textlen, const int32_t *qual, const char *fmt,
                            const int32_t *fmtlen, char *out, const int32_t *outlen, int32_t *status)
{
    return fmtconv_call(conv::dt_to_fmt, text, textlen, fmt, fmtlen, out, outlen, qual, status);
}

VLM_API int32_t ZCO_INCVASC(const char *text, const int32_t *textlen, const char *fmt, const int32_t *fmtlen,
                            char *out, const int32_t *outlen, const int32_t *qual, int32_t *status)
{
    return fmtconv_call(conv::inv_from_fmt, text, textlen, fmt, fmtlen, out, outlen, qual, status);
}

VLM_API int32_t ZCO_INTOASC(const char *text, const int32_t *textlen, const int32_t *qual, const char *fmt,
                            const int32_t *fmtlen, char *out, const int32_t *outlen, int32_t *status)
{
    return fmtconv_call(conv::inv_to_fmt, text, textlen, fmt, fmtlen, out, outlen, qual, status);
}

VLM_API int32_t ZCO_FIN(const int32_t *value, const char *mask, const int32_t *masklen, char *out,
                        const int32_t *outlen, int32_t *status)
{
    // The number is taken by value before the mask is read, and a null reference formats as 0.
    const int32_t v = get4(value);
    return format_number([v](const char *m, char *text) { return rfmtlong(v, m, text); }, mask, masklen,
                         out, outlen, status);
}

VLM_API int32_t ZCO_FFL(const float *value, const char *mask, const int32_t *masklen, char *out,
                        const int32_t *outlen, int32_t *status)
{
    float f = 0;
    if (value != nullptr)
        std::memcpy(&f, value, sizeof f);
    // Widening to double is exact, so it keeps the float's own rounding: 0.1 arrives as about
    // 0.1000000015, which shows under a mask with enough decimals.
    const double d = f;
    return format_number([d](const char *m, char *text) { return rfmtdouble(d, m, text); }, mask, masklen,
                         out, outlen, status);
}

} // extern "C"
