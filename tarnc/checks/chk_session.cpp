// The checks of the connection and session statements, WHENEVER, CREATE ROUTINE FROM and the
// two statements that switch the status macros between plain and per-thread access; and the
// parameter-marker rule of constants.  A name the generated call passes itself is tested as
// a character host variable and not bound.
#include "checks/checks.h"
#include "embedded_nodes.h"
#include "session_nodes.h"

namespace {

// A host-variable operand must be a character variable; other operands pass.  0 or 1.
int char_name(const p_clause *operand)
{
    if (operand == nullptr || operand->kind != P_OP_HOSTVAR)
        return 0;
    return p_hv_check_operand(reinterpret_cast<p_hostref *>(operand->b), nullptr, 1, 0);
}

// The slot unless generation is suppressed.
int generate(int slot, void *body, int32_t extra = 0)
{
    if (p_genctx_test(3) != 0)
        return 0;
    return p_cgtab[slot](body, nullptr, nullptr, extra);
}

// Scope kinds in which a parameter marker is refused, and the one that tags it 2.
constexpr int marker_refused[] = {1, 21, 6, 13, 19, 11, 7};
constexpr int scope_call_args = 17;

} // namespace

int p_chk_connect(void *body, p_chkctx * /*ctx*/)
{
    const auto *c = static_cast<const p_conn *>(body);
    if (c == nullptr)
        return 1;
    switch (c->statement) {
    case 54:
        if (c->spec != nullptr && c->spec->kind == 64) {
            if (char_name(c->spec->target) != 0 || char_name(c->spec->name) != 0)
                return 1;
            if (const p_user_clause *u = c->spec->user; u != nullptr) {
                if (char_name(u->user) != 0)
                    return 1;
                if (u->password != nullptr &&
                    p_hv_check_operand(u->password, nullptr, 1, 0) != 0)
                    return 1;
            }
        }
        break;
    case 66:
        if (c->dis_target == 64 && char_name(c->dis_name) != 0)
            return 1;
        break;
    case 68:
        if (c->set_target == 64 && char_name(c->set_name) != 0)
            return 1;
        break;
    default:
        break;
    }
    return generate(8, body);
}

int p_chk_whenever(void *body, p_chkctx *) { return generate(46, body); }

int p_chk_create_routine_from(void *body, p_chkctx *)
{
    const auto *c = static_cast<const p_clause *>(body);
    if (c != nullptr && char_name(reinterpret_cast<const p_clause *>(c->b)) != 0)
        return 1;
    return generate(9, body);
}

int p_chk_set_autofree(void *body, p_chkctx *)
{
    const auto *c = static_cast<const p_clause *>(body);
    if (c != nullptr && char_name(reinterpret_cast<const p_clause *>(c->b)) != 0)
        return 1;
    return generate(3, body);
}

int p_chk_set_defprep(void *body, p_chkctx *) { return generate(54, body); }

int p_chk_setdormant(void *body, p_chkctx *) { return generate(55, body); }

int p_chk_transaction(void *body, int32_t flags, p_chkctx *)
{
    return body == nullptr ? 0 : generate(47, body, flags);
}

// A host-variable name of kind 141 must be a character variable and is bound: the statement
// text carries a marker in its place.  0 or 1.
namespace {
int bound_name(const p_name *n)
{
    if (n == nullptr || n->kind != P_OP_HOSTVAR)
        return 0;
    return p_hv_check_operand(reinterpret_cast<p_hostref *>(n->text), nullptr, 1, 1);
}
} // namespace

int p_chk_set_session(void *body, p_chkctx *)
{
    const auto *l = static_cast<const p_label_stmt *>(body);
    if (l != nullptr && l->value != nullptr && l->value->kind == P_OP_HOSTVAR &&
        p_hv_check_operand(static_cast<p_hostref *>(l->value->operands), nullptr, 1, 1) != 0)
        return 1;
    return generate(38, body);
}

int p_chk_set_dataskip(void *body, p_chkctx *)
{
    const auto *c = static_cast<const p_clause *>(body);
    if (c != nullptr)
        for (const p_name *n = reinterpret_cast<const p_name *>(c->b); n != nullptr; n = n->next)
            if (bound_name(n) != 0)
                return 1;
    return generate(41, body);
}

int p_chk_kind30(void *body, p_chkctx *)
{
    const auto *r = static_cast<const p_role_stmt *>(body);
    if (r == nullptr || r->operation == 1 || r->operation == 3 || r->name == nullptr)
        return generate(27, body);
    return bound_name(r->name) != 0 ? 1 : generate(40, body);
}

int p_chk_kind139(void *body, p_chkctx *) { return generate(56, body); }

int p_chk_kind140(void *body, p_chkctx *) { return generate(57, body); }

int p_chk_marker(const void *constant, int *tag, p_chkctx *ctx)
{
    const auto *n = static_cast<const p_name *>(constant);
    if (tag != nullptr)
        *tag = 0;
    if (n == nullptr || n->kind != 3)
        return 0;
    ++ctx->markers;
    for (int kind : marker_refused)
        if (p_scope_find(nullptr, kind, 1, nullptr, ctx) == 0)
            return p_sem_error(n->pos != nullptr ? n->pos : P_NOPOS, 14, nullptr, ctx);
    if (tag != nullptr)
        *tag = p_scope_find(nullptr, scope_call_args, 1, nullptr, ctx) == 0 ? 2 : 1;
    return 0;
}
