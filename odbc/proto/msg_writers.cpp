// The messages particular to the driver: the cursor name, the environment settings, the
// return types of the columns and the error answer to a server file request.
#include "proto/proto.h"
#include "types/sqltype.h"
#include "xlat/xlat.h"

#include "vlmenv.h"

#include <cstdlib>
#include <cstring>

// Writes driver-specific messages into the connection's message buffer. The cursor name, return
// types and file error are only written here, leaving the sending to the caller, whereas
// cli_send_env goes on to read the server's reply. The return-type message depends on the
// implementation descriptor, the application's bindings and the capability bits, and it records
// its choice in each column's return_type for later calls.
SQLRETURN cli_send_curname(cli_stmt *stmt, const char *name, int32_t length, int32_t *warn)
{
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    // A negative length means a terminated text; with a null name it becomes 0.
    if (length < 0)
        length = name != nullptr ? static_cast<int32_t>(std::strlen(name)) : 0;
    const char *bytes = name;
    int32_t n = length;
    // Only narrow calls are translated here; for a wide call the bytes go out as they came.
    if (stmt->wide_call == 0) {
        char *work = cli_work_buffer(stmt, CLI_WORK_SIZE);
        if (work == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        int32_t in_len = length;
        // Passed in as the room in the work buffer, which may be more than CLI_WORK_SIZE after
        // earlier growth, and used afterwards as the length of the translated name.
        n = stmt->work_size;
        const int32_t rc = cli_narrow_to_dsn(stmt->dbc, name, &in_len, work, &n);
        if (rc != 0)
            return cli_post_server_error(&stmt->h, rc, nullptr, warn);
        bytes = work;
    }
    if (cli_put_short(stmt, buf, 1, SQ_CURNAME) != CLI_OK)
        return CLI_ERROR;
    return cli_put_vbytes(stmt, buf, 0, bytes, n);
}

int32_t cli_put_env(const evlist *env, cli_msgbuf *buf)
{
    if (env == nullptr || env->count <= 0)
        return 0;
    // Lengths are rounded up to even, so "1" counts as 2 and a null text as 0.
    auto even = [](const char *t) {
        const size_t n = t != nullptr ? std::strlen(t) : 0;
        return n + (n & 1);
    };
    size_t name_max = 0;
    size_t value_max = 0;
    size_t len = 4 + 2;
    for (int32_t i = 0; i < env->count; ++i) {
        const size_t n = even(env->names[i]);
        const size_t v = even(env->values[i]);
        name_max = n > name_max ? n : name_max;
        value_max = v > value_max ? v : value_max;
        // The first pass only measures. OPTOFC=1 adds 6 + 2 + 4 = 12 and VLM_LONGID=0 adds 10 + 2
        // + 4 = 16, so a list of just these two comes to 34.
        len += n + v + 4;
    }
    // Checked before the first write, so a list that is too long leaves the buffer as it was.
    if (len > SQLI_COUNT_MAX)
        return -1;
    sqli_putshort(SQ_INFO, buf);
    sqli_putshort(6, buf);
    sqli_putushort(static_cast<int32_t>(len), buf);
    sqli_putushort(static_cast<int32_t>(name_max), buf);
    sqli_putushort(static_cast<int32_t>(value_max), buf);
    for (int32_t i = 0; i < env->count; ++i) {
        const char *name = env->names[i] != nullptr ? env->names[i] : "";
        const char *value = env->values[i] != nullptr ? env->values[i] : "";
        sqli_putstring(name, std::strlen(name), buf);
        sqli_putstring(value, std::strlen(value), buf);
    }
    sqli_putshort(0, buf);
    sqli_putshort(0, buf);
    return 0;
}

SQLRETURN cli_send_env(cli_dbc *dbc, int32_t *warn)
{
    evlist env{};
    if (_oscsevlist(&env) != 0)
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    // Has to run before the count is tested, since it can add entries to an empty list.
    cli_env_set_optofc(dbc, &env);
    SQLRETURN rc = CLI_OK;
    if (env.count > 0) {
        if (cli_put_env(&env, dbc->msgbuf) != 0)
            rc = cli_post_error(&dbc->h, CLI_E_GENERAL, warn);
        else
            rc = cli_read_reply(&dbc->h, dbc, nullptr, dbc->msgbuf, 0, warn);
    }
    // Reached on success and failure alike once the list was obtained, so the list is released
    // either way.
    _osfreevlist(&env);
    return rc;
}

namespace {

bool is_udt_row_coll(int32_t code)
{
    return code == 40 || code == 41 || code == 22 || code == 19 || code == 20 || code == 21 || code == 23;
}

bool is_row_coll(int32_t code) { return code == 22 || code == 19 || code == 20 || code == 21 || code == 23; }

// A type word that the server must be told how to return.
bool needs_ret_type(int32_t word, uint32_t caps)
{
    // The code is the low byte and 0x800 is a flag above it. Code 13 counts only with
    // CLI_CAP_VARCHAR_RET, which cli_level_caps gives to its default levels but not to 306 or
    // below in its list.
    const int32_t code = word & 0xFF;
    return (word & 0x800) != 0 || (code > 18 && code != 42) || (code == 13 && (caps & CLI_CAP_VARCHAR_RET) != 0);
}

bool extended_word(int32_t word)
{
    // The same test without code 13: these are the words that are followed by type names in the
    // message.
    const int32_t code = word & 0xFF;
    return (word & 0x800) != 0 || (code > 18 && code != 42);
}

} // namespace

SQLRETURN cli_send_ret_type(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->h.state >= 6 || stmt->col_count <= 0)
        return CLI_OK;
    cli_dbc *dbc = stmt->dbc;
    const uint32_t caps = dbc->conninfo != nullptr ? dbc->conninfo->capabilities : 0;
    const int32_t n = stmt->col_count;
    // Records are numbered from 1, so recs[n] is read below and the descriptor must cover all n
    // columns.
    if (stmt->ird.count < n || stmt->ird.recs == nullptr)
        return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
    bool needed = false;
    for (int32_t i = 1; i <= n && !needed; ++i) {
        // col_types counts from 0 while recs counts from 1. A column without a described type
        // reads as 0, which needs nothing by itself.
        const int32_t described = stmt->col_types != nullptr && i <= stmt->col_types_cap ? stmt->col_types[i - 1] : 0;
        needed = needs_ret_type(described, caps) || needs_ret_type(stmt->ird.recs[i].server_type_word, caps);
    }
    if (!needed)
        return CLI_OK;
    cli_msgbuf *buf = dbc->msgbuf;
    // One column in need is enough to send the message, but it then has an entry for all n
    // columns, in order.
    if (cli_put_short(stmt, buf, 1, SQ_RET_TYPE) != CLI_OK || cli_put_short(stmt, buf, 1, 1) != CLI_OK ||
        cli_put_short(stmt, buf, 1, n) != CLI_OK)
        return CLI_ERROR;
    for (int32_t i = 1; i <= n; ++i) {
        cli_descrec *impl = &stmt->ird.recs[i];
        // Stays null for columns beyond the application's descriptor, which are then handled as
        // unbound.
        const cli_descrec *app = stmt->cur_ard != nullptr && i <= stmt->cur_ard->count ? &stmt->cur_ard->recs[i] : nullptr;
        const int32_t code = impl->server_type_word & 0xFF;
        int32_t ret;
        if (app != nullptr && app->data_ptr != nullptr) {
            const cli_sqltype *e = impl->type_entry;
            // For a bound column of such a type, the return type already stored in the record is
            // kept; other bound columns return the server's own type.
            const bool keeps = e != nullptr && (is_udt_row_coll(e->server_type) || e->ext_id != 0);
            ret = keeps ? impl->return_type : impl->server_type_word;
        } else if (is_udt_row_coll(code)) {
            // The lookup comes first because the type entry read next depends on it.
            if (cli_sqltype_by_server(stmt, impl->server_type_word, impl, warn) != CLI_OK)
                return CLI_ERROR;
            const cli_sqltype *e = impl->type_entry;
            if (e != nullptr && e->ext_id != 0) {
                // An entry with an extended id decides by itself; only without one does the fetch
                // type choose, 43 for character (SQL_C_CHAR is 1) and 44 otherwise.
                ret = e->server_type;
            } else if (stmt->udt_fetch_type == 1) {
                ret = 43;
                if (is_row_coll(code)) {
                    // The names are dropped so that the extended part written for 43 below carries
                    // an empty type name. The pointers and lengths are cleared together.
                    stmt->rowcoll_column = 1;
                    std::free(impl->ext_type_name);
                    std::free(impl->ext_type_owner);
                    impl->ext_type_name = nullptr;
                    impl->ext_type_owner = nullptr;
                    impl->ext_name_length = 0;
                    impl->ext_owner_length = 0;
                }
            } else {
                ret = 44;
            }
        } else {
            ret = impl->server_type_word;
        }
        impl->return_type = ret;
        // A bound row or collection value is sent in its client form, which this client
        // does not build.
        if (is_row_coll(ret & 0xFF))
            return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
        if (cli_put_short(stmt, buf, 1, ret) != CLI_OK)
            return CLI_ERROR;
        // Such a word is followed by two texts, an empty one and then the type name. Both 43 and
        // 44 pass this test, so unbound columns returned in those forms carry them too.
        if (extended_word(ret)) {
            const char *name = impl->ext_type_name != nullptr ? impl->ext_type_name : "";
            const auto name_len = static_cast<int32_t>(std::strlen(name));
            if (cli_put_text(stmt, "", 0, 1, 0, warn) != CLI_OK || cli_put_text(stmt, name, name_len, 1, 0, warn) != CLI_OK)
                return CLI_ERROR;
        }
        // For code 5 only the second byte of the length word is sent: 0x1002 goes out as 16. Other
        // types send the word whole.
        const int32_t length = (ret & 0xFF) == 5 ? (impl->length_word >> 8) & 0xFF : impl->length_word;
        if (cli_put_long(stmt, buf, 1, length) != CLI_OK)
            return CLI_ERROR;
    }
    return CLI_OK;
}

void cli_send_file_error(cli_dbc *dbc, cli_stmt *stmt, int32_t error, cli_msgbuf *buf, int32_t *warn)
{
    (void)dbc;
    (void)stmt;
    (void)warn;
    // The message stays in the buffer, as nothing here flushes it; the error number is followed by
    // three zero words.
    sqli_putshort(SQ_ERR, buf);
    sqli_putshort(error, buf);
    sqli_putshort(0, buf);
    sqli_putshort(0, buf);
    sqli_putshort(0, buf);
}
