/*
 * Counts the passes for i = 0, 2, 4, 6, then prints "counted 4 8".
 */
#include "program.h"
#define STEP 2
#define LIMIT 7

static int step(int v)
{
    return v + STEP;
}

int main(void)
{
    int i;
    for (i = 0; i < LIMIT; i = step(i))
        ++counter;
    printf("%s %d %d\n", GREETING, counter, i);
    return 0;
}
