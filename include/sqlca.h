/* The SQL status area: every interface of the runtime reports through it. */
#ifndef SQLCA_H
#define SQLCA_H

#include <stdint.h>

#include "vlmdefs.h"

typedef struct sqlca_s {
    int32_t sqlcode;      /* 0 success, 100 no more rows, negative: an error number */
    char sqlerrm[72];     /* message parameters, NUL-terminated */
    char sqlerrp[8];
    int32_t sqlerrd[6];   /* counters */
    struct {
        char sqlwarn0;    /* 'W' when any other flag is set */
        char sqlwarn1;
        char sqlwarn2;
        char sqlwarn3;
        char sqlwarn4;
        char sqlwarn5;
        char sqlwarn6;
        char sqlwarn7;
    } sqlwarn;
} sqlca_s;

VLM_BEGIN_DECLS

/* The calling thread's sqlca; a process-wide record whose sqlcode is -406 when the thread
   has no control block. */
VLM_API sqlca_s *fnsqlca(void);
/* The calling thread's sqlcode cell; -406 without a control block. */
VLM_API int32_t *fnsqlcode(void);
/* The calling thread's SQLSTATE text; "S1001" without a control block. */
VLM_API char *fnsqlstate(void);

VLM_END_DECLS

#endif
