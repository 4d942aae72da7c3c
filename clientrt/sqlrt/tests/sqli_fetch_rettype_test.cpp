// The output types of a cursor's fetch over the scripted association: SQ_RET_TYPE only to
// object-relational servers and only when a pairing needs it, once a cursor; a host that no
// longer matches what was negotiated (-1820); variable-length columns into their hosts,
// BOOLEAN columns into hosts of other types in the hosts' types; and memory running out in
// the negotiation and in the growth of the hosts the runtime sizes.
#include "sqlrt/tests/sqli_fetch_wire.h"
#include "sqlrt/tests/sqli_table_fixture.h"

#include "core/tests/rt_fixture.h"
#include "decimal.h"
#include "oslib/crt_vector.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/sqli_desc.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::fetch_col;
using sqli_script::fetch_requests;
using sqli_script::table_session;
using wire = sqli_script::fetch_wire2;

constexpr uint32_t cap_kws = 0x4;
constexpr uint32_t cap_varchar = 0x1000;
const char *const select_text[] = {"select a from t", nullptr};
_FetchSpec next_spec{0, 1, 0};

class FetchRettype : public sqli_script::table_runtime {
protected:
    void SetUp() override
    {
        table_runtime::SetUp();
        env.unset("FET_BUF_SIZE");
    }
};

_vlm_cursor *opened(table_session &sess, const std::vector<fetch_col> &cols)
{
    _vlm_cursor *c = sqli_curs_locate(1, "c1", 0);
    EXPECT_EQ(sqli_curs_decl_stat(1, c, "c1", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    wire w;
    if ((sess.conn.caps & cap_kws) != 0)
        w.desc_ext(cols);
    else
        w.desc(cols);
    sess.play(w.done().eot().eot().out);
    EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sess.code();
    sess.d.sent_stream.clear();
    return c;
}

struct one_host {
    alignas(16) char data[64] = {};
    int16_t ind = 0;
    sqlvar_struct item{};
    sqlda d{};
    one_host(int type, int len)
    {
        item.sqltype = static_cast<int16_t>(type);
        item.sqllen = len;
        item.sqldata = data;
        item.sqlind = &ind;
        d.sqld = 1;
        d.sqlvar = &item;
    }
};

std::string varchar_row(const std::string &v) { return std::string(1, static_cast<char>(v.size())) + v + std::string(10 - v.size(), '\0'); }

TEST_F(FetchRettype, SentOnlyWhenAPairingNeedsIt)
{
    struct row {
        const char *what;
        uint32_t caps;
        fetch_col col;
        int host;
        int host_len;
        std::string value;
        bool sent;
    } rows[] = {
        {"INTEGER into a long", cap_kws | cap_varchar, {vlm_sql::SQLINT, 4, 4}, CLONGTYPE, 8, std::string("\0\0\0\7", 4), false},
        {"VARCHAR to a server that pads it", cap_kws, {vlm_sql::SQLVARCHAR, 10, 11}, CCHARTYPE, 11, varchar_row("abc"), false},
        {"VARCHAR to a server of actual lengths", cap_kws | cap_varchar, {vlm_sql::SQLVARCHAR, 10, 11}, CCHARTYPE, 11,
         varchar_row("abc"), true},
        {"a server without extended types", cap_varchar, {vlm_sql::SQLVARCHAR, 10, 11}, CCHARTYPE, 11, varchar_row("abc"), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        table_session sess;
        sess.conn.caps = r.caps;
        _vlm_cursor *c = opened(sess, {r.col});
        one_host h(r.host, r.host_len);
        wire w;
        if ((r.caps & cap_kws) != 0)
            w.tuple_ext(r.value).tuple_ext(r.value).eot().tuple_ext(r.value).eot();
        else
            w.tuple(r.value).tuple(r.value).eot().tuple(r.value).eot();
        sess.play(w.out);
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0) << sess.code();
        auto asked = fetch_requests(sess.d.sent_stream, (r.caps & 0x80) != 0);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].code == SQ_RET_TYPE, r.sent);
        EXPECT_EQ((c->_SQCflags & SQC_RETTYPE_SENT) != 0, (r.caps & cap_kws) != 0);
        EXPECT_EQ(c->_SQCrettype != nullptr, r.sent) << "the list is kept only when it was sent";
        // Once a cursor: the next batch asks for rows alone.
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0);
        sess.d.sent_stream.clear();
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0) << sess.code();
        asked = fetch_requests(sess.d.sent_stream, false);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].code, SQ_NFETCH);
        if (r.host == CCHARTYPE) {
            EXPECT_EQ(std::string(h.data).substr(0, 4), "abc ");
        }
    }
}

// A variable-length form: flag, 4-byte length, data.
std::string form(bool null, const std::string &data)
{
    std::string f(1, null ? '\1' : '\0');
    const auto n = static_cast<uint32_t>(data.size());
    for (int sh = 24; sh >= 0; sh -= 8)
        f.push_back(static_cast<char>((n >> sh) & 0xff));
    return f + data;
}

TEST_F(FetchRettype, AHostUnlikeTheNegotiatedOne)
{
    table_session sess;
    sess.conn.caps = cap_kws;
    // An opaque column of variable size, taken into a var-binary host.
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLUDTVAR, 100, 0}});
    char bytes[16];
    vlm_Varlena v{0, 0, sizeof bytes, bytes};
    sqlvar_struct item{};
    item.sqltype = CVARBINARYTYPE;
    item.sqllen = sizeof v;
    item.sqldata = reinterpret_cast<char *>(&v);
    sqlda d{};
    d.sqld = 1;
    d.sqlvar = &item;
    sess.play(wire().tuple_ext(form(false, "xyz")).tuple_ext(form(true, "")).eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(fetch_requests(sess.d.sent_stream, false)[0].code, SQ_RET_TYPE);
    ASSERT_NE(c->_SQCrettype, nullptr);
    EXPECT_EQ(c->_SQCrettype[0].sqlitype, 1) << "the pairing asks for the check";
    EXPECT_EQ(std::string(v.vl_dat, static_cast<size_t>(v.vl_len)), "xyz");
    // The next row into a boolean host: not what was negotiated.
    unsigned char b = 7;
    sqlvar_struct other{};
    other.sqltype = CBOOLEANTYPE;
    other.sqllen = 1;
    other.sqldata = reinterpret_cast<char *>(&b);
    d.sqlvar = &other;
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), -1820);
    EXPECT_EQ(b, 7);
}

TEST_F(FetchRettype, LvarcharColumnsIntoTextHosts)
{
    table_session sess;
    sess.conn.caps = cap_kws;
    // LVARCHAR comes described as a variable-size opaque type of the lvarchar id.
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLUDTVAR, 2048, 0, 1}});
    ASSERT_EQ(static_cast<const sqli_coldesc *>(c->_SQCfields)[0].cd_type, vlm_sql::SQLLVARCHAR);
    one_host h(CCHARTYPE, 8);
    sess.play(wire().tuple_ext(form(false, "long text")).tuple_ext(form(true, "")).tuple_ext(form(false, ""))
                  .eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_STREQ(h.data, "long te");
    EXPECT_EQ(h.ind, 9) << "cut: the value's length";
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(h.ind, -1);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(h.ind, 0);
    EXPECT_STREQ(h.data, "       ");
}

TEST_F(FetchRettype, LvarcharHostsTheRuntimeSizes)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLCHAR, 5, 5}});
    sess.thread->lvar_mode = 1;   // as vlm_lvar_alloc(1) sets it
    sqlvar_struct item{};
    item.sqltype = CLVARCHARTYPE;   // no buffer: the runtime makes one
    int16_t ind = 99;
    item.sqlind = &ind;
    sqlda d{};
    d.sqld = 1;
    d.sqlvar = &item;
    sess.play(wire().tuple("abcde").tuple("xy   ").eot().out);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), 0) << sess.code();
    ASSERT_NE(item.sqldata, nullptr);
    EXPECT_STREQ(item.sqldata, "abcde");
    EXPECT_EQ(ind, 0);
    EXPECT_NE(item.sqlflags & 0x80, 0) << "the runtime owns the buffer";
    char *first = item.sqldata;
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), 0) << sess.code();
    EXPECT_EQ(item.sqldata, first) << "the buffer already holds the column";
    EXPECT_STREQ(item.sqldata, "xy   ");
    sess.thread->lvar_mode = 0;
    crtv_free(item.sqldata);
}

// vlm_lvar_alloc sets the switch the next FETCH reads, not one taken at OPEN: off, an
// lvarchar host without a buffer is refused; on, the runtime makes one; off again, refused.
TEST_F(FetchRettype, TheAllocateSwitchTakesEffectAtTheNextFetch)
{
    table_session sess;
    _vlm_cursor *c = opened(sess, {{vlm_sql::SQLCHAR, 5, 5}});
    sqlvar_struct item{};
    item.sqltype = CLVARCHARTYPE;
    int16_t ind = 99;
    item.sqlind = &ind;
    sqlda d{};
    d.sqld = 1;
    d.sqlvar = &item;
    sess.play(wire().tuple("abcde").tuple("xy   ").tuple("12345").eot().out);
    ASSERT_EQ(vlm_lvar_alloc(0), 0);
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), -402);
    EXPECT_EQ(item.sqldata, nullptr);

    ASSERT_EQ(vlm_lvar_alloc(1), 0);
    EXPECT_EQ(sess.thread->lvar_mode, 1);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), 0) << sess.code();
    ASSERT_NE(item.sqldata, nullptr);
    EXPECT_STREQ(item.sqldata, "xy   ");
    EXPECT_EQ(ind, 0);

    // Off again: a host without a buffer is refused at the FETCH after the call.
    ASSERT_EQ(vlm_lvar_alloc(0), 0);
    crtv_free(item.sqldata);
    item.sqldata = nullptr;
    item.sqllen = 0;
    item.sqlflags = 0;
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), -402);
    EXPECT_EQ(item.sqldata, nullptr);
}

// A BOOLEAN column into hosts of built-in types: SQ_RET_TYPE asks for the host's type,
// the entry asks for the check, and the rows come in that type, their sizes with them.
TEST_F(FetchRettype, BooleanColumnsComeInTheHostsType)
{
    auto decimal_of = [](int v) {
        dec_t d{};
        deccvint(v, &d);
        char b[18];
        stdecimal(&d, b, sizeof b);
        return std::string(b, sizeof b);
    };
    struct row {
        const char *what;
        int host;
        int host_len;
        int asked_type;
        int asked_len;
        std::string value;    // the column in the host's type
        std::string stored;   // the host's first bytes after the fetch
    } rows[] = {
        {"into an int", CINTTYPE, sizeof(int), vlm_sql::SQLINT, sizeof(int), std::string("\0\0\0\1", 4),
         std::string("\1\0\0\0", 4)},
        {"into a short", CSHORTTYPE, sizeof(short), vlm_sql::SQLSMALLINT, sizeof(short), std::string("\0\0", 2),
         std::string("\0\0", 2)},
        {"into a char of 4: 3 announced, 3 read", CCHARTYPE, 4, vlm_sql::SQLCHAR, 3, "f  ", std::string("f  \0", 4)},
        {"into a decimal", CDECIMALTYPE, sizeof(dec_t), vlm_sql::SQLDECIMAL, sizeof(dec_t), decimal_of(1), ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        table_session sess;
        sess.conn.caps = cap_kws;
        // BOOLEAN comes described as a fixed-size opaque type of the boolean's id.
        _vlm_cursor *c = opened(sess, {{vlm_sql::SQLUDTFIXED, 1, 0, 5}});
        ASSERT_EQ(static_cast<const sqli_coldesc *>(c->_SQCfields)[0].cd_type, vlm_sql::SQLBOOL);
        one_host h(r.host, r.host_len);
        // Followed by a second row that does not fit: a cut row is refused.
        sess.play(wire().tuple_ext(r.value).tuple_ext(r.value.substr(1)).eot().out);
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0) << sess.code();
        EXPECT_EQ(h.ind, 0);
        if (!r.stored.empty()) {
            EXPECT_EQ(std::string(h.data, r.stored.size()), r.stored);
        } else {
            dec_t d;
            std::memcpy(&d, h.data, sizeof d);
            double v = 0;
            dectodbl(&d, &v);
            EXPECT_DOUBLE_EQ(v, 1.0);
        }
        const auto &b = sess.d.sent_stream;
        auto get = [&](size_t i) { return i + 2 <= b.size() ? (b[i] << 8) | b[i + 1] : -1; };
        ASSERT_EQ(get(0), SQ_ID);
        EXPECT_EQ(get(4), SQ_RET_TYPE);
        EXPECT_EQ(get(8), 1);
        EXPECT_EQ(get(10), r.asked_type);
        EXPECT_EQ((get(12) << 16) | get(14), r.asked_len);
        ASSERT_NE(c->_SQCrettype, nullptr);
        EXPECT_EQ(c->_SQCrettype[0].sqlitype, 1) << "the pairing asks for the check";
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), -408) << "a row too short for its type";
    }
}

// COBOL host items (codes of 200 and above) are converted by the COBOL layer from the
// column's own type: they need no negotiation of their own, and when a pairing needs one
// they are announced in the column's type (once a COBOL item was written with no type word
// at all, a message the server could not read).
TEST_F(FetchRettype, CobolHostsAreAnnouncedInTheirColumnsType)
{
    struct row {
        const char *what;
        fetch_col col;
        int host;
        int host_len;
        std::string value;
        bool sent;
        std::string stored;
    } rows[] = {
        {"INTEGER into a COBOL binary item", {vlm_sql::SQLINT, 4, 4}, 242, 4, std::string("\0\0\0\7", 4), false,
         std::string("\7\0\0\0", 4)},
        {"VARCHAR into a PIC X item on a server of actual lengths", {vlm_sql::SQLVARCHAR, 10, 11}, 233, 6,
         varchar_row("abc"), true, "abc   "},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        table_session sess;
        sess.conn.caps = cap_kws | cap_varchar;
        _vlm_cursor *c = opened(sess, {r.col});
        one_host h(r.host, r.host_len);
        wire w;
        w.tuple_ext(r.value).eot();
        sess.play(w.out);
        sess.thread->cobol_mode = 1;
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &h.d, nullptr, &next_spec), 0) << sess.code();
        sess.thread->cobol_mode = 0;
        EXPECT_EQ(std::string(h.data, static_cast<size_t>(r.host_len)), r.stored);
        const auto &b = sess.d.sent_stream;
        auto get = [&](size_t i) { return i + 2 <= b.size() ? (b[i] << 8) | b[i + 1] : -1; };
        // SQ_ID with the statement id, then SQ_RET_TYPE (flag, count 1, the column's type, a
        // length) or straight SQ_NFETCH.
        ASSERT_EQ(get(0), SQ_ID);
        if (r.sent) {
            EXPECT_EQ(get(4), SQ_RET_TYPE);
            EXPECT_EQ(get(8), 1);
            EXPECT_EQ(get(10), vlm_sql::SQLVARCHAR);
            EXPECT_EQ(get(16), SQ_NFETCH);
        } else {
            EXPECT_EQ(get(4), SQ_NFETCH);
        }
    }
}

// Each allocation of a FETCH that negotiates its output types and grows a host fails in turn,
// until a FETCH reaches none: -406, no negotiated list left half made, a var-binary record
// that still describes its buffer, and the same FETCH going through once memory is back,
// with a request of its own (nothing left over from the failed one).
TEST_F(FetchRettype, OutOfMemoryInTheNegotiationAndTheHostsGrowth)
{
    enum host_kind { lvarchar, varbinary, lvarchar_ptr };
    struct row {
        const char *what;
        fetch_col col;
        host_kind host;
        bool named;           // the host item carries type and owner names the list copies
        std::string value;    // the row
        std::string stored;   // what the host holds after the FETCH
    } rows[] = {
        {"an lvarchar host the allocate switch sizes", {vlm_sql::SQLUDTVAR, 2048, 0, 1}, lvarchar, false,
         form(false, "long text"), "long text"},
        {"a CHAR column into an lvarchar host the allocate switch sizes", {vlm_sql::SQLCHAR, 5, 5}, lvarchar,
         false, "abcde", "abcde"},
        {"a var-binary host the runtime grows, with type names", {vlm_sql::SQLUDTVAR, 100, 0}, varbinary, true,
         form(false, "opaque bytes"), "opaque bytes"},
        {"an opaque column into an lvarchar-pointer host the runtime grows", {vlm_sql::SQLUDTVAR, 100, 0}, lvarchar_ptr, false,
         form(false, "pointed text"), "pointed text"},
    };
    char owner[] = "own", tname[] = "pt";
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            table_session sess;
            sess.conn.caps = cap_kws;
            _vlm_cursor *c = opened(sess, {r.col});
            sess.thread->lvar_mode = r.host == lvarchar ? 1 : 0;
            vlm_Varlena v{VL_REALLOC, 0, 0, nullptr};
            sqlvar_struct item{};
            int16_t ind = 99;
            item.sqlind = &ind;
            if (r.host == lvarchar) {
                item.sqltype = CLVARCHARTYPE;   // no buffer: the runtime makes one
            } else {
                item.sqltype = static_cast<int16_t>(r.host == varbinary ? CVARBINARYTYPE : CLVARCHARPTRTYPE);
                item.sqllen = sizeof v;
                item.sqldata = reinterpret_cast<char *>(&v);
            }
            if (r.named) {
                item.sqlownername = owner;
                item.sqlownerlen = 3;
                item.sqltypename = tname;
                item.sqltypelen = 2;
            }
            sqlda d{};
            d.sqld = 1;
            d.sqlvar = &item;
            const bytes reply = wire().tuple_ext(r.value).tuple_ext(r.value).eot().out;
            sess.play(reply);
            bool injected = false;
            const int32_t rc = rt_test::with_failing_allocation(
                shot, &injected, [&] { return sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec); });
            if (!injected) {
                EXPECT_EQ(rc, 0) << sess.code();
            } else {
                EXPECT_EQ(rc, -406);
                EXPECT_EQ(sess.code(), -406);
                if ((c->_SQCflags & SQC_RETTYPE_SENT) == 0) {
                    EXPECT_EQ(c->_SQCrettype, nullptr) << "a list not sent is not kept";
                    EXPECT_EQ(c->_SQCnrettype, 0);
                }
                if (v.vl_dat == nullptr) {
                    EXPECT_EQ(v.vl_olen, 0) << "a capacity without a buffer";
                    EXPECT_EQ(v.vl_len, 0);
                }
                if (item.sqldata == nullptr) {
                    EXPECT_EQ(item.sqlflags & 0x80, 0) << "owned data that is not there";
                }

                sess.d.sent_stream.clear();
                if (sess.unread() == 0 && c->_SQCtcount == 0)
                    sess.play(reply);
                EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &d, nullptr, &next_spec), 0) << sess.code();
                const bytes &sent = sess.d.sent_stream;
                if (!sent.empty()) {
                    ASSERT_GE(sent.size(), 6u);
                    EXPECT_EQ((sent[0] << 8) | sent[1], SQ_ID);
                    EXPECT_NE((sent[4] << 8) | sent[5], SQ_ID) << "one SQ_ID, then the request";
                }
            }
            EXPECT_EQ(ind, 0);
            if (r.host == lvarchar) {
                ASSERT_NE(item.sqldata, nullptr);
                EXPECT_STREQ(item.sqldata, r.stored.c_str());
                crtv_free(item.sqldata);
            } else {
                ASSERT_NE(v.vl_dat, nullptr);
                EXPECT_EQ(std::string(v.vl_dat, static_cast<size_t>(v.vl_len)), r.stored);
                crtv_free(v.vl_dat);
            }
        });
    }
}

} // namespace
