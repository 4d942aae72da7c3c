// Server groups: members in their stored order, the random start member and its rotation,
// the results of a missing hive, an empty group and memory running out.
#include "srv_fixture.h"

#include <climits>

namespace {

using srv_test::Directory;

// The draw's three inputs, chosen by each test.
int32_t g_r = 0, g_t = 0, g_p = 1;
// Three plain functions stand in for the draw's sources. They are read when a group is expanded,
// so a test may change the globals between two expansions.
int32_t fixed_r() { return g_r; }
int32_t fixed_t() { return g_t; }
int32_t fixed_p() { return g_p; }
// Static storage keeps this table valid for as long as the tests run, since SetUp hands over only
// its address.
const srv_draw_ops fixed_draw = {&fixed_r, &fixed_t, &fixed_p};

// Follows the links from the head and ignores count, so a wrong count and a wrong chain show up
// separately. The names are copied and outlive srv_entry_list_free.
std::vector<std::string> names_of(const srv_entry_list &l)
{
    std::vector<std::string> out;
    for (const srv_entry *e = l.head; e != nullptr; e = e->next)
        out.emplace_back(e->name);
    return out;
}

class SrvGroups : public Directory {
protected:
    void SetUp() override
    {
        Directory::SetUp();
        // The globals outlast a test, so each one starts again from 0 * 0 / 1 = 0, which is the
        // first member. The divisor must not be 0.
        g_r = 0;
        g_t = 0;
        g_p = 1;
        srv_set_draw_ops(&fixed_draw);
    }

    // A group g1 of first, second and third with the given option text.
    void make_group(const std::string &options)
    {
        add_server("first", "h1", "1", "vksoctcp");
        add_server("second", "h2", "2", "vzipcpip", "k=0");
        // The lookup tests get SRV_ERR_BAD_ENTRY for this protocol when it is looked up directly;
        // as a member it is still delivered.
        add_server("third", "h3", "3", "vkapplu6");   // members are not checked
        // The dashes for host and service mark the entry as a group. Its option text is stored
        // here, its members separately by set_members.
        add_server("g1", "-", "-", "group", options);
        set_members("g1", {"first", "second", "third"});
    }

    // The lookup comes first because the expansion reads the group's options from the entry. A
    // failed lookup returns its own code and leaves the list as it was; a null name goes to both
    // calls and means the default server.
    int32_t expand(const char *name, srv_entry_list &list)
    {
        srv_entry group{};
        int32_t rc = service1(0, name, &group);
        if (rc != 0)
            return rc;
        return srv_group_expand(0, name, &group, &list);
    }
};

TEST_F(SrvGroups, MembersInTheirStoredOrder)
{
    make_group("");
    srv_entry_list list{};
    ASSERT_EQ(expand("g1", list), 0);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"first", "second", "third"}));
    const srv_entry *second = list.head->next;
    EXPECT_STREQ(second->host, "h2");
    EXPECT_STREQ(second->service, "2");
    EXPECT_STREQ(second->family, "vz");
    EXPECT_STREQ(second->transport, "ipcpip");
    EXPECT_STREQ(second->options, "k=0");
    EXPECT_STREQ(list.head->next->next->transport, "applu6");
    srv_entry_list_free(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
}

// The start is the size of the 32-bit product r * t divided by p, modulo the member count. The
// members before it move to the end of the list.
TEST_F(SrvGroups, TheRandomStartRotatesTheMembers)
{
    make_group("c=1");
    struct row {
        const char *what;
        int32_t r, t, p;
        std::vector<std::string> order;
    };
    // For example 10 * 4 / 5 = 8 and 8 % 3 = 2, so index 2, third, leads. INT32_MAX * 2 wraps to
    // -2, whose size 2 gives third too. INT32_MIN / -1 is 2^31, which does not fit in int32_t;
    // 2^31 % 3 is again 2.
    const row rows[] = {
        {"start 2", 1, 1, 1, {"second", "third", "first"}},
        {"start 3", 2, 1, 1, {"third", "first", "second"}},
        {"start 1: as stored", 3, 1, 1, {"first", "second", "third"}},
        {"divided by the process id", 10, 4, 5, {"third", "first", "second"}},   // 40 / 5 = 8
        {"a negative quotient counts by its size", -4, 1, 1, {"second", "third", "first"}},
        {"the product wraps to 32 bits", 0x10000, 0x10000, 1, {"first", "second", "third"}},
        {"a wrapped product turns negative", INT32_MAX, 2, 1, {"third", "first", "second"}},   // -2
        {"the largest negative quotient", INT32_MIN, 1, -1, {"third", "first", "second"}},     // 2^31
    };
    for (const auto &r : rows) {
        g_r = r.r;
        g_t = r.t;
        g_p = r.p;
        srv_entry_list list{};
        ASSERT_EQ(expand("g1", list), 0) << r.what;
        EXPECT_EQ(list.count, 3) << r.what;
        EXPECT_EQ(names_of(list), r.order) << r.what;
        const srv_entry *last = list.head;
        while (last->next != nullptr)
            last = last->next;
        EXPECT_STREQ(last->name, r.order.back().c_str()) << r.what;
        srv_entry_list_free(&list);
    }

    add_server("g1", "-", "-", "group", "c=0");   // the member list stays
    // This draw would start at second if c=0 still asked for a random start.
    g_r = 1;
    g_t = 1;
    srv_entry_list list{};
    ASSERT_EQ(expand("g1", list), 0);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"first", "second", "third"})) << "no random start";
    srv_entry_list_free(&list);
}

TEST_F(SrvGroups, EmptyGroupsAndMissingHives)
{
    add_server("empty", "-", "-", "group");
    add_server("gone", "-", "-", "group");
    set_members("gone", {"nosuch"});
    srv_entry_list list{};
    EXPECT_EQ(expand("empty", list), SRV_ERR_NOT_FOUND);
    EXPECT_EQ(expand("gone", list), SRV_ERR_NOT_FOUND) << "members without entries";
    // The same empty group, now reached as the default server, so the code changes although the
    // lookup itself succeeds.
    env.set("VELMORTASERVER", "empty");
    EXPECT_EQ(expand(nullptr, list), SRV_ERR_DEFAULT_NOT_FOUND);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);

    // The group's own entry came from elsewhere: the registry has no server entries at all.
    srv_entry group{};
    // Filled by hand, because service1 could not find a group in the registry used next.
    std::strcpy(group.name, "g");
    std::strcpy(group.protocol, "group");
    kit_test::scratch_dir other("srvdir_empty");
    env.set(PLAT_REGISTRY_DIR_ENV, other.str());
    // A missing hive gives 1, unlike the SRV_ERR_NOT_FOUND of an empty group.
    EXPECT_EQ(srv_group_expand(0, "g", &group, &list), 1);
    EXPECT_EQ(list.head, nullptr);
    // Back to the fixture's registry, which make_group and store write to below.
    env.set(PLAT_REGISTRY_DIR_ENV, dir_->str());

    // The machine-wide VELMORTASQLHOSTS names another machine.
    make_group("");
    store(PLAT_HKEY_LOCAL_MACHINE, "VELMORTASQLHOSTS", "elsewhere");
    EXPECT_EQ(srv_group_expand(0, "g1", &group, &list), 1);
    EXPECT_EQ(list.count, 0);
}

TEST_F(SrvGroups, ArgumentsAndTheGroupsOptions)
{
    make_group("c=7");
    srv_entry group{};
    // The lookup accepts c=7: option text is parsed only when the group is expanded.
    ASSERT_EQ(service1(0, "g1", &group), 0);
    srv_entry_list list{};
    EXPECT_EQ(srv_group_expand(0, "g1", &group, &list), SRV_ERR_BAD_OPTIONS);
    // The entry still carries the bad c=7, so this code and the next show that the name is judged
    // before the options.
    EXPECT_EQ(srv_group_expand(0, std::string(129, 'g').c_str(), &group, &list), SRV_ERR_NAME_TOO_LONG);
    EXPECT_EQ(srv_group_expand(0, nullptr, &group, &list), SRV_ERR_NO_SERVER_NAME);
    EXPECT_EQ(srv_group_expand(0, "g1", nullptr, &list), -1);
    EXPECT_EQ(srv_group_expand(0, "g1", &group, nullptr), -1);
}

TEST_F(SrvGroups, MemoryRunningOutLeavesNoMembers)
{
    make_group("c=1");
    g_r = 1;
    g_t = 1;   // start 2
    srv_entry group{};
    // Looked up before the sweep, so that only the expansion's own allocations are made to fail.
    ASSERT_EQ(service1(0, "g1", &group), 0);
    // Fail each allocation in turn until an expansion needs no more than were allowed.
    const int runs = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        srv_entry_list list{};
        int32_t rc = srv_group_expand(0, "g1", &group, &list);
        // Disarmed before the checks, which allocate strings themselves.
        shot.disarm();
        EXPECT_TRUE(rc == 0 || shot.fired()) << "only a failed allocation fails the expansion";
        if (rc == 0) {
            EXPECT_EQ(names_of(list), (std::vector<std::string>{"second", "third", "first"}));
            srv_entry_list_free(&list);
            return;
        }
        EXPECT_EQ(rc, SRV_ERR_NO_MEMORY);
        // After a failure the list is empty and the caller has nothing to free, even when some
        // members had been allocated already.
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.head, nullptr);
    }, 50);
    EXPECT_GT(runs, 3) << "the array and three members were allocated";
}

} // namespace
