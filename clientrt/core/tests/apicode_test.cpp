// The DBAPICODE byte-translation file: both tables applied, what a missing, unopenable,
// foreign or short file records (SQLSTATE IX001), and a load that happens once.
#include "msg_fixture.h"

#include "core/text_helpers.h"
#include "sqlca.h"
#include "oslib/crt_vector.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A good file: the header, then table 1 (received text: byte c to 255 - c), then table 2
// (sent text: byte c to c + 1).
std::vector<unsigned char> good_file()
{
    std::vector<unsigned char> f = {'c', 'r', 't', 'c', '0', '0'};
    for (int c = 0; c < 256; ++c)
        f.push_back(static_cast<unsigned char>(255 - c));
    for (int c = 0; c < 256; ++c)
        f.push_back(static_cast<unsigned char>(c + 1));
    return f;
}

FILE *no_fopen(const char *, const char *) { return nullptr; }

class ApiCode : public msg_test::MsgFiles {
protected:
    void SetUp() override
    {
        MsgFiles::SetUp();
        env.unset("DBAPICODE");
    }
    void install_table(const std::vector<unsigned char> &bytes)
    {
        put("msg/en_us/04e4/xlat.tab", bytes);
        env.set("DBAPICODE", "xlat.tab");
    }
    static std::string to_client(const std::string &in, int32_t *rc)
    {
        std::string out(in.size() + 1, '#');
        *rc = apicode_to_client(in.data(), out.data(), static_cast<int32_t>(in.size()));
        return out;
    }
    static void expect_recorded(int32_t code)
    {
        EXPECT_EQ(*fnsqlcode(), code);
        EXPECT_EQ(fnsqlca()->sqlcode, code);
        EXPECT_STREQ(fnsqlstate(), "IX001");
    }
};

TEST_F(ApiCode, TablesTranslateBothWays)
{
    install_table(good_file());
    const std::string in("AZ\0\xFF", 4);
    int32_t rc = 0;
    std::string got = to_client(in, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got, std::string("\xBE\xA5\xFF\x00\x00", 5)) << "table 1, then the terminator";
    std::string sent(5, '#');
    EXPECT_EQ(apicode_to_server(in.data(), sent.data(), 4), 0);
    EXPECT_EQ(sent, std::string("B[\x01\x00\x00", 5)) << "table 2";
    EXPECT_EQ(*fnsqlcode(), 0);
}

TEST_F(ApiCode, BadFilesAreRecordedAndRetried)
{
    struct row {
        const char *why;
        bool install;
        size_t cut;             // 0: whole file
        int header_byte;        // -1: as built
        bool fail_open;
        int32_t code;
    };
    const row rows[] = {
        {"DBAPICODE unset", false, 0, -1, false, -461},
        {"another header", true, 0, 3, false, -33502},
        {"only the header", true, 6, -1, false, -33502},
        {"cut inside the second table", true, 6 + 256 + 100, -1, false, -33502},
        {"cut inside the header", true, 4, -1, false, -33502},
        {"cannot be opened", true, 0, -1, true, -33501},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        env.unset("DBAPICODE");
        if (r.install) {
            auto f = good_file();
            if (r.cut != 0)
                f.resize(r.cut);
            if (r.header_byte >= 0)
                f[static_cast<size_t>(r.header_byte)] = 'x';
            install_table(f);
        }
        if (r.fail_open)
            _velmcexp(CRTV_FOPEN, reinterpret_cast<void *>(&no_fopen), 0);
        int32_t rc = 0;
        to_client("a", &rc);
        EXPECT_EQ(rc, -1);
        expect_recorded(r.code);
        char out[2];
        EXPECT_EQ(apicode_to_server("a", out, 1), -1);
        expect_recorded(r.code);
        if (r.fail_open)
            _velmcexp(CRTV_FOPEN, reinterpret_cast<void *>(&std::fopen), 0);
    }
    // A name that no message directory holds.
    env.set("DBAPICODE", "nowhere.tab");
    int32_t rc = 0;
    to_client("a", &rc);
    EXPECT_EQ(rc, -1);
    expect_recorded(-461);
    // A failed load is tried again once the file is there.
    install_table(good_file());
    EXPECT_EQ(to_client("a", &rc).substr(0, 1), "\x9E");
    EXPECT_EQ(rc, 0);
}

TEST_F(ApiCode, LoadedOnceForEveryThread)
{
    install_table(good_file());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&wrong] {
            char out[4];
            for (int i = 0; i < 50; ++i)
                if (apicode_to_client("abc", out, 3) != 0 || out[0] != '\x9E')
                    ++wrong;
            clientrt_dll_main(RT_THREAD_DETACH);
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Loaded: a later change of the file or the setting does not reach the tables.
    install_table({'x'});
    int32_t rc = 0;
    EXPECT_EQ(to_client("a", &rc).substr(0, 1), "\x9E");
    EXPECT_EQ(rc, 0);
}

} // namespace
