// The TCP/IP page: this computer's names and address, and a target host resolved, sent one
// ICMP echo (time to live 6) and named again from the replying address.
#include "connprobe.h"

#include "platform/icmp.h"
#include "platform/resolver.h"

#include <cstdio>
#include <cstring>

namespace connprobe {

namespace {

// Shows this computer's names and address when the page opens and tests a typed host on demand.
// The file-wide m mirrors the page, with update_data() moving text either way through table().
// tcpip_proc() has fill_local() set m up at the start, and a click of Test runs test(), where a
// lookup, an echo and a reverse lookup must all succeed in turn.
struct tcpip_members {
    std::string computer, local_host, local_ip, local_fqdn, target, target_ip, target_fqdn, status;
    std::vector<text_member> table()
    {
        return {{1023, &computer, 255},   {1016, &local_host, 255}, {1018, &local_ip, 20},
                {1019, &local_fqdn, 255}, {1003, &target, 255},     {1006, &target_ip, 20},
                {1008, &target_fqdn, 255}, {1011, &status, 80}};
    }
};
tcpip_members m;

std::string dotted(const char *address)
{
    const auto *b = reinterpret_cast<const unsigned char *>(address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

// Each step adds what it can: a failed name query leaves only the computer name, and a failed
// lookup leaves the address and full name blank.
void fill_local(const application &app)
{
    m = tcpip_members{};
    m.computer = app.computer_name;
    char name[40] = {};
    if (plat_gethostname(name, sizeof name) != 0)
        return;
    m.local_host = name;
    if (const plat_hostent *h = plat_gethostbyname(name); h != nullptr) {
        m.local_fqdn = h->h_name != nullptr ? h->h_name : "";
        if (h->h_addr_list != nullptr && h->h_addr_list[0] != nullptr)
            m.local_ip = dotted(h->h_addr_list[0]);
    }
}

void test(plat_hwnd page)
{
    update_data(page, m.table(), true);
    // Only the results are cleared; the typed target stays for the next try.
    m.target_ip.clear();
    m.target_fqdn.clear();
    m.status = text_of(attempting);
    update_data(page, m.table(), false);
    bool reached = false;
    const plat_hostent *h = plat_gethostbyname(m.target.c_str());
    if (h != nullptr && h->h_addr_list != nullptr && h->h_addr_list[0] != nullptr) {
        uint32_t destination = 0;
        std::memcpy(&destination, h->h_addr_list[0], sizeof destination);
        plat_icmp_handle icmp = plat_icmp_create_file();
        if (icmp != PLAT_ICMP_INVALID_HANDLE) {
            plat_ip_option_information options{};
            // Limits the echo to six hops, so a host farther away counts as not reached.
            options.ttl = 6;
            alignas(8) unsigned char reply[1000];
            if (plat_icmp_send_echo(icmp, destination, nullptr, 0, &options, reply, sizeof reply,
                                    the_outside().echo_timeout_ms) > 0) {
                plat_icmp_echo_reply r;
                std::memcpy(&r, reply, sizeof r);
                char from[4];
                std::memcpy(from, &r.address, sizeof from);
                // The address shown is the one that replied, not the one looked up. It stays on
                // the page even when the reverse lookup below finds no name and the test is
                // reported as failed.
                m.target_ip = dotted(from);
                if (const plat_hostent *back = plat_gethostbyaddr(from, 4, PLAT_AF_INET);
                    back != nullptr && back->h_name != nullptr) {
                    m.target_fqdn = back->h_name;
                    reached = true;
                }
            }
            plat_icmp_close_handle(icmp);
        }
    }
    m.status = text_of(reached ? tcp_success : tcp_failure);
    update_data(page, m.table(), false);
}

} // namespace

intptr_t tcpip_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    switch (msg) {
    case PLAT_UI_INIT:
        // Only the opening message carries the application in lparam.
        fill_local(*reinterpret_cast<const application *>(lparam));
        update_data(page, m.table(), false);
        return 1;
    case PLAT_UI_COMMAND:
        if (PLAT_UI_COMMAND_CODE(wparam) != PLAT_UI_CLICKED)
            return 0;
        switch (PLAT_UI_COMMAND_ID(wparam)) {
        case 1007: test(page); break;
        case 1013: show_about(page); break;
        case 1012: the_outside().close(page); break;
        default: break;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace connprobe
