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

struct sqlitcb;
struct alltcb;

/* One item of a GET DIAGNOSTICS list (32 bytes; a list ends with item code 0): the host
   variable, what to put into it, and its C host type and length. */
typedef struct sqli_diag_item {
    void *hostaddr;
    int16_t itemcode;     /* SQLI_DIAG_* below */
    int16_t hosttype;     /* a C host type code (sqltypes.h) */
    int32_t hostlen;      /* bytes of a character variable */
    char reserved[16];
} sqli_diag_item;

/* Statement items (exception number -1). */
#define SQLI_DIAG_NUMBER 1            /* exceptions recorded (int) */
#define SQLI_DIAG_MORE 2              /* always "N" */
#define SQLI_DIAG_ROW_COUNT 8         /* rows processed: sqlerrd[2] (int) */
/* Exception items. */
#define SQLI_DIAG_RETURNED_SQLSTATE 3
#define SQLI_DIAG_CLASS_ORIGIN 4
#define SQLI_DIAG_SUBCLASS_ORIGIN 5
#define SQLI_DIAG_MESSAGE_TEXT 6
#define SQLI_DIAG_MESSAGE_LENGTH 7    /* int */
#define SQLI_DIAG_SERVER_NAME 9
#define SQLI_DIAG_CONNECTION_NAME 10
#define SQLI_DIAG_VELMORTA_SQLCODE 11 /* long */

VLM_BEGIN_DECLS

/* The calling thread's sqlca; a process-wide record whose sqlcode is -406 when the thread
   has no control block. */
VLM_API sqlca_s *fnsqlca(void);
/* The calling thread's sqlcode cell; -406 without a control block. */
VLM_API int32_t *fnsqlcode(void);
/* The calling thread's SQLSTATE text; "S1001" without a control block. */
VLM_API char *fnsqlstate(void);

/* Records `code` as the calling thread's status: sqlcode, SQLSTATE and a diagnostics
   record; 0 right after a clear records nothing.  Nothing without a control block. */
VLM_API void _iqseterr(int32_t code);
VLM_API void _iqseterr_tcb(int32_t code, struct alltcb *t);
/* _iqseterr of an error number of the older numbering (the number minus 400). */
VLM_API void _sqseterr(int32_t code);
/* Clears the status of the SQL block before a statement; the sqlcode afterwards (0, or -439
   when earlier replies are still unread); -1 for a null block. */
VLM_API int32_t _sqclrca(struct sqlitcb *s);
/* The calling thread's 500-byte buffer of the last server error's parameter text; null
   without a control block. */
VLM_API char *vlm_get_msg_param(void);
/* GET DIAGNOSTICS: fills the listed host variables from the statement information
   (exception -1) or from exception record `exception` (from 1).  The sqlcode of the
   statement it reports on, which it leaves as it is; -1 without a control block, or with
   -489 and SQLSTATE "IX001" recorded for an exception number outside the records or a
   statement item it does not know.  `version` is accepted and not interpreted. */
VLM_API int32_t sqli_diag_get(int32_t version, sqli_diag_item *items, int32_t exception);
VLM_API int32_t sqli_diag_get_tcb(int32_t version, sqli_diag_item *items, int32_t exception,
                                  struct alltcb *t);

VLM_END_DECLS

#endif
