// The keyword-protection filter kwshield: what its files share.  Inside every embedded SQL
// statement (EXEC SQL to the next ';') it puts a prefix before each word the preprocessor
// knows as a keyword; its reverse mode takes the prefix away again.  Text is read and written
// character by character in the client locale's code set.  Nothing outside tools/kwshield
// includes this header.
#ifndef TOOLS_KWSHIELD_KWSHIELD_H
#define TOOLS_KWSHIELD_KWSHIELD_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zq_locale.h"

// The longest prefix taken.
constexpr size_t KW_PREFIX_MAX = 127;

// The command line once read.
struct kw_options {
    std::string prefix = "SQLKEYWORD_";
    bool reverse = false;       // -u
    bool copy_only = false;     // -n
    const char *input = nullptr;    // a named input file, or null for standard input
    const char *output = nullptr;   // a named output file, or null for standard output
};

// Reads the options and file names.  The usage and the messages of a bad command line end
// the program (status 0).
kw_options kw_parse_args(zq_locale *loc, int argc, char **argv);

// The input: a push-back stack over the stream, with the line counter.
struct kw_reader {
    FILE *in = nullptr;
    zq_locale *loc = nullptr;
    std::vector<zq_wchar> pushed;
    int line = 1;
    bool ended = false;     // the end of the input, or a read error, was met
    bool failed = false;    // reading stopped on an error (reported)
};
// The next character, or -1 at the end of the input (also after a reported read error).
long kw_getc(kw_reader &r);
// Puts a character back; the next kw_getc returns it.
void kw_ungetc(kw_reader &r, long c);

// The output: a character writer that reports a failed write and ends the program (status 1).
struct kw_writer {
    FILE *out = nullptr;
    zq_locale *loc = nullptr;
    const kw_reader *reader = nullptr;   // for the line number of a message
};
void kw_putc(kw_writer &w, zq_wchar c);

// The two modes, until the end of the input.
void kw_protect(kw_reader &r, kw_writer &w, const std::u32string &prefix);
void kw_unprotect(kw_reader &r, kw_writer &w, const std::u32string &prefix);
// A letter, digit or underscore of the locale (alnum false: a letter or an underscore).
bool kw_word_char(zq_locale *loc, zq_wchar c, bool alnum);

// Messages.  Those of the command line: the text as format, on standard error.  Those of the
// input and output: the common diagnostic layout with the program name, the input name (set
// by kw_set_input_name) and the line.
void kw_cmdline_msg(int32_t number, const char *a1 = nullptr, const char *a2 = nullptr);
void kw_io_msg(int32_t number, int line, long long value = 0, bool has_value = false);
void kw_set_input_name(const char *name);
// The usage (-33210).
void kw_usage();

// The clean-up hook every way out runs first; it has nothing to do.
void kwshield_cleanup();
// kwshield_cleanup, then the process ends with status.
[[noreturn]] void kw_exit(int status);

// The run from the command line to the exit status.
int kw_run(int argc, char **argv);

#endif
