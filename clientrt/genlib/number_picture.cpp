// Number pictures: a value written under a format mask, digit positions filled from the
// right, sign and currency symbols placed where the digits end, and the locale's separators.
#include "vlmpicture.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/number_text.h"
#include "genlib/value_types.h"
#include "zq_chars.h"
#include "zq_locale.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vlm_sql;

constexpr int32_t err_mask = -1217;
constexpr int32_t err_room = NUMTEXT_E_ROOM;
constexpr size_t digit_room = 80;

bool is_digit_position(char c)
{
    return c == '#' || c == '&' || c == '*' || c == '<' || c == '$' || c == '(' || c == '+' ||
           c == '-';
}
bool is_sign_position(char c) { return c == '$' || c == '(' || c == '+' || c == '-'; }
bool is_listed(char c) { return is_sign_position(c) || c == '@'; }

// The five kinds of sign and currency characters, as bits.
uint32_t kind_of(char c)
{
    switch (c) {
    case '$': return 1;
    case '(': return 2;
    case '+': return 4;
    case '-': return 8;
    case '@': return 16;
    default: return 0;
    }
}

// Characters of a text in the locale (a byte that starts none counts as one).
size_t char_count(zq_locale *loc, std::string_view s)
{
    size_t n = 0;
    for (size_t at = 0; at < s.size(); ++n) {
        int32_t len = loc != nullptr ? zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(s.data() + at),
                                                     static_cast<int32_t>(s.size() - at))
                                     : 1;
        at += len > 0 ? static_cast<size_t>(len) : 1;
    }
    return n;
}

// The digits a picture shows: integer digits without leading zeros, then exactly `places`
// fraction digits.  0, or -1273 when they take more than 80 bytes; a failure of the digit
// generator is returned.
int32_t picture_digits(const dec_t *d, int32_t places, std::string *digits, bool *negative)
{
    char buf[2 * digit_room + 2];
    int32_t point = 0;
    int32_t sign = 0;
    const int32_t rc = vlm_decfcvt(d, places, &point, &sign, buf, static_cast<int32_t>(sizeof buf));
    if (rc != 0)
        return rc == DEC_E_NOTCB ? rc : err_room;
    std::string all(buf);
    if (point < 0) {
        all.insert(0, static_cast<size_t>(-point), '0');
        point = 0;
    }
    if (static_cast<size_t>(point) > all.size())
        all.append(static_cast<size_t>(point) - all.size(), '0');
    std::string whole = all.substr(0, static_cast<size_t>(point));
    std::string frac = all.substr(static_cast<size_t>(point));
    frac.resize(static_cast<size_t>(places), '0');
    const size_t lead = whole.find_first_not_of('0');
    whole.erase(0, lead == std::string::npos ? whole.size() : lead);
    if (whole.size() + frac.size() > digit_room)
        return err_room;
    *digits = whole + frac;
    *negative = sign != 0;
    return 0;
}

struct picture_conventions {
    std::string thousands;
    std::string decimal;
    std::string front;
    std::string back;
};

picture_conventions conventions_for(const lvx_numfmt &f, const lvx_settings &st, bool money)
{
    picture_conventions c;
    c.thousands.assign(f.thousep, static_cast<size_t>(f.thousep_len));
    c.decimal.assign(f.decsep, static_cast<size_t>(f.decsep_len));
    if (money) {
        if (f.mon_thousep_len > 0)
            c.thousands.assign(f.mon_thousep, static_cast<size_t>(f.mon_thousep_len));
        if (f.mon_decsep_len > 0)
            c.decimal.assign(f.mon_decsep, static_cast<size_t>(f.mon_decsep_len));
    }
    if (c.thousands.empty())
        c.thousands = " ";
    if (c.decimal.empty())
        c.decimal = " ";
    c.front = st.front_currency[0] != '\0' ? st.front_currency : " ";
    c.back = st.back_currency[0] != '\0' ? st.back_currency : " ";
    return c;
}

// Writes the digits under the mask.  The text is built from the right; pieces are kept
// in reverse order and joined at the end.
class picture_writer {
public:
    picture_writer(std::string_view mask, const std::string &digits, bool negative,
                   const picture_conventions &conv)
        : mask_(mask), digits_(digits), left_(digits.size()), negative_(negative), conv_(conv)
    {
        char before = 0;
        for (char c : mask_) {
            if (is_listed(c) && c != before) {
                listed_.push_back(c);
                before = c;
            }
            present_ |= kind_of(c);
        }
        next_listed_ = listed_.size();
    }

    // False when the number did not fit the mask.
    bool run()
    {
        char right = 0;   // what the position to the right was taken as
        for (size_t i = mask_.size(); i-- > 0;) {
            char c = mask_[i];
            if (c == ',' && left_ == 0)
                c = right;
            write(c);
            right = c;
        }
        return left_ == 0 && placed_ == present_;
    }

    std::string text() const
    {
        std::string out;
        for (size_t i = pieces_.size(); i-- > 0;)
            out += pieces_[i];
        return out;
    }

private:
    bool take_digit(std::string *piece)
    {
        if (left_ == 0)
            return false;
        *piece = std::string(1, digits_[--left_]);
        return true;
    }

    // The next listed sign or currency character for a sign position, from the end of the
    // list; '@' places itself where it stands.
    char next_listed()
    {
        while (next_listed_ > 0) {
            const char c = listed_[--next_listed_];
            if (c != '@')
                return c;
        }
        return 0;
    }

    std::string symbol(char c) const
    {
        switch (c) {
        case '$': return conv_.front;
        case '(': return negative_ ? "(" : " ";
        case '+': return negative_ ? "-" : "+";
        case '-': return negative_ ? "-" : " ";
        default: return " ";
        }
    }

    void sign_position()
    {
        std::string piece;
        if (!listed_.empty() && listed_.back() != '@' && take_digit(&piece)) {
            pieces_.push_back(piece);
            return;
        }
        const char c = left_ == 0 ? next_listed() : 0;
        if (c != 0 && (placed_ & kind_of(c)) == 0) {
            placed_ |= kind_of(c);
            pieces_.push_back(symbol(c));
            return;
        }
        pieces_.emplace_back(" ");
    }

    void write(char c)
    {
        std::string piece;
        switch (c) {
        case '#': pieces_.push_back(take_digit(&piece) ? piece : " "); break;
        case '&': pieces_.push_back(take_digit(&piece) ? piece : "0"); break;
        case '*': pieces_.push_back(take_digit(&piece) ? piece : "*"); break;
        case '<':
            if (take_digit(&piece))
                pieces_.push_back(piece);
            break;
        case '$': case '(': case '+': case '-': sign_position(); break;
        case '@':
            if ((placed_ & kind_of('@')) == 0) {
                placed_ |= kind_of('@');
                pieces_.push_back(conv_.back);
            } else if (left_ == 0) {
                pieces_.emplace_back(" ");
            }
            break;
        case ')': pieces_.emplace_back(negative_ ? ")" : " "); break;
        case ',': pieces_.push_back(conv_.thousands); break;
        case '.': pieces_.push_back(conv_.decimal); break;
        case 0: pieces_.emplace_back(" "); break;   // a ',' at the right end, no digits left
        default: pieces_.emplace_back(1, c); break;
        }
    }

    std::string_view mask_;
    const std::string &digits_;
    size_t left_;
    bool negative_;
    const picture_conventions &conv_;
    std::string listed_;
    size_t next_listed_ = 0;
    uint32_t present_ = 0;
    uint32_t placed_ = 0;
    std::vector<std::string> pieces_;
};

int32_t decimal_places(std::string_view mask)
{
    const size_t point = mask.find('.');
    if (point == std::string_view::npos)
        return 0;
    int32_t n = 0;
    for (size_t i = point + 1; i < mask.size(); ++i)
        if (is_digit_position(mask[i]))
            ++n;
    return n;
}

int32_t picture(value *v, const char *mask, char *out)
{
    if (mask == nullptr || out == nullptr)
        return err_mask;
    const size_t mlen = std::strlen(mask);
    if (mlen > VLM_PICTURE_MASK_MAX)
        return err_mask;
    out[0] = '\0';
    if (v == nullptr)
        return value_err::noconv;
    if (v->v_ind < 0) {
        std::memset(out, ' ', mlen);
        out[mlen] = '\0';
        return 0;
    }
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    const std::string_view m(mask, mlen);
    const bool money = m.find_first_of("$@") != std::string_view::npos ||
                       (v->v_type & 0xFF) == SQLMONEY;
    dec_t d;
    // A value that is no number reports its error: formatting zero in its place would show
    // a number nobody gave.
    if (const int32_t rc = money ? tomoney(v, &d) : todecimal(v, &d); rc != 0)
        return rc;
    if (DEC_IS_NULL(&d)) {
        std::memset(out, ' ', mlen);
        out[mlen] = '\0';
        return 0;
    }
    std::string digits;
    bool negative = false;
    if (const int32_t rc = picture_digits(&d, decimal_places(m), &digits, &negative); rc != 0)
        return rc;
    lvx_context *ctx = get_lvx_env();
    const picture_conventions conv = conventions_for(*f, *ctx->settings, money);
    picture_writer w(m, digits, negative, conv);
    const bool fits = w.run();
    std::string text = w.text();
    if (!fits)
        text.assign(char_count(static_cast<zq_locale *>(ctx->locale), text), '*');
    // Currency symbols and multibyte separators can make the text longer than the mask; the
    // caller's buffer is only promised 80 bytes and the terminator.
    if (text.size() > digit_room)
        return err_room;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

int32_t picture_of_host(void *host, int32_t type, int32_t length, const char *mask, char *out)
{
    if (rt_check_alltcb() == nullptr)
        return NUMTEXT_E_NOTCB;
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    value v;
    if (const int32_t rc = rcvarval(host, type, &v, length, nullptr); rc != 0)
        return rc;
    return picture(&v, mask, out);
}

} // namespace

// A typed value under a mask; see vlmpicture.h.
extern "C" VLM_API int32_t rfmtnum(value *v, const char *mask, char *out)
{
    if (rt_check_alltcb() == nullptr)
        return NUMTEXT_E_NOTCB;
    return picture(v, mask, out);
}

extern "C" VLM_API int32_t rfmtlong(int32_t l, const char *mask, char *out)
{
    int32_t host = l;
    return picture_of_host(&host, CINTTYPE, 0, mask, out);
}

extern "C" VLM_API int32_t rfmtdouble(double d, const char *mask, char *out)
{
    return picture_of_host(&d, CDOUBLETYPE, 0, mask, out);
}

extern "C" VLM_API int32_t rfmtdec(dec_t *d, const char *mask, char *out)
{
    if (d == nullptr)
        return value_err::noconv;
    return picture_of_host(d, CDECIMALTYPE, 0, mask, out);
}
