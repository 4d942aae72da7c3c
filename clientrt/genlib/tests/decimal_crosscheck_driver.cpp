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

#include "dec_record_text.h"
#include "decimal.h"

namespace {

void write_record(std::ostream &out, int32_t rc, const dec_t &d)
{
    out << rc << ' ' << dec_text::record_text(d) << '\n';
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
        bool ok = dec_text::read_record(in, a);
        if (ok && (op == "add" || op == "sub" || op == "mul" || op == "div" || op == "cmp")) {
            ok = dec_text::read_record(in, b);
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
