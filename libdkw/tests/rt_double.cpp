// The recording double of the runtime: the imports of the routine-interface library under
// their runtime names and ordinals, answering from the state the tests set.
#include "rt_double.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sqlca.h"
#include "sqldesc.h"
#include "sqltypes.h"
#include "datetime.h"
#include "int8.h"
#include "sqlcursor.h"
#include "vlmvar.h"
#include "sqlimt.h"
#include "vlmcoll.h"
#include "vlmlo.h"
#include "vlmfparam.h"

#include <cstdio>

// C linkage keeps the names unmangled, so that callers bind to them by their runtime names, and
// default visibility exports them even when the library is built with hidden symbols.
#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

// The one state behind all the calls: tests write the answers into it beforehand and read the
// recorded calls from it afterwards. It has no lock, so calls and test code must not touch it at
// the same time.
rt_double_state state;
sqlca_s ca;

// hostlen counts the terminator. With hostlen 6 a five-character SQLSTATE fits whole; with hostlen
// 4, "IX000" becomes "IX0" and a terminator. A length of zero or less writes nothing.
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

// Hands out the address of the state itself, so a change made through the pointer takes effect on
// the next call.
DOUBLE_API rt_double_state *rt_double_get() { return &state; }

DOUBLE_API void _iqseterr(int32_t code)
{
    // The code asked for is logged before init_fails replaces it. With init_fails set, even a
    // reset to 0 leaves -406 behind, which is how a caller sees a failed initialization.
    state.seterr_calls.push_back(code);
    state.sqlcode = state.init_fails ? -406 : code;
}

// Returns the address and not the value: a caller that keeps the pointer sees later codes through
// it.
DOUBLE_API int32_t *fnsqlcode(void) { return &state.sqlcode; }

// Rebuilds the one static block from the state on each call. A pointer kept from an earlier call
// therefore changes with the next one, but does not follow sqlcode in between.
DOUBLE_API sqlca_s *fnsqlca(void)
{
    ca.sqlcode = state.sqlcode;
    std::memcpy(ca.sqlerrd, state.sqlerrd, sizeof ca.sqlerrd);
    std::memcpy(ca.sqlerrm, state.sqlerrm, sizeof ca.sqlerrm);
    return &ca;
}

DOUBLE_API char *vlm_getenv(const char *name)
{
    auto it = state.env.find(name);
    // The pointer leads into the string held by the state. The caller must not free it, and it
    // lasts until the test changes that entry. An unknown name gives null.
    return it != state.env.end() ? it->second.data() : nullptr;
}

// The full length goes to len even when the text is cut. A 10-character message with size 8 stores
// 7 characters and a terminator, sets len to 10 and returns -1232. An unknown number returns -1228
// and leaves both outputs untouched. The size must be at least 1.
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
    // The record keeps the address only; no value is copied here, so the host variable must live
    // until the call that uses the record, such as sqli_desc_get, has run.
    ++state.hostbinds;
    rec->fieldtype = static_cast<int16_t>(fieldtype);
    rec->hosttype = static_cast<int16_t>(hosttype);
    rec->hostlen = hostlen;
    rec->qualifier = static_cast<int16_t>(qualifier);
    rec->hostaddr = hostaddr;
}

DOUBLE_API int32_t sqli_diag_get(int32_t, sqli_diag_item *items, int32_t exception)
{
    // Logged before the range check, so a refused number shows up in the record too.
    state.diag_asked.push_back(exception);
    const int32_t n = static_cast<int32_t>(state.diagnostics.size());
    // Records are numbered from 1 and -1 stands for the header. With two records, 1 and 2 are
    // answered, while 0 and 3 set -489.
    if (exception != -1 && (exception < 1 || exception > n)) {
        state.sqlcode = -489;
        return -1;
    }
    // The item list has no count; an entry with itemcode 0 ends it, and the caller must supply
    // that entry.
    for (sqli_diag_item *it = items; it->itemcode != 0; ++it) {
        if (exception == -1) {
            // For the header just the number of records is answered; other items are skipped and
            // their buffers keep what they held.
            if (it->itemcode == SQLI_DIAG_NUMBER)
                *static_cast<int *>(it->hostaddr) = n;
            continue;
        }
        const rt_double_record &r = state.diagnostics[static_cast<size_t>(exception - 1)];
        switch (it->itemcode) {
        case SQLI_DIAG_RETURNED_SQLSTATE: put_text(*it, r.sqlstate); break;
        // This item is written as a long while the lengths are int, so the host variable behind it
        // must be a long.
        case SQLI_DIAG_VELMORTA_SQLCODE: *static_cast<long *>(it->hostaddr) = r.native; break;
        // The length is that of the whole message, even if the text item cuts it to its own
        // buffer.
        case SQLI_DIAG_MESSAGE_LENGTH: *static_cast<int *>(it->hostaddr) = static_cast<int>(r.text.size()); break;
        case SQLI_DIAG_MESSAGE_TEXT: put_text(*it, r.text); break;
        default: break;
        }
    }
    // The code is returned as it stood: reading diagnostics does not clear the error they
    // describe.
    return state.sqlcode;
}

DOUBLE_API int32_t vlm_xactevent(int16_t *r)
{
    if (!state.xact_pending)
        return -1;
    // An event is delivered once. Clearing the flag makes the next call return -1 until a test
    // sets it again.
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
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 may become.
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

// ---- connections ------------------------------------------------------------------------

namespace {

// Callers see this record as an untyped pointer. It owns copies of both strings, so their buffers
// may go away before the connection is opened.
struct double_user {
    std::string user;
    std::string password;
};

// One shared bind list, filled in order by sqli_mt_ibind. A new allocation overwrites the previous
// one, so a list must be used before the next is requested.
sqlda bind_list;
std::vector<sqlvar_struct> bind_items;
int32_t bind_fill = 0;

void drop_live(const std::string &name)
{
    state.live.erase(std::remove(state.live.begin(), state.live.end(), name), state.live.end());
    // Losing the current connection leaves no current one; another live connection is not chosen
    // in its place.
    if (state.current == name)
        state.current.clear();
}

} // namespace

DOUBLE_API int32_t sqli_connect_open(int32_t, int32_t, const char *dbenv, const char *name, void *user,
                                     int32_t concurrent)
{
    auto *u = static_cast<double_user *>(user);
    // Null strings are recorded as empty. The flag for the user record keeps "no user given" apart
    // from "user with an empty name".
    state.opens.push_back({dbenv != nullptr ? dbenv : "", name != nullptr ? name : "", u != nullptr,
                           u != nullptr ? u->user : "", u != nullptr ? u->password : "", concurrent});
    state.sqlcode = state.open_result;
    // A failed open is still recorded above, but the connection becomes neither live nor current.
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
    // Deleting null does nothing and the caller's pointer is cleared afterwards, so a second call
    // with the same pointer is harmless.
    delete static_cast<double_user *>(*record);
    *record = nullptr;
}

DOUBLE_API int32_t sqli_connect_close(int32_t kind, const char *name, int32_t, int32_t)
{
    // Kind 3 closes the current connection and ignores the name; other kinds go by the name. The
    // resolved target is what gets recorded.
    const std::string target = kind == 3 ? state.current : (name != nullptr ? name : "");
    state.closes.push_back({kind, target});
    state.sqlcode = state.close_result;
    // When the close is set to fail, the connection stays live and current.
    if (state.close_result == 0)
        drop_live(target);
    return state.sqlcode;
}

DOUBLE_API int32_t sqli_connect_set(int32_t, const char *name, int32_t dormant)
{
    const std::string n = name != nullptr ? name : "";
    state.sets.push_back({n, dormant});
    state.sqlcode = 0;
    // Only a live connection can be set. Otherwise the answer is -1803 and the current connection
    // stays as it was.
    if (std::find(state.live.begin(), state.live.end(), n) == state.live.end()) {
        state.sqlcode = -1803;
        return state.sqlcode;
    }
    // Dormant 0 makes the connection current. Any other value puts it to sleep, which clears the
    // current one only if it is that same connection.
    if (dormant == 0)
        state.current = n;
    else if (state.current == n)
        state.current.clear();
    return 0;
}

DOUBLE_API sqlda *sqli_mt_alloc_isqlda(int32_t, int32_t n)
{
    // assign may move the storage, so sqlvar is taken from it afterwards, and items of an earlier
    // list must no longer be used.
    bind_items.assign(static_cast<size_t>(n), sqlvar_struct{});
    bind_fill = 0;
    bind_list.sqld = static_cast<int16_t>(n);
    bind_list.sqlvar = bind_items.data();
    return &bind_list;
}

DOUBLE_API void sqli_mt_ibind(int32_t type, char *data, int32_t len, int32_t, char *, int32_t, int32_t, char *,
                              int32_t, char *, int32_t, char *, int32_t, int32_t)
{
    // Binds beyond the allocated count are dropped without an error.
    if (bind_fill >= static_cast<int32_t>(bind_items.size()))
        return;
    sqlvar_struct &v = bind_items[static_cast<size_t>(bind_fill++)];
    v.sqltype = static_cast<int16_t>(type);
    // The pointer is stored, not the value. The buffer must still be valid when sqli_stmt reads
    // it.
    v.sqldata = data;
    v.sqllen = len;
}

DOUBLE_API int32_t sqli_stmt(int32_t, _vlm_statement *, const char *const *text, int32_t count,
                             sqlvar_struct *inputs, value *, void *coll1, void *coll2, void *, void *coll4, void *,
                             int32_t coll_flag)
{
    if (coll_flag != 0) {
        // A client-side statement: its literal list up to the entry that ends it, its names.
        state.literals.clear();
        state.literal_names.clear();
        const auto *lit = static_cast<const vlm_literal *>(coll1);
        // The entry with type and length both 0 ends the list and is recorded too, so two literals
        // give three entries. The bound of 64 stops a list without such an entry.
        for (int32_t i = 0; lit != nullptr && i < 64; ++i) {
            state.literals.emplace_back(lit[i].littype, lit[i].litlen);
            if (lit[i].littype == 0 && lit[i].litlen == 0)
                break;
        }
        // The names lie in slots of 150 bytes, and an empty slot ends them: the second name starts
        // at byte 150 and the third at 300.
        const auto *names = static_cast<const char *>(coll2);
        for (int32_t i = 0; names != nullptr && names[i * 150] != '\0'; ++i)
            state.literal_names.emplace_back(names + i * 150);
        // This argument carries a small number in place of an address, so it is converted and
        // never dereferenced.
        state.stmt_kind = reinterpret_cast<intptr_t>(coll4);
    }
    rt_double_stmt s;
    // The text comes as an array of pieces ended by a null pointer; they are joined with nothing
    // between them.
    for (const char *const *p = text; p != nullptr && *p != nullptr; ++p)
        s.text += *p;
    // Inputs of CCHARTYPE with data are read as terminated strings. Others leave "?" in their
    // place, so positions still match the parameters.
    for (int32_t i = 0; i < count; ++i)
        s.values.push_back(inputs[i].sqltype == CCHARTYPE && inputs[i].sqldata != nullptr ? inputs[i].sqldata : "?");
    // Keeps the connection that was current at the time of the call, as later calls may switch it.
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
        // Names are packed one after another with their terminators, and the first one that does
        // not fit ends the list. With a 10-byte buffer, "stores" takes 7; "sysdb" would need 6
        // more, so the count is 1. No error reports the cut.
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
    // The number is kept as sign and magnitude: -5 becomes 5 with sign -1. Widening to 64 bits
    // before negating gives the smallest int32_t a valid magnitude.
    v->data[0] = static_cast<uint32_t>(l < 0 ? -static_cast<int64_t>(l) : l);
    v->data[1] = 0;
    v->sign = l < 0 ? -1 : 1;
    return 0;
}

DOUBLE_API int32_t stcmpr(const char *a, const char *b) { return std::strcmp(a, b); }

// ---- value types: the double answers none of them (their tests run over the runtime) ----

DOUBLE_API const char *rtypname(int32_t type)
{
    // The names casts are told apart by; the others are empty.
    switch (type & 0xff) {
    case 0: return "char";
    case 1: return "smallint";
    case 2: return "integer";
    default: return "";
    }
}
// Returns the offset unchanged, so values laid out with this answer follow each other without
// padding.
DOUBLE_API int32_t rtypalign(int32_t offset, int32_t) { return offset; }
DOUBLE_API int32_t rtudesc(int32_t, int32_t, char *) { return 0; }
DOUBLE_API int32_t rtuqual(int32_t, const char *, int32_t *) { return -1; }
// The conversions from here on answer -1 and leave their output buffers untouched.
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
DOUBLE_API int32_t vlm_zq_format_datetime(char *, int32_t, const dtime_t *, const char *) { return -1; }
DOUBLE_API int32_t intofmtasc(const intrvl_t *, char *, int32_t, const char *) { return -1; }
DOUBLE_API int32_t vlm_int8toasc(const vlm_int8_t *, char *, int32_t) { return -1; }
DOUBLE_API int32_t rdatastr(const char *, int32_t, int32_t, char *, int32_t, int32_t) { return -1; }
DOUBLE_API int32_t vlm_var_alloc(vlm_Varlena **, int32_t) { return -1; }
DOUBLE_API int32_t vlm_var_dealloc(vlm_Varlena **cell)
{
    // Frees the data and not the cell, which stays usable with zero lengths. Data without
    // VL_REALLOC belongs to someone else and is left alone; data with it must come from malloc or
    // its kin.
    if (cell != nullptr && *cell != nullptr && ((*cell)->vl_flags & VL_REALLOC) != 0) {
        std::free((*cell)->vl_dat);
        (*cell)->vl_dat = nullptr;
        (*cell)->vl_len = (*cell)->vl_olen = 0;
    }
    return 0;
}
DOUBLE_API int32_t vlm_var_init(vlm_Varlena **cell)
{
    // An existing cell is kept as it is. A new one starts empty with VL_REALLOC set, which lets
    // vlm_var_dealloc free data attached to it later.
    if (*cell == nullptr) {
        *cell = static_cast<vlm_Varlena *>(std::calloc(1, sizeof(vlm_Varlena)));
        (*cell)->vl_flags = VL_REALLOC;
    }
    return 0;
}
DOUBLE_API int32_t vlm_var_setdata(vlm_Varlena **, const void *, int32_t) { return -1; }
DOUBLE_API int32_t vlm_var_getlen(vlm_Varlena **) { return 0; }
DOUBLE_API void *vlm_var_getdata(vlm_Varlena **) { return nullptr; }

// ---- queries ----------------------------------------------------------------------------

namespace {

// Cursors and statements share this map by name. The blocks are held by pointer, so an address
// handed out stays valid while other names come and go, until sqli_mt_free erases its own.
std::map<std::string, std::unique_ptr<vlm_cursor_t>> blocks;
std::map<std::string, int32_t> descriptors;   // entries by name
std::map<std::string, size_t> positions;      // the next row of each open cursor
void (*break_fn)(int32_t, int32_t) = nullptr;

void note(const std::string &line) { state.calls.push_back(line); }

// Called near the start of the calls below, so that an error of an earlier call is not read as the
// result of this one.
void ok()
{
    state.sqlcode = 0;
    state.diagnostics.clear();
}

// Replaces the diagnostics with a single record and returns the code, so a caller can write
// "return fail(code)".
int32_t fail(int32_t code)
{
    state.sqlcode = code;
    state.diagnostics = {{"IX000", code, "the double's error " + std::to_string(code)}};
    return code;
}

// Searches by address, since callers pass blocks and the log speaks in names. A null pointer or a
// block not in the map gives "?".
std::string name_of(const vlm_cursor_t *c)
{
    for (const auto &[name, block] : blocks)
        if (block.get() == c)
            return name;
    return "?";
}

// A call that waits for the server: the break callback sees the wait begin, each interval
// and its end; an interrupt asked meanwhile ends the call with -213.
int32_t wait_for_server()
{
    // Forgets an interrupt asked before this call; what counts is one asked while the callbacks
    // below run.
    state.broken = false;
    if (break_fn != nullptr && state.waits > 0) {
        // While this is set, sqldone answers -439. It is cleared before the last callback, which
        // therefore sees the request as finished.
        state.request_active = true;
        break_fn(1, 0);
        // With waits at 3 and an sqlbreak during the first interval, the callback gets 1, 2, 0 and
        // the call ends with -213. Without the break it gets 1, 2, 2, 2, 0.
        for (int32_t i = 0; i < state.waits && !state.broken; ++i)
            break_fn(2, 0);
        state.request_active = false;
        break_fn(0, 0);
    }
    return state.broken ? fail(-213) : 0;
}

void put_value(const sqlvar_struct &v, const std::string &text)
{
    if (v.sqldata == nullptr)
        return;
    // The low byte is the type and the bits above it are flags: 0x102 is an INTEGER with the 0x100
    // bit, and it must be stored like plain 2.
    switch (v.sqltype & 0xff) {
    case 1:
    case CSHORTTYPE: {
        const auto x = static_cast<int16_t>(std::atoi(text.c_str()));
        // Copied bytewise because the caller's buffer is a char pointer with no promise of
        // alignment for the number.
        std::memcpy(v.sqldata, &x, sizeof x);
        break;
    }
    case 2:
    case CINTTYPE: {
        const auto x = static_cast<int32_t>(std::atol(text.c_str()));
        std::memcpy(v.sqldata, &x, sizeof x);
        break;
    }
    case 3:
    case CDOUBLETYPE: {
        const double x = std::atof(text.c_str());
        std::memcpy(v.sqldata, &x, sizeof x);
        break;
    }
    default: {
        // Text needs a positive sqllen that includes the terminator: "abcdef" into 4 bytes gives
        // "abc". With no room nothing is written, not even a terminator.
        const size_t room = v.sqllen > 0 ? static_cast<size_t>(v.sqllen) : 0;
        if (room == 0)
            break;
        const size_t n = std::min(text.size(), room - 1);
        std::memcpy(v.sqldata, text.data(), n);
        v.sqldata[n] = '\0';
        break;
    }
    }
}

} // namespace

// The bytes a value takes in memory. Character types add one for the terminator, so a length of 40
// gives 41; types not listed take their length as given.
DOUBLE_API int32_t rtypmsize(int32_t type, int32_t len)
{
    switch (type & 0xff) {
    case 1:
    case CSHORTTYPE: return 2;
    case 2:
    case 6:
    case 7:
    case CINTTYPE: return 4;
    case 3:
    case CDOUBLETYPE: return 8;
    case 4: return 4;
    case 5:
    case 8: return static_cast<int32_t>(sizeof(dec_t));
    case 10: return static_cast<int32_t>(sizeof(dtime_t));
    case 14: return static_cast<int32_t>(sizeof(intrvl_t));
    case 0:
    case 13:
    case 15:
    case 16: return len + 1;
    default: return len;
    }
}

// The characters needed to show a value, without a terminator: 6 for -32768 and 11 for
// -2147483648.
DOUBLE_API int32_t rtypwidth(int32_t type, int32_t len)
{
    switch (type & 0xff) {
    case 1: return 6;
    case 2: return 11;
    case 3: return 17;
    default: return len;
    }
}

DOUBLE_API int32_t rtoctype(int32_t code)
{
    switch (code) {
    case 0: return CCHARTYPE;
    case 1: return CSHORTTYPE;
    case 2: return CINTTYPE;
    case 3: return CDOUBLETYPE;
    // The three collection codes fall into one host type, so the mapping cannot be undone;
    // rtosqltype has no case for it.
    case 19:
    case 20:
    case 21: return CCOLLECTIONTYPE;
    case 22: return CROWTYPE;
    default: return code;
    }
}

DOUBLE_API int32_t rtosqltype(int32_t code)
{
    switch (code) {
    case CCHARTYPE: return 0;
    case CSHORTTYPE: return 1;
    case CINTTYPE: return 2;
    case CDOUBLETYPE: return 3;
    case CSTRINGTYPE: return 13;
    case CROWTYPE: return 22;
    // Codes up to 50 are passed through as SQL types already; higher ones without a case above are
    // refused with -1.
    default: return code <= 50 ? code : -1;
    }
}

// The kind of memory is ignored, because the blocks this double hands out for it to free come from
// malloc or calloc.
DOUBLE_API void SqlFreeMem(void *p, int32_t) { std::free(p); }

DOUBLE_API vlm_cursor_t *sqli_curs_locate(int32_t, const char *name, int32_t flags)
{
    note("locate " + std::string(name) + " " + std::to_string(flags));
    // An unknown name gets a new block, so this lookup does not fail. Neither the code nor the
    // diagnostics are touched.
    auto &b = blocks[name];
    if (b == nullptr)
        b = std::make_unique<vlm_cursor_t>();
    return b.get();
}

DOUBLE_API vlm_cursor_t *sqli_prep(int32_t, const char *name, const char *text, void *, void *, int32_t, int32_t,
                                   int32_t)
{
    note("prepare " + std::string(name) + " " + text);
    ok();
    // A failing prepare returns null before touching the map, so a block already held under this
    // name survives.
    if (state.prep_result < 0) {
        fail(state.prep_result);
        return nullptr;
    }
    // The estimates go where callers look for them after a prepare: rows in sqlerrd[0] and cost in
    // sqlerrd[3].
    state.sqlerrd[0] = state.est_rows;
    state.sqlerrd[3] = state.est_cost;
    auto &b = blocks[name];
    if (b == nullptr)
        b = std::make_unique<vlm_cursor_t>();
    return b.get();
}

DOUBLE_API int32_t sqli_desc_alloc(const char *name, int32_t max)
{
    note("allocate " + std::string(name) + " " + std::to_string(max));
    ok();
    descriptors[name] = max;
    return 0;
}

DOUBLE_API int32_t sqli_desc_dealloc(const char *name)
{
    note("deallocate " + std::string(name));
    ok();
    descriptors.erase(name);
    return 0;
}

DOUBLE_API int32_t sqli_describe_stmt(int32_t, vlm_cursor_t *stmt, sqlda **out, const char *desc_name)
{
    note("describe " + name_of(stmt) + (desc_name != nullptr ? " into " + std::string(desc_name) : " sqlda"));
    ok();
    const auto n = static_cast<int32_t>(state.columns.size());
    // Without an output pointer the description goes to the named descriptor, and desc_name must
    // then be set. More columns than were allocated for that name gives -479, such as 5 columns
    // for a descriptor of 4.
    if (out == nullptr) {
        if (state.describe_named_refused)
            return fail(-486);
        if (n > descriptors[desc_name])
            return fail(-479);
        // The statement type is returned and left in sqlcode as well, so a positive code here is
        // not an error.
        state.sqlcode = state.describe_type;
        return state.describe_type;
    }
    // Header and items are one zeroed block, so a single free releases both.
    auto *da = static_cast<sqlda *>(std::calloc(1, sizeof(sqlda) + static_cast<size_t>(n) * sizeof(sqlvar_struct)));
    da->sqld = static_cast<int16_t>(n);
    da->sqlvar = reinterpret_cast<sqlvar_struct *>(da + 1);
    for (int32_t i = 0; i < n; ++i) {
        da->sqlvar[i].sqltype = static_cast<int16_t>(state.columns[static_cast<size_t>(i)].type);
        da->sqlvar[i].sqllen = state.columns[static_cast<size_t>(i)].len;
        // The name is not copied: it points into the column list of the state and lasts until the
        // test changes that list.
        da->sqlvar[i].sqlname = state.columns[static_cast<size_t>(i)].name.data();
    }
    *out = da;
    state.sqlcode = state.describe_type;
    return state.describe_type;
}

DOUBLE_API int32_t sqli_desc_get(int32_t, const char *, int32_t item, vlm_hostvar_t *reqs, int32_t)
{
    ok();
    // Item -1 asks for the column count, which goes into the first request alone.
    if (item == -1) {
        *reinterpret_cast<int *>(reqs[0].hostaddr) = static_cast<int>(state.columns.size());
        return 0;
    }
    // Items count from 1, so item 1 is the first column. The number must lie within the columns
    // set by the test.
    const rt_double_column &c = state.columns[static_cast<size_t>(item - 1)];
    for (vlm_hostvar_t *r = reqs; r->fieldtype != 0; ++r) {
        switch (r->fieldtype) {
        case SQLI_DI_TYPE: *reinterpret_cast<int *>(r->hostaddr) = c.type; break;
        case SQLI_DI_LENGTH: *reinterpret_cast<int *>(r->hostaddr) = c.len; break;
        // The name comes with three trailing blanks, cut at hostlen, so the caller must trim it
        // before comparing.
        case SQLI_DI_NAME: std::snprintf(r->hostaddr, static_cast<size_t>(r->hostlen), "%s   ", c.name.c_str()); break;
        // The 0x100 bit of the type marks a NOT NULL column, which is reported as 0 for nullable.
        case SQLI_DI_NULLABLE: *reinterpret_cast<int *>(r->hostaddr) = (c.type & 0x100) != 0 ? 0 : 1; break;
        // A DECIMAL length holds both parts: 2562 gives precision 10 here and scale 2 below.
        case SQLI_DI_PRECISION: *reinterpret_cast<int *>(r->hostaddr) = c.len >> 8; break;
        case SQLI_DI_SCALE: *reinterpret_cast<int *>(r->hostaddr) = c.len & 0xff; break;
        default:
            // Other fields get an empty string or zero by the host type, so no request leaves its
            // variable unset.
            if (r->hosttype == CCHARTYPE)
                r->hostaddr[0] = '\0';
            else
                *reinterpret_cast<int *>(r->hostaddr) = 0;
            break;
        }
    }
    return 0;
}

DOUBLE_API int32_t sqli_curs_decl_dynm(int32_t, vlm_cursor_t *, const char *name, vlm_cursor_t *stmt, int32_t,
                                       int32_t)
{
    // Nothing ties the cursor to the statement beyond this log line; rows are taken from the state
    // whichever cursor fetches.
    note("declare " + std::string(name) + " for " + name_of(stmt));
    ok();
    return 0;
}

DOUBLE_API int32_t sqli_curs_open(int32_t, vlm_cursor_t *cursor, sqlda *, const char *, value *, int32_t, int32_t)
{
    note("open " + name_of(cursor));
    ok();
    // Opening again starts over at the first row. This is done before the wait, so an interrupted
    // open has reset the position too.
    positions[name_of(cursor)] = 0;
    return wait_for_server();
}

DOUBLE_API int32_t sqli_curs_fetch(int32_t, vlm_cursor_t *cursor, sqlda *, sqlda *out, const char *, _FetchSpec *spec)
{
    // The direction is logged, or -1 without a fetch specification, but it does not steer the
    // fetch: the next row is delivered in any case.
    note("fetch " + name_of(cursor) + " " + std::to_string(spec != nullptr ? spec->fdir : -1));
    ok();
    size_t &at = positions[name_of(cursor)];
    // Compares with the rows already delivered: 2 makes the third fetch fail. The position does
    // not move, so a repeated fetch fails again. The check comes before the end of the rows, so an
    // error can be placed there too.
    if (static_cast<int32_t>(at) == state.fetch_error_at)
        return fail(-244);
    if (at >= state.rows.size()) {
        // The end of the rows is code 100 without a diagnostic record, since it is no error.
        state.sqlcode = 100;
        return 100;
    }
    const std::vector<std::string> &row = state.rows[at++];
    // Stops at the shorter of the output list and the row. Without an output list the row is still
    // consumed.
    for (int32_t i = 0; out != nullptr && i < out->sqld && static_cast<size_t>(i) < row.size(); ++i) {
        const sqlvar_struct &v = out->sqlvar[i];
        // The exact text NULL stands for a null value: the indicator becomes -1 and the data
        // buffer keeps its old content.
        const bool null = row[static_cast<size_t>(i)] == "NULL";
        if (v.sqlind != nullptr)
            *v.sqlind = null ? -1 : 0;
        if (!null)
            put_value(v, row[static_cast<size_t>(i)]);
    }
    return 0;
}

DOUBLE_API int32_t sqli_curs_close(int32_t, vlm_cursor_t *cursor)
{
    // The block stays in the map after the close, so the cursor can be opened again until it is
    // freed.
    note("close " + name_of(cursor));
    ok();
    return 0;
}

DOUBLE_API int32_t sqli_mt_free(const char *name)
{
    note("free " + std::string(name));
    ok();
    // Destroys the block. Pointers to it from sqli_curs_locate or sqli_prep must not be used
    // afterwards.
    blocks.erase(name);
    return 0;
}

DOUBLE_API int32_t sqli_exec(int32_t, vlm_cursor_t *stmt, sqlda *, const char *, value *, sqlda *, const char *,
                             void *, int32_t)
{
    note("execute " + name_of(stmt));
    ok();
    // An interrupt goes first: the call then ends with -213 and the serial and row count of an
    // earlier statement stay in place.
    if (wait_for_server() != 0)
        return state.sqlcode;
    if (state.exec_result < 0)
        return fail(state.exec_result);
    state.sqlerrd[1] = state.exec_serial;
    state.sqlerrd[2] = state.exec_rows;
    return 0;
}

DOUBLE_API int32_t sqli_slct(int32_t, vlm_cursor_t *, const char *const *text, int32_t, sqlvar_struct *, int32_t,
                             sqlvar_struct *, int32_t, int32_t, void *, int32_t)
{
    note(std::string("select-into") + (text != nullptr && text[0] != nullptr ? text[0] : ""));
    return fail(-1);
}

DOUBLE_API int32_t sqldone(void)
{
    note("sqldone");
    // Busy only from inside the break callback, because wait_for_server sets the flag just around
    // it.
    return state.request_active ? -439 : 0;
}

DOUBLE_API int32_t sqlbreak(void)
{
    note("sqlbreak");
    // Sets a flag and returns at once. The waiting call looks at it after the callback comes back,
    // and outside a wait the next wait clears it.
    state.broken = true;
    return 0;
}

DOUBLE_API int32_t sqlbreakcallback_withparams(int32_t interval, void (*fn)(int32_t, int32_t), int32_t)
{
    note("break callback " + std::to_string(interval));
    // The interval is logged and not timed; state.waits decides how many intervals are seen. A
    // null function switches the callbacks off.
    break_fn = fn;
    return 0;
}

DOUBLE_API void vlm_getserial8(vlm_int8_t *out)
{
    note("serial8");
    vlm_int8cvlong(state.serial8, out);
}

DOUBLE_API int32_t vlm_lvar_alloc(int16_t) { return 0; }

DOUBLE_API int32_t vlm_coll_init(vlm_collection_t *, vlm_cltypeinfo_struct *, int16_t, char *, int32_t) { return -1; }
DOUBLE_API int32_t vlm_coll_free(vlm_collection_t *) { return 0; }
DOUBLE_API int32_t vlm_coll_tuple(vlm_collection_t *) { return 0; }
DOUBLE_API int32_t vlm_coll_open(vlm_collection_t *, vlm_coll_cur_struct *) { return -1; }
DOUBLE_API int32_t vlm_coll_close(vlm_collection_t *, vlm_coll_cur_struct *) { return 0; }
// 100 means no more elements, so a loop over any collection ends at once.
DOUBLE_API int32_t vlm_coll_next(vlm_collection_t *, vlm_coll_cur_struct *, char **, int32_t *) { return 100; }
DOUBLE_API int32_t vlm_coll_insert(vlm_collection_t *, char *, int32_t, int32_t) { return -1; }

DOUBLE_API void stcollection(vlm_collection_t *, char *, int32_t) {}
DOUBLE_API int32_t ldcollection(const char *, vlm_collection_t *, int32_t, int32_t, int32_t, void *) { return -1; }
DOUBLE_API int32_t vlm_coll_pos(vlm_collection_t *, vlm_coll_cur_struct *, int32_t) { return -1; }
DOUBLE_API int32_t vlm_coll_delete(vlm_collection_t *, vlm_coll_cur_struct *, int32_t) { return -1; }
DOUBLE_API int32_t vlm_coll_update(vlm_collection_t *, vlm_coll_cur_struct *, char *, int32_t) { return -1; }
DOUBLE_API int32_t vlm_coll_set_nested_coll(vlm_collection_t *, char *) { return -1; }
DOUBLE_API int32_t vlm_coll_put_coll(vlm_collection_t *, char *) { return -1; }
DOUBLE_API int32_t vlm_coll_elem_typeinfo(vlm_collection_t *, vlm_cltypeinfo_struct **, int32_t) { return -1; }
DOUBLE_API int32_t vlm_cl_card(vlm_collection_t *, int32_t *) { return -1; }
DOUBLE_API int32_t rdataval(const char *, int32_t, int32_t, value *) { return -1; }
DOUBLE_API int32_t rvaldata(value *, char *, int32_t, int32_t) { return -1; }
DOUBLE_API int32_t rcvarval(void *, int32_t, value *, int32_t, int16_t *) { return -1; }
DOUBLE_API int32_t rvalcvar(value *, void *, int32_t, int32_t, int16_t *) { return -1; }

namespace {

// Allocates one entry more than needed, so an empty list still yields non-null arrays. Both are
// zeroed, and whoever receives them has to free them.
void fill_entries(const std::vector<std::pair<int32_t, int32_t>> &ids, int16_t *n, tq_fp_typeinfo **types,
                  unsigned char **nulls)
{
    *n = static_cast<int16_t>(ids.size());
    *types = static_cast<tq_fp_typeinfo *>(std::calloc(ids.size() + 1, sizeof(tq_fp_typeinfo)));
    *nulls = static_cast<unsigned char *>(std::calloc(ids.size() + 1, 1));
    for (size_t i = 0; i < ids.size(); ++i)
        (*types)[i].tyid = {ids[i].first, ids[i].second};
}

} // namespace

DOUBLE_API int32_t _sqgetroutine(const char *signature, tq_fparam *fp, int32_t *handle, sqlitcb *)
{
    // Recorded before the search, so failed lookups can be checked too. On a miss the handle and
    // the parameter block are left unchanged.
    state.lookups.emplace_back(signature);
    auto it = state.routines.find(signature);
    if (it == state.routines.end()) {
        state.sqlcode = state.lookup_error;
        return state.lookup_error;
    }
    state.sqlcode = 0;
    *handle = it->second.handle;
    // A caller that needs the handle alone may pass null here. Otherwise the magic marks the block
    // as filled, with separate lists for results and arguments.
    if (fp != nullptr) {
        fp->magic = TQ_FPARAM_MAGIC;
        fill_entries(it->second.rets, &fp->nrets, &fp->retType, &fp->retNull);
        fill_entries(it->second.args, &fp->nargs, &fp->argType, &fp->argNull);
    }
    return 0;
}

// Any handle runs the same routine: it adds the CINTTYPE inputs that have data and writes the sum
// to the CINTTYPE outputs. Inputs 3 and 4 give 7. Input indicators are not consulted.
DOUBLE_API int32_t _sqfastpath(int32_t handle, sqlda *in, sqlda *out, tq_fparam *, sqlitcb *)
{
    state.fastpath_calls.push_back(handle);
    state.sqlcode = 0;
    int32_t sum = 0;
    for (int32_t i = 0; i < in->sqld; ++i)
        if (in->sqlvar[i].sqltype == CINTTYPE && in->sqlvar[i].sqldata != nullptr) {
            int32_t v;
            std::memcpy(&v, in->sqlvar[i].sqldata, sizeof v);
            sum += v;
        }
    for (int32_t i = 0; i < out->sqld; ++i)
        if (out->sqlvar[i].sqltype == CINTTYPE && out->sqlvar[i].sqldata != nullptr) {
            std::memcpy(out->sqlvar[i].sqldata, &sum, sizeof sum);
            if (out->sqlvar[i].sqlind != nullptr)
                *out->sqlvar[i].sqlind = 0;
        }
    return 0;
}

// ---- smart large objects: objects in memory, by handle ----------------------------------

namespace {

// Records the call; true when the test made this call fail (the error then recorded).
bool lo_call(const char *name)
{
    // The current connection is logged with the name, so tests can check which connection a call
    // ran on.
    state.lo.calls.push_back(std::string(name) + " " + state.current);
    // The name must match exactly, and the failure repeats on further calls until the test changes
    // it.
    if (state.lo.fail == name) {
        state.sqlcode = state.lo.fail_code;
        state.diagnostics = {{"IX000", state.lo.fail_code, "The smart large object call failed."}};
        return true;
    }
    state.sqlcode = 0;
    state.diagnostics.clear();
    return false;
}

// The key is the whole fixed array with its zero bytes, not the text up to the first one. Bytes
// left over behind the text would make a different key.
std::string key_of(const vlm_lo_ts *h) { return std::string(h->loh, sizeof h->loh); }

// A descriptor is an index into the list. The pointer returned may dangle after the next open, as
// that can move the list.
rt_double_lo_fd *fd_of(int32_t fd)
{
    if (fd < 0 || static_cast<size_t>(fd) >= state.lo.fds.size() || !state.lo.fds[static_cast<size_t>(fd)].open) {
        state.sqlcode = -9810;
        return nullptr;
    }
    return &state.lo.fds[static_cast<size_t>(fd)];
}

int64_t int8_value(const vlm_int8_t *v)
{
    // Joins the two halves with the high one in data[1]: halves of 1 and 0 give 4294967296. The
    // sign is kept apart.
    const int64_t m = (static_cast<int64_t>(v->data[1]) << 32) | v->data[0];
    return v->sign < 0 ? -m : m;
}

void set_int8(int64_t n, vlm_int8_t *v)
{
    const uint64_t m = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
    v->data[0] = static_cast<uint32_t>(m);
    v->data[1] = static_cast<uint32_t>(m >> 32);
    v->sign = n < 0 ? -1 : 1;
}

int32_t open_fd(const std::string &handle, int32_t mode)
{
    rt_double_lo_fd f;
    f.handle = handle;
    f.mode = mode;
    f.open = true;
    state.lo.fds.push_back(f);
    // Closed entries stay in the list, so a number is not used twice within it, and the first
    // descriptor is 0, which is valid.
    return static_cast<int32_t>(state.lo.fds.size() - 1);
}

} // namespace

DOUBLE_API int32_t vlm_int8cvint(int32_t i, vlm_int8_t *v)
{
    // -32768 is the null value of a SMALLINT and becomes a null INT8, marked by sign 0.
    if (i == -32768) {
        v->data[0] = v->data[1] = 0;
        v->sign = 0;
        return 0;
    }
    set_int8(i, v);
    return 0;
}

DOUBLE_API int32_t vlm_int8tolong(const vlm_int8_t *v, int32_t *l)
{
    if (v->sign == 0) {
        *l = INT32_MIN;
        return 0;
    }
    const int64_t n = int8_value(v);
    // INT32_MIN is left out of the range because it stands for null above: -2147483647 converts,
    // while -2147483648 gives -1284.
    if (n > INT32_MAX || n < -INT32_MAX)
        return -1284;
    *l = static_cast<int32_t>(n);
    return 0;
}

DOUBLE_API int32_t vlm_lo_def_create_spec(vlm_lo_create_spec_t **spec)
{
    if (lo_call("vlm_lo_def_create_spec"))
        return -1;
    *spec = static_cast<vlm_lo_create_spec_t *>(std::calloc(1, sizeof(vlm_lo_create_spec_t)));
    (*spec)->tag = VLM_LO_SPEC_TAG;
    // The count goes up here and down in vlm_lo_spec_free; a value other than 0 after a test means
    // a specification was not released.
    ++state.lo.specs_live;
    return 0;
}

DOUBLE_API int32_t vlm_lo_spec_free(vlm_lo_create_spec_t *spec)
{
    if (spec == nullptr || spec->tag != VLM_LO_SPEC_TAG)
        return -1;
    spec->tag = VLM_LO_SPEC_FREED;
    std::free(spec);
    --state.lo.specs_live;
    return 0;
}

DOUBLE_API int32_t vlm_lo_create(vlm_lo_create_spec_t *spec, int32_t mode, vlm_lo_ts *handle, int32_t *error)
{
    if (lo_call("vlm_lo_create")) {
        *error = state.sqlcode;
        return -1;
    }
    // Creating also changes the caller's specification, so its open flags differ after the call.
    spec->def_open_flags |= 0x10000;
    // Zeroed first because the whole array is the key of the object; only then do copies of the
    // handle find it again.
    std::memset(handle, 0, sizeof *handle);
    std::snprintf(handle->loh, sizeof handle->loh, "object %d", ++state.lo.made);
    state.lo.objects[key_of(handle)] = "";
    // This and vlm_lo_open keep the last mode asked for, which vlm_lo_open records even if it
    // fails.
    state.lo.open_flags = mode;
    return open_fd(key_of(handle), mode);
}

DOUBLE_API int32_t vlm_lo_open(vlm_lo_ts *handle, int32_t mode, int32_t *error)
{
    state.lo.open_flags = mode;
    if (lo_call("vlm_lo_open") || state.lo.objects.count(key_of(handle)) == 0) {
        // After a forced failure the code is already set. For an unknown handle lo_call has left
        // 0, which turns into -9810.
        state.sqlcode = state.sqlcode != 0 ? state.sqlcode : -9810;
        *error = state.sqlcode;
        return -1;
    }
    return open_fd(key_of(handle), mode);
}

DOUBLE_API int32_t vlm_lo_close(int32_t fd)
{
    if (lo_call("vlm_lo_close"))
        return -1;
    rt_double_lo_fd *f = fd_of(fd);
    if (f == nullptr)
        return -1;
    // Only the descriptor ends; the object keeps its bytes and can be opened again by its handle.
    f->open = false;
    return 0;
}

DOUBLE_API int32_t vlm_lo_release(vlm_lo_ts *)
{
    return lo_call("vlm_lo_release") ? -1 : 0;
}

DOUBLE_API int32_t vlm_lo_read(int32_t fd, char *buf, int32_t count, int32_t *error)
{
    // Null covers both a forced failure and a bad descriptor. Each has set sqlcode, which is then
    // handed to the caller.
    rt_double_lo_fd *f = lo_call("vlm_lo_read") ? nullptr : fd_of(fd);
    if (f == nullptr) {
        *error = state.sqlcode;
        return -1;
    }
    const std::string &data = state.lo.objects[f->handle];
    // Cut to what is left: at position 8 of a 10-byte object a request for 5 gives 2, and at the
    // end it gives 0. That is a success, not an error.
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(data.size()) - f->pos));
    std::memcpy(buf, data.data() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return static_cast<int32_t>(n);
}

DOUBLE_API int32_t vlm_lo_write(int32_t fd, const char *buf, int32_t count, int32_t *error)
{
    rt_double_lo_fd *f = lo_call("vlm_lo_write") ? nullptr : fd_of(fd);
    if (f == nullptr) {
        *error = state.sqlcode;
        return -1;
    }
    std::string &data = state.lo.objects[f->handle];
    // Grows the object when the write passes its end. With 4 bytes held, 3 bytes at position 6
    // make it 9, with zeros at 4 and 5. A write inside the object leaves the bytes behind it
    // alone.
    if (data.size() < static_cast<size_t>(f->pos) + static_cast<size_t>(count))
        data.resize(static_cast<size_t>(f->pos) + static_cast<size_t>(count));
    data.replace(static_cast<size_t>(f->pos), static_cast<size_t>(count), buf, static_cast<size_t>(count));
    f->pos += count;
    return count;
}

DOUBLE_API int32_t vlm_lo_seek(int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *pos)
{
    rt_double_lo_fd *f = lo_call("vlm_lo_seek") ? nullptr : fd_of(fd);
    if (f == nullptr)
        return -1;
    // end_extra makes an object look larger than the bytes held, for tests of big sizes. It counts
    // in seeks from the end and in the status, not in reads.
    const int64_t size = static_cast<int64_t>(state.lo.objects[f->handle].size()) + state.lo.end_extra;
    // 0 counts from the start, 1 from the current position, anything else from the end: offset -3
    // from the end of 10 bytes gives 7.
    const int64_t base = whence == 0 ? 0 : whence == 1 ? f->pos : size;
    f->pos = base + int8_value(offset);
    set_int8(f->pos, pos);
    return 0;
}

DOUBLE_API int32_t vlm_lo_readwithseek(int32_t fd, char *buf, int32_t count, vlm_int8_t *offset, int32_t whence,
                                       int32_t *error)
{
    vlm_int8_t pos{};
    if (vlm_lo_seek(fd, offset, whence, &pos) != 0) {
        *error = state.sqlcode;
        return -1;
    }
    // Removes the entry of the inner seek, so the log shows a single read. To make this call fail
    // a test names vlm_lo_seek or vlm_lo_read, as its own name is not checked.
    state.lo.calls.pop_back();
    return vlm_lo_read(fd, buf, count, error);
}

DOUBLE_API int32_t vlm_lo_writewithseek(int32_t fd, const char *buf, int32_t count, vlm_int8_t *offset,
                                        int32_t whence, int32_t *error)
{
    vlm_int8_t pos{};
    if (vlm_lo_seek(fd, offset, whence, &pos) != 0) {
        *error = state.sqlcode;
        return -1;
    }
    // As in the reading call, the seek is taken out of the log once it has succeeded; after a
    // failed seek its entry stays.
    state.lo.calls.pop_back();
    return vlm_lo_write(fd, buf, count, error);
}

DOUBLE_API int32_t vlm_lo_tell(int32_t fd, vlm_int8_t *pos)
{
    rt_double_lo_fd *f = lo_call("vlm_lo_tell") ? nullptr : fd_of(fd);
    if (f == nullptr)
        return -1;
    set_int8(f->pos, pos);
    return 0;
}

DOUBLE_API int32_t vlm_lo_truncate(int32_t fd, vlm_int8_t *offset)
{
    rt_double_lo_fd *f = lo_call("vlm_lo_truncate") ? nullptr : fd_of(fd);
    if (f == nullptr)
        return -1;
    // A larger offset extends the object with zero bytes. The position of the descriptor does not
    // move.
    state.lo.objects[f->handle].resize(static_cast<size_t>(int8_value(offset)));
    return 0;
}

DOUBLE_API int32_t vlm_lo_stat(int32_t fd, vlm_lo_stat_t **st)
{
    rt_double_lo_fd *f = lo_call("vlm_lo_stat") ? nullptr : fd_of(fd);
    if (f == nullptr)
        return -1;
    auto *s = static_cast<vlm_lo_stat_t *>(std::calloc(1, sizeof(vlm_lo_stat_t)));
    s->tag = VLM_LO_STAT_TAG;
    set_int8(static_cast<int64_t>(state.lo.objects[f->handle].size()) + state.lo.end_extra, &s->size);
    // Fixed values, all different, so an accessor that returned the wrong field would show.
    s->uid = 1001;
    s->atime = 1700000001;
    s->mtime_sec = 1700000002;
    s->mtime_usec = 3;
    s->ctime = 1700000004;
    s->refcnt = 5;
    *st = s;
    // Balanced by vlm_lo_stat_free, in the same way as the count of specifications.
    ++state.lo.stats_live;
    return 0;
}

DOUBLE_API int32_t vlm_lo_stat_free(vlm_lo_stat_t *st)
{
    if (st == nullptr || st->tag != VLM_LO_STAT_TAG)
        return -1;
    st->tag = VLM_LO_STAT_FREED;
    std::free(st);
    --state.lo.stats_live;
    return 0;
}

DOUBLE_API int32_t vlm_lo_stat_size(const vlm_lo_stat_t *st, vlm_int8_t *size)
{
    *size = st->size;
    return 0;
}
DOUBLE_API int32_t vlm_lo_stat_uid(const vlm_lo_stat_t *st) { return st->uid; }
DOUBLE_API int32_t vlm_lo_stat_atime(const vlm_lo_stat_t *st) { return st->atime; }
DOUBLE_API int32_t vlm_lo_stat_mtime_sec(const vlm_lo_stat_t *st) { return st->mtime_sec; }
DOUBLE_API int32_t vlm_lo_stat_mtime_usec(const vlm_lo_stat_t *st) { return st->mtime_usec; }
DOUBLE_API int32_t vlm_lo_stat_ctime(const vlm_lo_stat_t *st) { return st->ctime; }
DOUBLE_API int32_t vlm_lo_stat_refcnt(const vlm_lo_stat_t *st) { return st->refcnt; }

DOUBLE_API int32_t vlm_lo_alter(vlm_lo_ts *, vlm_lo_create_spec_t *) { return lo_call("vlm_lo_alter") ? -1 : 0; }

DOUBLE_API int32_t vlm_lo_col_info(const char *column, vlm_lo_create_spec_t *spec)
{
    if (lo_call("vlm_lo_col_info"))
        return -1;
    state.lo.col_info_column = column;
    // A mark in the specification by which a test can tell that it was filled from the column.
    spec->extsz = 77;
    return 0;
}

DOUBLE_API int32_t vlm_lo_filename(vlm_lo_ts *, const char *fname, char *result, int32_t len)
{
    // Kept before the failure check, so the size offered by the caller is known in either case.
    state.lo.filename_len = len;
    if (lo_call("vlm_lo_filename"))
        return -1;
    std::snprintf(result, static_cast<size_t>(len), "%s", fname);
    return 0;
}

DOUBLE_API int32_t vlm_lo_copywithoffset_from_file(int32_t fd, const char *fname, int32_t flags, int32_t offset,
                                                   int32_t amount)
{
    rt_double_lo_fd *f = lo_call("vlm_lo_copywithoffset_from_file") ? nullptr : fd_of(fd);
    if (f == nullptr)
        return -1;
    state.lo.last_file = fname;
    state.lo.last_flags = flags;
    state.lo.last_offset = offset;
    state.lo.last_amount = amount;
    // No file is read: the content becomes "from " and the file name, replacing the old bytes.
    // Offset and amount are merely recorded.
    state.lo.objects[f->handle] = std::string("from ") + fname;
    return 0;
}

DOUBLE_API char *vlm_lo_copy_to_file_sz(vlm_lo_ts *handle, const char *fname, int32_t flags, int32_t *size)
{
    if (lo_call("vlm_lo_copy_to_file_sz"))
        return nullptr;
    state.lo.last_file = fname;
    state.lo.last_flags = flags;
    *size = static_cast<int32_t>(state.lo.objects[key_of(handle)].size());
    // Nothing is written to disk. The changed name shows whether the caller uses the returned name
    // or the one it passed. The copy comes from malloc and belongs to the caller.
    const std::string name = std::string(fname) + ".written";
    char *copy = static_cast<char *>(std::malloc(name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}
