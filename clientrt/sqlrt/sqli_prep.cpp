// PREPARE: the statement of a name prepared at the server and described into its block,
// or, under SET DEFERRED_PREPARE, recorded there to go with its first OPEN or EXECUTE.
#include "sqlrt/sqli_dynsql.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/sqtext.h"
#include "sqldesc.h"
#include "vlmtext.h"

#include <cstring>

namespace {

enum : int32_t { E_NOBLOCK = -404, E_NOMEM = -406, E_BADNAME = -481 };

// Servers that take a description request naming the statement just prepared (no SQ_ID).
constexpr uint32_t cap_ndesc_id = 0x20 | 0x40;
// The longest first word the statement kind looks at.
constexpr size_t kind_word_max = 79;

int32_t prep_fail(int32_t code, sqlitcb *s)
{
    if (sqli_sqlcode(s) >= 0)
        _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

// The block of the name, or null with the error recorded (-481 for a name refused).
_vlm_cursor *prep_block(const char *name, sqlitcb *s)
{
    _vlm_cursor *b = sqli_curs_byname(name, SQLI_ENTRY_STMT, s);
    if (b == nullptr && sqli_sqlcode(s) >= 0)
        _iqseterr_tcb(E_BADNAME, s->back);
    return b;
}

// A statement recorded for a deferred prepare forgets it.
void prep_drop_pending(_vlm_cursor *b)
{
    if ((b->_SQCflags & SQC_DEFERRED_PREP) == 0)
        return;
    sqli_cmd_free(b->_SQCcommand);
    b->_SQCcommand = nullptr;
    b->_SQCflags &= ~SQC_DEFERRED_PREP;
}

int32_t prep_save_text(_vlm_cursor *b, const char *text)
{
    const char *const pieces[] = {text, nullptr};
    return sqli_cmd_save(pieces, b);
}

} // namespace

int32_t sqli_stmt_kind(const char *text)
{
    if (text == nullptr)
        return SQLI_KIND_OTHER;
    const char *p = sqtext_skipspace(text);
    char word[kind_word_max + 1];
    size_t n = 0;
    while (p != nullptr && p[n] != '\0' && p[n] != ' ' && p[n] != '\t' && p[n] != '\n' &&
           p[n] != '\r' && n < kind_word_max) {
        word[n] = p[n];
        ++n;
    }
    word[n] = '\0';
    rdownshift(word);
    if (std::strcmp(word, "select") == 0)
        return SQLI_KIND_SELECT;
    if (std::strcmp(word, "insert") == 0)
        return SQLI_KIND_INSERT;
    if (std::strcmp(word, "execute") == 0)
        return SQLI_KIND_EXECUTE;
    return SQLI_KIND_OTHER;
}

int32_t sqli_prep_core(_vlm_cursor *block, const char *text, sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    if (block == nullptr)
        return prep_fail(E_NOBLOCK, s);
    _sqsetup_tcb(block, s->back);
    if (_sqs_(0, s) != 0) {
        sqli_curs_unlink(block, s);
        return sqli_sqlcode(s);
    }
    if (block->_SQCsqlid != -1) {
        if ((block->_SQCflags & SQC_DEFERRED_PREP) != 0) {
            sqli_cmd_free(block->_SQCcommand);
            block->_SQCcommand = nullptr;
        } else {
            // The name's earlier statement goes at the server before the new one comes.
            sqli_stmt_release(block, s);
            block->_SQCstmttype = 0;
            _sqsetup_tcb(block, s->back);
        }
    }
    if (sqli_sqlcode(s) < 0 || _sqs_prepare(text, s) != 0) {
        sqli_curs_unlink(block, s);
        return sqli_sqlcode(s);
    }
    if (block->_SQCcommand == nullptr && prep_save_text(block, text) != 0) {
        // SQ_PREPARE is written already: the batch goes, and the block with the failure.
        prep_fail(E_NOMEM, s);
        sqli_exchange(block, s);
        sqli_curs_unlink(block, s);
        return sqli_sqlcode(s);
    }
    const sqli_connection *c = sqli_cur_conn(s);
    const uint32_t caps = c != nullptr ? c->caps : 0;
    const bool deferred = (s->flags & SQLI_FLAG_DEFPREP) != 0 || (block->_SQCflags & SQC_DEFERRED_PREP) != 0;
    const bool ndesc_id = (caps & cap_ndesc_id) != 0 && deferred;
    if (ndesc_id)
        _sqs_ndesc_id(s);
    else
        _sqs_ndescribe(s);
    _sqs_wantdone(s);
    // The messages wait for the next request only where that request needs no statement id
    // to name them; otherwise it would have none to send.
    if (!ndesc_id && !sqli_exchange(block, s))
        return sqli_sqlcode(s);
    if (sqli_sqlcode(s) >= 0)
        block->_SQCflags |= SQC_DYNAMIC | SQC_PREPARED;
    else
        sqli_curs_unlink(block, s);
    return sqli_sqlcode(s);
}

_vlm_cursor *sqli_prep_record(const char *name, const char *text, int32_t kind, sqlitcb *s)
{
    _vlm_cursor *b = prep_block(name, s);
    if (b == nullptr)
        return nullptr;
    prep_drop_pending(b);
    if (b->_SQCstmttype != 0 && b->_SQCsqlid != -1)
        sqli_stmt_release(b, s);
    b->_SQCstmttype = 0;
    _sqsetup_tcb(b, s->back);
    if (text == nullptr || prep_save_text(b, text) != 0) {
        prep_fail(text == nullptr ? E_NOBLOCK : E_NOMEM, s);
        sqli_curs_unlink(b, s);
        return nullptr;
    }
    b->_SQCstmttype = static_cast<int16_t>(kind);
    b->_SQCflags |= SQC_DEFERRED_PREP;
    return b;
}

extern "C" {

// The worker of PREPARE on the thread block t.
_vlm_cursor *sqli_prep_tcb(int32_t, const char *name, const char *text, void *literals, void *names,
                           int32_t type, int32_t position, int32_t coll_flag, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return nullptr;
    if (coll_flag != 0) {
        // Statements over collection host variables are prepared on the client.
        if (_sqclrca(s) != 0)
            return nullptr;
        return sqli_cl_prep(name, text, static_cast<const vlm_literal *>(literals),
                            static_cast<const vlm_namelist *>(names), type, position, s);
    }
    if ((s->flags & SQLI_FLAG_DEFPREP) != 0)
        return sqli_prep_record(name, text, sqli_stmt_kind(text), s);
    _vlm_cursor *b = prep_block(name, s);
    if (b == nullptr)
        return nullptr;
    prep_drop_pending(b);
    if (sqli_prep_core(b, text, s) < 0)
        return nullptr;   // the block is gone with the failure
    return b;
}

VLM_API _vlm_cursor *sqli_prep(int32_t version, const char *name, const char *text, void *literals,
                               void *names, int32_t type, int32_t position, int32_t coll_flag)
{
    return sqli_prep_tcb(version, name, text, literals, names, type, position, coll_flag,
                         rt_check_alltcb());
}

} // extern "C"
