/* The statement and cursor block of embedded SQL (`vlm_cursor_t` of generated code, which
   declares it zero-filled) and the cursor statements that work on it.  The runtime keeps
   the blocks of named statements and cursors in the connection's statement table; the
   fields keep the names and the order generated code knows them by. */
#ifndef SQLCURSOR_H
#define SQLCURSOR_H

#include <stdint.h>

#include "sqlda.h"
#include "typed_value.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

struct alltcb;

/* Row sizes of a batch of rows of variable size: the index of the last row counted (-1:
   none), the sum of their sizes, the room for sizes beyond the first, then one size per row
   (capacity + 1 of them). */
typedef struct vlm_cl_tupinfo {
    int32_t last;
    int32_t total;
    int32_t capacity;
    int32_t sizes[1];
} vlm_cl_tupinfo;

typedef struct _vlm_cursor {
    struct _vlm_cursor *_SQCcursptr; /* the other side of a cursor bound to a prepared statement */
    int16_t _SQCstmttype;       /* statement type; 0 never set up, -1 not known yet */
    int16_t _SQCsqlid;          /* the server's statement id; -1 nothing prepared */
    int16_t _SQCnfields;
    int16_t _SQCnibind;
    int16_t _SQCnobind;
    int16_t _SQCnrettype;
    int16_t _SQCtcount;         /* rows not yet taken from the row buffer */
    int16_t _SQCtsize;          /* size of one row */
    int32_t _SQCtbsize;         /* size of the row buffer */
    uint32_t _SQCflags;         /* VLM_SQC_* below */
    int32_t _SQCfirst;
    int32_t _SQClast;
    sqlvar_struct *_SQCibind;   /* input host variables (not owned) */
    sqlvar_struct *_SQCobind;   /* output host variables (not owned) */
    sqlvar_struct *_SQCrettype; /* column types received for output negotiation (owned) */
    void *_SQCfields;           /* column descriptions (owned unless shared with a bound block) */
    sqlda *_SQCsqlda;
    char **_SQCcommand;         /* statement text in pieces, null-terminated (owned copies) */
    void *_SQCstrtab;           /* column-name table (owned) */
    char *_SQCtbuf;             /* row buffer (owned) */
    char *_SQCtuple;            /* current row inside the buffer */
    char *_SQCname;             /* statement or cursor name (owned by the table entry) */
    void *_SQCapiname;
    int32_t _SQCposition;
    int32_t _SQCiscollstmt;     /* 1: a statement over a collection host variable */
    int32_t _SQCcl_putcnt;
    void *_SQCcollection;
    vlm_coll_cur_struct _SQCcollcur;
    vlm_cl_tupinfo *_SQCcl_tupleinfo;
    void *_SQClitvalues;
    void *_SQC_savlitvalues;
    void *_SQCnamelist;
    int16_t _SQCcl_num;         /* variable-size columns of a row */
    int16_t _SQCopen_state;     /* deferred OPEN: 0 none, 1 recorded, 2 being sent, 3 sent */
    char *_SQCdesc_name;        /* descriptor name saved for a deferred OPEN (owned) */
    sqlda *_SQCidesc;           /* input descriptor copy saved for a deferred OPEN (owned) */
    int16_t _SQCreopt;
    void *_SQCcls;
    void *_SQCcur7;             /* the older-format record of the block (owned) */
    uint32_t _SQCflags3;
    void *_SQCreserved;
} vlm_cursor_t;

/* Bits of _SQCflags. */
#define VLM_SQC_DECLARED 0x1u         /* declared by DECLARE */
#define VLM_SQC_OPEN 0x2u
#define VLM_SQC_DONE 0x4u             /* the server reported the end of the rows */
#define VLM_SQC_DYNAMIC 0x8u          /* over a prepared statement, or prepared by PREPARE */
#define VLM_SQC_NOCURNAME 0x10u       /* OPEN sends no cursor name */
#define VLM_SQC_SCROLL 0x20u
#define VLM_SQC_USES_ID 0x40u         /* the cursor sends the statement id */
#define VLM_SQC_SCROLL_FAILED 0x80u   /* the last scroll fetch that asked the server failed */
#define VLM_SQC_BOUND 0x100u          /* (statement block) a dynamic cursor is bound to it */
#define VLM_SQC_TEMPORARY 0x200u      /* block of a one-statement execution */
#define VLM_SQC_AUTOFREE 0x400u       /* auto-free asked for this cursor */
#define VLM_SQC_NOAUTOFREE 0x800u     /* auto-free refused for this cursor */
#define VLM_SQC_HOLD 0x1000u          /* WITH HOLD */
#define VLM_SQC_RETTYPE_SENT 0x2000u  /* output types sent */
#define VLM_SQC_VARSIZE_SELECT 0x4000u
#define VLM_SQC_RETTYPE_SENT2 0x8000u
#define VLM_SQC_CLOSED 0x10000u       /* closed by CLOSE */
#define VLM_SQC_PREPARED 0x20000u     /* prepared by PREPARE */
#define VLM_SQC_AUTOFREED 0x40000u    /* auto-free in force for the current open */
#define VLM_SQC_DEFERRED_PREP 0x80000u
#define VLM_SQC_REOPTIMIZE 0x100000u  /* WITH REOPTIMIZATION kept for a deferred OPEN */
#define VLM_SQC_SERVER_CLOSED 0x200000u
#define VLM_SQC_BRANCH 0x400000u      /* entry bound to a global transaction branch */
#define VLM_SQC_BRANCH_PREPARED 0x800000u
#define VLM_SQC_REPREPARE 0x1000000u
#define VLM_SQC_BRANCH_FREED 0x2000000u

/* Option bits of a DECLARE: VLM_SQC_SCROLL and VLM_SQC_HOLD; other bits are ignored. */

/* The block of the named cursor (flags low byte 0), prepared statement (1) or either (2) of
   the current connection, made when missing; 0x100: the name is already normalised (only
   its trailing blanks cut), 0x200: not lower-cased.  Null for a rejected name (nothing
   recorded) or with the error recorded (-406, or the connection's). */
VLM_API vlm_cursor_t *sqli_curs_locate(int32_t version, const char *name, int32_t flags);

/* DECLARE over a statement text (a null-terminated list of pieces) with input and output
   descriptors, options, and the collection arguments.  The sqlcode (-404 null block, -406,
   -1828 SCROLL or HOLD on a collection cursor). */
VLM_API int32_t sqli_curs_decl_stat(int32_t version, vlm_cursor_t *cursor, const char *name,
                                    const char *const *text, sqlda *idesc, sqlda *odesc,
                                    int32_t options, void *literals, void *names, int32_t type,
                                    int32_t position, int32_t coll_flag);
VLM_API int32_t sqli_curs_decl_stat_tcb(int32_t version, vlm_cursor_t *cursor, const char *name,
                                        const char *const *text, sqlda *idesc, sqlda *odesc,
                                        int32_t options, void *literals, void *names,
                                        int32_t type, int32_t position, int32_t coll_flag,
                                        struct alltcb *t);
/* OPEN with a USING descriptor or an SQL descriptor name (else the block's own inputs),
   typed values, the using flag (1: a USING clause) and the reoptimise flag.  The sqlcode,
   or -1 where the error is recorded without it (a deferred OPEN that cannot be kept). */
VLM_API int32_t sqli_curs_open(int32_t version, vlm_cursor_t *cursor, sqlda *using_desc,
                               const char *desc_name, value *values, int32_t using_flag,
                               int32_t reoptimize);
VLM_API int32_t sqli_curs_open_tcb(int32_t version, vlm_cursor_t *cursor, sqlda *using_desc,
                                   const char *desc_name, value *values, int32_t using_flag,
                                   int32_t reoptimize, struct alltcb *t);
/* CLOSE: the sqlcode (-404, -259 for a cursor not open in an ANSI database). */
VLM_API int32_t sqli_curs_close(int32_t version, vlm_cursor_t *cursor);
VLM_API int32_t sqli_curs_close_tcb(int32_t version, vlm_cursor_t *cursor, struct alltcb *t);
/* FREE of a cursor or prepared statement: released at the server and taken out of the
   statement table.  The sqlcode. */
VLM_API int32_t sqli_curs_free(int32_t version, vlm_cursor_t *cursor);
VLM_API int32_t sqli_curs_free_tcb(int32_t version, vlm_cursor_t *cursor, struct alltcb *t);
/* PUT of one row on an insert cursor: the values of the descriptor, of the SQL descriptor
   of that name, or else the cursor's own inputs.  Rows wait in the cursor's buffer and go
   to the server in batches.  The sqlcode (-414, -413, -488, -469, -418, -419, -254, -1820,
   -608, -1222, -23103, -406); sqlerrd[2] holds the rows sent when a PUT fails. */
VLM_API int32_t sqli_curs_put(int32_t version, vlm_cursor_t *cursor, sqlda *values,
                              const char *desc_name);
/* FLUSH: sends the rows waiting in an insert cursor.  The sqlcode (-404, -422 for a cursor
   not open, -417 for one that is not an insert cursor). */
VLM_API int32_t sqli_curs_flush(int32_t version, vlm_cursor_t *cursor);
VLM_API int32_t sqli_curs_flush_tcb(int32_t version, vlm_cursor_t *cursor, struct alltcb *t);
/* The SERIAL8 value the thread's last insert was given (nothing without a thread block). */
VLM_API void vlm_getserial8(vlm_int8_t *out);
/* SET AUTOFREE: mode 2 on and 3 off for every later OPEN of the thread; mode 0 on and 1
   off for the given cursor.  The sqlcode (-404, -276 for a prepared statement); -406
   without a control block. */
VLM_API int32_t sqli_autofree_set(int32_t version, vlm_cursor_t *cursor, int32_t mode);
VLM_API int32_t sqli_autofree_set_tcb(int32_t version, vlm_cursor_t *cursor, int32_t mode,
                                      struct alltcb *t);
/* The fetch specification of one FETCH statement: the row number or offset of an ABSOLUTE
   or RELATIVE fetch, the direction (1 NEXT, 2 PREVIOUS, 3 FIRST, 4 LAST, 5 CURRENT,
   6 ABSOLUTE, 7 RELATIVE) and the NULL check (set: a NULL into a host variable without
   indicator is -467). */
typedef struct _FetchSpec {
    int32_t fval;
    int32_t fdir;
    int32_t findchk;
} _FetchSpec;

/* FETCH one row of the cursor into the items of the output descriptor (else the cursor's
   own output list), or into the SQL descriptor of that name; rowdesc's first item, when it
   has one, gives the row number of a scroll fetch.  The sqlcode: 0 a row, 100 no more rows,
   negative an error (-400 not open, -404 null block, -469 unknown descriptor, -482 a
   direction other than NEXT on a cursor that does not scroll, -488 not a SELECT or
   EXECUTE PROCEDURE). */
VLM_API int32_t sqli_curs_fetch(int32_t version, vlm_cursor_t *cursor, sqlda *rowdesc, sqlda *out,
                                const char *desc_name, _FetchSpec *spec);
VLM_API int32_t sqli_curs_fetch_tcb(int32_t version, vlm_cursor_t *cursor, sqlda *rowdesc,
                                    sqlda *out, const char *desc_name, _FetchSpec *spec,
                                    struct alltcb *t);
/* The process fetch-buffer size (4096 at load) and fetch-array size (0 at load: one row per
   FETCH); programs change them between statements. */
VLM_API int16_t *fnFetBufSize(void);
VLM_API int16_t *fnFetArrSize(void);

/* The statement record of generated code for a statement that is not a cursor: the
   statement type the server reported (0 before the first execution) and the server's
   statement id (-1 while it is not prepared), 16-bit each, in that order. */
struct _vlm_statement {
    int16_t type;
    int16_t id;
};

/* A statement from its text pieces (a null-terminated list), or the prepared statement of
   `r`, with its inputs (`count` items of `inputs`, or value records); coll1 to coll5 and
   coll_flag are for statements on client-side collections (0 and nulls otherwise).  The
   sqlcode; `r` keeps the statement's type and id, sqlerrd[2] the rows processed. */
VLM_API int32_t sqli_stmt(int32_t version, struct _vlm_statement *r, const char *const *text,
                          int32_t count, sqlvar_struct *inputs, value *vals, void *coll1,
                          void *coll2, void *coll3, void *coll4, void *coll5,
                          int32_t coll_flag);

/* SET DEFERRED_PREPARE: mode 1 on, 0 off for the thread.  The sqlcode; -406 without a
   control block. */
VLM_API int32_t sqli_defprep_set(int32_t mode);

VLM_END_DECLS

#endif
