// The subscript of a host-variable reference, read at its '[': a constant integer expression
// becomes its decimal value, anything else the raw text up to the matching ']'.
#include "sql_lex_int.h"
#include "tarnc.h"

#include "zq_langinfo.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace sqllex;

namespace {

constexpr int hs_stack_max = 100;   // entries of the evaluation stack
constexpr int hs_value_size = 128;  // the block holding a value's text

struct hs_entry {
    int64_t value;
    int kind;   // 1 a number, 0 an operator or parenthesis
};

int hs_rank(int op) { return op == STAR || op == DIVIDE ? 2 : op == PLUS || op == MINUS ? 1 : 0; }

// Applies the operator on top of ops to the two numbers on top of nums; false for a missing
// operand, a division by zero or a value beyond 32 bits.
bool hs_apply(std::vector<hs_entry> &nums, std::vector<hs_entry> &ops)
{
    const int op = static_cast<int>(ops.back().value);
    ops.pop_back();
    if (nums.size() < 2)
        return false;
    const int64_t b = nums.back().value;
    nums.pop_back();
    const int64_t a = nums.back().value;
    int64_t r = 0;
    switch (op) {
    case PLUS: r = a + b; break;
    case MINUS: r = a - b; break;
    case STAR: r = a * b; break;
    default:
        if (b == 0)
            return false;
        r = a / b;
        break;
    }
    if (r < INT32_MIN || r > INT32_MAX)
        return false;
    nums.back().value = r;
    return true;
}

// Reads the subscript with the lexer up to its ']' as an integer expression: true with the
// value (or none for empty brackets) in *value and *empty.
bool hs_evaluate(int64_t *value, bool *empty)
{
    std::vector<hs_entry> nums;
    std::vector<hs_entry> ops;   // operators, and LPAREN
    int prev = LBRACK;        // the token before: LBRACK, LPAREN, an operator, or LONG/RPAREN
    bool negate = false;
    auto full = [&] { return nums.size() + ops.size() >= static_cast<size_t>(hs_stack_max); };
    for (;;) {
        const int t = p_sqllex();
        switch (t) {
        case LONG: {
            if (prev == LONG || prev == RPAREN || full())
                return false;
            int64_t v = static_cast<int32_t>(p_lexval);
            if (negate)
                v = -v;
            negate = false;
            nums.push_back({v, 1});
            break;
        }
        case LPAREN:
            if (prev == LONG || prev == RPAREN || negate || full())
                return false;
            ops.push_back({LPAREN, 0});
            break;
        case RPAREN:
            if (prev != LONG && prev != RPAREN)
                return false;
            while (!ops.empty() && ops.back().value != LPAREN)
                if (!hs_apply(nums, ops))
                    return false;
            if (ops.empty())
                return false;
            ops.pop_back();
            break;
        case PLUS:
        case MINUS:
        case STAR:
        case DIVIDE:
            if (prev != LONG && prev != RPAREN) {
                // A minus with nothing, an operator or '(' before it negates the number.
                if (t != MINUS || negate)
                    return false;
                negate = true;
                prev = MINUS;
                continue;
            }
            while (!ops.empty() && ops.back().value != LPAREN &&
                   hs_rank(static_cast<int>(ops.back().value)) >= hs_rank(t))
                if (!hs_apply(nums, ops))
                    return false;
            if (full())
                return false;
            ops.push_back({t, 0});
            break;
        case RBRACK:
            if (prev == LBRACK && !negate) {
                *empty = true;
                return true;
            }
            if (prev != LONG && prev != RPAREN)
                return false;
            while (!ops.empty()) {
                if (ops.back().value == LPAREN || !hs_apply(nums, ops))
                    return false;
            }
            if (nums.size() != 1)
                return false;
            *value = nums.back().value;
            *empty = false;
            return true;
        default:
            return false;
        }
        prev = t;
    }
}

} // namespace

char *p_subscript_raw()
{
    zq_locale *loc = p_locale();
    const int maxlen = p_max_char_size(loc);
    const size_t keep = 1023 - static_cast<size_t>(maxlen);
    std::string text;
    bool cut = false;
    int depth = 0;
    for (;;) {
        int c = p_lex_getc();
        if (c == 0)
            break;
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth == 0) {
                // The lexer counted the '[' of a declarator.
                if (p_declmode != 0 && p_brackdepth > 0)
                    --p_brackdepth;
                break;
            }
            --depth;
        }
        if (c == '\n')
            c = ' ';
        char one[16];
        const zq_wchar w = static_cast<zq_wchar>(c);
        const int n = p_wcs_to_mbs(loc, one, sizeof one, &w, 1);
        if (n <= 0)
            continue;
        if (text.size() + static_cast<size_t>(n) > keep) {
            cut = true;
            continue;
        }
        text.append(one, static_cast<size_t>(n));
    }
    if (cut)
        p_error(-33020);
    p_ls.ls_insubscript = 0;
    char *copy = nullptr;
    return p_tok_strdup(text.c_str(), &copy) == 0 ? copy : nullptr;
}

int p_subscript_text(char **text)
{
    const mark at = save();
    const char *tokstart = sc()->sc_tokstart;
    const int parens = p_parendepth;
    const int brackets = p_brackdepth;
    const int32_t lasttok = p_ls.ls_lasttok;
    int64_t value = 0;
    bool empty = false;
    if (hs_evaluate(&value, &empty)) {
        char *block = static_cast<char *>(p_pool_alloc(hs_value_size));
        if (block == nullptr)
            return -1;
        if (!empty)
            std::snprintf(block, hs_value_size, "%d", static_cast<int>(value));
        *text = block;
        return 0;
    }
    restore(at);
    sc()->sc_tokstart = tokstart;
    p_parendepth = parens;
    p_brackdepth = brackets;
    p_ls.ls_lasttok = lasttok;
    p_ls.ls_insubscript = 1;
    *text = p_subscript_raw();
    return *text != nullptr ? 0 : -1;
}
