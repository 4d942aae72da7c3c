// The conversion of one packed row of the row buffer into the application's host variables:
// what FETCH, a singleton SELECT and the outputs of a procedure call each run on the row
// they deliver, with the host-variable sizes and the code-set conversion of text into a
// host buffer that it uses.
#ifndef CLIENTRT_SQLRT_SQLI_ROW_CONV_H
#define CLIENTRT_SQLRT_SQLI_ROW_CONV_H

#include <cstdint>

#include "sqlda.h"
#include "sqltypes.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "zq_conv.h"

// Flags of a row conversion.
enum : int32_t {
    SQLI_ROW_COUNTS_DIFFER = 0x1,   // set by the conversion itself: hosts and columns differ
    SQLI_ROW_NAMED = 0x2,           // output through a named SQL descriptor
    SQLI_ROW_NULLCHECK = 0x4,       // a NULL into a host without indicator is -467
    SQLI_ROW_ARRAY = 0x8,           // fetch-array mode
    SQLI_ROW_ARRAY_NEXT = 0x10,     // fetch-array mode, not the batch's first row
    SQLI_ROW_GENERAL = 0x20         // every column through the general conversion, none read
                                    // straight from the row (what the direct pairings must match)
};

// Errors the row conversion records itself; the value conversions add theirs.
enum : int32_t {
    ROW_E_NODATA = -402,      // a host variable without data pointer
    ROW_E_NOMEM = -406,
    ROW_E_BADROW = -408,      // a column reaches past the end of its row
    ROW_E_NOIND = -467,       // NULL into a host without indicator under the NULL check
    ROW_E_COUNT = -485,       // (ANSI database) host and column counts differ
    ROW_E_HOSTTYPE = -486,    // a host type this conversion does not take, or no host size
    ROW_E_BLOB = -608,        // a BYTE or TEXT column into a host that is not a locator
    ROW_E_COLLTYPE = -1818,   // a collection or row host of another kind or type than its column
    ROW_E_RETTYPE = -1820,    // the host does not match the type negotiated for it
    ROW_E_SMALL = -1821       // a host buffer too small for a binary value
};

// Converts the row at cursor->_SQCtuple into the host variables: the items of out when out
// is given, else the `count` items at `items`.  Each column is read only inside its row
// (the current row's size for rows of variable size, else _SQCtsize, never past the row
// buffer), column after column by its packed size.  With a host count that differs from the
// column count the smaller one is converted, sqlwarn3 and sqlwarn0 are set, warning 01I09
// is added, and an ANSI-compliant database records -485 at the end.  A cut value sets
// sqlwarn1 and sqlwarn0 and adds 01004; its indicator is the value's length (at most
// 32767).  Indicators go to the item's indicator pointer, else through its indicator
// variable.  Everything is reported in the thread's status; returns the error recorded
// (negative), or 0.  The first error stops the conversion.  A host still has to match
// the type negotiated for it (sqli_rettype_match, else -1820).  The variable-length and
// boolean forms go into their own hosts, built-in columns into lvarchar hosts as text, and
// LVARCHAR columns into other hosts as CHAR text.  An opaque binary or BOOLEAN column meets
// any other host in that host's type, which the server sends it in: its extent in the row
// is the packed size of that type at the host's length, and a DATETIME or INTERVAL host's
// qualifier and length are reconciled (one of them 0 takes the other; two that differ are
// -1820).  A collection or row column is loaded from its image into a collection or row
// host of its kind (-1818 for another host or a value of another type than the host
// declares, -408 for an image that does not read); other columns into collection and row
// hosts, and opaque columns into COBOL items, are not converted here (-486).  The data of a BYTE or
// TEXT column is asked for
// from the server as the column is reached, into its locator or named file; into any other
// host it is -608, and in fetch-array mode it is passed over.
int32_t sqli_row_to_host(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out,
                         int32_t flags, sqlitcb *s);

// The host code of an output item: the low byte of its type word, or -1 for an item
// whose type is not set (a negative word).  A client collection host carries the flag
// 0x8000, which makes its 16-bit word negative: it is the collection host all the same.
inline int32_t sqli_row_host_code(int16_t sqltype)
{
    const auto t = static_cast<uint16_t>(sqltype);
    if ((t & 0xFF) == CCOLLECTIONTYPE && (t & SQLCLIENTCOLLECTION) != 0)
        return CCOLLECTIONTYPE;
    return sqltype < 0 ? -1 : t & 0xFF;
}

struct sqli_xlat;

// The rows of one fetch array share their columns and host items: the pairings read
// straight from the row's bytes (numbers into their own hosts, VARCHAR into char hosts)
// are decided once for the batch, each column with the checks sqli_row_to_host makes of
// it, and every other column takes the general conversion row after row.
struct sqli_row_plan {
    static constexpr int32_t max_columns = 64;
    struct column {
        uint8_t kind;    // 0: the general conversion
        int32_t host;    // the host's type code
        int32_t need;    // a number's packed size
        int32_t hsize;   // the host variable's size, its indicator's: a row's step
        int32_t isize;
    };
    int32_t n = 0;   // columns decided; 0 when the batch takes the general conversion
    // What the rows of the batch share besides their pairings, taken when the plan is made:
    // the connection's VARCHAR form, the thread's blank-strings setting, the DBAPICODE
    // translation and the server-to-client code-set conversion.
    bool direct = false;          // every column read straight from the row
    bool pad_varchar = false;
    bool blank_strings = false;
    const sqli_xlat *xlat = nullptr;
    zq_cv_handle *cv = nullptr;
    column cols[max_columns];
};

// Decides the plan of a fetch array's rows into the `count` items at `items` (flags as for
// sqli_row_to_host, fetch-array mode), with the host items, the connection and the
// thread's settings as they stand at the batch's first row.  A batch with TEXT or BYTE
// columns, or more columns than a plan holds, gets none.
void sqli_row_plan_make(const _vlm_cursor *cursor, int32_t count, const sqlvar_struct *items, int32_t flags,
                        sqlitcb *s, sqli_row_plan *plan);

// sqli_row_to_host of one row of that batch through its plan: the same results, errors and
// warnings.
int32_t sqli_row_to_host_planned(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, int32_t flags,
                                 const sqli_row_plan &plan, sqlitcb *s);

// The pairings of a cursor's one-row fetches, kept from one row to the next: each column's
// pairing decided as sqli_row_to_host decides it, with what that decision read of the
// column, its host item and its negotiated entry.  All zeros is an empty one.
struct sqli_row_kept {
    // Two words, each compared whole: the column's and the host's type words with the
    // marks (1: the host has a data pointer; 2: its entry asks for the full check), and the
    // column's length word with the host's length.
    struct key {
        uint64_t types;     // coltype | hosttype << 16 | marks << 32
        uint64_t lengths;   // collen | hostlen << 32
    };
    int32_t n;             // columns kept; 0 none
    bool blank_strings;    // the thread's blank-strings setting they were decided with
    bool direct;           // every column read straight from the row
    key keys[sqli_row_plan::max_columns];
    sqli_row_plan::column cols[sqli_row_plan::max_columns];
};

// sqli_row_to_host of one row outside fetch arrays (flags without SQLI_ROW_ARRAY and
// SQLI_ROW_GENERAL), with the pairings in *kept when the cursor's description, its
// negotiated entries, the host items and the blank-strings setting are still what they were
// decided with, else decided again and kept.  Rows with TEXT or BYTE columns, or more
// columns than a plan holds, or host and column counts that differ, keep none.  The same
// results, errors and warnings as sqli_row_to_host.  kept may be null.  *through_kept is set
// when the row went through kept pairings: then no exchange with the server ran for it.
int32_t sqli_row_to_host_kept(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out,
                              int32_t flags, sqli_row_kept *kept, bool *through_kept, sqlitcb *s);

// The size in bytes of a host variable of that type and length: the length for the text
// types (SQL 0, 13, 15, 16; C char, fixchar, string, varchar and file), else the size the
// value library gives the host object (the C type's own width: an int 4 bytes, a long 8).
int32_t sqli_hostsize(int32_t type, int32_t length);

// Converts len bytes of text at src with the handle cv into dst (size bytes).  When dst
// fills first, *cut gets the number of source bytes left (at most 32767) and the conversion
// counts as done; otherwise *cut is 0.  The rest of dst is then filled with pad, or, for a
// pad of 0, one NUL is written when room is left.  Returns the converted bytes (without the
// fill).  A failure records the locale error (-23103 for a character that cannot be
// converted, -23113 for any other failure), sets it as the thread's locale error and
// returns -1.  A null handle copies.
int32_t sqli_conv_text(zq_cv_handle *cv, const char *src, int32_t len, char *dst, int32_t size,
                       int32_t *cut, char pad, sqlitcb *s);

// The header of a variable-length or boolean wire form: a flag byte (bit 0 NULL) and a
// 4-byte big-endian data length.
constexpr int32_t SQLI_UDT_HEADER = 5;

// How text from the server reaches a host: the code-set conversion, or the DBAPICODE
// translation, or neither (a copy).
struct sqli_text_in {
    zq_cv_handle *cv;
    const sqli_xlat *xlat;
};

// Grows an lvarchar host's buffer to need bytes (checked against the largest size): the
// item's own buffer reallocated when the runtime owns it (sqlflags 0x80), else a new one
// that the runtime owns from then on; the host length becomes at least need.  0, or -406
// recorded.
int32_t sqli_host_grow(sqlvar_struct &h, int64_t need, sqlitcb *s);

// Converts the wire form at form (len bytes: the header and the data, checked against len
// before the data is read) into h, a host of type host (SQL or C code of the fixed-binary,
// lvarchar, var-binary, lvarchar-pointer and boolean hosts).  alloc: the runtime grows an
// lvarchar host's buffer to the value.  0 with *ind set (-1 NULL, the value's length when
// cut), or the error recorded: -1821 a fixed or caller-owned buffer too small, -406.
int32_t sqli_udt_to_host(const char *form, int32_t len, int32_t host, sqlvar_struct &h, bool alloc,
                         const sqli_text_in &in, int32_t *ind, sqlitcb *s);

// Whether host item h is still of the type negotiated for it (entry r of the cursor's
// negotiated list, one that asks for the check): the same wire type word, the same type and
// owner names for types beyond the built-in ones, and the same length, except where the
// runtime sizes the host itself (alloc), for BYTE and TEXT, a text host one longer than a
// length announced without its terminator, and VARCHAR hosts of 256 bytes and more
// announced as 255.
bool sqli_rettype_check(const sqlvar_struct &r, const sqlvar_struct &h, bool alloc, sqlitcb *s);

// Whether host item h, paired with a column of type coltype, still matches its entry r of
// the cursor's negotiated list.  An entry that asks for the check goes through
// sqli_rettype_check.  One that does not is a mismatch for the pairings that need it: a
// variable-length or boolean host (save for an lvarchar host taking a built-in or LVARCHAR
// column as text), an opaque binary or BOOLEAN column into any other host but a COBOL item,
// and a collection or row host.
bool sqli_rettype_match(const sqlvar_struct &r, const sqlvar_struct &h, int32_t coltype, bool alloc,
                        sqlitcb *s);

// Column index of the cursor's current row: *p its first byte and the bytes it takes, or
// -1 when the row does not hold it whole.
int32_t sqli_row_column_at(const _vlm_cursor *cursor, int32_t index, const char **p, sqlitcb *s);

#endif
