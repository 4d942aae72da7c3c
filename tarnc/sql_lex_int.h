// What the SQL lexer's files share: character classes, look-ahead over the text, the echo
// into the server text, the string buffer and the lexer's own error report.
#ifndef TARNC_SQL_LEX_INT_H
#define TARNC_SQL_LEX_INT_H

#include "tarnc.h"

#include <cstring>

namespace sqllex {

// sc_ch after a byte sequence the locale cannot read (reported when it was read).
constexpr int32_t bad_char = -1;

inline sqscb *sc() { return p_sqscb; }
inline p_dirstate *dir() { return p_sqscb->sc_dir; }

bool is_space(int32_t c);       // blank, tab, newline and the locale's space class
bool is_letter(int32_t c);      // letters of the locale and '_'
bool is_alnum(int32_t c);       // letters, digits and '_'
bool is_digit(int32_t c);       // ASCII digits
bool is_print(int32_t c);       // printable in the locale

// The character at p (bytes in *len, 0 at the terminator); bad_char for bytes the locale
// cannot read (one byte then).  Reads nothing past the terminator.
int32_t decode(const char *p, int *len);
// The first character at or after p that is not a blank, and where it begins.
int32_t peek_nonblank(const char *p, const char **at);
// The first non-blank character from the current one on (the current one included).
int32_t next_nonblank(const char **at = nullptr);
// The character right after the current one.
int32_t peek_next();

// The scanner's place, saved and restored around look-aheads that read.
struct mark {
    const char *cur;
    const char *chstart;
    int32_t ch;
    int16_t lines;
};
mark save();
void restore(const mark &m);

// Advances while skipping blanks between tokens (the line-end mark of a line directive is
// echoed then).
extern bool skipping;
// The byte position of the current token's first character.
extern const char *tokfirst;
// The scanner was moved back to the token (p_lex_seek) and has not moved since.
extern bool at_token;

// Appends to the server text under the echo rule (nothing inside a host-variable subscript).
void echo(const char *text);
// The current character's bytes.
void echo_current();
// The byte offset of the current token.
inline int tok_offset() { return static_cast<int>(sc()->sc_tokstart - sc()->sc_text); }

// The string buffer: emptied, and a character's bytes appended.  false when the buffer
// cannot grow (-9642 reported once per token) and the bytes were dropped.
void strbuf_reset();
bool strbuf_put(const char *bytes, int n);
inline bool strbuf_put(const char *s) { return strbuf_put(s, static_cast<int>(std::strlen(s))); }
bool strbuf_put_current();
extern int strbuf_len;

// Reports a lexical error at the current token (at its line of the statement) and moves
// the scanner back to it; LEXERROR.
int fail(int code);
// Reports without moving the scanner.
void report(int code);

// A block of the global pool level grown (or made, whatever level is current) to size
// bytes, its contents kept; null when memory is exhausted.
void *global_realloc(void *block, int size);

// The parts of the lexer in their own files.
int word();                          // an identifier or keyword at the current character
int number();                        // a number at the current character ('.' or a digit)
int string(int quote, bool escaped); // after the opening quote
int line_comment();                  // after "--": 0 to go on, -1 at the end of the text
int block_comment();                 // after "/*": 0, or LEXERROR
int brace_comment();                 // after "{": 0, or LEXERROR
int dir_begin(int16_t kind);         // a directive comment opens at the current '+'
int dir_next();                      // the next token of an open directive comment

} // namespace sqllex

#endif
