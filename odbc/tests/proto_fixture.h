// A statement on a connection whose association is scripted: the peer's bytes come from a
// reply script, every buffer the driver sends is recorded.  The connection has its
// information record and message buffer as after a connect; the tests set its server's
// version and capabilities.  Free of the test framework's assertions in its set-up, so that
// the fuzz target of the reply loop uses it too.
#ifndef ODBC_TESTS_PROTO_FIXTURE_H
#define ODBC_TESTS_PROTO_FIXTURE_H

#include "proto/proto.h"
#include "desc.h"
#include "stmt.h"

#include "sqlrt/tests/sqli_script.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace proto_test {

using bytes = std::vector<unsigned char>;

// Big-endian fields for scripts and expectations.
struct wire {
    bytes b;
    wire &s16(int32_t v)
    {
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        return *this;
    }
    wire &s32(int32_t v)
    {
        s16(static_cast<int32_t>(static_cast<uint32_t>(v) >> 16));
        return s16(v & 0xFFFF);
    }
    wire &raw(const std::string &t)
    {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    wire &raw(const bytes &t)
    {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    // A counted text: its length, the bytes, a pad byte after an odd count.
    wire &text(const std::string &t)
    {
        s16(static_cast<int32_t>(t.size()));
        raw(t);
        if (t.size() % 2 != 0)
            b.push_back(0);
        return *this;
    }
    wire &zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

class scripted_conn {
public:
    explicit scripted_conn(int16_t server_version = 900)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_handle);
        dbc()->server_version = server_version;
        st.h.type = CLI_STMT;
        st.h.magic = CLI_MAGIC;
        st.h.parent = &dbc()->h;
        int32_t w = 0;
        for (auto [d, kind] : {std::pair{&st.ird, CLI_DESC_IRD}, std::pair{&st.ipd, CLI_DESC_IPD},
                               std::pair{&st.ard, CLI_DESC_APP}, std::pair{&st.apd, CLI_DESC_APP}}) {
            d->h.type = CLI_DESC;
            d->h.magic = CLI_MAGIC;
            d->h.state = CLI_DESC_IMPLICIT;
            d->h.slot_flags = CLI_SLOT_IN_USE | CLI_SLOT_READY | kind;
            d->h.parent = &st.h;
            cli_desc_alloc_records(d, CLI_DESC_INITIAL_RECORDS, &w);
        }
        st.ard.array_size = 1;
        st.apd.array_size = 1;
        st.cur_ard = &st.ard;
        st.cur_apd = &st.apd;
        asf_assoc *assoc = sqli_script::open_scripted(d, status, 32768);
        cli_dbc *c = dbc();
        c->assoc = assoc;
        int32_t warn = 0;
        cli_conninfo_set(c, "db@srv", nullptr, "user", "secret", 1, &warn);
        cli_msgbuf_new(&c->h, c, &c->msgbuf, &warn);
        if (c->msgbuf != nullptr) {
            c->msgbuf->io_peer_queues = 1;
            d.client = c->msgbuf;
        }
        stmt().dbc = c;
        stmt().h.state = 5;
    }
    ~scripted_conn()
    {
        cli_stmt_proto_free(&st);
        for (cli_desc *d : {&st.ird, &st.ipd, &st.ard, &st.apd}) {
            for (int32_t i = 0; d->recs != nullptr && i < d->capacity; ++i) {
                std::free(d->recs[i].ext_type_name);
                std::free(d->recs[i].ext_type_owner);
                d->recs[i].ext_type_name = d->recs[i].ext_type_owner = nullptr;
            }
            cli_desc_destroy(d);
            cli_diag_free(&d->h);
        }
        cli_diag_free(&st.h);
        int32_t warn = 0;
        if (dbc()->msgbuf != nullptr || dbc()->assoc != nullptr)
            cli_session_close(dbc(), 1, 0, &warn);
        sqli_script::close_scripted();
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_handle);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    scripted_conn(const scripted_conn &) = delete;
    scripted_conn &operator=(const scripted_conn &) = delete;

    cli_dbc *dbc() const { return static_cast<cli_dbc *>(dbc_handle); }
    cli_stmt &stmt() { return st; }
    cli_msgbuf *buf() const { return dbc()->msgbuf; }
    // The peer's bytes from now on.
    void play(const bytes &reply, std::vector<size_t> cuts = {})
    {
        d.reply = reply;
        d.cuts = std::move(cuts);
        d.pos = 0;
        d.next_cut = 0;
    }
    // Everything sent so far; what is written but not yet sent.
    const bytes &sent() const { return d.sent_stream; }
    bytes pending() const
    {
        const cli_msgbuf *b = buf();
        return b == nullptr ? bytes{} : bytes(b->io_wstart, b->io_wcur);
    }
    // Newest diagnostic of the statement: native number (driver numbers negated) and state.
    static int32_t native(cli_handle *h)
    {
        cli_diagrec *rec = cli_diag_newest(h);
        return rec != nullptr ? rec->native : 0;
    }
    int32_t native() { return native(&st.h); }
    static std::string state(cli_handle *h)
    {
        cli_diagrec *rec = cli_diag_newest(h);
        return rec != nullptr ? rec->sqlstate : "";
    }

    SQLHANDLE env = nullptr;
    SQLHANDLE dbc_handle = nullptr;
    cli_stmt st{};
    sqli_script::script d;
    uint8_t status[2] = {};
};

// A value's bytes as they stand in memory.
template <typename T> std::string raw_of(T v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

// ASCII text as 16-bit units.
inline std::string wide_of(const char *s)
{
    std::string out;
    for (; *s != 0; ++s) {
        const SQLWCHAR c = static_cast<unsigned char>(*s);
        out.append(reinterpret_cast<const char *>(&c), sizeof c);
    }
    return out;
}

// A NULL parameter item of the given server type.
inline bytes null_item(int16_t type) { return wire().s16(type).s16(-1).s16(0).b; }

// A parameter's value bound as an application binds it (the value in a buffer of its own,
// none for SQL_NULL_DATA; its length as both octet length and indicator) and the SQ_BIND
// head the engine writes before converting it, kept in head; alive as long as this is.
struct bound_param {
    std::vector<char> data;
    SQLLEN length;
    bytes head;
    bound_param(scripted_conn &c, cli_descrec *apd, int16_t ctype, const std::string &value, SQLLEN len)
        : data(value.begin(), value.end()), length(len)
    {
        data.push_back(0);
        data.push_back(0);
        apd->concise_type = ctype;
        apd->data_ptr = len == SQL_NULL_DATA ? nullptr : data.data();
        apd->octet_length_ptr = &length;
        apd->indicator_ptr = &length;
        head = wire().s16(SQ_BIND).s16(1).b;
        sqli_putshort(SQ_BIND, c.buf());
        sqli_putshort(1, c.buf());
    }
    bound_param(const bound_param &) = delete;
    bound_param &operator=(const bound_param &) = delete;
};

} // namespace proto_test

#endif
