// Collections and their element cursors over the runtime's collection values: the actions
// and jumps of fetch, insert and delete on a SET of INTEGER and a LIST of VARCHAR, elements
// by value and by pointer, and the ownership checks.
#include "dkw_runtime_fixture.h"

#include "sqltypes.h"

#include <string>
#include <vector>

namespace {

using namespace dkw_test;

// Registers collection types on an unlogged connection, drives fetch, insert, update and delete
// through cursor descriptors, and reads the contents back to compare them. SetUp opens the
// connection and stores the ids that remember returns; the tests create collections from those ids
// and close each descriptor before freeing its collection. The ints and texts helpers open a
// descriptor of their own, so a read-back does not depend on where a test's cursor stands. Events
// gather in the shared seen() list, which is cleared before a step whose events are checked.
class DkwCollections : public dkw_runtime_fixture {
protected:
    void SetUp() override
    {
        dkw_runtime_fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(open_unlogged(&conn));
        // A type's id is the pair of code and xid. A second type with code 21 is registered
        // further down under xid 2602, so xid alone keeps it apart from the 2601 here.
        set_id = remember(19, 2600, vlm_find_builtin_type_desc(conn, 2, 4, nullptr));
        list_id = remember(21, 2601, vlm_find_builtin_type_desc(conn, 13, 20, nullptr));
    }
    void TearDown() override
    {
        // The connection goes first, while the base fixture that it was opened under is still set
        // up.
        tq_close(conn);
        dkw_runtime_fixture::TearDown();
    }
    // A complete collection type of the element, in the connection's cache.
    tq_typeid remember(int32_t code, int32_t xid, tq_type_desc *element)
    {
        tq_type_desc *td = dkw_new_type_desc();
        td->tyid = {code, xid};
        td->parent_conn = conn;
        // The new descriptor keeps a pointer to the element's descriptor, so it takes a reference
        // of its own before storing it.
        vlm_ref_type_desc(element);
        td->element = element;
        vlm_remember_typedesc(conn, td);
        return td->tyid;
    }
    // The INTEGER elements from the start.
    std::vector<intptr_t> ints(tq_collection *c)
    {
        std::vector<intptr_t> out;
        tq_coll_desc *cd = tq_collection_open(conn, c);
        EXPECT_NE(cd, nullptr);
        void *v = nullptr;
        long len = 0;
        // The loop stops at the first result that is not a present value. A NULL element would
        // therefore end it as the end of the collection does, so this helper suits only
        // collections without NULLs. The integer is the pointer's own value, not something it
        // points to.
        while (cd != nullptr && tq_collection_fetch(conn, cd, TQ_CURSOR_NEXT, 0, &v, &len) == TQ_VALUE_NORMAL)
            out.push_back(reinterpret_cast<intptr_t>(v));
        if (cd != nullptr)
            tq_collection_close(conn, cd);
        return out;
    }
    std::vector<std::string> texts(tq_collection *c)
    {
        std::vector<std::string> out;
        tq_coll_desc *cd = tq_collection_open(conn, c);
        EXPECT_NE(cd, nullptr);
        void *v = nullptr;
        long len = 0;
        while (cd != nullptr && tq_collection_fetch(conn, cd, TQ_CURSOR_NEXT, 0, &v, &len) == TQ_VALUE_NORMAL) {
            // Here the fetched pointer leads to a varying-length value. Its length comes from the
            // value itself, and the characters are copied into the string before the descriptor is
            // closed.
            auto *var = static_cast<TQ_LVARCHAR *>(v);
            out.emplace_back(tq_get_vardata(var), static_cast<size_t>(tq_get_varlen(var)));
        }
        if (cd != nullptr)
            tq_collection_close(conn, cd);
        return out;
    }
    tq_connection *conn = nullptr;
    tq_typeid set_id{};
    tq_typeid list_id{};
};

TEST_F(DkwCollections, TheActionTable)
{
    tq_collection *set = tq_collection_create(conn, &set_id);
    tq_collection *list = tq_collection_create(conn, &list_id);
    ASSERT_NE(set, nullptr) << (seen().empty() ? "" : seen().back().text);
    ASSERT_NE(list, nullptr);
    tq_coll_desc *sd = tq_collection_open(conn, set);
    tq_coll_desc *ld = tq_collection_open(conn, list);
    ASSERT_NE(sd, nullptr);
    ASSERT_NE(ld, nullptr);
    void *v = nullptr;
    long len = 0;
    EXPECT_EQ(tq_collection_fetch(conn, sd, TQ_CURSOR_FIRST, 0, &v, &len), TQ_COLL_NO_ELEMENT) << "FIRST on empty";

    // A SET inserts at its end whatever the action says.
    for (intptr_t i : {10, 20, 30})
        ASSERT_EQ(tq_collection_insert(conn, sd, reinterpret_cast<void *>(i), TQ_CURSOR_FIRST, 0), 0)
            << (seen().empty() ? "" : seen().back().text);
    TQ_LVARCHAR *a = tq_string_to_lvarchar("a");
    TQ_LVARCHAR *b = tq_string_to_lvarchar("bb");
    TQ_LVARCHAR *c = tq_string_to_lvarchar("ccc");
    TQ_LVARCHAR *d = tq_string_to_lvarchar("dddd");
    ASSERT_EQ(tq_collection_insert(conn, ld, a, TQ_CURSOR_LAST, 0), 0) << (seen().empty() ? "" : seen().back().text);
    ASSERT_EQ(tq_collection_insert(conn, ld, b, TQ_CURSOR_LAST, 0), 0);
    // Drops whatever the setup raised, so that the table starts from an empty list of events.
    seen().clear();

    // The steps run in order on two open descriptors and share their state: a step's result
    // depends on the position and the elements that earlier steps left. Adding or moving one
    // changes what the later ones should expect.
    struct step {
        const char *what;
        bool on_list;
        int32_t op;          // 0 fetch, 1 insert, 2 delete
        int32_t action;
        long jump;
        TQ_LVARCHAR *value;  // of a LIST insert
        int32_t result;
        long error;          // the error raised (0: none)
    };
    // The LIST starts as a, bb. ABSOLUTE 2 lands on bb, so NEXT finds nothing. With two elements,
    // position 3 is card + 1 and appends ccc; with three, position 5 is card + 2 and is refused.
    // FIRST then puts dddd in front, making four elements, and position 9 is past them all.
    const step steps[] = {
        {"ABSOLUTE 2 on the LIST", true, 0, TQ_CURSOR_ABSOLUTE, 2, nullptr, TQ_VALUE_NORMAL, 0},
        {"then NEXT: none there", true, 0, TQ_CURSOR_NEXT, 0, nullptr, TQ_COLL_NO_ELEMENT, 0},
        {"ABSOLUTE on a SET", false, 0, TQ_CURSOR_ABSOLUTE, 1, nullptr, -1, -7600},
        {"RELATIVE on a SET", false, 0, TQ_CURSOR_RELATIVE, 1, nullptr, -1, -7600},
        {"ABSOLUTE with jump 0", true, 0, TQ_CURSOR_ABSOLUTE, 0, nullptr, -1, -7608},
        {"NEXT with a jump", true, 0, TQ_CURSOR_NEXT, 1, nullptr, -1, -7400},
        {"an action above 6", true, 0, 7, 0, nullptr, -1, -7601},
        {"insert at card + 1 appends", true, 1, TQ_CURSOR_ABSOLUTE, 3, c, 0, 0},
        {"insert at card + 2: no such place", true, 1, TQ_CURSOR_ABSOLUTE, 5, d, TQ_COLL_NO_ELEMENT, 0},
        {"insert before the first", true, 1, TQ_CURSOR_FIRST, 0, d, 0, 0},
        {"delete NEXT past the end", true, 2, TQ_CURSOR_ABSOLUTE, 9, nullptr, -1, 0},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        seen().clear();
        tq_coll_desc *cd = s.on_list ? ld : sd;
        int32_t got = 0;
        if (s.op == 0)
            got = tq_collection_fetch(conn, cd, s.action, s.jump, &v, &len);
        else if (s.op == 1)
            got = tq_collection_insert(conn, cd, s.value, s.action, s.jump);
        else
            got = tq_collection_delete(conn, cd, s.action, s.jump);
        EXPECT_EQ(got, s.result);
        // A missing element and a delete past the end are ordinary outcomes: they show in the
        // return value alone, and any event fails the step. Misuse must raise its code at the
        // usage level.
        if (s.error == 0) {
            EXPECT_TRUE(seen().empty()) << seen().back().text;
        } else {
            ASSERT_FALSE(seen().empty());
            EXPECT_EQ(seen().back().code, s.error);
            EXPECT_EQ(seen().back().level, TQ_LIB_USAGE);
        }
    }
    // Deleting with NEXT from the last element: past the end, -1 without an event.
    seen().clear();
    // LAST puts the cursor on 30, the third of three, so NEXT has nowhere to go. The SET keeps its
    // three elements, as the read-back below confirms.
    EXPECT_EQ(tq_collection_fetch(conn, sd, TQ_CURSOR_LAST, 0, &v, &len), TQ_VALUE_NORMAL);
    EXPECT_EQ(tq_collection_delete(conn, sd, TQ_CURSOR_NEXT, 0), -1);
    EXPECT_TRUE(seen().empty());
    // A null place for the value is refused even though a first element exists.
    EXPECT_EQ(tq_collection_fetch(conn, sd, TQ_CURSOR_FIRST, 0, nullptr, &len), -1);
    EXPECT_EQ(last_code(), -7520);
    EXPECT_EQ(tq_collection_close(conn, sd), 0);
    EXPECT_EQ(tq_collection_close(conn, ld), 0);

    // INTEGER elements come by value, VARCHAR ones as varying-length values.
    EXPECT_EQ(ints(set), (std::vector<intptr_t>{10, 20, 30}));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"dddd", "a", "bb", "ccc"}));
    // The test made these strings and frees each once, after their last use. The value d went into
    // two inserts, one refused and one accepted, but is still a single allocation.
    for (TQ_LVARCHAR *t : {a, b, c, d})
        tq_var_free(t);

    // A copy has the elements; a delete and an update through a descriptor stay after close.
    tq_collection *copy = tq_collection_copy(conn, set);
    ASSERT_NE(copy, nullptr);
    tq_coll_desc *cd = tq_collection_open(conn, copy);
    ASSERT_NE(cd, nullptr);
    // The copy goes from 10, 20, 30 to 20, 30 with the delete, and LAST then replaces 30 by 99,
    // giving 20, 99.
    EXPECT_EQ(tq_collection_delete(conn, cd, TQ_CURSOR_FIRST, 0), 0) << (seen().empty() ? "" : seen().back().text);
    EXPECT_EQ(tq_collection_update(conn, cd, reinterpret_cast<void *>(99), TQ_CURSOR_LAST, 0), 0)
        << (seen().empty() ? "" : seen().back().text);
    EXPECT_EQ(tq_collection_close(conn, cd), 0);
    EXPECT_EQ(ints(copy), (std::vector<intptr_t>{20, 99}));
    EXPECT_EQ(ints(set), (std::vector<intptr_t>{10, 20, 30})) << "the source is untouched";

    // A collection belongs to its connection.
    tq_connection_info info{const_cast<char *>("srvd"), 0, nullptr, 0, 0};
    tq_connection *other = tq_server_connect(&info);
    ASSERT_NE(other, nullptr);
    seen().clear();
    // The refused free must leave the copy whole, since it is freed through its own connection
    // below.
    EXPECT_EQ(tq_collection_free(other, copy), -1);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().code, -7402);
    EXPECT_NE(seen().back().text.find("TQ_COLLECTION:conn"), std::string::npos) << seen().back().text;
    EXPECT_EQ(tq_collection_copy(other, set), nullptr);
    tq_close(other);
    EXPECT_EQ(tq_collection_free(conn, copy), 0);
    EXPECT_EQ(tq_collection_free(conn, set), 0);
    EXPECT_EQ(tq_collection_free(conn, list), 0);
    seen().clear();
    EXPECT_EQ(tq_collection_create(conn, nullptr), nullptr);
    EXPECT_EQ(last_code(), -7520);
}

TEST_F(DkwCollections, IntegerElementsInEveryDirection)
{
    // INTEGER elements by value whatever the move, the NULL word as NULL between present
    // values, and the extremes of the type.
    const tq_typeid ints_id = remember(21, 2602, vlm_find_builtin_type_desc(conn, 2, 4, nullptr));
    tq_collection *list = tq_collection_create(conn, const_cast<tq_typeid *>(&ints_id));
    ASSERT_NE(list, nullptr);
    tq_coll_desc *cd = tq_collection_open(conn, list);
    ASSERT_NE(cd, nullptr);
    // Zero is here because by value it looks like a null pointer, and -7 to show that the sign
    // survives. The lowest value used is INT32_MIN + 1, because the bit pattern of INT32_MIN is
    // the NULL word.
    for (intptr_t i : {5, 0, -7, INT32_MAX, INT32_MIN + 1})
        ASSERT_EQ(tq_collection_insert(conn, cd, reinterpret_cast<void *>(i), TQ_CURSOR_LAST, 0), 0);
    EXPECT_EQ(tq_collection_close(conn, cd), 0);
    // A NULL element as second: its packed form, the NULL word, put in by the runtime.
    char null_word[] = {'\x80', 0, 0, 0};
    // This goes straight to the runtime's collection, beneath the descriptor calls, so the
    // descriptor is closed before it and a new one is opened after. The list is now 5, NULL, 0,
    // -7, INT32_MAX, INT32_MIN + 1.
    ASSERT_EQ(dkw_rt.vlm_coll_insert(list->icoll, null_word, 4, 2), 0);
    cd = tq_collection_open(conn, list);
    ASSERT_NE(cd, nullptr);
    struct move {
        int32_t action;
        long jump;
        int32_t kind;
        intptr_t value;
    };
    // Each move starts where the previous one ended. LAST is position 6 and PRIOR 5; RELATIVE -3
    // goes to 2, the NULL, and PRIOR to 1. ABSOLUTE 5 then returns to INT32_MAX, NEXT reaches the
    // last element, and one more NEXT finds none.
    const move moves[] = {
        {TQ_CURSOR_NEXT, 0, TQ_VALUE_NORMAL, 5},
        {TQ_CURSOR_NEXT, 0, TQ_VALUE_NULL, 0},
        {TQ_CURSOR_NEXT, 0, TQ_VALUE_NORMAL, 0},
        {TQ_CURSOR_NEXT, 0, TQ_VALUE_NORMAL, -7},
        {TQ_CURSOR_CURRENT, 0, TQ_VALUE_NORMAL, -7},
        {TQ_CURSOR_LAST, 0, TQ_VALUE_NORMAL, INT32_MIN + 1},
        {TQ_CURSOR_PRIOR, 0, TQ_VALUE_NORMAL, INT32_MAX},
        {TQ_CURSOR_RELATIVE, -3, TQ_VALUE_NULL, 0},
        {TQ_CURSOR_PRIOR, 0, TQ_VALUE_NORMAL, 5},
        {TQ_CURSOR_ABSOLUTE, 5, TQ_VALUE_NORMAL, INT32_MAX},
        {TQ_CURSOR_NEXT, 0, TQ_VALUE_NORMAL, INT32_MIN + 1},
        {TQ_CURSOR_NEXT, 0, TQ_COLL_NO_ELEMENT, 0},
    };
    for (const move &m : moves) {
        SCOPED_TRACE(std::to_string(m.action) + " " + std::to_string(m.jump) + " -> " + std::to_string(m.value));
        // Both outputs start with values that no expected result has, so a fetch that leaves them
        // unset is noticed, above all for 0 and NULL, where a zeroed variable would pass.
        void *v = reinterpret_cast<void *>(1);
        long len = -1;
        const int32_t kind = tq_collection_fetch(conn, cd, m.action, m.jump, &v, &len);
        EXPECT_EQ(kind, m.kind) << (seen().empty() ? "" : seen().back().text);
        // A present 0 and a NULL both leave v null. The returned kind tells them apart, and so
        // does the length, 4 against 0.
        if (kind == TQ_VALUE_NORMAL) {
            EXPECT_EQ(reinterpret_cast<intptr_t>(v), m.value);
            EXPECT_EQ(len, 4);
        } else if (kind == TQ_VALUE_NULL) {
            EXPECT_EQ(v, nullptr);
            EXPECT_EQ(len, 0);
        }
    }
    EXPECT_EQ(tq_collection_close(conn, cd), 0);
    EXPECT_EQ(tq_collection_free(conn, list), 0);
}

} // namespace
