// Smart large objects over the scripted association: the requests of every routine and of
// the transfers against the bytes written out by hand, the thread's routine handles, the
// arguments refused before anything is sent, and the transfer replies, good and bad.
#include "complex/lo_records.h"
#include "complex/tests/lo_golden.h"
#include "sqlrt/tests/sqli_wire.h"

#include "core/layer_services.h"
#include "complex/tests/lo_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "vlmlo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vlm_sql;
using sqli_script::bytes;
using sqli_script::session;
using vlm_lo::cap_long_images;
using vlm_lo::cap_long_pieces;

// Adds nothing to the shared fixture. Each test opens a session, scripts the server's reply with
// play, makes the client call and then inspects the bytes sent and the state left on the thread.
class LoWire : public lo_test::runtime {};

// Capability bit set on the connection by the tests that compare routine requests and create
// results.
constexpr uint32_t lo_objrel = 0x4;

// The reply writer. Naming itself as the parameter of its base lets a chain of calls yield a
// lowire again, which the transaction status helper of the write replies takes by value.
struct lowire : sqli_script::wire_of<lowire> {};

// A lookup's reply: the handle.
bytes lo_lookup_reply(int32_t handle) { return lowire().s(SQ_GETROUTINE).l(handle).eot().out; }

// The last n bytes, or all of them if there are fewer. The short case keeps the iterator inside
// the vector and leaves the comparison that follows to fail in the ordinary way.
bytes lo_tail(const bytes &b, size_t n) { return n <= b.size() ? bytes(b.end() - static_cast<long>(n), b.end()) : b; }

// Requests are compared as hex text so that a mismatch prints readable bytes. Two digits go out
// per byte, the high half first.
std::string lo_hex(const bytes &b)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each routine's execution as sent, against its bytes written out by hand, with long images
// and without.  The lookup goes first, once per routine.
TEST_F(LoWire, RoutineRequestsAsWrittenOutByHand)
{
    for (const bool wide : {true, false}) {
        session sess;
        sess.conn.caps = lo_objrel | (wide ? cap_long_images : 0u);
        // A routine handle kept from earlier would suppress the lookup that every expected request
        // below starts with.
        vlm_lo_cache_free(sess.thread);
        vlm_lo_ts h{};
        std::memcpy(h.loh, lo_golden::first_handle().data(), 72);
        vlm_lo_create_spec_t *spec = nullptr;
        ASSERT_EQ(vlm_lo_def_create_spec(&spec), 0);
        using namespace lo_golden;
        // Paired by index with the list of golden calls, so both must keep the same order. The
        // create has to come before alter and col_info for another reason too: it marks the open
        // flags of the shared specification with 0x10000, and the golden images of all three carry
        // that mark.
        const std::vector<std::function<void()>> run = {
            [&] { int32_t e; vlm_lo_ts fresh; vlm_lo_create(spec, 8, &fresh, &e); },
            [&] { int32_t e; vlm_lo_open(&h, 4, &e); },
            [&] { vlm_int8_t o, p; vlm_int8cvint(100, &o); vlm_lo_seek(0, &o, 0, &p); },
            [&] { vlm_int8_t p; vlm_lo_tell(0, &p); },
            [&] { vlm_int8_t o, r; vlm_int8cvint(0, &o); vlm_int8cvint(10, &r); vlm_lo_lock(0, &o, 0, &r, 1); },
            [&] { vlm_int8_t o, r; vlm_int8cvint(0, &o); vlm_int8cvint(10, &r); vlm_lo_unlock(0, &o, 0, &r); },
            [&] { vlm_int8_t o; vlm_int8cvint(5, &o); vlm_lo_truncate(0, &o); },
            [&] { vlm_lo_stat_t *st = nullptr; if (vlm_lo_stat(0, &st) == 0) vlm_lo_stat_free(st); },
            [&] { char b[64]; vlm_lo_filename(&h, "pic", b, sizeof b); },
            [&] { vlm_lo_alter(&h, spec); },
            [&] { vlm_lo_col_info("pics.pic", spec); },
            [&] { char b[64]; vlm_lo_copy_to_file(&h, "copy.bin", VLM_LO_SERVER_FILE, b); },
            [&] { vlm_lo_copy_to_lo(0, "in.bin", VLM_LO_SERVER_FILE); },
            [&] { vlm_lo_close(0); },
            [&] { vlm_lo_release(&h); },
        };
        const std::vector<call> calls = lo_golden::calls();
        // The loop indexes both lists with one counter, so a call added to only one of them must
        // stop the test here.
        ASSERT_EQ(calls.size(), run.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const call &c = calls[i];
            // A different handle for each routine, 2001 for the first, so an execution sent on
            // another routine's handle does not match.
            const int32_t handle = 2001 + static_cast<int32_t>(i);
            // The call's results do not matter here: the reply ends at once.
            sess.play(lowire().add(lo_lookup_reply(handle)).eot().out);
            // Emptied before each call, so that the stream holds just this call's lookup and
            // execution.
            sess.d.sent_stream.clear();
            run[i]();
            // The short arguments are used only without long images and only if the call has its
            // own; an empty list means that both forms send the same.
            const bytes want = exec(handle, wide || c.args_short.empty() ? c.args_long : c.args_short);
            // The lookup names the routine by its signature. The golden index goes straight into
            // the client's signature table, so its enumerators must follow the order of that
            // table.
            const bytes lookup = cat({{0x00, 0x65}, lo_golden::counted(vlm_lo::signatures[c.routine]), {0, 0}, eot});
            EXPECT_EQ(lo_hex(sess.d.sent_stream), lo_hex(cat({lookup, want})))
                << c.what << (wide ? ", long images" : ", short images");
        }
        vlm_lo_spec_free(spec);
        // The handles belong to this session's thread, so they are released before the session
        // goes out of scope.
        vlm_lo_cache_free(sess.thread);
    }
}

// The SQ_LODATA requests: a write of nothing, one of 32001 bytes, a read after a seek.
TEST_F(LoWire, TransferRequestsAsWrittenOutByHand)
{
    session sess;
    // One byte more than a full piece of 32000, which forces a second piece and, as that piece has
    // an odd length, its pad.
    std::vector<char> data(32001);
    // The step of 31 is odd, so the bytes run through all 256 values before they repeat, and those
    // above 127 are among them.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    const bytes as_bytes(data.begin(), data.end());
    // The replies carry no data and a count of 0, because only the requests matter here. The
    // read's reply needs one more word, the empty piece, before it ends.
    const bytes written = lowire().s(SQ_LODATA).s(0).l(0).eot().out;
    const bytes read = lowire().s(SQ_LODATA).s(0).l(0).s(0).eot().out;
    struct row {
        const char *what;
        std::function<int32_t(int32_t *)> call;
        bytes want;
        bytes reply;
    } rows[] = {
        {"a write of nothing", [&](int32_t *e) { return vlm_lo_write(0, data.data(), 0, e); }, lo_golden::write_none(),
         written},
        {"a write of 32001 bytes",
         [&](int32_t *e) { return vlm_lo_write(0, data.data(), 32001, e); }, lo_golden::write_32001(as_bytes), written},
        {"a read after a seek",
         [&](int32_t *e) {
             vlm_int8_t off;
             // A negative offset goes out as the sign word -1 followed by the magnitude 12345, low
             // word first, without the type and indicator bytes that a bind value has.
             vlm_int8cvint(-12345, &off);
             return vlm_lo_readwithseek(0, data.data(), 777, &off, 2, e);
         },
         lo_golden::read_seek(777, -12345, 2), read},
    };
    for (const row &r : rows) {
        sess.play(r.reply);
        sess.d.sent_stream.clear();
        // Starts at a value no row expects, so the 0 checked below must have been written by the
        // call.
        int32_t err = -5;
        r.call(&err);
        EXPECT_EQ(lo_hex(sess.d.sent_stream), lo_hex(r.want)) << r.what;
        EXPECT_EQ(err, 0) << r.what;
        EXPECT_EQ(sess.thread->req_active, 0) << r.what;
    }
}

// The routine handles of a thread: looked up once per server and connection, a handle of 0
// kept like any other.
TEST_F(LoWire, RoutineHandlesAreLookedUpOncePerServerAndConnection)
{
    session sess;
    vlm_lo_cache_free(sess.thread);
    // The reply to an execution: one returned value, an integer 0, which becomes the result of the
    // close.
    const bytes done = lowire().s(0x67).s(1).s(SQLINT).s(0).s(0).l(0).eot().out;
    struct step {
        const char *what;
        const char *server, *conn;
        // Decides both sides of a step: whether the script starts with a lookup reply, and whether
        // the request must be longer than the bare execution.
        bool looked_up;
        int32_t handle;   // the handle of the lookup, or the one the call must use
    } steps[] = {
        {"the first call looks up", "srv_a", "c1", true, 0},
        {"the second does not, the handle 0 kept", "srv_a", "c1", false, 0},
        {"another server looks up its own", "srv_b", "c1", true, 77},
        {"another connection of the first server too", "srv_a", "c2", true, 78},
        {"back on the first: its handle", "srv_a", "c1", false, 0},
        {"and on the second server", "srv_b", "c1", false, 77},
    };
    for (const step &st : steps) {
        // The names of the server and the connection select the set of handles. The steps leave 0
        // for srv_a and c1, 77 for srv_b and c1, and 78 for srv_a and c2; the last two go back and
        // must find 0 and 77 without asking.
        sqli_diag_setnames(st.server, st.conn, sess.thread);
        sess.play(st.looked_up ? lowire().add(lo_lookup_reply(st.handle)).add(done).out : done);
        sess.d.sent_stream.clear();
        EXPECT_EQ(vlm_lo_close(3), 0) << st.what << ": " << *sess.thread->sqlcode;
        const bytes exec = lo_golden::exec(st.handle, {lo_golden::b_int(3)});
        // Anything sent ahead of the execution counts as the lookup. Its bytes are compared in the
        // test of the routine requests, so here the length is enough.
        EXPECT_EQ(sess.d.sent_stream.size() > exec.size(), st.looked_up) << st.what;
        EXPECT_EQ(lo_hex(lo_tail(sess.d.sent_stream, exec.size())), lo_hex(exec)) << st.what;
        // The script must be used up exactly: bytes left over mean that the client skipped a reply
        // it was given.
        EXPECT_EQ(sess.unread(), 0u) << st.what;
    }
    vlm_lo_cache_free(sess.thread);
}

// Arguments missing or out of range: -1822, and nothing sent.
TEST_F(LoWire, ArgumentsRefusedBeforeAnythingIsSent)
{
    session sess;
    vlm_lo_ts h{};
    vlm_int8_t v{};
    char buf[16];
    int32_t err = 0;
    vlm_lo_create_spec_t spec{};
    // The tag makes the record valid, so the rows that pass it are refused for the argument they
    // leave out.
    spec.tag = VLM_LO_SPEC_TAG;
    struct row {
        const char *what;
        std::function<int32_t()> call;
        // Most calls return the code itself. The two that work on a whole buffer return -1
        // instead, and the code is then found in the sqlcode, which is checked for every row.
        int32_t result;
    } rows[] = {
        {"seek without an offset", [&] { return vlm_lo_seek(0, nullptr, 0, &v); }, -1822},
        {"seek without a position", [&] { return vlm_lo_seek(0, &v, 0, nullptr); }, -1822},
        {"tell without a position", [&] { return vlm_lo_tell(0, nullptr); }, -1822},
        {"lock without a range", [&] { return vlm_lo_lock(0, &v, 0, nullptr, 1); }, -1822},
        {"unlock without an offset", [&] { return vlm_lo_unlock(0, nullptr, 0, &v); }, -1822},
        {"truncate without an offset", [&] { return vlm_lo_truncate(0, nullptr); }, -1822},
        {"create without a handle buffer", [&] { return vlm_lo_create(&spec, 8, nullptr, &err); }, -1822},
        {"create without an error word", [&] { return vlm_lo_create(&spec, 8, &h, nullptr); }, -1822},
        {"open without a handle", [&] { return vlm_lo_open(nullptr, 4, &err); }, -1822},
        {"release without a handle", [&] { return vlm_lo_release(nullptr); }, -1822},
        {"alter without a specification", [&] { return vlm_lo_alter(&h, nullptr); }, -1822},
        {"stat without a result", [&] { return vlm_lo_stat(0, nullptr); }, -1822},
        {"col_info without a column", [&] { return vlm_lo_col_info(nullptr, &spec); }, -1822},
        {"filename without a buffer", [&] { return vlm_lo_filename(&h, "x", nullptr, 4); }, -1822},
        {"from a file without a name", [&] { return vlm_lo_copywithoffset_from_file(0, nullptr, 0, 0, 0); }, -1822},
        {"to a file without a buffer", [&] { return vlm_lo_copy_to_file(&h, "x", 0, nullptr); }, -1822},
        {"copy in without a name", [&] { return vlm_lo_copy_to_lo(0, nullptr, 0); }, -1822},
        {"read without a buffer", [&] { return vlm_lo_read(0, nullptr, 4, &err); }, -1822},
        {"read without an error word", [&] { return vlm_lo_read(0, buf, 4, nullptr); }, -1822},
        {"read of a negative count", [&] { return vlm_lo_read(0, buf, -1, &err); }, -1822},
        {"read on a negative descriptor", [&] { return vlm_lo_read(-1, buf, 4, &err); }, -1822},
        {"read after a seek without an offset", [&] { return vlm_lo_readwithseek(0, buf, 4, nullptr, 0, &err); }, -1822},
        {"write of a negative count", [&] { return vlm_lo_write(0, buf, -4, &err); }, -1822},
        {"to a buffer of size 0", [&] { char *p = nullptr; return vlm_lo_to_buffer(&h, 0, &p, &err); }, -1},
        {"from a buffer without one", [&] { return vlm_lo_from_buffer(&h, 4, nullptr, &err); }, -1},
    };
    for (const row &r : rows) {
        sess.d.sent_stream.clear();
        EXPECT_EQ(r.call(), r.result) << r.what;
        EXPECT_EQ(*sess.thread->sqlcode, -1822) << r.what;
        EXPECT_TRUE(sess.d.sent_stream.empty()) << r.what;
    }
    // This call returns a pointer, so its refusal is null and the sqlcode alone tells the reason.
    EXPECT_EQ(vlm_lo_copy_to_file_sz(&h, nullptr, 0, &err), nullptr);
    EXPECT_EQ(*sess.thread->sqlcode, -1822);
    // Without a current connection the lookup fails and nothing is sent.
    sess.thread->cur_conn = nullptr;
    EXPECT_EQ(vlm_lo_close(0), -1803);
    EXPECT_EQ(vlm_lo_read(0, buf, 4, &err), -1);
    EXPECT_EQ(err, -1803);
}

// Read replies: what lands in the caller's buffer, the result, the sqlcode and whether the
// connection is kept.  The buffer has room for 16 bytes past the count, which must stay.
TEST_F(LoWire, ReadReplies)
{
    // The start shared by the replies: the message code, a zero word and the count announced. The
    // return type is deduced as a value, so the caller gets a copy and not a reference into the
    // temporary.
    auto head = [](int32_t announced) { return lowire().s(SQ_LODATA).s(0).l(announced); };
    const std::string abcde = "abcde";
    const std::string big(40000, 'q');
    struct row {
        const char *what;
        uint32_t caps;
        int32_t count;
        bytes reply;
        int32_t result;
        // What the error word must hold. For a negative count or piece length it is -9810 whatever
        // the server sent, and the server's own number is the detail.
        int32_t code;
        // The bytes expected at the start of the buffer; the comparison covers this length and no
        // more, so an empty text checks nothing there.
        std::string stored;
        bool dropped;
        // Expected in sqlerrd[1]. The default of 0 means that the row does not check it.
        int32_t detail = 0;
    } rows[] = {
        {"one piece", 0, 5, head(5).s(5).raw(abcde, true).eot().out, 5, 0, abcde, false},
        {"two pieces of 32000 and 8000", 0, 40000,
         head(40000).s(32000).raw(big.substr(0, 32000)).s(8000).raw(big.substr(0, 8000)).eot().out, 40000, 0, big,
         false},
        {"long lengths", cap_long_pieces, 5, head(5).l(5).raw(abcde, true).eot().out, 5, 0, abcde, false},
        {"a first piece of 0 still ends with SQ_EOT", 0, 5, head(5).s(0).eot().out, 0, 0, "", false},
        {"a count of 0 and its empty piece", 0, 5, head(0).s(0).eot().out, 0, 0, "", false},
        {"more announced than asked: the rest read and dropped", 0, 3, head(5).s(5).raw(abcde, true).eot().out, 3, 0,
         "abc", false},
        {"a negative count and its detail", 0, 5, head(-1).s(-9814).eot().out, -1, -9810, "", false, -9814},
        {"a negative piece length", 0, 5, head(5).s(-9812).eot().out, -1, -9810, "", false, -9812},
        {"a piece past the count", 0, 4, head(4).s(6).raw("abcdef").eot().out, -1, -408, "", true},
        {"a piece after a count of 0", 0, 4, head(0).s(2).raw("ab").eot().out, -1, -408, "", true},
        {"a long piece past the count", cap_long_pieces, 4, head(2).l(100000).eot().out, -1, -408, "", true},
        {"no SQ_EOT at the end", 0, 5, head(5).s(5).raw(abcde, true).s(SQ_DONE).out, -1, -408, abcde, true},
    };
    for (const row &r : rows) {
        // A new session for each row, because some rows end with the connection dropped.
        session sess;
        sess.conn.caps = r.caps;
        sess.play(r.reply);
        // The guard catches data stored past the count. With 5 bytes announced and 3 asked for,
        // "abc" is stored and the other two must be read off the connection without reaching the
        // guard.
        std::vector<char> buf(static_cast<size_t>(r.count) + 16, '#');
        int32_t err = -5;
        EXPECT_EQ(vlm_lo_read(0, buf.data(), r.count, &err), r.result) << r.what;
        EXPECT_EQ(err, r.code) << r.what;
        EXPECT_EQ(std::string(buf.data(), r.stored.size()), r.stored) << r.what;
        EXPECT_EQ(std::string(buf.end() - 16, buf.end()), std::string(16, '#')) << r.what << ": past the count";
        EXPECT_EQ(sess.thread->cur_conn == nullptr, r.dropped) << r.what;
        EXPECT_EQ(sess.thread->req_active, 0) << r.what;
        // A kept connection must have its reply read to the end, or the next call would start on
        // leftovers. A dropped one may stop in the middle, as with a piece of 6 for a count of 4.
        if (!r.dropped) {
            EXPECT_EQ(sess.unread(), 0u) << r.what;
        }
        if (r.detail != 0) {
            EXPECT_EQ(sess.thread->sqlca->sqlerrd[1], r.detail) << r.what;
        }
    }
}

// Write replies: the result, the sqlcode, the last-write count and whether the connection
// is kept.
TEST_F(LoWire, WriteReplies)
{
    auto head = [](int32_t n) { return lowire().s(SQ_LODATA).s(0).l(n); };
    // Takes the writer by value and adds a transaction status behind the count, so that a row can
    // go on with an error or with the end.
    auto xact = [](lowire w) { return w.s(SQ_XACTSTAT).s(1).s(0).s(0); };
    struct row {
        const char *what;
        uint32_t caps;
        bytes reply;
        // A positive result does not mean success: after -9815 and 6 bytes written the call
        // returns 6 with -9810 in the error word, so a caller has to look at both.
        int32_t result;
        int32_t code;
        // The count the thread remembers, recorded even where the call fails: 10 when an error or
        // a wrong code follows the count, and -3 as it came although the result is -1.
        int32_t last;
        bool dropped;
    } rows[] = {
        {"the count", 0, head(10).eot().out, 10, 0, 10, false},
        {"a transaction status: the server's count stands", 0, xact(head(10)).eot().out, 10, 0, 10, false},
        {"a transaction status and an error", 0, xact(head(10)).err(-271).eot().out, -1, -271, 10, false},
        {"a negative count", 0, head(-9813).eot().out, -1, -9810, 0, false},
        {"a negative count with the bytes written before it", cap_long_pieces, head(-9815).l(6).eot().out, 6, -9810,
         6, false},
        {"a negative count with a negative count before it", cap_long_pieces, head(-9815).l(-3).eot().out, -1,
         -9810, -3, false},
        {"a wrong first code", 0, lowire().err(-201).eot().out, -1, -408, 0, true},
        {"something else after the count", 0, head(10).s(SQ_DONE).out, -1, -408, 10, true},
    };
    const char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    for (const row &r : rows) {
        session sess;
        sess.conn.caps = r.caps;
        sess.play(r.reply);
        // A value no row expects, so a 0 afterwards shows that the call reset it.
        sess.thread->lo_last_write = 12345;
        int32_t err = -5;
        EXPECT_EQ(vlm_lo_write(0, data, 10, &err), r.result) << r.what;
        EXPECT_EQ(err, r.code) << r.what;
        EXPECT_EQ(sess.thread->lo_last_write, r.last) << r.what;
        EXPECT_EQ(sess.thread->cur_conn == nullptr, r.dropped) << r.what;
        EXPECT_EQ(sess.thread->req_active, 0) << r.what;
    }
}

// A create: the handle buffer cleared and the open flags marked before the call, whatever
// the server answers; the server's handle and descriptor taken back; the server's error as
// -1 with the error word.
TEST_F(LoWire, CreateAndOpenResults)
{
    const std::string handle(72, 'H');
    struct row {
        const char *what;
        // In the good row the execution returns two values, the 72 bytes of the handle and then
        // the integer 3, which becomes the result of the create.
        bytes reply;
        int32_t result;
        int32_t err;
        bool handle_back;
    } rows[] = {
        {"the handle and descriptor", lowire().s(0x67).s(2).s(SQLUDTVAR).s(0).s(0).s(0).s(0).l(72).raw(handle)
                                           .s(SQLINT).s(0).s(0).l(3).eot().out,
         3, 0, true},
        {"the server's error", lowire().err(-9810).eot().out, -1, -9810, false},
    };
    for (const row &r : rows) {
        session sess;
        sess.conn.caps = lo_objrel | cap_long_images;
        vlm_lo_cache_free(sess.thread);
        // The lookup is answered first, with handle 5, and then the execution; the cache was
        // emptied above so that the client does ask.
        sess.play(lowire().add(lo_lookup_reply(5)).add(r.reply).out);
        vlm_lo_create_spec_t *spec = nullptr;
        ASSERT_EQ(vlm_lo_def_create_spec(&spec), 0);
        vlm_lo_ts h;
        // Filled with a letter so that the zeros expected after the server's error prove that the
        // create cleared the buffer.
        std::memset(h.loh, 'x', 72);
        int32_t err = -5;
        EXPECT_EQ(vlm_lo_create(spec, 8, &h, &err), r.result) << r.what;
        EXPECT_EQ(err, r.err) << r.what;
        // The mark goes into the caller's own specification, which had 0 there by default, and it
        // stays after a failed create, so a specification used again already carries it.
        EXPECT_EQ(vlm_lo_specget_def_open_flags(spec), 0x10000) << r.what;
        EXPECT_EQ(std::string(h.loh, 72), r.handle_back ? handle : std::string(72, '\0')) << r.what;
        vlm_lo_spec_free(spec);
        vlm_lo_cache_free(sess.thread);
    }
}

} // namespace
