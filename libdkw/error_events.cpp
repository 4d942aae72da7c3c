// How errors become events: library errors with the texts of their numbers, the
// diagnostics of a failed runtime call, and pending transaction transitions.
#include "dkw_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sqltypes.h"

namespace {

// Turns failures into events for the application's callback. Library errors come in by number and
// get their text in vlm_dispatch_error; server errors are read by vlm_check_error from the
// runtime's diagnostic records, one event for each record that is not skipped. Both paths meet in
// vlm_do_dispatch, which builds a descriptor, passes it to tq_call_callback and frees it straight
// after. Transaction changes skip that path and use a descriptor on the stack.
constexpr int32_t MSG_BUFFER = 512;
constexpr int32_t DIAG_TEXT = 8198;
constexpr long LOST_CONNECTION = -25582;

// Only the first two characters count, so "01004" belongs to class "01".
bool is_class(const char *sqlstate, const char *cls) { return sqlstate[0] == cls[0] && sqlstate[1] == cls[1]; }

// The text of a library error number, without its final newline; null without memory.
char *library_message(long number)
{
    char *buf = static_cast<char *>(std::malloc(MSG_BUFFER));
    if (buf == nullptr)
        return nullptr;
    int32_t rc = -1;
    int32_t need = 0;
    if (dkw_rt.rgetlmsg != nullptr)
        rc = dkw_rt.rgetlmsg(static_cast<int32_t>(number), buf, MSG_BUFFER, &need);
    // On -1232 with a positive need the call is repeated once in a larger buffer; a need of 600
    // gives 620 bytes.
    if (rc == -1232 && need > 0) {
        const int32_t size = need + 20;
        char *big = static_cast<char *>(std::realloc(buf, static_cast<size_t>(size)));
        // A failed realloc leaves the old block allocated, so it is freed here.
        if (big == nullptr) {
            std::free(buf);
            return nullptr;
        }
        buf = big;
        rc = dkw_rt.rgetlmsg(static_cast<int32_t>(number), buf, size, &need);
    }
    // This also covers an unbound rgetlmsg, as rc starts at -1. The smallest regrown buffer, 21
    // bytes for a need of 1, just holds these 20 characters and the terminator.
    if (rc != 0)
        std::snprintf(buf, MSG_BUFFER, "%s", "Can not find message");
    const size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n')
        buf[n - 1] = '\0';
    // The caller frees the buffer.
    return buf;
}

// The text with its first "%s" replaced by the parameter; nothing else of it is read.
char *insert_param(const char *text, const char *param)
{
    const size_t tn = std::strlen(text);
    const size_t pn = std::strlen(param);
    char *out = static_cast<char *>(std::malloc(tn + pn + 2));
    if (out == nullptr)
        return nullptr;
    const char *at = std::strstr(text, "%s");
    // Without a "%s" the parameter is dropped and the text is copied as it is.
    if (at == nullptr) {
        std::memcpy(out, text, tn + 1);
        return out;
    }
    const size_t head = static_cast<size_t>(at - text);
    std::memcpy(out, text, head);
    std::memcpy(out + head, param, pn);
    // The tail includes the terminator: for "a%sb" and "xy", head is 1 and 4 - 1 - 2 + 1 = 2 bytes
    // follow, giving "axyb".
    std::memcpy(out + head + pn, at + 2, tn - head - 2 + 1);
    return out;
}

// One GET DIAGNOSTICS request through the bind-list call, in the runtime's item records.
struct diag_request {
    // There is room for five binds and bind does not check count, so a request must not exceed
    // that.
    vlm_hostvar_t binds[5] = {};
    sqli_diag_item items[5] = {};
    int32_t count = 0;

    void bind(int32_t item, int32_t hosttype, int32_t len, void *addr)
    {
        // The runtime fills the bind entry first, and the item is then copied from it. Bound
        // variables must live until run has finished.
        dkw_rt.sqli_mt_hostbind(0, &binds[count], item, hosttype, 0, len, static_cast<char *>(addr));
        items[count].hostaddr = binds[count].hostaddr;
        items[count].itemcode = binds[count].fieldtype;
        items[count].hosttype = binds[count].hosttype;
        items[count].hostlen = binds[count].hostlen;
        ++count;
    }
    int32_t run(int32_t exception) { return dkw_rt.sqli_diag_get(0, items, exception); }
};

} // namespace

extern "C" {

void vlm_client_error(tq_connection *conn, int32_t level, long number)
{
    vlm_client_error_param(conn, level, number, "client library error");
}

void vlm_client_error_param(tq_connection *conn, int32_t level, long number, const char *param)
{
    // Zero is replaced because vlm_dispatch_error drops every number that is not negative.
    vlm_dispatch_error(conn, TQ_EVENT_LIBRARY_ERROR, number == 0 ? -7401 : number, level, param);
}

int32_t vlm_dispatch_error(tq_connection *conn, int32_t event_type, long number, int32_t level, const char *param)
{
    if (number >= 0)
        return 0;
    char *text = library_message(number);
    vlm_do_dispatch(conn, event_type, "IX000", number, 1, 1, text != nullptr ? text : "Can not find message", level,
                    param);
    std::free(text);
    return 1;
}

void vlm_do_dispatch(tq_connection *conn, int32_t event_type, const char *sqlstate, long number, int32_t itemno,
                     int32_t itemcount, const char *text, int32_t level, const char *param)
{
    auto *d = static_cast<tq_error_desc *>(vlm_clstalloc(sizeof(tq_error_desc), DKW_ERROR_DESC));
    if (d == nullptr)
        return;
    std::memset(d->sqlstate, 0, sizeof d->sqlstate);
    std::strncpy(d->sqlstate, sqlstate != nullptr ? sqlstate : "", 5);
    const bool warning = is_class(d->sqlstate, "01");
    // Class 01 lowers only the exception level; other levels pass unchanged.
    d->error_level = warning && level == TQ_LEVEL_EXCEPTION ? TQ_LEVEL_WARNING : level;
    d->itemno = itemno;
    d->itemcount = itemcount;
    d->error_code = number;
    d->exceptiontype = event_type;
    d->is_copy = 0;
    if (text == nullptr)
        text = "";
    // The prefix needs at most 28 characters: a letter, five of state, two colons and up to 20 for
    // the number. With the terminator that fits in the 44 extra bytes.
    const size_t size = std::strlen(text) + 20 + 24;
    char *built = static_cast<char *>(std::malloc(size));
    if (built == nullptr) {
        vlm_clstfree(d, DKW_ERROR_DESC);
        return;
    }
    // State IX000 and number -208 give "XIX000:-208:" before the text.
    std::snprintf(built, size, "%c%.5s:%ld:%s", warning ? 'W' : 'X', d->sqlstate, number, text);
    if (param != nullptr && param[0] != '\0') {
        char *with = insert_param(built, param);
        // If the insertion runs out of memory, the event still goes out with its "%s" unreplaced.
        if (with != nullptr) {
            std::free(built);
            built = with;
        }
    }
    d->error_text = built;
    tq_call_callback(conn, event_type, d);
    // A callback that needs the descriptor later keeps a copy.
    std::free(d->error_text);
    vlm_clstfree(d, DKW_ERROR_DESC);
}

int32_t vlm_check_error(tq_connection *conn)
{
    if (dkw_rt.fnsqlcode == nullptr)
        return 1;
    const int32_t *code = dkw_rt.fnsqlcode();
    // The result is fixed before the diagnostic calls below, so it reflects the statement and not
    // them.
    const int32_t result = code != nullptr && *code < 0 ? 1 : 0;
    int count = 0;
    diag_request head;
    head.bind(SQLI_DIAG_NUMBER, CINTTYPE, sizeof count, &count);
    // Exception -1 asks for the record count; the loop below passes record numbers from 1.
    head.run(-1);
    if (count <= 0)
        return result;
    const sqlca_s *ca = dkw_rt.fnsqlca();
    // The extra byte keeps a terminator after the raw copy of the whole field. The sizeof does not
    // evaluate ca, so a null ca is no problem here.
    char sqlerrm[sizeof ca->sqlerrm + 1] = {};
    if (ca != nullptr)
        std::memcpy(sqlerrm, ca->sqlerrm, sizeof ca->sqlerrm);
    char *text = static_cast<char *>(std::malloc(DIAG_TEXT));
    if (text == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return result;
    }
    bool lost = false;
    // Records are read up to the count, so that the statement's own status stays as it is.
    for (int32_t j = 1; j <= count; ++j) {
        char sqlstate[6] = {};
        long native = 0;
        int length = 0;
        text[0] = '\0';
        diag_request rec;
        rec.bind(SQLI_DIAG_RETURNED_SQLSTATE, CCHARTYPE, sizeof sqlstate, sqlstate);
        rec.bind(SQLI_DIAG_VELMORTA_SQLCODE, CLONGTYPE, sizeof native, &native);
        rec.bind(SQLI_DIAG_MESSAGE_LENGTH, CINTTYPE, sizeof length, &length);
        rec.bind(SQLI_DIAG_MESSAGE_TEXT, CCHARTYPE, DIAG_TEXT, text);
        rec.run(j);
        // The status is read again through the same pointer after run; -489 ends the loop before
        // this record is used.
        if (code != nullptr && *code == -489)
            break;
        // Success and no-data records produce no event.
        if (is_class(sqlstate, "00") || is_class(sqlstate, "02"))
            continue;
        if (native == LOST_CONNECTION)
            lost = true;
        // The reported length ends the text only when it lies inside the buffer; the last byte is
        // terminated in either case.
        if (length >= 0 && length < DIAG_TEXT)
            text[length] = '\0';
        text[DIAG_TEXT - 1] = '\0';
        vlm_do_dispatch(conn, TQ_EVENT_SERVER_ERROR, sqlstate, native, j, count, text, TQ_LEVEL_EXCEPTION, sqlerrm);
    }
    std::free(text);
    // This waits until the loop is over, so several records with the lost-connection code still
    // cause one drop event. A null conn gets the event but has no flag to clear.
    if (lost) {
        if (conn != nullptr)
            conn->conn_flags &= ~DKW_CONN_CONNECTED;
        vlm_client_error_param(conn, TQ_LIB_DROPCONN, -7402, "connection lost");
    }
    return result;
}

void vlm_checkxactchange(tq_connection *conn)
{
    int16_t area[4] = {};
    if (dkw_rt.vlm_xactevent == nullptr || dkw_rt.vlm_xactevent(area) != 0)
        return;
    // The descriptor lives on this stack frame, so a callback must copy out the values it wants to
    // keep.
    tq_transition_desc desc{area[0], area[1], area[2]};
    tq_call_callback(conn, TQ_EVENT_TRANSACTION, &desc);
}

} // extern "C"
