// Message files: the index search, the directory search, the failure texts and the
// per-thread state, over files written byte by byte.
#include "msg_fixture.h"

#include "oslib/crt_vector.h"
#include "sqliapi.h"
#include "vlmmsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using msg_test::MsgFiles;
using msg_test::text;

// Numbers 1000..1000+n-1 (in runtime.iem by the range table), text "m<number>\n".
std::vector<text> numbered(int n, int first = 1000)
{
    // The index is written by build() in the order given, without sorting, so the list is made in
    // ascending order as an ordered index needs.
    std::vector<text> t;
    for (int i = 0; i < n; ++i)
        t.push_back({first + i, "m" + std::to_string(first + i) + "\n"});
    return t;
}

TEST_F(MsgFiles, EveryEntryIsFoundIncludingTheLastBlock)
{
    // 21 entries: the search reads blocks of eight, the last one clipped to five.
    install("runtime.iem", numbered(21));
    // Covers 1000 to 1020, which fill blocks of 8, 8 and 5 entries. rc starts at 1 so that the
    // zero expected below has to be written by the lookup.
    for (int n = 1000; n < 1021; ++n) {
        int32_t rc = 1;
        EXPECT_EQ(read(n, &rc), "m" + std::to_string(n) + "\n");
        EXPECT_EQ(rc, 0) << n;
    }
    // Found again out of the cached block, then in a new block.
    EXPECT_EQ(read(1020), "m1020\n");
    EXPECT_EQ(read(1000), "m1000\n");
    // Installed only now, because the next number is a miss and the reader then takes text 32766
    // from os.iem. Without this file the built-in wording would come back instead.
    install_os();
    int32_t rc = 0;
    EXPECT_EQ(read(1021, &rc), "No text for 1021\n");
    // Finding the substitute text does not turn the miss into a success: the code of the original
    // failure is kept.
    EXPECT_EQ(rc, MSG_ENOTFOUND);
}

TEST_F(MsgFiles, NegativeNumbersAreStoredAsThemselves)
{
    // Short entries keep the number in two bytes, so negative ones must be sign-extended when
    // read: -1232 taken as unsigned would be 64304 and never match. The order is ascending as
    // signed values.
    install("runtime.iem", {{-1232, "too small\n"}, {-1227, "cannot open\n"}, {1202, "press\n"}});
    EXPECT_EQ(read(-1232), "too small\n");
    EXPECT_EQ(read(-1227), "cannot open\n");
    EXPECT_EQ(read(1202), "press\n");
}

TEST_F(MsgFiles, LongEntriesAndTextsBeyond64Kilobytes)
{
    // The outer numbers do not fit in 16 signed bits, whose range is -32768 to 32767, so only long
    // entries can hold them. The list is ascending, as in any index.
    std::vector<text> t = {{-70000, "minus seventy thousand\n"}, {1500, "fifteen hundred\n"},
                           {70000, "seventy thousand\n"}, {2000000, "two million\n"}};
    // The 70000 filler bytes stand between index and texts, so every text offset is above 65535
    // and a 16-bit offset would lead into the filler.
    const std::string path = put("big.iem", msg_test::build(t, true, 70000));
    ASSERT_NE(_setmsgfile(path.c_str()), nullptr);
    for (const auto &m : t) {
        int32_t len = 0;
        char buf[64];
        EXPECT_EQ(rgetlmsg(m.number, buf, sizeof buf, &len), 0) << m.number;
        EXPECT_EQ(std::string(buf), m.body);
        // The reported length is that of the text alone, without the terminating NUL.
        EXPECT_EQ(len, static_cast<int32_t>(m.body.size()));
    }
    // A short-entry file may have its texts beyond 64 KB as well.
    const std::string shortp = put("short.iem", msg_test::build(numbered(3), false, 70000));
    // With three short entries the index ends at 4 + 3 * 8 = 28, so the texts start at 70028 and
    // m1002 lies at 70040. The offset field of a short entry must therefore be wider than 16 bits.
    ASSERT_NE(_setmsgfile(shortp.c_str()), nullptr);
    EXPECT_EQ(read(1002), "m1002\n");
}

TEST_F(MsgFiles, SmallBuffersGetTheCutTextAndTheLength)
{
    // The text is 11 bytes long, so 12 is the smallest buffer that takes it whole with its NUL.
    // Size 11 already loses the newline and reports MSG_ETOOSMALL.
    install("runtime.iem", {{1100, "0123456789\n"}});
    struct row {
        int32_t size;
        const char *want;
        int32_t rc;
    } rows[] = {{1, "", MSG_ETOOSMALL},         {5, "0123", MSG_ETOOSMALL},
                {11, "0123456789", MSG_ETOOSMALL}, {12, "0123456789\n", 0},
                {70000, "0123456789\n", 0},     {0, "", MSG_ETOOSMALL}};
    for (const auto &r : rows) {
        // Two bytes more than the size passed in: the '#' filling shows up in the comparison if
        // the reader does not terminate its text, and the last byte is NUL so that the comparison
        // still ends. For size 0 this leaves one '#' to check.
        std::vector<char> buf(static_cast<size_t>(r.size) + 2, '#');
        buf.back() = '\0';
        int32_t len = -1;
        EXPECT_EQ(rgetlmsg(1100, buf.data(), r.size, &len), r.rc) << "size " << r.size;
        // The length is that of the whole text even when the buffer took only part, so a caller
        // can learn the room it needs from a call that failed.
        EXPECT_EQ(len, 11) << "size " << r.size;
        if (r.size > 0) {
            EXPECT_STREQ(buf.data(), r.want) << "size " << r.size;
        } else {
            EXPECT_EQ(buf[0], '#') << "nothing is written without room";
        }
    }
    // A null buffer counts as no room whatever size is passed, and the length pointer may be null.
    EXPECT_EQ(rgetlmsg(1100, nullptr, 10, nullptr), MSG_ETOOSMALL);
}

TEST_F(MsgFiles, SetmsgfileMakesOneFileTheSourceOfEveryMessage)
{
    // Number 1100 is in both files with different texts, so each read below tells which file was
    // used.
    install("runtime.iem", {{1100, "from the table\n"}});
    const std::string own = put("own/mine.iem", msg_test::build({{5, "five\n"}, {1100, "mine\n"},
                                                                 {30000, "big\n"}}, false));
    EXPECT_EQ(read(1100), "from the table\n");
    char *kept = _setmsgfile(own.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept), own);
    // The thread has just read 1100 from runtime.iem, so the new setting must also displace the
    // file and index block that lookup left behind.
    EXPECT_EQ(read(1100), "mine\n");
    EXPECT_EQ(read(5), "five\n") << "numbers of any range";
    EXPECT_EQ(read(30000), "big\n");

    // Refused: the setting stays.
    const std::string too_long(264, 'x');
    // At 264 bytes the path is one over the limit. A refusal returns null and leaves the earlier
    // file in force, as the read after it shows.
    EXPECT_EQ(_setmsgfile(too_long.c_str()), nullptr);
    EXPECT_EQ(_setmsgfile(nullptr), nullptr);
    EXPECT_EQ(read(1100), "mine\n");
    // One slash and 262 letters make 263 bytes, the longest path taken. No such file was written,
    // so the call accepts a path without needing the file to exist.
    const std::string longest = "/" + std::string(262, 'y');
    EXPECT_NE(_setmsgfile(longest.c_str()), nullptr) << "263 bytes fit";

    // Ends the setting and goes back to choosing the file by number. The result is non-null, which
    // tells it from a refusal.
    ASSERT_NE(_setmsgfile(""), nullptr);
    EXPECT_EQ(read(1100), "from the table\n");

    // The setting belongs to the thread.
    ASSERT_NE(_setmsgfile(own.c_str()), nullptr);
    // A new thread starts without a setting, so it reads runtime.iem while this thread is still
    // set to its own file.
    std::string other;
    std::thread([&] { other = read(1100); }).join();
    EXPECT_EQ(other, "from the table\n");
}

TEST_F(MsgFiles, DamagedFilesGiveTheirErrorsAndNeverReadOutsideTheFile)
{
    // Twelve entries, 1000 to 1011: the index takes bytes 4 to 99 and the six-byte texts follow
    // from 100 to 171. The rows below are offsets into this layout, so changing the count or the
    // texts moves them all.
    const auto good = msg_test::build(numbered(12), false);
    auto header = [](uint16_t magic, uint16_t count) {
        std::vector<unsigned char> b(4);
        msgf_put(b.data(), magic, 2);
        msgf_put(b.data() + 2, count, 2);
        return b;
    };
    // Takes the bytes by value and returns the changed copy, so good stays intact for the next
    // row.
    auto with = [&](std::vector<unsigned char> b, size_t at, uint32_t v, int width) {
        msgf_put(b.data() + at, v, width);
        return b;
    };
    auto cut = [](std::vector<unsigned char> b, size_t n) {
        b.resize(n);
        return b;
    };
    // The first byte after the index, 4 + 96 = 100.
    const size_t index_end = 4 + 12 * 8;
    // In a short entry the length is at byte 2 and the text offset at byte 4. For 1005, entry 5,
    // the offset field is thus at 4 + 40 + 4 = 48; for 1011, entry 11, the length field is at 4 +
    // 88 + 2 = 94. A number is chosen for each row so that its lookup runs into the damage.
    struct row {
        const char *what;
        std::vector<unsigned char> bytes;
        int32_t number;
        int32_t rc;
    } rows[] = {
        {"empty file", {}, 1000, MSG_EMAGIC},
        {"shorter than the header", {0xFE, 0x68, 0x00}, 1000, MSG_EMAGIC},
        {"another magic", with(good, 0, 0x1234, 2), 1000, MSG_EMAGIC},
        {"magic of the other byte order", with(good, 0, 0x68FE, 2), 1000, MSG_EMAGIC},
        {"no entries", header(MSGF_MAGIC_SHORT, 0), 1000, MSG_ENOTFOUND},
        {"index cut in its first block", cut(good, 4 + 3 * 8 + 5), 1000, MSG_ESHORT},
        {"index cut short of its end", cut(good, 4 + 10 * 8), 1011, MSG_ESHORT},
        {"count beyond the index", with(cut(good, index_end), 2, 400, 2), 1011, MSG_ESHORT},
        {"text offset beyond the file", with(good, 4 + 5 * 8 + 4, 0x00100000, 4), 1005, MSG_ESHORT},
        {"text length beyond the file", with(good, 4 + 11 * 8 + 2, 0xFFFF, 2), 1011, MSG_ESHORT},
        {"file cut inside the last text", cut(good, good.size() - 2), 1011, MSG_ESHORT},
    };
    // Every row reuses the same path, so the file is written and set again each time: the result
    // must come from this row's bytes and not from a descriptor or index block kept from the row
    // before.
    for (const auto &r : rows) {
        const std::string p = put("bad.iem", r.bytes);
        ASSERT_NE(_setmsgfile(p.c_str()), nullptr);
        int32_t rc = 0;
        const std::string got = read(r.number, &rc);
        EXPECT_EQ(rc, r.rc) << r.what;
        // The fallback text lives in the same damaged file: the built-in one is used.
        EXPECT_EQ(got, "Unknown error message number '" + std::to_string(r.number) + "'\n")
            << r.what;
    }
    // The cut at byte 170 goes through the text of 1011, which spans 166 to 171. The text of 1003
    // spans 118 to 123 and is whole, so damage is judged per lookup and not for the file at once.
    ASSERT_NE(_setmsgfile(put("bad.iem", cut(good, good.size() - 2)).c_str()), nullptr);
    EXPECT_EQ(read(1003), "m1003\n") << "entries before the damage stay readable";
}

TEST_F(MsgFiles, MissingFilesAndNumbersExplainThemselves)
{
    // The steps build on each other: first no files, then os.iem, then runtime.iem. Moving an
    // install changes which fallback the later reads get.
    int32_t rc = 0;
    // Nothing installed: the built-in texts.
    EXPECT_EQ(read(1100, &rc), "Cannot open file 'runtime.iem'\n");
    EXPECT_EQ(rc, MSG_ENOOPEN);
    // 32766 is itself a number of os.iem, so asking for it directly reports that file as the one
    // that cannot be opened.
    EXPECT_EQ(read(32766, &rc), "Cannot open file 'os.iem'\n");
    EXPECT_EQ(rc, MSG_ENOOPEN);
    // Reporting this failure would need text 32765 again, so the reader stops here with an empty
    // text and -1 in place of MSG_ENOOPEN.
    EXPECT_EQ(read(32765, &rc), "") << "the cannot-open text itself cannot be opened";
    EXPECT_EQ(rc, -1);

    // With the reader's own texts installed they are taken from os.iem.
    install_os();
    EXPECT_EQ(read(1100, &rc), "No file 'runtime.iem' here\n");
    EXPECT_EQ(rc, MSG_ENOOPEN);
    install("runtime.iem", {{1100, "here\n"}});
    EXPECT_EQ(read(1101, &rc), "No text for 1101\n");
    EXPECT_EQ(rc, MSG_ENOTFOUND);
    // The sign is kept in the substituted text, and a negative number is looked up in runtime.iem
    // too.
    EXPECT_EQ(read(-1101, &rc), "No text for -1101\n");
    EXPECT_EQ(read(1100, &rc), "here\n");
    EXPECT_EQ(rc, 0);

    // The substituted text is cut like any other, and never read as a format.
    install("os.iem", {{32766, "%s %x %n %d%%\n"}});
    // Only %d is replaced, by plain substitution; the other conversions stay as they are. A size
    // of 12 leaves 11 characters: nine up to the blank before the number, then the first two
    // digits of 1101. The code is that of the miss, not MSG_ETOOSMALL.
    EXPECT_EQ(read(1101, &rc, 12), "%s %x %n 11");
    EXPECT_EQ(rc, MSG_ENOTFOUND);
    // 32766 missing from its file: the built-in template.
    install("os.iem", {{32765, "x\n"}});
    EXPECT_EQ(read(1101), "Unknown error message number '1101'\n");
}

TEST_F(MsgFiles, NoPathForAnOverlongInstallationDirectory)
{
    // The directory need not exist, because the lookup fails while the path is being composed. The
    // path of os.iem is too long as well, so the text is the built-in one.
    const std::string deep = base.string() + "/" + std::string(220, 'd');
    env.set("VELMORTADIR", deep.c_str());
    int32_t rc = 0;
    EXPECT_EQ(read(1100, &rc), "Unknown error message number '1100'\n");
    EXPECT_EQ(rc, MSG_ENOPATH);
    // Null means that no path could be composed. A file that is merely not found gives an empty
    // string, as the last row of the search order test shows.
    EXPECT_EQ(rmsgfname("runtime.iem"), nullptr);
}

TEST_F(MsgFiles, TheDirectorySearchOrder)
{
    const std::string b = base.string();
    // Most rows install the file in the expected directory and also in ones searched later, so a
    // change of order shows as a wrong path. The message directory is the locale in lower case
    // with its code set in hexadecimal: de_DE.1252 gives msg/de_de/04e4, since 0x04e4 is 1252.
    struct row {
        const char *what;
        std::vector<const char *> dirs;   // where runtime.iem is installed
        const char *dblang;
        const char *client_locale;
        std::string found;                // relative to base, "" none
    } rows[] = {
        {"msg/<DBLANG>", {"msg/fr_fr", "fr_fr", "msg/en_us/04e4"}, "fr_fr", nullptr,
         "msg/fr_fr/runtime.iem"},
        {"<DBLANG> itself", {"fr_fr", "msg/en_us/04e4"}, "fr_fr", nullptr, "fr_fr/runtime.iem"},
        {"message directory of DBLANG", {"msg/de_de/04e4", "msg/en_us/04e4"}, "de_DE.1252",
         nullptr, "msg/de_de/04e4/runtime.iem"},
        {"message directory of CLIENT_LOCALE", {"msg/de_de/04e4", "msg/en_us/04e4"}, nullptr,
         "de_DE.1252", "msg/de_de/04e4/runtime.iem"},
        {"CLIENT_LOCALE itself", {"msg/de_DE.1252", "msg/en_us/04e4"}, nullptr, "de_DE.1252",
         "msg/de_DE.1252/runtime.iem"},
        {"the default directory, found whatever its case", {"msg/en_us/04e4", "msg"}, nullptr,
         nullptr, "msg/en_us/04e4/runtime.iem"},
        {"en_US.1252", {"msg/en_US.1252", "msg"}, nullptr, nullptr, "msg/en_US.1252/runtime.iem"},
        {"msg", {"msg", "msg/english"}, nullptr, nullptr, "msg/runtime.iem"},
        {"english", {"msg/english"}, "xx_yy", nullptr, "msg/english/runtime.iem"},
        {"nowhere", {"elsewhere"}, nullptr, nullptr, ""},
    };
    for (const auto &r : rows) {
        // Removes the locale link made by SetUp along with the files of the row before; the link's
        // target is left alone. This works because SetUp has already bound the locale.
        msg_test::fs::remove_all(base);
        for (const char *d : r.dirs)
            put(std::string(d) + "/runtime.iem", msg_test::build({{1100, "x\n"}}, false));
        // Unset explicitly when the row has no value, or the value of an earlier row would still
        // steer the search.
        if (r.dblang != nullptr)
            env.set("DBLANG", r.dblang);
        else
            env.unset("DBLANG");
        if (r.client_locale != nullptr)
            env.set("CLIENT_LOCALE", r.client_locale);
        else
            env.unset("CLIENT_LOCALE");
        // The language value is remembered once read, so it has to be dropped after each change of
        // the environment.
        msg_language_forget();
        std::string want = r.found.empty() ? "" : b + "/" + r.found;
        std::string got;
        // The thread's base directory and file are its own: each row on a fresh thread.
        std::thread([&] {
            // A null result is given a text of its own, so that it cannot pass for the empty
            // string expected when the file is nowhere.
            const char *p = rmsgfname("runtime.iem");
            got = p != nullptr ? p : "(null)";
        }).join();
        EXPECT_EQ(got, want) << r.what;
    }
}

TEST_F(MsgFiles, TheLanguageValueFallsBackToLangOnlyUnderDbnls)
{
    // Both directories hold the file, so the path found depends only on whether LANG was
    // consulted.
    put("msg/it_it/runtime.iem", msg_test::build({{1100, "x\n"}}, false));
    put("msg/en_us/04e4/runtime.iem", msg_test::build({{1100, "x\n"}}, false));
    const std::string b = base.string();
    // Just 1 and 2 let LANG count. The value 11 does not, so the whole value matters and not its
    // first character.
    struct row {
        const char *dbnls;
        std::string found;
    } rows[] = {{nullptr, "msg/en_us/04e4"}, {"0", "msg/en_us/04e4"}, {"1", "msg/it_it"},
                {"2", "msg/it_it"}, {"11", "msg/en_us/04e4"}};
    env.set("LANG", "it_it");
    for (const auto &r : rows) {
        if (r.dbnls != nullptr)
            env.set("DBNLS", r.dbnls);
        else
            env.unset("DBNLS");
        msg_language_forget();
        std::string got;
        // Assigning to the string needs a non-null result, which holds here because the default
        // directory has the file in every row.
        std::thread([&] { got = rmsgfname("runtime.iem"); }).join();
        EXPECT_EQ(got, b + "/" + r.found + "/runtime.iem") << (r.dbnls ? r.dbnls : "unset");
    }
    env.unset("LANG");
}

TEST_F(MsgFiles, AFailedLookupIsRetriedInTheDefaultLocaleUnlessDblangIsIt)
{
    // Number 1100 is only in the default directory, while 1200 is in all three files with a
    // different text in each, so the text tells which file answered.
    install("runtime.iem", {{1100, "default\n"}, {1200, "both\n"}});
    put("msg/xx/runtime.iem", msg_test::build({{1200, "xx\n"}}, false));
    put("msg/en_US.CP1252/runtime.iem", msg_test::build({{1200, "cp\n"}}, false));
    install_os();
    // With xx, 1100 is missing from msg/xx and the second try finds it in the default directory.
    // en_US.CP1252 already names the default locale, so there is no second try and 1100 is a miss
    // although the default directory has it.
    struct row {
        const char *dblang;
        int32_t number;
        const char *want;
        int32_t rc;
    } rows[] = {
        {"xx", 1200, "xx\n", 0},
        {"xx", 1100, "default\n", 0},
        {"en_US.CP1252", 1200, "cp\n", 0},
        {"en_US.CP1252", 1100, "No text for 1100\n", MSG_ENOTFOUND},
    };
    for (const auto &r : rows) {
        env.set("DBLANG", r.dblang);
        msg_language_forget();
        int32_t rc = 1;
        std::string got;
        // The new thread has no directory or open file from the row before. join() must come
        // before got and rc are read, since the thread writes both by reference.
        std::thread([&] { got = read(r.number, &rc); }).join();
        EXPECT_EQ(got, r.want) << r.dblang << " " << r.number;
        EXPECT_EQ(rc, r.rc) << r.dblang << " " << r.number;
    }
}

TEST_F(MsgFiles, TheFileStaysOpenUnlessVlmFreeFdIsSet)
{
    install("runtime.iem", numbered(3));
    // The calling thread's own block, looked at directly because open or closed cannot be told
    // from the texts. A msg_fd of -1 means that no file is open.
    gentcb *g = static_cast<gentcb *>(CheckGenInit());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(read(1001), "m1001\n");
    EXPECT_NE(g->msg_fd, -1);
    EXPECT_STREQ(g->msg_curfile, "runtime.iem");
    // Set between two lookups of one thread, and the next lookup already obeys it, closing the
    // descriptor that the first one had left open.
    env.set("VLM_FREE_FD", "");
    EXPECT_EQ(read(1002), "m1002\n");
    EXPECT_EQ(g->msg_fd, -1);
    EXPECT_EQ(read(1000), "m1000\n");
    EXPECT_EQ(g->msg_fd, -1);
}

// Whichever file of a lookup will not open, the lookup gives its text from a file that did
// or says it cannot open its file, and the next lookup opens its file again: a failed open
// leaves no descriptor behind (each lookup closes its file).
TEST_F(MsgFiles, AFileThatWillNotOpenIsReportedAndOpenedAgainNextTime)
{
    install("runtime.iem", numbered(3));
    install_os();
    // With each lookup closing its file, the descriptor count before and after a lookup can be
    // compared for equality.
    env.set("VLM_FREE_FD", "");
    // The directory iterator has a descriptor of its own, which is counted too. It is there in
    // every count alike, so equal counts still mean that nothing was left open.
    auto descriptors = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    kit_test::sweep(kit_test::file_open(), [&](kit_test::fault_shot &shot) {
        const size_t before = descriptors();
        int32_t rc = 0;
        // Armed around the lookup alone, so that the fault cannot hit the opens made by
        // descriptors().
        shot.arm();
        const std::string got = read(1001, &rc);
        shot.disarm();
        // A lookup may succeed although an open failed, by way of another try. It must then give
        // the right text; otherwise the code has to be MSG_ENOOPEN.
        if (!shot.fired() || rc == 0) {
            EXPECT_EQ(got, "m1001\n");
        } else {
            EXPECT_EQ(rc, MSG_ENOOPEN) << got;
        }
        EXPECT_EQ(read(1001, &rc), "m1001\n");
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(descriptors(), before);
    });
}

TEST_F(MsgFiles, RseekmsgGivesAStreamOfItsOwnAtTheText)
{
    install("runtime.iem", numbered(10));
    FILE *f = nullptr;
    ASSERT_EQ(rseekmsg(1007, &f), 0);
    ASSERT_NE(f, nullptr);
    char line[32] = {};
    // The texts lie back to back in the file, so it is the newline ending m1007 that stops fgets;
    // without it the line would run on into m1008.
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "m1007\n");
    // The stream belongs to the caller, who has to close it.
    std::fclose(f);
    EXPECT_EQ(read(1003), "m1003\n") << "the thread's own descriptor is untouched";
    EXPECT_EQ(rseekmsg(1500, &f), MSG_ENOTFOUND);
    EXPECT_EQ(rseekmsg(1001, nullptr), MSG_ENOOPEN);
}

TEST_F(MsgFiles, MmsgtextReadsOnlyForANewNumber)
{
    // All the texts in both versions of this file are six bytes long, so they stay at offsets 20
    // and 26. An index entry kept from the first version therefore still points at the right place
    // in the second.
    const std::string p = install("runtime.iem", {{1100, "first\n"}, {1101, "other\n"}});
    char *t = mmsgtext(1100);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "first\n");
    // The file changes under the same layout; the cached text stays for the same number.
    install("runtime.iem", {{1100, "again\n"}, {1101, "later\n"}});
    EXPECT_EQ(mmsgtext(1100), t);
    EXPECT_STREQ(t, "first\n");
    // One text is kept at a time: asking for 1101 replaces 1100, so the next call for 1100 reads
    // the file again and sees the new wording.
    EXPECT_STREQ(mmsgtext(1101), "later\n");
    EXPECT_STREQ(mmsgtext(1100), "again\n");
    const std::string own = put("own.iem", msg_test::build({{1100, "own\n"}}, false));
    ASSERT_NE(_setmsgfile(own.c_str()), nullptr);
    EXPECT_STREQ(mmsgtext(1100), "own\n") << "a new message file is read again";
    // The stored text is 301 bytes with its newline, and mmsgtext gives back the first 159
    // characters. The cut is silent, as the function returns no code.
    std::string cut(300, 'z');
    const std::string longp = put("long.iem", msg_test::build({{1100, cut + "\n"}}, false));
    ASSERT_NE(_setmsgfile(longp.c_str()), nullptr);
    EXPECT_EQ(std::string(mmsgtext(1100)), std::string(159, 'z'));
}

TEST_F(MsgFiles, TheStateFollowsItsThreadAndIsFreedWithIt)
{
    // The thread fills its lookup state, its file setting and its mmsgtext buffer, then detaches
    // before it ends. Anything not freed by the detach would show in the allocation count that
    // TearDown checks.
    install("runtime.iem", numbered(5));
    std::thread([&] {
        EXPECT_EQ(read(1004), "m1004\n");
        EXPECT_NE(_setmsgfile(""), nullptr);
        EXPECT_NE(mmsgtext(1001), nullptr);
        clientrt_dll_main(RT_THREAD_DETACH);
    }).join();
    EXPECT_EQ(read(1002), "m1002\n");
}

TEST_F(MsgFiles, AllocationFailuresGiveNoThreadBlockAndLeakNothing)
{
    install("runtime.iem", numbered(2));
    // The blocks made by CheckAlltcbInit are in place before the fault is armed, here and in each
    // thread, so the failures fall on what rgetmsg itself allocates.
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    const int runs = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        std::thread([&] {
            ASSERT_NE(CheckAlltcbInit(), nullptr);
            shot.arm();
            char buf[16];
            int32_t rc = rgetmsg(1001, buf, sizeof buf);
            shot.disarm();
            // A failed allocation must come back as MSG_ENOTCB. The same thread then repeats the
            // call without a fault and has to succeed, so a failure may not leave half-made state
            // behind.
            EXPECT_EQ(rc, shot.fired() ? MSG_ENOTCB : 0);
            EXPECT_EQ(rgetmsg(1001, buf, sizeof buf), 0);
            EXPECT_STREQ(buf, "m1001\n");
            clientrt_dll_main(RT_THREAD_DETACH);
        }).join();
    });
    EXPECT_GE(runs, 3) << "the thread's blocks";
}

// The message files the build installs hold the texts that the runtime quotes.
TEST(InstalledMessages, QuotedTextsAreThere)
{
    // This test does not use the fixture, so it attaches and detaches the runtime itself, with
    // VELMORTADIR set before the attach. The build directory is required here, while the fixture
    // can do without it.
    const char *build = std::getenv("KIT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    kit_test::env_guard env;
    env.set("VELMORTADIR", build);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // The templates 32766 and 32765 are compared with their conversions still in them, because a
    // direct lookup returns the stored text unfilled.
    struct row {
        int32_t number;
        const char *text;
    } rows[] = {
        {32766, "Unknown error message number '%d'\n"},
        {32765, "Cannot open file '%s'\n"},
        {1202, "Press RETURN to continue.\n"},
        {1203, "Cannot open message file.  Check VELMORTADIR and DBLANG.\n"},
        {1204, "The type of your terminal is unknown to the system.\n"},
        {-1211, "Out of memory.\n"},
        {-1212, "Date conversion format must contain a month, day, and year component.\n"},
        {-23101, "Unable to load locale categories.\n"},
        {-23102, "Memory allocation failed during locale processing.\n"},
        {-23104, "Error opening required code-set conversion object file.\n"},
        {-23108, "An error occurred during locale structure creation.\n"},
        {-23110, "An error occurred during environment variable processing.\n"},
        {-23111, "Internal error.  Illegal argument for locale initialization.\n"},
        {-23115, "Code sets of the locale categories are not the same.\n"},
    };
    for (const auto &r : rows) {
        char buf[256];
        EXPECT_EQ(rgetmsg(r.number, buf, sizeof buf), 0) << r.number;
        EXPECT_STREQ(buf, r.text);
    }
    // Every error number of the message-file reader has a text of its own.
    for (int32_t n = -1232; n <= -1227; ++n) {
        // Only the code is checked: a substitute text would come with a nonzero one, and so would
        // a text too long for the 256 bytes.
        char buf[256];
        EXPECT_EQ(rgetmsg(n, buf, sizeof buf), 0) << n;
    }
    clientrt_dll_main(RT_PROCESS_DETACH);
    env.unset("VELMORTADIR");
}

} // namespace
