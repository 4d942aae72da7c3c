// What the typed-value files of the value types library share: the internal conversions,
// the type names by extended id, and the money text helpers.
#ifndef CLIENTRT_GENLIB_VALUE_TYPES_H
#define CLIENTRT_GENLIB_VALUE_TYPES_H

#include <cstdint>

#include "typed_value.h"

// Errors of the value conversions.
namespace value_err {
enum : int32_t {
    notcb = -406, blob = -608, realloc = -837, date_range = -1210, notnum = -1213,
    smallint = -1214, integer = -1215, width = -1207, fltrange = -1222, notfinite = -1223,
    decprec = -1226, hostsize = -1235, noconv = -1260, notblob = -1269, opaque = -1821,
    coll = -9602
};
}

// The name of a type word, or for a code without a name of its own the name its extended
// type id gives ("" when neither has one).
const char *rtypxname(int32_t type, int32_t xid);
// The SQL code of a type name, upshifted in place first; -1 for a null or unknown name.
int32_t rtypcode(char *text);

// The value as a double (the caller has seen that it is not NULL); status in toerrno.
double todbl(value *v);
int32_t tomoney(value *v, dec_t *d);
// -406 without a thread block.
int32_t toint8(value *v, vlm_int8_t *out);
int32_t tobool(value *v, char *out);
// Clears *v to a NULL collection or row value of the type.
value *nullcollval(value *v, int32_t type);
// 1 when d is neither NaN nor infinite.
int32_t rdblfinite(double d);

// The floating display precision, read without a data race.
int32_t dbfltprec_now();

// Number text to money text: the front symbol, the number with each numeric decimal
// separator turned into the monetary one, the back symbol; into out of `size` bytes with the
// terminator.  0, or -1207 when it does not fit.
int32_t lvx_numtomoney(const char *num, char *out, int32_t size);
// Money text (its first `len` bytes, or up to its terminator) back to plain number text in
// out of `size` bytes.  0, or -1213 when it does not fit.
int32_t lvx_moneytonum(const char *money, int32_t len, char *out, int32_t size);
// Byte lengths of the front and back currency symbols of the calling thread's locale.
int32_t lvx_monfrontlen();
int32_t lvx_monbacklen();

#endif
