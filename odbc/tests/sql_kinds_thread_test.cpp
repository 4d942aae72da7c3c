// Two threads classifying their first statements at the same time build the statement-kind
// word table once.
#include "sql/sqlxlat.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Starts two threads whose first cli_stmt_classify calls overlap on separate statements of one
// connection, then checks the kinds they got and the process-wide build count, which has to go
// from 0 to 1.
int32_t cli_stmt_kind_table_builds();

namespace {

TEST(SqlKinds, TwoThreadsBuildTheWordTableOnce)
{
    ASSERT_EQ(cli_stmt_kind_table_builds(), 0) << "the first classification of the process";
    stmt_fixture f;
    cli_stmt second{};
    second.h = f.stmt.h;
    second.dbc = f.dbc();
    std::atomic<int> ready{0};
    int16_t kinds[2] = {0, 0};
    int32_t rcs[2] = {-1, -1};
    auto classify = [&](int i, cli_stmt *s, const char *text) {
        int32_t warn = 0;
        s->sql.buf = const_cast<char *>(text);
        ready.fetch_add(1);
        // Neither thread goes on until both have counted themselves in, which makes an overlap
        // likely; without the wait one could finish the table before the other starts.
        while (ready.load() < 2) {
        }
        rcs[i] = cli_stmt_classify(&s->h, s, &kinds[i], &warn);
        s->sql.buf = nullptr;
    };
    std::thread a(classify, 0, &f.stmt, "create table x (a int)");
    std::thread b(classify, 1, &second, "drop view v");
    a.join();
    b.join();
    EXPECT_EQ(rcs[0], 0);
    EXPECT_EQ(rcs[1], 0);
    EXPECT_EQ(kinds[0], 14);
    EXPECT_EQ(kinds[1], 41);
    EXPECT_EQ(cli_stmt_kind_table_builds(), 1);
    cli_diag_free(&second.h);
}

} // namespace
