// Three-valued AND, OR and NOT over typed values, IS NULL, and the truth value of a value.
#include "vlmexpr.h"

#include "core/tcb.h"
#include "genlib/expr_eval.h"
#include "genlib/value_types.h"

#include <cctype>

namespace {

using namespace vlm_sql;

// Reduces values to SMALLINT truth values and combines them under three-valued logic. AND, OR and
// NOT pass their operands through to_truth, which rewrites the caller's records in place, and then
// look only at the indicator and the small integer. to_truth settles NULLs and the integer types
// itself and leaves the rest to cvtosmint, which asks truth_of. The NULL tests read only the
// indicator and convert nothing.
bool dec_nonzero(const dec_t *d) { return d->dec_pos != DEC_POS_NULL && d->dec_ndgts > 0; }

// The truth value of a value that is not NULL.
int32_t truth_of(value *v)
{
    switch (ex_code_of(v)) {
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR: case SQLLVARCHAR: {
        const char *p = v->v_val.vchar.vcp;
        // Only text that starts with a digit is judged by its number; other text counts as true.
        if (p == nullptr || v->v_val.vchar.vlen <= 0 || !std::isdigit(static_cast<unsigned char>(p[0])))
            return 1;
        int32_t n = 0;
        int16_t ind = 0;
        // "0" gives 0 and "12" gives 1; text that fails to convert gives 0.
        return rvalcvar(v, &n, CINTTYPE, 0, &ind) == 0 && n != 0 ? 1 : 0;
    }
    case SQLSMALLINT: return v->v_val.vint != 0;
    case SQLINT: case SQLSERIAL: case SQLDATE: return v->v_val.vlng != 0;
    case SQLFLOAT: return v->v_val.vdub != 0.0;
    case SQLSMALLFLOAT: return v->v_val.vflo != 0.0f;
    case SQLDECIMAL: case SQLMONEY: case SQLDATETIME: return dec_nonzero(&v->v_val.vdecstruct.vdec);
    case SQLINT8: case SQLSERIAL8:
        // Either data word being nonzero is enough; the sign plays no part.
        return v->v_val.vint8.data[0] != 0 || v->v_val.vint8.data[1] != 0;
    case SQLUDTVAR: case SQLUDTFIXED:
        if (v->v_xid == 5 && v->v_val.vchar.vcp != nullptr)
            return v->v_val.vchar.vcp[0] != 0;
        break;
    default:
        break;
    }
    // Tests the whole v_type, because ex_code_of keeps only the low byte and drops the flags above
    // it.
    if ((v->v_type & SQLDBOOLEAN) != 0 && v->v_val.vchar.vcp != nullptr)
        return v->v_val.vchar.vcp[0] != 0;
    return 0;
}

// Makes *v a SMALLINT truth value in place, the quick way for the integer types.
void to_truth(value *v)
{
    const int32_t c = ex_code_of(v);
    if (ex_is_null(v)) {
        // ex_set_smallint would write -1, so the caller's own negative indicator is saved and put
        // back.
        const int16_t ind = v->v_ind;
        ex_set_smallint(v, 0, true);
        v->v_ind = ind;
        return;
    }
    // A SMALLINT stays as it is, so a true operand may hold 5 rather than 1. Callers must compare
    // with 0, not with 1.
    if (c == SQLSMALLINT)
        return;
    if (c == SQLINT || c == SQLSERIAL || c == SQLDATE) {
        ex_set_smallint(v, v->v_val.vlng != 0, false);
        return;
    }
    cvtosmint(v);
}

} // namespace

// Turns *v into a SMALLINT truth value in place; returns it.
extern "C" VLM_API int32_t cvtosmint(value *v)
{
    if (v == nullptr)
        return 0;
    // A NULL returns 0 just as false does; only the indicator tells them apart.
    if (ex_is_null(v)) {
        const int16_t ind = v->v_ind;
        ex_set_smallint(v, 0, true);
        v->v_ind = ind;
        return 0;
    }
    const int32_t t = truth_of(v);
    ex_set_smallint(v, t, false);
    return t;
}

extern "C" VLM_API int32_t exand(value *a, value *b, value *result)
{
    to_truth(a);
    to_truth(b);
    const bool an = ex_is_null(a);
    const bool bn = ex_is_null(b);
    // One known false decides, even beside a NULL: 0 AND NULL is 0, while 1 AND NULL is NULL. Both
    // operands are read before the result is written, so the result may be the same record as
    // either.
    if ((!an && a->v_val.vint == 0) || (!bn && b->v_val.vint == 0))
        ex_set_smallint(result, 0, false);
    else
        ex_set_smallint(result, 1, an || bn);
    return 0;
}

extern "C" VLM_API int32_t exor(value *a, value *b, value *result)
{
    to_truth(a);
    to_truth(b);
    const bool an = ex_is_null(a);
    const bool bn = ex_is_null(b);
    // The mirror of exand: 1 OR NULL is 1, while 0 OR NULL is NULL.
    if ((!an && a->v_val.vint != 0) || (!bn && b->v_val.vint != 0))
        ex_set_smallint(result, 1, false);
    else
        ex_set_smallint(result, 0, an || bn);
    return 0;
}

extern "C" VLM_API int32_t exnot(value *a, value *result)
{
    to_truth(a);
    const bool null = ex_is_null(a);
    const int32_t t = null ? 0 : (a->v_val.vint == 0 ? 1 : 0);
    ex_set_smallint(result, t, null);
    // Returns the truth value, not a status as exand and exor do; NULL returns 0.
    return t;
}

extern "C" VLM_API int32_t exnull(value *a, value *result, int32_t code)
{
    if (code != EX_IS_NULL && code != EX_IS_NOT_NULL)
        return -1;
    const bool null = ex_is_null(a);
    // The answer is itself never NULL, whatever the operand.
    ex_set_smallint(result, code == EX_IS_NULL ? null : !null, false);
    return 0;
}

extern "C" VLM_API int32_t exisnull(value *a, value *result) { return exnull(a, result, EX_IS_NULL); }
extern "C" VLM_API int32_t exnotnull(value *a, value *result) { return exnull(a, result, EX_IS_NOT_NULL); }
