// DECIMAL values from and to plain text for the tests (the library's own text conversions
// are not used here, so that these tests stand on the arithmetic alone).
#ifndef CLIENTRT_GENLIB_TESTS_DEC_TEST_UTIL_H
#define CLIENTRT_GENLIB_TESTS_DEC_TEST_UTIL_H

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "decimal.h"

namespace dectest {

// "NULL", or [-]digits[.digits][e[-]n] of at most 32 significant digits, in normal form.
inline dec_t dec(const std::string &text)
{
    dec_t d{};
    if (text == "NULL") {
        d.dec_pos = DEC_POS_NULL;
        return d;
    }
    size_t i = 0;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    std::string digits;
    long point = -1;   // digits before the decimal point
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.')
            point = static_cast<long>(digits.size());
        else if (text[i] >= '0' && text[i] <= '9')
            digits += text[i];
        else
            throw std::invalid_argument("bad decimal text: " + text);
    }
    if (point < 0)
        point = static_cast<long>(digits.size());
    if (i < text.size())
        point += std::strtol(text.c_str() + i + 1, nullptr, 10);
    // value = 0.digits * 10^point; make point even so that digits pair up on 100^exp.
    while (!digits.empty() && digits.front() == '0') {
        digits.erase(0, 1);
        --point;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty()) {
        d.dec_pos = DEC_POS_POS;
        d.dec_exp = DEC_EXP_ZERO;
        return d;
    }
    if (point % 2 != 0) {
        digits.insert(0, 1, '0');
        ++point;
    }
    if (digits.size() % 2 != 0)
        digits += '0';
    if (digits.size() > 2 * DECSIZE)
        throw std::invalid_argument("more than 16 digit pairs: " + text);
    d.dec_pos = neg ? DEC_POS_NEG : DEC_POS_POS;
    d.dec_exp = static_cast<int16_t>(point / 2);
    d.dec_ndgts = static_cast<int16_t>(digits.size() / 2);
    for (int k = 0; k < d.dec_ndgts; ++k)
        d.dec_dgts[k] = static_cast<char>((digits[2 * k] - '0') * 10 + (digits[2 * k + 1] - '0'));
    return d;
}

// Plain text of a value: "NULL", "0", or [-]digits[.digits] without trailing fraction zeros.
inline std::string str(const dec_t &d)
{
    if (d.dec_pos == DEC_POS_NULL)
        return "NULL";
    if (d.dec_ndgts <= 0)
        return "0";
    std::string digits;
    for (int k = 0; k < d.dec_ndgts; ++k) {
        const int v = static_cast<unsigned char>(d.dec_dgts[k]);
        digits += static_cast<char>('0' + v / 10);
        digits += static_cast<char>('0' + v % 10);
    }
    long point = 2L * d.dec_exp;   // digits before the point
    if (point <= 0) {
        digits.insert(0, static_cast<size_t>(-point), '0');
        point = 0;
    } else if (point > static_cast<long>(digits.size())) {
        digits.append(static_cast<size_t>(point) - digits.size(), '0');
    }
    std::string whole = digits.substr(0, static_cast<size_t>(point));
    std::string frac = digits.substr(static_cast<size_t>(point));
    while (!whole.empty() && whole.front() == '0')
        whole.erase(0, 1);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (whole.empty())
        whole.push_back('0');
    std::string out;
    if (d.dec_pos == DEC_POS_NEG)
        out.push_back('-');
    out += whole;
    if (!frac.empty()) {
        out += '.';
        out += frac;
    }
    return out;
}

// The record's digits in use, as numbers.
inline std::vector<int> digits(const dec_t &d)
{
    std::vector<int> v;
    for (int k = 0; k < d.dec_ndgts && k < DECSIZE; ++k)
        v.push_back(static_cast<unsigned char>(d.dec_dgts[k]));
    return v;
}

} // namespace dectest

#endif
