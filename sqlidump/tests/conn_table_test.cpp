// The connection table at the connection messages, as one table of message sequences: the
// entry each CONNECT makes, the entry SETCONN chooses, what DISCONNECT clears and which entry
// is current after each step; names cut to 255 bytes; the 65th connection.
#include "trace_fixture.h"

#include <stdio.h>

#include <cstdlib>

#include "sqlrt/wire/sqli_msgcodes.h"

namespace {

constexpr uint32_t thread_a = 0xA0, thread_b = 0xB0;

// One connection message, or a thread record's switch to another thread's entry.
struct conn_step {
    int code;            // SQ_CONNECT, SQ_SETCONN, SQ_DISCONNECT; 0: make entry `kind` current
    int kind;
    std::string name;
};

// The table after the steps, as text: each entry in use as index:thread:name, with a * when
// active, and the current entry's index last.
std::string table_after(const std::vector<conn_step> &steps, std::string *out = nullptr)
{
    sqlidump::dump_state st;
    char *buf = nullptr;
    size_t len = 0;
    st.out = ::open_memstream(&buf, &len);
    st.conns[0].in_use = true;
    st.conns[0].thread = thread_a;
    st.current = &st.conns[0];
    // A second thread has its own entry, as a thread record gives it.
    st.conns[1] = sqlidump::conn_entry{true, 1, thread_b, -1, false, {}};
    for (const conn_step &s : steps) {
        if (s.code == 0)
            st.current = &st.conns[s.kind];
        else
            sqlidump::handle_connect(st, s.code, s.kind, static_cast<int32_t>(s.name.size()), s.name.data());
    }
    std::string t;
    for (int i = 0; i < sqlidump::conn_entries; ++i) {
        const sqlidump::conn_entry &e = st.conns[i];
        if (!e.in_use)
            continue;
        t += std::to_string(i) + ":" + (e.thread == thread_a ? "A" : e.thread == thread_b ? "B" : "?") + ":" + e.name +
             (e.active ? "*" : "") + (e.slot != i ? "(bad slot)" : "") + " ";
    }
    t += "current " + std::to_string(st.current - st.conns);
    if (st.status != 0)
        t += " status " + std::to_string(st.status);
    std::fclose(st.out);
    if (out != nullptr)
        *out = std::string(buf, len);
    std::free(buf);
    return t;
}

TEST(ConnTable, StepsAgainstTheTableTheyLeave)
{
    const int connect = SQ_CONNECT, setconn = SQ_SETCONN, disconnect = SQ_DISCONNECT;
    struct row {
        const char *what;
        std::vector<conn_step> steps;
        std::string table;
    } rows[] = {
        {"a named CONNECT makes an entry of the thread, active and current",
         {{connect, 0, "db1"}}, "0:A: 1:B: 2:A:db1* current 2"},
        {"two DEFAULT connections: SETCONN DEFAULT chooses the first default entry of the thread in index order "
         "(the thread's entry from before its first CONNECT)",
         {{connect, 1, ""}, {connect, 1, ""}, {setconn, 1, ""}}, "0:A:* 1:B: 2:A: 3:A: current 0"},
        {"SETCONN by name chooses the first entry whose name starts with it",
         {{connect, 0, "sales"}, {connect, 0, "stock"}, {setconn, 0, "sa"}}, "0:A: 1:B: 2:A:sales* 3:A:stock current 2"},
        {"a SETCONN that matches nothing clears the active flags and leaves the current entry",
         {{connect, 0, "sales"}, {setconn, 0, "payroll"}}, "0:A: 1:B: 2:A:sales current 2"},
        {"SETCONN does not choose another thread's entry",
         {{0, 1, ""}, {connect, 0, "sales"}, {0, 0, ""}, {setconn, 0, "sales"}}, "0:A: 1:B: 2:B:sales* current 0"},
        {"DISCONNECT CURRENT clears the entry and makes the previous one current",
         {{connect, 0, "one"}, {connect, 0, "two"}, {disconnect, 3, ""}}, "0:A: 1:B: 2:A:one current 2"},
        {"DISCONNECT DEFAULT clears the thread's first default entry in index order and goes back to the previous "
         "entry",
         {{connect, 0, "one"}, {connect, 1, ""}, {disconnect, 1, ""}}, "1:B: 2:A:one 3:A:* current 2"},
        {"a named DISCONNECT of the current entry goes back to the previous entry",
         {{connect, 0, "one"}, {connect, 0, "two"}, {disconnect, 0, "two"}}, "0:A: 1:B: 2:A:one current 2"},
        {"a named DISCONNECT of another entry leaves the current one",
         {{connect, 0, "one"}, {connect, 0, "two"}, {disconnect, 0, "one"}}, "0:A: 1:B: 3:A:two* current 3"},
        {"a DISCONNECT that matches nothing changes nothing",
         {{connect, 0, "one"}, {disconnect, 0, "zzz"}}, "0:A: 1:B: 2:A:one* current 2"},
        {"DISCONNECT ALL clears every entry of the thread, not another thread's",
         {{0, 1, ""}, {connect, 0, "b1"}, {0, 0, ""}, {connect, 0, "a1"}, {connect, 0, "a2"}, {disconnect, 2, ""}},
         "1:B: 2:B:b1* current 4"},
        {"a CONNECT of another kind changes nothing",
         {{connect, 2, "x"}, {connect, 7, "y"}}, "0:A: 1:B: current 0"},
        {"another message code changes nothing", {{SQ_COMMAND, 0, "x"}}, "0:A: 1:B: current 0"},
        {"a name is kept to its first 255 bytes",
         {{connect, 0, std::string(300, 'n')}}, "0:A: 1:B: 2:A:" + std::string(255, 'n') + "* current 2"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(table_after(r.steps), r.table);
    }
}

TEST(ConnTable, The65thConnectionEndsTheRun)
{
    // Entry 0 and the other thread's entry 1 are in use: 62 more fit.
    std::vector<conn_step> steps(62, conn_step{SQ_CONNECT, 1, ""});
    std::string out;
    const std::string filled = table_after(steps, &out);
    EXPECT_EQ(filled.substr(filled.size() - 10), "current 63");
    EXPECT_EQ(out, "");
    steps.push_back({SQ_CONNECT, 1, ""});
    const std::string full = table_after(steps, &out);
    EXPECT_EQ(full.substr(full.size() - 19), "current 63 status 1");
    EXPECT_EQ(out, "Too much connections, exiting...\n");
}

} // namespace
