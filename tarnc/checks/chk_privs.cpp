// GRANT and REVOKE, the SET option statements, SET DEBUG FILE, RENAME, UPDATE STATISTICS
// (a statement without a target split into its table and routine halves), the object-mode
// statement, the server-GUID, sequence, type, residency and PLOAD file statements: short
// checks, then the statement's text goes to the server through the generic call.
#include "checks/checks.h"
#include "embedded_nodes.h"
#include "parse_change.h"
#include "parse_schema.h"
#include "session_nodes.h"
#include "tarnc.h"

#include <cctype>
#include <string>

namespace {

// Always gives -1, whatever p_sem_error returned, so a check can report and leave in one
// statement. A null position is replaced by P_NOPOS.
int prv_fail(const p_pos *pos, int index, const char *text, p_chkctx *ctx)
{
    p_sem_error(pos != nullptr ? pos : P_NOPOS, index, text, ctx);
    return -1;
}

// A null string counts as empty. The cast to unsigned char is needed because tolower is undefined
// for negative char values.
std::string prv_lower(const char *s)
{
    std::string out = s != nullptr ? s : "";
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The parameter types of a routine named by a privilege or a statistics statement: each
// declared type must be one the server can take.
int prv_param_types(const void *list, p_chkctx *ctx)
{
    // Stops at the first parameter whose type is refused; p_chk_typedecl gets the parameter's
    // position for its report.
    for (auto *p = static_cast<const p_param *>(list); p != nullptr; p = p->next)
        if (p_chk_typedecl(p->definition, p->pos, ctx) != 0)
            return -1;
    return 0;
}

constexpr int32_t priv_columns =
    P_PRIV_SELECT_COLUMNS | P_PRIV_UPDATE_COLUMNS | P_PRIV_REFERENCES_COLUMNS;
constexpr int32_t priv_execute =
    P_PRIV_EXECUTE | P_PRIV_EXECUTE_PROCEDURE | P_PRIV_EXECUTE_FUNCTION;
constexpr int32_t priv_drop_behaviour = P_PRIV_RESTRICT | P_PRIV_CASCADE;
constexpr int32_t priv_database = P_PRIV_RESOURCE | P_PRIV_DBA | P_PRIV_CONNECT | P_PRIV_ROLE;

// Takes the position of the first list present, in the order select, update, references, so the
// error points at the columns; the statement's own position is the fallback.
const p_pos *column_list_pos(const p_priv *g)
{
    for (const void *l : {g->select_columns, g->update_columns, g->references_columns})
        if (l != nullptr)
            return static_cast<const p_colref *>(l)->pos;
    return g->pos;
}

} // namespace

int p_chk_grant(void *body, p_chkctx *ctx)
{
    auto *g = static_cast<p_priv *>(body);
    if (g == nullptr)
        return 0;
    // A privilege word with P_PRIV_LANGUAGE skips the whole group of checks and goes straight to
    // generation.
    const int32_t p = g->privileges;
    if ((p & P_PRIV_LANGUAGE) == 0) {
        // Operation 3 is REVOKE; the other operations are checked as GRANT. Column lists are
        // refused only for REVOKE, a missing fragment list only for GRANT.
        const bool revoke = g->operation == 3;
        if (!revoke && (p & P_PRIV_FRAGMENT) != 0 && g->fragments == nullptr)
            return prv_fail(g->pos, 14, nullptr, ctx);
        if (revoke && (p & priv_columns) != 0)
            return prv_fail(column_list_pos(g), 16, nullptr, ctx);
        // RESTRICT or CASCADE needs a named object that is not a routine: it is refused together
        // with an execute privilege or without an object.
        if (revoke && (p & priv_drop_behaviour) != 0 &&
            ((p & priv_execute) != 0 || g->object == nullptr))
            return prv_fail(g->pos, 14, nullptr, ctx);
        // The three branches exclude each other and the database privileges come first: they must
        // name no object, an execute privilege needs an object or a specific name, and the others
        // need an object unless they are fragment privileges.
        if ((p & priv_database) != 0) {
            if (g->object != nullptr)
                return prv_fail(g->pos, 17, nullptr, ctx);
        } else if ((p & priv_execute) != 0) {
            if (g->object == nullptr && g->specific_name == nullptr)
                return prv_fail(g->pos, 18, nullptr, ctx);
            if (prv_param_types(g->parameter_types, ctx) != 0)
                return -1;
        } else if (g->object == nullptr && (p & P_PRIV_FRAGMENT) == 0) {
            return prv_fail(g->pos, 18, nullptr, ctx);
        }
    }
    // p_gen_grant tests only for suppressed generation; unlike p_gen_generic it does not hold back
    // inside prepared text.
    return p_gen_grant(body) != 0 ? -1 : 0;
}

// ---- SET ---------------------------------------------------------------------------------

int p_chk_set_option(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    if (c == nullptr)
        return 0;
    // Only these kinds have a limit to test; a kind without a case goes to the generic call as it
    // is.
    switch (c->kind) {
    case 20:
        // 32767 is the largest value accepted, the top of a signed 16-bit integer; 32768 is
        // refused.
        if (c->a == 44 && c->d > 32767)
            return prv_fail(c->pos, 33, nullptr, ctx);
        break;
    case 89:
        // 100 still passes and 101 is refused.
        if (c->d > 100)
            return prv_fail(c->pos, 14, nullptr, ctx);
        break;
    case 90:
        if (c->a == 14 && c->d == 0)
            return prv_fail(c->pos, 62, nullptr, ctx);
        break;
    case 147: {
        const auto *word = reinterpret_cast<const p_name *>(c->b);
        // The word is compared in lower case, so STATEMENT and Statement both pass; a missing word
        // is refused like a wrong one.
        if (word == nullptr || prv_lower(word->text) != "statement")
            return prv_fail(c->pos, 14, nullptr, ctx);
        break;
    }
    default:
        break;
    }
    return p_gen_generic(body) != 0 ? -1 : 0;
}

int p_chk_set_debug_file(void *body, p_chkctx *)
{
    auto *c = static_cast<p_clause *>(body);
    const auto *file = c != nullptr ? reinterpret_cast<const p_expr *>(c->b) : nullptr;
    // A file name held in a variable travels bound to the statement's marker.
    if (file != nullptr && file->kind == P_OP_HOSTVAR &&
        p_hv_check_operand(static_cast<p_hostref *>(file->operands), nullptr, 1, 1) != 0)
        return -1;
    return p_gen_generic(body) != 0 ? -1 : 0;
}

// Differs from p_chk_set_debug_file in two ways: the clause itself is the operand, with the
// variable in word b, and a failure is returned as 1, not -1.
int p_chk_kind142(void *body, p_chkctx *)
{
    auto *c = static_cast<p_clause *>(body);
    if (c != nullptr && c->kind == P_OP_HOSTVAR &&
        p_hv_check_operand(reinterpret_cast<p_hostref *>(c->b), nullptr, 1, 1) != 0)
        return 1;
    return p_gen_generic(body) != 0 ? 1 : 0;
}

int p_chk_kind75(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    // Bit 0x100 is up only while the two expressions are checked. A failure is therefore kept in
    // rc and returned after the clear; an early return would leave the bit up for later
    // statements.
    p_genctx_set(3, 0x100);
    int rc = 0;
    if (c != nullptr && (p_chk_expr(reinterpret_cast<p_expr *>(c->b), ctx) != 0 ||
                         p_chk_expr(reinterpret_cast<p_expr *>(c->c), ctx) != 0))
        rc = -1;
    p_genctx_clear(3, 0x100);
    if (rc != 0)
        return -1;
    return p_gen_generic(body) != 0 ? -1 : 0;
}

// ---- RENAME, UPDATE STATISTICS, object modes --------------------------------------------

int p_chk_rename(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    // Only kind 5 carries a column reference and a new name in words b and c; other kinds must not
    // be read that way and get no check here.
    if (c != nullptr && c->kind == 5) {
        const auto *old_col = reinterpret_cast<const p_colref *>(c->b);
        const auto *new_name = reinterpret_cast<const p_name *>(c->c);
        const char *old_text =
            old_col != nullptr && old_col->column != nullptr ? old_col->column->text : nullptr;
        const char *new_text = new_name != nullptr ? new_name->text : nullptr;
        if (old_text != nullptr && p_is_rowid(old_text) != 0)
            return prv_fail(old_col->pos, 120, old_text, ctx);
        // A shadow column is not an error: it only raises flag 0x400 in the context, and the
        // statement goes on.
        if ((old_text != nullptr && p_is_shadow_col(old_text) != 0) ||
            (new_text != nullptr && p_is_shadow_col(new_text) != 0))
            ctx->flags |= 0x400;
        if (new_text != nullptr && p_is_rowid(new_text) != 0)
            return prv_fail(new_name->pos, 120, new_text, ctx);
    }
    return p_gen_generic(body) != 0 ? -1 : 0;
}

int p_chk_update_stats(void *body, p_stmt *stmt, p_chkctx *ctx)
{
    auto *u = static_cast<p_updstats *>(body);
    if (u == nullptr)
        return 0;
    // Modes 2, 4 and 8 are the routine forms and have their parameter types checked; mode 0 is the
    // whole-database form that is split below.
    const bool routine = u->mode == 2 || u->mode == 4 || u->mode == 8;
    if (!routine) {
        // LOW takes no resolution.
        if (u->level == 65 && u->resolution != nullptr)
            return prv_fail(u->pos, 66, nullptr, ctx);
    } else if (prv_param_types(u->param_types, ctx) != 0) {
        return -1;
    }
    if (u->mode != 0)
        return p_gen_generic(body) != 0 ? -1 : 0;
    // The whole-database form is its tables' half and its routines' half: the first is not
    // written, the second (which the walk reaches next) writes the statement text once.
    auto *half = static_cast<p_updstats *>(p_pool_alloc(static_cast<int>(sizeof(p_updstats))));
    p_stmt *next = nullptr;
    // The new statement joins the flags of the one being split with those of the context, and is
    // built before anything is linked, so a failure leaves the list as it was.
    if (half == nullptr || p_new_stmt(&next, stmt->flags | ctx->flags, half, 35) != 0) {
        p_error(-33043);
        return -1;
    }
    *half = *u;
    // Mode 2 is not 0, so the new half is not split again when the walk checks it. The table
    // fields copied from the original are cleared, as they do not belong to a routine form.
    half->mode = 2;
    half->target = nullptr;
    half->columns = nullptr;
    half->resolution = nullptr;
    next->pos = stmt->pos;
    u->mode = 1;
    // The new node takes over the rest of the list before stmt points to it: S, N becomes S, half,
    // N. In the other order N would be lost.
    next->next = stmt->next;
    stmt->next = next;
    return 0;
}

int p_chk_set_objmode(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    if (c == nullptr)
        return 0;
    const intptr_t mode = c->a;
    const intptr_t kinds = c->d;
    const bool timing = (mode & (P_MODE_IMMEDIATE | P_MODE_DEFERRED)) != 0;
    const bool filtering = (mode & (P_MODE_FILTERING | P_MODE_FILTER_ERROR)) != 0;
    // The kinds bits 0x2 and 0x4 both refuse a timing mode, but only 0x4 refuses filtering: kinds
    // 0x2 with filtering passes, kinds 0x4 with filtering does not.
    if (((kinds & 0x6) != 0 && timing) || ((kinds & 0x4) != 0 && filtering))
        return prv_fail(c->pos, 63, nullptr, ctx);
    const bool all = c->b == 0;
    // kinds - 1 flips the lowest set bit and those below it, so the result is nonzero only with
    // two or more bits: 6 & 5 is 4, but 4 & 3 is 0.
    const bool several = (kinds & (kinds - 1)) != 0;
    if ((all && (mode & (P_MODE_DISABLED | P_MODE_FILTERING | P_MODE_FILTER_ERROR |
                         P_MODE_ENABLED)) != 0) ||
        ((mode & 0x80) != 0 && several))
        return prv_fail(c->pos, 14, nullptr, ctx);
    return p_gen_generic(body) != 0 ? -1 : 0;
}

// ---- Statements generated with little or no check -----------------------------------------

int p_chk_kind157(void *body, p_chkctx *ctx)
{
    auto *g = static_cast<p_guid_stmt *>(body);
    if (g == nullptr)
        return 0;
    if (g->name != nullptr && p_chk_marker(g->name, nullptr, ctx) != 0)
        return -1;
    // The name is tested and bound as a character variable only when option 0x10 is set; without
    // it a host variable passes with the marker check alone.
    if ((g->options & 0x10) != 0 && g->name != nullptr && g->name->kind == P_OP_HOSTVAR &&
        p_hv_check_operand(reinterpret_cast<p_hostref *>(g->name->text), nullptr, 1, 1) != 0)
        return -1;
    // The slot is chosen before the test for suppressed generation, so an unknown operation fails
    // even where no call would be written.
    const int slot = g->operation == 1 ? 58 : g->operation == 3 ? 59 : g->operation == 5 ? 60 : 0;
    if (slot == 0)
        return -1;
    // The same two conditions as in p_gen_generic, repeated because the slot varies with the
    // operation.
    if (p_genctx_test(3) != 0 || p_in_prepared_text != 0)
        return 0;
    return p_cgtab[slot](body, nullptr, nullptr, 0) != 0 ? -1 : 0;
}

int p_chk_kind156(void *body, p_chkctx *) { return p_gen_generic(body) != 0 ? -1 : 0; }
int p_chk_type_stmt(void *body, p_chkctx *) { return p_gen_generic(body) != 0 ? -1 : 0; }
int p_chk_set_resident(void *body, p_chkctx *) { return p_gen_generic(body) != 0 ? -1 : 0; }
