// The printers on traces of real sessions with the stand-in server: the describe of a SELECT
// over a table of many column types, under the server's default profile (extended type data)
// and under the version 6.00 profile (the plain layout), and the bind values of an INSERT of
// known values.  The trace is this process's own, written by its runtime copy.
#include "trace_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "clientrt/sqlrt/tests/standin_start.h"
#include "scratch_dir.h"
#include "decimal.h"
#include "oslib/crt_vector.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace {

namespace fs = std::filesystem;

constexpr char user[] = "printer";
constexpr char password[] = "printer-pw";
const char *const create =
    "create table t (id integer, name char(10), amount decimal(8,2), day date, note varchar(20), "
    "s smallint, f float)";

struct record {
    char tag[2];
    std::string data;
};

std::vector<record> read_trace(const std::string &path)
{
    const std::string b = kit_test::slurp(path);
    std::vector<record> out;
    size_t at = 8;
    while (at + 2 <= b.size()) {
        record r{{b[at], b[at + 1]}, {}};
        at += 2;
        if (r.tag[0] == 'M') {
            at += 8;
            continue;
        }
        if (r.tag[1] == 'F') {
            at += 4;
            continue;
        }
        const auto *p = reinterpret_cast<const unsigned char *>(b.data() + at);
        const size_t n = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        r.data = b.substr(at + 12, n);
        at += 12 + n;
        out.push_back(r);
    }
    return out;
}

int be16(const std::string &s, size_t at)
{
    return static_cast<int16_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}

// The printers on one record's bytes from an offset, with the protocol state of the session.
std::string print_from(const std::string &bytes, size_t from, uint32_t caps,
                       const std::function<void(sqlidump::dump_state &, sqlidump::field_pos &)> &print)
{
    const std::string t = trace_test::trace().data("SC", 0, bytes).bytes;
    sqlidump::dump_state st;
    char *buf = nullptr;
    size_t len = 0;
    st.out = ::open_memstream(&buf, &len);
    st.in = ::fmemopen(const_cast<char *>(t.data()), t.size(), "rb");
    st.conns[0].in_use = true;
    st.current = &st.conns[0];
    st.timestamps = false;
    st.opt.csc = false;
    st.proto.caps = caps;
    char head[8];
    EXPECT_EQ(std::fread(head, 1, 8, st.in), 8u);
    EXPECT_EQ(sqlidump::read_record(st), 0);
    std::fflush(st.out);
    const size_t mark = len;
    sqlidump::field_pos fp;
    fp.at = static_cast<uint32_t>(from);
    print(st, fp);
    std::fflush(st.out);
    std::string text(buf + mark, len - mark);
    std::fclose(st.in);
    std::fclose(st.out);
    std::free(buf);
    std::free(st.packet);
    crtv_free(st.conv.data);
    return text;
}

// The runtime reads SQLIDEBUG at the first connection of the process: both sessions go to
// one trace file, each to a server of its own.
class PrinterSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SQLIDEBUG", ("2:" + (dir / "t").string()).c_str(), 1);
    }
    void TearDown() override
    {
        for (int p : pids)
            standin_test::stop_standin(p, 300);
    }
    // One session against a new server with the options given: the table, an INSERT with
    // bind values, a cursor over the table.  The trace records of the session.
    std::vector<record> session(const std::vector<std::string> &options)
    {
        const std::string srv = (dir / ("srv" + std::to_string(pids.size()))).string();
        const int pid = standin_test::start_standin(
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, srv, user, password, {}, options));
        EXPECT_GT(pid, 0);
        pids.push_back(pid);
        const std::string target = std::string("demo@") + std::getenv("VELMORTASERVER");
        void *login = vlm_alloc_conn_user(user, password);
        EXPECT_EQ(sqli_connect_open(1, 0, target.c_str(), nullptr, login, 0), 0) << fnsqlca()->sqlcode;
        vlm_free_conn_user(&login);
        struct _vlm_statement rec = {0, -1};
        const char *make[2] = {create, nullptr};
        EXPECT_EQ(sqli_stmt(1, &rec, make, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
        int32_t id = 42;
        char name[] = "bolt";
        dec_t amount{};
        deccvasc("12.50", 5, &amount);
        sqlvar_struct in[3] = {};
        in[0].sqltype = CINTTYPE;
        in[0].sqllen = sizeof id;
        in[0].sqldata = reinterpret_cast<char *>(&id);
        in[1].sqltype = CSTRINGTYPE;
        in[1].sqllen = sizeof name;
        in[1].sqldata = name;
        in[2].sqltype = CDECIMALTYPE;
        in[2].sqllen = sizeof amount;
        in[2].sqldata = reinterpret_cast<char *>(&amount);
        struct _vlm_statement ins = {0, -1};
        const char *insert[2] = {"insert into t (id, name, amount) values (?, ?, ?)", nullptr};
        EXPECT_EQ(sqli_stmt(1, &ins, insert, 3, in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0)
            << fnsqlca()->sqlcode;
        vlm_cursor_t *c = sqli_curs_locate(1, "every_type", 0);
        const char *select[2] = {"select * from t", nullptr};
        EXPECT_NE(c, nullptr);
        EXPECT_EQ(sqli_curs_decl_stat(1, c, "every_type", select, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
        EXPECT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0);
        sqli_curs_close(1, c);
        sqli_curs_free(1, c);
        EXPECT_EQ(sqli_connect_close(3, nullptr, 0, 0), 0);
        for (const auto &f : fs::directory_iterator(dir)) {
            if (f.path().filename().string().rfind("t_", 0) != 0)
                continue;
            std::vector<record> all = read_trace(f.path().string());
            std::vector<record> mine(all.begin() + static_cast<long>(seen), all.end());
            seen = all.size();
            return mine;
        }
        ADD_FAILURE() << "no trace";
        return {};
    }
    // The capability bits the session's trace gives: from its internal version, else 0.
    static uint32_t caps_of(const std::vector<record> &trace)
    {
        sqlidump::dump_state st;
        for (const record &r : trace)
            if (r.tag[0] == 'C' && r.data.size() == 4 && be16(r.data, 0) == 110)
                st.proto.internal_version = be16(r.data, 2);
        sqlidump::set_internal_flags(st);
        return st.proto.caps;
    }
    // The field list of the describe of seven columns, printed.
    static std::string describe_of(const std::vector<record> &trace, uint32_t caps)
    {
        for (const record &r : trace) {
            // The code, statement type and id, cost, row size, field count and table size.
            if (r.tag[0] != 'S' || r.data.size() < 16 || be16(r.data, 0) != 8 || be16(r.data, 12) != 7)
                continue;
            const int count = be16(r.data, 12), table = be16(r.data, 14);
            return print_from(r.data, 16, caps, [&](sqlidump::dump_state &st, sqlidump::field_pos &fp) {
                EXPECT_EQ(sqlidump::print_describe(st, fp, count, table), 0);
            });
        }
        ADD_FAILURE() << "no describe of seven fields";
        return {};
    }

    kit_test::scratch_dir scratch{"sqlidump_e2e"};
    const fs::path &dir = scratch.path();
    std::vector<int> pids;
    size_t seen = 0;
};

TEST_F(PrinterSessions, DescribesOfBothProfilesAndBindValues)
{
    const std::vector<record> t = session({});
    const uint32_t caps = caps_of(t);
    ASSERT_NE(caps & 0x4, 0u) << caps;
    const std::string d = describe_of(t, caps);
    const struct {
        const char *name, *type;
        long length;
    } columns[] = {{"id", "INT; NULLABLE", 4},   {"name", "CHAR; NULLABLE", 10},
                   {"amount", "DECIMAL; NULLABLE", 0x802}, {"day", "DATE; NULLABLE", 4},
                   {"note", "VARCHAR; NULLABLE", 20}, {"s", "SMALLINT; NULLABLE", 2},
                   {"f", "FLOAT; NULLABLE", 8}};
    size_t at = 0;
    for (int j = 0; j < 7; ++j) {
        const std::string field = "\t\t" + std::to_string(j) + ") Field '" + columns[j].name + "'\n";
        at = d.find(field, at);
        ASSERT_NE(at, std::string::npos) << field << d;
        const std::string type = "\t\t\tType....................: " + std::string(columns[j].type) + "\n";
        EXPECT_NE(d.find(type, at), std::string::npos) << columns[j].name << d;
        char length[64];
        std::snprintf(length, sizeof length, "\t\t\tLength : %ld (0x%lx)\n", columns[j].length,
                      static_cast<unsigned long>(columns[j].length));
        EXPECT_NE(d.find(length, at), std::string::npos) << columns[j].name << d;
    }
    // The INSERT's bind values: an SQ_BIND of three values after its statement id.
    bool found = false;
    for (const record &r : t) {
        if (r.tag[0] != 'C')
            continue;
        for (size_t i = 0; i + 6 < r.data.size() && !found; i += 2) {
            if (be16(r.data, i) != 5 || be16(r.data, i + 2) != 3)
                continue;
            const std::string v = print_from(r.data, i + 4, caps, [](sqlidump::dump_state &st, sqlidump::field_pos &fp) {
                sqlidump::print_values(st, fp, 3);
            });
            found = v.find("Data.....: 42\n") != std::string::npos;
            EXPECT_NE(v.find("\"bolt\" [4]"), std::string::npos) << v;
            EXPECT_NE(v.find("Data.....: 12.5\n"), std::string::npos) << v;
        }
    }
    EXPECT_TRUE(found);

    // The older profile: no internal version, the plain layout.
    const std::vector<record> old = session({"--version-number", "0", "--version-text", "6.00"});
    const uint32_t old_caps = caps_of(old);
    EXPECT_EQ(old_caps & 0x4, 0u) << old_caps;
    const std::string plain = describe_of(old, old_caps);
    EXPECT_NE(plain.find("\t\t1) Field 'id'\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\t\t7) Field 'f'\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\t\t\tType....................: DECIMAL; NULLABLE\n"
                         "\n\t\t\tLength..................: 2050 (0x802)\n"),
              std::string::npos)
        << plain;
}

} // namespace
