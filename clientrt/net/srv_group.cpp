// Server groups: the members of a group entry, in their stored order, optionally started
// from a member drawn at random.
#include "net/srvdir.h"

#include "cfgreg.h"
#include "core/cfg_getenv.h"
#include "oslib/crt_vector.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

int32_t c_rand() { return static_cast<int32_t>(std::rand()); }
int32_t c_seconds() { return static_cast<int32_t>(std::time(nullptr)); }
int32_t c_process_id() { return static_cast<int32_t>(crtv_getpid()); }

constexpr srv_draw_ops c_draw = {&c_rand, &c_seconds, &c_process_id};
std::atomic<const srv_draw_ops *> g_draw{&c_draw};

// The start member, counted from 1: |(r * t) / p| mod count + 1.  The product wraps to
// 32 bits through unsigned arithmetic, as the signed product of the classic form would on
// the machines it ran on, without its undefined overflow; the quotient is taken wide so
// that no operand can overflow it.
int32_t draw_start(int32_t count)
{
    const srv_draw_ops *d = g_draw.load(std::memory_order_acquire);
    uint32_t product = static_cast<uint32_t>(d->rand_value()) * static_cast<uint32_t>(d->seconds());
    int64_t p = d->process_id();
    if (p == 0)
        p = 1;
    int64_t pick = static_cast<int64_t>(static_cast<int32_t>(product)) / p;
    if (pick < 0)
        pick = -pick;
    return static_cast<int32_t>(pick % count) + 1;
}

// Makes member number `start` (from 1) the head; the old head follows the old last one.
void rotate(srv_entry_list *list, int32_t start)
{
    srv_entry *before = list->head;
    for (int32_t i = 2; i < start && before != nullptr; ++i)
        before = before->next;
    if (before == nullptr || before->next == nullptr)
        return;
    srv_entry *new_head = before->next;
    srv_entry *last = new_head;
    while (last->next != nullptr)
        last = last->next;
    last->next = list->head;
    before->next = nullptr;
    list->head = new_head;
}

template <size_t N> std::string_view bounded_view(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

template <size_t N> bool put_field(char (&field)[N], std::string_view text)
{
    if (text.size() >= N)
        return false;
    std::memset(field, 0, N);
    if (!text.empty())
        std::memcpy(field, text.data(), text.size());
    return true;
}

// One member entry from its registry record; null when a text does not fit (the member is
// left out, never cut) or, with *no_memory set, when memory runs out.
srv_entry *member_of(const reg_server_entry &m, bool *no_memory)
{
    auto *e = static_cast<srv_entry *>(crtv_zalloc(sizeof(srv_entry)));
    if (e == nullptr) {
        *no_memory = true;
        return nullptr;
    }
    if (!put_field(e->name, bounded_view(m.name)) || !put_field(e->host, bounded_view(m.host)) ||
        !put_field(e->service, bounded_view(m.service)) ||
        !put_field(e->protocol, bounded_view(m.protocol)) ||
        !put_field(e->options, bounded_view(m.options))) {
        crtv_free(e);
        return nullptr;
    }
    srv_protocol_split(e);
    return e;
}

// The registry machine of a group: the machine-wide VELMORTASQLHOSTS, else this machine.
void group_machine(char (&machine)[16])
{
    uint32_t size = sizeof machine;
    if (VelmRegGetEnv(PLAT_HKEY_LOCAL_MACHINE, "VELMORTASQLHOSTS", machine, &size) != 0)
        machine[0] = '\0';
    machine[sizeof machine - 1] = '\0';
}

// Appends the members of `group` to the list.  0, 1 (no hive), the set opener's result or
// SRV_ERR_NO_MEMORY.
int32_t read_members(const char *group, srv_entry_list *list)
{
    char machine[16] = {};
    group_machine(machine);
    plat_hkey hive = nullptr, set = nullptr;
    if (OpenSqlHosts(machine, &hive) != 0)
        return 1;
    int32_t rc = VelmOpenRegSubHive(hive, CFGREG_SET_STANDARD, CFGREG_FORM_1, &set);
    if (rc != 0) {
        RegCloseKey(hive);
        return rc;
    }
    reg_server_entry *members = nullptr;
    int32_t count = VelmRegGetNoGroupMembers(set, group);
    if (count > 0) {
        members = static_cast<reg_server_entry *>(crtv_zalloc(sizeof(reg_server_entry) * static_cast<size_t>(count)));
        if (members == nullptr)
            rc = SRV_ERR_NO_MEMORY;
    }
    if (members != nullptr) {
        for (int32_t i = 0; i < count; ++i)
            members[i].size = sizeof(reg_server_entry);
        if (VelmRegGetGroupMembersEx2(set, group, members, &count) != 0)
            count = 0;   // counts as no member
        srv_entry **tail = &list->head;
        for (int32_t i = 0; i < count && rc == 0; ++i) {
            bool no_memory = false;
            srv_entry *e = member_of(members[i], &no_memory);
            if (no_memory)
                rc = SRV_ERR_NO_MEMORY;
            if (e == nullptr)
                continue;
            *tail = e;
            tail = &e->next;
            ++list->count;
        }
        crtv_free(members);
    }
    RegCloseKey(set);
    RegCloseKey(hive);
    return rc;
}

} // namespace

void srv_set_draw_ops(const srv_draw_ops *ops)
{
    g_draw.store(ops != nullptr ? ops : &c_draw, std::memory_order_release);
}

void srv_entry_list_free(srv_entry_list *list)
{
    if (list == nullptr)
        return;
    srv_entry *e = list->head;
    while (e != nullptr) {
        srv_entry *next = e->next;
        crtv_free(e);
        e = next;
    }
    list->head = nullptr;
    list->count = 0;
}

int32_t srv_group_expand(int32_t, const char *name, const srv_entry *group, srv_entry_list *list)
{
    if (list == nullptr)
        return -1;
    list->count = 0;
    list->head = nullptr;
    if (group == nullptr)
        return -1;
    bool from_default = name == nullptr || name[0] == '\0';
    if (from_default) {
        if (int32_t rc = srv_default_name(&name); rc != 0)
            return rc;
    }
    if (std::strlen(name) > SRV_NAME_MAX)
        return SRV_ERR_NAME_TOO_LONG;

    srv_options opts;
    if (int32_t rc = srv_options_parse(group, &opts); rc != 0)
        return rc;
    crtv_free_if(opts.module);   // only the random-start flag is read here

    int32_t rc = read_members(name, list);
    if (rc == 0 && list->count == 0)
        rc = from_default ? SRV_ERR_DEFAULT_NOT_FOUND : SRV_ERR_NOT_FOUND;
    if (rc != 0) {
        srv_entry_list_free(list);
        return rc;
    }
    if ((opts.random_start & 1) != 0) {
        int32_t start = draw_start(list->count);
        if (start > 1)
            rotate(list, start);
    }
    return 0;
}
