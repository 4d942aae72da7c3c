// The exports that mean exactly what the runtime's export of the same name means.  Each is a
// C function with the prototype the runtime's headers give it (so the compiler holds every one
// to that prototype) and calls the runtime's function through the address bound to its
// ordinal.  Before the runtime is bound, or after a failed bind, the slot is empty and the
// call answers 0 (or a null pointer) without reaching anything.
#include "rt_forward_slots.h"

#include "datetime.h"
#include "decimal.h"
#include "inetlogin.h"
#include "int8.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqlhdr.h"
#include "sqliapi.h"
#include "sqltypes.h"
#include "vlmbytes.h"
#include "vlmdate.h"
#include "vlmenv.h"
#include "vlmmsg.h"
#include "vlmpicture.h"
#include "vlmtext.h"
#include "zcobol.h"

#include "sqli_blob.h"
#include "sqli_conn.h"
#include "sqli_server.h"
#include "wire/sqli_requests.h"


namespace {

// Calls the function in `slot` as a function of type F: the export's own type, or for the two
// money-text exports that of the runtime's function they stand for.  Only the type is taken,
// so no runtime function is referred to at link time.
template <typename F>
struct c07_call;
// Matches a plain function pointer type and takes it apart: for ZCO_DAY, R is int32_t and A is
// `const void *, int32_t *`. The primary template has no body, so a type that is not such a
// pointer stops the build instead of producing a wrong call.
template <typename R, typename... A>
struct c07_call<R (*)(A...)> {
    // The parameters have exactly the types of the prototype, so an argument is converted here as
    // it would be in a direct call of the runtime's function.
    static R call(void *slot, A... a)
    {
        // R() is 0 for an integer, a null pointer for a pointer, and a valid expression for void
        // as well, which lets the void exports share this one template.
        if (slot == nullptr)
            return R();
        // The slot carries no type of its own. The call is defined only if the function bound
        // there really has type F, so the prototype in the header and the ordinal in
        // rt_forwards.def must describe the same function.
        return reinterpret_cast<R (*)(A...)>(slot)(a...);
    }
};

} // namespace

// The list in rt_forwards.def is expanded again with a body that assigns null, so a new entry in
// the list is reset without a change here. An entry for rstod, for instance, becomes
// `c07_fwd_rstod = nullptr;`.
void c07_reset_forwards()
{
#define C07_FORWARD(name, ordinal, rtname) c07_fwd_##name = nullptr;
#include "rt_forwards.def"
#undef C07_FORWARD
}

// Defines the slots that rt_forward_slots.h declares. C linkage and hidden visibility come from
// that earlier declaration, so the header has to be included first. The null initialiser is a
// constant, so the slots are empty before any code of the library runs.
#define C07_FORWARD(name, ordinal, rtname) void *c07_fwd_##name = nullptr;
#include "rt_forwards.def"
#undef C07_FORWARD

// The ZCO_ functions take even plain numbers by address. The forwarder hands the addresses on
// without reading them, so a null argument reaches the runtime as it is. The name appears twice in
// the call, once for the type and once for the slot, and both must name the same export.
extern "C" int32_t ZCO_DAY(const void *date, int32_t *weekday)
{
    return c07_call<decltype(&::ZCO_DAY)>::call(c07_fwd_ZCO_DAY, date, weekday);
}

// The date is the output and the text the input; ZCO_FMT below turns this round. The const
// qualifiers show the direction, and each text is followed by the address of its length.
extern "C" int32_t ZCO_DEF(void *date, const char *fmt, const int32_t *fmtlen, const char *text,
                           const int32_t *textlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DEF)>::call(c07_fwd_ZCO_DEF, date, fmt, fmtlen, text, textlen,
        status);
}

extern "C" int32_t ZCO_FMT(const void *date, const char *fmt, const int32_t *fmtlen, char *out,
                           const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_FMT)>::call(c07_fwd_ZCO_FMT, date, fmt, fmtlen, out, outlen,
        status);
}

// This takes the date first and fills `mdy`, while ZCO_MDY takes `mdy` first and fills the date.
// In both, the input comes before the output and the status comes last.
extern "C" int32_t ZCO_JUL(const void *date, int32_t *mdy, int32_t *status)
{
    return c07_call<decltype(&::ZCO_JUL)>::call(c07_fwd_ZCO_JUL, date, mdy, status);
}

extern "C" int32_t ZCO_MDY(const int32_t *mdy, void *date, int32_t *status)
{
    return c07_call<decltype(&::ZCO_MDY)>::call(c07_fwd_ZCO_MDY, mdy, date, status);
}

extern "C" int32_t ZCO_STR(const char *text, const int32_t *textlen, void *date, int32_t *status)
{
    return c07_call<decltype(&::ZCO_STR)>::call(c07_fwd_ZCO_STR, text, textlen, date, status);
}

extern "C" int32_t ZCO_TDY(void *date)
{
    return c07_call<decltype(&::ZCO_TDY)>::call(c07_fwd_ZCO_TDY, date);
}

// The answer has its own parameter beside the return value. With an empty slot the call returns 0
// and leaves `result` as it was, so a caller should set output variables beforehand if it may run
// before the bind. The same holds for the other exports with output parameters.
extern "C" int32_t ZCO_LYR(const int32_t *year, int32_t *result)
{
    return c07_call<decltype(&::ZCO_LYR)>::call(c07_fwd_ZCO_LYR, year, result);
}

// The field is not const and there is no second buffer, so a result can only go back into the
// caller's own field. ZCO_USH has the same form.
extern "C" int32_t ZCO_DSH(char *field, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_DSH)>::call(c07_fwd_ZCO_DSH, field, len);
}

extern "C" int32_t ZCO_USH(char *field, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_USH)>::call(c07_fwd_ZCO_USH, field, len);
}

extern "C" int32_t ZCO_GST(cobol_sqlca *ca)
{
    return c07_call<decltype(&::ZCO_GST)>::call(c07_fwd_ZCO_GST, ca);
}

extern "C" int32_t ZCO_SQC(cobol_sqlca *ca, int32_t *sqlcode, int32_t *warning, char *sqlstate)
{
    return c07_call<decltype(&::ZCO_SQC)>::call(c07_fwd_ZCO_SQC, ca, sqlcode, warning, sqlstate);
}

extern "C" int32_t ZCO_MSG(const void *msgrec, char *out, const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_MSG)>::call(c07_fwd_ZCO_MSG, msgrec, out, outlen, status);
}

// Each of the three values comes as a group of text, length and 16-bit qualifier. The lengths all
// have one pointer type, as have the qualifiers, so the compiler would not notice if two of them
// changed places.
extern "C" int32_t ZCO_DTS(const char *dt1, const int32_t *len1, const int16_t *qual1,
                           const char *dt2, const int32_t *len2, const int16_t *qual2, char *out,
                           const int32_t *outlen, const int16_t *outqual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DTS)>::call(c07_fwd_ZCO_DTS, dt1, len1, qual1, dt2, len2, qual2,
        out, outlen, outqual, status);
}

// The output has a length but no qualifier of its own, unlike ZCO_DTS. ZCO_DSI below has the same
// parameter types, so only the two names in the call keep the pair apart.
extern "C" int32_t ZCO_DAI(const char *dt, const int32_t *dtlen, const int16_t *dtqual,
                           const char *inv, const int32_t *invlen, const int16_t *invqual,
                           char *out, const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DAI)>::call(c07_fwd_ZCO_DAI, dt, dtlen, dtqual, inv, invlen,
        invqual, out, outlen, status);
}

extern "C" int32_t ZCO_DSI(const char *dt, const int32_t *dtlen, const int16_t *dtqual,
                           const char *inv, const int32_t *invlen, const int16_t *invqual,
                           char *out, const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DSI)>::call(c07_fwd_ZCO_DSI, dt, dtlen, dtqual, inv, invlen,
        invqual, out, outlen, status);
}

extern "C" int32_t ZCO_DTC(char *out, const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DTC)>::call(c07_fwd_ZCO_DTC, out, outlen, status);
}

// Input group, output group, then status. ZCO_INX has the same types in the same order, with an
// interval text in place of the datetime text.
extern "C" int32_t ZCO_DTX(const char *dt, const int32_t *len, const int16_t *qual, char *out,
                           const int32_t *outlen, const int16_t *outqual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DTX)>::call(c07_fwd_ZCO_DTX, dt, len, qual, out, outlen,
        outqual, status);
}

extern "C" int32_t ZCO_INX(const char *inv, const int32_t *len, const int16_t *qual, char *out,
                           const int32_t *outlen, const int16_t *outqual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_INX)>::call(c07_fwd_ZCO_INX, inv, len, qual, out, outlen,
        outqual, status);
}

// The factor is an untyped address, so the compiler can't check what record it points at. ZCO_IDN
// has the same parameter types with a divisor in this place.
extern "C" int32_t ZCO_IMN(const char *inv, const int32_t *len, const int16_t *qual,
                           const void *factor, char *out, const int32_t *outlen,
                           const int16_t *outqual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_IMN)>::call(c07_fwd_ZCO_IMN, inv, len, qual, factor, out,
        outlen, outqual, status);
}

extern "C" int32_t ZCO_IDN(const char *inv, const int32_t *len, const int16_t *qual,
                           const void *divisor, char *out, const int32_t *outlen,
                           const int16_t *outqual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_IDN)>::call(c07_fwd_ZCO_IDN, inv, len, qual, divisor, out,
        outlen, outqual, status);
}

// The quotient is a bare address without a length, unlike the text outputs of the neighbouring
// functions, so the caller must provide room for the whole result.
extern "C" int32_t ZCO_IDI(const char *inv1, const int32_t *len1, const int16_t *qual1,
                           const char *inv2, const int32_t *len2, const int16_t *qual2,
                           void *quotient, int32_t *status)
{
    return c07_call<decltype(&::ZCO_IDI)>::call(c07_fwd_ZCO_IDI, inv1, len1, qual1, inv2, len2,
        qual2, quotient, status);
}

// The qualifier is 32 bits wide here and in the three functions below, but 16 bits in ZCO_DTX and
// its neighbours. The widths must not be made alike, because the runtime reads or writes through
// the pointer.
extern "C" int32_t ZCO_DTCVASC(const char *text, const int32_t *textlen, const char *fmt,
                               const int32_t *fmtlen, char *out, const int32_t *outlen,
                               const int32_t *qual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DTCVASC)>::call(c07_fwd_ZCO_DTCVASC, text, textlen, fmt, fmtlen,
        out, outlen, qual, status);
}

// The qualifier belongs to the input text here and so follows its length, while in ZCO_DTCVASC it
// comes after the output. ZCO_INCVASC and ZCO_INTOASC differ from each other in the same way.
extern "C" int32_t ZCO_DTTOASC(const char *text, const int32_t *textlen, const int32_t *qual,
                               const char *fmt, const int32_t *fmtlen, char *out,
                               const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_DTTOASC)>::call(c07_fwd_ZCO_DTTOASC, text, textlen, qual, fmt,
        fmtlen, out, outlen, status);
}

extern "C" int32_t ZCO_INCVASC(const char *text, const int32_t *textlen, const char *fmt,
                               const int32_t *fmtlen, char *out, const int32_t *outlen,
                               const int32_t *qual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_INCVASC)>::call(c07_fwd_ZCO_INCVASC, text, textlen, fmt, fmtlen,
        out, outlen, qual, status);
}

extern "C" int32_t ZCO_INTOASC(const char *text, const int32_t *textlen, const int32_t *qual,
                               const char *fmt, const int32_t *fmtlen, char *out,
                               const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_INTOASC)>::call(c07_fwd_ZCO_INTOASC, text, textlen, qual, fmt,
        fmtlen, out, outlen, status);
}

// ZCO_FFL has the same layout and differs only in the type of the value, int32_t here and float
// there, so a mix-up of these two is caught by the compiler.
extern "C" int32_t ZCO_FIN(const int32_t *value, const char *mask, const int32_t *masklen,
                           char *out, const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_FIN)>::call(c07_fwd_ZCO_FIN, value, mask, masklen, out, outlen,
        status);
}

extern "C" int32_t ZCO_FFL(const float *value, const char *mask, const int32_t *masklen, char *out,
                           const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_FFL)>::call(c07_fwd_ZCO_FFL, value, mask, masklen, out, outlen,
        status);
}

extern "C" int32_t ZCO_SQS(void)
{
    return c07_call<decltype(&::ZCO_SQS)>::call(c07_fwd_ZCO_SQS);
}

extern "C" int32_t ZCO_SQE(int32_t *status)
{
    return c07_call<decltype(&::ZCO_SQE)>::call(c07_fwd_ZCO_SQE, status);
}

extern "C" int32_t ZCO_SQB(void)
{
    return c07_call<decltype(&::ZCO_SQB)>::call(c07_fwd_ZCO_SQB);
}

extern "C" int32_t ZCO_SIG(const int16_t *mode)
{
    return c07_call<decltype(&::ZCO_SIG)>::call(c07_fwd_ZCO_SIG, mode);
}

// The qualifier is const here and the text is written. ZCO_IQU is the reverse, with a const text
// and a writable qualifier.
extern "C" int32_t ZCO_SQU(const int32_t *interval, const int32_t *qual, char *out,
                           const int32_t *outlen, int32_t *status)
{
    return c07_call<decltype(&::ZCO_SQU)>::call(c07_fwd_ZCO_SQU, interval, qual, out, outlen,
        status);
}

extern "C" int32_t ZCO_IQU(const int32_t *interval, const char *text, const int32_t *textlen,
                           int32_t *qual, int32_t *status)
{
    return c07_call<decltype(&::ZCO_IQU)>::call(c07_fwd_ZCO_IQU, interval, text, textlen, qual,
        status);
}

// The routine is given as text with a length, not as a function pointer as in sqlbreakcallback.
extern "C" int32_t ZCO_SQBCB(const int32_t *timeout, const char *routine, const int32_t *len,
                             int32_t *status)
{
    return c07_call<decltype(&::ZCO_SQBCB)>::call(c07_fwd_ZCO_SQBCB, timeout, routine, len, status);
}

extern "C" int32_t ZCO_SQD(int32_t *status)
{
    return c07_call<decltype(&::ZCO_SQD)>::call(c07_fwd_ZCO_SQD, status);
}

// Where a ZCO_ function takes several texts, their lengths stand together after them in the same
// order: here stmt, desc, then stmtlen, desclen. The lengths share one type, so only this order
// ties each to its text.
extern "C" int32_t ZCO_DSC(const char *stmt, const char *desc, const int32_t *stmtlen,
                           const int32_t *desclen)
{
    return c07_call<decltype(&::ZCO_DSC)>::call(c07_fwd_ZCO_DSC, stmt, desc, stmtlen, desclen);
}

extern "C" int32_t ZCO_ALC(const char *desc, const int32_t *max, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_ALC)>::call(c07_fwd_ZCO_ALC, desc, max, len);
}

extern "C" int32_t ZCO_DLC(const char *desc, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_DLC)>::call(c07_fwd_ZCO_DLC, desc, len);
}

extern "C" int32_t ZCO_CDS(const int32_t *count)
{
    return c07_call<decltype(&::ZCO_CDS)>::call(c07_fwd_ZCO_CDS, count);
}

// Two widths are mixed: the field type and the qualifier are 16-bit, the host type and the host
// length 32-bit. The host variable itself is untyped, so its type and length arguments are the
// only description of it.
extern "C" int32_t ZCO_BDS(const int16_t *fieldtype, const int32_t *hosttype,
                           const int16_t *qualifier, void *hostvar, const int32_t *hostlen)
{
    return c07_call<decltype(&::ZCO_BDS)>::call(c07_fwd_ZCO_BDS, fieldtype, hosttype, qualifier,
        hostvar, hostlen);
}

// ZCO_SDS has exactly these parameter types. Giving one function the other's slot would still
// compile and would call the wrong runtime function.
extern "C" int32_t ZCO_GDS(const char *desc, const int32_t *item, const int32_t *fields,
                           const int32_t *len)
{
    return c07_call<decltype(&::ZCO_GDS)>::call(c07_fwd_ZCO_GDS, desc, item, fields, len);
}

extern "C" int32_t ZCO_SDS(const char *desc, const int32_t *item, const int32_t *fields,
                           const int32_t *len)
{
    return c07_call<decltype(&::ZCO_SDS)>::call(c07_fwd_ZCO_SDS, desc, item, fields, len);
}

extern "C" int32_t ZCO_DB(const char *name, const int32_t *exclusive, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_DB)>::call(c07_fwd_ZCO_DB, name, exclusive, len);
}

extern "C" int32_t ZCO_CDB(void)
{
    return c07_call<decltype(&::ZCO_CDB)>::call(c07_fwd_ZCO_CDB);
}

// Only the number of input variables is passed here, not the variables. ZCO_SLC, ZCO_DCL, ZCO_XE
// and ZCO_EXP likewise carry counts alone.
extern "C" int32_t ZCO_STM(const char *text, const int32_t *icount, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_STM)>::call(c07_fwd_ZCO_STM, text, icount, len);
}

extern "C" int32_t ZCO_SLC(const char *text, const int32_t *icount, const int32_t *ocount,
                           const int32_t *indcheck, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_SLC)>::call(c07_fwd_ZCO_SLC, text, icount, ocount, indcheck,
        len);
}

extern "C" int32_t ZCO_PRE(const char *name, const char *text, const int32_t *namelen,
                           const int32_t *textlen)
{
    return c07_call<decltype(&::ZCO_PRE)>::call(c07_fwd_ZCO_PRE, name, text, namelen, textlen);
}

extern "C" int32_t ZCO_IC(const int32_t *count)
{
    return c07_call<decltype(&::ZCO_IC)>::call(c07_fwd_ZCO_IC, count);
}

extern "C" int32_t ZCO_OC(const int32_t *count)
{
    return c07_call<decltype(&::ZCO_OC)>::call(c07_fwd_ZCO_OC, count);
}

// Takes the statement's text and both counts, while ZCO_DYN below names a statement instead, puts
// the cursor first and has no counts.
extern "C" int32_t ZCO_DCL(const char *text, const char *cursor, const int32_t *icount,
                           const int32_t *ocount, const int32_t *options, const int32_t *textlen,
                           const int32_t *cursorlen)
{
    return c07_call<decltype(&::ZCO_DCL)>::call(c07_fwd_ZCO_DCL, text, cursor, icount, ocount,
        options, textlen, cursorlen);
}

extern "C" int32_t ZCO_DYN(const char *cursor, const char *stmt, const int32_t *options,
                           const int32_t *cursorlen, const int32_t *stmtlen)
{
    return c07_call<decltype(&::ZCO_DYN)>::call(c07_fwd_ZCO_DYN, cursor, stmt, options, cursorlen,
        stmtlen);
}

extern "C" int32_t ZCO_XIM(const char *text, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_XIM)>::call(c07_fwd_ZCO_XIM, text, len);
}

// Each count stands before its descriptor name, but the three lengths are gathered behind them, in
// the order statement, input, output. The last argument is not a length.
extern "C" int32_t ZCO_XE(const char *stmt, const int32_t *icount, const char *idesc,
                          const int32_t *ocount, const char *odesc, const int32_t *stmtlen,
                          const int32_t *idesclen, const int32_t *odesclen, const int32_t *indcheck)
{
    return c07_call<decltype(&::ZCO_XE)>::call(c07_fwd_ZCO_XE, stmt, icount, idesc, ocount, odesc,
        stmtlen, idesclen, odesclen, indcheck);
}

// `reoptimize` comes after the lengths, so it is the last argument here, although the other flag,
// `using_flag`, stands before them.
extern "C" int32_t ZCO_COPN(const char *cursor, const int32_t *icount, const char *desc,
                            const int32_t *using_flag, const int32_t *cursorlen,
                            const int32_t *desclen, const int32_t *reoptimize)
{
    return c07_call<decltype(&::ZCO_COPN)>::call(c07_fwd_ZCO_COPN, cursor, icount, desc, using_flag,
        cursorlen, desclen, reoptimize);
}

// The output count comes before the input count, the reverse of ZCO_XE, ZCO_SLC, ZCO_DCL and
// ZCO_EXP. Both are `const int32_t *`, so swapping them would compile without a warning.
extern "C" int32_t ZCO_NF(const char *cursor, const int32_t *ocount, const int32_t *icount,
                          const int32_t *direction, const int32_t *fval, const int32_t *indcheck,
                          const char *desc, const int32_t *cursorlen, const int32_t *desclen)
{
    return c07_call<decltype(&::ZCO_NF)>::call(c07_fwd_ZCO_NF, cursor, ocount, icount, direction,
        fval, indcheck, desc, cursorlen, desclen);
}

extern "C" int32_t ZCO_FRE(const char *name, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_FRE)>::call(c07_fwd_ZCO_FRE, name, len);
}

extern "C" int32_t ZCO_CLS(const char *cursor, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_CLS)>::call(c07_fwd_ZCO_CLS, cursor, len);
}

extern "C" int32_t ZCO_FLS(const char *cursor, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_FLS)>::call(c07_fwd_ZCO_FLS, cursor, len);
}

extern "C" int32_t ZCO_ISP(const char *cursor, const int32_t *icount, const char *desc,
                           const int32_t *cursorlen, const int32_t *desclen)
{
    return c07_call<decltype(&::ZCO_ISP)>::call(c07_fwd_ZCO_ISP, cursor, icount, desc, cursorlen,
        desclen);
}

// This function and the next two take nothing and return int32_t. Their types are equal, so the
// slot name alone decides whether work is begun, committed or rolled back.
extern "C" int32_t ZCO_BWK(void)
{
    return c07_call<decltype(&::ZCO_BWK)>::call(c07_fwd_ZCO_BWK);
}

extern "C" int32_t ZCO_CMT(void)
{
    return c07_call<decltype(&::ZCO_CMT)>::call(c07_fwd_ZCO_CMT);
}

extern "C" int32_t ZCO_RLB(void)
{
    return c07_call<decltype(&::ZCO_RLB)>::call(c07_fwd_ZCO_RLB);
}

extern "C" int32_t ZCO_CRP(const char *text, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_CRP)>::call(c07_fwd_ZCO_CRP, text, len);
}

// Has the same parameter types as ZCO_SLC: text, input count, output count, indicator check,
// length.
extern "C" int32_t ZCO_EXP(const char *text, const int32_t *icount, const int32_t *ocount,
                           const int32_t *indcheck, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_EXP)>::call(c07_fwd_ZCO_EXP, text, icount, ocount, indcheck,
        len);
}

extern "C" int32_t ZCO_STP(void)
{
    return c07_call<decltype(&::ZCO_STP)>::call(c07_fwd_ZCO_STP);
}

extern "C" int32_t ZCO_DIA(const int32_t *fields)
{
    return c07_call<decltype(&::ZCO_DIA)>::call(c07_fwd_ZCO_DIA, fields);
}

// Four texts, the `concurrent` flag, then four lengths in the order of the texts. User and
// password go to the runtime as plain arguments; the login block that _iqconnect builds has no
// part in this path.
extern "C" int32_t ZCO_CONN(const int32_t *kind, const char *target, const char *name,
                            const char *user, const char *password, const int32_t *concurrent,
                            const int32_t *targetlen, const int32_t *namelen,
                            const int32_t *userlen, const int32_t *passwordlen)
{
    return c07_call<decltype(&::ZCO_CONN)>::call(c07_fwd_ZCO_CONN, kind, target, name, user,
        password, concurrent, targetlen, namelen, userlen, passwordlen);
}

extern "C" int32_t ZCO_DCON(const int32_t *kind, const char *name, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_DCON)>::call(c07_fwd_ZCO_DCON, kind, name, len);
}

extern "C" int32_t ZCO_SCON(const int32_t *kind, const char *name, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_SCON)>::call(c07_fwd_ZCO_SCON, kind, name, len);
}

// A host variable is described by type, address and length. ZCO_BIC has the same form, while
// ZCO_OBC and ZCO_IBC add a second such group for the indicator.
extern "C" int32_t ZCO_BOC(const int32_t *type, void *hostvar, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_BOC)>::call(c07_fwd_ZCO_BOC, type, hostvar, len);
}

extern "C" int32_t ZCO_OBC(const int32_t *type, void *hostvar, const int32_t *len,
                           const int32_t *itype, void *indvar, const int32_t *ilen)
{
    return c07_call<decltype(&::ZCO_OBC)>::call(c07_fwd_ZCO_OBC, type, hostvar, len, itype, indvar,
        ilen);
}

extern "C" int32_t ZCO_IBC(const int32_t *type, void *hostvar, const int32_t *len,
                           const int32_t *itype, void *indvar, const int32_t *ilen)
{
    return c07_call<decltype(&::ZCO_IBC)>::call(c07_fwd_ZCO_IBC, type, hostvar, len, itype, indvar,
        ilen);
}

extern "C" int32_t ZCO_BIC(const int32_t *type, void *hostvar, const int32_t *len)
{
    return c07_call<decltype(&::ZCO_BIC)>::call(c07_fwd_ZCO_BIC, type, hostvar, len);
}

extern "C" int32_t ZCO_DAT(const void *date, char *out, const int32_t *outlen)
{
    return c07_call<decltype(&::ZCO_DAT)>::call(c07_fwd_ZCO_DAT, date, out, outlen);
}

// The export's name starts with an underscore, so pasting it onto `c07_fwd_` gives a slot name
// with two underscores in a row. The same is true of the other exports that begin with one.
extern "C" char *_setmsgfile(const char *path)
{
    return c07_call<decltype(&::_setmsgfile)>::call(c07_fwd__setmsgfile, path);
}

extern "C" int32_t _sqclrca(struct sqlitcb *s)
{
    return c07_call<decltype(&::_sqclrca)>::call(c07_fwd__sqclrca, s);
}

// The cursor and the SQL block go to the runtime as they are. No record is converted here, unlike
// in the statement functions of iq_cursors.cpp.
extern "C" int32_t _sqg_blob(const char *image, int32_t type, int32_t len, loc_t *loc, int32_t *ind,
                             sqlitcb *s, _vlm_cursor *cursor)
{
    return c07_call<decltype(&::_sqg_blob)>::call(c07_fwd__sqg_blob, image, type, len, loc, ind, s,
        cursor);
}

extern "C" int32_t a_kwcheck(const char *word)
{
    return c07_call<decltype(&::a_kwcheck)>::call(c07_fwd_a_kwcheck, word);
}

// With an empty slot the answer is 0, which can't be told from a 0 that the runtime's comparison
// returned. This applies to charcmp, deccmp and stcmpr too.
extern "C" int32_t bycmpr(const char *first, const char *second, int32_t n)
{
    return c07_call<decltype(&::bycmpr)>::call(c07_fwd_bycmpr, first, second, n);
}

// The source comes first and the target second, the opposite of memcpy. Returning the result of a
// void call is valid in a void function, so this body has the same shape as the others.
extern "C" void bycopy(const char *from, char *to, int32_t n)
{
    return c07_call<decltype(&::bycopy)>::call(c07_fwd_bycopy, from, to, n);
}

extern "C" int32_t byleng(const char *field, int32_t width)
{
    return c07_call<decltype(&::byleng)>::call(c07_fwd_byleng, field, width);
}

extern "C" int32_t charcmp(const char *first, int32_t width1, const char *second, int32_t width2)
{
    return c07_call<decltype(&::charcmp)>::call(c07_fwd_charcmp, first, width1, second, width2);
}

extern "C" int32_t chkprec(dec_t *d, int32_t prec)
{
    return c07_call<decltype(&::chkprec)>::call(c07_fwd_chkprec, d, prec);
}

// The operands are const and the result goes to the last argument; the return value is separate
// from it. With an empty slot the call returns 0 and `r` keeps its old contents. decsub, decmul
// and decdiv have the same type, so their slots are not checked against each other.
extern "C" int32_t decadd(const dec_t *a, const dec_t *b, dec_t *r)
{
    return c07_call<decltype(&::decadd)>::call(c07_fwd_decadd, a, b, r);
}

extern "C" int32_t deccmp(const dec_t *a, const dec_t *b)
{
    return c07_call<decltype(&::deccmp)>::call(c07_fwd_deccmp, a, b);
}

extern "C" void deccopy(const dec_t *src, dec_t *dst)
{
    return c07_call<decltype(&::deccopy)>::call(c07_fwd_deccopy, src, dst);
}

extern "C" int32_t deccvasc(const char *text, int32_t len, dec_t *d)
{
    return c07_call<decltype(&::deccvasc)>::call(c07_fwd_deccvasc, text, len, d);
}

extern "C" int32_t deccvdbl(double v, dec_t *r)
{
    return c07_call<decltype(&::deccvdbl)>::call(c07_fwd_deccvdbl, v, r);
}

// The argument is a double although the name suggests a float. The type must stay as the header
// has it, since the two are passed differently; a caller's float is widened at the call.
extern "C" int32_t deccvflt(double f, dec_t *r)
{
    return c07_call<decltype(&::deccvflt)>::call(c07_fwd_deccvflt, f, r);
}

extern "C" int32_t deccvint(int32_t i, dec_t *r)
{
    return c07_call<decltype(&::deccvint)>::call(c07_fwd_deccvint, i, r);
}

// The value is 32-bit, the same as for deccvint, so a wider integer is cut down before the runtime
// sees it.
extern "C" int32_t deccvlong(int32_t l, dec_t *r)
{
    return c07_call<decltype(&::deccvlong)>::call(c07_fwd_deccvlong, l, r);
}

extern "C" int32_t decdiv(const dec_t *a, const dec_t *b, dec_t *r)
{
    return c07_call<decltype(&::decdiv)>::call(c07_fwd_decdiv, a, b, r);
}

// The caller gives no buffer, so the text returned is in storage that the caller did not supply.
// The null pointer of an empty slot must be ruled out before the text is read, and `decpt` and
// `sign` are then unset as well.
extern "C" char *dececvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign)
{
    return c07_call<decltype(&::dececvt)>::call(c07_fwd_dececvt, d, ndigit, decpt, sign);
}

extern "C" char *decfcvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign)
{
    return c07_call<decltype(&::decfcvt)>::call(c07_fwd_decfcvt, d, ndigit, decpt, sign);
}

extern "C" int32_t decmul(const dec_t *a, const dec_t *b, dec_t *r)
{
    return c07_call<decltype(&::decmul)>::call(c07_fwd_decmul, a, b, r);
}

extern "C" int32_t decprec(const dec_t *d)
{
    return c07_call<decltype(&::decprec)>::call(c07_fwd_decprec, d);
}

// Works on the caller's number in place and returns nothing, so an empty slot leaves the number
// unrounded with no sign of it. dectrunc behaves the same way.
extern "C" void decround(dec_t *d, int32_t places)
{
    return c07_call<decltype(&::decround)>::call(c07_fwd_decround, d, places);
}

extern "C" int32_t decsub(const dec_t *a, const dec_t *b, dec_t *r)
{
    return c07_call<decltype(&::decsub)>::call(c07_fwd_decsub, a, b, r);
}

extern "C" int32_t dectoasc(const dec_t *d, char *buf, int32_t width, int32_t places)
{
    return c07_call<decltype(&::dectoasc)>::call(c07_fwd_dectoasc, d, buf, width, places);
}

extern "C" int32_t dectodbl(const dec_t *d, double *out)
{
    return c07_call<decltype(&::dectodbl)>::call(c07_fwd_dectodbl, d, out);
}

extern "C" int32_t dectoint(const dec_t *d, int32_t *out)
{
    return c07_call<decltype(&::dectoint)>::call(c07_fwd_dectoint, d, out);
}

// Writes 32 bits through `out`. A variable of a wider integer type would be filled only in part,
// so the caller's variable must be an int32_t.
extern "C" int32_t dectolong(const dec_t *d, int32_t *out)
{
    return c07_call<decltype(&::dectolong)>::call(c07_fwd_dectolong, d, out);
}

extern "C" void dectrunc(dec_t *d, int32_t places)
{
    return c07_call<decltype(&::dectrunc)>::call(c07_fwd_dectrunc, d, places);
}

extern "C" int32_t dtcurrent(dtime_t *d)
{
    return c07_call<decltype(&::dtcurrent)>::call(c07_fwd_dtcurrent, d);
}

extern "C" int32_t dtcvasc(const char *text, dtime_t *dt)
{
    return c07_call<decltype(&::dtcvasc)>::call(c07_fwd_dtcvasc, text, dt);
}

extern "C" int32_t dtcvfmtasc(const char *text, const char *fmt, dtime_t *dt)
{
    return c07_call<decltype(&::dtcvfmtasc)>::call(c07_fwd_dtcvfmtasc, text, fmt, dt);
}

extern "C" int32_t dtextend(const dtime_t *s, dtime_t *t)
{
    return c07_call<decltype(&::dtextend)>::call(c07_fwd_dtextend, s, t);
}

// No size is passed for `out`, so the caller must provide enough room for the longest text.
// dttofmtasc takes a size, between the buffer and the format.
extern "C" int32_t dttoasc(const dtime_t *dt, char *out)
{
    return c07_call<decltype(&::dttoasc)>::call(c07_fwd_dttoasc, dt, out);
}

extern "C" int32_t dttofmtasc(const dtime_t *dt, char *out, int32_t n, const char *fmt)
{
    return c07_call<decltype(&::dttofmtasc)>::call(c07_fwd_dttofmtasc, dt, out, n, fmt);
}

// The interval functions mirror the datetime ones argument for argument, with intrvl_t in place of
// dtime_t, so the compiler notices if a slot's type is taken from the wrong family.
extern "C" int32_t incvasc(const char *text, intrvl_t *in)
{
    return c07_call<decltype(&::incvasc)>::call(c07_fwd_incvasc, text, in);
}

extern "C" int32_t incvfmtasc(const char *text, const char *fmt, intrvl_t *in)
{
    return c07_call<decltype(&::incvfmtasc)>::call(c07_fwd_incvfmtasc, text, fmt, in);
}

extern "C" int32_t intoasc(const intrvl_t *in, char *out)
{
    return c07_call<decltype(&::intoasc)>::call(c07_fwd_intoasc, in, out);
}

extern "C" int32_t intofmtasc(const intrvl_t *in, char *out, int32_t n, const char *fmt)
{
    return c07_call<decltype(&::intofmtasc)>::call(c07_fwd_intofmtasc, in, out, n, fmt);
}

// The width belongs to the first argument, `field`. In stchar the field is the second argument,
// and the width again follows it directly.
extern "C" void ldchar(const char *field, int32_t width, char *to)
{
    return c07_call<decltype(&::ldchar)>::call(c07_fwd_ldchar, field, width, to);
}

extern "C" int32_t lddecimal(const char *in, int32_t len, dec_t *d)
{
    return c07_call<decltype(&::lddecimal)>::call(c07_fwd_lddecimal, in, len, d);
}

// The loaded number is itself the return value, so the 0 of an empty slot looks like a stored 0.
// stlong is carried out inside this library and works without the runtime, but ldlong does not.
extern "C" int32_t ldlong(const char *buf)
{
    return c07_call<decltype(&::ldlong)>::call(c07_fwd_ldlong, buf);
}

extern "C" int32_t rdatestr(int32_t jdate, char *str)
{
    return c07_call<decltype(&::rdatestr)>::call(c07_fwd_rdatestr, jdate, str);
}

extern "C" int32_t rdayofweek(int32_t jdate)
{
    return c07_call<decltype(&::rdayofweek)>::call(c07_fwd_rdayofweek, jdate);
}

// The output comes first here, while rstrdate and rmdyjul put it last.
extern "C" int32_t rdefmtdate(int32_t *jdate, const char *fmt, const char *str)
{
    return c07_call<decltype(&::rdefmtdate)>::call(c07_fwd_rdefmtdate, jdate, fmt, str);
}

extern "C" void rdownshift(char *text)
{
    return c07_call<decltype(&::rdownshift)>::call(c07_fwd_rdownshift, text);
}

extern "C" int32_t rdtimestr(const dec_t *value, int32_t q, char *out)
{
    return c07_call<decltype(&::rdtimestr)>::call(c07_fwd_rdtimestr, value, q, out);
}

extern "C" int32_t rfmtdate(int32_t jdate, const char *fmt, char *str)
{
    return c07_call<decltype(&::rfmtdate)>::call(c07_fwd_rfmtdate, jdate, fmt, str);
}

extern "C" int32_t rfmtdec(dec_t *d, const char *mask, char *out)
{
    return c07_call<decltype(&::rfmtdec)>::call(c07_fwd_rfmtdec, d, mask, out);
}

extern "C" int32_t rfmtdouble(double d, const char *mask, char *out)
{
    return c07_call<decltype(&::rfmtdouble)>::call(c07_fwd_rfmtdouble, d, mask, out);
}

extern "C" int32_t rfmtlong(int32_t l, const char *mask, char *out)
{
    return c07_call<decltype(&::rfmtlong)>::call(c07_fwd_rfmtlong, l, mask, out);
}

extern "C" int32_t risnull(int32_t type, const void *obj)
{
    return c07_call<decltype(&::risnull)>::call(c07_fwd_risnull, type, obj);
}

// An array parameter is only a pointer, so the 3 is not enforced: the caller must provide three
// int16_t elements. In rmdyjul the same array is the input.
extern "C" int32_t rjulmdy(int32_t jdate, int16_t mdy[3])
{
    return c07_call<decltype(&::rjulmdy)>::call(c07_fwd_rjulmdy, jdate, mdy);
}

extern "C" int32_t rleapyear(int32_t year)
{
    return c07_call<decltype(&::rleapyear)>::call(c07_fwd_rleapyear, year);
}

extern "C" int32_t rmdyjul(const int16_t mdy[3], int32_t *jdate)
{
    return c07_call<decltype(&::rmdyjul)>::call(c07_fwd_rmdyjul, mdy, jdate);
}

extern "C" int32_t rsetnull(int32_t type, void *obj)
{
    return c07_call<decltype(&::rsetnull)>::call(c07_fwd_rsetnull, type, obj);
}

extern "C" int32_t rstrdate(const char *str, int32_t *jdate)
{
    return c07_call<decltype(&::rstrdate)>::call(c07_fwd_rstrdate, str, jdate);
}

// There is no return value to show a failure. With an empty slot `today` simply keeps its old
// value.
extern "C" void rtoday(int32_t *today)
{
    return c07_call<decltype(&::rtoday)>::call(c07_fwd_rtoday, today);
}

extern "C" int32_t rtypalign(int32_t offset, int32_t type)
{
    return c07_call<decltype(&::rtypalign)>::call(c07_fwd_rtypalign, offset, type);
}

extern "C" int32_t rtypmsize(int32_t type, int32_t length)
{
    return c07_call<decltype(&::rtypmsize)>::call(c07_fwd_rtypmsize, type, length);
}

// The null pointer of an empty slot has to be tested for before the name is used as text.
extern "C" const char *rtypname(int32_t type)
{
    return c07_call<decltype(&::rtypname)>::call(c07_fwd_rtypname, type);
}

extern "C" int32_t rtypwidth(int32_t type, int32_t length)
{
    return c07_call<decltype(&::rtypwidth)>::call(c07_fwd_rtypwidth, type, length);
}

extern "C" void rupshift(char *text)
{
    return c07_call<decltype(&::rupshift)>::call(c07_fwd_rupshift, text);
}

extern "C" int32_t sqlexit(void)
{
    return c07_call<decltype(&::sqlexit)>::call(c07_fwd_sqlexit);
}

// Source first, target second, the reverse of strcat; stcopy likewise reverses strcpy. No size is
// passed, so the room at `to` is the caller's responsibility.
extern "C" void stcat(const char *from, char *to)
{
    return c07_call<decltype(&::stcat)>::call(c07_fwd_stcat, from, to);
}

extern "C" void stchar(const char *from, char *field, int32_t width)
{
    return c07_call<decltype(&::stchar)>::call(c07_fwd_stchar, from, field, width);
}

extern "C" char *stchr(const char *s, char c)
{
    return c07_call<decltype(&::stchr)>::call(c07_fwd_stchr, s, c);
}

extern "C" int32_t stcmpr(const char *first, const char *second)
{
    return c07_call<decltype(&::stcmpr)>::call(c07_fwd_stcmpr, first, second);
}

extern "C" void stcopy(const char *from, char *to)
{
    return c07_call<decltype(&::stcopy)>::call(c07_fwd_stcopy, from, to);
}

extern "C" int32_t stleng(const char *s)
{
    return c07_call<decltype(&::stleng)>::call(c07_fwd_stleng, s);
}

// Takes the runtime's `value`, not the older `value7`, and nothing converts between them on this
// path.
extern "C" int32_t todate(value *v)
{
    return c07_call<decltype(&::todate)>::call(c07_fwd_todate, v);
}

extern "C" int32_t rdttodate(const dec_t *s, int32_t q, int32_t *jdate)
{
    return c07_call<decltype(&::rdttodate)>::call(c07_fwd_rdttodate, s, q, jdate);
}

extern "C" char *rmsgfname(const char *name)
{
    return c07_call<decltype(&::rmsgfname)>::call(c07_fwd_rmsgfname, name);
}

extern "C" int32_t rstod(const char *text, double *out)
{
    return c07_call<decltype(&::rstod)>::call(c07_fwd_rstod, text, out);
}

// Stores an int32_t, as rstol does. The two have equal types, so only their names keep the slots
// apart.
extern "C" int32_t rstoi(const char *text, int32_t *out)
{
    return c07_call<decltype(&::rstoi)>::call(c07_fwd_rstoi, text, out);
}

extern "C" int32_t rstol(const char *text, int32_t *out)
{
    return c07_call<decltype(&::rstol)>::call(c07_fwd_rstol, text, out);
}

extern "C" int32_t sqgetdbs(int32_t *count, char **names, int32_t n, char *buf, int32_t size)
{
    return c07_call<decltype(&::sqgetdbs)>::call(c07_fwd_sqgetdbs, count, names, n, buf, size);
}

extern "C" int32_t sqlbreak(void)
{
    return c07_call<decltype(&::sqlbreak)>::call(c07_fwd_sqlbreak);
}

// The callback's address is handed on unchanged, so the runtime calls the program's function
// directly. It must therefore have exactly this type and stay valid as long as the runtime may
// call it.
extern "C" int32_t sqlbreakcallback(int32_t interval, void (*fn)(int32_t status))
{
    return c07_call<decltype(&::sqlbreakcallback)>::call(c07_fwd_sqlbreakcallback, interval, fn);
}

extern "C" int32_t sqldetach(void)
{
    return c07_call<decltype(&::sqldetach)>::call(c07_fwd_sqldetach);
}

extern "C" int32_t sqldone(void)
{
    return c07_call<decltype(&::sqldone)>::call(c07_fwd_sqldone);
}

extern "C" int32_t sqlstart(void)
{
    return c07_call<decltype(&::sqlstart)>::call(c07_fwd_sqlstart);
}

extern "C" int32_t dtaddinv(const dtime_t *d, const intrvl_t *i, dtime_t *r)
{
    return c07_call<decltype(&::dtaddinv)>::call(c07_fwd_dtaddinv, d, i, r);
}

// Both operands have the same type and the order matters for a subtraction, so `d1` and `d2` must
// be passed on in the order received.
extern "C" int32_t dtsub(const dtime_t *d1, const dtime_t *d2, intrvl_t *r)
{
    return c07_call<decltype(&::dtsub)>::call(c07_fwd_dtsub, d1, d2, r);
}

extern "C" int32_t dtsubinv(const dtime_t *d, const intrvl_t *i, dtime_t *r)
{
    return c07_call<decltype(&::dtsubinv)>::call(c07_fwd_dtsubinv, d, i, r);
}

// invmuldbl has the same parameter types, so a wrong slot would turn a division into a
// multiplication without a compile error.
extern "C" int32_t invdivdbl(const intrvl_t *i, double x, intrvl_t *r)
{
    return c07_call<decltype(&::invdivdbl)>::call(c07_fwd_invdivdbl, i, x, r);
}

extern "C" int32_t invdivinv(const intrvl_t *i1, const intrvl_t *i2, double *result)
{
    return c07_call<decltype(&::invdivinv)>::call(c07_fwd_invdivinv, i1, i2, result);
}

extern "C" int32_t invextend(const intrvl_t *s, intrvl_t *t)
{
    return c07_call<decltype(&::invextend)>::call(c07_fwd_invextend, s, t);
}

extern "C" int32_t invmuldbl(const intrvl_t *i, double x, intrvl_t *r)
{
    return c07_call<decltype(&::invmuldbl)>::call(c07_fwd_invmuldbl, i, x, r);
}

extern "C" char *GetConnect(void)
{
    return c07_call<decltype(&::GetConnect)>::call(c07_fwd_GetConnect);
}

extern "C" char *SetConnect(const char *name)
{
    return c07_call<decltype(&::SetConnect)>::call(c07_fwd_SetConnect, name);
}

extern "C" char *ReleaseConnect(const char *name)
{
    return c07_call<decltype(&::ReleaseConnect)>::call(c07_fwd_ReleaseConnect, name);
}

// Returns an address and not a code. Before the bind it is null, so code that reads through the
// result has to test it or run after the bind. fnsqlstate, fnsqlca, fninetlogin and fndbfltprec
// follow the same rule.
extern "C" int32_t *fnsqlcode(void)
{
    return c07_call<decltype(&::fnsqlcode)>::call(c07_fwd_fnsqlcode);
}

extern "C" char *fnsqlstate(void)
{
    return c07_call<decltype(&::fnsqlstate)>::call(c07_fwd_fnsqlstate);
}

extern "C" sqlca_s *fnsqlca(void)
{
    return c07_call<decltype(&::fnsqlca)>::call(c07_fwd_fnsqlca);
}

extern "C" struct inetlogin *fninetlogin(void)
{
    return c07_call<decltype(&::fninetlogin)>::call(c07_fwd_fninetlogin);
}

extern "C" int32_t *fndbfltprec(void)
{
    return c07_call<decltype(&::fndbfltprec)>::call(c07_fwd_fndbfltprec);
}

// With an empty slot nothing is freed and the caller is not told, so the memory stays allocated.
extern "C" void SqlFreeMem(void *ptr, int32_t kind)
{
    return c07_call<decltype(&::SqlFreeMem)>::call(c07_fwd_SqlFreeMem, ptr, kind);
}

extern "C" char *_sqgetuser(void)
{
    return c07_call<decltype(&::_sqgetuser)>::call(c07_fwd__sqgetuser);
}

// The type comes from the runtime's Mondecm, while the slot keeps the export's lower-case name.
// decltype does not evaluate its operand, so Mondecm needs no definition at link time. monsep does
// the same with Monsep. These two definitions carry VLM_API themselves.
extern "C" VLM_API char *mondecm(void)
{
    return c07_call<decltype(&::Mondecm)>::call(c07_fwd_mondecm);
}

extern "C" VLM_API char *monsep(void)
{
    return c07_call<decltype(&::Monsep)>::call(c07_fwd_monsep);
}

extern "C" int32_t _iqsrvinfo(vlm_srvinfo_t *info)
{
    return c07_call<decltype(&::_iqsrvinfo)>::call(c07_fwd__iqsrvinfo, info);
}

// Gives the address of a 16-bit value, so a program must read and write it as int16_t; a wider
// store would run over what lies next to it. fnFetBufSize and fnOptMsg have the same type.
extern "C" int16_t *fnFetArrSize(void)
{
    return c07_call<decltype(&::fnFetArrSize)>::call(c07_fwd_fnFetArrSize);
}

extern "C" int16_t *fnFetBufSize(void)
{
    return c07_call<decltype(&::fnFetBufSize)>::call(c07_fwd_fnFetBufSize);
}

extern "C" int16_t *fnOptMsg(void)
{
    return c07_call<decltype(&::fnOptMsg)>::call(c07_fwd_fnOptMsg);
}

// Here the target really is a float, unlike the argument of deccvflt. A double variable must go to
// dectodbl instead.
extern "C" int32_t dectoflt(const dec_t *d, float *out)
{
    return c07_call<decltype(&::dectoflt)>::call(c07_fwd_dectoflt, d, out);
}

// An empty slot gives a null pointer, so null alone does not show that the runtime looked the
// variable up.
extern "C" char *vlm_getenv(const char *name)
{
    return c07_call<decltype(&::vlm_getenv)>::call(c07_fwd_vlm_getenv, name);
}

extern "C" int32_t vlm_putenv(const char *assignment)
{
    return c07_call<decltype(&::vlm_putenv)>::call(c07_fwd_vlm_putenv, assignment);
}

extern "C" char *vlm_getcur_conn_name(void)
{
    return c07_call<decltype(&::vlm_getcur_conn_name)>::call(c07_fwd_vlm_getcur_conn_name);
}

// `userdata` is a 32-bit number handed to the callback as its second argument, so it can't hold a
// 64-bit pointer; an index into a table of the program's own fits. The callback's type differs
// from the one sqlbreakcallback takes, and the compiler keeps the two apart.
extern "C" int32_t sqlbreakcallback_withparams(int32_t interval,
                                               void (*fn)(int32_t status, int32_t userdata),
                                               int32_t userdata)
{
    return c07_call<decltype(&::sqlbreakcallback_withparams)>::call(
        c07_fwd_sqlbreakcallback_withparams, interval, fn, userdata);
}
