// DECIMAL records as the cross-check drivers read and write them: "pos exp ndgts d1 ... dn",
// the digit pairs as decimal numbers.
#ifndef CLIENTRT_GENLIB_TESTS_DEC_RECORD_TEXT_H
#define CLIENTRT_GENLIB_TESTS_DEC_RECORD_TEXT_H

#include <sstream>
#include <string>

#include "decimal.h"

namespace dec_text {

// Reads one record; false when the fields are missing or out of range.
inline bool read_record(std::istringstream &in, dec_t &d)
{
    int pos = 0, exp = 0, n = 0;
    if (!(in >> pos >> exp >> n) || n < 0 || n > DECSIZE)
        return false;
    d = dec_t{};
    d.dec_pos = static_cast<int16_t>(pos);
    d.dec_exp = static_cast<int16_t>(exp);
    d.dec_ndgts = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        int v = 0;
        if (!(in >> v) || v < 0 || v > 99)
            return false;
        d.dec_dgts[i] = static_cast<char>(v);
    }
    return true;
}

inline std::string record_text(const dec_t &d)
{
    std::string s = std::to_string(d.dec_pos) + ' ' + std::to_string(d.dec_exp) + ' ' +
                    std::to_string(d.dec_ndgts);
    for (int i = 0; i < d.dec_ndgts && i < DECSIZE; ++i)
        s += ' ' + std::to_string(static_cast<unsigned char>(d.dec_dgts[i]));
    return s;
}

} // namespace dec_text

#endif
