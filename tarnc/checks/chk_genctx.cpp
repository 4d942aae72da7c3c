// The generation-context word: whether code is written for the statement being checked and
// which clause of it is being checked; the generic and the GRANT/REVOKE generators.
#include "checks/checks.h"
#include "sql_lexer.h"

int32_t p_genctx = 0;
int &p_in_prepared_text = p_inliteral;

namespace {

bool valid_kind(int kind) { return kind >= 2 && kind <= 4; }

} // namespace

int p_genctx_set(int kind, int32_t bits)
{
    if (!valid_kind(kind))
        return 1;
    p_genctx |= bits;
    return 0;
}

int p_genctx_clear(int kind, int32_t bits)
{
    if (!valid_kind(kind))
        return 1;
    p_genctx &= ~bits;
    return 0;
}

int p_genctx_test(int kind)
{
    switch (kind) {
    case 2: return (p_genctx & P_GC_CLAUSES) == 0 ? 1 : 0;
    case 3: return (p_genctx & P_GC_SUPPRESS) != 0 ? 1 : 0;
    case 4: return (p_genctx & P_GC_INDICATORS) != 0 ? 0 : 1;
    default: return 1;
    }
}

int32_t p_genctx_get() { return p_genctx; }

void p_genctx_put(int32_t word) { p_genctx = word; }

int p_gen_generic(void *body)
{
    if (p_in_prepared_text != 0 || p_genctx_test(3) != 0)
        return 0;
    return p_cgtab[27](body, nullptr, nullptr, 0);
}

int p_gen_grant(void *body)
{
    if (p_genctx_test(3) != 0)
        return 0;
    return p_cgtab[53](body, nullptr, nullptr, 0);
}
