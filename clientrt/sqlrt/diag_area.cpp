// The diagnostics area of a thread: its exception records, the warnings added to them and
// the names and statement marks they are made with.
#include "sqlrt/sqli_diag.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "zq_chars.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char no_error_state[] = "00000";

// Empties a record but for its names: a record made is always given its names.
void empty_rec(sqli_diag_rec &r)
{
    r.sqlstate[0] = '\0';
    r.sqlcode = 0;
    r.msg_len = 0;
    r.msg[0] = '\0';
    r.param[0] = '\0';
}

// put_field of a text that is not empty.
void put_field_text(char *field, size_t size, const char *text)
{
    // A text apart from the field is copied as it is read; one that reaches the field's last
    // byte is then cut as below.
    const auto f = reinterpret_cast<uintptr_t>(field), t = reinterpret_cast<uintptr_t>(text);
    if (t >= f + size || t + size <= f) {
        for (size_t i = 0; i + 1 < size; ++i) {
            if ((field[i] = text[i]) == '\0')
                return;
        }
    }
    const size_t k = sqli_text_cut(text, strnlen(text, size), size - 1);
    std::memmove(field, text, k);
    field[k] = '\0';
}

// Copies a text into a field of `size` bytes, cut on a character boundary.
inline void put_field(char *field, size_t size, const char *text)
{
    if (text == nullptr || text[0] == '\0')
        field[0] = '\0';
    else
        put_field_text(field, size, text);
}

bool make_area(sqlitcb *s)
{
    if (s->diag != nullptr)
        return true;
    auto *d = static_cast<sqli_diag_area *>(crtv_zalloc(sizeof(sqli_diag_area)));
    if (d == nullptr)
        return false;
    d->recs = static_cast<sqli_diag_rec *>(crtv_zalloc(sizeof(sqli_diag_rec) * SQLI_DIAG_STEP));
    if (d->recs == nullptr) {
        crtv_free(d);
        return false;
    }
    d->capacity = SQLI_DIAG_STEP;
    s->diag = d;
    return true;
}

// Room for one more record: a full array is copied into one of 8 more records.  Only the
// records in use are copied; the new ones start zeroed.
bool room_for_one(sqli_diag_area *d)
{
    if (d->count < d->capacity)
        return true;
    const int32_t cap = d->capacity + SQLI_DIAG_STEP;
    auto *recs = static_cast<sqli_diag_rec *>(crtv_zalloc(sizeof(sqli_diag_rec) * static_cast<size_t>(cap)));
    if (recs == nullptr)
        return false;
    std::memcpy(recs, d->recs, sizeof(sqli_diag_rec) * static_cast<size_t>(d->count));
    crtv_free(d->recs);
    d->recs = recs;
    d->capacity = cap;
    return true;
}

// area_with_room of a thread whose area is missing or full.
sqli_diag_area *area_made_or_grown(sqlitcb *s)
{
    if (!make_area(s) || !room_for_one(s->diag)) {
        sqli_seterr_ix001(DIAG_E_NOMEM, s);
        return nullptr;
    }
    return s->diag;
}

// The area with room for one more record, or null with -406 and "IX001" in the status.
inline sqli_diag_area *area_with_room(sqlitcb *s)
{
    if (sqli_diag_area *d = s->diag; d != nullptr && d->count < d->capacity)
        return d;
    return area_made_or_grown(s);
}

// The names record i of the area carries when it is made now: those of a connection being
// opened, else the thread's current names.  Record 0 keeps the current names it holds
// when they have not changed since it was given them.
void put_names(sqli_diag_area *d, int32_t i, const sqlitcb *s)
{
    const char *server = s->diag_server;
    const char *conn = s->diag_conn;
    const bool opening = sqli_conn_diag_names(s, &server, &conn);
    if (i == 0 && !opening && d->names_current)
        return;
    sqli_diag_rec &r = d->recs[i];
    put_field(r.server, sizeof r.server, server);
    put_field(r.conn, sizeof r.conn, conn);
    if (i == 0)
        d->names_current = !opening;
}

void put_param(sqli_diag_rec &r, const sqlitcb *s)
{
    put_field(r.param, sizeof r.param, s->sqlca != nullptr ? s->sqlca->sqlerrm : nullptr);
}

void put_message(sqli_diag_rec &r, int32_t len, const char *text)
{
    if (len <= 0 || text == nullptr)
        return;
    const size_t k = sqli_text_cut(text, strnlen(text, static_cast<size_t>(len)), SQLI_DIAG_MSG_SIZE - 1);
    std::memcpy(r.msg, text, k);
    r.msg[k] = '\0';
    r.msg_len = static_cast<int32_t>(k);
}

bool is_warning_state(const char *state) { return state[0] == '0' && state[1] == '1'; }

// A warning placed in record 0 before any record was counted is counted before another
// record is appended behind it, so that it is not written over.
void count_placeholder(sqli_diag_area *d)
{
    if (d->count == 0 && d->recs[0].sqlstate[0] != '\0')
        d->count = 1;
}

void clear_cleared(sqlitcb *s) { s->flags = static_cast<uint16_t>(s->flags & ~SQLI_FLAG_CA_CLEARED); }

} // namespace

size_t sqli_text_cut(const char *text, size_t n, size_t limit)
{
    if (n <= limit)
        return n;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr)
        return limit;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t at = 0;
    while (at < limit) {
        int32_t k = zq_full_mblen(loc, p + at, static_cast<int32_t>(n - at));
        // A byte that begins no character stands for itself.
        const size_t step = k > 0 ? static_cast<size_t>(k) : 1;
        if (at + step > limit)
            break;
        at += step;
    }
    return at;
}

int32_t sqli_diag_clear(sqlitcb *s)
{
    if (s->sqlstate != nullptr)
        std::memcpy(s->sqlstate, no_error_state, 6);
    s->flags = static_cast<uint16_t>(s->flags & ~(SQLI_FLAG_DBSTMT | SQLI_FLAG_PRIVSTMT));
    s->conn_mark = 0;
    if (!make_area(s))
        return -1;
    if ((s->flags & SQLI_FLAG_CA_CLEARED) == 0) {
        sqli_diag_area *d = s->diag;
        // Record 0 may hold a warning that was never counted.
        const int32_t used = d->count > 0 ? d->count : 1;
        for (int32_t i = 0; i < used; ++i)
            empty_rec(d->recs[i]);
        d->count = 0;
    }
    return 0;
}

int32_t sqli_diag_record(sqlitcb *s)
{
    clear_cleared(s);
    sqli_diag_area *d = area_with_room(s);
    if (d == nullptr)
        return -1;
    const int32_t c = sqli_sqlcode(s);
    const int32_t n = d->count;
    if (c == 0 && n > 0) {
        for (int32_t i = 0; i < n; ++i)
            put_names(d, i, s);
        return 0;
    }
    if (c != DIAG_SRV_ROUTINE && c != 0 && n > 0 && is_warning_state(d->recs[0].sqlstate)) {
        // The error takes the place of the warnings.
        for (int32_t i = 1; i < n; ++i)
            empty_rec(d->recs[i]);
        sqli_diag_rec &r = d->recs[0];
        empty_rec(r);
        put_names(d, 0, s);
        r.sqlcode = c;
        std::memcpy(r.sqlstate, no_error_state, 6);
        put_param(r, s);
        d->count = 1;
        return 0;
    }
    if (c == 0 || n == 0 || d->recs[n - 1].sqlcode != 0 || d->recs[n - 1].sqlstate[0] != '\0') {
        // A warning placed in the slot by sqli_diag_addwarn stays.
        sqli_diag_rec &r = d->recs[n];
        put_names(d, n, s);
        r.sqlcode = c;
        put_param(r, s);
        d->count = n + 1;
        return 0;
    }
    sqli_diag_rec &r = d->recs[n - 1];
    put_names(d, n - 1, s);
    r.sqlcode = c;
    put_param(r, s);
    return 0;
}

int32_t sqli_diag_addwarn(const char *state, sqlitcb *s)
{
    if (s == nullptr || state == nullptr)
        return -1;
    clear_cleared(s);
    sqli_diag_area *d = area_with_room(s);
    if (d == nullptr)
        return -1;
    const int32_t seen = d->count > 0 ? d->count : (d->recs[0].sqlstate[0] != '\0' ? 1 : 0);
    for (int32_t i = 0; i < seen; ++i)
        if (std::strncmp(d->recs[i].sqlstate, state, 5) == 0)
            return 0;
    if (sqli_sqlcode(s) == 0 && s->sqlstate != nullptr && std::memcmp(s->sqlstate, no_error_state, 6) == 0) {
        put_field(s->sqlstate, 6, state);
        sqli_diag_rec &r = d->recs[0];
        put_field(r.sqlstate, sizeof r.sqlstate, state);
        r.sqlcode = 0;
        put_names(d, 0, s);
        return 0;
    }
    count_placeholder(d);
    if (!room_for_one(d)) {
        sqli_seterr_ix001(DIAG_E_NOMEM, s);
        return -1;
    }
    sqli_diag_rec &r = d->recs[d->count];
    empty_rec(r);
    put_field(r.sqlstate, sizeof r.sqlstate, state);
    put_names(d, d->count, s);
    d->count += 1;
    return 0;
}

int32_t sqli_diag_warnflags(int32_t bits, sqlitcb *s)
{
    if (s == nullptr)
        return -1;
    const bool db = (s->flags & SQLI_FLAG_DBSTMT) != 0 || s->conn_mark != 0;
    const bool priv = (s->flags & SQLI_FLAG_PRIVSTMT) != 0;
    struct row {
        int32_t bit;
        const char *in_db;
        const char *other;
    };
    const row rows[] = {
        {0x1, "01I01", priv ? "01006" : "01004"},
        {0x2, "01I03", "01003"},
        {0x4, "01I04", "01007"},
        {0x8, "01I05", "01I05"},
        {0x10, "01I06", "01I06"},
        {0x20, "01I10", "01I11"},
    };
    int32_t rc = 0;
    for (const row &r : rows)
        if ((bits & r.bit) != 0 && sqli_diag_addwarn(db ? r.in_db : r.other, s) != 0)
            rc = -1;
    return rc;
}

int32_t sqli_diag_warn_tcb(int32_t kind, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    switch (kind) {
    case 1: return sqli_diag_addwarn("01004", s);
    case 3: return sqli_diag_addwarn("01I09", s);
    case 4: return sqli_diag_addwarn("01I07", s);
    case 5: return sqli_diag_addwarn("01I08", s);
    default: return -1;
    }
}

int32_t sqli_diag_warn(int32_t kind) { return sqli_diag_warn_tcb(kind, rt_check_alltcb()); }

int32_t sqli_diag_srvstate(const char *state, int32_t len, const char *text)
{
    sqlitcb *s = peek_sqlitcb();
    if (s == nullptr || state == nullptr)
        return -1;
    sqli_diag_area *d = area_with_room(s);
    if (d == nullptr)
        return -1;
    char st[6];
    put_field(st, sizeof st, state);
    if (sqli_sqlcode(s) == 0 && s->sqlstate != nullptr && std::memcmp(s->sqlstate, no_error_state, 6) == 0)
        std::memcpy(s->sqlstate, st, 6);
    const int32_t n = d->count;
    sqli_diag_rec *last = n > 0 ? &d->recs[n - 1] : nullptr;
    if (last == nullptr || last->sqlcode != DIAG_SRV_ROUTINE ||
        (last->sqlstate[0] != '\0' && !is_warning_state(last->sqlstate))) {
        count_placeholder(d);
        if (!room_for_one(d)) {
            sqli_seterr_ix001(DIAG_E_NOMEM, s);
            return -1;
        }
        sqli_diag_rec &r = d->recs[d->count];
        empty_rec(r);
        put_names(d, d->count, s);
        put_message(r, len, text);
        std::memcpy(r.sqlstate, st, 6);
        d->count += 1;
        return 0;
    }
    put_message(*last, len, text);
    std::memcpy(last->sqlstate, st, 6);
    if (s->sqlstate != nullptr && s->sqlstate[0] == '*')
        std::memcpy(s->sqlstate, st, 6);
    return 0;
}

namespace {

// put_field of a name that the field may hold already (a thread switching back and forth
// between its connections): a field equal to the text is what the copy would leave.
void put_name(char *field, size_t size, const char *text)
{
    if (text != nullptr && std::strcmp(field, text) == 0)
        return;
    put_field(field, size, text);
}

} // namespace

void sqli_diag_setnames(const char *server, const char *conn, sqlitcb *s)
{
    if (s == nullptr)
        return;
    put_name(s->diag_server, sizeof s->diag_server, server);
    put_name(s->diag_conn, sizeof s->diag_conn, conn);
    if (s->diag != nullptr)
        s->diag->names_current = false;
}

void sqli_diag_dbstmt(sqlitcb *s) { s->flags |= SQLI_FLAG_DBSTMT; }
void sqli_diag_privstmt(sqlitcb *s) { s->flags |= SQLI_FLAG_PRIVSTMT; }
void sqli_diag_connmark(sqlitcb *s) { s->conn_mark = 1; }

void sqli_diag_free(sqlitcb *s)
{
    if (s->diag == nullptr)
        return;
    crtv_free_if(s->diag->recs);
    crtv_free(s->diag);
    s->diag = nullptr;
}
