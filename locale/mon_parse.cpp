// Parsing money amounts by a format of 'i' and 'n' directives: each amount is matched
// against the locale's layouts for positive and negative amounts, with or without the
// currency symbol, and the longer match decides the sign.
#include <cstdarg>
#include <cstring>

#include "fmt_directive.h"
#include "lc_numtext.h"
#include "zq_numfmt.h"

namespace {

const zq_wchar pmon_minus[] = {'-', 0};

const zq_wchar *pmon_skip_space(zq_locale *ctx, const zq_wchar *p)
{
    while (*p != 0 && zq_nt_isspace(ctx, *p))
        ++p;
    return p;
}

struct pmon_try {
    zq_locale *ctx;
    const zq_wchar *symbol;
    bool grouping;
};

// The characters of text that one layout matches (-1 when it does not), with the number in
// *value.  With use_sign false the layout's sign item is passed over.  The symbol may be
// missing, and a blank is needed only between two items that are both there.
int64_t pmon_match(const pmon_try &t, const zq_mon_layout &l, const zq_wchar *sign,
                   bool use_sign, const zq_wchar *text, double *value)
{
    zq_locale *ctx = t.ctx;
    bool has_sign = use_sign && sign[0] != 0;
    const zq_wchar *p = text;
    bool number_seen = false;
    bool prev_there = false; // the item before holds text
    for (int32_t i = 0; i < l.count; ++i) {
        switch (l.items[i]) {
        case ZQ_MON_OPEN:
        case ZQ_MON_CLOSE: {
            zq_wchar want = l.items[i] == ZQ_MON_OPEN ? '(' : ')';
            if (*p != want)
                return -1;
            ++p;
            prev_there = true;
            break;
        }
        case ZQ_MON_SYMBOL: {
            size_t n = zq_nt_starts(p, t.symbol);
            p += n;
            prev_there = n != 0;
            break;
        }
        case ZQ_MON_SIGN:
            if (has_sign) {
                size_t n = zq_nt_starts(p, sign);
                if (n == 0)
                    return -1;
                p += n;
            }
            prev_there = has_sign;
            break;
        case ZQ_MON_BLANK: {
            if (*p != 0 && zq_nt_isspace(ctx, *p)) {
                p = pmon_skip_space(ctx, p);
                break;
            }
            bool next_there = true;
            if (i + 1 < l.count && l.items[i + 1] == ZQ_MON_SYMBOL)
                next_there = zq_nt_starts(p, t.symbol) != 0;
            else if (i + 1 < l.count && l.items[i + 1] == ZQ_MON_SIGN)
                next_there = has_sign;
            if (prev_there && next_there)
                return -1;
            break;
        }
        default: {
            // The sign belongs to the layout: a number that carries its own is no match.
            const zq_wchar *q = pmon_skip_space(ctx, p);
            if (*q == '-' || *q == '+' || zq_nt_starts(q, sign) != 0)
                return -1;
            zq_wchar *e = nullptr;
            double v = zq_wcstod_num_mon(ctx, p, &e, t.grouping, 1);
            if (e == p)
                return -1;
            *value = v;
            p = e;
            number_seen = true;
            prev_there = true;
            break;
        }
        }
    }
    return number_seen ? p - text : -1;
}

// One amount at the start of text: its length, or -1 with error 9.
int64_t pmon_amount(zq_locale *ctx, const zq_fmt_directive &d, const zq_wchar *text,
                    double *value)
{
    const zq_lc_values &lv = ctx->lc_values;
    const zq_wchar *symbol = d.conv == 'i' ? lv.int_curr_symbol_w : lv.currency_symbol_w;
    pmon_try t{ctx, symbol, (d.flags & ZQ_FMT_GROUP) != 0};
    zq_mon_layout pos = zq_mon_make_layout(lv.p_cs_precedes, lv.p_sep_by_space, lv.p_sign_posn);
    zq_mon_layout neg = zq_mon_make_layout(lv.n_cs_precedes, lv.n_sep_by_space, lv.n_sign_posn);
    const zq_wchar *pos_sign = lv.positive_sign_w != nullptr ? lv.positive_sign_w : pmon_minus + 1;
    const zq_wchar *neg_sign =
        lv.negative_sign_w != nullptr && lv.negative_sign_w[0] != 0 ? lv.negative_sign_w
                                                                    : pmon_minus;

    // A layout that fails may leave the number reader's error; only the outcome counts.
    int32_t *word = _zq_ext_errno(ctx);
    int32_t saved = word != nullptr ? *word : 0;
    double pv = 0.0;
    double nv = 0.0;
    int64_t pl = pmon_match(t, pos, pos_sign, true, text, &pv);
    int64_t nl = pmon_match(t, neg, neg_sign, true, text, &nv);
    if (word != nullptr)
        *word = saved;
    if (pl >= 0 && pl >= nl) {
        *value = pv;
        return pl;
    }
    if (nl >= 0) {
        *value = -nv;
        return nl;
    }
    int64_t bare = pmon_match(t, pos, pos_sign, false, text, &pv);
    if (word != nullptr)
        *word = saved;
    if (bare >= 0) {
        *value = pv;
        return bare;
    }
    zq_set_error(ctx, ZQ_EBADARG);
    return -1;
}

// The input position after the parsed text, or null with the error stored.
const zq_wchar *pmon_run(zq_locale *ctx, const zq_wchar *in, const zq_wchar *fmt, va_list *ap)
{
    const zq_wchar *f = fmt;
    while (*f != 0) {
        if (zq_nt_isspace(ctx, *f)) {
            f = pmon_skip_space(ctx, f);
            in = pmon_skip_space(ctx, in);
            continue;
        }
        if (*f != '%') {
            if (*in != *f) {
                zq_set_error(ctx, ZQ_ENOMATCH);
                return nullptr;
            }
            ++in;
            ++f;
            continue;
        }
        zq_fmt_directive d;
        const zq_wchar *next = nullptr;
        if (int32_t rc = zq_fmt_parse(f + 1, zq_fmt_syntax::number, nullptr, &d, &next); rc != 0) {
            zq_set_error(ctx, rc);
            return nullptr;
        }
        f = next;
        if (d.conv == '%') {
            if (*in != '%') {
                zq_set_error(ctx, ZQ_ENOMATCH);
                return nullptr;
            }
            ++in;
            continue;
        }
        if (d.conv != 'i' && d.conv != 'n') {
            zq_set_error(ctx, ZQ_ENOMATCH);
            return nullptr;
        }
        if ((d.flags & (ZQ_FMT_LEFT | ZQ_FMT_ZERO)) == 0)
            in = pmon_skip_space(ctx, in);

        // The amount is read from a copy bounded by the width.
        zq_nt_wtext field;
        size_t n = 0;
        int64_t used = 0;
        while (in[n] != 0) {
            int64_t w = zq_nt_width(ctx, in[n]);
            if (d.width >= 0 && used + w > d.width)
                break;
            used += w;
            ++n;
        }
        if (!field.append(in, n) || !field.push(0)) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return nullptr;
        }
        double v = 0.0;
        int64_t len = pmon_amount(ctx, d, field.data(), &v);
        if (len < 0)
            return nullptr;
        if (!d.width_star)
            *va_arg(*ap, double *) = v;
        in += len;
    }
    return in;
}

} // namespace

extern "C" {

VLM_API const zq_wchar *zq_wcspmon(zq_locale *ctx, const zq_wchar *in, const zq_wchar *fmt,
                                   ...)
{
    if (ctx == nullptr || in == nullptr || fmt == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return nullptr;
    }
    va_list ap;
    va_start(ap, fmt);
    const zq_wchar *r = pmon_run(ctx, in, fmt, &ap);
    va_end(ap);
    return r;
}

VLM_API const char *zq_mbspmon(zq_locale *ctx, const char *in, const char *fmt, ...)
{
    if (ctx == nullptr || in == nullptr || fmt == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return nullptr;
    }
    zq_nt_wtext win;
    zq_nt_wtext wfmt;
    if (zq_nt_widen(ctx, in, win) != 0 || zq_nt_widen(ctx, fmt, wfmt) != 0)
        return nullptr;
    va_list ap;
    va_start(ap, fmt);
    const zq_wchar *r = pmon_run(ctx, win.data(), wfmt.data(), &ap);
    va_end(ap);
    if (r == nullptr)
        return nullptr;
    return zq_nt_mb_advance(ctx, in, static_cast<size_t>(r - win.data()));
}

} // extern "C"
