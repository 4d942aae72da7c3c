// ICMP echo over its three ways, each forced through the seam, to 127.0.0.1 only: the
// replying address, the time to live the socket carried, the echoed data, an answer ignored
// until the time-out, and the arguments refused.
#include "platform/icmp.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>

namespace {

// Sends echo requests to the loopback address, held in network byte order, and checks the reply
// record, the error and the waiting time. A seam object on the test's stack chooses the way and
// receives what was used; it is installed before the send and taken out again before it goes out
// of scope. A way_used of 0 marks a way the system denies this process, and such a way is not held
// to the remaining checks.
const uint32_t loopback = htonl(INADDR_LOOPBACK);

TEST(Icmp, EachWayAnswersFromTheLoopback)
{
    // The TCP way reports an answer but no echoed bytes, so echoes_data keeps the payload checks
    // away from it.
    struct row {
        const char *what;
        int32_t way;
        bool echoes_data;
    };
    const row rows[] = {{"the ICMP datagram socket", 1, true}, {"the raw ICMP socket", 2, true},
                        {"the TCP connection to the echo port", 3, false}};
    int answered = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The second field is 0 here and 1 in the time-out test, where the answer is to be
        // ignored. The last two start at -1, a value the checks below do not accept.
        plat_icmp_seam seam{r.way, 0, -1, -1};
        plat_icmp_set_seam(&seam);
        plat_icmp_handle h = plat_icmp_create_file();
        ASSERT_NE(h, PLAT_ICMP_INVALID_HANDLE);
        plat_ip_option_information options{};
        options.ttl = 6;
        alignas(8) unsigned char reply[1000];
        // Filled with a non-zero pattern so that a status of 0 must have been written by the call.
        std::memset(reply, 0xEE, sizeof reply);
        const uint32_t n = plat_icmp_send_echo(h, loopback, "ping", 4, &options, reply, sizeof reply, 4000);
        // Saved at once, because removing the seam and closing the handle could replace it.
        const uint32_t error = plat_get_last_error();
        plat_icmp_set_seam(nullptr);
        EXPECT_EQ(plat_icmp_close_handle(h), 1);
        if (seam.way_used == 0) {
            // This system does not allow the way to this process.
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(error, static_cast<uint32_t>(PLAT_IP_GENERAL_FAILURE));
            continue;
        }
        ++answered;
        EXPECT_EQ(seam.way_used, r.way);
        ASSERT_EQ(n, 1u);
        plat_icmp_echo_reply e;
        // Copied out of the byte buffer rather than read through a cast pointer. The echoed data
        // follows directly after this record.
        std::memcpy(&e, reply, sizeof e);
        EXPECT_EQ(e.address, loopback);
        EXPECT_EQ(e.status, 0u);
        EXPECT_EQ(seam.ttl_used, 6) << "the time to live of the options";
        EXPECT_LT(e.round_trip_time, 4000u);
        if (r.echoes_data) {
            ASSERT_EQ(e.data_size, 4u);
            EXPECT_EQ(std::memcmp(reply + sizeof e, "ping", 4), 0);
        }
    }
    // Keeps the test from passing when every row was skipped.
    EXPECT_GE(answered, 1) << "the TCP stand-in is always allowed";
}

TEST(Icmp, AnAnswerNotSeenTimesOut)
{
    for (const int32_t way : {1, 2, 3}) {
        SCOPED_TRACE(way);
        plat_icmp_seam seam{way, 1, -1, -1};
        plat_icmp_set_seam(&seam);
        plat_icmp_handle h = plat_icmp_create_file();
        unsigned char reply[200];
        const auto start = std::chrono::steady_clock::now();
        const uint32_t n = plat_icmp_send_echo(h, loopback, nullptr, 0, nullptr, reply, sizeof reply, 300);
        const auto waited = std::chrono::steady_clock::now() - start;
        const uint32_t error = plat_get_last_error();
        plat_icmp_set_seam(nullptr);
        plat_icmp_close_handle(h);
        EXPECT_EQ(n, 0u);
        // A denied way fails without waiting, so neither the time-out code nor the waiting time
        // applies to it.
        if (seam.way_used == 0)
            continue;
        EXPECT_EQ(error, static_cast<uint32_t>(PLAT_IP_REQ_TIMED_OUT));
        // The time-out is 300 ms; 250 allows for a slightly early wake-up, and the upper limit
        // leaves room for a busy machine.
        EXPECT_GE(waited, std::chrono::milliseconds(250));
        EXPECT_LT(waited, std::chrono::milliseconds(3000));
    }
}

TEST(Icmp, ArgumentsRefused)
{
    plat_icmp_handle h = plat_icmp_create_file();
    unsigned char small[8];
    // Eight bytes cannot hold even the reply record without any data.
    EXPECT_EQ(plat_icmp_send_echo(h, loopback, nullptr, 0, nullptr, small, sizeof small, 100), 0u);
    EXPECT_EQ(plat_get_last_error(), static_cast<uint32_t>(PLAT_IP_BUF_TOO_SMALL));
    unsigned char reply[200];
    EXPECT_EQ(plat_icmp_send_echo(h, loopback, nullptr, 4, nullptr, reply, sizeof reply, 100), 0u);
    EXPECT_EQ(plat_get_last_error(), 87u) << "request data of a size but none given";
    EXPECT_EQ(plat_icmp_send_echo(PLAT_ICMP_INVALID_HANDLE, loopback, nullptr, 0, nullptr, reply, sizeof reply, 100), 0u);
    EXPECT_EQ(plat_get_last_error(), 87u);
    EXPECT_EQ(plat_icmp_close_handle(h), 1);
    // The same invalid handle gives 87 from a send but 6 from a close.
    EXPECT_EQ(plat_icmp_close_handle(PLAT_ICMP_INVALID_HANDLE), 0);
    EXPECT_EQ(plat_get_last_error(), 6u);
}

} // namespace
