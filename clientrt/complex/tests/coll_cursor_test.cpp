// Element cursors and the change log, checked step by step against a plain list of the
// elements: scripted sequences of the cases that matter, and seeded random sequences.
#include <random>

#include "coll_model.h"
#include "oslib/crt_vector.h"
#include "vlmexpr.h"

using namespace coll_test;
using namespace vlm_sql;

namespace {

// The bytes depend on nothing but the form and i, so a test can name an element by its number and
// rebuild it later to compare. Lengths vary on purpose in the two varying forms: varchar 9 is v9
// followed by 9 % 7 = 2 letters x, and nested 5 holds two integers, 5 and 15, plus (5 % 3) * 4 = 8
// filler bytes.
std::string elem_for(elem_form f, int32_t i)
{
    switch (f) {
    case elem_form::fixed_int: return be32(i);
    case elem_form::varchar: return vc("v" + std::to_string(i) + std::string(static_cast<size_t>(i % 7), 'x'));
    case elem_form::nested: return nested_elem(be32(i) + be32(i * 3) + std::string(static_cast<size_t>(i % 3) * 4, 'n'), static_cast<uint32_t>(i));
    }
    return {};
}

std::vector<std::string> elems(elem_form f, std::initializer_list<int32_t> v)
{
    std::vector<std::string> out;
    for (int32_t i : v)
        out.push_back(elem_for(f, i));
    return out;
}

// What the model list stores for element i. Bytes read back from a cursor also go through key_of
// before they are compared, so both sides are reduced in the same way.
std::string key(elem_form f, int32_t i)
{
    const std::string e = elem_for(f, i);
    return key_of(f, e.data(), static_cast<int32_t>(e.size()));
}

// The tests use pos 0 to append, VLM_COLL_FIRST for the front and -1 for the place before the
// cursor's position. No cursor is passed: with several open, the first one opened is the one that
// counts. The element's bytes die when this returns, so later read-backs pass only if the
// collection holds bytes of its own.
int32_t insert(model_value &m, int32_t i, int32_t pos)
{
    std::string e = elem_for(m.form, i);
    return vlm_coll_insert(&m.c, e.data(), static_cast<int32_t>(e.size()), pos);
}

int32_t update(model_value &m, vlm_coll_cur_struct *cur, int32_t i)
{
    std::string e = elem_for(m.form, i);
    return vlm_coll_update(&m.c, cur, e.data(), static_cast<int32_t>(e.size()));
}

// Carries the element form as its parameter, so each TEST_P below runs once for fixed, varying and
// nested elements.
class CollCursor : public ::testing::TestWithParam<elem_form> {};

TEST_P(CollCursor, EmptyValueAndEndOfWalk)
{
    model_value m(GetParam(), {});
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    // Opening an open cursor is refused and leaves it usable: the walk and the first close after
    // it still work. The second close finds nothing to close and gives -1.
    EXPECT_EQ(vlm_coll_open(&m.c, &cur), -9987);
    char *bytes = nullptr;
    int32_t len = 0;
    EXPECT_EQ(vlm_coll_next(&m.c, &cur, &bytes, &len), 100);
    EXPECT_EQ(vlm_coll_close(&m.c, &cur), 0);
    EXPECT_EQ(vlm_coll_close(&m.c, &cur), -1);

    model_value two(GetParam(), elems(GetParam(), {1, 2}));
    // A closed cursor can be opened again, here on another value.
    ASSERT_EQ(vlm_coll_open(&two.c, &cur), 0);
    for (int32_t i = 0; i < 2; ++i) {
        // Null asks for the element's address. A pointer left over from the previous step would be
        // taken as the caller's buffer, and the element would be copied over it.
        bytes = nullptr;
        ASSERT_EQ(vlm_coll_next(&two.c, &cur, &bytes, &len), 0);
    }
    bytes = nullptr;
    EXPECT_EQ(vlm_coll_next(&two.c, &cur, &bytes, &len), 100);
    // Running off the end does not advance the cursor: it stays on the last element, 2. An
    // explicit vlm_coll_pos past the end differs, as it keeps the position it was given.
    EXPECT_EQ(cur.cur_position, 2);
    vlm_coll_close(&two.c, &cur);
}

TEST_P(CollCursor, InsertBeforeAPositionMovesTheCursorsAfterIt)
{
    const elem_form f = GetParam();
    model_value m(f, elems(f, {1, 2, 3}));
    vlm_coll_cur_struct inserting{}, at2{}, at3{};
    // This cursor must be opened first, because an insert works through the first cursor opened.
    // The other two are there to be shifted.
    ASSERT_EQ(vlm_coll_open(&m.c, &inserting), 0);
    ASSERT_EQ(vlm_coll_open(&m.c, &at2), 0);
    ASSERT_EQ(vlm_coll_open(&m.c, &at3), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &inserting, 2), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &at2, 2), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &at3, 3), 0);
    // The list goes from 1, 2, 3 to 1, 9, 2, 3. The inserting cursor keeps position 2, while the
    // others move up with their elements, from 2 to 3 and from 3 to 4.
    ASSERT_EQ(insert(m, 9, 0 + 1), 0);
    m.keys.insert(m.keys.begin() + 1, key(f, 9));
    EXPECT_EQ(inserting.cur_position, 2);
    EXPECT_EQ(at2.cur_position, 3);
    EXPECT_EQ(at3.cur_position, 4);
    // Each cursor still reads the element it stood on.
    char *bytes = nullptr;
    int32_t len = 0;
    // The inserting cursor kept its position and not its old element, so it now reads the new 9;
    // at3 still reads 3, found at position 4.
    ASSERT_EQ(coll::vlm_coll_curr_elem(&inserting, &bytes, &len), 0);
    EXPECT_EQ(key_of(f, bytes, len), key(f, 9));
    bytes = nullptr;
    ASSERT_EQ(coll::vlm_coll_curr_elem(&at3, &bytes, &len), 0);
    EXPECT_EQ(key_of(f, bytes, len), key(f, 3));
    vlm_coll_close(&m.c, &at3);
    vlm_coll_close(&m.c, &at2);
    vlm_coll_close(&m.c, &inserting);
    m.check("insert at 2");
}

TEST_P(CollCursor, FrontAppendAndPastTheEnd)
{
    const elem_form f = GetParam();
    model_value m(f, elems(f, {1, 2}));
    // No cursor: a position beyond the last appends.
    ASSERT_EQ(insert(m, 5, 10), 0);
    m.keys.push_back(key(f, 5));
    m.check("append past the end");
    ASSERT_EQ(insert(m, 6, 0), 0);
    m.keys.push_back(key(f, 6));
    m.check("append");
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    // Goes to the front although a cursor is open that has not been positioned yet. The list is
    // then 7, 1, 2, 5, 6.
    ASSERT_EQ(insert(m, 7, VLM_COLL_FIRST), 0);
    m.keys.insert(m.keys.begin(), key(f, 7));
    vlm_coll_close(&m.c, &cur);
    m.check("front");
    // A position beyond the last is kept although no element is there.
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    // With five elements this asks for position 6. The result is 100, yet the cursor stays at 6,
    // and the random test with several cursors relies on that when a later append fills the
    // position.
    EXPECT_EQ(vlm_coll_pos(&m.c, &cur, m.c.cl_cardinality + 1), 100);
    EXPECT_EQ(cur.cur_position, m.c.cl_cardinality + 1);
    vlm_coll_close(&m.c, &cur);
}

TEST_P(CollCursor, DeleteThenNextAndDeleteAgain)
{
    const elem_form f = GetParam();
    model_value m(f, elems(f, {1, 2, 3, 4}));
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 2), 0);
    // A last argument of 0 deletes just the element under the cursor; 1 would delete them all. The
    // cursor stays at position 2 but is marked as deleted, which is why a second delete is refused
    // with -9983 and does not take the element that moved up.
    ASSERT_EQ(vlm_coll_delete(&m.c, &cur, 0), 0);
    EXPECT_EQ(vlm_coll_delete(&m.c, &cur, 0), -9983);
    char *bytes = nullptr;
    int32_t len = 0;
    // After a delete, next does not add one: the list is 1, 3, 4 and the cursor already stands at
    // 2, so it delivers 3 there and clears the mark. Stepping to 3 would skip an element.
    ASSERT_EQ(vlm_coll_next(&m.c, &cur, &bytes, &len), 0);
    EXPECT_EQ(cur.cur_position, 2);
    EXPECT_EQ(key_of(f, bytes, len), key(f, 3));
    // The last element deleted: next finds nothing.
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 3), 0);
    // Position 3 of 1, 3, 4 is the last element. Once it is gone, next looks at position 3 of a
    // list of two and reports the end.
    ASSERT_EQ(vlm_coll_delete(&m.c, &cur, 0), 0);
    bytes = nullptr;
    EXPECT_EQ(vlm_coll_next(&m.c, &cur, &bytes, &len), 100);
    vlm_coll_close(&m.c, &cur);
    m.keys = {key(f, 1), key(f, 3)};
    m.check("two deleted");
}

TEST_P(CollCursor, DeletedFreshInsertLeavesNoEntry)
{
    const elem_form f = GetParam();
    model_value m(f, elems(f, {1, 2}));
    // The append is held as a change-log entry, the only one in this value, so the log must be
    // empty again once that element is deleted.
    ASSERT_EQ(insert(m, 8, 0), 0);
    ASSERT_NE(m.c.cl_log, nullptr);
    const int32_t len_before = m.c.cl_len;
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 3), 0);
    ASSERT_EQ(vlm_coll_delete(&m.c, &cur, 0), 0);
    // Deleting an element that exists only in the log removes its entry instead of adding a delete
    // entry. Both ends of the log must become null together, and cl_len must fall because the
    // entry's bytes no longer count.
    EXPECT_EQ(m.c.cl_log, nullptr);
    EXPECT_EQ(m.c.cl_lastlog, nullptr);
    EXPECT_LT(m.c.cl_len, len_before);
    vlm_coll_close(&m.c, &cur);
    m.check("fresh insert deleted");
}

TEST_P(CollCursor, UpdatesThenMaterialise)
{
    const elem_form f = GetParam();
    model_value m(f, elems(f, {1, 2, 3, 4, 5}));
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 2), 0);
    ASSERT_EQ(update(m, &cur, 20), 0);
    ASSERT_EQ(update(m, &cur, 21), 0);   // an update of an update
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 4), 0);
    ASSERT_EQ(vlm_coll_delete(&m.c, &cur, 0), 0);
    // The list is 1, 21, 3, 5 with the cursor at position 4, its element deleted. Inserting before
    // that position gives 1, 21, 3, 30, 5 and leaves the cursor on the new 30, so the update that
    // follows replaces 30 and not 5.
    ASSERT_EQ(insert(m, 30, -1), 0);   // before the cursor's position (4)
    ASSERT_EQ(update(m, &cur, 31), 0);   // the fresh insert replaced
    vlm_coll_close(&m.c, &cur);
    m.keys = {key(f, 1), key(f, 21), key(f, 3), key(f, 31), key(f, 5)};
    m.check("changed");
    // Folds the change log into one block of data. Afterwards the log is gone, total length and
    // data length agree, the hash is current, and the value owns the block it built.
    ASSERT_EQ(vlm_coll_tuple(&m.c), 0);
    EXPECT_EQ(m.c.cl_log, nullptr);
    EXPECT_EQ(m.c.cl_len, m.c.cl_datalen);
    EXPECT_NE(m.c.cl_flags & coll::hash_valid, 0u);
    EXPECT_NE(m.c.cl_flags & COLL_OWNS_DATA, 0u);
    if (f != elem_form::fixed_int) {
        const int32_t card = m.c.cl_cardinality;
        // Varying data ends in a table of 32-bit words that is read backwards: the last word is
        // the start of element 1, which is 0, and the words before it belong to elements 2, 3 and
        // so on, down to a closing -1. Five elements take six words, so the -1 lies 24 bytes
        // before the end.
        EXPECT_EQ(static_cast<int32_t>(coll::get32(m.c.cl_val.cldata + m.c.cl_datalen - 4 * (card + 1))), -1);
        EXPECT_EQ(coll::get32(m.c.cl_val.cldata + m.c.cl_datalen - 4), 0u);
    } else {
        // Fixed elements need no table, so five integers of 4 bytes are the whole 20 bytes.
        EXPECT_EQ(m.c.cl_datalen, 5 * 4);
    }
    // Nested elements moved to new offsets read back only when re-padded for them.
    m.check("materialised");
}

TEST_P(CollCursor, WalkStepsMatchTheSeekStep)
{
    // Each step of a walk leaves the cursor where one cursor_seek step puts it, and reads
    // the bytes vlm_coll_curr_elem finds there: in runs of data elements before, between and
    // after change-log entries, and in materialised data.
    const elem_form f = GetParam();
    model_value m(f, elems(f, {1, 2, 3, 4, 5, 6, 7}));
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 3), 0);
    // The changes turn 1 to 7 into 1, 2, 30, 4, 6, 7, 40. Data elements are left in three separate
    // runs, 1 2, then 4, then 6 7, split by an updated, a deleted and an appended element, so the
    // walk has to enter and leave runs at each kind of entry.
    ASSERT_EQ(update(m, &cur, 30), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 5), 0);
    ASSERT_EQ(vlm_coll_delete(&m.c, &cur, 0), 0);
    ASSERT_EQ(insert(m, 40, 0), 0);
    vlm_coll_close(&m.c, &cur);
    for (const char *stage : {"with changes", "materialised"}) {
        if (std::string(stage) == "materialised") {
            // The second round repeats the walk over the same seven elements after the log has
            // been folded in, when they form one block. Both cursors are opened anew for each
            // round.
            ASSERT_EQ(vlm_coll_tuple(&m.c), 0);
        }
        vlm_coll_cur_struct walk{}, seek{};
        ASSERT_EQ(vlm_coll_open(&m.c, &walk), 0);
        ASSERT_EQ(vlm_coll_open(&m.c, &seek), 0);
        // Goes one step beyond the last element on purpose: with seven elements, step 8 must give
        // 100 from both cursors.
        for (int32_t k = 1; k <= m.c.cl_cardinality + 1; ++k) {
            const std::string what = std::string(stage) + " step " + std::to_string(k);
            char *bytes = nullptr;
            int32_t len = 0;
            const int32_t rc = vlm_coll_next(&m.c, &walk, &bytes, &len);
            // The first step seeks to absolute position 1, and the later ones move by one from
            // where the cursor stands, as next does.
            const int32_t seek_rc = coll::cursor_seek(&seek, 1, k == 1 ? coll::seek_set : coll::seek_cur);
            if (k > m.c.cl_cardinality) {
                EXPECT_EQ(rc, 100) << what;
                EXPECT_EQ(seek_rc, 100) << what;
                break;
            }
            ASSERT_EQ(rc, 0) << what;
            ASSERT_EQ(seek_rc, 0) << what;
            // Position alone would not show a wrong internal state. The run, element and log
            // pointers must agree too, because later moves start from them.
            EXPECT_EQ(walk.cur_position, seek.cur_position) << what;
            EXPECT_EQ(walk.cur_run, seek.cur_run) << what;
            EXPECT_EQ(walk.cur_elem, seek.cur_elem) << what;
            EXPECT_EQ(walk.cur_changelog, seek.cur_changelog) << what;
            char *there = nullptr;
            int32_t there_len = 0;
            ASSERT_EQ(coll::vlm_coll_curr_elem(&seek, &there, &there_len), 0) << what;
            // Compares addresses and not contents: with bytes null, next must hand out the very
            // place that vlm_coll_curr_elem finds.
            EXPECT_EQ(bytes, there) << what;
            EXPECT_EQ(len, there_len) << what;
        }
        vlm_coll_close(&m.c, &seek);
        vlm_coll_close(&m.c, &walk);
    }
}

TEST(CollWalk, BadOffsetWordRefusedWhereItIsUsed)
{
    // A varying value whose third offset word lies past the fourth element's start: the
    // walk reads the second element up to that word, refuses the third (-9986) and reads the
    // fourth; a seek to the third refuses it as well.
    model_value m(elem_form::varchar, elems(elem_form::varchar, {1, 2, 3, 4}));
    char *const d = m.c.cl_val.cldata;
    const int32_t n = m.c.cl_datalen;
    // With four elements the table is five words long. Counted from the end, the starts of
    // elements 1 to 4 are at 4, 8, 12 and 16 bytes, and the closing word is at 20.
    const uint32_t fourth = coll::get32(d + n - 16);
    // An element ends where the next one starts. Setting the third start to fourth + 1 therefore
    // makes element 2 longer and gives element 3 an end one byte before its start, while element 4
    // is untouched.
    coll::put32(d + n - 12, fourth + 1);
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    // One expected result for each call of next. Start and length count only where rc is 0;
    // element 4 has no following start, so it ends where the table begins, at n - 20.
    const struct {
        int32_t rc;
        int64_t start;
        int32_t len;
    } steps[] = {
        {0, coll::get32(d + n - 4), static_cast<int32_t>(coll::get32(d + n - 8) - coll::get32(d + n - 4))},
        {0, coll::get32(d + n - 8), static_cast<int32_t>(fourth + 1 - coll::get32(d + n - 8))},
        {-9986, -1, 0},
        {0, fourth, static_cast<int32_t>(n - 20 - static_cast<int32_t>(fourth))},
        {100, -1, 0},
    };
    int32_t k = 0;
    for (const auto &s : steps) {
        ++k;
        char *bytes = nullptr;
        int32_t len = 0;
        // The refusal at step 3 must still advance the cursor, or step 4 would meet the same
        // element again and not the fourth.
        ASSERT_EQ(vlm_coll_next(&m.c, &cur, &bytes, &len), s.rc) << "step " << k;
        if (s.rc == 0) {
            EXPECT_EQ(bytes - d, s.start) << "step " << k;
            EXPECT_EQ(len, s.len) << "step " << k;
        }
    }
    // Positioning succeeds because it does not look at the bad word; the word matters only when
    // the element is read.
    ASSERT_EQ(vlm_coll_pos(&m.c, &cur, 3), 0);
    char *bytes = nullptr;
    int32_t len = 0;
    EXPECT_EQ(coll::vlm_coll_curr_elem(&cur, &bytes, &len), -9986);
    vlm_coll_close(&m.c, &cur);
}

TEST_P(CollCursor, SeededRandomSequences)
{
    const elem_form f = GetParam();
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The engine's output is fixed by the C++ standard, and the draws use % instead of the
        // library's distributions, which may differ between implementations. A seed and step named
        // in a failure can thus be replayed.
        std::mt19937 rng(seed);
        model_value m(f, elems(f, {1, 2, 3, 4, 5, 6}));
        vlm_coll_cur_struct cur{};
        ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
        // New values start above the six initial ones and are not reused within a seed, so an
        // element that is stale or in the wrong place cannot pass for the right one.
        int32_t next_value = 100;
        for (int32_t step = 0; step < 60; ++step) {
            const auto card = static_cast<int32_t>(m.keys.size());
            const int32_t op = static_cast<int32_t>(rng() % 5);
            // A position from 1 to card, or 0 when the list is empty. With six elements rng() % 6
            // gives 0 to 5, hence 1 to 6.
            const int32_t at = card > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(card)) + 1 : 0;
            std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // An empty list always takes this branch, so the delete, update and read below have an
            // element to work on.
            if (op == 0 || card == 0) {   // insert before a position, or append
                const bool append = card == 0 || rng() % 4 == 0;
                // The result is ignored because at is 0 for an empty list, where there is no
                // element to stand on. Otherwise the cursor marks the place for an insert with -1.
                vlm_coll_pos(&m.c, &cur, at);
                ASSERT_EQ(insert(m, next_value, append ? 0 : -1), 0) << what;
                // Inserting before position at means index at - 1 in the model: with at 3 the new
                // element becomes the third and the old third becomes the fourth.
                m.keys.insert(m.keys.begin() + (append ? card : at - 1), key(f, next_value));
                ++next_value;
            } else if (op == 1) {
                ASSERT_EQ(vlm_coll_pos(&m.c, &cur, at), 0) << what;
                ASSERT_EQ(vlm_coll_delete(&m.c, &cur, 0), 0) << what;
                m.keys.erase(m.keys.begin() + (at - 1));
            } else if (op == 2) {
                ASSERT_EQ(vlm_coll_pos(&m.c, &cur, at), 0) << what;
                ASSERT_EQ(update(m, &cur, next_value), 0) << what;
                m.keys[static_cast<size_t>(at - 1)] = key(f, next_value);
                ++next_value;
            } else if (op == 3) {
                // Materialising changes the form of the value and not its elements, so the model
                // stays as it is. The steps after it start from rebuilt data with the cursor still
                // open.
                ASSERT_EQ(vlm_coll_tuple(&m.c), 0) << what;
            } else {
                // A walk by the open cursor from a position reads what the model holds.
                ASSERT_EQ(vlm_coll_pos(&m.c, &cur, at), 0) << what;
                char *bytes = nullptr;
                int32_t len = 0;
                ASSERT_EQ(coll::vlm_coll_curr_elem(&cur, &bytes, &len), 0) << what;
                EXPECT_EQ(key_of(f, bytes, len), m.keys[static_cast<size_t>(at - 1)]) << what;
            }
            // Puts the cursor before the first element, so that what one operation did to its
            // position or deleted mark does not carry over into the next step.
            vlm_coll_pos(&m.c, &cur, 0);
            m.check(what.c_str());
            // Expectations that fail inside check do not end the test. Stopping here keeps the
            // first bad step as the last one reported; beyond it the value and the model differ
            // anyway.
            if (::testing::Test::HasFailure())
                return;
        }
        vlm_coll_close(&m.c, &cur);
        ASSERT_EQ(vlm_coll_tuple(&m.c), 0);
        m.check("final");
    }
}

// Several cursors open at once, each with the position it must have after every change:
// inserts go through the first cursor opened, deletes and updates through any of them, and
// every cursor must still read the element the model puts at its position.
TEST_P(CollCursor, SeededRandomSequencesOfSeveralCursors)
{
    const elem_form f = GetParam();
    constexpr int32_t cursors = 3;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        model_value m(f, elems(f, {1, 2, 3, 4, 5}));
        vlm_coll_cur_struct cur[cursors]{};
        // What a cursor must look like from outside. Position 0 is before the first element, and
        // positions past the last are allowed. With deleted set, the position names the place
        // where the deleted element was, which the following element has since taken.
        struct expected {
            int32_t position = 0;
            bool deleted = false;
        } want[cursors];
        for (auto &k : cur)
            ASSERT_EQ(vlm_coll_open(&m.c, &k), 0);
        int32_t next_value = 100;
        for (int32_t step = 0; step < 80; ++step) {
            // The count before this step's change. The branches below use it as the old count,
            // while the closing loop asks m.keys for the new one.
            const auto card = static_cast<int32_t>(m.keys.size());
            const auto who = static_cast<int32_t>(rng() % cursors);
            const int32_t op = static_cast<int32_t>(rng() % 7);
            const std::string what = "seed " + std::to_string(seed) + " step " +
                                     std::to_string(step) + " op " + std::to_string(op) +
                                     " cursor " + std::to_string(who);
            // Tells whether another cursor blocks a delete or update at pos. Position alone
            // decides: a cursor that has deleted its element still counts at the place it kept.
            auto others_at = [&](int32_t pos) {
                for (int32_t i = 0; i < cursors; ++i)
                    if (i != who && want[i].position == pos)
                        return true;
                return false;
            };
            if (op == 0) {   // move a cursor anywhere from before the first to past the last
                // With five elements this gives 0 to 6. Both ends return 100, but the cursor keeps
                // the position and loses any deleted mark.
                const auto at = static_cast<int32_t>(rng() % static_cast<uint32_t>(card + 2));
                const int32_t rc = vlm_coll_pos(&m.c, &cur[who], at);
                EXPECT_EQ(rc, at >= 1 && at <= card ? 0 : 100) << what;
                want[who] = {at, false};
            } else if (op == 1) {   // next
                char *bytes = nullptr;
                int32_t len = 0;
                const int32_t rc = vlm_coll_next(&m.c, &cur[who], &bytes, &len);
                // A cursor whose element was deleted already stands at the next one, so it does
                // not add one. If it deleted the fifth of five, to is 5 with four elements left:
                // the result is 100, the position stays 5 and only the mark goes.
                const int32_t to = want[who].deleted ? want[who].position : want[who].position + 1;
                if (to >= 1 && to <= card) {
                    ASSERT_EQ(rc, 0) << what;
                    EXPECT_EQ(key_of(f, bytes, len), m.keys[static_cast<size_t>(to - 1)]) << what;
                    want[who] = {to, false};
                } else {
                    EXPECT_EQ(rc, 100) << what;
                    want[who].deleted = false;
                }
            } else if (op == 2) {   // insert through the first cursor: before it, or appended
                const int32_t p0 = want[0].position;
                // Inserting before cursor 0 needs an element under it, so from any other position
                // the new element is appended.
                const bool append = rng() % 3 == 0 || p0 < 1 || p0 > card;
                ASSERT_EQ(insert(m, next_value, append ? 0 : -1), 0) << what;
                if (append) {
                    m.keys.push_back(key(f, next_value));
                    // An append moves the first cursor onto the new element. The others keep their
                    // numbers, and one that was waiting at card + 1 now stands on the new element
                    // as well.
                    want[0] = {card + 1, false};
                } else {
                    m.keys.insert(m.keys.begin() + (p0 - 1), key(f, next_value));
                    // Cursors at or after the insert move up to stay with their elements, while
                    // cursor 0 keeps p0 and so stands on the new one. With cursor 0 at 2 and the
                    // others at 2 and 4, the result is 2, 3 and 5.
                    for (int32_t i = 1; i < cursors; ++i)
                        if (want[i].position >= p0)
                            ++want[i].position;
                    want[0].deleted = false;
                }
                ++next_value;
            } else if (op == 3) {   // delete under a cursor
                const int32_t pos = want[who].position;
                const int32_t rc = vlm_coll_delete(&m.c, &cur[who], 0);
                // The order of these cases is the order in which the refusals take precedence: a
                // deleted mark gives -9983 even if the position is now past the end or shared with
                // another cursor.
                if (want[who].deleted) {
                    EXPECT_EQ(rc, -9983) << what;
                } else if (pos < 1 || pos > card) {
                    EXPECT_EQ(rc, 100) << what;
                } else if (others_at(pos)) {
                    EXPECT_EQ(rc, -9981) << what;
                } else {
                    ASSERT_EQ(rc, 0) << what;
                    m.keys.erase(m.keys.begin() + (pos - 1));
                    // No other cursor can be at pos here, since that was refused above, so just
                    // the later ones move down by one. The deleting cursor keeps its position and
                    // gets the mark.
                    for (int32_t i = 0; i < cursors; ++i)
                        if (i != who && want[i].position > pos)
                            --want[i].position;
                    want[who].deleted = true;
                }
            } else if (op == 4) {   // update under a cursor
                const int32_t pos = want[who].position;
                const int32_t rc = update(m, &cur[who], next_value);
                // Unlike delete, update does not refuse a cursor with the deleted mark: it
                // replaces the element that has moved into its position and clears the mark. After
                // deleting 2 from 1, 2, 3, an update there replaces 3.
                if (pos < 1 || pos > card) {
                    EXPECT_EQ(rc, 100) << what;
                } else if (others_at(pos)) {
                    EXPECT_EQ(rc, -9982) << what;
                } else {
                    ASSERT_EQ(rc, 0) << what;
                    m.keys[static_cast<size_t>(pos - 1)] = key(f, next_value);
                    want[who].deleted = false;
                }
                ++next_value;
            } else if (op == 5) {
                // Positions and deleted marks must survive the rebuild, so want is left alone and
                // the loop at the end of the step verifies all the cursors against the new data.
                ASSERT_EQ(vlm_coll_tuple(&m.c), 0) << what;
            } else {   // a cursor's own element
                char *bytes = nullptr;
                int32_t len = 0;
                const int32_t pos = want[who].position;
                const int32_t rc = coll::vlm_coll_curr_elem(&cur[who], &bytes, &len);
                if (pos >= 1 && pos <= card) {
                    ASSERT_EQ(rc, 0) << what;
                    EXPECT_EQ(key_of(f, bytes, len), m.keys[static_cast<size_t>(pos - 1)]) << what;
                } else {
                    EXPECT_EQ(rc, 100) << what;
                }
            }
            // Looks at all the cursors and not just the one used, because a change through one has
            // to repair what the others point to. A cursor with the deleted mark must read the
            // element now at its position.
            for (int32_t i = 0; i < cursors; ++i) {
                EXPECT_EQ(cur[i].cur_position, want[i].position) << what << " cursor " << i;
                EXPECT_EQ((cur[i].cur_flags & coll::cur_deleted) != 0, want[i].deleted)
                    << what << " cursor " << i;
                const int32_t pos = want[i].position;
                if (pos >= 1 && pos <= static_cast<int32_t>(m.keys.size())) {
                    char *bytes = nullptr;
                    int32_t len = 0;
                    ASSERT_EQ(coll::vlm_coll_curr_elem(&cur[i], &bytes, &len), 0)
                        << what << " cursor " << i;
                    EXPECT_EQ(key_of(f, bytes, len), m.keys[static_cast<size_t>(pos - 1)])
                        << what << " cursor " << i;
                }
            }
            m.check(what.c_str());
            if (::testing::Test::HasFailure())
                return;
        }
        for (auto &k : cur)
            ASSERT_EQ(vlm_coll_close(&m.c, &k), 0);
        ASSERT_EQ(vlm_coll_tuple(&m.c), 0);
        m.check("final");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CollCursor,
                         ::testing::Values(elem_form::fixed_int, elem_form::varchar, elem_form::nested),
                         [](const auto &info) {
                             // The names become the last part of the test name. GoogleTest
                             // requires them to be unique and made of letters, digits or
                             // underscores.
                             return info.param == elem_form::fixed_int ? std::string("fixed")
                                    : info.param == elem_form::varchar ? std::string("varying")
                                                                       : std::string("nested");
                         });

TEST(CollChanges, RefusedChanges)
{
    model_value m(elem_form::fixed_int, elems(elem_form::fixed_int, {1, 2}));
    std::string shorter = "ab";
    // Two bytes offered where the type calls for a 4-byte integer.
    EXPECT_EQ(vlm_coll_insert(&m.c, shorter.data(), 2, 0), -9973);
    vlm_coll_cur_struct a{}, b{};
    ASSERT_EQ(vlm_coll_open(&m.c, &a), 0);
    ASSERT_EQ(vlm_coll_open(&m.c, &b), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &a, 1), 0);
    ASSERT_EQ(vlm_coll_pos(&m.c, &b, 1), 0);
    // Both cursors stand on element 1, so neither may delete or update it, and the value cannot be
    // freed while cursors are open on it.
    EXPECT_EQ(vlm_coll_delete(&m.c, &a, 0), -9981);
    EXPECT_EQ(update(m, &a, 5), -9982);
    EXPECT_EQ(vlm_coll_free(&m.c), -9984);
    vlm_coll_close(&m.c, &b);
    // The flag is set by hand and the data is left in place. Reading, positioning, inserting and
    // materialising must all stop at the flag, and once it is cleared the value is usable again,
    // with cursor a still at 1.
    m.c.cl_flags |= COLL_ISNULL;
    char *bytes = nullptr;
    int32_t len = 0;
    EXPECT_EQ(vlm_coll_next(&m.c, &a, &bytes, &len), -9976);
    EXPECT_EQ(vlm_coll_pos(&m.c, &a, 1), -9976);
    EXPECT_EQ(insert(m, 3, 0), -9976);
    EXPECT_EQ(vlm_coll_tuple(&m.c), -9976);
    m.c.cl_flags &= ~COLL_ISNULL;
    m.c.cl_flags |= coll::next_only;
    // Under next_only a request for the position the cursor already holds is refused, while one
    // step forward, from 1 to 2, is accepted.
    EXPECT_EQ(vlm_coll_pos(&m.c, &a, 1), -9944);
    EXPECT_EQ(vlm_coll_pos(&m.c, &a, 2), 0);
    m.c.cl_flags &= ~coll::next_only;
    vlm_coll_close(&m.c, &a);

    model_value s(elem_form::fixed_int, elems(elem_form::fixed_int, {1, 2}), SQLSET);
    // A set accepts an append but no chosen position.
    EXPECT_EQ(insert(s, 3, 2), -9980);
}

TEST(CollChanges, NotNullElementsRefuseNull)
{
    typeinfo_ptr t = make_type({{0, SQLLIST, 0}, {1, SQLINT | SQLNOTNULLABLE, 4}});
    vlm_collection_t c{};
    ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, nullptr, 0), 0);
    // INT32_MIN is the value that stands for NULL in an SQL integer. It has the right length, so
    // only the NOT NULL flag of the element type can refuse it, with -9978 for an insert and -9979
    // for an update.
    std::string null_int = be32(INT32_MIN);
    EXPECT_EQ(vlm_coll_insert(&c, null_int.data(), 4, 0), -9978);
    std::string one = be32(1);
    ASSERT_EQ(vlm_coll_insert(&c, one.data(), 4, 0), 0);
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&c, &cur), 0);
    ASSERT_EQ(vlm_coll_pos(&c, &cur, 1), 0);
    EXPECT_EQ(vlm_coll_update(&c, &cur, null_int.data(), 4), -9979);
    vlm_coll_close(&c, &cur);
    EXPECT_EQ(vlm_coll_free(&c), 0);
}

TEST(CollChanges, SetKeepsItsElementsUnique)
{
    model_value s(elem_form::fixed_int, elems(elem_form::fixed_int, {1, 2, 3}), SQLSET);
    // A duplicate is not an error: the call returns 0 and the set stays 1, 2, 3.
    ASSERT_EQ(insert(s, 2, 0), 0);
    s.check("duplicate skipped");
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&s.c, &cur), 0);
    ASSERT_EQ(vlm_coll_pos(&s.c, &cur, 1), 0);
    // Replacing 1 by 3 would leave 3 in the set twice, so element 1 disappears and 2, 3 remain.
    ASSERT_EQ(update(s, &cur, 3), 0);   // 3 exists: the updated element goes
    vlm_coll_close(&s.c, &cur);
    s.keys = {be32(2), be32(3)};
    s.check("update to an existing element");
}

TEST(CollChanges, DeleteAllPutsCursorsBeforeTheFirst)
{
    model_value m(elem_form::varchar, elems(elem_form::varchar, {1, 2, 3}));
    vlm_coll_cur_struct a{}, b{};
    ASSERT_EQ(vlm_coll_open(&m.c, &a), 0);
    ASSERT_EQ(vlm_coll_open(&m.c, &b), 0);
    // Between this call and the one that succeeds only b changes; a is unmoved in both.
    EXPECT_EQ(vlm_coll_delete(&m.c, &a, 1), -9981);   // b has not moved
    ASSERT_EQ(vlm_coll_pos(&m.c, &b, 3), 0);
    ASSERT_EQ(vlm_coll_delete(&m.c, &a, 1), 0);
    EXPECT_EQ(b.cur_position, 0);
    // A cursor must not keep the address of an element that has been deleted with the rest.
    EXPECT_EQ(b.cur_elem, nullptr);
    // An exact comparison: apart from the valid hash no flag may remain, ownership of data
    // included.
    EXPECT_EQ(m.c.cl_flags, coll::hash_valid);
    vlm_coll_close(&m.c, &b);
    vlm_coll_close(&m.c, &a);
    m.keys.clear();
    m.check("all deleted");
}

TEST(CollChanges, SetAndListEqualityOfReorderedValues)
{
    for (uint16_t kind : {uint16_t{SQLSET}, uint16_t{SQLLIST}}) {
        for (elem_form f : {elem_form::fixed_int, elem_form::varchar}) {
            model_value a(f, elems(f, {1, 2, 3}), kind);
            model_value b(f, elems(f, {3, 1, 2}), kind);
            model_value c(f, elems(f, {3, 1, 4}), kind);
            int32_t status = 0;
            // The same elements in another order make equal sets but unequal lists. Value c has 4
            // in place of 2 and so differs under both kinds.
            EXPECT_EQ(coll::vlm_coll_compare(&a.c, &b.c, excmp, &status), kind == SQLSET ? 0 : -1);
            EXPECT_EQ(coll::vlm_coll_compare(&a.c, &c.c, excmp, &status), -1);
            EXPECT_EQ(coll::vlm_coll_compare(&a.c, &a.c, excmp, &status), 0);
        }
    }
    model_value a(elem_form::fixed_int, elems(elem_form::fixed_int, {1}), SQLSET);
    model_value v(elem_form::varchar, elems(elem_form::varchar, {1}), SQLSET);
    int32_t status = 0;
    // Values with different element types are not merely unequal: the comparison itself is
    // refused.
    EXPECT_EQ(coll::vlm_coll_compare(&a.c, &v.c, excmp, &status), -9602);
}

TEST(CollChanges, NestedEnvelopesOfWholeValues)
{
    model_value inner(elem_form::fixed_int, elems(elem_form::fixed_int, {4, 5}), SQLSET);
    aligned_buf env{};
    ASSERT_EQ(vlm_coll_set_nested_coll(&inner.c, env.bytes), 0);
    EXPECT_EQ(coll::get32(env.bytes + 8), uint32_t{coll::kind_pointer});
    EXPECT_EQ(coll::get32(env.bytes + 12), inner.c.cl_hashvalue);
    // The hash of a set of integers is the exclusive or of its elements, here 4 ^ 5 = 1, so it
    // does not depend on their order.
    EXPECT_EQ(coll::get32(env.bytes + 12), 4u ^ 5u);

    model_value out(elem_form::fixed_int, {}, SQLSET);
    ASSERT_EQ(vlm_coll_put_coll(&out.c, env.bytes), 0);
    // Loading from a pointer envelope shares the data instead of copying it, so inner must stay
    // alive as long as out is used.
    EXPECT_EQ(out.c.cl_val.cldata, inner.c.cl_val.cldata);
    EXPECT_EQ(out.c.cl_cardinality, 2);
    int32_t status = 0;
    EXPECT_EQ(coll::vlm_coll_compare(&out.c, &inner.c, excmp, &status), 0);

    // A copy owns its data.
    model_value copy(elem_form::fixed_int, {}, SQLSET);
    ASSERT_EQ(vlm_coll_copy(&copy.c, &inner.c), 0);
    EXPECT_NE(copy.c.cl_val.cldata, inner.c.cl_val.cldata);
    EXPECT_NE(copy.c.cl_flags & COLL_OWNS_DATA, 0u);
    copy.keys = inner.keys;
    copy.check("copy");

    // A value loaded from an envelope of its own owned data keeps the data alive.
    ASSERT_EQ(vlm_coll_set_nested_coll(&copy.c, env.bytes), 0);
    // The envelope points to the block that copy already owns. Releasing the old data before
    // taking the new would free that block, and losing the ownership flag would leak it.
    ASSERT_EQ(vlm_coll_put_coll(&copy.c, env.bytes), 0);
    EXPECT_NE(copy.c.cl_flags & COLL_OWNS_DATA, 0u);
    copy.check("loaded from itself");

    coll::vlm_coll_null_elem(env.bytes);
    ASSERT_EQ(vlm_coll_put_coll(&out.c, env.bytes), 0);
    EXPECT_NE(out.c.cl_flags & COLL_ISNULL, 0u);
    EXPECT_EQ(out.c.cl_cardinality, 0);
}

} // namespace

namespace {

TEST(CollChanges, SetOfSetsSkipsAnEqualNestedElement)
{
    model_value s(elem_form::nested, elems(elem_form::nested, {1, 2}), SQLSET);
    ASSERT_EQ(insert(s, 2, 0), 0);   // an envelope equal to element 2
    s.check("nested duplicate skipped");
    ASSERT_EQ(insert(s, 5, 0), 0);
    s.keys.push_back(key(elem_form::nested, 5));
    s.check("nested element added");
    // A NULL nested element matches nothing.
    std::string null_env("\x00\x01\x01", 3);
    // The length is given because the bytes begin with a zero, which would end a C string at once.
    // The model does not get this element, so only the count is compared: 1, 2, 5 and the NULL
    // make 4.
    ASSERT_EQ(vlm_coll_insert(&s.c, null_env.data(), 3, 0), 0);
    EXPECT_EQ(s.c.cl_cardinality, 4);
}

} // namespace

namespace {

// Nested elements of outside data whose envelope is cut short, in a heap block of exactly
// the data's size: hashing, reading into a buffer and materialising stay inside it.
TEST(CollWalk, ShortNestedEnvelopesStayInsideTheData)
{
    // A data-pointer envelope in outside data, its pointer never read.
    std::string pointer = nested_elem(std::string(8, '\x7f'), 9);
    coll::put32(pointer.data() + 8, coll::kind_pointer);
    const struct {
        const char *label;
        std::string elem;
        int32_t rc;
    } cases[] = {
        {"header only", std::string("\x00\x05\x00", 3), -9986},
        {"flags without hash", std::string("\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01", 12), -9986},
        {"empty", std::string(), -9986},
        {"length beyond the element", nested_elem(be32(1), 1).substr(0, 18), -9986},
        {"data pointer", pointer, -9875},
    };
    for (const auto &k : cases) {
        typeinfo_ptr t = make_type({{0, SQLLIST, 0}, {1, SQLSET, 0}, {2, SQLINT, 4}});
        const std::string data = varying({k.elem});
        // A string may have spare room behind its last byte, which would hide a read past the end.
        // A block of exactly this size lets a memory checker catch one.
        char *heap = static_cast<char *>(std::malloc(data.size()));
        std::memcpy(heap, data.data(), data.size());
        vlm_collection_t c{};
        // Taking over the data succeeds for all the cases; a bad envelope is refused only when
        // something reads it.
        ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, heap, static_cast<int32_t>(data.size())), 0)
            << k.label;
        EXPECT_EQ(vlm_coll_hash(&c), k.rc) << k.label;
        vlm_coll_cur_struct cur{};
        ASSERT_EQ(vlm_coll_open(&c, &cur), 0);
        aligned_buf into{};
        char *p = into.bytes;
        int32_t len = 0;
        EXPECT_EQ(vlm_coll_next(&c, &cur, &p, &len), k.rc) << k.label;
        vlm_coll_close(&c, &cur);
        std::string one = nested_elem(be32(1), 1);
        // Adds a well-formed element so that there is a change to fold in. Materialising then has
        // to read the bad element as well and must return the same code as the other two paths.
        ASSERT_EQ(vlm_coll_insert(&c, one.data(), static_cast<int32_t>(one.size()), 0), 0);
        EXPECT_EQ(vlm_coll_tuple(&c), k.rc) << k.label;
        vlm_coll_free(&c);
        // The block was lent to the value and remains the test's to release, after the value is
        // done with it.
        std::free(heap);
    }
}

} // namespace

namespace {

// A copy into a value with a cursor open on one of its change-log entries: the entries go
// with the old data, and the cursor is put back at its position in the copied elements.
TEST(CollChanges, CopyIntoAValueUnderAnOpenCursor)
{
    model_value src(elem_form::varchar, elems(elem_form::varchar, {1, 2, 3}));
    model_value dst(elem_form::varchar, elems(elem_form::varchar, {7}));
    ASSERT_EQ(insert(dst, 8, 0), 0);
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&dst.c, &cur), 0);
    ASSERT_EQ(vlm_coll_pos(&dst.c, &cur, 2), 0);   // on the inserted entry
    ASSERT_EQ(vlm_coll_copy(&dst.c, &src.c), 0);
    EXPECT_EQ(dst.c.cl_log, nullptr);
    EXPECT_EQ(cur.cur_position, 2);
    char *bytes = nullptr;
    int32_t len = 0;
    // Position 2 in the copied list 1, 2, 3 is element 2, so next delivers 3. A cursor still tied
    // to the old log entry would read released memory here.
    ASSERT_EQ(vlm_coll_next(&dst.c, &cur, &bytes, &len), 0);
    EXPECT_EQ(key_of(elem_form::varchar, bytes, len), key(elem_form::varchar, 3));
    vlm_coll_close(&dst.c, &cur);
    dst.keys = src.keys;
    dst.check("copied");
}

// Deleting every element keeps the value's hold on its type descriptions.
TEST(CollChanges, DeleteAllKeepsOwnedDescriptions)
{
    typeinfo_ptr t = make_type({{0, SQLLIST, 0}, {1, SQLINT, 4}});
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) + 2 * sizeof(vlm_typerow_struct);
    // The description is allocated with crtv_malloc because the value, not the test, releases it.
    // The size covers two rows, the list and its integer element.
    auto *owned = static_cast<vlm_cltypeinfo_struct *>(crtv_malloc(bytes));
    std::memcpy(owned, t.get(), bytes);
    vlm_collection_t c{};
    ASSERT_EQ(vlm_coll_init(&c, owned, 1, nullptr, 0), 0);
    c.cl_flags |= COLL_OWNS_TYPEINFO;
    std::string one = be32(1);
    ASSERT_EQ(vlm_coll_insert(&c, one.data(), 4, 0), 0);
    // Deleting all the elements needs no cursor.
    ASSERT_EQ(vlm_coll_delete(&c, nullptr, 1), 0);
    // The hold on the description must outlast the data; if this flag were lost, the final free
    // would leave the description behind.
    EXPECT_EQ(c.cl_flags, COLL_OWNS_TYPEINFO | coll::hash_valid);
    EXPECT_EQ(c.cl_cardinality, 0);
    EXPECT_EQ(vlm_coll_free(&c), 0);   // the description goes with the value
}

} // namespace

namespace {

// An element longer than its type's storage length, from outside data or inserted, is
// refused when copied into a caller's buffer (sized by the type), and given by address.
TEST(CollWalk, OverlongElementsAreNotCopiedIntoTheCallersBuffer)
{
    const struct {
        const char *label;
        row_spec elem;
        std::string bytes;
    } cases[] = {
        {"varchar", {1, SQLVARCHAR, 5}, vc(std::string(30, 'v'))},
        {"char in a varying value", {1, SQLCHAR, 4}, std::string(9, 'c')},
        {"integer in a varying value", {1, SQLINT, 4}, std::string(12, 'i')},
    };
    for (const auto &k : cases) {
        // A VARCHAR field beside the element makes the LIST of ROW values varying.
        typeinfo_ptr t = make_type({{0, SQLROW, 0}, {k.elem.level, k.elem.type, k.elem.length, "a"},
                                    {1, SQLVARCHAR, 5, "b"}});
        std::string data = varying({k.bytes, vc("ok")});
        vlm_collection_t c{};
        ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, data.data(), static_cast<int32_t>(data.size())), 0)
            << k.label;
        vlm_coll_cur_struct cur{};
        ASSERT_EQ(vlm_coll_open(&c, &cur), 0);
        aligned_buf into{};
        char *p = into.bytes;
        int32_t len = 0;
        // The copy is refused, but the cursor has moved onto the element all the same: the read by
        // address finds it there, and the following next goes on to the field beside it.
        EXPECT_EQ(vlm_coll_next(&c, &cur, &p, &len), -9986) << k.label;
        char *at = nullptr;
        ASSERT_EQ(coll::vlm_coll_curr_elem(&cur, &at, &len), 0) << k.label;
        EXPECT_EQ(std::string(at, static_cast<size_t>(len)), k.bytes) << k.label;
        p = into.bytes;
        ASSERT_EQ(vlm_coll_next(&c, &cur, &p, &len), 0) << k.label;
        EXPECT_EQ(std::string(into.bytes, static_cast<size_t>(len)), vc("ok")) << k.label;
        vlm_coll_close(&c, &cur);
        vlm_coll_free(&c);
    }
    model_value m(elem_form::varchar, {});
    std::string long_elem = vc(std::string(40, 'x'));   // VARCHAR(20)
    // The insert accepts 40 characters for a VARCHAR(20). The limit is applied when the element is
    // to be copied into a buffer sized by the type.
    ASSERT_EQ(vlm_coll_insert(&m.c, long_elem.data(), static_cast<int32_t>(long_elem.size()), 0), 0);
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    aligned_buf into{};
    char *p = into.bytes;
    int32_t len = 0;
    EXPECT_EQ(vlm_coll_next(&m.c, &cur, &p, &len), -9986);
    vlm_coll_close(&m.c, &cur);
}

} // namespace

namespace {

// A cursor open on a value whose record it reaches through another one (a mirror, as a
// copy of a host variable's record has): every change through the value, appends too,
// leaves that record equal to the value's.
TEST(CollChanges, MirroredRecordsFollowEveryChange)
{
    model_value m(elem_form::varchar, elems(elem_form::varchar, {1, 2, 3}));
    vlm_coll_cur_struct cur{}, seen{};
    // Must be opened before seen, since the insert with -1 takes its place from the first cursor
    // opened.
    ASSERT_EQ(vlm_coll_open(&m.c, &cur), 0);
    ASSERT_EQ(vlm_coll_open(&m.c, &seen), 0);
    // Copied once both cursors are open, so between the copy and the comparisons nothing but the
    // listed changes touches either record.
    vlm_collection_t mirror = m.c;
    seen.cur_coll = &mirror;
    const struct {
        const char *label;
        int32_t (*change)(model_value &, vlm_coll_cur_struct *);
    } steps[] = {
        {"append", [](model_value &v, vlm_coll_cur_struct *) { return insert(v, 7, 0); }},
        {"insert before", [](model_value &v, vlm_coll_cur_struct *k) {
             EXPECT_EQ(vlm_coll_pos(&v.c, k, 2), 0);
             return insert(v, 8, -1);
         }},
        {"update", [](model_value &v, vlm_coll_cur_struct *k) { return update(v, k, 9); }},
        {"delete", [](model_value &v, vlm_coll_cur_struct *k) { return vlm_coll_delete(&v.c, k, 0); }},
    };
    // The steps build on each other and must run in this order: 1, 2, 3 becomes 1, 2, 3, 7, then
    // 1, 8, 2, 3, 7 with the cursor on 8, then 9 replaces 8 and is deleted, which leaves 1, 2, 3,
    // 7.
    for (const auto &s : steps) {
        ASSERT_EQ(s.change(m, &cur), 0) << s.label;
        // Compares the whole record and not chosen fields, so a member that a change updates in
        // the value but not in the mirror shows up.
        EXPECT_EQ(std::memcmp(&mirror, &m.c, sizeof mirror), 0) << s.label;
    }
    vlm_coll_close(&m.c, &seen);
    vlm_coll_close(&m.c, &cur);
    m.keys = {key(elem_form::varchar, 1), key(elem_form::varchar, 2), key(elem_form::varchar, 3),
              key(elem_form::varchar, 7)};
    m.check("after the changes");
}

} // namespace
