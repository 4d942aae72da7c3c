// Packed server forms of typed values and the conversion of host variables on their way to
// and from the server: what the statement runtime calls for every fetched column and every
// parameter it sends.
#ifndef CLIENTRT_GENLIB_PACKED_FORMS_H
#define CLIENTRT_GENLIB_PACKED_FORMS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rt_records.h"
#include "sqlda.h"
#include "typed_value.h"

// Errors of the packed forms and the host-variable conversion.
namespace packed_err {
enum : int32_t {
    bad_row = -408,        // a length in packed data reaches beyond the bytes present
    cannot_send = -415,    // a host variable cannot be converted for sending
    ind_fit = -456,        // an indicator value does not fit its variable
    host_type = -486,      // host type -1, or a COBOL type outside COBOL mode
    not_null = -1225,      // NULL (or an empty CHAR) into a column that refuses NULL
    ansi_cut = -1279,      // text would be cut in an ANSI-compliant database
    no_form = -1285        // the type has no packed form
};
}

// The longest LVARCHAR text packed from a source that is not LVARCHAR.
inline constexpr int32_t lvarchar_pack_max = 2048;
// Bytes of the variable form's head: the NULL flag and the 4-byte length.
inline constexpr int32_t vardata_head = 5;
// Bytes of a blob descriptor's image.
inline constexpr int32_t tblob_image_size = 56;

// rvaldata, rdataval, rdatastr, _sqhostval, _sqvalhost and _sqindhost: typed_value.h.

// Bytes of the packed DECIMAL form for precision (or qualifier digit count) w >> 8.
inline int32_t packed_decimal_bytes(int32_t w) { return (((w >> 8) & 0xFF) + (w & 1) + 3) / 2; }
// The low 16 bits of x, big-endian.
inline void packed_put_short(int32_t x, char *out)
{
    out[0] = static_cast<char>(static_cast<uint32_t>(x) >> 8);
    out[1] = static_cast<char>(x);
}

// x as 4 big-endian bytes, as stlong writes them, in one store.
inline void packed_put_long(int32_t x, char *out)
{
    auto be = static_cast<uint32_t>(x);
    if constexpr (std::endian::native == std::endian::little)
        be = __builtin_bswap32(be);
    std::memcpy(out, &be, 4);
}
// The 4 big-endian bytes at p, as ldlong reads them, in one load.
inline int32_t packed_get_long(const char *p)
{
    uint32_t be;
    std::memcpy(&be, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        be = __builtin_bswap32(be);
    return static_cast<int32_t>(be);
}

// A VARCHAR field of len bytes of text (at most 255): the length byte and the bytes, then,
// when the field has a fixed width, NULs to `width` bytes of text.  The bytes the field takes
// up to its text's end (the length byte and len).
inline int32_t packed_put_varchar(const char *text, size_t len, size_t width, bool fixed_width, char *out)
{
    *reinterpret_cast<unsigned char *>(out) = static_cast<unsigned char>(len);
    std::memcpy(out + 1, text, len);
    if (fixed_width)
        std::memset(out + 1 + len, 0, width - len);
    return static_cast<int32_t>(len) + 1;
}

// n bytes of c at p.  The fills of packed fields are short: overlapping word stores beat
// a call, and the string instructions a bounded memset becomes.
inline void packed_fill(char *p, char c, size_t n)
{
    if (n > 32) {
        std::memset(p, c, n);
        return;
    }
    const uint64_t w = 0x0101010101010101u * static_cast<unsigned char>(c);
    if (n >= 8) {
        // Written out rather than as a loop, which the compiler turns back into a memset.
        std::memcpy(p, &w, 8);
        if (n > 16)
            std::memcpy(p + 8, &w, 8);
        if (n > 24)
            std::memcpy(p + 16, &w, 8);
        std::memcpy(p + n - 8, &w, 8);
    } else if (n >= 4) {
        const auto h = static_cast<uint32_t>(w);
        std::memcpy(p, &h, 4);
        std::memcpy(p + n - 4, &h, 4);
    } else if (n >= 2) {
        // Not a loop either: the compiler makes a call of memset of one.
        const auto h = static_cast<uint16_t>(w);
        std::memcpy(p, &h, 2);
        std::memcpy(p + n - 2, &h, 2);
    } else if (n == 1) {
        p[0] = c;
    }
}

// n bytes from src to dst (not overlapping).  Short texts are copied in overlapping word
// moves; a memcpy whose length the compiler knows to be bounded becomes a string move that
// costs more than such a text takes.
inline void packed_copy(char *dst, const char *src, size_t n)
{
    if (n > 32) {
        std::memcpy(dst, src, n);
        return;
    }
    if (n >= 16) {
        char a[16], b[16];
        std::memcpy(a, src, 16);
        std::memcpy(b, src + n - 16, 16);
        std::memcpy(dst, a, 16);
        std::memcpy(dst + n - 16, b, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n >= 2) {
        uint16_t a, b;
        std::memcpy(&a, src, 2);
        std::memcpy(&b, src + n - 2, 2);
        std::memcpy(dst, &a, 2);
        std::memcpy(dst + n - 2, &b, 2);
    } else if (n == 1) {
        dst[0] = src[0];
    }
}

// The longest prefix of the first `len` bytes of a text, at most `limit` bytes, that ends
// on a whole character of the client locale (`limit` itself in a single-byte locale).
int32_t mb_whole_prefix(const char *p, int32_t len, int32_t limit);

// The variable form: the NULL flag byte (1 NULL), the 4-byte big-endian length, the bytes
// (none for a NULL).
void stvardata(char *out, const char *bytes, int32_t len, int32_t isnull);

// Loads one packed item from at most `avail` bytes at p: as rdataval, but every length read
// from the data is checked against the bytes present.  *used (when given) gets the bytes
// the item takes: its fixed size, or for VARCHAR the length byte and the data it holds (with
// `varchar_actual` clear, the column's full width 1 + (n & 0xFF)), for the variable form
// its head and data, for a collection its length word and image.  packed_err::bad_row when
// the item reaches beyond `avail`; otherwise 0 or the load's error.
int32_t packed_load(const char *p, size_t avail, int32_t t, int32_t n, value *v, size_t *used,
                    int32_t varchar_actual);

// One column of a packed row: its type word and length word.
struct packed_column {
    int32_t type;
    int32_t len;
};
// Loads the `count` columns of one packed row of `row_len` bytes into out[0..count), column
// after column.  0; packed_err::bad_row when a column reaches beyond the row (the values
// before it are loaded); or the first column's load error.
int32_t packed_row_load(const char *row, size_t row_len, const packed_column *cols,
                        int32_t count, value *out, int32_t varchar_actual);

// Host variables.
int32_t _sqhostval_tcb(sqlvar_struct *s, value *v, alltcb *t);
int32_t _sqvalhost_tcb(value *v, sqlvar_struct *s, int16_t *ind, alltcb *t);
// Reads an indicator variable of any host type as a 16-bit indicator into *out (untouched
// for a length of 0).  0.
int32_t _sqhostind(int32_t type, void *obj, int32_t len, int16_t *out);
int32_t _sqhostind_tcb(int32_t type, void *obj, int32_t len, int16_t *out, alltcb *t);
// One host variable converted into another (GET and SET DESCRIPTOR, GET DIAGNOSTICS); 0 or
// the error, also recorded in the sqlca.
int32_t _sqhosthost_tcb(void *src, int32_t src_type, int32_t src_len, void *dst,
                        int32_t dst_type, int32_t dst_len, alltcb *t);
// A host variable written as packed data of type word pt and length word pn; `empty` makes
// a NULL text a present empty one.  0 or the error, also recorded in the sqlca.
int32_t _sqhostdata(void *obj, int32_t type, int32_t len, char *out, int32_t pt, int32_t pn,
                    int32_t empty);
// One input variable of an insert or a statement execution written as packed data for a
// column of type word ct and length word cl; df, dt and dl are the described-length flag,
// type and length.  0; the sqlcode of a text-fit or precision error (recorded in the sqlca);
// or -1 after reporting any other error (through the insert cursor when one is given, else
// in the sqlca).
int32_t _sqhostpack(void *cursor, sqlvar_struct *s, char *out, int32_t ct, int32_t cl, alltcb *t,
                    int32_t df, int32_t dt, int32_t dl);
// Packs a value for a column, as its own type where the column's type cannot take it.
int32_t _sqvalpack(value *v, char *out, int32_t ct, int32_t cl, int32_t df, int32_t dt,
                   int32_t dl, int32_t hl, alltcb *t);
// The packed size in bytes of a value of SQL type t (length n, precision or qualifier word
// w) and, in *out, the length word to pack it with.
int32_t rtyppacklen(int32_t df, int32_t dt, int32_t t, int32_t dl, int32_t n, int32_t w,
                    int32_t *out);
// Fits a text of n bytes to a width: *fitted gets n, or the width cut back to whole
// characters.  0, or the sqlcode of -1279 (recorded) on an ANSI-compliant connection.
int32_t _sqtextfit(const char *p, int32_t n, int32_t width, int32_t *fitted, alltcb *t);

// The number of ? parameter markers outside quoted strings and comments.
int32_t sqtxt_nqmarks(const char *text);
// The sum over the pieces up to the null entry.
int32_t sqtxt_nqmarks_all(const char *const *pieces);

#endif
