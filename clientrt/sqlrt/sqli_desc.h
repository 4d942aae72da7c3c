// The statement description: what the server's SQ_DESCRIBE tells of a prepared statement
// (its type and id, the size of its rows, one description per column and a table of column
// names), read into a statement block together with the row buffer it sizes.
//
// A description is checked whole before the block takes it: counts and sizes that cannot
// be, names outside the name table, columns outside the row.  A description that fails the
// checks records -408 and leaves the block without columns, the rest of the message read
// and dropped, so the next reply is read from its start.
#ifndef CLIENTRT_SQLRT_SQLI_DESC_H
#define CLIENTRT_SQLRT_SQLI_DESC_H

#include <cstdint>

#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"

struct sqli_row_marks;

// One column of a described statement; the block's _SQCfields holds _SQCnfields of them.
struct sqli_coldesc {
    uint16_t cd_nameoff;    // offset of the column's name in _SQCstrtab
    int16_t cd_type;        // SQL type code after the adjustments of the reader
    int32_t cd_start;       // starting offset of the column in the row
    int32_t cd_xid;         // extended type id (0 from a server without extended types)
    int16_t cd_typelen;     // length of cd_typename
    int16_t cd_ownerlen;    // length of cd_ownername
    char *cd_typename;      // owned: extended type name, null when empty
    char *cd_ownername;     // owned: owner of the extended type, null when empty
    int16_t cd_byref;       // pass-by-reference flag
    int16_t cd_align;       // alignment
    int32_t cd_srctype;     // source type of a distinct type
    int32_t cd_length;      // length or qualifier word
    int32_t cd_srclen;      // source length of a distinct type over a built-in type
    int16_t cd_flags;       // SQLI_CD_* below
};

enum : int16_t {
    SQLI_CD_NULLABLE = 0x1,
    SQLI_CD_DISTINCT = 0x2,
    SQLI_CD_DLVARCHAR = 0x4,
    SQLI_CD_DBOOLEAN = 0x8,
    SQLI_CD_DISTINCT_BUILTIN = 0x10,   // a distinct type over a built-in type, carried as UDT
    SQLI_CD_NAMED_UDT = 0x20,          // a named row or UDT
    SQLI_CD_NAMED = 0x40
};

// Reads one SQ_DESCRIBE (its code already read) from the current connection into cursor.
// Failures are recorded in the sqlca: -406, -408, -768 (with parameter "_sqg_desc") or the
// locale error of a name that does not convert; each leaves the block without columns.
void _sqg_desc(_vlm_cursor *cursor, sqlitcb *s);

// Frees the old array of old_count entries (with each entry's texts) and returns a zeroed
// array of new_count, or null (also for a new count of 0 or less).
sqli_coldesc *sqli_coldesc_new(sqli_coldesc *old, int32_t old_count, int32_t new_count,
                               int32_t extended);
// Frees an array of count entries and the texts of its entries.  The texts are freed
// whenever present; extended tells the server form the array came from.  Null does nothing.
void sqli_coldesc_free(sqli_coldesc *fields, int32_t count, int32_t extended);
// Skips count column descriptions of the server form (extended or not) and a name table of
// names_len bytes on the current connection.
void sqli_desc_skip(int32_t count, int32_t extended, int32_t names_len, sqlitcb *s);
// Reads one padded text of a column description into a new NUL-terminated buffer (*text,
// null for an empty text) of *len bytes, translated (DBAPICODE) or converted into the
// client code set.  0; -406 (the text skipped); the thread's locale error (nothing kept).
int32_t sqli_desc_text(int16_t *len, char **text, sqlitcb *s);
// Converts the block's name table of names_len bytes into the client code set and points
// every column at its converted name.  0, or an error (the block unchanged): the thread's
// locale error, -768 without one, -406.
int32_t sqli_desc_convnames(_vlm_cursor *cursor, int32_t names_len, sqlitcb *s);

// The packed size in a row of a column of that SQL type and length word.
int32_t sqli_colpacklen(int32_t type, int32_t length);
// FET_BUF_SIZE read as a decimal number and taken as a signed 16-bit value: a setting of
// 32768 or more turns negative and so never wins a comparison.  0 when unset.
int32_t sqli_fet_buf_size();

// Gives a described SELECT's table entry a fresh row-mark bitmap, not yet valid, for the
// rows a buffer of tbsize bytes holds (4 for rows of no size); -406 recorded when it cannot
// be had (the entry is then without bitmap).
void sqli_desc_rowmarks(sqli_row_marks *marks, int32_t tbsize, int32_t tsize, sqlitcb *s);

// Frees what a description gave a block (columns, name tables, row buffer, row sizes) and
// leaves it without them: the end of a scratch block that a reply may have described.
void sqli_desc_block_free(_vlm_cursor *cursor);

#endif
