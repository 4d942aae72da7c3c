/* A small program over the client runtime: it replaces the runtime's allocator, starts
   several threads that each get their control block, and shows what the runtime reports. */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

#include "sqlhdr.h"

static atomic_long live_blocks;

static void *counting_malloc(size_t n)
{
    void *p = malloc(n);
    if (p != NULL)
        atomic_fetch_add(&live_blocks, 1);
    return p;
}

static void counting_free(void *p)
{
    if (p != NULL)
        atomic_fetch_sub(&live_blocks, 1);
    free(p);
}

static void *worker(void *arg)
{
    int n = (int)(long)arg;
    void *root = CheckAlltcbInit();
    sqlca_s *ca = fnsqlca();
    printf("thread %d: control block %s, sqlcode %d, SQLSTATE \"%s\"\n", n,
           root != NULL ? "ready" : "missing", (int)ca->sqlcode, fnsqlstate());
    return NULL;
}

int main(void)
{
    /* Slots 32 and 21 of the C-runtime table are malloc and free. */
    _velmcexp(32, (void *)counting_malloc, 0);
    _velmcexp(21, (void *)counting_free, 0);

    printf("main: toerrno %d, fork flag %d\n", (int)fntoerrno(), (int)fnforkflag());
    pthread_t t[3];
    for (long i = 0; i < 3; ++i)
        pthread_create(&t[i], NULL, worker, (void *)(i + 1));
    for (int i = 0; i < 3; ++i)
        pthread_join(t[i], NULL);
    printf("after the threads ended: %ld runtime allocations live (the main thread's block)\n",
           (long)atomic_load(&live_blocks));
    return 0;
}
