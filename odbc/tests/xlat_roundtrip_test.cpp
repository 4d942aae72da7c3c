// The stand-in translation library loaded through the wide driver's binding by its default
// name, with the build tree as VELMORTADIR: texts of four database code sets both ways
// between UTF-16 and the code set, pieces that end inside a character, output buffers one
// unit short, and the characters that must fail rather than be replaced.
#include "xlat_conn.h"
#include "wide_text.h"

#include <thread>

namespace {

using xlat_test::connection;

std::string unhex(const char *hex)
{
    std::string out;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// UTF-16 bytes of a UTF-8 text.
std::string utf16_of(const std::string &utf8)
{
    std::vector<SQLWCHAR> w(utf8.size() + 1);
    int32_t units = 0;
    EXPECT_TRUE(cli_utf8_to_utf16(utf8.c_str(), w.data(), w.size(), &units));
    return std::string(reinterpret_cast<const char *>(w.data()), static_cast<size_t>(units) * 2);
}

struct text_row {
    const char *db_locale;
    const char *utf8;    // the text, hexadecimal
    const char *dsn;     // the same in the database's code set
    size_t split_at;     // a byte of the database text inside a character (0: none)
};

const text_row rows[] = {
    {"en_US.CP1252", "436166c3a920e282ac3520e2809320e2809c71e2809d", "436166e9208035209620937194", 0},
    {"en_US.819", "4772c3bcc39f6520c2b1c2bd20c3bf", "4772fcdf6520b1bd20ff", 0},
    {"en_US.utf8", "5a6fc3ab20f09f988020f09d849e20e697a5e69cac", "5a6fc3ab20f09f988020f09d849e20e697a5e69cac", 6},
    {"ja_JP.ujis", "e69db1e4baac20e382abe3838a20efbdb62061626320e4b882", "c5ecb5fe20a5aba5ca208eb620616263208fb0a1", 18},
};

// The stand-in by its default name, a UTF-8 client and the database's locale.
struct loaded_connection : connection {
    explicit loaded_connection(const char *db_locale, bool set_env = true) : connection(set_env)
    {
        EXPECT_EQ(load("", "en_US.utf8", db_locale), 0);
        EXPECT_NE(dbc->xlat.module, nullptr);
    }
};

using wrapper = int32_t (*)(cli_dbc *, const void *, int32_t *, void *, int32_t *);

// Converts the whole text, piece by piece: each call gets the next `piece` input bytes after
// the tail the call before left (a character cut at the piece end) and an output of `room`
// bytes.
std::string convert_all(cli_dbc *dbc, wrapper fn, const std::string &in, size_t piece, int32_t room, bool terminated)
{
    std::string out;
    size_t at = 0;
    size_t carried = 0;
    while (at < in.size()) {
        const size_t n = std::min(carried + piece, in.size() - at);
        int32_t in_len = static_cast<int32_t>(n), out_len = room;
        std::vector<char> buf(static_cast<size_t>(room) + 2);
        const int32_t rc = fn(dbc, in.data() + at, &in_len, buf.data(), &out_len);
        EXPECT_TRUE(rc == 0 || rc == CLI_XLAT_SPLIT_CHAR || rc == CLI_XLAT_FULL) << rc;
        if (rc != 0 && rc != CLI_XLAT_SPLIT_CHAR && rc != CLI_XLAT_FULL)
            return out;
        if (terminated) {
            EXPECT_EQ(buf[static_cast<size_t>(out_len)], 0);
        }
        if (in_len == 0 && out_len == 0 && n == in.size() - at)
            return out + "<stuck>";
        out.append(buf.data(), static_cast<size_t>(out_len));
        at += static_cast<size_t>(in_len);
        carried = n - static_cast<size_t>(in_len);
    }
    return out;
}

TEST(XlatRoundTrip, WideAndDatabaseCodeSets)
{
    for (const text_row &r : rows) {
        SCOPED_TRACE(r.db_locale);
        loaded_connection c(r.db_locale);
        const std::string wide = utf16_of(unhex(r.utf8));
        const std::string dsn = unhex(r.dsn);
        // Whole texts both ways.
        EXPECT_EQ(convert_all(c.dbc, cli_wide_to_dsn, wide, wide.size(), 256, false), dsn);
        EXPECT_EQ(convert_all(c.dbc, cli_dsn_to_wide, dsn, dsn.size(), 256, true), wide);
        // The client's UTF-8 text to the database and back.
        EXPECT_EQ(convert_all(c.dbc, cli_narrow_to_dsn, unhex(r.utf8), 64, 256, false), dsn);
        EXPECT_EQ(convert_all(c.dbc, cli_dsn_to_narrow, dsn, 64, 256, true), unhex(r.utf8));
        // Pieces of every length up to 7 bytes: a character cut at a piece end waits for
        // the next one, and wide output buffers of one and two characters.
        for (size_t piece = 1; piece <= 7; ++piece) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(convert_all(c.dbc, cli_dsn_to_wide, dsn, piece, 256, true), wide);
            EXPECT_EQ(convert_all(c.dbc, cli_wide_to_dsn, wide, piece, 256, false), dsn);
        }
        EXPECT_EQ(convert_all(c.dbc, cli_dsn_to_wide, dsn, dsn.size(), 6, true), wide);
        EXPECT_EQ(convert_all(c.dbc, cli_wide_to_dsn, wide, wide.size(), 4, false), dsn);
        if (r.split_at != 0) {
            int32_t in_len = static_cast<int32_t>(r.split_at), out_len = 256;
            char buf[260];
            EXPECT_EQ(cli_dsn_to_wide(c.dbc, dsn.data(), &in_len, buf, &out_len), CLI_XLAT_SPLIT_CHAR);
            EXPECT_LT(in_len, static_cast<int32_t>(r.split_at));
        }
    }
}

TEST(XlatRoundTrip, OutputOneUnitShort)
{
    loaded_connection c("en_US.utf8");
    const std::string dsn = unhex("41c3a9f09f9880");   // "A", e-acute, a character past the first plane
    // Room for the whole text (4 units) and its terminator, less one unit: the pair does
    // not fit and is not cut.
    int32_t in_len = static_cast<int32_t>(dsn.size()), out_len = 8;
    char buf[16];
    EXPECT_EQ(cli_dsn_to_wide(c.dbc, dsn.data(), &in_len, buf, &out_len), CLI_XLAT_FULL);
    EXPECT_EQ(in_len, 3);
    EXPECT_EQ(out_len, 4);
    out_len = 10;
    in_len = static_cast<int32_t>(dsn.size());
    EXPECT_EQ(cli_dsn_to_wide(c.dbc, dsn.data(), &in_len, buf, &out_len), 0);
    EXPECT_EQ(out_len, 8);
}

TEST(XlatRoundTrip, FailuresAreNeverReplaced)
{
    struct row {
        const char *what;
        const char *db_locale;
        bool from_wide;
        std::string input;
        int32_t rc;
        int32_t consumed;
    };
    const std::string high = std::string("\x3D\xD8", 2), low = std::string("\x00\xDE", 2);
    const row rows[] = {
        {"an unpaired high surrogate", "en_US.utf8", true, utf16_of("ab") + high + utf16_of("c"), CLI_XLAT_BAD_CHAR, 4},
        {"a lone low surrogate", "en_US.utf8", true, utf16_of("a") + low, CLI_XLAT_BAD_CHAR, 2},
        {"a pair cut at the piece end", "en_US.utf8", true, utf16_of("a") + high, CLI_XLAT_SPLIT_CHAR, 2},
        {"an odd byte at the end", "en_US.utf8", true, utf16_of("a") + "b", CLI_XLAT_SPLIT_CHAR, 2},
        {"past the first plane into CP1252", "en_US.CP1252", true, utf16_of(unhex("41f09f9880")), CLI_XLAT_BAD_CHAR, 2},
        {"a character 819 lacks", "en_US.819", true, utf16_of(unhex("41e282ac")), CLI_XLAT_BAD_CHAR, 2},
        {"a CP1252 byte of no character", "en_US.CP1252", false, "A\x81", CLI_XLAT_BAD_CHAR, 1},
        {"an invalid UTF-8 byte", "en_US.utf8", false, "A\xC0\x80", CLI_XLAT_BAD_CHAR, 1},
        {"an encoded surrogate", "en_US.utf8", false, "A\xED\xA0\x80", CLI_XLAT_BAD_CHAR, 1},
        {"EUC-JP cut after its lead byte", "ja_JP.ujis", false, "A\xC5", CLI_XLAT_SPLIT_CHAR, 1},
        {"EUC-JP with a bad second byte", "ja_JP.ujis", false, "A\xC5\x20", CLI_XLAT_BAD_CHAR, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        loaded_connection c(r.db_locale);
        int32_t in_len = static_cast<int32_t>(r.input.size()), out_len = 64;
        char buf[64];
        const int32_t rc = r.from_wide ? cli_wide_to_dsn(c.dbc, r.input.data(), &in_len, buf, &out_len)
                                       : cli_dsn_to_wide(c.dbc, r.input.data(), &in_len, buf, &out_len);
        EXPECT_EQ(rc, r.rc);
        EXPECT_EQ(in_len, r.consumed);
    }
}

// Connections of several threads load, use and unload the same options at once: one
// connection's unload never takes the tables another converts with.
TEST(XlatRoundTrip, ConnectionsOfSeveralThreads)
{
    kit_test::env_guard vars;
    vars.set("VELMORTADIR", XLAT_BUILD_DIR);
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            const text_row &r = rows[t % 2 == 0 ? 0 : 3];
            const std::string wide = utf16_of(unhex(r.utf8));
            const std::string dsn = unhex(r.dsn);
            for (int round = 0; round < 10; ++round) {
                loaded_connection c(r.db_locale, false);
                if (convert_all(c.dbc, cli_dsn_to_wide, dsn, 5, 256, true) != wide ||
                    convert_all(c.dbc, cli_wide_to_dsn, wide, 7, 256, false) != dsn)
                    ++bad[static_cast<size_t>(t)];
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

TEST(XlatRoundTrip, UnicodeToClient)
{
    connection c;
    ASSERT_EQ(c.load("", "en_US.CP1252", "en_US.utf8"), 0);
    const std::string wide = utf16_of(unhex("436166c3a920e282ac"));
    int32_t in_len = static_cast<int32_t>(wide.size()), out_len = 16;
    char buf[16];
    EXPECT_EQ(cli_wide_to_client(c.dbc, wide.data(), &in_len, buf, &out_len), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(out_len)), unhex("436166e92080"));
}

} // namespace
