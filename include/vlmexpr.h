/* The expression evaluator: one SQL operator on typed values.  Comparisons, MATCHES and
   LIKE, AND, OR, NOT, IS NULL, the four arithmetic operators and negation, and the date
   functions (day, month, year, weekday, MDY, DATE, EXTEND, CURRENT, UNITS).  Each takes
   operand records and a caller-owned result record (which may be one of the operands) and
   writes the result's type, NULL indicator, precision word or qualifier and value.  Results
   are 0 or a negative error; conversion errors come back as the conversions give them. */
#ifndef VLMEXPR_H
#define VLMEXPR_H

#include <stdint.h>

#include "typed_value.h"
#include "vlmdefs.h"

/* Operator codes of excmp and exescmatch. */
#define EX_OP_EQ '.'
#define EX_OP_NE '/'
#define EX_OP_LE '0'
#define EX_OP_LT '1'
#define EX_OP_GE '2'
#define EX_OP_GT '3'
#define EX_OP_MATCHES '4'
#define EX_OP_NMATCHES '5'
#define EX_OP_LIKE '8'
#define EX_OP_NLIKE '9'

/* Codes of exnull and selectors of exxmdy. */
#define EX_IS_NULL 27
#define EX_IS_NOT_NULL 28
#define EX_DAY 69
#define EX_MONTH 70
#define EX_YEAR 71

VLM_BEGIN_DECLS

/* Compares a and b by operator code op (the codes above; MATCHES and LIKE with the escape
   '\') in the type both convert to: SMALLINT 1 or 0, NULL when an operand is NULL.  CHAR
   values compare blank-padded.  0, or a conversion error (the result then 0); -1266 for
   INTERVALs of year-month and day-time units. */
VLM_API int32_t excmp(int32_t op, value *a, value *b, value *result);
VLM_API int32_t excmpeq(value *a, value *b, value *result);
VLM_API int32_t excmpne(value *a, value *b, value *result);
VLM_API int32_t excmple(value *a, value *b, value *result);
VLM_API int32_t excmplt(value *a, value *b, value *result);
VLM_API int32_t excmpge(value *a, value *b, value *result);
VLM_API int32_t excmpgt(value *a, value *b, value *result);

/* MATCHES ('*', '?', classes in brackets) or LIKE ('%', '_') of a character subject against
   a character pattern with an escape character: SMALLINT 1 or 0 (inverted for the NOT
   forms), NULL when an operand is NULL.  0; -1203 for an operand that is not character data;
   -1278 for a bad escape in ANSI mode (otherwise the thread's bad-escape flag is set); -202
   for a pattern that is not valid text.  A subject that is not valid text does not match. */
VLM_API int32_t exescmatch(int32_t op, value *subject, value *pattern, value *result,
                           int32_t escape);
VLM_API int32_t exescmatches(value *subject, value *pattern, value *result, int32_t escape);
VLM_API int32_t exescnmatches(value *subject, value *pattern, value *result, int32_t escape);
VLM_API int32_t exesclike(value *subject, value *pattern, value *result, int32_t escape);
VLM_API int32_t exescnlike(value *subject, value *pattern, value *result, int32_t escape);

/* Three-valued logic: the operands become SMALLINT truth values in place (cvtosmint); the
   result is SMALLINT, NULL where the logic leaves it unknown.  0.  exnot returns the truth
   value it wrote. */
VLM_API int32_t exand(value *a, value *b, value *result);
VLM_API int32_t exor(value *a, value *b, value *result);
VLM_API int32_t exnot(value *a, value *result);
/* IS NULL (code 27) and IS NOT NULL (28): SMALLINT 1 or 0, never NULL.  0, or -1 for another
   code. */
VLM_API int32_t exnull(value *a, value *result, int32_t code);
VLM_API int32_t exisnull(value *a, value *result);
VLM_API int32_t exnotnull(value *a, value *result);
/* Turns *v in place into a SMALLINT truth value (a NULL keeps its indicator, value 0);
   returns the truth value. */
VLM_API int32_t cvtosmint(value *v);

/* Arithmetic in the type the operands' types choose (DECIMAL for numbers that are not
   floating; MONEY, DATE, DATETIME, INTERVAL where they take part), with the result's
   precision or qualifier of rresultprec.  A NULL operand gives a NULL result.  0; -1202
   division by zero; -1223 a floating result out of range; -1260 DATETIME multiplied or
   divided; -1266 INTERVALs of year-month and day-time units; -1215 day numbers beyond 32
   bits; a conversion error.  On an error the result is NULL. */
VLM_API int32_t exadd(value *a, value *b, value *result);
VLM_API int32_t exsub(value *a, value *b, value *result);
VLM_API int32_t exmul(value *a, value *b, value *result);
VLM_API int32_t exdiv(value *a, value *b, value *result);
/* Negation; the result keeps a's precision word (a DATE gives a negative INTEGER).  0;
   -1266 for a type without negation. */
VLM_API int32_t exneg(value *a, value *result);

/* Day, month or year (selector 69, 70, 71) of a DATE, DATETIME or date text as SMALLINT. */
VLM_API int32_t exxmdy(int32_t selector, value *a, value *result);
VLM_API int32_t exxmdy_d(value *a, value *result);
VLM_API int32_t exxmdy_m(value *a, value *result);
VLM_API int32_t exxmdy_y(value *a, value *result);
/* The value as DATE; returns the conversion status. */
VLM_API int32_t extodate(value *a, value *result);
/* The DATE of a month, day and year. */
VLM_API int32_t exmdy(value *month, value *day, value *year, value *result);
/* The weekday of a date as SMALLINT, 0 for Sunday. */
VLM_API int32_t exwkday(value *a, value *result);
/* A qualifier holder is a value whose integer (v_val.vlng) is the wanted qualifier word.
   exextend: a as DATETIME of the holder's qualifier.  excurrent: the current date and time,
   YEAR TO FRACTION(3) without a holder.  exunits: the number as an INTERVAL count of the
   holder's last unit. */
VLM_API int32_t exextend(value *a, value *holder, value *result);
VLM_API int32_t excurrent(value *holder, value *result);
VLM_API int32_t exunits(value *number, value *holder, value *result);

VLM_END_DECLS

#endif
