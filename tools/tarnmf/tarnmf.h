// The multibyte filter tarnmf: what its files share.  It rewrites generated C files in place
// so that a compiler that does not know the client locale's code set reads their strings
// right: multibyte characters in string literals (and, on request, in comments) become octal
// escapes, one per byte.  Nothing outside tools/tarnmf includes this header.
#ifndef TOOLS_TARNMF_TARNMF_H
#define TOOLS_TARNMF_TARNMF_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "zq_locale.h"

// The switches, set by options and never cleared: each applies to the files named after it.
struct mf_switches {
    bool all = false;       // -all: every multibyte character and byte above 127 of a string
    bool comments = false;  // -comm: comments as strings
    bool verbose = false;   // -v
};

// Scanner states, kept across the lines and pieces of one file.
enum mf_state : int { MF_CODE = 1, MF_COMMENT = 2, MF_CHAR = 3, MF_STRING = 4 };

// Read pieces: a line of up to 2,047 bytes with its line end, or the first 2,047 bytes of a
// longer one; the converted piece is at most four times as long.
constexpr size_t MF_PIECE = 2047;

// Converts the piece in[0, len) in state *state, appending to out.  A construct that the
// piece's end cuts (a character, a backslash and what it escapes, "/" or "*" that may begin
// or end a comment) is left for the next piece unless last is set: the bytes consumed.
// loc null: every byte is one character.
size_t mf_convert(zq_locale *loc, const mf_switches &sw, int *state, const unsigned char *in,
                  size_t len, bool last, std::string &out);

// The suffix rule: ".c" or ".C", ".cpp" or ".cxx" with at least one character before the dot.
bool mf_handled_name(const char *name);
// The backup name: the name up to its last dot and ".c_"; false for a name without a dot.
bool mf_backup_name(const char *name, std::string &backup);

// Filters one handled file in place, keeping its text in the backup: 0, or -1 after its
// messages (the file then keeps its name and text).
int mf_filter_file(zq_locale *loc, const mf_switches &sw, const char *name);

// The run from the command line to the exit status.
int mf_run(int argc, char **argv);

// The text of a message in a 1,024-byte buffer (empty when it cannot be read).
const char *tarnmf_msgtext(int32_t number);
// A verbose message on standard output, only while the verbose switch is on.
void mf_verbose(const mf_switches &sw, int32_t number, const char *a1 = nullptr,
                const char *a2 = nullptr);
// The usage (34534 with the program name twice) and an empty line, on standard error.
void mf_usage(const char *program);
// An error message on standard error, followed by a line end; the arguments are texts, or
// with number the system error number.
void mf_error(int32_t number, const char *a1 = nullptr, const char *a2 = nullptr);
void mf_error_number(int32_t number, int value);

#endif
