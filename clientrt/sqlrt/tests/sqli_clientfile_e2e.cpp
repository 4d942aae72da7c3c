// Client files against the stand-in server: its client-file statement reads one file of the
// client through SQ_FILE and writes the bytes back into another, inside the folder the test
// names to the server; the copy is compared with the original.
#include "standin_fixture.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using standin_test::run;
using standin_test::sqlcode;
namespace fs = std::filesystem;

class ClientFileE2e : public standin_test::fixture {
protected:
    void start_with_files()
    {
        files = scratch.str();
        start({"--client-files", files});
        ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    }
    void TearDown() override
    {
        if (sqli_cur_conn(rt_check_sqli()) != nullptr) {
            EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
        }
        fixture::TearDown();
    }
    kit_test::scratch_dir scratch{"clientfiles"};
    std::string files;
};

TEST_F(ClientFileE2e, ReadAndWriteRoundTrip)
{
    start_with_files();
    struct copy_case {
        const char *what;
        size_t bytes;
    };
    for (const copy_case &c : {copy_case{"an empty file", 0}, copy_case{"one odd byte", 1},
                               copy_case{"many chunks and an odd tail", 100001}}) {
        SCOPED_TRACE(c.what);
        std::string data(c.bytes, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 131 + 7) & 0xff);
        std::ofstream(files + "/src", std::ios::binary) << data;
        std::ofstream(files + "/dst", std::ios::binary) << "old content, longer than some copies";
        EXPECT_EQ(run("copy client file src to dst"), 0) << sqlcode();
        EXPECT_EQ(kit_test::slurp(files + "/dst"), data);
    }
    EXPECT_EQ(rt_check_sqli()->cfile_fd, -1) << "the transfer's file is closed";
}

TEST_F(ClientFileE2e, AMissingFileIsTheStatementsError)
{
    start_with_files();
    EXPECT_EQ(run("copy client file nothing_here to dst"), -242);
    EXPECT_NE(log().find("client-file copy of 0 bytes"), std::string::npos);
    EXPECT_FALSE(fs::exists(files + "/dst"));
    EXPECT_EQ(run("create table after (a integer)"), 0) << "the session goes on: " << sqlcode();
}

} // namespace
