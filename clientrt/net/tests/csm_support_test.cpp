// The containers of the communication-support modules as tables of operations: the list
// (append, find, remove, apply, node unlink), the iterator, the stack, the lock object, the
// per-call state, the module reference and the two name compares.  After every operation
// the list is walked both ways, so that a broken link or count shows.
#include "core/tests/rt_fixture.h"
#include "net/csm.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using ints = std::vector<int>;

// Fixture with helpers for lists of heap-allocated ints: make builds one, contents checks its
// links while reading it, and drop empties and frees it.
class CsmSupport : public rt_test::Runtime {
protected:
    // Comes from the services' allocator because the tests give items back through the same
    // table's mem_free.
    static int *item(int v)
    {
        auto *p = static_cast<int *>(csm_services_get()->memory->mem_alloc(sizeof(int)));
        *p = v;
        return p;
    }
    static csm_list *make(const ints &values)
    {
        csm_list *l = csm_list_new();
        for (int v : values)
            EXPECT_EQ(csm_list_append(l, item(v)), 0);
        return l;
    }
    // The items first to last; the walk back and the count must agree with it.
    static ints contents(const csm_list *l)
    {
        // The walk back meets the items last to first and inserts each at the front, so 1, 2, 3 is
        // met as 3, 2, 1 and still ends as 1, 2, 3. Both vectors are then equal exactly when the
        // two chains of links agree.
        ints forward, backward;
        for (const csm_node *n = l->first; n != nullptr; n = n->next)
            forward.push_back(*static_cast<int *>(n->item));
        for (const csm_node *n = l->last; n != nullptr; n = n->prev)
            backward.insert(backward.begin(), *static_cast<int *>(n->item));
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(csm_list_count(l), static_cast<int32_t>(forward.size()));
        return forward;
    }
    static void drop(csm_list *l)
    {
        // Without a match function and with first_only false, the remove takes out every node, so
        // the list is empty when it is freed.
        csm_list_remove(l, nullptr, nullptr, nullptr, false);
        csm_list_free(l);
    }
    // Compares in the manner of strcmp: 0 is a match. A function returning true for equal items
    // would make find and remove pick the wrong ones.
    static int32_t equal(const void *item, const void *key)
    {
        return *static_cast<const int *>(item) == *static_cast<const int *>(key) ? 0 : 1;
    }
};

TEST_F(CsmSupport, ListRemove)
{
    // by_key false passes no match function, and key is then without effect. With {1, 2, 3, 2} and
    // key 2, first_only decides between {1, 3} and {1, 3, 2}.
    struct row {
        const char *what;
        ints start;
        bool by_key;
        int key;
        bool first_only;
        int32_t removed;
        ints left;
    } rows[] = {
        {"every match", {1, 2, 3, 2}, true, 2, false, 2, {1, 3}},
        {"only the first match", {1, 2, 3, 2}, true, 2, true, 1, {1, 3, 2}},
        {"the first node", {4, 5, 6}, true, 4, false, 1, {5, 6}},
        {"the last node", {4, 5, 6}, true, 6, false, 1, {4, 5}},
        {"the only node", {7}, true, 7, false, 1, {}},
        {"no match", {1, 2}, true, 9, false, 0, {1, 2}},
        {"without a match function, all", {1, 2, 3}, false, 0, false, 3, {}},
        {"without a match function, the first", {1, 2, 3}, false, 0, true, 1, {2, 3}},
        {"an empty list", {}, true, 1, false, 0, {}},
    };
    for (const row &r : rows) {
        csm_list *l = make(r.start);
        int32_t n = csm_list_remove(l, r.by_key ? equal : nullptr, &r.key, nullptr, r.first_only);
        EXPECT_EQ(n, r.removed) << r.what;
        EXPECT_EQ(contents(l), r.left) << r.what;
        // The list takes appends again at its fixed ends.
        ASSERT_EQ(csm_list_append(l, item(100)), 0);
        // The append after the removal shows that the end pointer was repaired too, above all
        // where the last or the only node went.
        ints more = r.left;
        more.push_back(100);
        EXPECT_EQ(contents(l), more) << r.what;
        drop(l);
    }
}

TEST_F(CsmSupport, ListFindApplyAndFreeFunction)
{
    // The value 5 occurs twice, so comparing item pointers, not values, tells the first match from
    // the later one.
    csm_list *l = make({5, 7, 5});
    int key = 5;
    EXPECT_EQ(csm_list_find(l, equal, &key), l->first->item);   // the first from the front
    key = 8;
    EXPECT_EQ(csm_list_find(l, equal, &key), nullptr);
    int sum = 0;
    csm_list_apply(
        l, [](void *it, void *arg) { *static_cast<int *>(arg) += *static_cast<int *>(it); }, &sum);
    // 5 + 7 + 5: apply visited each item once, with sum reached through the argument pointer.
    EXPECT_EQ(sum, 17);
    // Static because the free function is a plain function pointer: its lambda cannot capture, but
    // it can use a static local.
    static int freed;
    // Set here and not at the definition, since a static keeps its value if the test runs again in
    // the same process.
    freed = 0;
    key = 5;
    EXPECT_EQ(csm_list_remove(l, equal, &key,
                              [](void *it) {
                                  // A caller's free function takes over the whole release of an
                                  // item, so it has to call mem_free itself.
                                  ++freed;
                                  csm_services_get()->memory->mem_free(it);
                              },
                              false),
              2);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(contents(l), ints{7});
    drop(l);
    // Nothing to work on.
    EXPECT_EQ(csm_list_append(nullptr, nullptr), -1);
    // A null list counts as empty and finds nothing, while an append to it fails.
    EXPECT_EQ(csm_list_count(nullptr), 0);
    EXPECT_EQ(csm_list_find(nullptr, equal, &key), nullptr);
}

TEST_F(CsmSupport, NodeUnlink)
{
    struct row {
        const char *what;
        int index;   // of the node unlinked; -1 a node of another list
        ints left;
    } rows[] = {
        {"middle", 1, {1, 3}}, {"first", 0, {2, 3}}, {"last", 2, {1, 2}}, {"foreign", -1, {1, 2, 3}},
    };
    for (const row &r : rows) {
        csm_list *l = make({1, 2, 3});
        csm_list *other = make({9});
        csm_node *n = r.index < 0 ? other->first : l->first;
        // Steps from the first node: index 1 moves once and lands on 2. For -1 the loop does not
        // run and n stays the other list's node.
        for (int i = 0; i < r.index; ++i)
            n = n->next;
        if (r.index < 0) {
            // Afterwards the node must still hang on its own list, where drop(other) finds it.
            csm_node_unlink(l, n);   // not on this list: nothing changes
        } else {
            // The item pointer is read before the node is freed. Freeing the node does not free
            // its item, so that is done separately on the next lines.
            void *it = n->item;
            csm_list_node_free(l, n);
            csm_services_get()->memory->mem_free(it);
        }
        EXPECT_EQ(contents(l), r.left) << r.what;
        drop(l);
        drop(other);
    }
    csm_node *n = csm_node_new(nullptr);
    ASSERT_NE(n, nullptr);
    // Linked to itself so that next is not null beforehand; otherwise the check after the clear
    // would pass even if nothing had been done.
    n->next = n;
    csm_node_clear(n);
    EXPECT_EQ(n->next, nullptr);
    csm_services_get()->memory->mem_free(n);
}

TEST_F(CsmSupport, Iterator)
{
    auto next = [](csm_iter *it) { return csm_iter_next(it); };
    // Turns the null of an exhausted iterator into 0, which is why the lists here hold no 0 as an
    // item.
    auto value = [](void *p) { return p != nullptr ? *static_cast<int *>(p) : 0; };
    struct row {
        const char *what;
        ints list;
        // The direction the iterator is created with; a reverse in ops turns it later.
        int32_t direction;
        std::vector<char> ops;   // n next, r reverse, s start
        ints seen;               // the value of each next (0 for none)
    } rows[] = {
        {"forward", {1, 2, 3}, CSM_FORWARD, {'n', 'n', 'n', 'n'}, {1, 2, 3, 0}},
        {"backward", {1, 2, 3}, CSM_BACKWARD, {'n', 'n', 'n', 'n'}, {3, 2, 1, 0}},
        {"turned round in the middle", {1, 2, 3}, CSM_FORWARD, {'n', 'n', 'r', 'n', 'n'}, {1, 2, 1, 0}},
        {"started again", {1, 2}, CSM_FORWARD, {'n', 'n', 's', 'n'}, {1, 2, 1}},
        {"an empty list", {}, CSM_BACKWARD, {'n', 'n'}, {0, 0}},
    };
    for (const row &r : rows) {
        csm_list *l = make(r.list);
        csm_iter *it = csm_iter_new(l, r.direction);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(csm_iter_direction(it), r.direction);
        ints seen;
        // In the turned row, two steps give 1 and 2; after the reverse the next one gives 1, not 2
        // again, and the one after it 0. So a reverse keeps the position and changes just the way
        // onward.
        for (char op : r.ops) {
            if (op == 'n')
                seen.push_back(value(next(it)));
            else if (op == 'r')
                csm_iter_reverse(it);
            else
                csm_iter_start(it);
        }
        EXPECT_EQ(seen, r.seen) << r.what;
        csm_iter_free(it);
        drop(l);
    }
    // Without a list there is no iterator, as opposed to the empty list above, which gets one that
    // yields nothing.
    EXPECT_EQ(csm_iter_new(nullptr, 3), nullptr);
}

TEST_F(CsmSupport, Stack)
{
    // A null stack gives -2, apart from the -1 for a failed allocation; a successful push returns
    // the new depth.
    EXPECT_EQ(csm_stack_push(nullptr, nullptr), -2);
    csm_stack *s = csm_stack_new();
    ASSERT_NE(s, nullptr);
    // Plain locals: the stack stores the pointers and does not free what they point to.
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(csm_stack_pop(s), nullptr);
    EXPECT_EQ(csm_stack_top(s), nullptr);
    EXPECT_EQ(csm_stack_push(s, &a), 1);
    EXPECT_EQ(csm_stack_push(s, &b), 2);
    EXPECT_EQ(csm_stack_push(s, &c), 3);
    EXPECT_EQ(csm_stack_top(s), &c);
    EXPECT_EQ(csm_stack_pop(s), &c);
    EXPECT_EQ(s->depth, 2);
    EXPECT_EQ(csm_stack_free(s), -1);   // not while it holds items
    // Static for the same reason as a counter in a free function: the callback is a lambda without
    // captures.
    static std::vector<int> popped;
    popped.clear();
    csm_stack_pop_all(s, [](void *it) { popped.push_back(*static_cast<int *>(it)); });
    // c was popped on its own before, so b and then a remain, last in first out.
    EXPECT_EQ(popped, (std::vector<int>{2, 1}));
    EXPECT_EQ(s->depth, 0);
    EXPECT_EQ(csm_stack_free(s), 0);
    // Out of memory for the node: -1, and the stack stays as it was.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // Created before the fault is armed, so the failing allocation can only be the one inside
        // the push.
        s = csm_stack_new();
        shot.arm();
        const int32_t rc = csm_stack_push(s, &a);
        shot.disarm();
        EXPECT_EQ(rc, shot.fired() ? -1 : 1) << "the depth reached, or -1";
        EXPECT_EQ(s->depth, shot.fired() ? 0 : 1);
        // After a failed push the stack is empty and has to be freed without this step; after a
        // good one it would refuse with -1.
        if (!shot.fired())
            csm_stack_pop_all(s, [](void *) {});
        EXPECT_EQ(csm_stack_free(s), 0);
    });
}

TEST_F(CsmSupport, LockFrameAndReference)
{
    EXPECT_EQ(csm_lock_enter(nullptr), -1);
    EXPECT_EQ(csm_lock_leave(nullptr), -1);
    csm_lock *lock = csm_lock_new();
    ASSERT_NE(lock, nullptr);
    // A plain int, neither atomic nor volatile: the lock alone keeps the two threads' increments
    // from being lost, so 2 times 10000 must give exactly 20000.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            EXPECT_EQ(csm_lock_enter(lock), 0);
            ++counter;
            EXPECT_EQ(csm_lock_leave(lock), 0);
        }
    };
    std::thread t1(work), t2(work);
    // Both joins come before the counter is read and the lock is freed, since either thread may
    // still be using them.
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 20000);
    csm_lock_free(lock);

    csm_frame *f = csm_frame_new();
    ASSERT_NE(f, nullptr);
    // The starting values of a frame in the order call, out, in, saved: out and saved begin at 1,
    // the other two at 0.
    EXPECT_EQ((std::vector<int32_t>{f->call, f->out, f->in, f->saved}),
              (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(f->input, nullptr);
    EXPECT_EQ(f->output, nullptr);
    EXPECT_EQ(f->giver, nullptr);
    csm_frame_free(f);

    csm_entry e{};
    csm_ref *r = csm_ref_new(&e);
    ASSERT_NE(r, nullptr);
    // The same address, so the reference points at the caller's entry and holds no copy; e has to
    // outlive it.
    EXPECT_EQ(r->entry, &e);
    csm_ref_free(r);
}

TEST_F(CsmSupport, NameCompares)
{
    // The result says equal (0) or different (2) and gives no order: "a" against "ab" and "ab"
    // against "a" both yield 2. Null equals null, but not a string.
    struct cmp_row {
        const char *a, *b;
        int32_t rc;
    } cmps[] = {{"pwcsm", "PWCSM", 0}, {"Mod_1", "mOD_1", 0}, {"", "", 0}, {"a", "ab", 2},
                {"ab", "a", 2},        {"a", "b", 2},         {nullptr, nullptr, 0}, {"a", nullptr, 2}};
    for (const cmp_row &r : cmps)
        EXPECT_EQ(csm_name_cmp(r.a, r.b), r.rc) << (r.a ? r.a : "null") << " " << (r.b ? r.b : "null");

    // An empty needle is found at offset 0, and a needle longer than the text is not found. In
    // "xxAbAB" the match starts at 2 whatever the case of the letters.
    struct find_row {
        const char *text, *needle;
        int offset;   // -1: not found
    } finds[] = {{"Client=/x", "CLIENT", 0}, {"a,Server=/s", "server", 2}, {"abc", "d", -1},
                 {"abc", "", 0},             {"ab", "abc", -1},           {"xxAbAB", "abab", 2}};
    for (const find_row &r : finds) {
        const char *got = csm_strcasestr(r.text, r.needle);
        // The subtraction is valid because a hit points into the text itself.
        EXPECT_EQ(got == nullptr ? -1 : static_cast<int>(got - r.text), r.offset) << r.text;
    }
}

TEST_F(CsmSupport, ServicesBuffers)
{
    const csm_buffer_services *b = csm_services_get()->buffers;
    EXPECT_EQ(csm_services_get()->version, 1);
    csm_buffer *e = b->buf_new();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data, nullptr);
    EXPECT_EQ(e->length, 0u);
    EXPECT_EQ(b->buf_alloc(e, 0), e);   // nothing for 0
    EXPECT_EQ(e->data, nullptr);
    // The same buffer object that got nothing for size 0 takes an allocation now, so a zero
    // request leaves it usable.
    EXPECT_EQ(b->buf_alloc(e, 16), e);
    EXPECT_NE(e->data, nullptr);
    EXPECT_EQ(e->length, 16u);
    b->buf_release(e);                  // freed: its length was not 0
    EXPECT_EQ(e->data, nullptr);
    EXPECT_EQ(e->length, 0u);
    b->buf_free(e);

    csm_buffer *z = b->buf_new_sized(0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->data, nullptr);
    b->buf_free(z);
    csm_buffer *s = b->buf_new_sized(8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 8u);
    // Index 7 is the last of the 8 bytes.
    EXPECT_EQ(static_cast<unsigned char *>(s->data)[7], 0);   // zeroed
    // Kept because buf_clear just forgets the pointer; without this copy the memory could not be
    // given back below.
    void *data = s->data;
    b->buf_clear(s);                    // nothing freed
    EXPECT_EQ(s->data, nullptr);
    csm_services_get()->memory->mem_free(data);
    b->buf_free(s);

    // The memory functions resize, and the fourth does nothing.
    void *m = csm_services_get()->memory->mem_alloc(4);
    m = csm_services_get()->memory->mem_realloc(m, 64);
    ASSERT_NE(m, nullptr);
    csm_services_get()->memory->mem_free(m);
    csm_services_get()->memory->mem_nothing();

    // The interface table: version 3, every slot empty.
    csm_iface *t = csm_iface_new();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->version, 3);
    EXPECT_EQ(t->csm_terminate, nullptr);
    EXPECT_EQ(t->csm_free_buffer, nullptr);
    // A table with empty slots passes, so the check does not demand filled ones; changing the
    // version to 2 is enough to fail it.
    EXPECT_EQ(csm_iface_check(t), 0);
    t->version = 2;
    EXPECT_EQ(csm_iface_check(t), -1);
    EXPECT_EQ(csm_iface_check(nullptr), -1);
    csm_iface_free(t);
}

} // namespace
