/* The generated FETCH loop of the preprocessor's benchmark and the checksum both loops use. */
#ifndef BENCH_TARNC_FETCH_LOOP_H
#define BENCH_TARNC_FETCH_LOOP_H

#ifdef __cplusplus
extern "C" {
#endif

/* One row into the checksum (n is -1 for a NULL). */
static inline unsigned long tfl_mix(unsigned long sum, int k, int v, int n)
{
    return sum * 1000003UL + (unsigned long) k * 31UL + (unsigned long) v * 7UL + (unsigned long) (n + 2);
}

/* DECLARE of the generated cursor on the current connection: its sqlcode. */
int tfl_declare(void);
/* One OPEN, FETCH until 100, CLOSE: the rows read, or -1 on an error. */
long tfl_scan(unsigned long *sum);

#ifdef __cplusplus
}
#endif

#endif
