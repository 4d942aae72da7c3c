// Diagnostic lines: numbered messages formatted into the layouts of the message file, the
// error and warning counts, and the fatal end of a run.
#include "tarnc.h"

#include "vlmmsg.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

// Formats a diagnostic in two passes: the record's text and its arguments go into the shared
// buffer g_text, and that result becomes one argument of a layout looked up by number. Both passes
// run through format_args, which checks each conversion itself and hands snprintf one rebuilt
// conversion at a time. Lines go to p_diag_stream, or to stderr while that is null. The counters
// raised here decide later whether the run goes on and with what status it ends. The location
// printed is whatever p_curfile and p_diag_line hold at that moment.
FILE *p_diag_stream = nullptr;
const char p_progname[] = "tarnc";
char p_curfile[P_CURFILE_SIZE];
int p_diag_line = 0;
int p_errcount = 0;
int p_warncount = 0;
p_lines *p_stmt_lines = nullptr;

namespace {

// The next call of format_text overwrites this, so a pointer to it must be used before another
// message is formatted.
char g_text[P_MSGBUF];

FILE *diag_stream() { return p_diag_stream != nullptr ? p_diag_stream : stderr; }

// Appends one conversion of spec (flags, width, precision already checked) with the
// argument in its own form.
size_t put_conversion(char *out, size_t room, std::string_view flags, int width, int prec,
                      char conv, const p_arg &a)
{
    if (room == 0)
        return 0;
    char spec[32];
    // A string argument turns a numeric conversion into %s, so a pointer is never read as a
    // number.
    const bool text = conv == 's' || (a.k == p_arg::kind::str && conv != '%');
    char c = text ? 's' : conv;
    // Numeric flags have no meaning for a text; '-' does.
    std::string_view use = text ? (flags.find('-') != std::string_view::npos ? "-" : "") : flags;
    int k = 0;
    spec[k++] = '%';
    for (char f : use)
        spec[k++] = f;
    k += std::snprintf(spec + k, sizeof spec - static_cast<size_t>(k), "%s",
                       width >= 0 ? std::to_string(width).c_str() : "");
    if (prec >= 0)
        k += std::snprintf(spec + k, sizeof spec - static_cast<size_t>(k), ".%d", prec);
    // The length is rebuilt here because format_args drops l and h: %5hd and %5d both become
    // %5lld.
    if (!text && c != 'c')
        spec[k++] = 'l', spec[k++] = 'l';
    spec[k++] = c;
    spec[k] = '\0';
    int n = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (text) {
        const char *s = a.k == p_arg::kind::str ? (a.s != nullptr ? a.s : "(null)") : "";
        std::string num;
        // A number under %s is written as decimal digits; an argument of neither kind gives an
        // empty string.
        if (a.k == p_arg::kind::num) {
            num = std::to_string(a.n);
            s = num.c_str();
        }
        n = std::snprintf(out, room, spec, s);
    } else if (c == 'c') {
        n = std::snprintf(out, room, spec, static_cast<int>(static_cast<unsigned char>(a.n)));
    } else {
        n = std::snprintf(out, room, spec, a.n);
    }
#pragma GCC diagnostic pop
    if (n < 0)
        return 0;
    // snprintf returns the length it wanted, not what it wrote. With room 10 and n 25 the caller
    // must advance by 9, the characters really stored.
    return static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
}

// A width or precision: digits, at most 4096.
int read_number(const char *&p)
{
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Capping inside the loop keeps v from overflowing on long digit runs, while the remaining
        // digits are still consumed.
        if (v > 4096)
            v = 4096;
        ++p;
    }
    return v;
}

// Formats fmt with nargs arguments; see p_format.
int format_args(char *out, size_t size, const char *fmt, const p_arg *args, int nargs)
{
    if (out == nullptr || size == 0)
        return 0;
    int next = 0;
    size_t len = 0;
    const char *p = fmt != nullptr ? fmt : "";
    // One byte stays reserved for the terminator.
    while (*p != '\0' && len + 1 < size) {
        if (*p != '%') {
            out[len++] = *p++;
            continue;
        }
        const char *start = p++;
        const char *flags_at = p;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        std::string_view flags(flags_at, static_cast<size_t>(p - flags_at));
        int width = *p >= '0' && *p <= '9' ? read_number(p) : -1;
        int prec = -1;
        if (*p == '.') {
            ++p;
            prec = read_number(p);
        }
        while (*p == 'l' || *p == 'h')
            ++p;
        const char conv = *p;
        if (conv == '%' && p == start + 1) {
            out[len++] = '%';
            ++p;
            continue;
        }
        // The null test comes first because strchr also matches the end of its set. p stays on the
        // refused character, so %5% copies %5 and starts afresh at the second percent sign.
        if (conv == '\0' || std::strchr("diuxXocs", conv) == nullptr) {
            // Not a conversion this formatter takes: the text as it stands.
            for (const char *q = start; q < p && len + 1 < size; ++q)
                out[len++] = *q;
            continue;
        }
        ++p;
        // Conversions beyond nargs get a default argument instead of reading past the array.
        const p_arg a = next < nargs ? args[next] : p_arg{};
        ++next;
        len += put_conversion(out + len, size - len, flags, width, prec, conv, a);
    }
    out[len] = '\0';
    return static_cast<int>(len);
}

// Formats rec's text with the two arguments into the shared text buffer.
const char *format_text(const p_msgrec *rec, p_arg a1, p_arg a2)
{
    p_format(g_text, sizeof g_text, rec != nullptr && rec->text != nullptr ? rec->text : "", a1,
             a2);
    return g_text;
}

// Writes a layout formatted with its arguments, unchanged, and flushes.
void write_layout(int32_t layout, std::initializer_list<p_arg> args)
{
    char line[2 * P_MSGBUF];
    format_args(line, sizeof line, p_msg(layout)->text, args.begin(),
                static_cast<int>(args.size()));
    FILE *f = diag_stream();
    std::fputs(line, f);
    std::fflush(f);
}

} // namespace

int p_format(char *out, size_t size, const char *fmt, p_arg a1, p_arg a2)
{
    const p_arg args[2] = {a1, a2};
    return format_args(out, size, fmt, args, 2);
}

int p_format_args(char *out, size_t size, const char *fmt, const p_arg *args, int count)
{
    return format_args(out, size, fmt, args, count);
}

void p_error(const p_msgrec *rec, p_arg a1, p_arg a2)
{
    // A null rec still counts as an error and prints number 0 with an empty text. The two layouts
    // take their arguments by position, hence the different orders.
    const char *text = format_text(rec, a1, a2);
    const int32_t number = rec != nullptr ? rec->number : 0;
    if (p_mserr)
        write_layout(33007, {p_curfile, p_diag_line, number, p_progname, text});
    else
        write_layout(33004, {p_progname, p_curfile, p_diag_line, number, text});
    ++p_errcount;
}

void p_warning(const p_msgrec *rec, p_arg a1, p_arg a2)
{
    // Leaving before the counter means suppressed warnings are also missing from p_print_counts.
    if (p_nowarn)
        return;
    const char *text = format_text(rec, a1, a2);
    const int32_t number = rec != nullptr ? rec->number : 0;
    if (p_mserr)
        write_layout(33006, {p_curfile, p_diag_line, number, p_progname, text});
    else
        write_layout(33002, {p_progname, p_curfile, p_diag_line, number, text});
    ++p_warncount;
}

void p_error_noloc(const p_msgrec *rec, p_arg a1, p_arg a2)
{
    const char *text = format_text(rec, a1, a2);
    write_layout(33005, {p_progname, rec != nullptr ? rec->number : 0, text});
    ++p_errcount;
}

void p_fatal(int status, const p_msgrec *rec, p_arg a1, p_arg a2)
{
    // The message must come before p_exit, whose clean-up closes the log it may go to.
    p_error_noloc(rec, a1, a2);
    p_exit(status);
}

void p_error_msgno(int32_t number)
{
    static char text[P_MSGBUF];
    if (rgetmsg(number, text, sizeof text) != 0)
        text[0] = '\0';
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    // The runtime's text may hold conversions; without arguments they print nothing.
    const p_msgrec rec{number, text};
    p_error(&rec);
}

void p_msg_stderr(const p_msgrec *rec)
{
    // The text is written raw to stderr: no formatting, no log and no count.
    if (rec == nullptr || rec->text == nullptr)
        return;
    std::fputs(rec->text, stderr);
    std::fflush(stderr);
}

p_line *p_sync_lineno()
{
    // Without a current statement line p_diag_line keeps its old value.
    if (p_stmt_lines == nullptr || p_stmt_lines->last == nullptr)
        return nullptr;
    p_diag_line = p_stmt_lines->last->lineno;
    return p_stmt_lines->last;
}

void p_ext_warning(int flags)
{
    // The warnings are placed on the statement's last line, then the caller's line is put back.
    // The flag bits are independent, so flags 3 can give both warnings.
    const int kept = p_diag_line;
    p_sync_lineno();
    if ((flags & 1) != 0 && p_ansi_warn)
        p_warning(-33036);
    if ((flags & 2) != 0 && p_xopen)
        p_warning(-33038);
    p_diag_line = kept;
}

void p_print_counts()
{
    char line[P_MSGBUF];
    FILE *f = diag_stream();
    if (p_warncount > 0) {
        p_format(line, sizeof line, p_msg(33001)->text, p_warncount);
        std::fputs(line, f);
    }
    if (p_errcount > 0) {
        p_format(line, sizeof line, p_msg(33003)->text, p_errcount);
        std::fputs(line, f);
    }
    std::fflush(f);
}
