// Statements against the program over raw sockets, without kit code on the client side:
// hand-written client batches and the replies byte for byte, at internal version 311
// (capability word 0xfebd: extended descriptions, big-endian floats, VARCHAR at its actual
// length) and at 0 with the version text 7.31 (0x143: 16-bit descriptions and row lengths,
// little-endian floats, VARCHAR at full width).  Also sixteen clients at once on tables of
// their own.
#include "server_fixture.h"

#include <atomic>
#include <thread>

namespace {

using namespace srv_test;

// ---- client messages ----------------------------------------------------------------------

bytes be16(int v) { return bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
bytes be32(int64_t v) { return be16(static_cast<int>((v >> 16) & 0xFFFF)) + be16(static_cast<int>(v & 0xFFFF)); }
bytes counted(const bytes &s) { return be16(static_cast<int>(s.size())) + s + (s.size() % 2 ? bytes(1, '\0') : ""); }

const bytes eot = hex("000C"), ndescribe = hex("0016"), execute = hex("0007"),
            exselect = hex("0010"), release = hex("000B");
// A statement run once, as the runtime sends it: the text, its description, its values.
bytes stmt(const bytes &text, const bytes &bind = "")
{
    return hex("0001 0000") + counted(text) + ndescribe + bind + execute + release + eot;
}
bytes select1(const bytes &text) { return hex("0001 0000") + counted(text) + ndescribe + exselect + release + eot; }

// ---- replies --------------------------------------------------------------------------------

// A description of a statement without columns.
bytes no_columns(int type, int id) { return hex("0008") + be16(type) + be16(id) + hex("00000000 0000 0000 0000"); }
bytes done(int rows = 0, int rowid = 0, int serial = 0, int warn = 0)
{
    return hex("000F") + be16(warn) + be32(rows) + be32(rowid) + be32(serial);
}
// SQ_COST: the row count, and the cost, which the comparison leaves out.
std::string cost(int rows) { return "0037" + to_hex(be32(rows)) + "????????"; }

// Compares with "??" pairs in the expected hex matching any byte.
void expect_bytes(const bytes &got, const std::string &expected_hex, const std::string &why)
{
    std::string want = to_hex(got);
    std::string digits;
    for (char c : expected_hex)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    ASSERT_EQ(want.size(), digits.size()) << why << "\n got " << want << "\nwant " << digits;
    for (size_t i = 0; i < digits.size(); ++i)
        if (digits[i] != '?' && digits[i] != want[i]) {
            ADD_FAILURE() << why << " (first difference at byte " << i / 2 << ")\n got " << want
                          << "\nwant " << digits;
            return;
        }
}

std::string hx(const bytes &b) { return to_hex(b); }
// Any bytes, n of them.
std::string any(size_t n) { return std::string(2 * n, '?'); }
// Any description of ncols columns whose name table has names_len bytes.
std::string any_desc(size_t ncols, size_t names_len, bool ext)
{
    return any(16 + ncols * (ext ? 28 : 8) + names_len + names_len % 2);
}

class SqlServer : public Server {
protected:
    bytes accept_payload;   // the last connect reply's
    // Starts the server and connects to database "stores"; the connection, or -1.
    int open(const std::vector<std::string> &opts, int *port_out = nullptr)
    {
        int port = port_out != nullptr && *port_out > 0 ? *port_out : start(opts);
        if (port_out != nullptr)
            *port_out = port;
        if (port <= 0)
            return -1;
        int fd = connect_to(port);
        bytes r = load_fixture("binary_request").data;
        if (fd < 0 || !raw_send(fd, session_header(r.size(), false) + r))
            return -1;
        reply rep = raw_reply(fd);
        accept_payload = rep.payload;
        return rep.type == 2 ? fd : -1;
    }
    // Sends a batch and reads as many bytes as the expected reply has ("??" counts a byte).
    void exchange(int fd, const bytes &sent, const std::string &expected_hex, const std::string &why)
    {
        size_t n = 0;
        for (char c : expected_hex)
            if (!std::isspace(static_cast<unsigned char>(c)))
                ++n;
        ASSERT_TRUE(raw_send(fd, sent)) << why;
        expect_bytes(raw_recv(fd, n / 2), expected_hex, why);
    }
};

// Version 311 and version 0 with "7.31": the capability words 0xfebd and 0x143.
struct peer {
    const char *name;
    std::vector<std::string> opts;
    bool ext;
};
const peer peers[] = {
    {"N 311, caps 0xfebd", {}, true},
    {"N 0 with 7.31, caps 0x143", {"--version-number", "0", "--version-text", "7.31"}, false},
};

TEST_F(SqlServer, CommandPiecesOfTwoAndOneByte)
{
    // The runtime joins the pieces "EN" and "D" under one length 3 and one pad byte.
    int fd = open({});
    ASSERT_GE(fd, 0);
    exchange(fd, hex("0023 000C"), "0063 0001 0001 0000" + hx(done()) + "000C", "SQ_BEGIN");
    exchange(fd, hex("0001 0000 0003 454E44 00") + ndescribe + execute + release + eot,
             hx(no_columns(35, 1)) + "0063 0002 0000 0001" + hx(done()) + "000C",
             "END commits: its SQ_XACTSTAT and SQ_DONE");
    exchange(fd, hex("0054 000C"), "0054 0000 000C", "no transaction is open after it");
}

TEST_F(SqlServer, DescribesSixColumnsAtBothCapabilityWords)
{
    const char *create = "CREATE TABLE t6 (c CHAR(10), v VARCHAR(20), s SMALLINT, i INTEGER, "
                         "d DECIMAL(8,2), dt DATE)";
    for (const peer &p : peers) {
        SCOPED_TRACE(p.name);
        int fd = open(p.opts);
        ASSERT_GE(fd, 0);
        exchange(fd, stmt(create), hx(no_columns(14, 1)) + hx(done()) + "000C", "CREATE TABLE");
        std::string d = "0008 0002 0002 00000000 002E 0006 000D";
        if (p.ext) {
            // name, start (32), type, extended id, owner, type name, by ref, align, source, length (32)
            d += "0000 00000000 0000 00000000 0000 0000 0000 0000 00000000 0000000A"
                 "0002 0000000A 000D 00000000 0000 0000 0000 0000 00000000 00000014"
                 "0004 0000001F 0001 00000000 0000 0000 0000 0000 00000000 00000002"
                 "0006 00000021 0002 00000000 0000 0000 0000 0000 00000000 00000004"
                 "0008 00000025 0005 00000000 0000 0000 0000 0000 00000000 00000802"
                 "000A 0000002A 0007 00000000 0000 0000 0000 0000 00000000 00000004";
        } else {
            d += "0000 0000 0000 000A  0002 000A 000D 0014  0004 001F 0001 0002"
                 "0006 0021 0002 0004  0008 0025 0005 0802  000A 002A 0007 0004";
        }
        d += "6300 7600 7300 6900 6400 647400 00";   // the names, and the pad
        exchange(fd, hex("0002 0000") + counted("SELECT * FROM t6") + hex("0016 0031 000C"),
                 d + hx(done()) + "000C", "SQ_PREPARE, SQ_NDESCRIBE, SQ_WANTDONE");
        Server::TearDown();
        pids.clear();
        fds.clear();
        SetUp();
    }
}

TEST_F(SqlServer, BindsSmallintSevenAndIntegerNull)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    exchange(fd, stmt("CREATE TABLE b (s SMALLINT NOT NULL, i INTEGER)"),
             hx(no_columns(14, 1)) + hx(done()) + "000C", "CREATE TABLE");
    // The INSERT is described with its target columns: s refuses NULL (0x100).
    const std::string insert_desc =
        "0008 0006 0002 00000000 0006 0002 0004"
        "0000 00000000 0101 00000000 0000 0000 0000 0000 00000000 00000002"
        "0002 00000002 0002 00000000 0000 0000 0000 0000 00000000 00000004"
        "7300 6900";
    exchange(fd, stmt("INSERT INTO b VALUES (?, ?)", hex("0005 0002  0001 0000 0500 0007  0002 FFFF 0000")),
             insert_desc + hx(done(1, 1)) + "000C", "SMALLINT 7 and INTEGER NULL");
    // So is the SELECT's column of it.
    exchange(fd, select1("SELECT s, i FROM b"),
             "0008 0002 0003 00000000 0006 0002 0004"
             "0000 00000000 0101 00000000 0000 0000 0000 0000 00000000 00000002"
             "0002 00000002 0002 00000000 0000 0000 0000 0000 00000000 00000004"
             "7300 6900"
             "000E 0000 00000006 0007 80000000" + cost(1) + hx(done(1)) + "000C",
             "the row back: 7 and the INTEGER NULL form");
}

TEST_F(SqlServer, RowsWithEveryNullFormAndBothFloatOrders)
{
    const char *create = "CREATE TABLE n (c CHAR(3), v VARCHAR(5), s SMALLINT, i INTEGER, i8 INT8, "
                         "sf SMALLFLOAT, f FLOAT, d DECIMAL(5,2), m MONEY(7,2), da DATE, "
                         "dt DATETIME YEAR_TO_SECOND)";
    for (const peer &p : peers) {
        SCOPED_TRACE(p.name);
        int fd = open(p.opts);
        ASSERT_GE(fd, 0);
        exchange(fd, stmt(create), hx(no_columns(14, 1)) + hx(done()) + "000C", "CREATE TABLE");
        exchange(fd, stmt("INSERT INTO n (c) VALUES (NULL)"), any_desc(1, 2, p.ext) + hx(done(1, 1)) + "000C",
                 "a row of NULLs");
        exchange(fd, stmt("INSERT INTO n VALUES ('ab', 'xyz', 7, -1, 5000000000, 1.5, -2.25, 123.45, "
                          "9.99, '2000-01-01', '2000-01-31 10:20:30')"),
                 any_desc(11, 26, p.ext) + hx(done(1, 2)) + "000C", "a row of values");
        // c, v, s, i, i8, sf, f, d, m, da, dt
        const std::string null_row = std::string(p.ext ? "002020 0100" : "002020 010000000000") +
                                     "8000 80000000 00000000000000000000 FFFFFFFF FFFFFFFFFFFFFFFF"
                                     "00000000 0000000000 80000000 0000000000000000";
        const std::string value_row =
            std::string(p.ext ? "616220 0378797A" : "616220 0378797A0000") +
            "0007 FFFFFFFF 0001 2A05F200 00000001" +
            (p.ext ? "3FC00000 C002000000000000" : "0000C03F 00000000000002C0") +
            "C201172D C109630000 00008EAD C71400011F0A141E";
        for (int k = 0; k < 2; ++k) {
            const std::string row = k == 0 ? null_row : value_row;
            std::string digits;
            for (char c : row)
                if (c != ' ')
                    digits += c;
            const size_t len = digits.size() / 2;
            EXPECT_EQ(len, p.ext ? (k == 0 ? 54u : 56u) : 58u) << "the fixture's own length";
            const std::string tuple = "000E 0000" + (p.ext ? hx(be32(static_cast<int64_t>(len))) : hx(be16(static_cast<int>(len)))) +
                                      digits + (len % 2 ? "00" : "");
            exchange(fd, select1(k == 0 ? "SELECT * FROM n WHERE rowid = 1" : "SELECT * FROM n WHERE rowid = 2"),
                     any_desc(11, 26, p.ext) + tuple + cost(1) + hx(done(1)) + "000C",
                     k == 0 ? "the NULL forms" : "the values, floats in the peer's order");
        }
        Server::TearDown();
        pids.clear();
        fds.clear();
        SetUp();
    }
}

TEST_F(SqlServer, DatabaseStatementDone)
{
    struct row {
        const char *why;
        std::vector<std::string> opts;
        int warn;
    } rows[] = {
        {"plain", {}, 0x1},
        {"with --ansi", {"--ansi"}, 0x3},
        {"with --floats-as-decimal", {"--floats-as-decimal"}, 0x9},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        int fd = open(w.opts);
        ASSERT_GE(fd, 0);
        // The connect reply's warning word says the same of the database "-d" opened.
        const bytes status = hex("0066 000000000000 0000 0000");
        const size_t at = accept_payload.find(status);
        ASSERT_NE(at, bytes::npos) << to_hex(accept_payload);
        EXPECT_EQ(to_hex(accept_payload.substr(at + status.size(), 2)), to_hex(be16(w.warn)));
        // DATABASE is not released by the runtime: no SQ_RELEASE follows it.
        exchange(fd, hex("0001 0000") + counted("DATABASE other") + ndescribe + execute + eot,
                 hx(no_columns(1, 1)) + hx(done(0, 0, 0, w.warn)) + "000C", "DATABASE other");
        exchange(fd, hex("0024") + counted("stores") + hex("0000 000C"), hx(done(0, 0, 0, w.warn)) + "000C",
                 "SQ_DBOPEN back");
        exchange(fd, stmt("CLOSE DATABASE"), hx(no_columns(31, 2)) + hx(done()) + "000C", "CLOSE DATABASE");
        exchange(fd, stmt("SELECT 1"), "000D FEA3 0000 0000 0000 000C", "nothing runs without a database");
        Server::TearDown();
        pids.clear();
        fds.clear();
        SetUp();
    }
}

TEST_F(SqlServer, ErrorsWithAndWithoutSqlstate)
{
    int fd = open({});
    ASSERT_GE(fd, 0);
    // A syntax error: -201, SQLite's code 1 in the ISAM word, the offset, the token; nothing
    // else of the batch runs, and the connection stays usable.
    exchange(fd, stmt("SELEC 1"), "000D FF37 0001 0000 0005 53454C454300 000C", "a syntax error");
    exchange(fd, hex("0004 0063") + execute + eot, "000D FF2E 0000 0000 0002 3939 000C",
             "an unknown statement id");
    exchange(fd, stmt("CREATE TABLE r (a INTEGER)"), hx(no_columns(14, 1)) + hx(done()) + "000C", "a table");
    exchange(fd, stmt("CREATE TRIGGER no_neg BEFORE INSERT ON r WHEN new.a < 0 "
                      "BEGIN SELECT RAISE(ABORT, 'negative'); END"),
             hx(no_columns(70, 2)) + hx(done()) + "000C", "a trigger");
    // -937 carries the SQLSTATE and the text after the message.
    exchange(fd, stmt("INSERT INTO r VALUES (-1)"),
             any_desc(1, 2, true) + "000D FC57 0713 0000 0008 6E65676174697665"
                                                     "5530303031 00 0008 6E65676174697665 000C",
             "a trigger's RAISE");
    exchange(fd, hex("0054 000C"), "0054 0000 000C", "still in step");
}

TEST_F(SqlServer, TransactionStateAfterBegin)
{
    for (const peer &p : peers) {
        SCOPED_TRACE(p.name);
        int fd = open(p.opts);
        ASSERT_GE(fd, 0);
        const std::string ev = [&](int e, int n, int o) {
            return p.ext ? "0063" + hx(be16(e)) + hx(be16(n)) + hx(be16(o)) : std::string();
        }(1, 1, 0);
        exchange(fd, hex("0023 000C"), ev + hx(done()) + "000C", "SQ_BEGIN");
        exchange(fd, hex("0054 000C"), "0054 0001 000C", "SQ_TXSTATE: open");
        exchange(fd, hex("0023 000C"), "000D FDE9 0001 0000 0000 000C", "a second BEGIN");
        exchange(fd, hex("0014 0000 000C"), (p.ext ? "0063 0003 0000 0001" : "") + hx(done()) + "000C",
                 "SQ_RBWORK");
        exchange(fd, hex("0054 000C"), "0054 0000 000C", "SQ_TXSTATE: none");
        exchange(fd, hex("0013 000C"), "000D FF01 0001 0000 0000 000C", "SQ_CMMTWORK without one");
        Server::TearDown();
        pids.clear();
        fds.clear();
        SetUp();
    }
}

TEST_F(SqlServer, SixteenClientsOnTheirOwnTables)
{
    int port = -1;
    int first = open({}, &port);
    ASSERT_GE(first, 0);
    constexpr int clients = 16;
    std::vector<int> conns{first};
    for (int i = 1; i < clients; ++i) {
        int fd = open({}, &port);
        ASSERT_GE(fd, 0) << i;
        conns.push_back(fd);
    }
    std::atomic<int> good{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < clients; ++i) {
        ts.emplace_back([&, i] {
            const int fd = conns[static_cast<size_t>(i)];
            const std::string t = "t" + std::to_string(i);
            auto run = [&](const bytes &batch, size_t n) {
                return raw_send(fd, batch) ? raw_recv(fd, n) : bytes();
            };
            bool ok = run(stmt("CREATE TABLE " + t + " (k INTEGER, v INTEGER)"), 34).size() == 34;
            for (int r = 0; ok && r < 20; ++r) {
                const size_t desc = 16 + 2 * 28 + 4;
                bytes got = run(stmt("INSERT INTO " + t + " VALUES (?, ?)",
                                     hex("0005 0002 0002 0000 0A00") + be32(r) + hex("0002 0000 0A00") + be32(i)),
                                desc + 16 + 2);
                ok = got.size() == desc + 18 && got.substr(desc, 16) == done(1, r + 1);
            }
            if (ok)
                ++good;
        });
    }
    for (std::thread &t : ts)
        t.join();
    EXPECT_EQ(good.load(), clients);
    // Each table holds its own twenty rows: count and sum by one more connection.
    for (int i = 0; i < clients; ++i) {
        const std::string t = "t" + std::to_string(i);
        // count(*) is an INTEGER, sum(v) a DECIMAL(32,0): its base-100 digits after the
        // exponent byte, 17 bytes in all.
        const int sum = 20 * i;
        bytes dec = sum == 0 ? hex("80") : sum < 100 ? hex("C1") + bytes(1, static_cast<char>(sum))
                                                     : hex("C2") + bytes(1, static_cast<char>(sum / 100)) +
                                                           (sum % 100 != 0 ? bytes(1, static_cast<char>(sum % 100)) : "");
        dec.resize(17, '\0');
        const std::string row = hx(be32(20)) + hx(dec);
        const size_t len = row.size() / 2;
        exchange(first, select1("SELECT count(*), sum(v) FROM " + t),
                 any_desc(2, 16, true) + "000E 0000" + hx(be32(static_cast<int64_t>(len))) + row +
                     (len % 2 ? "00" : "") + cost(1) + hx(done(1)) + "000C",
                 t);
    }
}

} // namespace
