// The request writers, by the bytes each one puts on the wire, and the message-code table.
#include "sqlrt/tests/sqli_script.h"

#include "core/tests/rt_fixture.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_requests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using sqli_script::bytes;
using sqli_script::session;

// Each test calls writers on a scripted session and compares the raw bytes, so no reply is needed
// and no reply loop runs.
class Requests : public rt_test::Runtime {};

// What the writer put in the send buffer.
bytes written(session &sess)
{
    // The writers only fill the buffer. Flushing it directly adds no SQ_EOT, so the stream holds
    // just the writer's bytes.
    sqli_flush(&sess.io);
    return sess.d.sent_stream;
}

// Takes ints so that numbers and characters can stand in one list; each is cut to a single byte.
bytes b(std::initializer_list<int> v)
{
    bytes out;
    for (int x : v)
        out.push_back(static_cast<unsigned char>(x));
    return out;
}

int32_t sqlcode(session &sess) { return *sess.thread->sqlcode; }

TEST_F(Requests, CodeNamesByCode)
{
    EXPECT_STREQ(sqli_msgnames[0], "");
    EXPECT_STREQ(sqli_msgname(SQ_COMMAND), "SQ_COMMAND");
    EXPECT_STREQ(sqli_msgname(SQ_EOT), "SQ_EOT");
    EXPECT_STREQ(sqli_msgname(SQ_BEGIN_NOREPL), "SQ_BEGIN_NOREPL");
    EXPECT_STREQ(sqli_msgname(123), "SQ_UUID");
    // Entry 0 of the table is an empty string, but the lookup gives null for it, as it does for
    // codes outside the table. 123 is the last code with a name.
    EXPECT_EQ(sqli_msgname(0), nullptr);
    EXPECT_EQ(sqli_msgname(124), nullptr);
    EXPECT_EQ(sqli_msgname(-1), nullptr);
    for (int code = 1; code < SQLI_MSGNAME_COUNT; ++code) {
        ASSERT_NE(sqli_msgnames[code], nullptr) << code;
        // rfind from position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(std::string(sqli_msgnames[code]).rfind("SQ_", 0), 0u) << code;
    }
}

TEST_F(Requests, GoldenBytes)
{
    // The lists end with a null pointer, and the writers take no count.
    static const char *const pieces21[] = {"ab", "c", nullptr};
    static const char *const names[] = {"a", "bc", nullptr};
    static const char *const texts[] = {"x", "yz", nullptr};
    struct row {
        const char *what;
        std::function<int32_t(sqlitcb *)> write;
        bytes expect;
    };
    // Wraps a writer that returns nothing so that it fits the table; its 0 means only that it ran.
    auto fixed = [](void (*fn)(sqlitcb *)) {
        return [fn](sqlitcb *s) { fn(s); return 0; };
    };
    // Numbers go high byte first: -2 as a short is ff fe, and -3 as a long is ff ff ff fd. Text
    // follows its length as a short, and an odd length is followed by a zero byte that the length
    // does not count. For the command, 2 + 1 gives length 3, then abc and one pad. The prepare
    // literal is split in two because two question marks and a quote in a row would form a
    // trigraph.
    const std::vector<row> rows = {
        {"scroll", fixed(_sqs_scroll), b({0, 24})},
        {"hold", fixed(_sqs_hold), b({0, 43})},
        {"autofree", fixed(_sqs_autofree), b({0, 108})},
        {"open", fixed(_sqs_open), b({0, 6})},
        {"reoptopen", fixed(_sqs_reoptopen), b({0, 87})},
        {"ndescribe", fixed(_sqs_ndescribe), b({0, 22})},
        {"ndesc_id", fixed(_sqs_ndesc_id), b({0, 111})},
        {"wantdone", fixed(_sqs_wantdone), b({0, 49})},
        {"dblist", fixed(_sqs_dblist), b({0, 26})},
        {"execute", fixed(_sqs_execute), b({0, 7})},
        {"release", fixed(_sqs_release), b({0, 11})},
        {"exselect", fixed(_sqs_exselect), b({0, 16})},
        {"dbclose", fixed(_sqs_dbclose), b({0, 37})},
        {"close", fixed(_sqs_close), b({0, 10})},
        {"begin", fixed(_sqs_begin), b({0, 35})},
        {"begin_norepl", fixed(_sqs_begin_norepl), b({0, 115})},
        {"cmmtwork", fixed(_sqs_cmmtwork), b({0, 19})},
        {"exproc", fixed(_sqs_exproc), b({0, 59})},
        {"rbwork carries a short 0", fixed(_sqs_rbwork), b({0, 20, 0, 0})},
        {"id", [](sqlitcb *s) { _sqs_id(-2, s); return 0; }, b({0, 4, 0xff, 0xfe})},
        {"curname", [](sqlitcb *s) {
             _vlm_cursor c{};
             c._SQCname = const_cast<char *>("cur");
             _sqs_curname(&c, s);
             return 0;
         }, b({0, 3, 0, 3, 'c', 'u', 'r', 0})},
        {"command of pieces 2 and 1: one length, one pad",
         [](sqlitcb *s) { return _sqs_command(pieces21, 1, s); },
         b({0, 1, 0, 1, 0, 3, 'a', 'b', 'c', 0})},
        {"prepare counts ? inside a quoted literal, cuts trailing blanks",
         [](sqlitcb *s) { return _sqs_prepare("x='?" "?'  ", s); },
         b({0, 2, 0, 2, 0, 6, 'x', '=', '\'', '?', '?', '\''})},
        {"dbopen", [](sqlitcb *s) { return _sqs_dbopen("db1", 1, s); },
         b({0, 36, 0, 3, 'd', 'b', '1', 0, 0, 1})},
        {"relcoll", [](sqlitcb *s) { _sqs_relcoll(0x01020304, s); return 0; },
         b({0, 105, 1, 2, 3, 4})},
        {"sfetch", [](sqlitcb *s) { _sqs_sfetch(6, -3, 4096, s); return 0; },
         b({0, 23, 0, 6, 0xff, 0xff, 0xff, 0xfd, 0x10, 0x00})},
        {"namelist", [](sqlitcb *s) { return _sqs_namelist(names, s); },
         b({0, 1, 'a', 0, 0, 2, 'b', 'c', 0, 0})},
        {"pupdate", [](sqlitcb *s) { return _sqs_pupdate(7, names, s); },
         b({0, 32, 0, 7, 0, 1, 'a', 0, 0, 2, 'b', 'c', 0, 0})},
        {"textlist joins with one blank", [](sqlitcb *s) { return _sqs_textlist(texts, s); },
         b({0, 4, 'x', ' ', 'y', 'z'})},
        {"textlist of no list", [](sqlitcb *s) { return _sqs_textlist(nullptr, s); }, b({0, 0})},
    };
    for (const row &r : rows) {
        session sess;
        _sqclrca(sess.thread);
        EXPECT_EQ(r.write(sess.thread), 0) << r.what;
        EXPECT_EQ(written(sess), r.expect) << r.what;
    }
}

TEST_F(Requests, FetchCarriesTheArraySizeOnlyWhereTheServerTakesIt)
{
    struct row {
        uint32_t caps;
        bytes expect;
    };
    // FetArrSize is global to the process, so it is saved here and put back after the loop; a
    // failed EXPECT does not leave the test early.
    const int16_t was = FetArrSize;
    FetArrSize = 25;
    // 4096 is 0x1000, sent as 10 00. The array size, 25, follows for caps 0x80 and 0x100 but not
    // for 0x7f, where every bit below 0x80 is set.
    for (const row &r : {row{0, b({0, 9, 0x10, 0})}, row{0x80, b({0, 9, 0x10, 0, 0, 25})},
                         row{0x100, b({0, 9, 0x10, 0, 0, 25})}, row{0x7f, b({0, 9, 0x10, 0})}}) {
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = r.caps;
        _sqs_fetch(*fnFetBufSize(), sess.thread);
        EXPECT_EQ(written(sess), r.expect) << r.caps;
    }
    FetArrSize = was;
    EXPECT_EQ(*fnFetBufSize(), 4096);
    EXPECT_EQ(fnFetArrSize(), &FetArrSize);
    EXPECT_EQ(*fnOptMsg(), 0);
}

TEST_F(Requests, StatementLengthLimits)
{
    // 65535 is the largest value of the unsigned 16-bit length on the wire, ff ff.
    const std::string at_limit(65535, 's');
    const std::string past(65536, 's');
    {
        // The message takes 6 + 65535 + 1 = 65542 bytes, so a size of 70000 leaves room for it
        // whole.
        session sess(70000);
        _sqclrca(sess.thread);
        const char *const pieces[] = {at_limit.c_str(), nullptr};
        ASSERT_EQ(_sqs_command(pieces, 0, sess.thread), 0);
        const bytes got = written(sess);
        // Six bytes of code, parameter count and length, then the text, then one pad because 65535
        // is odd.
        ASSERT_EQ(got.size(), 6u + 65535u + 1u);
        EXPECT_EQ(bytes(got.begin(), got.begin() + 6), b({0, 1, 0, 0, 0xff, 0xff}));
        EXPECT_EQ(got.back(), 0);
    }
    {
        session sess(70000);
        _sqclrca(sess.thread);
        ASSERT_EQ(_sqs_prepare(at_limit.c_str(), sess.thread), 0);
        EXPECT_EQ(written(sess).size(), 6u + 65535u + 1u);
    }
    struct row {
        const char *what;
        std::function<int32_t(sqlitcb *)> write;
        // The return value differs between writers: prepare gives -1 where the others give -460.
        // The recorded sqlcode is -460 for all of them.
        int32_t result;
    };
    // Each half fits by itself, but 32768 + 32768 = 65536 does not, so the limit has to be tested
    // on the sum of the pieces.
    const std::string half(32768, 'h');
    const std::vector<row> rows = {
        {"command of 65536", [&](sqlitcb *s) {
             const char *const p[] = {past.c_str(), nullptr};
             return _sqs_command(p, 0, s);
         }, -460},
        {"command whose pieces add to 65536", [&](sqlitcb *s) {
             const char *const p[] = {half.c_str(), half.c_str(), nullptr};
             return _sqs_command(p, 0, s);
         }, -460},
        {"prepare of 65536", [&](sqlitcb *s) { return _sqs_prepare(past.c_str(), s); }, -1},
        {"dbopen of 65536", [&](sqlitcb *s) { return _sqs_dbopen(past.c_str(), 0, s); }, -460},
    };
    for (const row &r : rows) {
        session sess(70000);
        _sqclrca(sess.thread);
        EXPECT_EQ(r.write(sess.thread), r.result) << r.what;
        EXPECT_EQ(sqlcode(sess), -460) << r.what;
        // The length is refused before the message code is written. Otherwise half a message would
        // stay in the buffer and go out ahead of the next request.
        EXPECT_TRUE(written(sess).empty()) << r.what << ": nothing is written";
    }
}

TEST_F(Requests, ProcedureFile)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/sqli_procfile_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    auto make = [&](const char *name, size_t n) {
        const std::string path = std::string(dir) + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        const std::string body(n, 'p');
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        return path;
    };
    const std::string small = make("small.sql", 3);
    // Two bytes past the 65535 a statement may have.
    const std::string big = make("big.sql", 65537);
    {
        session sess;
        _sqclrca(sess.thread);
        // Trailing blanks of the name are not part of it.
        ASSERT_EQ(_sqs_procfile((small + "  ").c_str(), sess.thread), 0);
        // The file's text travels as an ordinary SQ_COMMAND with a parameter count of 0: three
        // bytes, then a pad.
        EXPECT_EQ(written(sess), b({0, 1, 0, 0, 0, 3, 'p', 'p', 'p', 0}));
    }
    struct row {
        std::string name;
        int32_t result;
    };
    // A file that is too long, one that does not exist and a name of 261 characters all give the
    // same -461, and nothing is written.
    for (const row &r : {row{big, -461}, row{std::string(dir) + "/missing.sql", -461},
                         row{std::string(261, 'n'), -461}}) {
        session sess;
        _sqclrca(sess.thread);
        EXPECT_EQ(_sqs_procfile(r.name.c_str(), sess.thread), r.result) << r.name.size();
        EXPECT_EQ(sqlcode(sess), r.result);
        EXPECT_TRUE(written(sess).empty());
    }
    // The files go first, since rmdir removes only an empty directory.
    std::remove(small.c_str());
    std::remove(big.c_str());
    rmdir(dir);
}

TEST_F(Requests, NoCurrentConnectionWritesNothing)
{
    // The thread's block without a session, so there is no send buffer for a writer to use.
    sqlitcb *s = rt_check_sqli();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cur_conn, nullptr);
    static const char *const pieces[] = {"x", nullptr};
    EXPECT_EQ(_sqs_command(pieces, 0, s), -1);
    EXPECT_EQ(_sqs_prepare("x", s), -1);
    // These writers return nothing, so the check is that they come back without using the missing
    // connection.
    _sqs_id(1, s);
    _sqs_fetch(1, s);
    _sqs_begin(s);
}

} // namespace
