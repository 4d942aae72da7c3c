/* Declarations whose entries are compared with what gcc makes of the written declarations:
   the probe the test writes asserts each variable's type, string length and pointer depth. */
EXEC SQL BEGIN DECLARE SECTION;
typedef char label_t[12];
EXEC SQL END DECLARE SECTION;

void shapes(void)
{
    EXEC SQL BEGIN DECLARE SECTION;
    char a[10];
    char b[4][21];
    char *c;
    int d[5];
    long **e;
    short f;
    double g[3];
    char **h[2];
    float *i[4][2];
    int *j, k[7], **l;
    label_t m;
    EXEC SQL END DECLARE SECTION;
#include "probe.h"
}
