// The database list (SQ_DBLIST): through the current connection, or, for a thread without
// one, through a temporary connection to each server the DBPATH list names.  The names go
// into the caller's pointer array and byte buffer, each followed by "@" and the server
// that listed it.
#include "sqlrt/sqli_dblist.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"

#include <cstdlib>
#include <cstring>

namespace {

enum : int32_t { E_NOMEM = -406, E_UNREACHABLE = -908 };
// The length is read as an unsigned short, so this value arrives as 65535 and not as -1.
constexpr int32_t length_invalid = 0xFFFF;
// The failure text of the DBPATH listing stays below this many characters (sqlerrm).
constexpr size_t failed_text_max = 72;

void dbl_record(int32_t code, sqlitcb *s) { _iqseterr_tcb(code, s->back); }

// The conversion of server texts into the client's code set, or null when names are taken
// as they come.
zq_cv_handle *name_converter()
{
    // A translation that is switched on rules out the conversion here, as does a missing context
    // or missing settings.
    const sqli_xlat *x = sqli_xlat_get();
    if (x != nullptr && x->on != 0)
        return nullptr;
    const lvx_context *ctx = lvx_env_current();
    return ctx != nullptr && ctx->settings != nullptr
               ? static_cast<zq_cv_handle *>(ctx->settings->cv_from_db)
               : nullptr;
}

// Clears the status the listing of one server left, so that the next one starts afresh.
void clear_code(sqlitcb *s)
{
    if (s->sqlcode != nullptr)
        *s->sqlcode = 0;
    if (s->sqlca != nullptr)
        s->sqlca->sqlcode = 0;
}

// Builds a comma-separated list in place and leaves out whole any name that would bring it to 72
// characters. With 60 characters present, a 10-character name gives 71 and is added, while an
// 11-character one is dropped. A shorter name that comes later may still fit.
void add_failed(char *text, const char *server)
{
    const size_t at = std::strlen(text);
    const size_t need = (at == 0 ? 0 : 1) + std::strlen(server);
    if (at + need >= failed_text_max)
        return;
    if (at != 0)
        text[at] = ',';
    std::strcpy(text + at + (at == 0 ? 0 : 1), server);
}

// Lists one DBPATH server through a temporary connection; false when its open failed with
// an error other than -908, which ends the whole listing.
bool list_server(const char *server, sqli_dblist_out *out, char *failed, bool *unreachable,
                 sqlitcb *s)
{
    // Two bytes beyond the longest server name hold the "@" and the terminator. The copy is
    // unchecked and relies on sqli_dbpath_servers having dropped longer names.
    char env[SQLI_DBPATH_SERVER_MAX + 2];
    env[0] = '@';
    std::strcpy(env + 1, server);
    sqli_connection *c = sqli_conn_new(env, nullptr, nullptr, 0, s);
    if (c == nullptr) {
        dbl_record(E_NOMEM, s);
        return false;
    }
    c->locale = s->back != nullptr ? s->back->lvx : nullptr;
    bool go_on = true;
    if (sqli_conn_request(c, nullptr, 0, s, 0) != 0) {
        if (sqli_sqlcode(s) == E_UNREACHABLE)
            *unreachable = true;
        else
            go_on = false;
    } else {
        char *name = nullptr;
        asf_assoc *a = c->iobuf->io_call.ascid;
        if (sqli_conn_srvinfo(a, &name, s) == 0) {
            c->server = name;
            if (sqli_conn_activate(c, s) == 0) {
                // The suffix points into this function's stack buffer while the names are read, so
                // the former pointer must be back in place before returning.
                const char *const was = out->suffix;
                out->suffix = env;
                // Passing the current count as the start confines the sort to this server's names,
                // and the names of earlier servers keep their places.
                sqli_dblist_one(out, *out->count, s);
                out->suffix = was;
            }
        }
        // An SQ_DLEXIT, or the server's own end, may have released the association already.
        if (c->iobuf != nullptr && c->iobuf->io_call.ascid != nullptr) {
            // Releasing the association can change the status, so the code of the listing is put
            // back for the test below.
            const int32_t keep = sqli_sqlcode(s);
            sqli_asf_release(c->iobuf->io_call.ascid, s);
            c->iobuf->io_call.ascid = nullptr;
            if (s->sqlcode != nullptr)
                *s->sqlcode = keep;
        }
    }
    // A tolerated failure, -908 included, is noted by server name and cleared. When the listing
    // must end, the code stays set for the caller to report.
    if (go_on && sqli_sqlcode(s) != 0) {
        add_failed(failed, server);
        clear_code(s);
    }
    // The connection must stop being the current one before it is freed, or the control block
    // would keep a dangling pointer.
    if (sqli_cur_conn(s) == c)
        sqli_conn_switch(nullptr, s);
    sqli_conn_free(c);
    return go_on;
}

} // namespace

// Reads names, each led by its length, until a length of zero. Names that cannot be stored are
// still consumed, because the next length follows directly in the stream.
void _sqg_dblist(sqli_dblist_out *out, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const auto slen = static_cast<int32_t>(std::strlen(out->suffix != nullptr ? out->suffix : ""));
    zq_cv_handle *cv = name_converter();
    for (;;) {
        const int32_t len = sqli_getushort(io);
        if (len == 0)
            return;
        if (len == length_invalid) {
            _sqg_unexpected(s, 0);
            return;
        }
        // The test counts suffix and terminator and wants one byte more than they take. A 5-byte
        // name with a 4-byte suffix needs 10 bytes, so it is skipped at 10 remaining and stored at
        // 11. Skipping raises no error, and a shorter name later may still go in.
        if (*out->count >= out->n || out->names == nullptr || len + slen + 1 >= out->remaining) {
            sqli_skip(len, io);
            continue;
        }
        int32_t got = len;
        if (cv == nullptr) {
            sqli_getbytes(out->cur, static_cast<size_t>(len), io);
        } else {
            auto *work = static_cast<char *>(crtv_malloc(static_cast<size_t>(len)));
            if (work == nullptr) {
                sqli_skip(len, io);
                dbl_record(E_NOMEM, s);
                continue;
            }
            sqli_getbytes(work, static_cast<size_t>(len), io);
            // Conversion can change the length, so the output limit again holds back room for the
            // suffix and the terminator.
            got = lvx_conv_into(cv, work, &len, out->cur, out->remaining - slen - 1, nullptr);
            crtv_free(work);
        }
        // Nothing has been advanced yet, so the next name simply overwrites whatever the
        // conversion left here.
        if (got <= 0)
            continue;
        char *name = out->cur;
        std::memcpy(name + got, out->suffix, static_cast<size_t>(slen));
        name[got + slen] = '\0';
        // The array receives pointers into the caller's byte buffer, which must therefore live as
        // long as the names are used.
        out->names[(*out->count)++] = name;
        out->cur += got + slen + 1;
        out->remaining -= got + slen + 1;
    }
}

// Reads the answer to SQ_EXIT: an optional SQ_INSERTDONE, one status message, an optional SQ_COST,
// then whatever sqli_reply_tail handles. An unknown status stops the reading at once.
void sqli_exit_reply(sqlitcb *s)
{
    s->req_active = 0;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    int32_t code = sqli_getshort(io);
    if (code == SQ_INSERTDONE) {
        _sqg_insertdone(s);
        code = sqli_getshort(io);
    }
    switch (code) {
    case SQ_ERR:
        _sqg_err(s);
        break;
    case SQ_DONE:
        _sqg_done(nullptr, s);
        break;
    case SQ_PUTERR:
        _sqg_puterr(s);
        break;
    default:
        _sqg_unexpected(s, code);
        return;
    }
    // The buffer is fetched again because handling the message may have ended the connection.
    if ((io = sqli_cur_iobuf(s)) == nullptr)
        return;
    code = sqli_getshort(io);
    if (code == SQ_COST) {
        _sqg_cost(s);
        code = sqli_getshort(io);
    }
    sqli_reply_tail(code, s);
}

void sqli_dblist_read(sqli_dblist_out *out, sqlitcb *s)
{
    // A failed send means there is no reply to wait for, so the request is only marked as
    // finished.
    if (_sqs_eot(s) != 0) {
        s->req_active = 0;
        return;
    }
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    int32_t code = sqli_getshort(io);
    s->req_active = 0;
    bool end_session = false;
    switch (code) {
    case SQ_ERR:
        _sqg_err(s);
        break;
    case SQ_DLEXIT:
        // SQ_DLEXIT carries the same list as SQ_DBLIST, but also lets a plain SQ_EOT end the
        // session below.
        end_session = true;
        [[fallthrough]];
    case SQ_DBLIST:
        _sqg_dblist(out, s);
        break;
    default:
        _sqg_unexpected(s, code);
        return;
    }
    if ((io = sqli_cur_iobuf(s)) == nullptr)
        return;
    code = sqli_getshort(io);
    // SQ_EXIT is answered in either case, SQ_EOT only after SQ_DLEXIT. The request is marked
    // active again because the answer brings one more reply, which sqli_exit_reply reads.
    if (code == SQ_EXIT || (code == SQ_EOT && end_session)) {
        sqli_putshort(SQ_EXIT, io);
        sqli_flush(io);
        s->req_active = 1;
        sqli_exit_reply(s);
        return;
    }
    if (code != SQ_EOT)
        _sqg_unexpected(s, code);
}

// Sends the request, reads the reply and sorts only the entries from first on: with first 3 and a
// final count of 5, entries 3 and 4. After an error the names already stored stay, unsorted.
int32_t sqli_dblist_one(sqli_dblist_out *out, int32_t first, sqlitcb *s)
{
    _sqs_dblist(s);
    sqli_dblist_read(out, s);
    if (sqli_sqlcode(s) == 0 && *out->count > first)
        std::qsort(out->names + first, static_cast<size_t>(*out->count - first), sizeof(char *),
                   lvx_qsortcmp);
    return sqli_sqlcode(s);
}

sqli_srvnode *sqli_dbpath_servers(sqlitcb *s)
{
    char *text = sqli_srvlist_text(s);
    if (text == nullptr)
        return nullptr;
    sqli_srvnode *list = nullptr;
    for (const char *p = std::strstr(text, "//"); p != nullptr; p = std::strstr(p, "//")) {
        p += 2;
        const size_t len = std::strcspn(p, ":/");
        // Overlong names are skipped, not cut, which keeps the fixed buffers here and in
        // list_server large enough.
        if (len == 0 || len > static_cast<size_t>(SQLI_DBPATH_SERVER_MAX))
            continue;
        char name[SQLI_DBPATH_SERVER_MAX + 1];
        std::memcpy(name, p, len);
        name[len] = '\0';
        p += len;
        sqli_srvnode **at = &list;
        int order = 1;
        while (*at != nullptr) {
            const char *a = (*at)->name;
            const char *b = name;
            // The comparison function has the qsort form and takes pointers to the string
            // pointers.
            if ((order = lvx_qsortcmp(&a, &b)) >= 0)
                break;
            at = &(*at)->next;
        }
        // Names that merely compare equal are both kept; only identical bytes at the insertion
        // point count as a duplicate.
        if (*at != nullptr && order == 0 && std::strcmp((*at)->name, name) == 0)
            continue;
        auto *node = static_cast<sqli_srvnode *>(crtv_zalloc(sizeof(sqli_srvnode)));
        if (node == nullptr) {
            sqli_srvnodes_free(list);
            crtv_free(text);
            dbl_record(E_NOMEM, s);
            return nullptr;
        }
        std::memcpy(node->name, name, len + 1);
        node->next = *at;
        *at = node;
    }
    crtv_free(text);
    return list;
}

void sqli_srvnodes_free(sqli_srvnode *list)
{
    while (list != nullptr) {
        sqli_srvnode *next = list->next;
        crtv_free(list);
        list = next;
    }
}

// Visits the servers in sorted order until one fails in a way that ends the listing. True can
// still come with -908 set: the names found are then delivered together with that status.
bool sqli_dblist_dbpath(sqli_dblist_out *out, sqlitcb *s)
{
    if (sqli_net_init(s) != 0)
        return false;
    sqli_srvnode *list = sqli_dbpath_servers(s);
    if (list == nullptr)
        return sqli_sqlcode(s) == 0;
    char failed[failed_text_max + 1] = {};
    bool unreachable = false;
    bool keep = true;
    for (sqli_srvnode *n = list; n != nullptr && keep; n = n->next)
        keep = list_server(n->name, out, failed, &unreachable, s);
    sqli_srvnodes_free(list);
    if (!keep)
        return false;
    // Recorded only after the loop, since the status is cleared between servers. The server names
    // go into sqlerrm last, so that recording the code cannot overwrite them.
    if (unreachable)
        dbl_record(E_UNREACHABLE, s);
    if (failed[0] != '\0' && s->sqlca != nullptr)
        std::strcpy(s->sqlca->sqlerrm, failed);
    return true;
}

extern "C" {

VLM_API int32_t sqgetdbs(int32_t *count, char **names, int32_t n, char *buf, int32_t size)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    int32_t found = 0;
    // With no usable array or buffer the capacity becomes zero, so the reply is read to its end
    // and every name skipped.
    if (names == nullptr || n < 0)
        n = 0;
    if (buf == nullptr || size < 0)
        size = 0;
    sqli_dblist_out out{&found, names, n, buf, size, ""};
    bool keep = false;
    if (sqli_connection *c = sqli_cur_conn(s); c != nullptr) {
        const char *server = c->server != nullptr ? c->server : "";
        auto *suffix = static_cast<char *>(crtv_malloc(std::strlen(server) + 2));
        if (suffix == nullptr) {
            dbl_record(E_NOMEM, s);
        } else {
            suffix[0] = '@';
            std::strcpy(suffix + 1, server);
            out.suffix = suffix;
            keep = sqli_dblist_one(&out, 0, s) == 0;
            // The stored names hold their own copies of the suffix, so it can go as soon as the
            // listing is done.
            crtv_free(suffix);
        }
    } else {
        keep = sqli_dblist_dbpath(&out, s);
    }
    // A failed listing reports zero names even if some already reached the buffer. The early
    // returns above leave the caller's count untouched.
    found = keep && found > 0 ? str_uniq(names, found) : 0;
    if (count != nullptr)
        *count = found;
    return sqli_sqlcode(s);
}

} // extern "C"
