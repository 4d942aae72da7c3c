// Client files the server reads and writes through SQ_FILE, over the scripted association:
// each case plays the server's sub-commands into a fresh temporary folder and compares the
// client's answer batches and the files it leaves.
#include "sqlrt/tests/sqli_wire.h"

#include "core/tests/rt_fixture.h"
#include "scratch_dir.h"
#include "sqlrt/sqli_clientfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using sqli_script::bytes;
using sqli_script::session;
namespace fs = std::filesystem;

// Rows of Transfers with this capability carry 64-bit positions and 32-bit chunk lengths; the test
// derives the width of both script and expected answer from it.
constexpr uint32_t large = SQLI_CAP_LARGEFILE;
// The LL keeps products such as 5 * gib in 64 bits; 5 GiB is 5368709120, beyond what one 32-bit
// word can hold.
constexpr int64_t gib = 1LL << 30;

// The server's messages and the client's answers, with the widths the capability chooses.
struct msg : sqli_script::wire_of<msg> {
    bool wide = false;
    // Messages built as plain msg() are narrow, which matches a session whose caps were not set.
    explicit msg(bool w = false) : wide(w) {}
    // A narrow position is one long. A wide one is a sign word, then the magnitude's low and high
    // words: 5 GiB goes out as 1, 0x40000000, 1. Zero is sent with sign 1, because a sign word of
    // 0 marks NULL in this encoding.
    msg &pos(int64_t v)
    {
        if (!wide)
            return l(v);
        const uint64_t mag = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
        return s(v < 0 ? -1 : 1).l(static_cast<int64_t>(mag & 0xffffffffu)).l(static_cast<int64_t>(mag >> 32));
    }
    // Chunk lengths follow the same capability as positions, but byte counts stay 32-bit in both
    // forms, so read and sends write those with l directly.
    msg &len(int64_t v) { return wide ? l(v) : s(static_cast<int>(v)); }
    // The field order is what the client parses: path, permissions, mode, start position, then
    // SQ_EOT. A case that needs a malformed open must spell these out by hand, since this helper
    // ends the message correctly.
    msg &open(const std::string &path, int perm, int mode, int64_t start)
    {
        return s(SQLI_FILE_OPEN).str(path).l(perm).l(mode).pos(start).eot();
    }
    // The chunk length limits each slice of the answer, while count limits the whole; a count of
    // -1 asks for everything from the current position to the end.
    msg &read(int64_t chunk, int64_t count) { return s(SQLI_FILE_READ).len(chunk).l(count).eot(); }
    // One slice of a server write. It has no SQ_EOT of its own, so several can follow one
    // SQLI_FILE_WRITE, and the caller ends the run.
    msg &chunk(const std::string &data) { return s(SQ_FILE_WRITE).len(static_cast<int64_t>(data.size())).raw(data, true); }
    msg &close() { return s(SQLI_FILE_CLOSE).eot(); }
    // The client's failure answer.
    msg &fails(int err) { return s(SQ_ERR).s(err).s(0).s(0).s(0).eot(); }
    // What a read sends: the count, then the bytes in chunks of at most per.
    msg &sends(const std::string &data, size_t per)
    {
        // The total goes first and each slice then repeats the tag with its own length. 900 bytes
        // at 300 give three equal slices; at 256 they give three of 256 and a last one of 132.
        // Empty data gives a count of 0 and no slice.
        s(SQ_FILE_READ).l(static_cast<int64_t>(data.size()));
        for (size_t at = 0; at < data.size(); at += per) {
            const std::string slice = data.substr(at, per);
            s(SQ_FILE_READ).len(static_cast<int64_t>(slice.size())).raw(slice, true);
        }
        return eot();
    }
    // The answer to a finished write is the file's size afterwards, sent as a position and
    // therefore widened by the capability.
    msg &size_is(int64_t n) { return s(SQ_FILE_WRITE).pos(n).eot(); }
};

// The letters repeat every 26 bytes, so data taken from a wrong offset differs unless the error is
// a multiple of 26. The slice from position 100 begins with 'w' (100 % 26 = 22).
std::string pattern(size_t n)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>('a' + i % 26);
    return out;
}

class ClientFile : public rt_test::Runtime {};

// Each row runs in its own folder and session: the whole server script is queued, the given number
// of sub-commands is served, and then the answers, the unread bytes and the file are compared. A
// new row needs its calls to match the sub-commands in its script, where a write with all its
// chunks counts as one.
TEST_F(ClientFile, Transfers)
{
    const std::string thousand = pattern(1000);
    const std::string big(40000, 'q');
    struct file_case {
        const char *what;
        uint32_t caps;
        const char *existing;   // content of "f" before the case (null: no file)
        int calls;              // sub-commands served
        // The script is built by a function because the path of the temporary file is known only
        // inside the loop; the width comes from the row's caps.
        std::function<msg(const std::string &f, bool w)> server;
        std::function<msg(bool w)> answers;
        std::function<void(const std::string &f)> check;
        size_t left_unread = 0; // bytes of the script the client must not read
    };
    const file_case cases[] = {
        {"a missing file opened to be read gives errno 2", 0, nullptr, 1,
         [](const std::string &f, bool w) { return msg(w).open(f, 0, 0x10, 0); },
         [](bool w) { return msg(w).fails(ENOENT); }, nullptr},
        {"count -1 from position 100 of 1000 sends the 900 bytes left", 0, "", 2,
         [](const std::string &f, bool w) { return msg(w).open(f, 0, 0x10, 100).read(300, -1); },
         [&](bool w) { return msg(w).eot().sends(thousand.substr(100), 300); }, nullptr},
        {"the same with 32-bit chunk lengths", large, "", 2,
         [](const std::string &f, bool w) { return msg(w).open(f, 0, 0x10, 100).read(256, -1); },
         [&](bool w) { return msg(w).eot().sends(thousand.substr(100), 256); }, nullptr},
        {"count 5000 at position 900 announces the 100 bytes left", 0, "", 2,
         [](const std::string &f, bool w) { return msg(w).open(f, 0, 0x10, 900).read(4096, 5000); },
         [&](bool w) { return msg(w).eot().sends(thousand.substr(900), 4096); }, nullptr},
        {"a read without an open file gives 9", 0, nullptr, 1,
         [](const std::string &, bool w) { return msg(w).read(100, -1); },
         [](bool w) { return msg(w).fails(9); }, nullptr},
        {"a write without an open file gives 9 and reads nothing further", 0, nullptr, 1,
         [](const std::string &, bool w) { return msg(w).s(SQLI_FILE_WRITE).chunk("abcd").eot(); },
         [](bool w) { return msg(w).fails(9); }, nullptr, 10},
        {"40000-byte chunks are appended whole; the answer is the new size", 0, "start", 2,
         [&](const std::string &f, bool w) {
             // 40000 does not fit a signed 16-bit length, so the row passes only if the client
             // takes the narrow length as unsigned. The size in the answer is 5 + 2 * 40000 =
             // 80005.
             return msg(w).open(f, 0600, 0x20 | 0x2, 0).s(SQLI_FILE_WRITE).chunk(big).chunk(big).eot();
         },
         [](bool w) { return msg(w).eot().size_is(80005); },
         [&](const std::string &f) { EXPECT_EQ(kit_test::slurp(f), "start" + big + big); }},
        {"the server's error -100 inside a write is answered with it", 0, nullptr, 2,
         [](const std::string &f, bool w) {
             // The server breaks its write off with an error code in place of the next chunk. No
             // SQ_EOT follows here, so a client that waited for one would run past the script.
             return msg(w).open(f, 0600, 0x20, 0).s(SQLI_FILE_WRITE).chunk("xy").s(SQ_ERR).s(-100);
         },
         [](bool w) { return msg(w).eot().fails(-100); }, nullptr},
        {"a start position beyond 4 GiB is honoured with 64-bit positions", large, nullptr, 2,
         [](const std::string &f, bool w) {
             // The position needs its high word: cut to 32 bits it would become 1 GiB, and the
             // size in the answer would be wrong.
             return msg(w).open(f, 0600, 0x8, 5 * gib).s(SQLI_FILE_WRITE).chunk("tail").eot();
         },
         [](bool w) { return msg(w).eot().size_is(5 * gib + 4); },
         [](const std::string &f) {
             EXPECT_EQ(fs::file_size(f), static_cast<uintmax_t>(5 * gib + 4));
             const int fd = ::open(f.c_str(), O_RDONLY);
             char tail[4] = {};
             // Reading at the full offset shows that the bytes landed there, which the file size
             // alone would not prove.
             EXPECT_EQ(::pread(fd, tail, 4, 5 * gib), 4);
             ::close(fd);
             EXPECT_EQ(std::string(tail, 4), "tail");
         }},
        {"a negative start position is refused", 0, "", 1,
         [](const std::string &f, bool w) { return msg(w).open(f, 0, 0x10, -5); },
         [](bool w) { return msg(w).fails(EINVAL); }, nullptr},
        {"an open that does not end with SQ_EOT gives -408", 0, "", 1,
         [](const std::string &f, bool w) {
             // Written out by hand because open() would add the SQ_EOT that this row replaces with
             // SQ_DONE.
             return msg(w).s(SQLI_FILE_OPEN).str(f).l(0).l(0x10).pos(0).s(SQ_DONE);
         },
         [](bool w) { return msg(w).fails(-408); }, nullptr},
        {"a 64-bit position that holds no value gives the INT8 conversion error", large, "", 1,
         [](const std::string &f, bool w) {
             // The sign word 5 is none of 1, -1 and 0. pos() can only write 1 or -1, hence the
             // hand-written fields.
             return msg(w).s(SQLI_FILE_OPEN).str(f).l(0).l(0x10).s(5).l(0).l(0).eot();
         },
         [](bool w) { return msg(w).fails(INT8_E_RANGE); }, nullptr},
        {"a close ends the file; a read after it gives 9", 0, "", 3,
         [](const std::string &f, bool w) { return msg(w).open(f, 0, 0x10, 0).close().read(10, -1); },
         [](bool w) { return msg(w).eot().eot().fails(9); }, nullptr},
        {"an unknown sub-command is answered with SQ_EOT alone", 0, nullptr, 1,
         [](const std::string &, bool w) { return msg(w).s(9); }, [](bool w) { return msg(w).eot(); },
         nullptr},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.what);
        kit_test::scratch_dir dir("clientfile");
        const std::string f = (dir.path() / "f").string();
        // A row whose content string has no first character gets the 1000-byte pattern, so this
        // table cannot ask for a file that exists but is empty.
        if (c.existing != nullptr)
            dir.write("f", c.existing[0] != '\0' ? std::string(c.existing) : thousand);
        session sess;
        sess.conn.caps = c.caps;
        const bool wide = (c.caps & large) != 0;
        sess.play(c.server(f, wide).out);
        for (int i = 0; i < c.calls; ++i)
            _sqg_file(sess.thread);
        EXPECT_EQ(sess.d.sent_stream, c.answers(wide).out);
        // Bytes left in the input buffer show where the client stopped reading. The refused write
        // leaves 10: tag 2, length 2, data 4 and SQ_EOT 2.
        EXPECT_EQ(static_cast<size_t>(sess.io.io_rcount), c.left_unread);
        if (c.check)
            c.check(f);
        // A file error travels only in the answer to the server; the statement's own error code
        // must stay as it was.
        EXPECT_EQ(*fnsqlcode(), 0) << "nothing goes to the sqlca";
        // Many scripts end without a close, so the descriptor is released here. The rows that
        // never opened a file pass through this call as well.
        sqli_file_close(sess.thread);
    }
}

// A file the transfer creates gets the server's mode narrowed to 0600 at most.
TEST_F(ClientFile, CreatedFilesAreOwnerOnly)
{
    struct mode_case {
        int asked;
        mode_t made;
    };
    // The made mode is asked & 0600: 0666 and 0644 both become 0600, while 0400 stays 0400, so the
    // owner gains no permission that was not asked for.
    for (const mode_case &c : {mode_case{0666, 0600}, mode_case{0644, 0600}, mode_case{0400, 0400}}) {
        SCOPED_TRACE(c.asked);
        kit_test::scratch_dir dir("clientfile");
        const std::string f = (dir.path() / "made").string();
        session sess;
        sess.play(msg().open(f, c.asked, 0x20, 0).close().out);
        // With the process umask at 0 a narrowed mode can only come from the client's own code.
        // The umask is process-wide, so it is put back right after the open and the close have
        // been served.
        const mode_t was = ::umask(0);
        _sqg_file(sess.thread);
        _sqg_file(sess.thread);
        ::umask(was);
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.made);
    }
}

// The listing itself holds a descriptor open and counts it, so the number is one too high each
// time. Only differences between two calls mean anything.
size_t open_descriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Every allocation of an open, a transfer and the close failed in turn: the step that meets
// it is answered with -406 and the others as usual, the file stays open for the server's
// close, and the close leaves no descriptor behind.  A write refused at its start reads
// nothing further, so the SQ_EOT that ends the server's write is then read as an unknown
// sub-command, and the second close is the one that ends the file.
TEST_F(ClientFile, FailedAllocationsAre406)
{
    kit_test::scratch_dir dir("clientfile");
    const std::string f = dir.write("f", "some bytes").string();
    constexpr int steps = 4;
    for (bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "write" : "read");
        // The file holds 10 bytes and the write carries no chunks, so its size answer is 10 and
        // the file stays the same for every shot of the sweep.
        const bytes transfer_ok = writing ? msg().size_is(10).out : msg().sends("some bytes", 100).out;
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            session sess;
            msg server = msg().open(f, 0600, writing ? 0x8 : 0x10, 0);
            if (writing)
                server.s(SQLI_FILE_WRITE).eot();
            else
                server.read(100, -1);
            // The two closes keep four steps available on each path. After a refused write, step 2
            // consumes the leftover SQ_EOT and step 3 still finds a close; on the normal path the
            // second close finds no file and is answered with SQ_EOT too.
            server.close().close();
            sess.play(server.out);
            // Taken after the session exists and before the fault is armed, so neither the
            // session's own descriptors nor the directory listing disturb the result.
            const size_t before = open_descriptors();
            bytes answers[steps];
            int failed_step = -1;
            shot.arm();
            for (int step = 0; step < steps; ++step) {
                // sent_stream keeps growing, so the offset before the call is what separates this
                // step's answer from the earlier ones.
                const size_t at = sess.d.sent_stream.size();
                _sqg_file(sess.thread);
                // Only the first step after which the shot has fired is recorded. The value stays
                // -1 when the fault never fires, and then all four normal answers are expected.
                if (failed_step < 0 && shot.fired())
                    failed_step = step;
                answers[step].assign(sess.d.sent_stream.begin() + static_cast<std::ptrdiff_t>(at),
                                     sess.d.sent_stream.end());
                if (step == 0 && failed_step < 0) {
                    EXPECT_GE(sess.thread->cfile_fd, 0) << "the file stays open for the server's close";
                }
            }
            shot.disarm();
            const bytes expected[steps] = {msg().eot().out, transfer_ok, msg().eot().out, msg().eot().out};
            for (int step = 0; step < steps; ++step)
                EXPECT_EQ(answers[step], step == failed_step ? msg().fails(-406).out : expected[step])
                    << "step " << step;
            EXPECT_EQ(sess.thread->cfile_fd, -1) << "failed at step " << failed_step;
            EXPECT_EQ(open_descriptors(), before);
        });
    }
}

// One client file at a time: a second open closes the first, and the close sub-command
// closes whatever descriptor the transfer holds, 0 included.
TEST_F(ClientFile, HandlesDoNotLeak)
{
    kit_test::scratch_dir dir("clientfile");
    const std::string a = dir.write("a", "first").string();
    const std::string b = dir.write("b", "second").string();
    session sess;
    sess.play(msg().open(a, 0, 0x10, 0).open(b, 0, 0x10, 0).read(100, -1).close().out);
    const size_t before = open_descriptors();
    _sqg_file(sess.thread);
    _sqg_file(sess.thread);
    // One descriptor more after two opens: the second open gave back the first file's.
    EXPECT_EQ(open_descriptors(), before + 1);
    _sqg_file(sess.thread);
    _sqg_file(sess.thread);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(sess.d.sent_stream, msg().eot().eot().sends("second", 100).eot().out);

    // A transfer that holds descriptor 0 gives it back at its close.
    const int saved = ::dup(0);
    // Standard input is parked on another descriptor so that it can be restored after the test has
    // used number 0 for a file.
    ASSERT_GE(saved, 0);
    const int fd = ::open(a.c_str(), O_RDONLY);
    ASSERT_EQ(::dup2(fd, 0), 0);
    ::close(fd);
    // Descriptor 0 is valid and -1 means no file, so a close that tested for a value above 0 would
    // leave this one open.
    sess.thread->cfile_fd = 0;
    sess.play(msg().close().out);
    _sqg_file(sess.thread);
    // F_GETFD fails with -1 only when the number is no longer an open descriptor.
    EXPECT_EQ(::fcntl(0, F_GETFD), -1);
    EXPECT_EQ(sess.thread->cfile_fd, -1);
    ::dup2(saved, 0);
    ::close(saved);
}

// The size of the open file, its position kept.
TEST_F(ClientFile, SizeKeepsThePosition)
{
    kit_test::scratch_dir dir("clientfile");
    const std::string f = dir.write("f", pattern(1000)).string();
    session sess;
    int64_t size = -7;
    // Without an open file the size call fails with -1.
    EXPECT_EQ(sqli_file_size(sess.thread, &size), -1);
    sess.play(msg().open(f, 0, 0x10, 250).read(10, 10).out);
    _sqg_file(sess.thread);
    // Asked between the open at 250 and the read. If finding the size moved the file offset, the
    // read below would not return the ten bytes from 250, which are "qrstuvwxyz".
    ASSERT_EQ(sqli_file_size(sess.thread, &size), 0);
    EXPECT_EQ(size, 1000);
    _sqg_file(sess.thread);
    EXPECT_EQ(sess.d.sent_stream, msg().eot().sends(pattern(1000).substr(250, 10), 10).out);
    sqli_file_close(sess.thread);
}

} // namespace
