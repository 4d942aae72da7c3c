// Runs INT8 operations and DECIMAL machine-number and packed conversions on operands read
// from standard input, for the cross-check against Python's integers and decimal module
// (number_crosscheck.py).
//
// Input lines (an INT8 is a decimal integer or NULL; a DECIMAL record is written as its
// fields "pos exp ndgts d1 ... dn"; floating values as the hex of their bits):
//   i8 add|sub|mul|div|cmp A B    -> "rc R" (R an INT8; cmp gives its result alone)
//   i8todec A                     -> "rc record"
//   dectoi8 record                -> "rc R"
//   cvdbl BITS64 / cvflt BITS32   -> "rc record"
//   todbl record                  -> "rc BITS64"
//   pack LEN record               -> "HEX rc record" (the bytes, then lddecimal of them)
//   cvasc TEXT                    -> "rc record" (deccvasc of the text)
//   toasc WIDTH PLACES record     -> "rc |FIELD|" (dectoasc into WIDTH bytes)
//   roundtrip record              -> "rc record" (dectoasc in 100 bytes, read back)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/tcb.h"
#include "dec_record_text.h"
#include "decimal.h"
#include "int8.h"

namespace {

bool read_int8(std::istringstream &in, vlm_int8_t &v)
{
    std::string t;
    if (!(in >> t))
        return false;
    v = vlm_int8_t{};
    if (t == "NULL") {
        v.sign = INT8_SIGN_NULL;
        return true;
    }
    const bool neg = t[0] == '-';
    char *end = nullptr;
    const uint64_t mag = std::strtoull(t.c_str() + (neg ? 1 : 0), &end, 10);
    if (*end != '\0')
        return false;
    v.data[0] = static_cast<uint32_t>(mag);
    v.data[1] = static_cast<uint32_t>(mag >> 32);
    v.sign = neg ? INT8_SIGN_NEG : INT8_SIGN_POS;
    return true;
}

std::string int8_text(const vlm_int8_t &v)
{
    if (v.sign == INT8_SIGN_NULL)
        return "NULL";
    const uint64_t mag = (static_cast<uint64_t>(v.data[1]) << 32) | v.data[0];
    return (v.sign < 0 ? "-" : "") + std::to_string(mag);
}

bool run(std::istringstream &in, const std::string &op, std::ostream &out)
{
    if (op == "i8") {
        std::string what;
        vlm_int8_t a{}, b{}, r{};
        if (!(in >> what) || !read_int8(in, a) || !read_int8(in, b))
            return false;
        if (what == "cmp") {
            out << vlm_int8cmp(&a, &b) << '\n';
            return true;
        }
        int32_t rc = 0;
        if (what == "add")
            rc = vlm_int8add(&a, &b, &r);
        else if (what == "sub")
            rc = vlm_int8sub(&a, &b, &r);
        else if (what == "mul")
            rc = vlm_int8mul(&a, &b, &r);
        else if (what == "div")
            rc = vlm_int8div(&a, &b, &r);
        else
            return false;
        out << rc << ' ' << (rc == 0 ? int8_text(r) : "-") << '\n';
        return true;
    }
    if (op == "i8todec") {
        vlm_int8_t a{};
        dec_t d{};
        if (!read_int8(in, a))
            return false;
        const int32_t rc = vlm_int8todec(&a, &d);
        out << rc << ' ' << dec_text::record_text(d) << '\n';
        return true;
    }
    if (op == "dectoi8") {
        dec_t d{};
        vlm_int8_t r{};
        if (!dec_text::read_record(in, d))
            return false;
        const int32_t rc = vlm_int8cvdec(&d, &r);
        out << rc << ' ' << (rc == 0 ? int8_text(r) : "-") << '\n';
        return true;
    }
    if (op == "cvdbl" || op == "cvflt") {
        std::string hex;
        if (!(in >> hex))
            return false;
        const uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
        double v = 0;
        if (op == "cvdbl") {
            std::memcpy(&v, &bits, sizeof v);
        } else {
            const auto b32 = static_cast<uint32_t>(bits);
            float f = 0;
            std::memcpy(&f, &b32, sizeof f);
            v = f;
        }
        dec_t d{};
        const int32_t rc = op == "cvdbl" ? deccvdbl(v, &d) : deccvflt(v, &d);
        out << rc << ' ' << dec_text::record_text(d) << '\n';
        return true;
    }
    if (op == "todbl") {
        dec_t d{};
        if (!dec_text::read_record(in, d))
            return false;
        double v = 0;
        const int32_t rc = dectodbl(&d, &v);
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        char hex[20];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, bits);
        out << rc << ' ' << hex << '\n';
        return true;
    }
    if (op == "pack") {
        int len = 0;
        dec_t d{};
        if (!(in >> len) || len < 1 || len > 32 || !dec_text::read_record(in, d))
            return false;
        char bytes[32];
        stdecimal(&d, bytes, len);
        std::string hex;
        char two[4];
        for (int i = 0; i < len; ++i) {
            std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(bytes[i]));
            hex += two;
        }
        dec_t back{};
        const int32_t rc = lddecimal(bytes, len, &back);
        out << hex << ' ' << rc << ' ' << dec_text::record_text(back) << '\n';
        return true;
    }
    if (op == "cvasc") {
        std::string text;
        if (!(in >> text))
            return false;
        dec_t d{};
        const int32_t rc = deccvasc(text.c_str(), static_cast<int32_t>(text.size()), &d);
        out << rc << ' ' << dec_text::record_text(d) << '\n';
        return true;
    }
    if (op == "toasc") {
        int width = 0, places = 0;
        dec_t d{};
        if (!(in >> width >> places) || width < 0 || width > 200 || !dec_text::read_record(in, d))
            return false;
        char buf[200];
        const int32_t rc = dectoasc(&d, buf, width, places);
        out << rc << " |" << std::string(buf, static_cast<size_t>(width)) << "|\n";
        return true;
    }
    if (op == "roundtrip") {
        dec_t d{}, back{};
        if (!dec_text::read_record(in, d))
            return false;
        char buf[100];
        int32_t rc = dectoasc(&d, buf, sizeof buf, -1);
        if (rc == 0)
            rc = deccvasc(buf, sizeof buf, &back);
        out << rc << ' ' << dec_text::record_text(back) << '\n';
        return true;
    }
    return false;
}

} // namespace

int main()
{
    std::ios::sync_with_stdio(false);
    // The floating conversions read a per-thread setting; the text ones read the default
    // locale's conventions, whatever the caller's environment says.
    for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBMONEY", "VLM_USE_PREC_16"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    std::string line;
    long lineno = 0;
    while (std::getline(std::cin, line)) {
        ++lineno;
        std::istringstream in(line);
        std::string op;
        in >> op;
        if (!run(in, op, std::cout)) {
            std::cerr << "line " << lineno << ": cannot read: " << line << '\n';
            clientrt_dll_main(RT_PROCESS_DETACH);
            return 2;
        }
    }
    clientrt_dll_main(RT_PROCESS_DETACH);
    return 0;
}
