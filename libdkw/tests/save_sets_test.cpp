// Save sets over the recording double of the runtime: walks as scripted sequences of steps
// (each checking the member it gives, the out error, the position and the count), rows of a
// fetch loop keeping their own values, members refused by tq_row_free, the bad arguments and
// broken links, and the sets of a connection going with it.
#include "dkw_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace dkw_test;

class DkwSaveSets : public dkw_fixture {
protected:
    void SetUp() override
    {
        dkw_fixture::SetUp();
        rt->messages[-7428] = "The row does not belong here.\n";
        ASSERT_NO_FATAL_FAILURE(open_session(&conn));
        rt->describe_type = 0;
        rt->columns = {{2, 4, "n"}, {0, 5, "t"}};
        rt->rows = {{"1", "one"}, {"2", "two"}, {"3", "three"}};
        seen().clear();
    }
    void TearDown() override
    {
        if (conn != nullptr)
            tq_close(conn);
        dkw_fixture::TearDown();
    }
    // Runs the SELECT and hands every fetched row to `each` before the next fetch.
    template <typename F> void fetch_all(F each)
    {
        ASSERT_EQ(tq_exec(conn, "select n, t from t", TQ_CTL_BINARY), 0);
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
        long err = 0;
        while (tq_row *row = tq_next_row(conn, &err))
            each(row);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(tq_query_finish(conn), 0);
    }
    // The INTEGER and CHAR values of a row, as "n:t" ("?" for a bad row).
    static std::string values_of(tq_row *row)
    {
        void *v = nullptr;
        long len = 0;
        if (tq_value(row, 0, &v, &len) != 0)
            return "?";
        std::string out = std::to_string(*static_cast<int32_t *>(v)) + ":";
        if (tq_value(row, 1, &v, &len) != 0)
            return "?";
        return out + tq_get_vardata(static_cast<TQ_LVARCHAR *>(v));
    }

    tq_connection *conn = nullptr;
};

// One step of a walk: what it does, the row number (1 to 3) whose member it gives (0 for
// null; for a delete the row whose member is deleted), and where the position is after it:
// a row number, 0 before the start, -1 after the end.
enum class walk_op { first, last, next, previous, remove, insert };
struct walk_step {
    walk_op what;
    int32_t row;
    int32_t position;
};
struct walk_case {
    const char *name;
    int32_t inserted;   // rows R1.. inserted before the steps
    std::vector<walk_step> steps;
    int32_t count;      // members left at the end
};

TEST_F(DkwSaveSets, ScriptedWalks)
{
    // R1 to R3, each held once by the test so that every script can insert them.
    std::vector<tq_row *> rows;
    fetch_all([&](tq_row *row) { rows.push_back(vlm_copy_row(row)); });
    ASSERT_EQ(rows.size(), 3u);
    std::vector<int32_t> held;
    for (tq_row *row : rows)
        held.push_back(row->refcnt);

    using enum walk_op;
    const walk_case cases[] = {
        {"an empty set",
         0,
         {{next, 0, 0}, {first, 0, 0}, {last, 0, 0}, {previous, 0, 0}},
         0},
        {"the first insert puts the position on R1",
         3,
         {{next, 2, 2}, {next, 3, 3}, {next, 0, -1}, {next, 0, -1}},
         3},
        {"past the end and back",
         3,
         {{last, 3, 3}, {next, 0, -1}, {previous, 3, 3}, {previous, 2, 2}, {previous, 1, 1},
          {previous, 0, 0}, {previous, 0, 0}, {next, 1, 1}},
         3},
        {"first and last",
         3,
         {{last, 3, 3}, {first, 1, 1}, {previous, 0, 0}, {last, 3, 3}},
         3},
        {"deleting the current first entry moves to the next",
         3,
         {{remove, 1, 2}, {previous, 0, 0}, {next, 2, 2}, {first, 2, 2}},
         2},
        {"deleting the current middle entry moves to the next",
         3,
         {{next, 2, 2}, {remove, 2, 3}, {previous, 1, 1}, {next, 3, 3}},
         2},
        {"deleting the current last entry moves to the previous",
         3,
         {{last, 3, 3}, {remove, 3, 2}, {next, 0, -1}, {last, 2, 2}},
         2},
        {"deleting the only entry leaves an empty set before the start",
         1,
         {{remove, 1, 0}, {next, 0, 0}, {first, 0, 0}, {previous, 0, 0}, {insert, 2, 2},
          {next, 0, -1}, {previous, 2, 2}},
         1},
        {"deleting another entry leaves the position",
         3,
         {{remove, 3, 1}, {next, 2, 2}, {next, 0, -1}, {remove, 1, -1}, {previous, 2, 2}},
         1},
        {"deleting the last entry from after the end",
         3,
         {{last, 3, 3}, {next, 0, -1}, {remove, 3, -1}, {previous, 2, 2}},
         2},
        {"inserts after the first do not move the position",
         1,
         {{insert, 2, 1}, {insert, 3, 1}, {next, 2, 2}},
         3},
        {"two inserts and one delete leave one",
         2,
         {{remove, 2, 1}},
         1},
    };
    for (const walk_case &c : cases) {
        SCOPED_TRACE(c.name);
        tq_save_set *set = tq_save_set_create(conn);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(tq_save_set_count(set), 0);
        tq_row *member[4] = {};
        auto position = [&]() {
            if (set->current == nullptr)
                return -1;
            for (int32_t k = 1; k <= 3; ++k)
                if (member[k] != nullptr && set->current == member[k])
                    return k;
            return set->current == set->head ? 0 : 99;
        };
        auto put_in = [&](int32_t k) {
            member[k] = tq_save_set_insert(set, rows[static_cast<size_t>(k - 1)]);
            ASSERT_NE(member[k], nullptr);
            EXPECT_EQ(tq_save_set_member(member[k]), 1);
        };
        for (int32_t k = 1; k <= c.inserted; ++k)
            put_in(k);
        if (c.inserted > 0) {
            EXPECT_EQ(position(), 1);
        }
        int32_t n = 0;
        for (const walk_step &s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++n));
            long err = 77;
            tq_row *got = nullptr;
            switch (s.what) {
            case walk_op::first: got = tq_save_set_get_first(set, &err); break;
            case walk_op::last: got = tq_save_set_get_last(set, &err); break;
            case walk_op::next: got = tq_save_set_get_next(set, &err); break;
            case walk_op::previous: got = tq_save_set_get_previous(set, &err); break;
            case walk_op::remove:
                EXPECT_EQ(tq_save_set_delete(member[s.row]), 0);
                member[s.row] = nullptr;
                err = 0;
                break;
            case walk_op::insert: put_in(s.row); err = 0; break;
            }
            if (s.what != walk_op::remove && s.what != walk_op::insert) {
                EXPECT_EQ(got, s.row == 0 ? nullptr : member[s.row]);
                if (got != nullptr) {
                    EXPECT_EQ(values_of(got), values_of(rows[static_cast<size_t>(s.row - 1)]));
                }
            }
            EXPECT_EQ(err, 0);
            EXPECT_EQ(position(), s.position);
        }
        EXPECT_EQ(tq_save_set_count(set), c.count);
        EXPECT_TRUE(seen().empty()) << seen().front().code;
        EXPECT_EQ(tq_save_set_destroy(set), 0);
    }
    // Every member's reference went with its delete or with the set.
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k]->refcnt, held[k]);
        vlm_release_row(rows[k]);
    }
}

TEST_F(DkwSaveSets, RowsOfAFetchLoopKeepTheirOwnValues)
{
    tq_save_set *set = tq_save_set_create(conn);
    ASSERT_NE(set, nullptr);
    std::vector<tq_row *> fetched, members;
    fetch_all([&](tq_row *row) {
        fetched.push_back(row);
        tq_row *m = tq_save_set_insert(set, row);
        ASSERT_NE(m, nullptr);
        members.push_back(m);
        EXPECT_EQ(tq_save_set_member(m), 1);
        EXPECT_EQ(tq_save_set_member(row), 0) << "the fetched row itself is no member";
    });
    ASSERT_EQ(members.size(), 3u);
    EXPECT_NE(fetched[0], fetched[1]) << "a row held by the set is not reused by the next fetch";
    EXPECT_NE(fetched[1], fetched[2]);
    long err = -5;
    std::vector<std::string> walked;
    for (tq_row *m = tq_save_set_get_first(set, &err); m != nullptr; m = tq_save_set_get_next(set, &err))
        walked.push_back(values_of(m));
    EXPECT_EQ(walked, (std::vector<std::string>{"1:one", "2:two", "3:three"}));
    EXPECT_EQ(err, 0);
    // A member is an ordinary row for the accessors.
    EXPECT_EQ(tq_get_row_desc(members[1]), tq_get_row_desc(fetched[1]));
    EXPECT_EQ(tq_value_length(members[2], 1), 5);
    void *v = nullptr;
    long len = 0;
    EXPECT_EQ(tq_value_by_name(members[0], "n", &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 1);

    // A member goes only with its delete or its set: tq_row_free refuses it.
    seen().clear();
    EXPECT_EQ(tq_row_free(members[1]), -1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -7428);
    EXPECT_EQ(seen()[0].level, TQ_LIB_USAGE);
    EXPECT_EQ(seen()[0].conn, conn);
    EXPECT_EQ(tq_save_set_count(set), 3);
    EXPECT_EQ(values_of(members[1]), "2:two") << "nothing was freed";

    // Another query on the connection leaves the kept values alone.
    rt->rows = {{"9", "nine"}};
    fetch_all([&](tq_row *row) { EXPECT_EQ(values_of(row), "9:nine"); });
    EXPECT_EQ(values_of(tq_save_set_get_last(set, &err)), "3:three");
    // A member inserted again stands for the same row.
    tq_row *again = tq_save_set_insert(set, members[0]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(vlm_get_real_row(again), vlm_get_real_row(members[0]));
    EXPECT_EQ(values_of(again), "1:one");
    EXPECT_EQ(tq_save_set_count(set), 4);
    // The set goes with the connection (the sanitizers see what it would leave behind).
}

TEST_F(DkwSaveSets, BadArgumentsAndBrokenLinks)
{
    rt->messages[-7402] = "Internal failure: %s.\n";
    tq_save_set *set = tq_save_set_create(conn);
    ASSERT_NE(set, nullptr);
    tq_row *kept = nullptr;
    fetch_all([&](tq_row *row) {
        if (kept == nullptr)
            kept = vlm_copy_row(row);
    });
    ASSERT_NE(kept, nullptr);
    tq_connection_info info{const_cast<char *>("srv"), 0, nullptr, 0, 0};
    tq_connection *other = tq_server_connect(&info);
    ASSERT_NE(other, nullptr);
    tq_save_set *other_set = tq_save_set_create(other);
    ASSERT_NE(other_set, nullptr);

    struct bad_case {
        const char *what;
        bool (*call)(tq_save_set *set, tq_save_set *other_set, tq_row *row);
        long code;          // 0: no event
        int32_t level;
        bool set_conn;      // the event names the set's connection (else the row's or none)
    };
    const bad_case cases[] = {
        {"a row of another connection",
         [](tq_save_set *, tq_save_set *o, tq_row *r) { return tq_save_set_insert(o, r) == nullptr; }, -7428,
         TQ_LIB_USAGE, true},
        {"deleting a row that is no member",
         [](tq_save_set *, tq_save_set *, tq_row *r) { return tq_save_set_delete(r) == -1; }, -7428, TQ_LIB_USAGE,
         false},
        {"get first without an error pointer",
         [](tq_save_set *s, tq_save_set *, tq_row *) { return tq_save_set_get_first(s, nullptr) == nullptr; },
         -7520, TQ_LIB_BADARG, true},
        {"get last without an error pointer",
         [](tq_save_set *s, tq_save_set *, tq_row *) { return tq_save_set_get_last(s, nullptr) == nullptr; },
         -7520, TQ_LIB_BADARG, true},
        {"next without an error pointer is only a step",
         [](tq_save_set *s, tq_save_set *, tq_row *) { return tq_save_set_get_next(s, nullptr) == nullptr; }, 0, 0,
         false},
        {"insert into a null set",
         [](tq_save_set *, tq_save_set *, tq_row *r) { return tq_save_set_insert(nullptr, r) == nullptr; }, -7520,
         TQ_LIB_USAGE, false},
        {"insert of a null row",
         [](tq_save_set *s, tq_save_set *, tq_row *) { return tq_save_set_insert(s, nullptr) == nullptr; }, -7520,
         TQ_LIB_USAGE, false},
        {"a connection handle as the set",
         [](tq_save_set *s, tq_save_set *, tq_row *) {
             return tq_save_set_count(reinterpret_cast<tq_save_set *>(s->parent_conn)) == -1;
         },
         -7401, TQ_LIB_USAGE, false},
        {"count, member and destroy of null",
         [](tq_save_set *, tq_save_set *, tq_row *) {
             return tq_save_set_count(nullptr) == -1 && tq_save_set_member(nullptr) == -1 &&
                    tq_save_set_destroy(nullptr) == -1 && tq_save_set_delete(nullptr) == -1;
         },
         -7520, TQ_LIB_USAGE, false},
        {"a set on a null connection",
         [](tq_save_set *, tq_save_set *, tq_row *) { return tq_save_set_create(nullptr) == nullptr; }, -7520,
         TQ_LIB_USAGE, false},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_TRUE(c.call(set, other_set, kept));
        if (c.code == 0) {
            EXPECT_TRUE(seen().empty());
            continue;
        }
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back().code, c.code);
        EXPECT_EQ(seen().back().level, c.level);
        if (c.set_conn) {
            EXPECT_EQ(seen().back().conn, c.code == -7428 ? other : conn);
        }
    }
    // A bad set on a walk: -1 in the out error.
    for (auto walk :
         {&tq_save_set_get_first, &tq_save_set_get_last, &tq_save_set_get_next, &tq_save_set_get_previous}) {
        long err = 0;
        EXPECT_EQ(walk(nullptr, &err), nullptr);
        EXPECT_EQ(err, -1);
    }
    EXPECT_EQ(kept->refcnt, 1) << "nothing refused holds a reference";

    // Broken links are refused before anything changes.
    tq_row *m1 = tq_save_set_insert(set, kept);
    tq_row *m2 = tq_save_set_insert(set, kept);
    ASSERT_NE(m2, nullptr);
    struct link_case {
        const char *what;
        tq_row **field;     // the set's link that is bent away
        tq_row *member;     // the member deleted
        long code;
    };
    const link_case links[] = {
        {"the first entry is not the set's first", &set->first, m1, -7402},
        {"the last entry is not the set's tail", &set->tail, m2, -7428},
    };
    for (const link_case &c : links) {
        SCOPED_TRACE(c.what);
        tq_row *was = *c.field;
        *c.field = c.member == m1 ? m2 : m1;
        seen().clear();
        EXPECT_EQ(tq_save_set_delete(c.member), -1);
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back().code, c.code);
        EXPECT_EQ(seen().back().level, TQ_LIB_INTERR);
        *c.field = was;
        EXPECT_EQ(tq_save_set_count(set), 2);
        EXPECT_EQ(kept->refcnt, 3) << "both members still hold their reference";
    }
    // A set missing from its connection's list is not destroyed.
    tq_save_set *listed = conn->conn_savesets;
    ASSERT_EQ(listed, set);
    conn->conn_savesets = set->next;
    seen().clear();
    EXPECT_EQ(tq_save_set_destroy(set), -1);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().code, -7402);
    EXPECT_EQ(seen().back().level, TQ_LIB_INTERR);
    conn->conn_savesets = listed;
    EXPECT_EQ(tq_save_set_destroy(set), 0);
    EXPECT_EQ(kept->refcnt, 1);
    vlm_release_row(kept);
    tq_close(other);
}

TEST_F(DkwSaveSets, AConnectionsSetsGoWithIt)
{
    // Two sets, newest first in the connection's list; the rows they keep are freed at close
    // after the type caches their row types refer to are still there.
    tq_save_set *a = tq_save_set_create(conn);
    tq_save_set *b = tq_save_set_create(conn);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(conn->conn_savesets, b);
    EXPECT_EQ(b->next, a);
    fetch_all([&](tq_row *row) {
        EXPECT_NE(tq_save_set_insert(a, row), nullptr);
        EXPECT_NE(tq_save_set_insert(b, row), nullptr);
    });
    EXPECT_EQ(tq_save_set_count(a), 3);
    EXPECT_EQ(tq_save_set_destroy(a), 0);
    EXPECT_EQ(b->next, nullptr) << "taken out of the list";
    EXPECT_EQ(tq_close(conn), 0);
    conn = nullptr;
}

} // namespace
