// The driver's numbered messages, the banner and the usage screen.
#include "tarn.h"

#include "platform/process_info.h"
#include "tarnc.h"
#include "vlmmsg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Prints exactly one line and flushes it, so messages keep their place among the output of started
// programs.
void tn_msg(int32_t number, const char *arg)
{
    char text[200];
    // The doubled percent sign leaves a %d in the fallback text, which is then formatted like a
    // stored message: the number fills it, and the line begins with the number either way.
    if (rgetlmsg(number, text, sizeof text, nullptr) != 0)
        std::snprintf(text, sizeof text, "%%d: Message number %d is not in the message files.",
                      static_cast<int>(number));
    // Line ends stored with the text are cut off because one is added below. The test on n keeps
    // an empty text from being read before its start.
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = '\0';
    char line[1024];
    // The number is always the first argument and the text the second, so a message text must use
    // them in that order. A null argument prints as nothing.
    p_format(line, sizeof line, text, p_arg(static_cast<int>(number)),
             p_arg(arg != nullptr ? arg : ""));
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void tn_fail(int32_t number, const char *arg, int status)
{
    tn_msg(number, arg);
    std::fflush(stdout);
    // Ends the whole program from any depth; callers close their own files before they get here.
    std::exit(status);
}

void tn_banner()
{
    std::fputs("VELMORTA-TARN Version 9.51.TC1  \n", stdout);
    std::fflush(stdout);
}

namespace {

// Each entry must fit one console row and hold no line break, because tn_usage counts entries as
// rows.
const char *const usage_lines[] = {
    "Usage: tarn [options] [files] [option lists] [@responsefile]",
    "",
    "- CMDPROCESSOR OPTIONS -",
    "   -dcmdl          Prints every command line before it is run.",
    "   -n              Shows no banner line.",
    "   -libs           Lists the libraries the link uses.",
    "   -bc, -mc        Choose the compiler; -bc is known but not run on this system.",
    "   -lm, -mm        Have no effect (a warning).",
    "- PREPROCESSOR OPTIONS -",
    "   -e, -p          Preprocess only.",
    "   -P              Preprocess only, keeping the expanded source; no filter.",
    "   -ed<name>[=<v>] Defines a name for the preprocessor.",
    "   -eu<name>       Keeps a name undefined.",
    "   -g              Keeps line directives (as typed, -g or -G).",
    "   -I<pathname>    Adds an include directory (preprocessor and compiler).",
    "   -log <errfile>  Writes the preprocessor's messages into errfile.",
    "   -ansi -icheck -keepccomment -local -mserr -nln -nowarn -thread -xopen",
    "   -lw:<number> -ts:<number>",
    "                   Are passed to the preprocessor.",
    "- COMPILE/LINK OPTIONS -",
    "   -c              Compiles only, no link.",
    "   -o <exefile>    Names the target (a program gets no suffix, a library \".so\").",
    "   -target:<dll|exe>, -wd, -we",
    "                   Choose a dynamic library or a program.",
    "   -runtime:<r>, -rt:<r>",
    "                   Choose the runtime library (libc, libcmt, msvcrt, cw32, ...).",
    "   -subsystem:<s>, -ss:<s>, -Sc, -Sw",
    "                   Choose the subsystem, console or windows.",
    "   -cpu:<c>, -pa, -pi, -pm",
    "                   Choose the processor, alpha, i386 or mips.",
    "   <ccargs>        Unrecognized options are passed to the compiler.",
    "- FILE SPECIFICATION -",
    "   -f <namefile>   Reads file names from namefile.",
    "   <files>         Source, object, library and resource files.",
    "",
    "   .ec             Embedded-SQL sources, preprocessed and filtered.",
    "   .c, .cpp        C sources, compiled.",
    "   .o, .obj        Object files, linked.",
    "   .a, .so, .lib   Libraries, linked.",
    "   .rc, .def       Resource scripts and module definition files.",
    "- OPTION LISTS -",
    "   -cc <options>   Options for the compiler.",
    "   -l <options>    Options for the linker.",
    "   -r <options>    Options for the resource compiler.",
    "   @<cmdfile>      Specifies a text file containing additional TARN commands.",
};

} // namespace

void tn_usage()
{
    const int rows = plat_console_rows(1);
    // One row is kept for the prompt. When no usable height is reported, 999 exceeds the table's
    // length and the text runs through without a pause.
    const int page = rows > 1 ? rows - 1 : 999;
    // Starts at 1 for the banner line. On 25 rows the page is 24, so 23 entries follow the banner
    // and the prompt takes the last row.
    int on_page = 1;
    tn_banner();
    for (const char *line : usage_lines) {
        if (on_page >= page) {
            std::fputs("Press any key to continue ... ", stdout);
            std::fflush(stdout);
            const int key = plat_console_key(0);
            // Key code 3 is Ctrl-C, which ends the listing early.
            if (key == 3) {
                std::fputs("\n", stdout);
                return;
            }
            // Blanks overwrite the prompt and the cursor returns to the first column, so the next
            // entry takes its row. The count restarts at 0 because later pages have no banner.
            std::printf("\r%79s\r", "");
            on_page = 0;
        }
        std::fputs(line, stdout);
        std::fputs("\n", stdout);
        ++on_page;
    }
    std::fflush(stdout);
}
