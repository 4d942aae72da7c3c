// The statement and cursor block that generated code declares (zero-filled) and that the
// runtime keeps for named statements and cursors, with the row bookkeeping of rows of
// variable size.  The fields keep the names and the order generated code knows them by.
#ifndef CLIENTRT_SQLRT_SQLI_CURSOR_H
#define CLIENTRT_SQLRT_SQLI_CURSOR_H

#include <cstdint>

#include "sqlda.h"

// Row sizes of a batch of rows of variable size: the index of the last row counted (-1:
// none), the sum of their sizes, the room for sizes beyond the first, then one size per row
// (capacity + 1 of them).
struct vlm_cl_tupinfo {
    int32_t last;
    int32_t total;
    int32_t capacity;
    int32_t sizes[1];
};

// The element cursor of a statement over a collection host variable, kept whole for the
// collection code.
struct vlm_coll_cur_struct {
    void *words[8];
};

struct _vlm_cursor {
    _vlm_cursor *_SQCcursptr;
    int16_t _SQCstmttype;
    int16_t _SQCsqlid;
    int16_t _SQCnfields;
    int16_t _SQCnibind;
    int16_t _SQCnobind;
    int16_t _SQCnrettype;
    int16_t _SQCtcount;
    int16_t _SQCtsize;
    int32_t _SQCtbsize;
    uint32_t _SQCflags;
    int32_t _SQCfirst;
    int32_t _SQClast;
    sqlvar_struct *_SQCibind;
    sqlvar_struct *_SQCobind;
    sqlvar_struct *_SQCrettype;
    void *_SQCfields;
    sqlda *_SQCsqlda;
    char **_SQCcommand;
    void *_SQCstrtab;
    char *_SQCtbuf;
    char *_SQCtuple;
    char *_SQCname;
    void *_SQCapiname;
    int32_t _SQCposition;
    int32_t _SQCiscollstmt;
    int32_t _SQCcl_putcnt;
    void *_SQCcollection;
    vlm_coll_cur_struct _SQCcollcur;
    vlm_cl_tupinfo *_SQCcl_tupleinfo;
    void *_SQClitvalues;
    void *_SQC_savlitvalues;
    void *_SQCnamelist;
    int16_t _SQCcl_num;
    int16_t _SQCopen_state;
    char *_SQCdesc_name;
    sqlda *_SQCidesc;
    int16_t _SQCreopt;
    void *_SQCcls;
    void *_SQCcur7;
    uint32_t _SQCflags3;
    void *_SQCreserved;
};

// State bits of _SQCflags that the reply readers set and clear.
enum : uint32_t {
    SQC_DONE = 0x4,              // the server reported the end of the rows
    SQC_SCROLL_FAILED = 0x80,    // the last scroll fetch that asked the server failed
    SQC_BOUND = 0x100,           // (statement block) a dynamic cursor is bound to it
    SQC_VARSIZE_SELECT = 0x4000, // per-row sizes kept for a singleton select
    SQC_DEFERRED_PREP = 0x80000, // (statement block) prepare deferred
    SQC_SERVER_CLOSED = 0x200000 // the server closed the cursor itself
};

constexpr int16_t SQC_STMT_INSERT = 6;   // _SQCstmttype of an insert cursor

#endif
