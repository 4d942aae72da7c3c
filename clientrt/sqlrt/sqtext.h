// Names and statement texts in the client locale: identifier checks, shortened descriptor
// names, case-insensitive comparison, collection literals, blanks and 8-bit bytes.  Every
// character test uses the client locale's classes, so a multibyte character is one
// character; without a loaded locale the ASCII classes stand in.
#ifndef CLIENTRT_SQLRT_SQTEXT_H
#define CLIENTRT_SQLRT_SQTEXT_H

#include <cstdint>

// The longest name sqtext_is_ident takes, and the buffer it copies the name into.
constexpr int32_t SQTEXT_IDENT_MAX = 128;
constexpr int32_t SQTEXT_IDENT_BUF = 257;

// 0 when name (1 to 128 bytes) is a valid identifier, else -1.  With `delimident` (the
// DELIMIDENT setting; null when off) every character must be a letter, digit, punctuation
// or space; without it the first must be a letter or '_' and the rest letters, digits, '_'
// or '$'.  Unless the length is refused, the name without trailing blanks is copied into
// `out` (null: not copied), a buffer of SQTEXT_IDENT_BUF bytes.
int32_t sqtext_is_ident(const char *name, const char *delimident, char *out);

// Shortens the name of len bytes in place to at most 18 bytes (`long_names`), else 8, and a
// NUL.  A name whose bytes without trailing blanks fit is ended after at most that many
// whole characters; a longer one keeps the whole characters that fit in one byte less and
// ends in '+'.  An invalid multibyte sequence ends the name there.  The end of the result
// (its NUL); null for a null name.
char *sqtext_shorten(char *name, int32_t len, int32_t long_names);

// Compares at most `count` characters of two NUL-terminated texts, letters by their
// lower-case forms: 0 equal, -1 when the first is smaller or ends first, 1 otherwise.  A null
// text is empty; a byte that is no character compares as itself, after every character.
int32_t sqtext_ncasecmp(const char *a, const char *b, int32_t count);

// 1 when the text at `pos`, lower-cased, begins with "set", "list" or "multiset" and the
// first character after the word that is not a space is the brace at `brace`; else 0.
int32_t sqtext_is_collliteral(const char *pos, const char *brace);

// The first character of text that is not of the space class (its NUL when all are); null
// for null.  An invalid multibyte sequence stops the walk there.
const char *sqtext_skipspace(const char *text);

// 1 when a byte of the NUL-terminated text has its high bit set, else 0 (0 for null).
int32_t sqtext_has8bit(const char *text);

#endif
