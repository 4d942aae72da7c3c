// The statement and cursor block inside the runtime: the public record of generated code
// (sqlcursor.h) and the names of its state bits that the runtime's files share.
#ifndef CLIENTRT_SQLRT_SQLI_CURSOR_H
#define CLIENTRT_SQLRT_SQLI_CURSOR_H

#include <cstdint>

#include "sqlcursor.h"
#include "sqlda.h"

// State bits of _SQCflags.
enum : uint32_t {
    SQC_DECLARED = VLM_SQC_DECLARED,
    SQC_OPEN = VLM_SQC_OPEN,
    SQC_DONE = VLM_SQC_DONE,                     // the server reported the end of the rows
    SQC_DYNAMIC = VLM_SQC_DYNAMIC,
    SQC_NOCURNAME = VLM_SQC_NOCURNAME,
    SQC_SCROLL = VLM_SQC_SCROLL,
    SQC_USES_ID = VLM_SQC_USES_ID,
    SQC_SCROLL_FAILED = VLM_SQC_SCROLL_FAILED,   // the last scroll fetch that asked the server failed
    SQC_BOUND = VLM_SQC_BOUND,                   // (statement block) a dynamic cursor is bound to it
    SQC_TEMPORARY = VLM_SQC_TEMPORARY,
    SQC_AUTOFREE = VLM_SQC_AUTOFREE,
    SQC_NOAUTOFREE = VLM_SQC_NOAUTOFREE,
    SQC_HOLD = VLM_SQC_HOLD,
    SQC_RETTYPE_SENT = VLM_SQC_RETTYPE_SENT,
    SQC_VARSIZE_SELECT = VLM_SQC_VARSIZE_SELECT, // per-row sizes kept for a singleton select
    SQC_RETTYPE_SENT2 = VLM_SQC_RETTYPE_SENT2,
    SQC_CLOSED = VLM_SQC_CLOSED,
    SQC_PREPARED = VLM_SQC_PREPARED,
    SQC_AUTOFREED = VLM_SQC_AUTOFREED,
    SQC_DEFERRED_PREP = VLM_SQC_DEFERRED_PREP,   // (statement block) prepare deferred
    SQC_REOPTIMIZE = VLM_SQC_REOPTIMIZE,
    SQC_SERVER_CLOSED = VLM_SQC_SERVER_CLOSED,   // the server closed the cursor itself
    SQC_BRANCH = VLM_SQC_BRANCH,
    SQC_BRANCH_PREPARED = VLM_SQC_BRANCH_PREPARED,
    SQC_REPREPARE = VLM_SQC_REPREPARE,
    SQC_BRANCH_FREED = VLM_SQC_BRANCH_FREED
};

// The output-type negotiation state, dropped together.
constexpr uint32_t SQC_RETTYPE_STATE = SQC_RETTYPE_SENT | SQC_VARSIZE_SELECT | SQC_RETTYPE_SENT2;

// Statement types the block operations compare with.
constexpr int16_t SQC_STMT_SELECT = 2;
constexpr int16_t SQC_STMT_INSERT = 6;   // _SQCstmttype of an insert cursor
constexpr int16_t SQC_STMT_COMMIT = 35;
constexpr int16_t SQC_STMT_ROLLBACK = 36;

#endif
