// Text of the user's data in the client locale: case conversion, blank-padded comparison by
// collation, trailing-blank length and collation ranges, and the byte-translation file that
// can stand in for code-set conversion.
#ifndef CLIENTRT_CORE_TEXT_HELPERS_H
#define CLIENTRT_CORE_TEXT_HELPERS_H

#include <cstddef>
#include <cstdint>

#include "vlmdefs.h"
#include "vlmtext.h"
#include "zq_locale.h"

// Modes of lvx_casecvt.
constexpr int32_t LVX_TO_UPPER = 41;
constexpr int32_t LVX_TO_LOWER = 42;

// Errors of this family.
constexpr int32_t LVX_BAD_CASE_CHAR = -941;     // a character the locale cannot convert
constexpr int32_t LVX_BAD_COMPARE_CHAR = -202;  // a character the comparison cannot read
constexpr int32_t LVX_NO_MEMORY = -23102;
constexpr int32_t LVX_NO_WORK_MEMORY = -1211;
constexpr int32_t APICODE_UNSET = -461;
constexpr int32_t APICODE_NO_OPEN = -33501;
constexpr int32_t APICODE_BAD_FILE = -33502;

// The translation file: "crtc00", the table for received text, the table for sent text.
constexpr size_t APICODE_FILE_SIZE = 6 + 256 + 256;
// Takes both tables from the file's first n bytes: 0, or -33502 when they do not begin
// with the header or end before the second table does (the tables are then untouched).
int32_t apicode_decode(const unsigned char *bytes, size_t n, uint8_t *client, uint8_t *server);
// Forgets the loaded translation tables (process detach).
void apicode_reset();

// rdownshift and rupshift are declared with the public text helpers.
extern "C" {
// As rdownshift and rupshift: 0, -1 for a null text (the C runtime's error number then -7,
// else 0), -941 for a character the locale cannot convert, or the locale's load error.
VLM_API int32_t lvx_downshift(char *text);
VLM_API int32_t lvx_upshift(char *text);
// The conversion with a mode (41 upper, 42 lower); -1 for another mode or a null text.
VLM_API int32_t lvx_casecvt(int32_t mode, char *text);
// Compares two fixed-width CHAR values by the locale's collation as if blank-padded:
// negative, 0 or positive; a value ends at its first NUL.  *status becomes 0, or -202 (a
// character that cannot be read), -23102 (no memory in the language library) or -1211 (no
// memory for the wide form of a long multibyte value); the result is then 0.
VLM_API int32_t lvx_charcmp(zq_locale *loc, const char *first, int32_t len1,
                            const char *second, int32_t len2, int32_t *status);
// 1 when low <= wc <= high in the current locale's collation, else 0.
VLM_API int32_t lvx_wcinrange(zq_wchar wc, zq_wchar low, zq_wchar high);
// The length of text without its trailing run of blank characters ("blank" and not
// "cntrl" in the locale; ASCII spaces without a locale).  An invalid character stops the
// walk there.
VLM_API int32_t lvx_trimlen(zq_locale *loc, const char *text, int32_t len);
// Translates len bytes through the first (received text) or second (sent text) table of
// the DBAPICODE file and terminates the output (len + 1 bytes).  0, or -1 when the file
// cannot be loaded (recorded in the sqlca with SQLSTATE IX001: -461 unset or not found,
// -33501 not opened, -33502 not a translation file).
VLM_API int32_t apicode_to_client(const char *in, char *out, int32_t len);
VLM_API int32_t apicode_to_server(const char *in, char *out, int32_t len);
}

#endif
