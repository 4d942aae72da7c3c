// The catalog functions' shared frame: name arguments checked and copied, names and
// patterns written into the generated query as literals, the catalog qualifier, and the
// two-pass text of queries that repeat a part.
#pragma once

#include "stmt.h"

#include <cstddef>
#include <cstdint>
#include <string>

// How cli_cat_arg treats a name argument.
enum cli_cat_kind : int32_t {
    CLI_CAT_IDENTIFIER = 1,   // metadata-ID on: NULL refused, the copy trimmed to its first word
    CLI_CAT_ORDINARY = 2,     // copied unchanged
    CLI_CAT_PATTERN = 3,      // the limit counts the characters without wildcards, quotes and escapes
    CLI_CAT_TYPE_LIST = 4     // SQLTables' type list: copied unchanged
};

// Driver errors of the catalog functions.
constexpr int32_t CLI_E_CAT_LENGTH = 11071;
constexpr int32_t CLI_E_CAT_NULL = 11118;
constexpr int32_t CLI_E_CAT_LIST = 11040;

// Checks one name argument and copies it NUL-terminated into buf (size bytes): 0, or the
// posted error (11118, 11071).  *out is the text to use (NULL for a NULL argument), *out_len
// (when given) its length.
SQLRETURN cli_cat_arg(cli_stmt *stmt, const char *text, int32_t length, int32_t kind, char *buf, int32_t size,
                      int32_t limit, const char **out, int32_t *out_len, int32_t *warn);

// The name arguments as most catalog functions take them: the catalog copied unchanged (an
// identifier under metadata-ID), the owner, the object and the column as patterns (identifiers
// under metadata-ID); the owner counted against owner_limit, the others against the
// connection's identifier limit.  The texts point into the buffers (NULL for a NULL argument).
struct cli_cat_names {
    const char *catalog = nullptr, *owner = nullptr, *object = nullptr, *column = nullptr;
    char cbuf[129], sbuf[67], obuf[257], kbuf[257];
};
// Checks and copies the first count (3 or 4) of the arguments into *out: 0, or the posted
// error of the first refused one.
SQLRETURN cli_cat_names_take(cli_stmt *stmt, bool mid, int32_t owner_limit, int32_t count, const char *catalog,
                             int32_t l1, const char *owner, int32_t l2, const char *object, int32_t l3,
                             const char *column, int32_t l4, cli_cat_names *out, int32_t *warn);

// The first non-blank character of text, with a NUL written at the first blank after it;
// NULL for NULL.
char *cli_cat_trim(char *text);

// A pattern's counted length over n bytes: characters by the client locale, "\" not counted
// but the character it escapes counted, an unescaped "%", "'" or '"' not counted.
int32_t cli_cat_pattern_length(const char *text, int32_t n);

// The owner rule: a name that begins with '"' is the text up to the next '"' (or all of it).
// Writes into out (size bytes, cut to fit); returns out.
char *cli_cat_unquote(const char *name, int32_t n, char *out, int32_t size);

// A table, column or procedure name: the first n bytes copied into out (257 bytes),
// lower-cased unless it begins with '"' while delimited identifiers are on, then unquoted.
// 0, or the posted error of the lower-casing.
SQLRETURN cli_cat_object_name(cli_stmt *stmt, const char *name, int32_t n, char *out, int32_t *warn);

// name as the inside of a single-quoted literal: each quote written twice.
std::string cli_cat_inside(const char *name);
// The owner by the quote rule (cli_cat_unquote into 67 bytes), never folded.
std::string cli_cat_owner(const char *schema);
// That owner as a literal's inside.
std::string cli_cat_owner_inside(const char *schema);
// A table, column or procedure name folded and unquoted (cli_cat_object_name) as a literal's
// inside: false when it cannot be folded (posted).
bool cli_cat_object_inside(cli_stmt *stmt, const char *name, std::string *out, int32_t *warn);

// Whether text may stand as a database qualifier (letters, digits, "_", and one "@" between
// a database and a server name) or, ident set, as an identifier (the same without "@", or a
// delimited identifier).
bool cli_cat_name_allowed(const char *text, bool qualifier);

// A query text built in two passes: the measuring pass counts, the writing pass writes at
// most the measured size.  A text that would pass it is marked over (error 11061), never
// written past its buffer.
struct cli_cat_text {
    char *buf = nullptr;       // none: measuring
    size_t cap = 0;            // the bytes buf holds, its terminator included
    size_t len = 0;
    bool over = false;

    void put(const char *s);
    void put(const char *s, size_t n);
    // s as one literal between quote characters q, each q inside it written twice.
    void literal(const char *s, char q = '\'');
};
// Starts the writing pass over the measured text m with extra bytes more: false (11061
// posted) when the buffer cannot be had.  The caller frees t->buf.
bool cli_cat_text_alloc(cli_stmt *stmt, const cli_cat_text &m, size_t extra, cli_cat_text *t, int32_t *warn);

// The statement's catalog qualifier (258 bytes): empty on a standard-engine server, else the
// catalog argument (when present, allowed as a qualifier: 11071 otherwise) or the
// connection's current database, followed by ":".  percent_absent: a catalog of exactly "%"
// counts as absent.  0, or the posted error.
SQLRETURN cli_cat_qualifier(cli_stmt *stmt, const char *catalog, int32_t length, bool percent_absent, char *out,
                            int32_t *warn);
