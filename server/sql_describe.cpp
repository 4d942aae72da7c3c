// The description of a statement's result columns, in the types the server's rules give
// them (the table is in the README).  A column of a table keeps its declared type and the
// NOT NULL of its table column (SQLite's column metadata says which column it is).  Any
// other column is an expression of the statement's select list, typed from its text:
// counts, sums and averages, the smallest and largest value, arithmetic, concatenation and
// the string functions, literals, CASE and CAST; a column named inside one is looked up by
// preparing it alone over the statement's FROM clause.  What the rules leave open takes the
// type of the value the statement's first row has there.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "sql_engine.h"

namespace vs {

namespace {

// The longest VARCHAR a computed length gives.
constexpr int32_t varchar_max = 255;

using token = sql_token;
using tk = sql_token::kind_t;

bool is_word(const token &t, const char *w) { return sql_word(t, w); }
bool is_op(const token &t, const char *o) { return t.kind == tk::op && t.text == o; }

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A range of tokens [from, to).
struct span {
    size_t from = 0, to = 0;
    bool empty() const { return from >= to; }
};

// The keywords that end a select list or a FROM clause at the outer level.
bool clause_end(const token &t)
{
    static const char *const words[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT",
                                        "UNION", "INTERSECT", "EXCEPT", "WINDOW"};
    for (const char *w : words)
        if (is_word(t, w))
            return true;
    return false;
}

bool compound_word(const token &t) { return is_word(t, "UNION") || is_word(t, "INTERSECT") || is_word(t, "EXCEPT"); }

// For each token that opens a group ("(" or CASE) the token that closes it (")" or END);
// the end of the text for one left open.  Every other token: npos.
std::vector<size_t> groups(const std::vector<token> &w)
{
    std::vector<size_t> close(w.size(), std::string::npos);
    std::vector<size_t> open;
    for (size_t i = 0; i < w.size(); ++i) {
        if (is_op(w[i], "(") || is_word(w[i], "CASE")) {
            open.push_back(i);
        } else if ((is_op(w[i], ")") || is_word(w[i], "END")) && !open.empty()) {
            close[open.back()] = i;
            open.pop_back();
        }
    }
    for (const size_t i : open)
        close[i] = w.size();
    return close;
}

// The tokens of a statement and its groups: a walk at one level steps over each group.
struct text_tokens {
    std::vector<token> w;
    std::vector<size_t> close;
    // The token after i at i's level.
    size_t next(size_t i) const { return close[i] != std::string::npos ? close[i] + 1 : i + 1; }
    bool opens(size_t i) const { return close[i] != std::string::npos; }
};

// The parts of a range split at its outer commas.
std::vector<span> split_commas(const text_tokens &t, span r)
{
    std::vector<span> parts;
    size_t start = r.from;
    for (size_t i = r.from; i < r.to; i = t.next(i)) {
        if (is_op(t.w[i], ",")) {
            parts.push_back({start, i});
            start = i + 1;
        }
    }
    parts.push_back({start, r.to});
    return parts;
}

// One SELECT of a statement (a compound statement has several; a VALUES statement one per
// row): its select list and its FROM clause, from the word FROM on ("" without one).
struct select_part {
    std::vector<span> items;
    std::string from;
};

// The parts of a statement the description looks at.
struct select_text {
    bool found = false;
    std::string prefix;          // a WITH clause before the first SELECT
    std::vector<select_part> parts;
    bool grouped = false;        // GROUP BY at the outer level of the first SELECT
    bool outer_join = false;     // LEFT, RIGHT, FULL or OUTER anywhere in the text
    std::vector<std::string> from_names;   // the names the first FROM clause holds, lower case
};

// The SELECT at token i, to the end of its clauses: the index after them.
size_t read_part(const std::string &text, const text_tokens &t, size_t i, select_part *part, select_text *r)
{
    const std::vector<token> &w = t.w;
    const bool first = r->parts.empty();
    size_t from = i + 1;
    if (from < w.size() && (is_word(w[from], "DISTINCT") || is_word(w[from], "ALL")))
        ++from;
    size_t j = from;
    while (j < w.size() && !clause_end(w[j]) && !is_op(w[j], ";"))
        j = t.next(j);
    j = j < w.size() ? j : w.size();
    part->items = split_commas(t, {from, j});
    size_t k = j;
    if (k < w.size() && is_word(w[k], "FROM")) {
        ++k;
        while (k < w.size() && !(clause_end(w[k]) && !is_word(w[k], "FROM")) && !is_op(w[k], ";")) {
            if (first) {
                // The names anywhere in it, inside its subqueries too.
                for (size_t n = k; n < std::min(t.next(k), w.size()); ++n)
                    if (w[n].kind == tk::name || w[n].kind == tk::quoted)
                        r->from_names.push_back(lower(w[n].text));
            }
            k = t.next(k);
        }
        k = k < w.size() ? k : w.size();
        const size_t end = k < w.size() ? w[k].at : text.size();
        part->from = text.substr(w[j].at, end - w[j].at);
    }
    // Its other clauses, up to the next SELECT of a compound one.
    while (k < w.size() && !compound_word(w[k]) && !is_op(w[k], ";")) {
        if (first && is_word(w[k], "GROUP"))
            r->grouped = true;
        k = t.next(k);
    }
    return k < w.size() ? k : w.size();
}

select_text read_select(const std::string &text, const text_tokens &t)
{
    const std::vector<token> &w = t.w;
    select_text r;
    for (const token &x : w)
        if (is_word(x, "LEFT") || is_word(x, "RIGHT") || is_word(x, "FULL") || is_word(x, "OUTER"))
            r.outer_join = true;
    // The outer SELECT: the first one outside parentheses (a WITH clause's are inside).
    size_t i = 0;
    while (i < w.size() && !is_word(w[i], "SELECT") && !is_word(w[i], "VALUES"))
        i = t.next(i);
    if (i >= w.size())
        return r;
    r.found = true;
    r.prefix = text.substr(0, w[i].at);
    while (i < w.size()) {
        if (is_word(w[i], "VALUES")) {
            // VALUES (a, b), (c, d): each row a part.
            size_t k = i + 1;
            while (k < w.size() && is_op(w[k], "(") && t.close[k] < w.size()) {
                r.parts.push_back({split_commas(t, {k + 1, t.close[k]}), ""});
                k = t.close[k] + 1;
                if (k < w.size() && is_op(w[k], ","))
                    ++k;
            }
            i = k;
        } else if (is_word(w[i], "SELECT")) {
            select_part part;
            i = read_part(text, t, i, &part, &r);
            r.parts.push_back(std::move(part));
        } else {
            break;
        }
        // UNION [ALL], INTERSECT, EXCEPT: the next SELECT.
        if (i >= w.size() || !compound_word(w[i]))
            break;
        ++i;
        if (i < w.size() && is_word(w[i], "ALL"))
            ++i;
    }
    if (r.parts.empty())
        r.found = false;
    return r;
}

// An expression's type: fixed by the rules, or left to its first value.  A marker takes the
// type of what it meets in arithmetic; a NULL adds nothing to a concatenation's length.
struct xtype {
    enum { fixed, open, marker, null } kind = open;
    col_type t;
    static xtype of(int32_t code, int32_t len) { return {fixed, {code, len}}; }
};

bool integral(int32_t c)
{
    return c == t_smallint || c == t_integer || c == t_serial || c == t_int8 || c == t_serial8;
}
bool floating(int32_t c) { return c == t_float || c == t_smallfloat; }
bool decimal(int32_t c) { return c == t_decimal || c == t_money; }
bool character(int32_t c) { return c == t_char || c == t_nchar || c == t_varchar || c == t_nvarchar; }

// The most characters a value of the type takes as text.
int32_t text_length(const xtype &x)
{
    if (x.kind == xtype::null)
        return 0;
    if (x.kind != xtype::fixed)
        return varchar_max;
    const col_type &t = x.t;
    switch (t.code) {
    case t_char:
    case t_nchar:
        return t.len;
    case t_varchar:
    case t_nvarchar:
        return t.len & 0xFF;
    case t_smallint:
        return 6;
    case t_integer:
    case t_serial:
        return 11;
    case t_int8:
    case t_serial8:
        return 20;
    case t_float:
    case t_smallfloat:
        return 24;
    case t_decimal:
    case t_money:
        return ((t.len >> 8) & 0xFF) + ((t.len & 0xFF) == 0xFF ? 7 : 2);
    case t_date:
        return 10;
    case t_datetime:
    case t_interval:
        return 26;
    case t_bool:
        return 1;
    default:
        return varchar_max;
    }
}

xtype varchar_of(int64_t len)
{
    return xtype::of(t_varchar, static_cast<int32_t>(len < 1 ? 1 : (len > varchar_max ? varchar_max : len)));
}

// Precision and scale of a number type as a DECIMAL sees it (scale 255: floating).
void digits_of(const col_type &t, int32_t *p, int32_t *s)
{
    switch (t.code) {
    case t_smallint:
        *p = 5, *s = 0;
        return;
    case t_integer:
    case t_serial:
        *p = 10, *s = 0;
        return;
    case t_int8:
    case t_serial8:
        *p = 19, *s = 0;
        return;
    default:
        *p = (t.len >> 8) & 0xFF, *s = t.len & 0xFF;
    }
}

// The DECIMAL of an arithmetic operator over two numbers, as the server sizes it.
int32_t decimal_length(const col_type &a, const col_type &b, char op)
{
    int32_t pa, sa, pb, sb;
    digits_of(a, &pa, &sa);
    digits_of(b, &pb, &sb);
    if (op == '/')
        return ((pa + pb > 32 ? 32 : pa + pb) << 8) | 0xFF;
    const bool floats = sa == 0xFF || sb == 0xFF;
    const int32_t ia = sa == 0xFF ? pa : pa - sa, ib = sb == 0xFF ? pb : pb - sb;
    if (sa == 0xFF)
        sa = 0;
    if (sb == 0xFF)
        sb = 0;
    int32_t s = 0, i = 0;
    if (op == '*') {
        s = sa + sb;
        i = ia + ib;
    } else {
        s = sa > sb ? sa : sb;
        i = (ia > ib ? ia : ib) + 1;
    }
    if (i > 32)
        i = 32;
    bool cut = false;
    if (i + s > 32) {
        s = 32 - i;
        cut = s == 0;
    }
    int32_t p = i + s;
    if (op == '*' && s != 0 && p < 16)
        p = 16;
    if (p < 1)
        p = 1;
    if (floats || p == 32 || cut)
        return (p << 8) | 0xFF;
    return (p << 8) | s;
}

xtype arithmetic(const xtype &a, const xtype &b, char op)
{
    if (a.kind == xtype::marker && b.kind == xtype::marker)
        return {};
    if (a.kind == xtype::marker)
        return b.kind == xtype::fixed ? arithmetic(b, b, op) : xtype{};
    if (b.kind == xtype::marker)
        return a.kind == xtype::fixed ? arithmetic(a, a, op) : xtype{};
    if (a.kind != xtype::fixed || b.kind != xtype::fixed)
        return {};
    const int32_t ca = a.t.code, cb = b.t.code;
    const bool numbers = (integral(ca) || floating(ca) || decimal(ca)) && (integral(cb) || floating(cb) || decimal(cb));
    if (!numbers)
        return {};
    if (floating(ca) || floating(cb))
        return xtype::of(t_float, 8);
    if (decimal(ca) || decimal(cb)) {
        if (op == '%')
            return {};
        const bool money = (ca == t_money || cb == t_money) && !(op == '/' && ca == t_money && cb == t_money);
        return xtype::of(money ? t_money : t_decimal, decimal_length(a.t, b.t, op));
    }
    if (ca == t_int8 || ca == t_serial8 || cb == t_int8 || cb == t_serial8)
        return xtype::of(t_int8, 10);
    return xtype::of(t_integer, 4);
}

// The type of a literal number.
xtype number_literal(const std::string &n)
{
    if (n.size() > 2 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X'))
        return n.size() - 2 <= 8 && (n.size() - 2 < 8 || n[2] < '8') ? xtype::of(t_integer, 4) : xtype::of(t_int8, 10);
    if (n.find_first_of("eE") != std::string::npos)
        return xtype::of(t_float, 8);
    const size_t point = n.find('.');
    std::string whole = n.substr(0, point);
    const std::string places = point == std::string::npos ? "" : n.substr(point + 1);
    whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
    if (point == std::string::npos) {
        if (whole.size() < 10 || (whole.size() == 10 && whole <= "2147483647"))
            return xtype::of(t_integer, 4);
        if (whole.size() < 19 || (whole.size() == 19 && whole <= "9223372036854775807"))
            return xtype::of(t_int8, 10);
    }
    int32_t i = static_cast<int32_t>(whole.size()), s = static_cast<int32_t>(places.size());
    if (i > 32)
        return xtype::of(t_float, 8);
    if (i + s > 32)
        s = 32 - i;
    return xtype::of(t_decimal, ((i + s < 1 ? 1 : i + s) << 8) | s);
}

// Two types of one column of a compound statement as one: a NULL or a marker takes the
// other's; CHAR and VARCHAR the longer length, DECIMAL the larger digits, integers the wider
// type; any other difference leaves it open.
xtype merged(const xtype &a, const xtype &b)
{
    if (b.kind == xtype::null || b.kind == xtype::marker)
        return a;
    if (a.kind == xtype::null || a.kind == xtype::marker)
        return b;
    if (a.kind != xtype::fixed || b.kind != xtype::fixed)
        return {};
    const int32_t ca = a.t.code, cb = b.t.code;
    if (ca == cb && a.t.len == b.t.len)
        return a;
    if (ca == cb && (ca == t_char || ca == t_nchar))
        return xtype::of(ca, a.t.len > b.t.len ? a.t.len : b.t.len);
    if (ca == cb && (ca == t_varchar || ca == t_nvarchar))
        return xtype::of(ca, (a.t.len & 0xFF) > (b.t.len & 0xFF) ? a.t.len & 0xFF : b.t.len & 0xFF);
    if (ca == cb && decimal(ca)) {
        int32_t pa, sa, pb, sb;
        digits_of(a.t, &pa, &sa);
        digits_of(b.t, &pb, &sb);
        if (sa == 0xFF || sb == 0xFF)
            return xtype::of(ca, ((pa > pb ? pa : pb) << 8) | 0xFF);
        const int32_t i = pa - sa > pb - sb ? pa - sa : pb - sb, sc = sa > sb ? sa : sb;
        return i + sc > 32 ? xtype::of(ca, (32 << 8) | 0xFF) : xtype::of(ca, ((i + sc) << 8) | sc);
    }
    if (integral(ca) && integral(cb))
        return ca == t_int8 || ca == t_serial8 || cb == t_int8 || cb == t_serial8 ? xtype::of(t_int8, 10)
                                                                                  : xtype::of(t_integer, 4);
    return {};
}

// Types the expressions of a statement's select lists.  Each group is looked into at most
// once for a type, so the work grows with the text, not with its nesting.
class typer {
public:
    typer(sqlite3 *db, const text_tokens &t, const select_text &sel) : db_(db), t_(t), w_(t.w), sel_(sel) {}

    // The type of an item of the select list whose FROM clause is from.
    xtype item(span r, const std::string &from)
    {
        from_ = &from;
        return type(r);
    }

private:
    xtype type(span r)
    {
        // A condition (a comparison, a logical operator, a test): no rule fixes its type.
        for (size_t i = r.from; i < r.to; i = t_.next(i)) {
            const token &t = w_[i];
            if (t_.opens(i) || (t.kind != tk::op && t.kind != tk::name))
                continue;
            static const char *const ops[] = {"=", "==", "<", ">", "<=", ">=", "<>", "!=", "&", "|", "<<", ">>", "~", "->"};
            static const char *const words[] = {"AND", "OR", "NOT", "IS", "IN", "LIKE", "GLOB", "MATCH",
                                                 "REGEXP", "BETWEEN", "ISNULL", "NOTNULL", "ESCAPE", "COLLATE"};
            for (const char *o : ops)
                if (is_op(t, o))
                    return {};
            for (const char *k : words)
                if (is_word(t, k))
                    return {};
        }
        const size_t at = at_, end = end_;
        at_ = r.from;
        end_ = r.to;
        xtype x = additive();
        if (at_ != end_)
            x = {};
        at_ = at;
        end_ = end;
        return x;
    }

    bool more() const { return at_ < end_; }
    const token &peek() const { return w_[at_]; }

    xtype additive()
    {
        xtype x = multiplicative();
        while (more() && (is_op(peek(), "+") || is_op(peek(), "-"))) {
            const char op = peek().text[0];
            ++at_;
            x = arithmetic(x, multiplicative(), op);
        }
        return x;
    }

    xtype multiplicative()
    {
        xtype x = concatenation();
        while (more() && (is_op(peek(), "*") || is_op(peek(), "/") || is_op(peek(), "%"))) {
            const char op = peek().text[0];
            ++at_;
            x = arithmetic(x, concatenation(), op);
        }
        return x;
    }

    xtype concatenation()
    {
        xtype x = unary();
        if (!more() || !is_op(peek(), "||"))
            return x;
        int64_t len = text_length(x);
        while (more() && is_op(peek(), "||")) {
            ++at_;
            len += text_length(unary());
        }
        return varchar_of(len);
    }

    xtype unary()
    {
        if (more() && (is_op(peek(), "-") || is_op(peek(), "+"))) {
            ++at_;
            xtype x = unary();
            return x.kind == xtype::fixed && (integral(x.t.code) || floating(x.t.code) || decimal(x.t.code))
                       ? x
                       : (x.kind == xtype::marker ? x : xtype{});
        }
        return primary();
    }

    // The token that closes the group opened at `open`; end_ when it closes past the range.
    size_t closing(size_t open) const
    {
        const size_t c = t_.close[open];
        return c == std::string::npos || c >= end_ ? end_ : c;
    }

    xtype primary()
    {
        if (!more())
            return {};
        const token &t = w_[at_];
        switch (t.kind) {
        case tk::number:
            ++at_;
            return number_literal(t.text);
        case tk::string:
            ++at_;
            return xtype::of(t_char, t.text.empty() ? 1 : static_cast<int32_t>(t.text.size() > 32767 ? 32767 : t.text.size()));
        case tk::marker:
            ++at_;
            return {xtype::marker, {}};
        case tk::op:
            if (is_op(t, "(")) {
                const size_t close = closing(at_);
                if (close >= end_)
                    return {};
                const span inner{at_ + 1, close};
                at_ = close + 1;
                if (!inner.empty() && (is_word(w_[inner.from], "SELECT") || is_word(w_[inner.from], "WITH") ||
                                       is_word(w_[inner.from], "VALUES")))
                    return {};   // a scalar subquery
                if (split_commas(t_, inner).size() != 1)
                    return {};   // a row value
                return type(inner);
            }
            return {};
        case tk::name:
            if (is_word(t, "NULL")) {
                ++at_;
                return {xtype::null, {}};
            }
            if (is_word(t, "CASE"))
                return case_expression();
            if (is_word(t, "CAST"))
                return cast();
            if (at_ + 1 < end_ && is_op(w_[at_ + 1], "("))
                return call();
            return column_name();
        case tk::quoted:
            return column_name();
        default:
            return {};
        }
    }

    // CASE [x] WHEN c THEN r ... [ELSE e] END: the type of its first branch; a character
    // type as long as its longest branch.
    xtype case_expression()
    {
        const size_t close = closing(at_);
        if (close >= end_)
            return {};
        std::vector<span> branches;
        size_t start = 0;
        bool in_branch = false;
        for (size_t i = at_ + 1; i <= close; i = i == close ? close + 1 : t_.next(i)) {
            const token &t = w_[i];
            if (is_word(t, "WHEN") || is_word(t, "ELSE") || i == close) {
                if (in_branch)
                    branches.push_back({start, i});
                in_branch = is_word(t, "ELSE");
                start = i + 1;
            } else if (is_word(t, "THEN")) {
                in_branch = true;
                start = i + 1;
            }
        }
        at_ = close + 1;
        if (branches.empty())
            return {};
        std::vector<xtype> types;
        for (const span &b : branches)
            types.push_back(type(b));
        const xtype &first = types[0];
        if (first.kind != xtype::fixed || !character(first.t.code))
            return first.kind == xtype::fixed ? first : xtype{};
        int64_t longest = 0;
        for (const xtype &x : types) {
            const int64_t len = text_length(x);
            longest = len > longest ? len : longest;
        }
        if (first.t.code == t_varchar || first.t.code == t_nvarchar)
            return xtype::of(first.t.code, static_cast<int32_t>(longest > varchar_max ? varchar_max : longest));
        return xtype::of(first.t.code, static_cast<int32_t>(longest > 32767 ? 32767 : longest));
    }

    // CAST(x AS type): the type.
    xtype cast()
    {
        if (at_ + 1 >= end_ || !is_op(w_[at_ + 1], "("))
            return {};
        const size_t close = closing(at_ + 1);
        if (close >= end_)
            return {};
        size_t as = close;
        for (size_t i = at_ + 2; i < close; i = t_.next(i))
            if (is_word(w_[i], "AS"))
                as = i;
        at_ = close + 1;
        if (as + 1 >= close)
            return {};
        std::string decl;
        for (size_t i = as + 1; i < close; ++i) {
            if (!decl.empty())
                decl += ' ';
            decl += w_[i].text;
        }
        return {xtype::fixed, declared_type(decl)};
    }

    bool literal_string(span r) const { return r.to == r.from + 1 && w_[r.from].kind == tk::string; }

    // name(arguments): the functions the rules type.
    xtype call()
    {
        const std::string name = lower(w_[at_].text);
        const size_t close = closing(at_ + 1);
        if (close >= end_)
            return {};
        span inside{at_ + 2, close};
        at_ = close + 1;
        if (name == "count")
            return xtype::of(t_integer, 4);
        if (!inside.empty() && (is_word(w_[inside.from], "DISTINCT") || is_word(w_[inside.from], "ALL")))
            ++inside.from;
        const std::vector<span> args = inside.empty() ? std::vector<span>() : split_commas(t_, inside);
        // Each argument typed once, when first wanted.
        std::vector<xtype> typed(args.size());
        std::vector<bool> known(args.size(), false);
        auto arg = [&](size_t i) {
            if (i >= args.size())
                return xtype{};
            if (!known[i]) {
                typed[i] = type(args[i]);
                known[i] = true;
            }
            return typed[i];
        };
        if (name == "sum" || name == "avg") {
            if (args.size() != 1)
                return {};
            const xtype x = arg(0);
            if (x.kind != xtype::fixed)
                return {};
            if (floating(x.t.code))
                return xtype::of(t_float, 8);
            if (!integral(x.t.code) && !decimal(x.t.code))
                return {};
            int32_t p, sc;
            digits_of(x.t, &p, &sc);
            return xtype::of(t_decimal, (32 << 8) | (name == "avg" ? 0xFF : sc));
        }
        if (name == "min" || name == "max" || name == "abs") {
            if (args.empty() || (name == "abs" && args.size() != 1))
                return {};
            const xtype x = arg(0);
            if (x.kind != xtype::fixed || (name == "abs" && !integral(x.t.code) && !floating(x.t.code) &&
                                           !decimal(x.t.code)))
                return {};
            // The scalar forms: only arguments all of one type fix it.
            for (size_t i = 1; i < args.size(); ++i) {
                const xtype y = arg(i);
                if (y.kind != xtype::fixed || y.t.code != x.t.code || y.t.len != x.t.len)
                    return {};
            }
            return x;
        }
        if (name == "upper" || name == "lower" || name == "trim" || name == "ltrim" || name == "rtrim")
            return args.empty() ? xtype{} : varchar_of(text_length(arg(0)));
        if (name == "substr" || name == "substring") {
            if (args.size() < 2 || args.size() > 3)
                return {};
            int64_t len = text_length(arg(0));
            if (args.size() == 3 && args[2].to == args[2].from + 1 && w_[args[2].from].kind == tk::number &&
                w_[args[2].from].text.size() < 10 &&
                w_[args[2].from].text.find_first_not_of("0123456789") == std::string::npos) {
                const int64_t n = std::strtoll(w_[args[2].from].text.c_str(), nullptr, 10);
                len = n < len ? n : len;
            }
            return varchar_of(len);
        }
        if (name == "replace") {
            if (args.size() != 3)
                return {};
            // Never longer than its text where a literal replaces one at least as long.
            const int64_t len = text_length(arg(0));
            const bool shorter = literal_string(args[1]) && literal_string(args[2]) &&
                                 !w_[args[1].from].text.empty() &&
                                 w_[args[2].from].text.size() <= w_[args[1].from].text.size();
            return varchar_of(shorter ? len : varchar_max);
        }
        if (name == "length" || name == "char_length" || name == "octet_length" || name == "velm_sleep")
            return xtype::of(t_integer, 4);
        return {};
    }

    // A column named in an expression: prepared alone over the FROM clause, its declared
    // type.
    xtype column_name()
    {
        const size_t from = at_;
        ++at_;
        while (at_ + 1 < end_ && is_op(w_[at_], ".") && (w_[at_ + 1].kind == tk::name || w_[at_ + 1].kind == tk::quoted))
            at_ += 2;
        if (from_ == nullptr || from_->empty())
            return {};
        std::string name;
        for (size_t i = from; i < at_; ++i)
            name += w_[i].kind == tk::quoted ? "\"" + doubled_quotes(w_[i].text) + "\"" : w_[i].text;
        const std::string probe = sel_.prefix + "SELECT " + name + " " + *from_;
        auto it = looked_.find(probe);
        if (it != looked_.end())
            return it->second;
        xtype x;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(db_, probe.c_str(), static_cast<int>(probe.size()), 0, &st, nullptr) == SQLITE_OK &&
            st != nullptr && sqlite3_column_count(st) == 1) {
            const char *decl = sqlite3_column_decltype(st, 0);
            if (decl != nullptr && *decl != '\0')
                x = {xtype::fixed, declared_type(decl)};
        }
        sqlite3_finalize(st);
        looked_[probe] = x;
        return x;
    }

    static std::string doubled_quotes(const std::string &s)
    {
        std::string r;
        for (char c : s) {
            r += c;
            if (c == '"')
                r += '"';
        }
        return r;
    }

    sqlite3 *db_;
    const text_tokens &t_;
    const std::vector<token> &w_;
    const select_text &sel_;
    const std::string *from_ = nullptr;
    size_t at_ = 0, end_ = 0;
    std::map<std::string, xtype> looked_;
};

// Whether a select-list item is * or name.*.
bool is_star(const std::vector<token> &w, span r)
{
    return !r.empty() && is_op(w[r.to - 1], "*") && (r.to - r.from == 1 || (r.to - r.from >= 2 && is_op(w[r.to - 2], ".")));
}

// A select-list item without its alias.
span without_alias(const std::vector<token> &w, span r)
{
    if (r.to - r.from >= 2 && is_word(w[r.to - 2], "AS"))
        return {r.from, r.to - 2};
    if (r.to - r.from < 2)
        return r;
    const token &last = w[r.to - 1], &before = w[r.to - 2];
    static const char *const words[] = {"END", "NULL", "TRUE", "FALSE", "ISNULL", "NOTNULL",
                                        "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"};
    if (last.kind != tk::name && last.kind != tk::quoted && last.kind != tk::string)
        return r;
    for (const char *k : words)
        if (is_word(last, k))
            return r;
    const bool value_end = before.kind == tk::name || before.kind == tk::quoted || before.kind == tk::number ||
                           before.kind == tk::string || before.kind == tk::marker || is_op(before, ")");
    if (!value_end)
        return r;
    // A name after a name: an alias unless the first is an operator word (NOT x, x IS y).
    static const char *const operators[] = {"NOT", "IS", "AND", "OR", "IN", "LIKE", "GLOB", "MATCH", "REGEXP",
                                            "BETWEEN", "ESCAPE", "COLLATE", "WHEN", "THEN", "ELSE", "CASE",
                                            "DISTINCT", "ALL", "AS"};
    for (const char *k : operators)
        if (is_word(before, k))
            return r;
    return {r.from, r.to - 1};
}

bool has_aggregate(const std::vector<token> &w, const std::vector<span> &items)
{
    static const char *const names[] = {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT"};
    for (const span &r : items)
        for (size_t i = r.from; i + 1 < r.to; ++i)
            if (is_op(w[i + 1], "("))
                for (const char *n : names)
                    if (is_word(w[i], n))
                        return true;
    return false;
}

// The type of a first row's value, for the columns the rules leave open.
col_type value_type(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(st, i);
        return v >= -2147483647 && v <= 2147483647 ? col_type{t_integer, 4} : col_type{t_int8, 10};
    }
    case SQLITE_FLOAT:
        return {t_float, 8};
    case SQLITE_BLOB:
        return {t_byte, 56};
    default:
        return {t_varchar, varchar_max};
    }
}

} // namespace

bool sql_conn::describe_result(statement &s, const std::string &run, wire_out &out)
{
    const int n = sqlite3_column_count(s.st);
    text_tokens t;
    t.w = sql_tokens(run);
    t.close = groups(t.w);
    const std::vector<token> &w = t.w;
    const select_text sel = read_select(run, t);
    typer types(db_, t, sel);
    // The select list's item of each column in each SELECT: a * stands for the columns the
    // others leave (in a later SELECT of a compound one, a * leaves them unknown).
    auto items_of = [&](const select_part &p, bool first) {
        std::vector<int> item(static_cast<size_t>(n), -1);
        size_t stars = 0;
        for (const span &r : p.items)
            stars += is_star(w, r) ? 1 : 0;
        const int64_t spread = static_cast<int64_t>(n) - static_cast<int64_t>(p.items.size() - stars);
        if (stars == 0 ? p.items.size() == static_cast<size_t>(n) : first && stars == 1 && spread >= 0) {
            int col = 0;
            for (size_t k = 0; k < p.items.size(); ++k) {
                if (is_star(w, p.items[k])) {
                    col += static_cast<int>(spread);
                    continue;
                }
                item[static_cast<size_t>(col++)] = static_cast<int>(k);
            }
        }
        return item;
    };
    std::vector<std::vector<int>> item_of;
    for (size_t k = 0; k < sel.parts.size(); ++k)
        item_of.push_back(items_of(sel.parts[k], k == 0));
    auto item_type = [&](size_t part, int col) {
        const int k = item_of[part][static_cast<size_t>(col)];
        const select_part &p = sel.parts[part];
        return k < 0 ? xtype{} : types.item(without_alias(w, p.items[static_cast<size_t>(k)]), p.from);
    };
    // NOT NULL holds for a table column only where every row reads it: not in a compound
    // SELECT or an outer join, nor beside an aggregate without GROUP BY (its row of no rows),
    // nor through a view.
    const bool marks = sel.found && sel.parts.size() == 1 && !sel.outer_join &&
                       (sel.grouped || !has_aggregate(w, sel.parts[0].items));
    std::vector<int> open;
    for (int i = 0; i < n; ++i) {
        column c;
        const char *name = sqlite3_column_name(s.st, i);
        c.name = name != nullptr ? name : "";
        const char *origin = sqlite3_column_origin_name(s.st, i);
        const char *table = sqlite3_column_table_name(s.st, i);
        xtype x;
        if (origin != nullptr && table != nullptr) {
            const char *decl = sqlite3_column_decltype(s.st, i);
            x = {xtype::fixed, declared_type(decl != nullptr ? decl : "")};
            int notnull = 0;
            if (marks && std::find(sel.from_names.begin(), sel.from_names.end(), lower(table)) != sel.from_names.end() &&
                sqlite3_table_column_metadata(db_, sqlite3_column_database_name(s.st, i), table, origin, nullptr,
                                              nullptr, &notnull, nullptr, nullptr) == SQLITE_OK)
                c.notnull = notnull != 0;
        } else if (sel.found) {
            x = item_type(0, i);
        }
        // The later SELECTs of a compound statement (the later rows of VALUES): one type
        // that holds them all.
        for (size_t k = 1; k < sel.parts.size() && x.kind != xtype::open; ++k)
            x = merged(x, item_type(k, i));
        if (x.kind == xtype::fixed)
            c.type = x.t;
        else
            open.push_back(i);
        s.cols.push_back(std::move(c));
    }
    s.result = true;
    if (open.empty())
        return true;
    // The rest take the types of the first row's values; a statement that changes data is
    // not run for them (its values are described as VARCHAR).
    int rc = SQLITE_DONE;
    if (sqlite3_stmt_readonly(s.st) != 0)
        rc = sqlite3_step(s.st);
    for (const int i : open)
        s.cols[static_cast<size_t>(i)].type = rc == SQLITE_ROW ? value_type(s.st, i) : col_type{t_varchar, varchar_max};
    sqlite3_reset(s.st);
    if (rc == SQLITE_INTERRUPT) {
        fail(out, sqlite_error(db_, rc, run));
        return false;
    }
    return true;
}

} // namespace vs
