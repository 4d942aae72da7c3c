// The checks of the database statements (CREATE, CLOSE, DROP, ROLLFORWARD, START DATABASE and
// DATABASE): where they may stand, their parameter markers, and the host variables that name
// the database or its space.  A name the statement text carries is bound to the input list;
// the name DATABASE passes to its own call is only tested.
#include "checks/checks.h"
#include "embedded_nodes.h"
#include "session_nodes.h"

namespace {

constexpr int scope_routine = 6;

// The slot unless generation is suppressed or the statement stands in a PREPARE text being
// checked in place (no call belongs there).
int generate(int slot, void *body)
{
    if (p_genctx_test(3) != 0 || p_in_prepared_text != 0)
        return 0;
    return p_cgtab[slot](body, nullptr, nullptr, 0);
}

// A name of kind 141 must be a character host variable (bound when asked); other names
// pass.  0 or 1.
int char_name(const p_name *n, int bind)
{
    if (n == nullptr || n->kind != P_OP_HOSTVAR)
        return 0;
    return p_hv_check_operand(reinterpret_cast<p_hostref *>(n->text), nullptr, 1, bind);
}

// The database name when the record's flags say it is a host variable.
int db_name(const p_db_stmt *d, int bind)
{
    return (d->options & P_DBO_HOSTVAR) != 0 ? char_name(d->database, bind) : 0;
}

int bound_name(void *body, int slot)
{
    const auto *d = static_cast<const p_db_stmt *>(body);
    return db_name(d, 1) != 0 ? 1 : generate(slot, body);
}

} // namespace

int p_chk_db_create(void *body, p_chkctx *)
{
    const auto *d = static_cast<const p_db_stmt *>(body);
    if (db_name(d, 1) != 0 || char_name(d->space, 1) != 0)
        return 1;
    return generate(10, body);
}

int p_chk_db_close(void *body, p_chkctx *) { return generate(7, body); }

int p_chk_db_drop(void *body, p_chkctx *) { return bound_name(body, 16); }

int p_chk_db_rollforward(void *body, p_chkctx *)
{
    if (p_in_prepared_text != 0)
        return 0;
    return bound_name(body, 27);
}

int p_chk_db_open(void *body, p_chkctx *)
{
    const auto *d = static_cast<const p_db_stmt *>(body);
    return db_name(d, 0) != 0 ? 1 : generate(29, body);
}

int p_chk_db_start(void *body, p_chkctx *) { return bound_name(body, 39); }

int p_chk_database(void *body, p_chkctx *ctx)
{
    auto *d = static_cast<p_db_stmt *>(body);
    if (d == nullptr)
        return -1;
    int rc = 0;
    if (d->operation != P_DB_DROP &&
        p_scope_find(nullptr, scope_routine, 1, nullptr, ctx) == 0) {
        p_sem_error(d->pos != nullptr ? d->pos : P_NOPOS, 39, nullptr, ctx);
        rc = -1;
    }
    if (rc == 0 && (p_chk_marker(d->database, nullptr, ctx) != 0 ||
                    p_chk_marker(d->space, nullptr, ctx) != 0))
        rc = -1;
    if (rc == 0) {
        switch (d->operation) {
        case P_DB_CREATE: rc = p_chk_db_create(body, ctx); break;
        case P_DB_CLOSE: rc = p_chk_db_close(body, ctx); break;
        case P_DB_DROP: rc = p_chk_db_drop(body, ctx); break;
        case P_DB_ROLLFORWARD: rc = p_chk_db_rollforward(body, ctx); break;
        case P_DB_DATABASE: rc = p_chk_db_open(body, ctx); break;
        case P_DB_START: rc = p_chk_db_start(body, ctx); break;
        default: rc = 1; break;
        }
    }
    p_dbopt_word = 0;
    return rc != 0 ? -1 : 0;
}
