// The driver's own helpers for SQLWCHAR text, which is UTF-16 in the machine's byte order
// whatever the C library's wchar_t is: lengths, copies, comparisons, ASCII widening, numbers
// formatted narrow and then widened, and UTF-8 to and from UTF-16.  No wchar_t function of
// the C library ever touches SQLWCHAR text.
#ifndef ODBC_WIDE_TEXT_H
#define ODBC_WIDE_TEXT_H

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Units before the terminator, looking at no more than `max` units (negative: no limit).
int32_t cli_wlen(const SQLWCHAR *s, int32_t max = -1);
// Copies `length` units (SQL_NTS: up to the terminator) into a buffer of `cap` units, cut
// at a whole character (never between the two units of a pair), and terminates it.  The
// units copied; 0 for a buffer of no units.
int32_t cli_wcopy(SQLWCHAR *to, size_t cap, const SQLWCHAR *from, int32_t length);
// Compares two texts by their units (lengths as cli_wcopy's); below, at or above 0.
int cli_wcmp(const SQLWCHAR *a, int32_t alen, const SQLWCHAR *b, int32_t blen);
// 1 when the text equals the ASCII word, ASCII letters compared without case.
bool cli_wequal_ascii_nocase(const SQLWCHAR *s, int32_t length, const char *word);
// Widens an ASCII (or Latin-1) text into a buffer of `cap` units, cut to fit and
// terminated; the units written.
int32_t cli_widen_ascii(SQLWCHAR *to, size_t cap, const char *from);
// A number formatted narrow with printf's rules and widened into the buffer; the units
// written, or -1 for a bad format.
int32_t cli_wformat(SQLWCHAR *to, size_t cap, const char *format, ...) __attribute__((format(printf, 3, 4)));

// UTF-16 to UTF-8 (length in units, SQL_NTS: up to the terminator): false at an unpaired
// surrogate, with `out` holding what came before it; with `replace`, false too, but each
// unpaired surrogate becomes U+FFFD and the rest follows (texts of settings files, where a
// value is kept rather than refused).
bool cli_utf16_to_utf8(const SQLWCHAR *s, int32_t length, std::string &out, bool replace = false);
// UTF-8 to UTF-16 into a buffer of `cap` units, cut at a whole character and terminated;
// false at an invalid or incomplete sequence, with the buffer holding what came before; with
// `replace` each such sequence becomes one U+FFFD and the rest follows.
bool cli_utf8_to_utf16(const char *s, SQLWCHAR *to, size_t cap, int32_t *units = nullptr, bool replace = false);

#endif
