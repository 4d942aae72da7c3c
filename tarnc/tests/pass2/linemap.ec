#include "linemap.h"

int linemap_value(void)
{
    EXEC SQL select a,
        b,
        c
      from t;
    return body_undeclared;
}
