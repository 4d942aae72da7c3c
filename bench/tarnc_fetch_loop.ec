/* The FETCH loop as the preprocessor writes it, for the benchmark that compares it with the
   same loop written by hand over the runtime calls (tarnc_fetch_bench.cpp).  The cursor is
   declared once; each scan opens it, fetches every row into three variables (one with an
   indicator) until 100, adds each row to a checksum and closes it. */
#include "tarnc_fetch_loop.h"

EXEC SQL BEGIN DECLARE SECTION;
int tfl_k;
int tfl_v;
int tfl_n;
short tfl_ni;
EXEC SQL END DECLARE SECTION;

int tfl_declare(void)
{
    EXEC SQL DECLARE gen_scan CURSOR FOR SELECT k, v, n FROM scan;
    return (int) SQLCODE;
}

long tfl_scan(unsigned long *sum)
{
    long rows = 0;
    EXEC SQL OPEN gen_scan;
    if (SQLCODE != 0)
        return -1;
    for (;;) {
        EXEC SQL FETCH gen_scan INTO :tfl_k, :tfl_v, :tfl_n:tfl_ni;
        if (SQLCODE != 0)
            break;
        *sum = tfl_mix(*sum, tfl_k, tfl_v, tfl_ni < 0 ? -1 : tfl_n);
        ++rows;
    }
    if (SQLCODE != 100) {
        EXEC SQL CLOSE gen_scan;
        return -1;
    }
    EXEC SQL CLOSE gen_scan;
    return rows;
}
