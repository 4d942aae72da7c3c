/* DECIMAL and MONEY values. */
#ifndef DECIMAL_H
#define DECIMAL_H

#include <stdint.h>

#include "vlmdefs.h"

#define DECSIZE 16

/* A DECIMAL value: base-100 digits, most significant first. */
typedef struct decimal {
    int16_t dec_exp;        /* exponent in base-100 digits */
    int16_t dec_pos;        /* 1 positive or zero, 0 negative, -1 NULL */
    int16_t dec_ndgts;      /* digits in use, 0..16 */
    char dec_dgts[DECSIZE]; /* digits 0..99 */
} dec_t;

#endif
