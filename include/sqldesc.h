/* Dynamic SQL: PREPARE, EXECUTE, EXECUTE IMMEDIATE, DESCRIBE, DECLARE over a prepared
   statement, and the named SQL descriptors of ALLOCATE, DEALLOCATE, GET and SET DESCRIPTOR.
   The statement blocks are those of sqlcursor.h; every call returns the sqlcode unless said
   otherwise, and the plain forms return -1 when the calling thread has no control block. */
#ifndef SQLDESC_H
#define SQLDESC_H

#include <stdint.h>

#include "sqlcursor.h"
#include "sqlda.h"
#include "typed_value.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

struct alltcb;

/* One field request of GET and SET DESCRIPTOR: the host variable (address, C type, length,
   and the qualifier of a DATETIME or INTERVAL host) and the item code in fieldtype.  A GET
   list ends with a fieldtype of 0, a SET list with a hosttype of 0. */
typedef struct _vlm_hostvar {
    char *hostaddr;
    int16_t fieldtype;
    int16_t hosttype;
    int32_t hostlen;
    int16_t qualifier;
    char *btname;
    char *btownername;
    char *cstr;
    void *reserved;
} vlm_hostvar_t;

/* Item codes of GET and SET DESCRIPTOR. */
#define SQLI_DI_COUNT 0
#define SQLI_DI_TYPE 1
#define SQLI_DI_LENGTH 2
#define SQLI_DI_PRECISION 3
#define SQLI_DI_NULLABLE 4
#define SQLI_DI_INDICATOR 5
#define SQLI_DI_DATA 6
#define SQLI_DI_NAME 7
#define SQLI_DI_SCALE 8
#define SQLI_DI_ILENGTH 9
#define SQLI_DI_ITYPE 10
#define SQLI_DI_IDATA 11
#define SQLI_DI_EXTYPEID 12
#define SQLI_DI_EXTYPENAME 13
#define SQLI_DI_EXTYPELENGTH 14
#define SQLI_DI_EXTYPEOWNERLENGTH 15
#define SQLI_DI_EXTYPEOWNERNAME 16
#define SQLI_DI_SOURCETYPE 17
#define SQLI_DI_SOURCEID 18

/* PREPARE of the text as the statement of that name (literals, names, type and position
   are the preprocessor's; coll_flag marks a statement over a collection host variable).
   The statement's block, or null with the sqlcode in the sqlca (-481 for a bad name).  A
   name prepared before is released first.  Under SET DEFERRED_PREPARE nothing is sent: the
   statement goes with its first OPEN or EXECUTE. */
VLM_API vlm_cursor_t *sqli_prep(int32_t version, const char *name, const char *text,
                                void *literals, void *names, int32_t type, int32_t position,
                                int32_t coll_flag);

/* EXECUTE of a prepared statement with its inputs (a descriptor, the SQL descriptor of that
   name, or typed values) and, for a SELECT or EXECUTE PROCEDURE, its outputs; nullcheck
   asks for -467 on a NULL into a host without indicator.  -404 null block, -410 not
   prepared, -469, -254, -765 a cursor is declared over it. */
VLM_API int32_t sqli_exec(int32_t version, vlm_cursor_t *stmt, sqlda *idesc, const char *idesc_name,
                          value *ivals, sqlda *odesc, const char *odesc_name, void *unused,
                          int32_t nullcheck);
VLM_API int32_t sqli_exec_tcb(int32_t version, vlm_cursor_t *stmt, sqlda *idesc,
                              const char *idesc_name, value *ivals, sqlda *odesc,
                              const char *odesc_name, void *unused, int32_t nullcheck,
                              struct alltcb *t);
/* EXECUTE IMMEDIATE of a statement text. */
VLM_API int32_t sqli_exec_immed(const char *text);
VLM_API int32_t sqli_exec_immed_tcb(const char *text, struct alltcb *t);

/* DESCRIBE of a prepared statement into a new sqlda at *out (one block the caller frees;
   its names stay the statement's), or, with out null, into the SQL descriptor of that name.
   0 for a SELECT, else the statement type; -404, -406, -410, -469, -479 descriptor too
   small, -1826 a deferred prepare not sent yet. */
VLM_API int32_t sqli_describe_stmt(int32_t version, vlm_cursor_t *stmt, sqlda **out,
                                   const char *desc_name);
VLM_API int32_t sqli_describe_stmt_tcb(int32_t version, vlm_cursor_t *stmt, sqlda **out,
                                       const char *desc_name, struct alltcb *t);

/* DECLARE of a cursor over a prepared statement with the options of a DECLARE.  -404, -481
   the statement is not prepared, -1828. */
VLM_API int32_t sqli_curs_decl_dynm(int32_t version, vlm_cursor_t *cursor, const char *name,
                                    vlm_cursor_t *stmt, int32_t options, int32_t coll_flag);
VLM_API int32_t sqli_curs_decl_dynm_tcb(int32_t version, vlm_cursor_t *cursor, const char *name,
                                        vlm_cursor_t *stmt, int32_t options, int32_t coll_flag,
                                        struct alltcb *t);

/* ALLOCATE DESCRIPTOR name WITH MAX max: -470, -471, -483, -480, -406. */
VLM_API int32_t sqli_desc_alloc(const char *name, int32_t max);
VLM_API int32_t sqli_desc_alloc_tcb(const char *name, int32_t max, struct alltcb *t);
/* DEALLOCATE DESCRIPTOR name: -471, -469. */
VLM_API int32_t sqli_desc_dealloc(const char *name);
VLM_API int32_t sqli_desc_dealloc_tcb(const char *name, struct alltcb *t);
/* GET and SET DESCRIPTOR of item (1 up to the maximum) or of COUNT (item -1) with the
   request list; xopen exchanges TYPE and ITYPE in X/Open codes. */
VLM_API int32_t sqli_desc_get(int32_t version, const char *name, int32_t item, vlm_hostvar_t *reqs,
                              int32_t xopen);
VLM_API int32_t sqli_desc_get_tcb(int32_t version, const char *name, int32_t item,
                                  vlm_hostvar_t *reqs, int32_t xopen, struct alltcb *t);
VLM_API int32_t sqli_desc_set(int32_t version, const char *name, int32_t item, vlm_hostvar_t *reqs,
                              int32_t xopen);
VLM_API int32_t sqli_desc_set_tcb(int32_t version, const char *name, int32_t item,
                                  vlm_hostvar_t *reqs, int32_t xopen, struct alltcb *t);

VLM_END_DECLS

#endif
