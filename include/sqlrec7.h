/* The records of the older runtime interface, as programs built for it lay them out (with
   this platform's pointers), and the services that convert them to the current records and
   back for the compatibility library.  Counts, lengths and flags are 16 bits wide here. */
#ifndef SQLREC7_H
#define SQLREC7_H

#include <stdint.h>

#include "sqlcursor.h"
#include "sqlda.h"
#include "sqldesc.h"
#include "typed_value.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

struct alltcb;

/* The older statement and cursor block: the fields of the current block that it has, in
   this order, with 16-bit counts and sizes; the flags above bit 16 of the current block
   travel in _SQCflags2 (VLM_SQC7_* below). */
typedef struct _vlm_cursor7 {
    struct _vlm_cursor *_SQCcursptr;
    int16_t _SQCstmttype;
    int16_t _SQCsqlid;
    uint16_t _SQCflags;
    int16_t _SQCnfields;
    int16_t _SQCnibind;
    int16_t _SQCnobind;
    int16_t _SQCtcount;
    int16_t _SQCtsize;
    int16_t _SQCtbsize;
    sqlvar_struct *_SQCibind;
    sqlvar_struct *_SQCobind;
    char **_SQCcommand;
    void *_SQCfields;
    void *_SQCstrtab;
    char *_SQCtbuf;
    char *_SQCtuple;
    char *_SQCname;
    sqlda *_SQCsqlda;
    int32_t _SQCfirst;
    int32_t _SQClast;
    void *_SQCapiname;
    int16_t _SQCopen_state;
    char *_SQCdesc_name;
    sqlda *_SQCidesc;
    uint16_t _SQCflags2;
} vlm_cursor7_t;

/* Bits of _SQCflags2 and the current flags they stand for. */
#define VLM_SQC7_REOPTIMIZE 0x1u       /* VLM_SQC_REOPTIMIZE */
#define VLM_SQC7_SERVER_CLOSED 0x2u    /* VLM_SQC_SERVER_CLOSED */
#define VLM_SQC7_CLOSED 0x4u           /* VLM_SQC_CLOSED */
#define VLM_SQC7_PREPARED 0x8u         /* VLM_SQC_PREPARED */
#define VLM_SQC7_AUTOFREED 0x10u       /* VLM_SQC_AUTOFREED */
#define VLM_SQC7_DEFERRED_PREP 0x100u  /* VLM_SQC_DEFERRED_PREP */

typedef struct sqlvar7_struct {
    int16_t sqltype;
    int16_t sqllen;
    char *sqldata;
    int16_t *sqlind;
    char *sqlname;
    char *sqlformat;
    int16_t sqlitype;
    int16_t sqlilen;
    char *sqlidata;
} sqlvar7_struct;

typedef struct sqlda7 {
    int16_t sqld;
    sqlvar7_struct *sqlvar;
    char desc_name[19];
    int16_t desc_occ;
    struct sqlda7 *desc_next;
} sqlda7;

/* A GET or SET DESCRIPTOR field request; a list ends with fieldtype and hosttype both 0. */
typedef struct _vlm_hostvar7 {
    char *hostaddr;
    int16_t fieldtype;
    int16_t hosttype;
    int16_t hostlen;
    int16_t qualifier;
} vlm_hostvar7_t;

typedef struct value7 {
    int16_t v_type;
    int16_t v_ind;
    int16_t v_prec;
    union {
        int32_t vint;
        int32_t vlng;
        float vflo;
        double vdub;
        struct { dec_t vdec; } vdecstruct;
        tblob vtblob;
        void *vptr;
    } v_val;
} value7;

/* The older record of a current cursor, made and registered on first use (kept in
   _SQCcur7) and refreshed from the cursor each time; null without a thread block, for a
   null cursor, or with -406 recorded when memory runs out. */
VLM_API vlm_cursor7_t *service18(vlm_cursor_t *cursor);
/* Ends the use of a converted descriptor: with copy_back the current one is copied into
   the older one; the current item array is freed unless a DECLARE keeps it, then the
   descriptor, and the thread's converted input (input != 0) or output slot is cleared. */
VLM_API void service19(sqlda *current, sqlda7 *older, int32_t input, int32_t copy_back,
                       struct alltcb *t);
/* Ends the use of a converted cursor: the current cursor is copied into the older record
   unless that record went with a freed cursor; with free_it the current cursor is freed. */
VLM_API void service20(vlm_cursor7_t *older, vlm_cursor_t *cursor, int32_t free_it,
                       struct alltcb *t);
/* A new array of count current values converted from the older ones; null with -406
   recorded when memory runs out, null for a null array or a count below 1. */
VLM_API value *service21(const value7 *values, int32_t count, struct alltcb *t);
/* A new current descriptor with its own converted item array (marked converted and kept in
   the thread's input or output slot); null for a null descriptor, null with -406 recorded
   when memory runs out. */
VLM_API sqlda *service22(const sqlda7 *older, int32_t input, struct alltcb *t);
/* The current cursor of an older record: the registered one, or a new zeroed block (*made
   set to 1), filled from the older record; null with -406 recorded when memory runs out,
   null for a null record. */
VLM_API vlm_cursor_t *service23(const vlm_cursor7_t *older, int32_t *made, struct alltcb *t);
/* A new array of count current items converted from the older ones, marked converted and
   kept in the thread's input or output slot; null for none, null with -406 recorded when
   memory runs out. */
VLM_API sqlvar_struct *service24(const sqlvar7_struct *items, int32_t count, int32_t input,
                                 struct alltcb *t);
/* Copies one current item into the older form (sqllen cut to its low 16 bits). */
VLM_API void service25(const sqlvar_struct *current, sqlvar7_struct *older);
/* Copies a current cursor into the older form. */
VLM_API void service26(const vlm_cursor_t *cursor, vlm_cursor7_t *older);
/* Copies a current descriptor into the older form; with allocate the older item array is
   made first (null for 0 items).  0, or -1 with -406 recorded when memory runs out. */
VLM_API int32_t service27(const sqlda *current, sqlda7 *older, int32_t allocate);
/* copyhvar7to9_tcb for the calling thread; -1 without a thread block. */
VLM_API int32_t service28(const vlm_hostvar7_t *list, vlm_hostvar_t **out, int32_t unused);
/* The current cursor registered for an older record, or null. */
VLM_API vlm_cursor_t *service29(const vlm_cursor7_t *older);
/* A new current host-variable list from an older one, ending with an all-zero entry, into
   *out; a null list gives 0 and leaves *out alone.  0, or -1 with -406 recorded. */
VLM_API int32_t copyhvar7to9_tcb(const vlm_hostvar7_t *list, vlm_hostvar_t **out,
                                 int32_t unused, struct alltcb *t);

VLM_END_DECLS

#endif
