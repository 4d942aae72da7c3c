// The option table, the lookup of one argument, and the kinds of file arguments.
#include "tarn.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// Turns one command-line word into an option code by walking a table, and sorts file names into
// kinds by their suffix. tn_lookup first asks tn_is_option whether the word is an option at all;
// for a word with a leading slash that question itself runs lookup_text, and lookup_text puts it
// again to the following word when a row takes a file operand. The first row that fits wins, and a
// value list can move the code on from the row's own. Nothing is kept between calls.
const char *const cpu_values[] = {"alpha", "i386", "mips", "A", "i", "m", nullptr};
const char *const runtime_values[] = {"libc", "libcmt", "msvcrt", "cw32", "cw32mt", "cw32mti",
                                      "cw32i",   "S",      "m",      "d",    "t",      nullptr};
const char *const subsystem_values[] = {"console", "windows", "C", "w", nullptr};
const char *const target_values[] = {"dll", "exe", "D", "e", nullptr};

constexpr uint8_t I = TN_ICASE;
constexpr uint8_t LONG_I = TN_F_LONG | TN_ICASE;
constexpr uint8_t LIST_I = TN_F_LIST | TN_ICASE;

} // namespace

// The order of rows counts, because the search stops at the first fit, and the row with code 0
// ends it. The length must equal the character count of the name: it is compared with the
// argument's length and marks where a list value begins. Several spellings may share a code, as
// -rt: and -runtime: both start at 10.
const tn_row tn_opt_table[] = {
    {'a', 4, 26, I, "ansi", nullptr},
    {'b', 2, 1, I, "bc", nullptr},
    {'c', 1, 20, I, nullptr, nullptr},
    {'c', 2, 23, TN_F_TWO | I | TN_DASH, "cc", nullptr},
    {'c', 4, 3, LIST_I, "cpu:", cpu_values},
    {'d', 5, 6, I, "dcmdl", nullptr},
    {'e', 1, 28, I, nullptr, nullptr},
    {'e', 2, 26, LONG_I, "ed", nullptr},
    {'e', 2, 26, LONG_I, "eu", nullptr},
    {'f', 1, 9, TN_F_FILE | I, nullptr, nullptr},
    {'g', 1, 26, I, nullptr, nullptr},
    {'i', 1, 27, TN_F_LONG | TN_UPPER, nullptr, nullptr},
    {'i', 6, 26, I, "icheck", nullptr},
    {'k', 12, 26, I, "keepccomment", nullptr},
    {'l', 1, 24, TN_F_TWO | I | TN_DASH, nullptr, nullptr},
    {'l', 4, 36, I, "libs", nullptr},
    {'l', 2, 17, I, "lm", nullptr},
    {'l', 5, 26, I, "local", nullptr},
    {'l', 3, 18, TN_F_FILE | I, "log", nullptr},
    {'l', 3, 26, TN_F_LONG, "lw:", nullptr},
    {'m', 2, 2, I, "mc", nullptr},
    {'m', 2, 19, I, "mm", nullptr},
    {'m', 5, 26, I, "mserr", nullptr},
    {'n', 1, 21, I, nullptr, nullptr},
    {'n', 3, 26, I, "nln", nullptr},
    {'n', 6, 26, I, "nowarn", nullptr},
    {'o', 1, 22, TN_F_FILE | I, nullptr, nullptr},
    {'p', 1, 37, TN_UPPER, nullptr, nullptr},
    {'p', 1, 28, 0, nullptr, nullptr},
    {'p', 2, 3, I, "pa", nullptr},
    {'p', 2, 4, I, "pi", nullptr},
    {'p', 2, 5, I, "pm", nullptr},
    {'r', 1, 25, TN_F_TWO | I | TN_DASH, nullptr, nullptr},
    {'r', 3, 10, LIST_I, "rt:", runtime_values},
    {'r', 8, 10, LIST_I, "runtime:", runtime_values},
    {'s', 3, 31, LIST_I, "ss:", subsystem_values},
    {'s', 10, 31, LIST_I, "subsystem:", subsystem_values},
    {'s', 2, 31, TN_EXACT, "Sc", nullptr},
    {'s', 2, 32, TN_EXACT, "Sw", nullptr},
    {'t', 7, 7, LIST_I, "target:", target_values},
    {'t', 6, 26, I, "thread", nullptr},
    {'t', 3, 26, TN_F_LONG, "ts:", nullptr},
    {'w', 2, 7, I, "wd", nullptr},
    {'w', 2, 35, I, "we", nullptr},
    {'x', 5, 26, I, "xopen", nullptr},
    {0, 0, 0, 0, nullptr, nullptr},
};

namespace {

tn_lookup_result lookup_text(const char *arg, const char *next);

bool row_matches(const tn_row &row, const char *text)
{
    const bool prefix = (row.flags & TN_PREFIX) != 0;
    const bool icase = (row.flags & TN_ICASE) != 0;
    if (row.name != nullptr) {
        if (prefix)
            return icase ? strncasecmp(text, row.name, row.length) == 0
                         : std::strncmp(text, row.name, row.length) == 0;
        return icase ? strcasecmp(text, row.name) == 0 : std::strcmp(text, row.name) == 0;
    }
    if (icase)
        return true;   // the letter already compared equal ignoring case
    // Rows without a name and without TN_ICASE are told apart by case here. The table holds the
    // letter in lower case, so -P equals the raised letter of the first one-letter p row and gives
    // 37, while -p fails there and gives 28 from the next row.
    const char want = (row.flags & TN_UPPER) != 0
                          ? static_cast<char>(std::toupper(static_cast<unsigned char>(row.letter)))
                          : row.letter;
    return text[0] == want;
}

// The code of a list value: the first element has the row's code, each further the next,
// an element beginning with an upper-case letter starts again at the row's code.
int list_code(const tn_row &row, const char *value)
{
    // For -rt:cw32 the count runs libc 10, libcmt 11, msvcrt 12, cw32 13; at S it falls back to
    // 10, so S, m, d and t give 10 to 13. A value inserted in the middle shifts the codes behind
    // it, and the switch in option() must follow.
    int code = row.code;
    for (const char *const *v = row.values; *v != nullptr; ++v) {
        if (v != row.values) {
            ++code;
            if (std::isupper(static_cast<unsigned char>((*v)[0])))
                code = row.code;
        }
        if (strcasecmp(value, *v) == 0)
            return code;
    }
    return -1;
}

} // namespace

// On this system a word beginning with '/' is also an absolute path: it is an option only
// when it holds no further '/' and names a row of the table.
bool tn_is_option(const char *arg)
{
    if (arg == nullptr)
        return false;
    if (arg[0] == '-')
        return true;
    // /log is an option, /tmp fits no row and stays a file, and /home/x.c is a path by its second
    // slash. The null next also ends the recursion from lookup_text, which asks about a following
    // word only when there is one.
    return arg[0] == '/' && std::strchr(arg + 1, '/') == nullptr &&
           lookup_text(arg, nullptr).code != 0;
}

tn_lookup_result tn_lookup(const char *arg, const char *next)
{
    if (!tn_is_option(arg))
        return tn_lookup_result{};
    return lookup_text(arg, next);
}

namespace {

tn_lookup_result lookup_text(const char *arg, const char *next)
{
    tn_lookup_result r;
    const bool slash = arg[0] == '/';
    const char *text = arg + 1;
    const size_t n = std::strlen(text);
    if (n == 0)
        return r;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    for (const tn_row *row = tn_opt_table; row->code != 0; ++row) {
        // Rows with TN_DASH are closed to the slash form, so /l, /r and /cc fit no row and are
        // taken as file names.
        if (row->letter != letter || ((row->flags & TN_DASH) != 0 && slash))
            continue;
        const bool prefix = (row->flags & TN_PREFIX) != 0;
        // A prefix row needs at least one character behind its name; any other row needs the exact
        // length, so -logx does not fit the log row.
        if (prefix ? !(row->length < n) : row->length != n)
            continue;
        if (!row_matches(*row, text))
            continue;
        r.row = row;
        r.code = row->code;
        switch (row->flags & TN_F_TYPE) {
        case TN_F_TWO:
            r.kind = tn_found::opener;
            break;
        case TN_F_FILE:
            r.kind = next != nullptr && !tn_is_option(next) ? tn_found::operand
                                                            : tn_found::no_operand;
            break;
        case TN_F_LIST: {
            const int code = list_code(*row, text + row->length);
            // The row's own code stays in the result here, so a caller has to look at kind before
            // it acts on the code.
            if (code < 0)
                r.kind = tn_found::bad_value;
            else
                r.code = code;
            break;
        }
        default:
            break;
        }
        return r;
    }
    return r;
}

// Where the suffix begins: the last dot that no slash follows, or npos.
size_t suffix_at(const std::string &name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return dot;
    if (name.find_first_of("\\/", dot) != std::string::npos)
        return std::string::npos;
    return dot;
}

} // namespace

bool tn_has_suffix(const std::string &name) { return suffix_at(name) != std::string::npos; }

std::string tn_strip_suffix(const std::string &name)
{
    const size_t at = suffix_at(name);
    return at == std::string::npos ? name : name.substr(0, at);
}

std::string tn_base_name(const std::string &name)
{
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

tn_kind tn_file_kind(const std::string &name)
{
    const size_t at = suffix_at(name);
    if (at == std::string::npos)
        return tn_kind::other;
    const char *s = name.c_str() + at;
    struct suffix {
        const char *text;
        tn_kind kind;
    };
    static const suffix suffixes[] = {
        {".c", tn_kind::c_source},  {".cpp", tn_kind::c_source}, {".def", tn_kind::module_def},
        {".ec", tn_kind::esql},     {".lib", tn_kind::library},  {".a", tn_kind::library},
        {".so", tn_kind::library},  {".obj", tn_kind::object},   {".o", tn_kind::object},
        {".rc", tn_kind::resource},
    };
    // The whole suffix is compared, ignoring case: A.C is a C source, while libx.so.1 ends in .1
    // and falls to other.
    for (const suffix &x : suffixes)
        if (strcasecmp(s, x.text) == 0)
            return x.kind;
    return tn_kind::other;
}
