// Runs DECIMAL operations on records read from standard input, for the cross-check against
// an independent decimal model (decimal_crosscheck.py).
//
// Each input line is an operation and its operands; a record is written as its fields
// "pos exp ndgts d1 ... dn":
//   add|sub|mul|div|cmp  A B
//   round|trunc          A places
//   prec                 A
// An arithmetic operation written "add=a" (or "=b") stores its result in the record of A (or
// B) itself.  Each output line is "rc pos exp ndgts d1 ... dn" for a record result, or the
// number that cmp and prec return.
#include <iostream>
#include <sstream>
#include <string>

#include "decimal.h"

namespace {

bool read_record(std::istringstream &in, dec_t &d)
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

void write_record(std::ostream &out, int32_t rc, const dec_t &d)
{
    out << rc << ' ' << d.dec_pos << ' ' << d.dec_exp << ' ' << d.dec_ndgts;
    for (int i = 0; i < d.dec_ndgts && i < DECSIZE; ++i)
        out << ' ' << static_cast<int>(static_cast<unsigned char>(d.dec_dgts[i]));
    out << '\n';
}

} // namespace

int main()
{
    std::ios::sync_with_stdio(false);
    std::string line;
    long lineno = 0;
    while (std::getline(std::cin, line)) {
        ++lineno;
        std::istringstream in(line);
        std::string op;
        in >> op;
        // Where the result goes: its own record, or over one of the operands.
        char into = 'r';
        if (op.size() > 2 && op[op.size() - 2] == '=') {
            into = op.back();
            op.resize(op.size() - 2);
        }
        dec_t a{}, b{}, r{};
        bool ok = read_record(in, a);
        if (ok && (op == "add" || op == "sub" || op == "mul" || op == "div" || op == "cmp")) {
            ok = read_record(in, b);
            if (ok && op == "cmp") {
                std::cout << deccmp(&a, &b) << '\n';
            } else if (ok) {
                dec_t *out = into == 'a' ? &a : into == 'b' ? &b : &r;
                int32_t rc = 0;
                if (op == "add")
                    rc = decadd(&a, &b, out);
                else if (op == "sub")
                    rc = decsub(&a, &b, out);
                else if (op == "mul")
                    rc = decmul(&a, &b, out);
                else
                    rc = decdiv(&a, &b, out);
                write_record(std::cout, rc, *out);
            }
        } else if (ok && (op == "round" || op == "trunc")) {
            int32_t places = 0;
            ok = static_cast<bool>(in >> places);
            if (ok) {
                if (op == "round")
                    decround(&a, places);
                else
                    dectrunc(&a, places);
                write_record(std::cout, 0, a);
            }
        } else if (ok && op == "prec") {
            std::cout << decprec(&a) << '\n';
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "line " << lineno << ": cannot read: " << line << '\n';
            return 2;
        }
    }
    return 0;
}
