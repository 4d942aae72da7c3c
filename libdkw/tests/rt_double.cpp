// The recording double of the runtime: the imports of the routine-interface library under
// their runtime names and ordinals, answering from the state the tests set.
#include "rt_double.h"

#include <cctype>
#include <cstring>

#include "sqlca.h"
#include "sqldesc.h"
#include "sqltypes.h"

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

rt_double_state state;
sqlca_s ca;

void put_text(const sqli_diag_item &it, const std::string &v)
{
    if (it.hostlen <= 0)
        return;
    const size_t n = std::min(v.size(), static_cast<size_t>(it.hostlen - 1));
    std::memcpy(it.hostaddr, v.data(), n);
    static_cast<char *>(it.hostaddr)[n] = '\0';
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) void *lvx_env[2] = {nullptr, nullptr};
}

DOUBLE_API rt_double_state *rt_double_get() { return &state; }

DOUBLE_API void _iqseterr(int32_t code)
{
    state.seterr_calls.push_back(code);
    state.sqlcode = state.init_fails ? -406 : code;
}

DOUBLE_API int32_t *fnsqlcode(void) { return &state.sqlcode; }

DOUBLE_API sqlca_s *fnsqlca(void)
{
    ca.sqlcode = state.sqlcode;
    std::memcpy(ca.sqlerrm, state.sqlerrm, sizeof ca.sqlerrm);
    return &ca;
}

DOUBLE_API char *vlm_getenv(const char *name)
{
    auto it = state.env.find(name);
    return it != state.env.end() ? it->second.data() : nullptr;
}

DOUBLE_API int32_t rgetlmsg(int32_t number, char *buf, int32_t size, int32_t *len)
{
    auto it = state.messages.find(number);
    if (it == state.messages.end())
        return -1228;
    const std::string &t = it->second;
    if (len != nullptr)
        *len = static_cast<int32_t>(t.size());
    const size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, t.data(), n);
    buf[n] = '\0';
    return t.size() + 1 > static_cast<size_t>(size) ? -1232 : 0;
}

DOUBLE_API void sqli_mt_hostbind(int32_t, vlm_hostvar_t *rec, int32_t fieldtype, int32_t hosttype, int32_t qualifier,
                                 int32_t hostlen, char *hostaddr)
{
    ++state.hostbinds;
    rec->fieldtype = static_cast<int16_t>(fieldtype);
    rec->hosttype = static_cast<int16_t>(hosttype);
    rec->hostlen = hostlen;
    rec->qualifier = static_cast<int16_t>(qualifier);
    rec->hostaddr = hostaddr;
}

DOUBLE_API int32_t sqli_diag_get(int32_t, sqli_diag_item *items, int32_t exception)
{
    state.diag_asked.push_back(exception);
    const int32_t n = static_cast<int32_t>(state.diagnostics.size());
    if (exception != -1 && (exception < 1 || exception > n)) {
        state.sqlcode = -489;
        return -1;
    }
    for (sqli_diag_item *it = items; it->itemcode != 0; ++it) {
        if (exception == -1) {
            if (it->itemcode == SQLI_DIAG_NUMBER)
                *static_cast<int *>(it->hostaddr) = n;
            continue;
        }
        const rt_double_record &r = state.diagnostics[static_cast<size_t>(exception - 1)];
        switch (it->itemcode) {
        case SQLI_DIAG_RETURNED_SQLSTATE: put_text(*it, r.sqlstate); break;
        case SQLI_DIAG_VELMORTA_SQLCODE: *static_cast<long *>(it->hostaddr) = r.native; break;
        case SQLI_DIAG_MESSAGE_LENGTH: *static_cast<int *>(it->hostaddr) = static_cast<int>(r.text.size()); break;
        case SQLI_DIAG_MESSAGE_TEXT: put_text(*it, r.text); break;
        default: break;
        }
    }
    return state.sqlcode;
}

DOUBLE_API int32_t vlm_xactevent(int16_t *r)
{
    if (!state.xact_pending)
        return -1;
    state.xact_pending = false;
    r[0] = state.xact[0];
    r[1] = state.xact[1];
    r[2] = state.xact[2];
    return 0;
}

DOUBLE_API int32_t stleng(const char *s) { return static_cast<int32_t>(std::strlen(s)); }

DOUBLE_API void stcopy(const char *from, char *to) { std::strcpy(to, from); }

DOUBLE_API void rdownshift(char *text)
{
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}
