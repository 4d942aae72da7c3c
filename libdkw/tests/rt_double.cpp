// The recording double of the runtime: the imports of the routine-interface library under
// their runtime names and ordinals, answering from the state the tests set.
#include "rt_double.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sqlca.h"
#include "sqldesc.h"
#include "sqltypes.h"
#include "datetime.h"
#include "int8.h"
#include "sqlcursor.h"
#include "vlmvar.h"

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

// ---- connections ------------------------------------------------------------------------

namespace {

struct double_user {
    std::string user;
    std::string password;
};

sqlda bind_list;
std::vector<sqlvar_struct> bind_items;
int32_t bind_fill = 0;

void drop_live(const std::string &name)
{
    state.live.erase(std::remove(state.live.begin(), state.live.end(), name), state.live.end());
    if (state.current == name)
        state.current.clear();
}

} // namespace

DOUBLE_API int32_t sqli_connect_open(int32_t, int32_t, const char *dbenv, const char *name, void *user,
                                     int32_t concurrent)
{
    auto *u = static_cast<double_user *>(user);
    state.opens.push_back({dbenv != nullptr ? dbenv : "", name != nullptr ? name : "", u != nullptr,
                           u != nullptr ? u->user : "", u != nullptr ? u->password : "", concurrent});
    state.sqlcode = state.open_result;
    if (state.open_result == 0) {
        state.live.push_back(name != nullptr ? name : "");
        state.current = name != nullptr ? name : "";
    }
    return state.sqlcode;
}

DOUBLE_API void *vlm_alloc_conn_user(const char *user, const char *password)
{
    return new double_user{user != nullptr ? user : "", password != nullptr ? password : ""};
}

DOUBLE_API void vlm_free_conn_user(void **record)
{
    delete static_cast<double_user *>(*record);
    *record = nullptr;
}

DOUBLE_API int32_t sqli_connect_close(int32_t kind, const char *name, int32_t, int32_t)
{
    const std::string target = kind == 3 ? state.current : (name != nullptr ? name : "");
    state.closes.push_back({kind, target});
    state.sqlcode = state.close_result;
    if (state.close_result == 0)
        drop_live(target);
    return state.sqlcode;
}

DOUBLE_API int32_t sqli_connect_set(int32_t, const char *name, int32_t dormant)
{
    const std::string n = name != nullptr ? name : "";
    state.sets.push_back({n, dormant});
    state.sqlcode = 0;
    if (std::find(state.live.begin(), state.live.end(), n) == state.live.end()) {
        state.sqlcode = -1803;
        return state.sqlcode;
    }
    if (dormant == 0)
        state.current = n;
    else if (state.current == n)
        state.current.clear();
    return 0;
}

DOUBLE_API sqlda *sqli_mt_alloc_isqlda(int32_t, int32_t n)
{
    bind_items.assign(static_cast<size_t>(n), sqlvar_struct{});
    bind_fill = 0;
    bind_list.sqld = static_cast<int16_t>(n);
    bind_list.sqlvar = bind_items.data();
    return &bind_list;
}

DOUBLE_API void sqli_mt_ibind(int32_t type, char *data, int32_t len, int32_t, char *, int32_t, int32_t, char *,
                              int32_t, char *, int32_t, char *, int32_t, int32_t)
{
    if (bind_fill >= static_cast<int32_t>(bind_items.size()))
        return;
    sqlvar_struct &v = bind_items[static_cast<size_t>(bind_fill++)];
    v.sqltype = static_cast<int16_t>(type);
    v.sqldata = data;
    v.sqllen = len;
}

DOUBLE_API int32_t sqli_stmt(int32_t, _vlm_statement *, const char *const *text, int32_t count,
                             sqlvar_struct *inputs, value *, void *, void *, void *, void *, void *, int32_t)
{
    rt_double_stmt s;
    for (const char *const *p = text; p != nullptr && *p != nullptr; ++p)
        s.text += *p;
    for (int32_t i = 0; i < count; ++i)
        s.values.push_back(inputs[i].sqltype == CCHARTYPE && inputs[i].sqldata != nullptr ? inputs[i].sqldata : "?");
    s.current = state.current;
    state.stmts.push_back(s);
    state.sqlcode = state.stmt_result;
    return state.sqlcode;
}

DOUBLE_API int32_t sqgetdbs(int32_t *count, char **names, int32_t n, char *buf, int32_t size)
{
    state.dbnames_current.push_back(state.current);
    int32_t k = 0;
    int32_t at = 0;
    for (const std::string &name : state.dbnames) {
        if (k >= n || at + static_cast<int32_t>(name.size()) + 1 > size)
            break;
        std::memcpy(buf + at, name.c_str(), name.size() + 1);
        names[k++] = buf + at;
        at += static_cast<int32_t>(name.size()) + 1;
    }
    *count = k;
    state.sqlcode = 0;
    return 0;
}

DOUBLE_API char *sqli_server_version(void) { return state.current.empty() ? nullptr : state.server_version.data(); }

DOUBLE_API int32_t vlm_iskws(void) { return state.current.empty() ? -1 : 9; }

DOUBLE_API void vlm_int8copy(const vlm_int8_t *src, vlm_int8_t *dst) { *dst = *src; }

DOUBLE_API int32_t vlm_int8cvlong(int32_t l, vlm_int8_t *v)
{
    v->data[0] = static_cast<uint32_t>(l < 0 ? -static_cast<int64_t>(l) : l);
    v->data[1] = 0;
    v->sign = l < 0 ? -1 : 1;
    return 0;
}

DOUBLE_API int32_t stcmpr(const char *a, const char *b) { return std::strcmp(a, b); }

// ---- value types: the double answers none of them (their tests run over the runtime) ----

DOUBLE_API const char *rtypname(int32_t) { return ""; }
DOUBLE_API int32_t rtypalign(int32_t offset, int32_t) { return offset; }
DOUBLE_API int32_t rtypmsize(int32_t, int32_t) { return 0; }
DOUBLE_API int32_t rtudesc(int32_t, int32_t, char *) { return 0; }
DOUBLE_API int32_t rtuqual(int32_t, const char *, int32_t *) { return -1; }
DOUBLE_API int32_t dtcvasc(const char *, dtime_t *) { return -1; }
DOUBLE_API int32_t incvasc(const char *, intrvl_t *) { return -1; }
DOUBLE_API int32_t dttoasc(const dtime_t *, char *) { return -1; }
DOUBLE_API int32_t intoasc(const intrvl_t *, char *) { return -1; }
DOUBLE_API int32_t vlm_zq_convert_date(int32_t *, const char *, const char *) { return -1; }
DOUBLE_API int32_t vlm_zq_convert_number(dec_t *, const char *, const char *) { return -1; }
DOUBLE_API int32_t vlm_zq_convert_money(dec_t *, const char *, const char *) { return -1; }
DOUBLE_API int32_t vlm_zq_format_date(char *, int32_t, const int32_t *, const char *) { return -1; }
DOUBLE_API int32_t vlm_zq_format_number(char *, int32_t, const dec_t *, const char *) { return -1; }
DOUBLE_API int32_t vlm_zq_format_money(char *, int32_t, const dec_t *, const char *) { return -1; }
DOUBLE_API int32_t vlm_var_alloc(vlm_Varlena **, int32_t) { return -1; }
DOUBLE_API int32_t vlm_var_dealloc(vlm_Varlena **) { return -1; }
DOUBLE_API int32_t vlm_var_setdata(vlm_Varlena **, const void *, int32_t) { return -1; }
DOUBLE_API int32_t vlm_var_getlen(vlm_Varlena **) { return 0; }
DOUBLE_API void *vlm_var_getdata(vlm_Varlena **) { return nullptr; }
