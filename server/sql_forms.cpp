// The server's SQL forms in SQLite's syntax.  The forms, by the tokens of the text (so that
// nothing inside a string or a quoted name is touched):
//   - a FROM list with ", OUTER ( t )" or ", OUTER t" items: the other items as they stand,
//     then each outer table as a LEFT JOIN whose ON takes the conditions of the WHERE clause
//     (its top-level AND terms) that name the table (the last outer table named, in FROM
//     order); the other terms stay in the WHERE clause; each branch of a UNION on its own;
//   - DATETIME (text) q and INTERVAL (text) q: the value's standard text, as a string;
//   - CURRENT [q], TODAY: the local time and date in the standard text;
//   - TRIM(LEADING FROM x), TRIM(TRAILING FROM x), TRIM(BOTH FROM x): ltrim, rtrim, trim;
//   - USER without an argument list: user().
// The functions SQLite lacks: DAY, MONTH, YEAR, WEEKDAY, DAYOFWEEK, MDY, LOGN, ROOT, TRUNC
// with digits, DBINFO, USER, NVL, TO_CHAR (with %A and %B), CHAR_LENGTH, OCTET_LENGTH.
#include "sql_forms.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "datetime.h"
#include "sql_engine.h"
#include "vlmdate.h"

namespace vs {

namespace {

using tok = sql_token;
using kind = sql_token::kind_t;

bool is_op(const tok &t, const char *op) { return t.kind == kind::op && t.text == op; }

// The index of the ")" that closes the "(" at i, or the token count.
size_t closing(const std::vector<tok> &w, size_t i)
{
    int depth = 0;
    for (size_t j = i; j < w.size(); ++j) {
        if (is_op(w[j], "("))
            ++depth;
        else if (is_op(w[j], ")") && --depth == 0)
            return j;
    }
    return w.size();
}

bool qualifier_word(const tok &t)
{
    for (const char *q : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "FRACTION", "TO"})
        if (sql_word(t, q))
            return true;
    return false;
}

// The end of the qualifier that begins at i (words, TO and "(n)" precisions).
size_t qualifier_end(const std::vector<tok> &w, size_t i)
{
    size_t j = i;
    while (j < w.size()) {
        if (qualifier_word(w[j])) {
            ++j;
        } else if (j > i && is_op(w[j], "(") && j + 2 < w.size() && w[j + 1].kind == kind::number &&
                   is_op(w[j + 2], ")")) {
            j += 3;
        } else {
            break;
        }
    }
    return j;
}

std::string quoted(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// DATETIME (text) q or INTERVAL (text) q as the value's standard text; empty when the text
// does not fit the qualifier.
std::string literal_text(bool datetime, std::string value, const std::string &qualifier)
{
    while (!value.empty() && (value.back() == ' ' || value.back() == '.'))
        value.pop_back();
    // A qualifier of one field runs from that field to itself.
    std::string full = qualifier;
    if (full.find(" TO ") == std::string::npos && full.find(" to ") == std::string::npos) {
        const size_t paren = full.find('(');
        full += " TO " + full.substr(0, paren == std::string::npos ? full.size() : paren);
    }
    int32_t q = 0;
    if (rtuqual(datetime ? t_datetime : t_interval, full.c_str(), &q) != 0)
        return {};
    dec_t d{};
    char out[64] = {};
    if (datetime ? rstrdtime(value.c_str(), &d, q) != 0 || rdtimestr(&d, q, out) != 0
                 : rstrinv(value.c_str(), &d, q) != 0 || rinvstr(&d, q, out) != 0)
        return {};
    const char *text = out;
    while (*text == ' ')
        ++text;
    return quoted(text);
}

// CURRENT with its qualifier as an expression of the local time.
std::string current_text(const std::string &qualifier)
{
    std::string q;
    for (char c : qualifier)
        q += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool time_only = q.rfind("HOUR", 0) == 0;
    const bool fraction = q.find("FRACTION") != std::string::npos;
    std::string fmt = time_only ? "%H:%M:" : "%Y-%m-%d %H:%M:";
    fmt += fraction ? "%f" : "%S";
    return "(strftime('" + fmt + "', 'now', 'localtime'))";
}

// The ends of a text's top-level clauses that follow a FROM list or a WHERE clause.
bool clause_end(const tok &t, bool in_where)
{
    for (const char *k : {"GROUP", "ORDER", "HAVING", "UNION", "INTO", "FOR"})
        if (sql_word(t, k))
            return true;
    return (!in_where && sql_word(t, "WHERE")) || is_op(t, ";");
}

std::string slice(const std::string &s, const std::vector<tok> &w, size_t from, size_t to)
{
    if (from >= to)
        return {};
    return s.substr(w[from].at, w[to - 1].to - w[from].at);
}

// One SELECT (no UNION at its top level) with outer tables as left joins.
std::string outer_joins(const std::string &s)
{
    const std::vector<tok> w = sql_tokens(s);
    size_t from = w.size();
    int depth = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        depth += is_op(w[i], "(") ? 1 : is_op(w[i], ")") ? -1 : 0;
        if (depth == 0 && sql_word(w[i], "FROM")) {
            from = i;
            break;
        }
    }
    if (from == w.size())
        return s;
    // The FROM list's items.
    struct item {
        size_t b, e;           // its tokens
        bool outer;
        size_t ib, ie;         // the table of an outer item
        std::string name;      // the name its columns are qualified with
        std::vector<std::string> on;
    };
    std::vector<item> items;
    size_t end = from + 1;
    size_t start = end;
    depth = 0;
    for (; end <= w.size(); ++end) {
        const bool stop = end == w.size() || (depth == 0 && clause_end(w[end], false));
        if (stop || (depth == 0 && is_op(w[end], ","))) {
            if (end > start)
                items.push_back({start, end, false, 0, 0, {}, {}});
            start = end + 1;
            if (stop)
                break;
            continue;
        }
        depth += is_op(w[end], "(") ? 1 : is_op(w[end], ")") ? -1 : 0;
    }
    bool any_outer = false;
    for (item &it : items) {
        if (!sql_word(w[it.b], "OUTER") || it.e - it.b < 2)
            continue;
        it.outer = true;
        any_outer = true;
        it.ib = it.b + 1;
        it.ie = it.e;
        if (is_op(w[it.ib], "(") && closing(w, it.ib) == it.e - 1) {
            ++it.ib;
            --it.ie;
        }
        for (size_t j = it.ib; j < it.ie; ++j)
            if (w[j].kind == kind::name || w[j].kind == kind::quoted)
                it.name = w[j].text;
    }
    if (!any_outer)
        return s;
    // The WHERE clause's top-level AND terms (one term when it has a top-level OR).
    size_t where_end = end;
    std::vector<std::pair<size_t, size_t>> terms;
    if (end < w.size() && sql_word(w[end], "WHERE")) {
        where_end = end + 1;
        depth = 0;
        bool has_or = false;
        size_t term = where_end;
        for (; where_end <= w.size(); ++where_end) {
            const bool stop = where_end == w.size() || (depth == 0 && clause_end(w[where_end], true));
            if (stop || (depth == 0 && sql_word(w[where_end], "AND"))) {
                // BETWEEN x AND y keeps its AND.
                bool between = false;
                for (size_t j = term; !stop && j < where_end; ++j)
                    between = between || sql_word(w[j], "BETWEEN");
                if (between && !stop) {
                    // Count the ANDs that BETWEENs of this term have taken.
                    size_t betweens = 0, ands = 0;
                    for (size_t j = term; j < where_end; ++j) {
                        betweens += sql_word(w[j], "BETWEEN") ? 1 : 0;
                        ands += sql_word(w[j], "AND") ? 1 : 0;
                    }
                    if (ands < betweens)
                        continue;
                }
                if (where_end > term)
                    terms.push_back({term, where_end});
                term = where_end + 1;
                if (stop)
                    break;
                continue;
            }
            has_or = has_or || (depth == 0 && sql_word(w[where_end], "OR"));
            depth += is_op(w[where_end], "(") ? 1 : is_op(w[where_end], ")") ? -1 : 0;
        }
        if (has_or && !terms.empty())
            terms = {{terms.front().first, terms.back().second}};
    }
    std::vector<std::string> kept;
    for (const auto &[b, e] : terms) {
        item *owner = nullptr;
        for (item &it : items) {
            if (!it.outer || it.name.empty())
                continue;
            for (size_t j = b; j + 1 < e; ++j)
                if ((w[j].kind == kind::name || w[j].kind == kind::quoted) && w[j].text == it.name && is_op(w[j + 1], "."))
                    owner = &it;
        }
        const std::string text = slice(s, w, b, e);
        if (owner != nullptr)
            owner->on.push_back("(" + text + ")");
        else
            kept.push_back(text);
    }
    std::string out = s.substr(0, w[from].to) + " ";
    bool first = true;
    for (const item &it : items) {
        if (it.outer)
            continue;
        out += (first ? "" : ", ") + slice(s, w, it.b, it.e);
        first = false;
    }
    for (const item &it : items) {
        if (!it.outer)
            continue;
        out += (first ? "" : " LEFT JOIN ") + slice(s, w, it.ib, it.ie);
        if (!first) {
            std::string on;
            for (const std::string &c : it.on)
                on += (on.empty() ? "" : " AND ") + c;
            out += " ON " + (on.empty() ? std::string("1") : on);
        }
        first = false;
    }
    if (!kept.empty()) {
        out += " WHERE ";
        for (size_t i = 0; i < kept.size(); ++i)
            out += (i != 0 ? " AND " : "") + kept[i];
    }
    if (where_end < w.size())
        out += " " + s.substr(w[where_end].at);
    return out;
}

// The rewrites of single forms, in one pass over the tokens.
std::string single_forms(const std::string &s)
{
    const std::vector<tok> w = sql_tokens(s);
    std::string out;
    size_t copied = 0;
    auto replace = [&](size_t b, size_t e, const std::string &with) {
        out += s.substr(copied, w[b].at - copied) + with;
        copied = w[e - 1].to;
    };
    for (size_t i = 0; i < w.size(); ++i) {
        const bool after_dot = i > 0 && is_op(w[i - 1], ".");
        if (after_dot)
            continue;
        if ((sql_word(w[i], "DATETIME") || sql_word(w[i], "INTERVAL")) && i + 1 < w.size() && is_op(w[i + 1], "(")) {
            const size_t close = closing(w, i + 1);
            const size_t qend = close < w.size() ? qualifier_end(w, close + 1) : close;
            if (close >= w.size() || qend == close + 1)
                continue;
            const std::string value = s.substr(w[i + 1].to, w[close].at - w[i + 1].to);
            const std::string text = literal_text(sql_word(w[i], "DATETIME"), value, slice(s, w, close + 1, qend));
            if (text.empty())
                continue;
            replace(i, qend, text);
            i = qend - 1;
        } else if ((sql_word(w[i], "DATETIME") || sql_word(w[i], "INTERVAL")) && i + 1 < w.size() &&
                   qualifier_word(w[i + 1]) && !sql_word(w[i + 1], "TO")) {
            // A column type or CAST target: SQLite takes no "TO" inside a type name, so the
            // qualifier is written with underscores ("DATETIME YEAR_TO_SECOND"), which the
            // server reads back as the qualifier.  A precision inside the qualifier has no
            // such form and stays as written.
            const size_t qend = qualifier_end(w, i + 1);
            std::string q;
            bool inner_precision = false;
            for (size_t j = i + 1; j < qend; ++j) {
                if (is_op(w[j], "(")) {
                    if (j + 3 < qend)
                        inner_precision = true;
                    q += "(" + w[j + 1].text + ")";
                    j += 2;
                    continue;
                }
                q += (q.empty() ? "" : "_") + w[j].text;
            }
            if (!inner_precision) {
                replace(i, qend, w[i].text + " " + q);
                i = qend - 1;
            }
        } else if (sql_word(w[i], "CURRENT") &&
                   !(i + 1 < w.size() && (sql_word(w[i + 1], "OF") || sql_word(w[i + 1], "ROW")))) {
            const size_t qend = qualifier_end(w, i + 1);
            replace(i, qend, current_text(slice(s, w, i + 1, qend)));
            i = qend - 1;
        } else if (sql_word(w[i], "TODAY")) {
            replace(i, i + 1, "(date('now', 'localtime'))");
        } else if (sql_word(w[i], "USER") && !(i + 1 < w.size() && is_op(w[i + 1], "("))) {
            replace(i, i + 1, "(user())");
        } else if (sql_word(w[i], "TRIM") && i + 3 < w.size() && is_op(w[i + 1], "(") &&
                   (sql_word(w[i + 2], "LEADING") || sql_word(w[i + 2], "TRAILING") || sql_word(w[i + 2], "BOTH")) &&
                   sql_word(w[i + 3], "FROM")) {
            const char *fn = sql_word(w[i + 2], "LEADING") ? "ltrim(" : sql_word(w[i + 2], "TRAILING") ? "rtrim(" : "trim(";
            replace(i, i + 4, fn);
            if (i + 4 < w.size())
                copied = w[i + 4].at;
            i += 3;
        }
    }
    return out + s.substr(copied);
}

// ---- functions ------------------------------------------------------------------------

// The year, month and day of a DATE or DATETIME text ("2024-01-31..."); false for others.
bool date_parts(sqlite3_value *v, int *y, int *m, int *d)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return t != nullptr && std::sscanf(t, "%4d-%2d-%2d", y, m, d) == 3;
}

int32_t day_number(int y, int m, int d)
{
    int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    int32_t j = 0;
    return rmdyjul(mdy, &j) == 0 ? j : VLM_DATE_NULL;
}

void date_field(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto which = *static_cast<const char *>(sqlite3_user_data(ctx));
    int y = 0, m = 0, d = 0;
    if (argc < 1 || !date_parts(argv[0], &y, &m, &d)) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (which) {
    case 'y': sqlite3_result_int(ctx, y); break;
    case 'm': sqlite3_result_int(ctx, m); break;
    case 'd': sqlite3_result_int(ctx, d); break;
    default: {
        const int32_t j = day_number(y, m, d);
        if (j == VLM_DATE_NULL)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int(ctx, rdayofweek(j) + (which == 'o' ? 1 : 0));
    }
    }
}

void mdy_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int m = sqlite3_value_int(argv[0]), d = sqlite3_value_int(argv[1]), y = sqlite3_value_int(argv[2]);
    if (day_number(y, m, d) == VLM_DATE_NULL) {
        sqlite3_result_error(ctx, "MDY: not a date", -1);
        return;
    }
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
    sqlite3_result_text(ctx, out, -1, SQLITE_TRANSIENT);
}

void logn_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const double x = sqlite3_value_double(argv[0]);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || x <= 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, std::log(x));
}

void root_function(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const double n = argc > 1 ? sqlite3_value_double(argv[1]) : 2.0;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || n == 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, std::pow(sqlite3_value_double(argv[0]), 1.0 / n));
}

void trunc_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const double scale = std::pow(10.0, sqlite3_value_int(argv[1]));
    sqlite3_result_double(ctx, std::trunc(sqlite3_value_double(argv[0]) * scale) / scale);
}

void dbinfo_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *what = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (what != nullptr && sqlite3_stricmp(what, "sessionid") == 0)
        sqlite3_result_int(ctx, 1);
    else
        sqlite3_result_null(ctx);
}

void user_function(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *user = static_cast<const std::string *>(sqlite3_user_data(ctx));
    sqlite3_result_text(ctx, user->c_str(), -1, SQLITE_TRANSIENT);
}

void nvl_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL ? argv[0] : argv[1]);
}

void char_length_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *t = sqlite3_value_text(argv[0]);
    if (t == nullptr) {
        sqlite3_result_null(ctx);
        return;
    }
    int n = 0;
    for (; *t != 0; ++t)
        n += (*t & 0xC0) != 0x80 ? 1 : 0;
    sqlite3_result_int(ctx, n);
}

void octet_length_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_value_text(argv[0]);
    sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
}

// TO_CHAR(date or datetime, format): %A and %B the day's and the month's names, %a and %b
// their abbreviations, %Y %m %d %H %M %S the fields, %% a percent sign.
void to_char_function(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    static const char *const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    int y = 0, mo = 0, d = 0;
    if (!date_parts(argv[0], &y, &mo, &d) || mo < 1 || mo > 12) {
        sqlite3_result_null(ctx);
        return;
    }
    int h = 0, mi = 0, se = 0;
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (std::strlen(t) > 11)
        std::sscanf(t + 11, "%2d:%2d:%2d", &h, &mi, &se);
    const int32_t j = day_number(y, mo, d);
    const int wd = j == VLM_DATE_NULL ? 0 : rdayofweek(j);
    const auto *f = argc > 1 ? reinterpret_cast<const char *>(sqlite3_value_text(argv[1])) : nullptr;
    if (f == nullptr)
        f = "%Y-%m-%d";
    std::string out;
    char num[16];
    for (; *f != 0; ++f) {
        if (*f != '%' || f[1] == 0) {
            out += *f;
            continue;
        }
        switch (*++f) {
        case 'A': out += days[wd]; break;
        case 'a': out += std::string(days[wd], 3); break;
        case 'B': out += months[mo - 1]; break;
        case 'b': out += std::string(months[mo - 1], 3); break;
        case 'Y': std::snprintf(num, sizeof num, "%04d", y); out += num; break;
        case 'm': std::snprintf(num, sizeof num, "%02d", mo); out += num; break;
        case 'd': std::snprintf(num, sizeof num, "%02d", d); out += num; break;
        case 'H': std::snprintf(num, sizeof num, "%02d", h); out += num; break;
        case 'M': std::snprintf(num, sizeof num, "%02d", mi); out += num; break;
        case 'S': std::snprintf(num, sizeof num, "%02d", se); out += num; break;
        default: out += '%'; out += *f; break;
        }
    }
    sqlite3_result_text(ctx, out.c_str(), -1, SQLITE_TRANSIENT);
}

const char field_year = 'y', field_month = 'm', field_day = 'd', field_weekday = 'w', field_dayofweek = 'o';

// The outer tables of every SELECT of the text: each subquery first, then each branch of
// the text's own UNIONs.
std::string outer_forms(const std::string &s)
{
    const std::vector<tok> w = sql_tokens(s);
    bool outer = false;
    for (const tok &t : w)
        outer = outer || sql_word(t, "OUTER");
    if (!outer)
        return s;
    std::string text;
    size_t copied = 0;
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        if (!is_op(w[i], "(") || !sql_word(w[i + 1], "SELECT"))
            continue;
        const size_t close = closing(w, i);
        const size_t inner_end = close < w.size() ? w[close].at : s.size();
        text += s.substr(copied, w[i + 1].at - copied) + outer_forms(s.substr(w[i + 1].at, inner_end - w[i + 1].at));
        copied = inner_end;
        i = close < w.size() ? close - 1 : w.size();
    }
    text += s.substr(copied);

    const std::vector<tok> t = sql_tokens(text);
    std::string out;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size())
            depth += is_op(t[i], "(") ? 1 : is_op(t[i], ")") ? -1 : 0;
        if (i == t.size() || (depth == 0 && sql_word(t[i], "UNION"))) {
            const size_t end = i == t.size() ? text.size() : t[i].at;
            out += outer_joins(text.substr(start, end - start));
            if (i < t.size()) {
                // UNION [ALL] goes as it stands.
                size_t next = i + 1;
                if (next < t.size() && sql_word(t[next], "ALL"))
                    ++next;
                const size_t after = next < t.size() ? t[next].at : text.size();
                out += " " + text.substr(t[i].at, after - t[i].at);
                start = after;
                i = next - 1;
            }
        }
    }
    return out;
}

} // namespace

std::string server_forms(const std::string &text) { return outer_forms(single_forms(text)); }

void add_form_functions(sqlite3 *db, const std::string &user)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct field_fn {
        const char *name;
        const char *which;
    };
    for (const field_fn &f : {field_fn{"year", &field_year}, field_fn{"month", &field_month}, field_fn{"day", &field_day},
                              field_fn{"weekday", &field_weekday}, field_fn{"dayofweek", &field_dayofweek}})
        sqlite3_create_function_v2(db, f.name, 1, flags, const_cast<char *>(f.which), date_field, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "mdy", 3, flags, nullptr, mdy_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "logn", 1, flags, nullptr, logn_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "root", 1, flags, nullptr, root_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "root", 2, flags, nullptr, root_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "trunc", 2, flags, nullptr, trunc_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "dbinfo", 1, SQLITE_UTF8, nullptr, dbinfo_function, nullptr, nullptr, nullptr);
    auto *name = new std::string(user);
    sqlite3_create_function_v2(db, "user", 0, SQLITE_UTF8, name, user_function, nullptr, nullptr,
                               [](void *p) { delete static_cast<std::string *>(p); });
    sqlite3_create_function_v2(db, "nvl", 2, flags, nullptr, nvl_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "char_length", 1, flags, nullptr, char_length_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "octet_length", 1, flags, nullptr, octet_length_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "to_char", 1, flags, nullptr, to_char_function, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "to_char", 2, flags, nullptr, to_char_function, nullptr, nullptr, nullptr);
}

} // namespace vs
