// The fault rules: the script's lines, the plan a connection gets by its database, and what
// the plan does to the bytes: the writes the peer sees, the pauses, the cut.
#include "server_fixture.h"

namespace {

// Follows a fault script through its three stages: fault_script_parse turns text into rules,
// fault_plan_for picks those that hold for one database, and fault_stream applies the resulting
// plan to the bytes written. The stream test builds its plans by hand, so it does not depend on
// the parser. There a recorder stands in for the peer and fake_sleep for the clock, which makes
// pieces and pauses comparable without waiting.
TEST(FaultScript, Lines)
{
    struct row {
        const char *text;
        bool ok;
        // Number of rules expected, one for each line that is neither blank nor a remark; looked
        // at only when ok is true.
        size_t count;
    } rows[] = {
        {"", true, 0},
        {"# nothing\n\n   \n", true, 0},
        {"split 1\ndelay 5\nstall 100 at 20\nshortread 3\nclose at 0\n", true, 5},
        {"on stores split 2\r\n", true, 1},
        {"split 0", false, 0},                  // a piece holds a byte at least
        {"shortread 0", false, 0},
        {"split -1", false, 0},
        {"split 1 2", false, 0},
        {"stall 5 after 3", false, 0},
        {"close 3", false, 0},
        {"on stores", false, 0},
        {"delay 99999999999", false, 0},
        {"jump 3", false, 0},
        {"stall reply 250\ndrop reply\non stores drop reply\n", true, 3},
        {"stall reply", false, 0},
        {"stall reply -1", false, 0},
        {"drop reply now", false, 0},
        {"length at 10 plus 2\non stores length at 0 plus 65535\n", true, 2},
        {"length at 10", false, 0},
        {"length at 10 plus 0", false, 0},   // a length that does not change is no fault
        {"length 10 plus 2", false, 0},
        {"drop row 3\non stores drop row 1\n", true, 2},
        {"drop row 0", false, 0},            // tuples are counted from 1
        {"drop row", false, 0},
        {"tupid 2 row 0\non stores tupid 1 row 1000000000\n", true, 2},
        {"tupid 0 row 5", false, 0},         // SQ_TUPID messages are counted from 1
        {"tupid row 5", false, 0},
        {"badlen\non stores badlen row\n", true, 2},
        {"badlen rows", false, 0},
        {"exit on 1\non stores exit on 7 at 3\n", true, 2},
        {"exit on", false, 0},
        {"exit 1", false, 0},
        {"exit on 2 at 0", false, 0},        // requests are counted from 1
        {"dblist split\non stores dblist split\n", true, 2},
        {"dblist", false, 0},
        {"dblist split 2", false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        std::vector<vs::fault_rule> rules;
        std::string error;
        EXPECT_EQ(vs::fault_script_parse(r.text, &rules, &error), r.ok) << error;
        if (r.ok) {
            EXPECT_EQ(rules.size(), r.count);
        } else {
            // A refusal must leave a message containing the word "line"; the rest of its wording
            // is free.
            EXPECT_NE(error.find("line"), std::string::npos);
        }
    }
}

TEST(FaultScript, PlanByDatabase)
{
    std::vector<vs::fault_rule> rules;
    std::string error;
    ASSERT_TRUE(vs::fault_script_parse("split 4\non a split 1\non b close at 7\n"
                                       "stall 9 at 10\nstall 3 at 2\n",
                                       &rules, &error));
    // The rule naming the database wins over the general one: "split 4" holds for all, but a gets
    // 1 from its own line.
    vs::fault_plan a = vs::fault_plan_for(rules, "a");
    EXPECT_EQ(a.split, 1);
    // -1 means no cut, since 0 is a real place: "close at 0" is accepted by the parser.
    EXPECT_EQ(a.close_at, -1);
    // Stalls add up instead of replacing each other, so both general lines reach a. The ASSERT
    // also guards the index below.
    ASSERT_EQ(a.stalls.size(), 2u);
    EXPECT_EQ(a.stalls[0].at, 2) << "in the order of their places";
    vs::fault_plan b = vs::fault_plan_for(rules, "b");
    EXPECT_EQ(b.split, 4);
    EXPECT_EQ(b.close_at, 7);
    // An empty database name matches no "on" rule, so only the general lines are left.
    vs::fault_plan none = vs::fault_plan_for(rules, "");
    EXPECT_EQ(none.split, 4);
    EXPECT_TRUE(none.any());
    EXPECT_FALSE(vs::fault_plan_for({}, "a").any());
    ASSERT_TRUE(vs::fault_script_parse("on b tupid 3 row 0\n", &rules, &error));
    EXPECT_EQ(vs::fault_plan_for(rules, "b").tupid_at, 3);
    EXPECT_EQ(vs::fault_plan_for(rules, "a").tupid_at, 0);

    // The connect reply's rules stay out of the session stream's.
    ASSERT_TRUE(vs::fault_script_parse("stall reply 40\non b drop reply\n", &rules, &error));
    vs::fault_plan ra = vs::fault_plan_for(rules, "a");
    EXPECT_EQ(ra.reply_stall_ms, 40);
    EXPECT_FALSE(ra.reply_drop);
    // Holds only if parsing replaces the earlier contents of rules: a leftover "split 4" would
    // make any() true for every database.
    EXPECT_FALSE(ra.any());
    EXPECT_TRUE(vs::fault_plan_for(rules, "b").reply_drop);

    // A request answered with SQ_EXIT leaves the stream's bytes as they are.
    ASSERT_TRUE(vs::fault_script_parse("on b exit on 1\non c exit on 2 at 4\n", &rules, &error));
    EXPECT_EQ(vs::fault_plan_for(rules, "b").exit_on, 1);
    // Without an "at" part the place is 1, the first request.
    EXPECT_EQ(vs::fault_plan_for(rules, "b").exit_at, 1);
    EXPECT_EQ(vs::fault_plan_for(rules, "c").exit_at, 4);
    EXPECT_FALSE(vs::fault_plan_for(rules, "b").any());
    // -1 stands for no such rule, as c and b alone are named in the script.
    EXPECT_EQ(vs::fault_plan_for(rules, "a").exit_on, -1);

    // The database list in two groups is the dispatcher's, not the stream's.
    ASSERT_TRUE(vs::fault_script_parse("on b dblist split\n", &rules, &error));
    EXPECT_TRUE(vs::fault_plan_for(rules, "b").dblist_split);
    EXPECT_FALSE(vs::fault_plan_for(rules, "b").any());
    EXPECT_FALSE(vs::fault_plan_for(rules, "a").dblist_split);
}

// Records each write the faulty stream makes and each pause.
struct recorder final : vs::stream {
    std::vector<std::string> writes;
    int32_t read(char *, int32_t) override { return 0; }
    // Keeps one entry per call, so the tests see where the pieces divide and not just the joined
    // bytes. Returning 0 reports success to the faulty stream.
    int32_t write(const char *buf, int32_t n) override
    {
        writes.emplace_back(buf, static_cast<size_t>(n));
        return 0;
    }
};

// Kept outside the recorder because fake_sleep receives nothing but the milliseconds. Each row
// must clear it first, or pauses of the row before would be counted again.
std::vector<std::string> events;
void fake_sleep(int64_t ms) { events.push_back("sleep " + std::to_string(ms)); }

TEST(FaultStream, PiecesPausesAndTheCut)
{
    struct row {
        const char *why;
        vs::fault_plan plan;
        std::vector<std::string> sent;   // two writes: "abcdef" and "gh"
        std::vector<std::string> writes;
        std::vector<std::string> sleeps;
        bool cut;
    };
    // "abcdef" goes as ab, cd, ef with a pause between neighbours, hence two sleeps. "gh" fits in
    // one piece and adds none: the delay lies between pieces of one write, not between writes.
    vs::fault_plan split2;
    split2.split = 2;
    split2.delay_ms = 7;
    vs::fault_plan stall;
    // Each pair is a place and its milliseconds. Places count over the whole stream, so 8 is the
    // end of "gh" and still pauses although no byte follows.
    stall.stalls = {{3, 50}, {8, 60}};
    vs::fault_plan close;
    // Four bytes pass, then the rest of the first write and all of the second are lost.
    close.close_at = 4;
    vs::fault_plan close0;
    close0.close_at = 0;
    vs::fault_plan longer;
    // Offset 6 is the 'g' of the second write: "gh" is 0x6768, plus 1 is 0x6769, "gi". With pieces
    // of one byte, the change must be made on the whole write before it is split.
    longer.length_at = 6;
    longer.length_plus = 1;
    longer.split = 1;
    vs::fault_plan carried;
    carried.length_at = 0;
    carried.length_plus = 0x1ff;   // 'a' 'b' 0x6162 + 0x1ff = 0x6361: "ca"
    vs::fault_plan straddling;
    // Offset 5 is 'f', the last byte of the first write; the field's low byte would be the 'g' of
    // the next.
    straddling.length_at = 5;
    straddling.length_plus = 1;
    const row rows[] = {
        {"no rules", vs::fault_plan{}, {"abcdef", "gh"}, {"abcdef", "gh"}, {}, false},
        {"split 2 with delay 7", split2, {"abcdef", "gh"}, {"ab", "cd", "ef", "gh"},
         {"sleep 7", "sleep 7"}, false},
        {"stalls after bytes 3 and 8", stall, {"abcdef", "gh"}, {"abc", "def", "gh"},
         {"sleep 50", "sleep 60"}, false},
        {"close at 4", close, {"abcdef", "gh"}, {"abcd"}, {}, true},
        {"close at 0", close0, {"abcdef"}, {}, {}, true},
        {"length at 6 plus 1, in pieces of 1", longer, {"abcdef", "gh"},
         {"a", "b", "c", "d", "e", "f", "g", "i"}, {}, false},
        {"length at 0 plus 0x1ff carries into the high byte", carried, {"abcdef", "gh"},
         {"cacdef", "gh"}, {}, false},
        {"a length across two writes goes as it is", straddling, {"abcdef", "gh"},
         {"abcdef", "gh"}, {}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        events.clear();
        recorder rec;
        // A new stream for each row starts its byte count at 0 again, on which the places in the
        // plan rely.
        vs::fault_stream s(&rec, r.plan, fake_sleep);
        // Collects a failure of either write. The call stands before the || below, so the second
        // write is still made after the first has failed.
        bool failed = false;
        for (const std::string &w : r.sent)
            failed = s.write(w.data(), static_cast<int32_t>(w.size())) != 0 || failed;
        EXPECT_EQ(rec.writes, r.writes);
        EXPECT_EQ(events, r.sleeps);
        EXPECT_EQ(s.cut(), r.cut);
        // A write may report failure only where the plan cuts the stream; changed lengths, pieces
        // and pauses must all look like success to the caller.
        EXPECT_EQ(failed, r.cut);
    }
}

} // namespace
