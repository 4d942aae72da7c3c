#include "program.h"
$define STEP 2;
$define LIMIT 7;

static int step(int v)
{
    EXEC SQL select count(*) from t
        where a > 1;
    return v + STEP;
}

int main(void)
{
    int i;
    for (i = 0; i < LIMIT; i = step(i))
        ++counter;
    EXEC SQL commit work;
    printf("%s %d %d\n", GREETING, counter, i);
    return 0;
}
