// What the expression evaluator's files share: the type classes, the choice of the type an
// operator computes in, and the writing of result records.
#ifndef CLIENTRT_GENLIB_EXPR_EVAL_H
#define CLIENTRT_GENLIB_EXPR_EVAL_H

#include <cstdint>

#include "typed_value.h"

// Internal operator codes beside the comparison characters.
namespace ex_code {
enum : int32_t { neg = 26, isnull = 27, notnull = 28, compare = 46, add = 58, sub = 59,
                 mul = 60, div = 61, day = 69, month = 70, year = 71 };
}

// One bit per class of SQL type; SMALLFLOAT carries the FLOAT bit too.
namespace ex_class {
enum : int32_t { chr = 0x1, smallint = 0x2, integer = 0x4, flt = 0x8, money = 0x10,
                 date = 0x20, decimal = 0x40, datetime = 0x80, interval = 0x100,
                 smallflt = 0x208, nchar = 0x400, int8 = 0x800 };
}

int32_t ex_class_of(int32_t type);
// The SQL type an operator (an internal code above; comparisons as ex_code::compare)
// computes in for operands of types ta and tb.
int32_t ex_resulttype(int32_t ta, int32_t tb, int32_t op);

// Writes a SMALLINT truth value (or its NULL) into r: only the fields a SMALLINT is read
// by.  Inline, as it is on the path of every comparison.
inline void ex_set_smallint(value *r, int32_t v, bool null)
{
    r->v_xid = 0;
    r->v_type = vlm_sql::SQLSMALLINT;
    r->v_prec = VALUE_PREC_SMALLINT;
    r->v_ind = null ? -1 : 0;
    r->v_val.vint = null ? 0 : v;
}
// Writes the NULL of type t with precision word q into r.
void ex_set_null(value *r, int32_t t, int32_t q);

inline bool ex_is_null(const value *v) { return v->v_ind < 0; }
inline int32_t ex_code_of(const value *v) { return v->v_type & 0xFF; }

// An INTERVAL qualifier that runs from YEAR or MONTH into DAY or later.
bool ex_mixed_interval(int32_t q);

#endif
