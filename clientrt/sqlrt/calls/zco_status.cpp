// The COBOL call interface's status, message, session and qualifier entry points.
#include "sqlrt/calls/zco.h"

#include "core/tcb.h"
#include "datetime.h"
#include "sqlca.h"
#include "sqliapi.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/wire/sqli_reply.h"
#include "vlmmsg.h"
#include "zcobol.h"

#include <cstring>

using namespace zco;

namespace {

// tco_sqlca_copy: the thread's sqlca in the COBOL layout, and the three other outputs.
void sqlca_copy(const sqlitcb *s, cobol_sqlca *out, int32_t *sqlcode, int32_t *warning, char *sqlstate)
{
    // With no sqlca on the thread, the outputs are filled from zeros instead of being left unset.
    const sqlca_s blank{};
    const sqlca_s &ca = s->sqlca != nullptr ? *s->sqlca : blank;
    const int32_t code = ca.sqlcode;
    if (out != nullptr) {
        std::memcpy(out->sqlcode, &code, 4);
        // The length is capped at the size of the output message, and the rest of that field is
        // blanked below, so msglen is what tells text from padding.
        const auto len = static_cast<int16_t>(strnlen(ca.sqlerrm, sizeof out->message));
        std::memcpy(out->msglen, &len, 2);
        std::memcpy(out->message, ca.sqlerrm, static_cast<size_t>(len));
        std::memset(out->message + len, ' ', sizeof out->message - static_cast<size_t>(len));
        std::memcpy(out->sqlerrp, ca.sqlerrp, sizeof out->sqlerrp);
        for (int i = 0; i < 6; ++i)
            std::memcpy(out->sqlerrd[i], &ca.sqlerrd[i], 4);
        const auto &w = ca.sqlwarn;
        const char warn[8] = {w.sqlwarn0, w.sqlwarn1, w.sqlwarn2, w.sqlwarn3,
                              w.sqlwarn4, w.sqlwarn5, w.sqlwarn6, w.sqlwarn7};
        std::memcpy(out->sqlwarn, warn, sizeof warn);
    }
    put4(sqlcode, code);
    put4(warning, ca.sqlwarn.sqlwarn0 == 'W' ? 1 : 0);
    if (sqlstate != nullptr) {
        // The state starts as five zeros and the thread's state is laid over it, so a missing
        // state reads "00000" and a short one keeps zeros on its right. Five bytes go out, without
        // a terminator.
        char state[5] = {'0', '0', '0', '0', '0'};
        if (s->sqlstate != nullptr)
            std::memcpy(state, s->sqlstate, strnlen(s->sqlstate, 5));
        std::memcpy(sqlstate, state, 5);
    }
}

// The message text with the parameter in place of its first "%s"; the rest of the text
// stands as it is (no directive of it is expanded).  The result fits: the caller has seen
// that message and parameter together hold at most 256 bytes.
void substitute(const char *msg, const char *param, char *out)
{
    // For "Bad %s here" and "key", head is 4, the parameter lands at offset 4, and copying resumes
    // two bytes past the marker, giving "Bad key here". A message without the marker drops the
    // parameter.
    const char *at = std::strstr(msg, "%s");
    if (at == nullptr) {
        std::strcpy(out, msg);
        return;
    }
    const size_t head = static_cast<size_t>(at - msg);
    std::memcpy(out, msg, head);
    const size_t plen = std::strlen(param);
    std::memcpy(out + head, param, plen);
    std::strcpy(out + head + plen, at + 2);
}

// The break callback ZCO_SQBCB installs: the COBOL routine it names cannot be called.
void empty_callback(int32_t) {}

} // namespace

extern "C" {

VLM_API int32_t ZCO_GST(cobol_sqlca *ca)
{
    call c;
    if (!c)
        return e_nomem;
    sqlca_copy(c.sql(), ca, nullptr, nullptr, nullptr);
    return 0;
}

VLM_API int32_t ZCO_SQC(cobol_sqlca *ca, int32_t *sqlcode, int32_t *warning, char *sqlstate)
{
    call c;
    if (!c)
        return e_nomem;
    sqlca_copy(c.sql(), ca, sqlcode, warning, sqlstate);
    return 0;
}

VLM_API int32_t ZCO_MSG(const void *msgrec, char *out, const int32_t *outlen, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    // The record holds a 4-byte message number at offset 0, a 2-byte parameter length at offset 4
    // and the parameter text from offset 6.
    const auto *rec = static_cast<const char *>(msgrec);
    const int32_t number = get4(rec);
    const int32_t plen = get2(rec != nullptr ? rec + 4 : nullptr);
    if (plen > field_max) {
        put4(status, e_field_len);
        return e_field_len;
    }
    char *msg = work(0);
    int32_t mlen = 0;
    int32_t rc = rgetlmsg(number, msg, field_max, &mlen);
    // The terminator is forced at the last usable position, because strlen, strstr and picout
    // below all depend on finding one.
    msg[field_max] = '\0';
    int32_t out_rc;
    // A parameter is substituted only when the lookup succeeded. Otherwise the buffer's text still
    // goes to the caller's field and the lookup's code stays in rc.
    if (plen > 0 && rc == 0) {
        mlen = static_cast<int32_t>(std::strlen(msg));
        // The sum still counts the two bytes of "%s", so it is never smaller than the joined text;
        // this is the bound that substitute relies on.
        if (plen + mlen > field_max) {
            put4(status, e_msg_len);
            return e_msg_len;
        }
        char *param = work(1);
        picin(rec + 6, plen, param);
        char *text = work(2);
        substitute(msg, param, text);
        out_rc = picout(text, out, get4(outlen));
        rc = out_rc;
    } else {
        out_rc = picout(msg, out, get4(outlen));
    }
    // A cut text is reported with the message call's own code, and in the branch without a
    // parameter this replaces whatever the lookup returned.
    if (out_rc == e_cut)
        rc = e_msg_cut;
    put4(status, rc);
    return rc;
}

VLM_API int32_t ZCO_SQS(void)
{
    call c;
    // The result is computed before c is destroyed, so cobol_mode stays 1 for the whole of
    // sqlstart.
    return c ? sqlstart() : e_nomem;
}

VLM_API int32_t ZCO_SQE(int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    const int32_t rc = sqlexit();
    put4(status, rc);
    return rc;
}

VLM_API int32_t ZCO_SQB(void)
{
    call c;
    return c ? sqlbreak() : e_nomem;
}

VLM_API int32_t ZCO_SIG(const int16_t *mode)
{
    call c;
    return c ? sqli_signal_mode(0, 0, get2(mode)) : e_nomem;
}

VLM_API int32_t ZCO_SQU(const int32_t *interval, const int32_t *qual, char *out, const int32_t *outlen,
                        int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    // The error of rtudesc is read from the thread's toerrno afterwards, so it is cleared first;
    // otherwise an error left by an earlier call would be taken for this one's.
    set_toerrno_tcb(0, c.tcb());
    const int32_t type = get4(interval) != 0 ? VLM_TYPE_INTERVAL : VLM_TYPE_DATETIME;
    char text[work_size + 64] = {};
    const int32_t n = rtudesc(type, get4(qual), text);
    int32_t rc = get_toerrno_tcb(c.tcb());
    // The length is checked before it is used as an index into text below, so a negative or
    // oversized value becomes e_field_len.
    if (rc == 0 && (n < 0 || n > field_max))
        rc = e_field_len;
    if (rc == 0) {
        text[n] = '\0';
        rc = picout(text, out, get4(outlen));
    }
    put4(status, rc);
    return rc;
}

VLM_API int32_t ZCO_IQU(const int32_t *interval, const char *text, const int32_t *textlen, int32_t *qual,
                        int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    char *buf = work(0);
    int32_t rc = picin(text, get4(textlen), buf);
    // The qualifier is written only when both the copy and the conversion succeed; on failure the
    // caller's qual keeps its old value, while status is set either way.
    if (rc == 0) {
        int32_t word = 0;
        rc = rtuqual(get4(interval) != 0 ? VLM_TYPE_INTERVAL : VLM_TYPE_DATETIME, buf, &word);
        if (rc == 0)
            put4(qual, word);
    }
    put4(status, rc);
    return rc;
}

VLM_API int32_t ZCO_SQBCB(const int32_t *timeout, const char *routine, const int32_t *len, int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    char name[name_max + 1];
    // The name's own bytes count, not the blanks that fill its field.
    if (!name_in(routine, get4(len), name)) {
        // This error goes to status and the return value only; unlike name_ok, name_in records
        // nothing for the thread.
        put4(status, e_field_len);
        return e_field_len;
    }
    // A blank name removes the callback; any other installs one that does nothing.
    const int32_t rc = name[0] == '\0' ? sqlbreakcallback(-1, nullptr)
                                       : sqlbreakcallback(get4(timeout), empty_callback);
    put4(status, rc);
    return rc;
}

VLM_API int32_t ZCO_SQD(int32_t *status)
{
    call c;
    if (!c)
        return e_nomem;
    const int32_t rc = sqldone();
    put4(status, rc);
    return rc;
}

VLM_API int32_t ZCO_STP(void)
{
    call c;
    if (!c)
        return e_nomem;
    sqli_stop_whenever_tcb(c.tcb());
    return 0;
}

} // extern "C"
