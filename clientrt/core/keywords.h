// Reserved words and SQL keywords.
#ifndef CLIENTRT_CORE_KEYWORDS_H
#define CLIENTRT_CORE_KEYWORDS_H

#include <cstdint>
#include <span>

#include "vlmdefs.h"
#include "vlmtext.h"

// A row of the keyword table.
struct sql_keyword {
    const char *word;   // lower case
    int16_t reserved;   // 1 for a reserved word
    int16_t spare;      // not read by the lookup
};

// The lists as the lookups search them (sorted by byte value).
std::span<const char *const> reserved_word_list();
std::span<const sql_keyword> keyword_list();

// a_kwcheck (vlmtext.h) lower-cases the word in the client locale; a null word and one of
// 256 bytes or more are no reserved words.
extern "C" {
// The row index of the word in the keyword table (letters in either case), its reserved
// flag in *reserved; -1 with *reserved 0 when it is not a keyword.
VLM_API int32_t sql_kwlookup(const char *word, int16_t *reserved);
}

#endif
