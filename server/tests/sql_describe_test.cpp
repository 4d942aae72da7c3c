// SELECT descriptions as one table: table columns with their declared types and NOT NULL
// marks, counts, sums, averages, the smallest and largest values, arithmetic, ||, string
// functions, literals, CASE, CAST and the expressions left to their first row's value;
// each against its described type, length and not-null mark, and the row's value packed
// in that type.  Over bytes in memory, on a database in a temporary directory.
#include "server_fixture.h"

#include <sqlite3.h>

#include "core/tcb.h"
#include "sql_engine.h"

namespace {

using srv_test::hex;
using srv_test::to_hex;
using bytes = std::string;

bytes be16(int v) { return bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
bytes counted(const bytes &s) { return be16(static_cast<int>(s.size())) + s + (s.size() % 2 ? bytes(1, '\0') : ""); }
bytes stmt(const bytes &text) { return hex("0001 0000") + counted(text) + hex("0016 0007 000B 000C"); }
bytes select1(const bytes &text) { return hex("0001 0000") + counted(text) + hex("0016 0010 000B 000C"); }

int u16(const bytes &b, size_t at)
{
    return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}
int32_t s32(const bytes &b, size_t at) { return static_cast<int32_t>((static_cast<uint32_t>(u16(b, at)) << 16) | u16(b, at + 2)); }

struct described {
    int code;
    int32_t len;
    bool notnull;
    bool operator==(const described &o) const { return code == o.code && len == o.len && notnull == o.notnull; }
};

std::ostream &operator<<(std::ostream &o, const described &d)
{
    return o << "type " << d.code << " length 0x" << std::hex << d.len << std::dec << (d.notnull ? " NOT NULL" : "");
}

// The columns of the SQ_DESCRIBE at the start of a reply (extended form), and the data of
// the SQ_TUPLE after it ("" without one).  False when the reply starts otherwise.
bool read_reply(const bytes &out, std::vector<described> *cols, bytes *row)
{
    if (out.size() < 16 || u16(out, 0) != 0x0008)
        return false;
    const int n = u16(out, 12), names = u16(out, 14);
    size_t at = 16;
    auto padded = [&] {
        const size_t len = static_cast<size_t>(u16(out, at));
        at += 2 + len + (len % 2);
    };
    for (int i = 0; i < n; ++i) {
        const int word = u16(out, at + 6);
        at += 12;
        padded();
        padded();
        at += 8;
        cols->push_back({word & 0xFF, s32(out, at), (word & 0x100) != 0});
        at += 4;
    }
    at += static_cast<size_t>(names) + (names % 2);
    row->clear();
    if (at + 8 <= out.size() && u16(out, at) == 0x000E)
        *row = out.substr(at + 8, static_cast<size_t>(s32(out, at + 4)));
    return true;
}

class Describe : public ::testing::Test {
protected:
    void SetUp() override
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        char tmpl[] = "/tmp/velmsrv_describe_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    bytes run(const bytes &in)
    {
        vs::session_setup setup;
        std::string why;
        EXPECT_EQ(vs::db_open(dir, "stores", false, &setup.db, &why), 0) << why;
        setup.database = "stores";
        setup.data_dir = dir;
        vs::memory_stream m;
        m.in = in;
        vs::sqli_session(&m, vs::dispatch_config(), nullptr, "", std::move(setup));
        return m.out;
    }
    std::string dir;
};

constexpr int32_t dec(int p, int s) { return (p << 8) | s; }
constexpr int32_t floating = 0xFF;

TEST_F(Describe, SelectListsInTheServersTypes)
{
    run(stmt("CREATE TABLE t (i INTEGER NOT NULL, s SMALLINT, b INT8, d DECIMAL(8,2) NOT NULL, m MONEY(6,2), "
             "f FLOAT, c CHAR(4) NOT NULL, v VARCHAR(10))") +
        stmt("INSERT INTO t VALUES (3, 2, 5000000000, 12.5, 1.25, 0.5, 'ab', 'xyz')") +
        stmt("INSERT INTO t VALUES (4, NULL, NULL, 1.5, NULL, NULL, 'cd', NULL)") +
        stmt("CREATE TABLE e (i INTEGER NOT NULL)") + stmt("CREATE VIEW w AS SELECT i FROM t"));
    using namespace vs;
    const described integer{t_integer, 4, false}, integer_nn{t_integer, 4, true};
    // CASE inside the first branch of CASE, 12 deep (about as deep as SQLite reads): each
    // typed once.
    std::string nested = "SELECT ";
    for (int i = 0; i < 12; ++i)
        nested += "CASE WHEN i > " + std::to_string(i) + " THEN ";
    nested += "'x'";
    for (int i = 0; i < 12; ++i)
        nested += " ELSE 'yy' END";
    nested += " FROM t WHERE i = 3";
    struct row {
        const char *text;
        std::vector<described> cols;
        const char *value;   // the row's hex; nullptr: not looked at
    } rows[] = {
        // Table columns: their declared types, NOT NULL where the table says so.
        {"SELECT i FROM t WHERE i = 3", {integer_nn}, "00000003"},
        {"SELECT s FROM t WHERE i = 3", {{t_smallint, 2, false}}, "0002"},
        {"SELECT d FROM t WHERE i = 3", {{t_decimal, dec(8, 2), true}}, "C10C320000"},
        {"SELECT t.c AS x FROM t WHERE i = 3", {{t_char, 4, true}}, "61622020"},
        {"SELECT v FROM t WHERE i = 3", {{t_varchar, 10, false}}, "0378797A"},
        // Aggregates.
        {"SELECT count(*) FROM t", {integer}, "00000002"},
        {"SELECT count(v) n FROM t", {integer}, "00000001"},
        {"SELECT sum(i) FROM t", {{t_decimal, dec(32, 0), false}}, "C107000000000000000000000000000000"},
        {"SELECT sum(d) FROM t", {{t_decimal, dec(32, 2), false}}, "C10E000000000000000000000000000000"},
        {"SELECT avg(i) FROM t", {{t_decimal, dec(32, floating), false}}, "C1033200000000000000000000000000" "0000"},
        {"SELECT sum(f) FROM t", {{t_float, 8, false}}, "3FE0000000000000"},
        {"SELECT min(c) FROM t", {{t_char, 4, false}}, "61622020"},
        {"SELECT max(d) FROM t", {{t_decimal, dec(8, 2), false}}, "C10C320000"},
        // Arithmetic: INTEGER over integers (INT8 with one), else the DECIMAL or FLOAT.
        {"SELECT i + s FROM t WHERE i = 3", {integer}, "00000005"},
        {"SELECT -i FROM t WHERE i = 3", {integer}, "FFFFFFFD"},
        {"SELECT i * b FROM t WHERE i = 3", {{t_int8, 10, false}}, "00017E11D60000000003"},
        {"SELECT i + d FROM t WHERE i = 3", {{t_decimal, dec(13, 2), false}}, "C10F320000000000"},
        {"SELECT d * 2 FROM t WHERE i = 3", {{t_decimal, dec(18, 2), false}}, "C1190000000000000000"},
        {"SELECT i / d FROM t WHERE i = 3", {{t_decimal, dec(18, floating), false}}, "C0180000000000000000" "00"},
        {"SELECT m + 1 FROM t WHERE i = 3", {{t_money, dec(13, 2), false}}, "C102190000000000"},
        {"SELECT i + f FROM t WHERE i = 3", {{t_float, 8, false}}, "400C000000000000"},
        {"SELECT i + ? FROM t WHERE i = 3", {integer}, "80000000"},
        // Concatenation and the string functions: VARCHAR of the length they can reach.
        {"SELECT c || v FROM t WHERE i = 3", {{t_varchar, 14, false}}, "0561627879" "7A"},
        {"SELECT 'n=' || i FROM t WHERE i = 3", {{t_varchar, 13, false}}, "036E3D33"},
        {"SELECT upper(v) FROM t WHERE i = 3", {{t_varchar, 10, false}}, "0358595A"},
        {"SELECT substr(c, 2, 1) FROM t WHERE i = 3", {{t_varchar, 1, false}}, "0162"},
        // Literals.
        {"SELECT 7", {integer}, "00000007"},
        {"SELECT 1.25", {{t_decimal, dec(3, 2), false}}, "C10119"},
        {"SELECT 'abc'", {{t_char, 3, false}}, "616263"},
        {"SELECT 'a, FROM b' FROM t WHERE i = 3", {{t_char, 9, false}}, "612C2046524F4D2062"},
        {"SELECT 1e3", {{t_float, 8, false}}, "408F400000000000"},
        {"SELECT 3000000000", {{t_int8, 10, false}}, "0001B2D05E0000000000"},
        // CASE: its first branch's type, a character one as long as the longest branch.
        {"SELECT CASE WHEN i > 3 THEN 'big' ELSE 'small' END FROM t WHERE i = 3", {{t_char, 5, false}}, "736D616C6C"},
        {"SELECT CASE i WHEN 3 THEN i ELSE 0 END FROM t WHERE i = 3", {integer}, "00000003"},
        // CAST: the type cast to.
        {"SELECT CAST(v AS CHAR(2)) FROM t WHERE i = 3", {{t_char, 2, false}}, "7879"},
        {"SELECT CAST(i AS DECIMAL(6,3)) FROM t WHERE i = 3", {{t_decimal, dec(6, 3), false}}, "C103000000"},
        {"SELECT CAST(d AS INTEGER) FROM t WHERE i = 3", {integer}, "0000000C"},
        // Left open by the rules: the first row's value.
        {"SELECT typeof(i) FROM t WHERE i = 3", {{t_varchar, 255, false}}, "07696E7465676572"},
        {"SELECT i = 3 FROM t WHERE i = 3", {integer}, "00000001"},
        {"SELECT NULL", {{t_varchar, 255, false}}, "0100"},
        {"SELECT zeroblob(2)", {{t_byte, 56, false}}, nullptr},
        {"SELECT typeof(i) FROM e", {{t_varchar, 255, false}}, ""},
        {nested.c_str(), {{t_char, 2, false}}, "7979"},
        // A compound statement's column holds the values of each SELECT (each row of VALUES).
        {"SELECT 'a' UNION SELECT 'bcd' ORDER BY 1 LIMIT 1", {{t_char, 3, false}}, "612020"},
        {"SELECT c FROM t WHERE i = 3 UNION ALL SELECT 'longer' ORDER BY 1 LIMIT 1", {{t_char, 6, false}},
         "616220202020"},
        {"SELECT i FROM t WHERE i = 3 UNION SELECT 3000000000 ORDER BY 1 LIMIT 1", {{t_int8, 10, false}},
         "00010000000300000000"},
        {"SELECT d FROM t WHERE i = 3 EXCEPT SELECT 1.125 ORDER BY 1 LIMIT 1", {{t_decimal, dec(9, 3), false}},
         "C10C32000000"},
        {"SELECT v FROM t WHERE i = 3 UNION SELECT NULL ORDER BY 1 DESC LIMIT 1", {{t_varchar, 10, false}}, "0378797A"},
        {"VALUES (1, 'a'), (2, 'bcd')", {integer, {t_char, 3, false}}, nullptr},   // two rows: -284
        {"SELECT replace(v, 'x', 'y'), replace(v, 'x', 'yy') FROM t WHERE i = 3",
         {{t_varchar, 10, false}, {t_varchar, 255, false}}, "0379797A" "047979797A"},
        // NOT NULL only where every row reads the table column.
        {"SELECT i FROM t WHERE i = 3 UNION SELECT 9 WHERE 0", {integer}, "00000003"},
        {"SELECT t.i FROM t LEFT JOIN e ON e.i = t.i WHERE t.i = 3", {integer}, "00000003"},
        {"SELECT i FROM w WHERE i = 3", {integer}, "00000003"},
        {"SELECT i, count(*) FROM t WHERE i = 3", {integer, integer}, "0000000300000001"},
        {"SELECT i, count(*) FROM t WHERE i = 3 GROUP BY i", {integer_nn, integer}, "0000000300000001"},
        // A * stands for its table's columns; a WITH clause's columns are looked up through it.
        {"SELECT e.*, i * 2 FROM e", {integer_nn, integer}, ""},
        {"WITH x AS (SELECT i FROM t) SELECT max(i) * 2 FROM x", {integer}, "00000008"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        const bytes out = run(select1(r.text));
        std::vector<described> cols;
        bytes data;
        ASSERT_TRUE(read_reply(out, &cols, &data)) << to_hex(out);
        ASSERT_EQ(cols.size(), r.cols.size()) << to_hex(out);
        for (size_t i = 0; i < cols.size(); ++i)
            EXPECT_EQ(cols[i], r.cols[i]) << "column " << i;
        if (r.value != nullptr) {
            EXPECT_EQ(to_hex(data), r.value) << to_hex(out);
        }
    }
}

TEST_F(Describe, AFirstRowStoppedAtTheTimeLimitFailsThePrepare)
{
    // The expression's type is left to its first value, which never comes in time.
    vs::session_setup setup;
    std::string why;
    ASSERT_EQ(vs::db_open(dir, "stores", false, &setup.db, &why), 0) << why;
    setup.database = "stores";
    setup.data_dir = dir;
    vs::dispatch_config cfg;
    cfg.statement_ms = 50;
    vs::memory_stream m;
    m.in = select1("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT typeof(max(x)) FROM c") +
           hex("0054 000C");
    vs::sqli_session(&m, cfg, nullptr, "", std::move(setup));
    const std::string h = to_hex(m.out);
    EXPECT_EQ(h.substr(0, 12), "000DFF2B0009") << "-213, SQLite's interrupt: " << h;
    EXPECT_EQ(h.substr(h.size() - 12), "00540000000C") << "the connection goes on";
}

} // namespace
