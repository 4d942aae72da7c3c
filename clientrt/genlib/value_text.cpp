// The display text of a typed value in a field of given width, and the floating display
// precision that FLOAT, SMALLFLOAT and floating DECIMAL text uses.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "genlib/int8_service.h"
#include "genlib/number_text.h"
#include "genlib/value_types.h"
#include "vlmdate.h"
#include "zq_chars.h"
#include "zq_numfmt.h"

namespace {

using namespace vlm_sql;

// Programs set it through the exported address; the runtime reads it with relaxed atomic
// loads, so a setting made on another thread is seen whole.
int32_t dbfltprec = 16;

constexpr int32_t work_max = 80;

// Cuts trailing blanks of a fixed field written into buf and terminates it.
void cut_blanks(char *buf, int32_t width)
{
    int32_t end = width;
    while (end > 0 && buf[end - 1] == ' ')
        --end;
    buf[end] = '\0';
}

// The text into the caller's field: '*' when it is wider, else justified and blank-filled;
// with no field, the text and a terminator.
int32_t place(const char *text, char *out, int32_t w, bool left)
{
    const int32_t len = static_cast<int32_t>(std::strlen(text));
    if (w <= 0) {
        std::memcpy(out, text, static_cast<size_t>(len) + 1);
        return 0;
    }
    if (len > w) {
        std::memset(out, '*', static_cast<size_t>(w));
        return value_err::width;
    }
    if (left) {
        std::memcpy(out, text, static_cast<size_t>(len));
        std::memset(out + len, ' ', static_cast<size_t>(w - len));
    } else {
        std::memset(out, ' ', static_cast<size_t>(w - len));
        std::memcpy(out + (w - len), text, static_cast<size_t>(len));
    }
    return 0;
}

// Text of a character value cut at w bytes; a character the cut splits becomes blanks.
void char_text(const value *v, char *out, int32_t w)
{
    const char *src = v->v_val.vchar.vcp;
    const int32_t len = src != nullptr && v->v_val.vchar.vlen > 0 ? v->v_val.vchar.vlen : 0;
    if (w <= 0) {
        if (len > 0)
            std::memcpy(out, src, static_cast<size_t>(len));
        out[len] = '\0';
        return;
    }
    const int32_t take = len < w ? len : w;
    if (take > 0)
        std::memcpy(out, src, static_cast<size_t>(take));
    if (take < len) {
        // Walk the characters up to the cut; a character that crosses it is blanked.
        auto *loc = static_cast<zq_locale *>(get_lvx_locale());
        int32_t at = 0;
        while (loc != nullptr && at < take) {
            int32_t n = zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(src + at),
                                      len - at);
            if (n <= 0)
                n = 1;
            if (at + n > take) {
                std::memset(out + at, ' ', static_cast<size_t>(take - at));
                break;
            }
            at += n;
        }
    }
    std::memset(out + take, ' ', static_cast<size_t>(w - take));
}

int32_t float_text(double d, int32_t n, const lvx_numfmt &f, char *text)
{
    if (rdblfinite(d) == 0)
        return value_err::notfinite;
    const double m = std::fabs(d);
    const int32_t prec = dbfltprec_now();
    if (m == 0 || (m >= 1e-130 && m <= 1e124)) {
        dec_t dec;
        const int32_t rc = deccvdbl(d, &dec);
        if (rc != 0)
            return rc;
        if (dec_text_field(&dec, text, n, prec, f, true) != 0) {
            std::memset(text, '*', static_cast<size_t>(n));
            text[n] = '\0';
            return 0;
        }
        cut_blanks(text, n);
        return 0;
    }
    int32_t p = prec >= 0 && prec <= 6 ? prec : 6;
    if (n < p + 9) {
        p = d > 0 ? n - 7 : n - 8;
        p -= 1;
        if (p < 2)
            p = 0;
    }
    // Formatted into a local area first: the width is tested on the finished text.
    char local[64];
    std::snprintf(local, sizeof local, "%.*e", p, d);
    std::memcpy(text, local, std::strlen(local) + 1);
    // The point becomes the locale's; a separator that does not fit leaves the text as it is.
    rdecstr(text, work_max, 0);
    return 0;
}

int32_t money_text(value *v, int32_t w, const lvx_numfmt &f, char *text)
{
    const int32_t symbols = lvx_monfrontlen() + lvx_monbacklen();
    int32_t n = (w >= 1 && w <= work_max ? w : work_max) - symbols;
    if (n > work_max)
        n = work_max;
    if (n < 1)
        n = 1;
    const int32_t scale = v->v_prec & 0xFF;
    const int32_t places = scale == DEC_SCALE_FLOAT ? lvx_fracdigits() : scale;
    const dec_t *d = &v->v_val.vdecstruct.vdec;
    char num[work_max + 8];
    lvx_settings *st = get_lvx_env()->settings;
    if (st->money_ready == LVX_MONEY_FROM_LOCALE) {
        double x = 0;
        if (const int32_t rc = dectodbl(d, &x); rc != 0)
            return rc;
        int32_t digits = 1;
        for (double a = std::fabs(x); a >= 10; a /= 10)
            ++digits;
        const int32_t room = n - f.mon_decsep_len - digits;
        char fmt[24];
        if (room == 0)
            std::snprintf(fmt, sizeof fmt, "%%^!.0n");
        else if (room >= places)
            std::snprintf(fmt, sizeof fmt, "%%^!.%dn", places);
        else
            std::snprintf(fmt, sizeof fmt, "%%^!.%dn", room < 0 ? 0 : room);
        auto *loc = static_cast<zq_locale *>(get_lvx_locale());
        if (zq_mbsfmon(loc, num, work_max, fmt, x) < 0)
            return value_err::width;
    } else {
        if (dec_text_field(d, num, n, places, f, false) != 0)
            return value_err::width;
        cut_blanks(num, n);
    }
    return lvx_numtomoney(num, text, work_max * 2 + 8) != 0 ? value_err::width : 0;
}

} // namespace

int32_t dbfltprec_now()
{
    return std::atomic_ref<int32_t>(dbfltprec).load(std::memory_order_relaxed);
}

// The address of the floating display precision.
extern "C" VLM_API int32_t *fndbfltprec() { return &dbfltprec; }

// The display text of *v in a field of width w (0: plain text with a terminator), left-
// justified when `left` is nonzero.
extern "C" VLM_API int32_t rvalstr(value *v, char *out, int32_t w, int32_t left)
{
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    if (v->v_ind == -1) {
        if (w > 0)
            std::memset(out, ' ', static_cast<size_t>(w));
        else
            out[0] = '\0';
        return 0;
    }
    const int32_t code = v->v_type == CFILETYPE ? -1 : (v->v_type & 0xFF);
    switch (code) {
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR: case SQLLVARCHAR:
        char_text(v, out, w);
        return 0;
    case SQLBOOL: {
        const char *p = v->v_val.vchar.vcp;
        const char text[2] = {p != nullptr && p[0] != 0 ? 't' : 'f', '\0'};
        return place(text, out, w, true);
    }
    default:
        break;
    }
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    const int32_t n = w >= 1 && w <= work_max ? w : work_max;
    char text[1024];
    int32_t rc = 0;
    switch (code) {
    case SQLSMALLINT: std::snprintf(text, sizeof text, "%d", v->v_val.vint); break;
    case SQLINT: case SQLSERIAL: std::snprintf(text, sizeof text, "%d", v->v_val.vlng); break;
    case SQLFLOAT: rc = float_text(v->v_val.vdub, n, *f, text); break;
    case SQLSMALLFLOAT: {
        dec_t dec;
        rc = deccvflt(v->v_val.vflo, &dec);
        if (rc == 0) {
            if (dec_text_field(&dec, text, n, dbfltprec_now(), *f, true) != 0)
                rc = value_err::width;
            else
                cut_blanks(text, n);
        }
        break;
    }
    case SQLDECIMAL: {
        const int32_t scale = v->v_prec & 0xFF;
        const int32_t places = scale == DEC_SCALE_FLOAT ? dbfltprec_now() : scale;
        if (dec_text_field(&v->v_val.vdecstruct.vdec, text, n, places, *f, false) != 0)
            rc = value_err::width;
        else
            cut_blanks(text, n);
        break;
    }
    case SQLDATE: rc = rdatestr(v->v_val.vlng, text); break;
    case SQLMONEY: rc = money_text(v, w, *f, text); break;
    case SQLDATETIME:
        if (rusedtenv() != 0) {
            std::string fmt;
            rc = dtqualfmt(v->v_prec, nullptr, &fmt);
            if (rc == 0) {
                dtime_t dt;
                dt.dt_qual = v->v_prec;
                dt.dt_dec = v->v_val.vdecstruct.vdec;
                rc = dttofmtasc(&dt, text, DT_DISPLAY_TEXT_SIZE, fmt.c_str());
            }
        } else {
            rc = rdtimestr(&v->v_val.vdecstruct.vdec, v->v_prec, text);
        }
        break;
    case SQLINTERVAL: rc = rinvstr(&v->v_val.vdecstruct.vdec, v->v_prec, text); break;
    case SQLINT8: case SQLSERIAL8:
        if (vlm_int8tostr(&v->v_val.vint8, text, n + 1) != 0)
            rc = value_err::width;
        break;
    default:
        rc = value_err::noconv;
        break;
    }
    // Without a field the caller reads up to a terminator: an error leaves the empty text.
    if (rc != 0 && w <= 0)
        out[0] = '\0';
    if (rc == value_err::width) {
        if (w > 0)
            std::memset(out, '*', static_cast<size_t>(w));
        else
            out[0] = '\0';
        return rc;
    }
    if (rc != 0)
        return rc;
    return place(text, out, w, left != 0);
}
