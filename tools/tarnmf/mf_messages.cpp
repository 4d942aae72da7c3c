// The filter's messages: verbose ones from the message files on standard output, error ones
// on standard error.  Texts come from the installation's files, so they are formatted by the
// preprocessor's formatter, which gives every conversion an argument of its own form.
#include "tarnmf.h"

#include "tarnc.h"
#include "vlmmsg.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int text_size = 1024;

// Room for a message with a converted piece in it.
constexpr size_t line_size = 4 * MF_PIECE + 4 * text_size;

p_arg text_arg(const char *s) { return s != nullptr ? p_arg(s) : p_arg(); }

} // namespace

const char *tarnmf_msgtext(int32_t number)
{
    static char text[text_size];
    if (rgetlmsg(number, text, sizeof text, nullptr) != 0)
        text[0] = '\0';
    return text;
}

void mf_verbose(const mf_switches &sw, int32_t number, const char *a1, const char *a2)
{
    if (!sw.verbose)
        return;
    static char line[line_size];
    p_format(line, sizeof line, tarnmf_msgtext(number), text_arg(a1), text_arg(a2));
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void mf_usage(const char *program)
{
    char line[2 * text_size];
    p_format(line, sizeof line, tarnmf_msgtext(34534), p_arg(program), p_arg(program));
    std::fputs(line, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

namespace {

void put_error(int32_t number, p_arg a1, p_arg a2)
{
    const char *text = mmsgtext(number);
    char fmt[text_size];
    std::snprintf(fmt, sizeof fmt, "%s", text != nullptr ? text : "");
    const size_t n = std::strlen(fmt);
    if (n > 0 && fmt[n - 1] == '\n')
        fmt[n - 1] = '\0';
    char line[2 * text_size];
    p_format(line, sizeof line, fmt, a1, a2);
    std::fputs(line, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

} // namespace

void mf_error(int32_t number, const char *a1, const char *a2)
{
    put_error(number, text_arg(a1), text_arg(a2));
}

void mf_error_number(int32_t number, int value) { put_error(number, p_arg(value), p_arg()); }
