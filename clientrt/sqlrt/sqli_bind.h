// Bind values: the input values of a statement in their wire form (type word, the owner and
// type names of an extended type on an object-relational server, indicator, precision word,
// data), written from a host-variable descriptor or from a typed value record with the same
// bytes; the SQ_BIND, SQ_PUEXECUTE and SQ_RET_TYPE writers built on them; and the open
// flags of a client file the server asks for.
#ifndef CLIENTRT_SQLRT_SQLI_BIND_H
#define CLIENTRT_SQLRT_SQLI_BIND_H

#include <cstddef>
#include <cstdint>

#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "typed_value.h"

// Errors of the bind values.
namespace bind_err {
enum : int32_t {
    no_value = -419,       // neither data nor a NULL indicator
    nomem = -406,
    rettype_host = -402,   // an output host variable of the undefined type -1
    too_long = -460,       // a text too long for its 2-byte length
    host_type = -486,      // a COBOL host type outside COBOL mode
    ansi_cut = -1279,      // CHAR or NCHAR cut at 32767 bytes while sqlwarn2 is recorded
    integer = -1215,       // a host long outside the 4-byte range
    smallfloat = -1222,    // non-finite SMALLFLOAT
    flt = -1223            // non-finite FLOAT
};
}

// The longest CHAR or NCHAR text sent.
constexpr int32_t SQLI_BIND_CHAR_MAX = 32767;
// Capability bit: the collection checks of the bind list are skipped.
constexpr uint32_t SQLI_CAP_NOCOLLCHK = 0x200;

// True for a type word of an extended type: a code above 18 other than SQLREFSER8, or the
// distinct bit.
inline bool sqli_extended_type(int32_t word)
{
    const int32_t code = word & 0xFF;
    return (code > 18 && code != 42) || (word & SQLDISTINCT) != 0;
}

// The SQL type a descriptor's sqltype (host or SQL code, flag bits above the low byte)
// travels as, after the floats-as-DECIMAL rule of the connection; -1 for a type without one
// (a COBOL host type).  The type word, with the UDT, collection and locator mappings and the
// client-collection bit, goes to *word, and is written as a short when `write` is set.
int32_t sqli_bind_wiretype(int32_t sqltype, const void *data, int16_t *word, int32_t write,
                           int32_t xid, sqlitcb *s);

// Writes a text: its length (2 bytes, or 4 when both lenform and longlen are set), the
// bytes and a pad byte after an odd length, through the DBAPICODE translation or the
// code-set conversion of the thread.  With `cut` a text over 32767 bytes is cut there
// (-1279 recorded while the connection records sqlwarn2).  0, or the locale error of a
// conversion that failed (the text then goes unconverted; the caller records the error);
// -460 with nothing written for a text longer than its length field.
int32_t sqli_put_chartext(const char *text, int32_t len, int32_t lenform, int32_t longlen,
                          sqlitcb *s, int32_t cut);
// The 4-byte vl_len, vl_len bytes of vl_dat and a pad byte after an odd length.
void sqli_put_varlena(const vlm_Varlena *v, sqlitcb *s);

// One bind value from a descriptor item of host type `type` (its sqltype), with the
// indicator at ind (null: none).  0, or the error recorded (nothing written when the value
// is refused before its first byte: -460, -1215, -419, -486, a collection that cannot be
// materialised (-1814 for no record, -9986, -837), and for a float that
// is not finite or that goes as DECIMAL beyond the DECIMAL's range -1222, -1223, -1200,
// -1201).
int32_t sqli_put_bindvar(sqlvar_struct *item, int32_t type, int16_t *ind, sqlitcb *s);
// One bind value from a value record; with fltdec FLOAT and SMALLFLOAT go as DECIMAL.
// 0, or the error recorded as above.
int32_t sqli_put_bindval(value *v, int32_t fltdec, sqlitcb *s);

// Checks the FLOAT and SMALLFLOAT inputs of a list: -1223 or -1222 recorded and returned
// for the first one that is not finite; 0 (also for a null list).
int32_t sqli_chkfloat(int32_t count, const sqlvar_struct *items, sqlitcb *s);

// SQ_BIND (when kind is SQ_BIND; else the count alone) with `count` values: descriptor
// items (vars) or value records (vals).  The thread's pending TEXT/BYTE count is set to the
// locator and file-name values that are not NULL.  Every value is checked before the first
// byte is written.  0 (nothing written for no list or a count below 1), or the sqlcode.
int32_t _sqs_bind(int32_t kind, int32_t count, sqlvar_struct *vars, value *vals, sqlitcb *s);
// SQ_PUEXECUTE: the id, the count and the values; 0 or the sqlcode (nothing written).
int32_t _sqs_puexecute(int32_t id, int32_t count, value *vals, sqlitcb *s);

// What SQ_RET_TYPE needs of a described column: its type word and whether it is distinct.
struct sqli_rettype_col {
    int32_t type;
    int32_t distinct;
};
// Flags of _sqs_rettype.
enum : int32_t {
    RETTYPE_WRITE = 0x1,
    RETTYPE_FIRST_ONE = 0x4,
    RETTYPE_FILL = 0x8,
    RETTYPE_CHKQUAL = 0x10,
    RETTYPE_DESCRIPTOR = 0x20
};
// SQ_RET_TYPE for `count` output items against the statement's described columns (ncols of
// them in cols), when a pair needs explicit types; *nothing_sent is set when none does.
// With RETTYPE_FILL the statement's return-type list (_SQCrettype, _SQCnrettype entries)
// is filled; _SQCcl_num and the row bookkeeping are set.  0, or the error recorded (-402,
// -406, a qualifier error).
int32_t _sqs_rettype(_vlm_cursor *stmt, int32_t count, sqlvar_struct *items,
                     const sqli_rettype_col *cols, int32_t ncols, int32_t flags,
                     int32_t *nothing_sent, sqlitcb *s);

// The open flags of this platform for the server's flag word of a client file.
int32_t sqli_file_oflags(int32_t mode);

// What the collection library gives the bind values; these hold until it exists.
// Each records and returns its error, or 0.
int32_t sqli_cl_chkbind(int32_t count, const sqlvar_struct *items, sqlitcb *s);
int32_t sqli_cl_chkalloc(int32_t count, const sqlvar_struct *items, sqlitcb *s);
// The type text of a collection or row without a type name (the caller frees it with
// crtv_free), or null.
char *sqli_cl_typename(const vlm_collection_t *c);
// A collection or row value made ready for its image: its changes materialised and its hash
// brought up to date (nothing for a NULL value).  0, or the error (-1814 for no value).
int32_t sqli_cl_presend(vlm_collection_t *c);

#endif
