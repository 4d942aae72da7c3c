// Writes values into COBOL host types and reads the bytes back, one case a line, for the
// comparison with the bytes that a COBOL compiler's MOVE leaves in the same data items.
//
//   n TYPE WORD SIZE NUMBER   a DECIMAL value
//   f TYPE WORD SIZE NUMBER   a FLOAT value
//   t TYPE WORD SIZE HEX      a CHAR value of the given bytes
//   r TYPE WORD HEX           the bytes read (as a COBOL program left them)
//
// Each writing line prints "rc ind bytes" (bytes in hex, "-" for none); each reading line
// prints "rc value": the number as plain text, or the text value's bytes in hex.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/tcb.h"
#include "genlib/host_services.h"
#include "typed_value.h"

namespace {

using namespace vlm_sql;

std::string to_hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out.empty() ? "-" : out;
}

std::string from_hex(const std::string &h)
{
    std::string out;
    if (h == "-")
        return out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::string value_text(value *v)
{
    if (v->v_ind < 0)
        return "NULL";
    const int32_t code = v->v_type & 0xFF;
    if (code == SQLCHAR || code == SQLVARCHAR)
        return to_hex(reinterpret_cast<const unsigned char *>(v->v_val.vchar.vcp),
                      static_cast<size_t>(v->v_val.vchar.vlen));
    if (code == SQLFLOAT) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v->v_val.vdub);
        return buf;
    }
    dec_t d{};
    todecimal(v, &d);
    char buf[80];
    dectoasc(&d, buf, 79, -1);
    std::string s(buf, 79);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

bool run(std::istringstream &in, const std::string &op, std::ostream &out)
{
    int32_t type = 0;
    int32_t lw = 0;
    if (!(in >> type >> lw))
        return false;
    if (op == "r") {
        std::string h;
        if (!(in >> h))
            return false;
        std::string field = from_hex(h);
        field.resize(field.size() + 8, '\0');
        value v{};
        const int32_t rc = tco_hostval(field.data(), type, &v, lw, nullptr);
        out << rc << ' ' << (rc == 0 ? value_text(&v) : "-") << '\n';
        return true;
    }
    size_t size = 0;
    std::string arg;
    if (!(in >> size >> arg) || size > 4096)
        return false;
    value v{};
    std::string text;
    dec_t d{};
    if (op == "n") {
        if (deccvasc(arg.c_str(), static_cast<int32_t>(arg.size()), &d) != 0)
            return false;
        v.v_type = SQLDECIMAL;
        v.v_prec = static_cast<int16_t>(DEC_PREC_WORD(32, 255));
        v.v_val.vdecstruct.vdec = d;
    } else if (op == "f") {
        v.v_type = SQLFLOAT;
        v.v_prec = VALUE_PREC_FLOAT;
        v.v_val.vdub = std::strtod(arg.c_str(), nullptr);
    } else if (op == "t") {
        text = from_hex(arg);
        v.v_type = SQLCHAR;
        v.v_val.vchar.vcp = text.data();
        v.v_val.vchar.vlen = static_cast<int32_t>(text.size());
    } else {
        return false;
    }
    std::string field(size, '\0');
    int16_t ind = 0;
    const int32_t rc = tco_valhost(&v, field.data(), type, lw, &ind);
    out << rc << ' ' << ind << ' '
        << to_hex(reinterpret_cast<const unsigned char *>(field.data()), size) << '\n';
    return true;
}

} // namespace

int main()
{
    std::ios::sync_with_stdio(false);
    // Number text in the default locale's conventions, whatever the caller's settings.
    for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBMONEY", "VLM_USE_PREC_16"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    std::string line;
    long lineno = 0;
    int status = 0;
    while (std::getline(std::cin, line)) {
        ++lineno;
        std::istringstream in(line);
        std::string op;
        in >> op;
        if (!run(in, op, std::cout)) {
            std::cerr << "line " << lineno << ": cannot read: " << line << '\n';
            status = 2;
            break;
        }
    }
    clientrt_dll_main(RT_PROCESS_DETACH);
    return status;
}
