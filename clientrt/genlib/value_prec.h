// The precision word or qualifier of the result of an operator on two typed values.
#ifndef CLIENTRT_GENLIB_VALUE_PREC_H
#define CLIENTRT_GENLIB_VALUE_PREC_H

#include <cstdint>

// Operator codes of the expression evaluator that the result rules tell apart.
namespace value_op {
enum : int32_t { compare_first = 46, compare_last = 51, add = 58, subtract = 59, multiply = 60,
                 divide = 61 };
}

// The result word of `op` on operands with words a and b and SQL types ta and tb: a
// DATETIME or INTERVAL qualifier word, or a number's (precision << 8) | scale (255
// floating).
int32_t rresultprec(int32_t a, int32_t b, int32_t op, int32_t ta, int32_t tb);

#endif
