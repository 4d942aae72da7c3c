// The wire trace writer: the setting, the file of each process with its header and version
// record, buffer records through the field I/O over a scripted association, thread and
// process changes, connection events, and what becomes of the trace when its file, its lock
// or its memory cannot be had.
#include "sqlrt/tests/sqli_script.h"

#include "core/tests/rt_fixture.h"
#include "scratch_dir.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/wire/sqlidebug.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sqli_script::bytes;
using sqli_script::session;

constexpr double first_stamp = 1577836800.0;   // the fixed clock's first timestamp

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

bytes be32(uint32_t v)
{
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

bytes le_double(double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    bytes out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    return out;
}

const bytes header = {'S', 'Q', 'L', 'I', 0, 0, 0, 1};

// A buffer record as the fixed clock stamps the record numbered `at` (from 0).
bytes buffer_rec(const char *tag, const bytes &body, int at)
{
    return cat({text(tag), be32(static_cast<uint32_t>(body.size())), le_double(first_stamp + 0.25 * at), body});
}

bytes cs(const bytes &body, int at) { return buffer_rec("CS", body, at); }
bytes sc(const bytes &body, int at) { return buffer_rec("SC", body, at); }

std::string hex8(const void *p)
{
    char d[9];
    std::snprintf(d, sizeof d, "%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    return d;
}

bytes read_file(const fs::path &p)
{
    const std::string s = kit_test::slurp(p);
    return bytes(s.begin(), s.end());
}

std::string own_pid() { return std::to_string(::getpid()); }

// What a file descriptor receives while the object lives (standard error or output).
class fd_capture {
public:
    explicit fd_capture(int fd) : fd_(fd)
    {
        std::fflush(nullptr);
        char name[] = "/tmp/sqlidebug_capture_XXXXXX";
        tmp_ = ::mkstemp(name);
        ::unlink(name);
        saved_ = ::dup(fd_);
        ::dup2(tmp_, fd_);
    }
    ~fd_capture() { take(); }
    fd_capture(const fd_capture &) = delete;
    fd_capture &operator=(const fd_capture &) = delete;

    // Stops the capture (once) and gives what was written.
    std::string take()
    {
        if (saved_ >= 0) {
            std::fflush(nullptr);
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
            ::lseek(tmp_, 0, SEEK_SET);
            char buf[4096];
            ssize_t n;
            while ((n = ::read(tmp_, buf, sizeof buf)) > 0)
                got_.append(buf, static_cast<size_t>(n));
            ::close(tmp_);
        }
        return got_;
    }

private:
    int fd_;
    int tmp_ = -1;
    int saved_ = -1;
    std::string got_;
};

// The process's working directory for one test.
class cwd_guard {
public:
    explicit cwd_guard(const fs::path &to) : was_(fs::current_path()) { fs::current_path(to); }
    ~cwd_guard()
    {
        std::error_code ec;
        fs::current_path(was_, ec);
    }

private:
    fs::path was_;
};

std::set<std::string> names_in(const fs::path &dir)
{
    std::set<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

class Trace : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        sqlidebug_forget();
    }
    void TearDown() override
    {
        sqlidebug_forget();
        rt_test::Runtime::TearDown();
    }

    // Starts the trace with the setting; what it said on standard error.
    std::string start(const std::string &setting, bool fixed = true)
    {
        env.set("SQLIDEBUG", setting);
        fd_capture err(2);
        sqlidebug_init();
        sqlidebug_fixed_clock(fixed);
        return err.take();
    }

    // The first process's trace file of a prefix below the scratch folder.
    fs::path file_of(const std::string &prefix) const { return dir.path() / (prefix + "_" + own_pid()); }

    kit_test::scratch_dir dir{"sqlidebug"};
};

TEST_F(Trace, SettingChoosesModeAndFileName)
{
    struct row {
        const char *why;
        const char *setting;   // null: unset
        bool on;
        const char *file;      // the file made in the working folder, without "_" and the pid
        const char *said;      // on standard error
    };
    const char *bad = "Invalid syntax for SQLIDEBUG environment variable.\n";
    const row rows[] = {
        {"1 alone: text to a file named _ and the pid", "1", true, "", ""},
        {"1 with a colon and a prefix", "1:p", true, "p", ""},
        {"1 directly followed by the same prefix", "1p", true, "p", ""},
        {"one colon only is skipped", "1::q", true, ":q", ""},
        {"2 with a colon and a prefix: binary", "2:t", true, "t", ""},
        {"2 alone", "2", false, nullptr, bad},
        {"2 and a colon with nothing after it", "2:", false, nullptr, bad},
        {"2 without the colon", "2t", false, nullptr, bad},
        {"another first character: silently off", "3:t", false, nullptr, ""},
        {"a word", "yes", false, nullptr, ""},
        {"empty", "", false, nullptr, ""},
        {"unset", nullptr, false, nullptr, ""},
    };
    cwd_guard cwd(dir.path());
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        sqlidebug_forget();
        std::string said;
        if (r.setting != nullptr) {
            said = start(r.setting);
        } else {
            env.unset("SQLIDEBUG");
            fd_capture err(2);
            sqlidebug_init();
            said = err.take();
        }
        EXPECT_EQ(sqlidebug_on(), r.on);
        EXPECT_EQ(said, r.said);
        std::set<std::string> want;
        if (r.file != nullptr)
            want.insert(std::string(r.file) + "_" + own_pid());
        EXPECT_EQ(names_in(dir.path()), want);
        if (r.file != nullptr && r.setting[0] == '2') {
            EXPECT_EQ(read_file(dir.path() / *want.begin()), header);
        }
        if (r.file != nullptr && r.setting[0] == '1') {
            EXPECT_TRUE(read_file(dir.path() / *want.begin()).empty()) << "the text form has no header";
        }
        sqlidebug_forget();
        for (const std::string &n : names_in(dir.path()))
            fs::remove(dir.path() / n);
    }
}

TEST_F(Trace, SettingIsReadOncePerProcess)
{
    start("2:" + (dir.path() / "a").string());
    env.set("SQLIDEBUG", "2:" + (dir.path() / "b").string());
    sqlidebug_init();
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a_" + own_pid()});
}

TEST_F(Trace, FileIsPrivateWhateverTheUmask)
{
    // An existing file of the name, readable by all and holding something: emptied and made
    // private.
    const fs::path old = file_of("kept");
    std::FILE *f = std::fopen(old.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("an earlier trace", f);
    std::fclose(f);
    ::chmod(old.c_str(), 0644);
    for (const char *prefix : {"fresh", "kept"}) {
        SCOPED_TRACE(prefix);
        sqlidebug_forget();
        const mode_t was = ::umask(0);
        start("2:" + (dir.path() / prefix).string());
        ::umask(was);
        struct stat st {};
        ASSERT_EQ(::stat(file_of(prefix).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(read_file(file_of(prefix)), header);
    }
}

TEST_F(Trace, UnusableFileSaysSoAndTurnsBinaryTraceOff)
{
    const std::string missing = (dir.path() / "no" / "such").string();
    const std::string longname = (dir.path() / std::string(5000, 'n')).string();
    ASSERT_EQ(::mkfifo(file_of("pipe").c_str(), 0600), 0);
    struct row {
        const char *why;
        std::string prefix;
        std::string said;
    };
    const std::vector<row> rows = {
        {"a folder that does not exist", missing,
         "SQLIDEBUG: Can't open file " + missing + "_" + own_pid() + ".\n"},
        {"a name past the path limit is neither cut nor overrun", longname,
         "SQLIDEBUG: Can't open file " + longname + "_" + own_pid() + ".\n"},
        {"a name that is no regular file", (dir.path() / "pipe").string(),
         "SQLIDEBUG: Can't change owner on " + file_of("pipe").string() + ".\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        sqlidebug_forget();
        EXPECT_EQ(start("2:" + r.prefix), r.said);
        EXPECT_FALSE(sqlidebug_on());
        // The connection's I/O goes on as without a trace.
        session sess;
        sess.play({0x00, 0x0C});
        sqli_putshort(SQ_EOT, &sess.io);
        EXPECT_EQ(sqli_flush(&sess.io), 0);
        EXPECT_EQ(sqli_getshort(&sess.io), SQ_EOT);
        EXPECT_EQ(sess.d.sent_stream, (bytes{0x00, 0x0C}));
    }
    EXPECT_TRUE(fs::is_fifo(file_of("pipe")));
}

TEST_F(Trace, FileOfAnotherUserIsNeverWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user, which only root can make";
    const fs::path theirs = file_of("theirs");
    std::FILE *f = std::fopen(theirs.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("theirs", f);
    std::fclose(f);
    ASSERT_EQ(::chown(theirs.c_str(), 1, 1), 0);
    EXPECT_EQ(start("2:" + (dir.path() / "theirs").string()),
              "SQLIDEBUG: Can't change owner on " + theirs.string() + ".\n");
    EXPECT_FALSE(sqlidebug_on());
    EXPECT_EQ(kit_test::slurp(theirs), "theirs");
    struct stat st {};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1u);
}

TEST_F(Trace, TextTraceWithoutItsFileGoesToStandardError)
{
    EXPECT_EQ(start("1:" + (dir.path() / "no" / "such").string()), "");
    ASSERT_TRUE(sqlidebug_on());
    fd_capture err(2);
    const unsigned char b[] = {0x00, 0x0C};
    sqlidebug_send(b, 2, rt_check_os(), nullptr);
    EXPECT_EQ(err.take(), "\r\n C->S (0) 2\r\n   0   c");
}

// The version record and the first buffers of a connection, through the field I/O.
TEST_F(Trace, NegotiatedConnectionBeginsWithHeaderAndVersion)
{
    struct row {
        const char *why;
        int32_t internal_version;
        bytes reply;           // what the server answers before the batch's end
        bytes first_sent;      // the first "CS" record's body
    };
    const bytes version_request = {0x00, 0x35, 0x00, 0x0C};
    const row rows[] = {
        {"the open reported 311", 311, {}, {0x00, 0x6E, 0x01, 0x37}},
        {"a later version is cut to 311", 400, {}, {0x00, 0x6E, 0x01, 0x37}},
        {"an earlier one is kept", 200, {}, {0x00, 0x6E, 0x00, 0xC8}},
        {"none reported: asked, no version record", 0,
         {0x00, 0x35, 0x00, 0x06, '9', '.', '0', '3', '1', '1', 0x00, 0x0C}, version_request},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        sqlidebug_forget();
        fs::remove(file_of("t"));
        start("2:" + (dir.path() / "t").string());
        session sess;
        // The answer to the request comes in one buffer with the version reply.
        sess.d.sent_ahead = true;
        sess.play(cat({r.reply, {0x00, 0x0C}}));
        uint32_t caps = 0;
        ASSERT_EQ(sqli_negotiate(sess.thread, &caps, r.internal_version), 0);
        // One request of the new connection and its answer.
        sqli_putshort(SQ_EOT, &sess.io);
        ASSERT_EQ(sqli_flush(&sess.io), 0);
        EXPECT_EQ(sqli_getshort(&sess.io), SQ_EOT);
        bytes want;
        if (r.reply.empty())
            want = cat({header, cs(r.first_sent, 0), cs({0x00, 0x0C}, 1), sc({0x00, 0x0C}, 2)});
        else
            want = cat({header, cs(r.first_sent, 0), sc(cat({r.reply, {0x00, 0x0C}}), 1),
                        cs({0x00, 0x0C}, 2)});
        EXPECT_EQ(read_file(file_of("t")), want);
    }
}

TEST_F(Trace, ReceivedBufferInTextForm)
{
    start("1:" + (dir.path() / "t").string());
    session sess;
    bytes reply;
    for (unsigned char b = 0; b < 17; ++b)
        reply.push_back(static_cast<unsigned char>(b * 15));
    sess.play(reply);
    unsigned char got[17];
    sqli_read(got, sizeof got, &sess.io);
    char head[64];
    std::snprintf(head, sizeof head, "\r\n S->C (%#x)  17\r\n",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sess.assoc)));
    sqlidebug_flush();   // the buffer does not end a reply: it is held
    EXPECT_EQ(kit_test::slurp(file_of("t")),
              std::string(head) +
                  "   0   f  1e  2d  3c  4b  5a  69  78  87  96  a5  b4  c3  d2  e1\r\n"
                  "  f0");
}

TEST_F(Trace, SentBufferInTextFormAndEmptyBuffers)
{
    start("1:" + (dir.path() / "t").string());
    session sess;
    const unsigned char b[] = {0x00, 0x0C};
    sqlidebug_send(b, 0, rt_check_os(), &sess.io);    // nothing for an empty send
    sqlidebug_send(b, 2, rt_check_os(), &sess.io);
    sqlidebug_recv(0, nullptr, rt_check_os(), &sess.io);   // an empty receive is shown
    char want[128];
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sess.assoc));
    std::snprintf(want, sizeof want, "\r\n C->S (%#x) 2\r\n   0   c\r\n S->C (%#x)  0\r\n", id, id);
    sqlidebug_flush();   // the empty receive ends no reply: it is held
    EXPECT_EQ(kit_test::slurp(file_of("t")), want);
}

TEST_F(Trace, ConnectionEvents)
{
    const std::string t85(85, 'x');
    const std::string t80(80, 'x');
    struct row {
        const char *why;
        int32_t kind;
        const char *text1;
        const char *text2;
        int32_t value;
        bytes body;   // empty: no record
    };
    const row rows[] = {
        {"an open with both texts, the odd one padded", 0, "db@srv", "c1x", 0,
         cat({{0x00, 0x70, 0x00, 0x00, 0x00, 0x06}, text("db@srv"), {0x00, 0x03}, text("c1x"), {0x00}})},
        {"making current: missing texts are empty", 1, nullptr, nullptr, 3,
         {0x00, 0x71, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}},
        {"closing, a text of 85 bytes cut to 80", 2, t85.c_str(), "", 1,
         cat({{0x00, 0x72, 0x00, 0x01, 0x00, 0x50}, text(t80), {0x00, 0x00}})},
        {"no other kind", 3, "db", "c", 0, {}},
        {"nor a negative one", -1, "db", "c", 0, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        sqlidebug_forget();
        fs::remove(file_of("t"));
        start("2:" + (dir.path() / "t").string());
        sqlidebug_connevent(r.kind, r.text1, r.text2, r.value);
        EXPECT_EQ(read_file(file_of("t")), r.body.empty() ? header : cat({header, cs(r.body, 0)}));
    }
    // The text form shows the runtime's own message with association 0.
    sqlidebug_forget();
    start("1:" + (dir.path() / "x").string());
    sqlidebug_connrec(1, nullptr, nullptr, 3);
    EXPECT_EQ(kit_test::slurp(file_of("x")), "\r\n C->S (0) 8\r\n   0  71   0   3   0   0   0   0");
    // Off: nothing, and no file to write to.
    sqlidebug_forget();
    sqlidebug_connevent(0, "db", "c", 0);
    EXPECT_FALSE(sqlidebug_on());
}

// Threads that take turns sending on one trace.
class turns {
public:
    void wait_for(int n)
    {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return turn_ == n; });
    }
    void pass()
    {
        std::lock_guard<std::mutex> l(mu_);
        ++turn_;
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int turn_ = 0;
};

TEST_F(Trace, ThreadChangesAreMarked)
{
    start("2:" + (dir.path() / "t").string());
    turns order;
    ostcb *ids[2] = {};
    const unsigned char b[] = {0x00, 0x0C};
    auto worker = [&](int who) {
        ids[who] = rt_check_os();
        for (int round = 0; round < 2; ++round) {
            order.wait_for(round * 2 + who);
            sqlidebug_send(b, 2, ids[who], nullptr);
            order.pass();
        }
    };
    std::thread a(worker, 0);
    std::thread c(worker, 1);
    a.join();
    c.join();
    // The thread that opened the trace writes again: a mark, as for any change.  An identity
    // is the low 32 bits of the address, in eight digits even when they begin with zeros.
    auto *far = reinterpret_cast<ostcb *>(static_cast<uintptr_t>(0x123400000abcULL));
    sqlidebug_send(b, 2, far, nullptr);
    sqlidebug_send(b, 2, rt_check_os(), nullptr);
    sqlidebug_send(b, 2, rt_check_os(), nullptr);   // the same thread again: no mark
    const bytes eot = {0x00, 0x0C};
    auto mt = [](const std::string &digits) { return text("MT" + digits); };
    EXPECT_EQ(hex8(far), "00000abc");
    const bytes want = cat({header, mt(hex8(ids[0])), cs(eot, 0), mt(hex8(ids[1])), cs(eot, 1),
                            mt(hex8(ids[0])), cs(eot, 2), mt(hex8(ids[1])), cs(eot, 3),
                            mt("00000abc"), cs(eot, 4), mt(hex8(rt_check_os())), cs(eot, 5),
                            cs(eot, 6)});
    EXPECT_EQ(read_file(file_of("t")), want);

    // The text form of a mark.
    sqlidebug_forget();
    start("1:" + (dir.path() / "x").string());
    sqlidebug_send(b, 2, far, nullptr);
    EXPECT_EQ(kit_test::slurp(file_of("x")),
              "\nCLIENT THREAD OSTCB ADDRESS: 0xabc\n\r\n C->S (0) 2\r\n   0   c");
}

TEST_F(Trace, LockNotHadDropsTheRecord)
{
    start("2:" + (dir.path() / "t").string());
    const unsigned char b[] = {0x00, 0x0C};
    plat_fault_arm(PLAT_FAULT_MUTEX_WAIT, 0, 1);
    sqlidebug_send(b, 2, rt_check_os(), nullptr);
    sqlidebug_send(b, 2, rt_check_os(), nullptr);
    EXPECT_EQ(read_file(file_of("t")), cat({header, cs({0x00, 0x0C}, 0)}));
}

TEST_F(Trace, NoProcessTableSendsRecordsToStandardErrorWithoutMarks)
{
    env.set("SQLIDEBUG", "2:" + (dir.path() / "t").string());
    rt_check_os();   // the thread's blocks exist: the next allocation is the table's
    // Picked, not swept: what is tested is the trace without its process table (records on
    // standard error, no marks), which only the table's own failure gives.
    rt_test::arm_alloc_failure(1);
    std::string said;
    {
        fd_capture out(1);
        sqlidebug_init();
        said = out.take();
    }
    rt_test::arm_alloc_failure(0);
    sqlidebug_fixed_clock(true);
    EXPECT_EQ(said, "Out of memory.\n");
    EXPECT_EQ(read_file(file_of("t")), header);
    const unsigned char b[] = {0x00, 0x0C};
    fd_capture err(2);
    auto *other = reinterpret_cast<ostcb *>(static_cast<uintptr_t>(0x4000));
    sqlidebug_send(b, 2, other, nullptr);
    sqlidebug_send(b, 2, rt_check_os(), nullptr);
    const std::string got = err.take();
    const bytes want = cat({cs({0x00, 0x0C}, 0), cs({0x00, 0x0C}, 1)});
    EXPECT_EQ(bytes(got.begin(), got.end()), want);
}

// A child made by duplicating a traced process gets a file of its own at its first record.
TEST_F(Trace, ForkedChildTracesToItsOwnFile)
{
    struct row {
        const char *why;
        const char *mode;
        int32_t forkflag;
    };
    const row rows[] = {
        {"binary, the thread not connected", "2:", 0},
        {"binary, the thread's fork flag set", "2:", 1},
        {"text", "1:", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        sqlidebug_forget();
        for (const std::string &n : names_in(dir.path()))
            fs::remove(dir.path() / n);
        start(r.mode + (dir.path() / "f").string());
        ostcb *self = rt_check_os();
        const int32_t was = self->forkflag;
        self->forkflag = r.forkflag;
        // No connection is current: the version is remembered only.
        sqlidebug_version(300, rt_check_sqli());
        const unsigned char b[] = {0x00, 0x0C};
        sqlidebug_send(b, 2, self, nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const unsigned char c[] = {0x00, 0x38};
            sqlidebug_send(c, 2, self, nullptr);
            sqlidebug_send(c, 2, self, nullptr);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        self->forkflag = was;

        const fs::path first = file_of("f");
        const fs::path theirs = first.string() + "_" + std::to_string(child);
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{first.filename().string(), theirs.filename().string()}));
        struct stat st {};
        ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (r.mode[0] == '2') {
            const bytes mark = cat({text(r.forkflag != 0 ? "SF" : "CF"), be32(static_cast<uint32_t>(child))});
            EXPECT_EQ(read_file(first), cat({header, cs({0x00, 0x0C}, 0), mark}));
            // The child's clock went on from where the parent's stood.
            EXPECT_EQ(read_file(theirs), cat({header, cs({0x00, 0x6E, 0x01, 0x2C}, 1),
                                              cs({0x00, 0x38}, 2), cs({0x00, 0x38}, 3)}));
        } else {
            EXPECT_EQ(kit_test::slurp(first), "\r\n C->S (0) 2\r\n   0   c\r\n S->F FORKED PROCESS PID " +
                                                  std::to_string(child) + "\r\n");
            EXPECT_EQ(kit_test::slurp(theirs), "\r\n C->S (0) 4\r\n   0  6e   1  2c"
                                               "\r\n C->S (0) 2\r\n   0  38"
                                               "\r\n C->S (0) 2\r\n   0  38");
        }
    }
}

} // namespace

namespace {

// Each process of a chain writes one record and then makes the next, which waits for it;
// the exit status of the first is 0 when all of them ended well.
int run_chain(int depth, int last, ostcb *self)
{
    const unsigned char b[] = {0x00, static_cast<unsigned char>(depth)};
    sqlidebug_send(b, 2, self, nullptr);
    if (depth == last)
        return 0;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0)
        ::_exit(run_chain(depth + 1, last, self));
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

TEST_F(Trace, ProcessTableGrowsPastTenProcesses)
{
    // Eleven processes, each the child of the one before: the eleventh finds the ten
    // entries it inherited taken and grows the table.
    start("2:" + (dir.path() / "g").string());
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0)
        ::_exit(run_chain(1, 10, rt_check_os()));
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Every child's file holds the header, the version record (none was remembered: 0) and
    // the child's own record; all but the last child's end with the mark of the next.
    const std::set<std::string> names = names_in(dir.path());
    EXPECT_EQ(names.size(), 11u);
    const std::string stem = "g_" + own_pid() + "_";
    std::set<int> depths;
    int ends_with_mark = 0;
    for (const std::string &n : names) {
        if (n.rfind(stem, 0) != 0)
            continue;
        const bytes f = read_file(dir.path() / n);
        ASSERT_GE(f.size(), 42u) << n;
        EXPECT_EQ(bytes(f.begin(), f.begin() + 14), cat({header, {'C', 'S', 0, 0, 0, 4}})) << n;
        EXPECT_EQ(bytes(f.begin() + 22, f.begin() + 32), (bytes{0x00, 0x6E, 0x00, 0x00, 'C', 'S', 0, 0, 0, 2}))
            << n;
        depths.insert(f[41]);
        if (f.size() == 48 && f[42] == 'C' && f[43] == 'F')
            ++ends_with_mark;
    }
    EXPECT_EQ(depths, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ends_with_mark, 9);
}

// What is in the file after each step: a received buffer that does not end its reply waits
// for the next record that is not one, a full room or a flush, and every write is of whole
// records in their order.
TEST_F(Trace, HeldReceivesGoOutWholeWithTheNextRecord)
{
    start("2:" + (dir.path() / "t").string());
    ostcb *self = rt_check_os();
    const bytes part = {0x00, 0x0E, 0x00, 0x02, 0x41, 0x42};
    const bytes ends = {0x00, 0x0F, 0x00, 0x0C};
    const bytes request = {0x00, 0x04, 0x00, 0x0C};
    enum kind { recv, send, event, other_thread, flush };
    struct step {
        kind what;
        const bytes *body;
        size_t written;   // records in the file after the step
    };
    const step steps[] = {
        {recv, &part, 0},   {recv, &part, 0},    {recv, &ends, 3},    {recv, &part, 3},
        {send, &request, 5}, {recv, &part, 5},   {event, nullptr, 7}, {recv, &part, 7},
        {other_thread, &part, 11}, {recv, &part, 11}, {flush, nullptr, 13}, {recv, &ends, 14},
    };
    std::vector<bytes> records;   // every record made, in order
    ostcb other{};
    int at = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const step &st = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (st.what) {
        case recv:
            sqlidebug_recv(static_cast<int32_t>(st.body->size()), st.body->data(), self, nullptr);
            records.push_back(sc(*st.body, at++));
            break;
        case send:
            sqlidebug_send(st.body->data(), static_cast<int32_t>(st.body->size()), self, nullptr);
            records.push_back(cs(*st.body, at++));
            break;
        case event:
            sqlidebug_connevent(2, nullptr, nullptr, 0);
            records.push_back(cs({0x00, 0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, at++));
            break;
        case other_thread:
            sqlidebug_recv(static_cast<int32_t>(st.body->size()), st.body->data(), &other, nullptr);
            records.push_back(cat({text("MT"), text(hex8(&other))}));
            records.push_back(sc(*st.body, at++));
            // Back on this thread: its mark comes before the next record, the receive waits.
            sqlidebug_recv(static_cast<int32_t>(st.body->size()), st.body->data(), self, nullptr);
            records.push_back(cat({text("MT"), text(hex8(self))}));
            records.push_back(sc(*st.body, at++));
            break;
        case flush:
            sqlidebug_flush();
            break;
        }
        bytes want = header;
        for (size_t r = 0; r < st.written; ++r)
            want = cat({want, records[r]});
        EXPECT_EQ(read_file(file_of("t")), want);
    }
}

// A reply of more buffers than the room holds goes out in writes of whole records, each a
// part of the file's final bytes that ends where a record does.
TEST_F(Trace, ALongReplyIsWrittenInWholeRecords)
{
    start("2:" + (dir.path() / "t").string());
    ostcb *self = rt_check_os();
    bytes all = header;
    std::set<size_t> ends = {all.size()};
    bytes body(4096);
    const int buffers = static_cast<int>(2 * sqlidebug_room / body.size());
    for (int i = 0; i < buffers; ++i) {
        for (size_t b = 0; b < body.size(); ++b)
            body[b] = static_cast<unsigned char>(i + b);
        body[body.size() - 1] = 0x01;   // no SQ_EOT at the end
        sqlidebug_recv(static_cast<int32_t>(body.size()), body.data(), self, nullptr);
        all = cat({all, sc(body, i)});
        ends.insert(all.size());
        const bytes now = read_file(file_of("t"));
        EXPECT_EQ(now, bytes(all.begin(), all.begin() + static_cast<long>(now.size()))) << "buffer " << i;
        EXPECT_TRUE(ends.count(now.size()) != 0) << "buffer " << i << ": " << now.size() << " bytes";
    }
    EXPECT_LT(read_file(file_of("t")).size(), all.size()) << "the last buffers are held";
    // A buffer larger than the room goes out at once behind what was held.
    bytes large(sqlidebug_room + 1000, 0x5A);
    sqlidebug_recv(static_cast<int32_t>(large.size()), large.data(), self, nullptr);
    all = cat({all, sc(large, buffers)});
    EXPECT_EQ(read_file(file_of("t")), all);
}

// A child process drops what its parent held (the parent writes it itself), and a process
// that ends normally writes what it held.
TEST_F(Trace, HeldRecordsAcrossForkAndExit)
{
    start("2:" + (dir.path() / "f").string());
    ostcb *self = rt_check_os();
    const int32_t was = self->forkflag;
    self->forkflag = 0;
    const bytes held_parent = {0x00, 0x0E, 0x00, 0x00};
    const bytes held_child = {0x00, 0x0E, 0x00, 0x02, 0x43, 0x44};
    sqlidebug_recv(static_cast<int32_t>(held_parent.size()), held_parent.data(), self, nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlidebug_recv(static_cast<int32_t>(held_child.size()), held_child.data(), self, nullptr);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    self->forkflag = was;
    sqlidebug_flush();
    const fs::path first = file_of("f");
    const fs::path theirs = first.string() + "_" + std::to_string(child);
    const bytes mark = cat({text("CF"), be32(static_cast<uint32_t>(child))});
    EXPECT_EQ(read_file(first), cat({header, mark, sc(held_parent, 0)}));
    EXPECT_EQ(read_file(theirs), cat({header, cs({0x00, 0x6E, 0x00, 0x00}, 1), sc(held_child, 2)}));
}

} // namespace
