// The filter's messages, from the preprocessor's message table that it carries: those of the
// command line with their text as format, those of the input and output in the common
// diagnostic layout (33004).  Every way out runs the clean-up hook first.
#include "kwshield.h"

#include "tarnc.h"

#include <cstdlib>
#include <cstring>

namespace {

const char g_program[] = "kwshield";
const char *g_input_name = "<stdin>";

p_arg text_arg(const char *s) { return s != nullptr ? p_arg(s) : p_arg(); }

// Writes the text with a line end of its own unless it has one.
void put_line(const char *text)
{
    std::fputs(text, stderr);
    const size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        std::fputs("\n", stderr);
    std::fflush(stderr);
}

} // namespace

void kw_set_input_name(const char *name) { g_input_name = name != nullptr ? name : "<stdin>"; }

void kw_cmdline_msg(int32_t number, const char *a1, const char *a2)
{
    char line[P_MSGBUF];
    p_format(line, sizeof line, p_msg(number)->text, text_arg(a1), text_arg(a2));
    put_line(line);
}

void kw_io_msg(int32_t number, int line, long long value, bool has_value)
{
    char text[P_MSGBUF];
    p_format(text, sizeof text, p_msg(number)->text, has_value ? p_arg(value) : p_arg());
    const p_arg args[] = {g_program, g_input_name, line, number, static_cast<const char *>(text)};
    char out[2 * P_MSGBUF];
    p_format_args(out, sizeof out, p_msg(33004)->text, args, 5);
    put_line(out);
}

void kw_usage() { kw_cmdline_msg(-33210); }

void kwshield_cleanup() {}

void kw_exit(int status)
{
    kwshield_cleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}
