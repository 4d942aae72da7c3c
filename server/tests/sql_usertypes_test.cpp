// Named row and distinct types: their statements and refusals, the descriptions and rows of
// their columns at both identifier widths, the golden packed type data of
// fixtures/typedata_*.hex (shared with the client's tests) for built-in, collection, row and
// distinct types by id and by name, and both type-description routines against the program
// over raw sockets.
#include "server_fixture.h"
#include "coll_batch.h"

#include <sqlite3.h>

#include "core/tcb.h"
#include "sql_colltype.h"
#include "sql_engine.h"
#include "sql_cast.h"
#include "sql_typedata.h"
#include "decimal.h"
#include "int8.h"

namespace {

using srv_coll::describe_of;
using srv_coll::select1;
using srv_coll::stmt;
using srv_test::be16;
using srv_test::be32;
using srv_test::counted;
using srv_test::hex;
using srv_test::to_hex;
using bytes = std::string;

// Gives each test a directory of its own and runs whole sessions in it. Tests that need just a
// type catalogue open an in-memory SQLite database instead and leave the directory empty.
class UserTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/velmsrv_utypes_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Each call is a session over the same directory, so types and tables made by one call are
    // still there for the next until forget() removes them.
    bytes run(const bytes &in, bool wide = true) { return srv_coll::run_session(dir, in, wide); }
    // Removes the database between two sessions of one test. The star stands outside the quotes so
    // that the shell expands it and files whose names begin with stores.db go too; -f makes it
    // succeed when there is nothing to remove.
    void forget()
    {
        std::string cmd = "rm -f '" + dir + "/stores.db'*";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
};

// Looks for the bytes anywhere in the reply, so a match says nothing about their position or about
// what surrounds them.
bool has(const bytes &got, const bytes &want) { return got.find(want) != std::string::npos; }

// The statements form one sequence in one session and their order matters: the refusals for a
// taken name need person and cents from the first rows, the types in use need table p, and DROP
// TYPE price is taken because p was dropped just before it.
TEST_F(UserTypes, StatementsAndTheirRefusals)
{
    struct row {
        const char *why, *text;
        int error;   // 0: taken
    } rows[] = {
        {"a named row type", "CREATE ROW TYPE person (name VARCHAR(20), age INTEGER)", 0},
        {"a distinct type", "CREATE DISTINCT TYPE cents AS INTEGER", 0},
        {"a distinct type of a DECIMAL", "create distinct type price as decimal(8,2);", 0},
        {"a row type of a distinct type and a list", "CREATE ROW TYPE pay (amount cents, history LIST(cents))", 0},
        {"a name taken", "CREATE ROW TYPE PERSON (x INTEGER)", vs::e_type_exists},
        {"a distinct type's name taken", "CREATE DISTINCT TYPE cents AS SMALLINT", vs::e_type_exists},
        {"a source that does not exist", "CREATE DISTINCT TYPE d AS nosuch", vs::e_no_type},
        {"a distinct type of a row type", "CREATE DISTINCT TYPE d AS person", vs::e_no_type},
        {"a distinct type of a collection", "CREATE DISTINCT TYPE d AS SET(INTEGER)", vs::e_no_type},
        {"no AS", "CREATE DISTINCT TYPE d INTEGER", vs::e_syntax},
        {"fields that do not read", "CREATE ROW TYPE r (a)", vs::e_syntax},
        {"a field of no type", "CREATE ROW TYPE r (a nosuch)", vs::e_syntax},
        {"a name of a built-in type", "CREATE ROW TYPE integer (a INT)", vs::e_syntax},
        {"no name", "CREATE ROW TYPE", vs::e_syntax},
        {"a table of them", "CREATE TABLE p (who person, pay cents, paid price)", 0},
        {"a type a column uses", "DROP TYPE cents", vs::e_type_in_use},
        {"a type of a column", "DROP TYPE person", vs::e_type_in_use},
        {"a type that does not exist", "DROP TYPE nosuch", vs::e_no_type},
        {"a table dropped", "DROP TABLE p", 0},
        {"then its types", "DROP TYPE price", 0},
        {"and again", "DROP TYPE price", vs::e_no_type},
    };
    bytes in;
    for (const row &r : rows)
        in += stmt(r.text);
    // All statements go out as one input, so the replies come back as one string that the loop
    // below has to split by itself.
    const bytes out = run(in);
    // The replies batch by batch: a description, SQ_DONE or SQ_ERR, SQ_EOT.
    size_t at = 0;
    // Walks the replies in step with the statements. Each statement owns the messages up to its
    // SQ_EOT, so a wrong message length would shift every later row as well.
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        int got = 0;
        for (;;) {
            // Stops the test at a reply cut short, before a message code is read past its end.
            ASSERT_LE(at + 2, out.size());
            const int code = srv_test::short_at(out, at);
            if (code == SQ_EOT) {
                at += 2;
                break;
            }
            if (code == SQ_ERR) {
                // Keeps the first error of a reply; a later one in the same reply does not replace
                // it.
                got = got == 0 ? srv_test::short_at(out, at + 2) : got;
                // The text's length stands 8 bytes into the error message and the text starts at
                // 10, padded to an even size: a text of 5 bytes makes the message 10 + 5 + 1 = 16
                // bytes. The cast to unsigned keeps a length above 32767 from turning negative.
                const size_t n = static_cast<uint16_t>(srv_test::short_at(out, at + 8));
                at += 10 + n + n % 2;
            } else {
                ASSERT_TRUE(code == SQ_DESCRIBE || code == SQ_DONE) << to_hex(out.substr(at, 40));
                // A description without columns and SQ_DONE are both 16 bytes long, so one step
                // serves for either.
                at += 16;
            }
        }
        EXPECT_EQ(got, r.error);
    }
}

// Checks the column descriptions and the fetched values of a table with a named row type and a
// distinct type, once at each identifier width.
TEST_F(UserTypes, NamedAndDistinctColumnsDescribedAndFetched)
{
    // The order of creation fixes the ids expected below: person is the first type and gets 2000,
    // cents the second and gets 2001.
    const bytes setup = stmt("CREATE ROW TYPE person (name VARCHAR(20), age INTEGER)") +
                        stmt("CREATE DISTINCT TYPE cents AS INTEGER") + stmt("CREATE TABLE p (who person, pay cents)") +
                        stmt("INSERT INTO p VALUES (ROW('ann', 30), 250)") + stmt("INSERT INTO p VALUES (NULL, NULL)");
    // Builds the description of one column. The first argument is the offset of its name in the
    // list of names at the end: "who" is at 0 and "pay" at 4, after the three letters and the zero
    // byte.
    auto col = [](int name, int start, int word, int xid, const bytes &owner, const bytes &type, int source, int len) {
        return be16(name) + be32(start) + be16(word) + be32(xid) + counted(owner) + counted(type) + hex("0000 0000") +
               be32(source) + be32(len);
    };
    // who: ROW with SQLNAMED, type 2000; pay: INTEGER with SQLDISTINCT, type 2001, its source.
    const bytes want = hex("0008 0002 0006 00000000") + be16(9) + be16(2) + be16(8) +
                       col(0, 0, 0x1016, 2000, "alice", "person", 0, 0) + col(4, 0, 0x0802, 2001, "alice", "cents", 2, 4) +
                       bytes("who\0pay\0", 8);
    // The expected description is built once, outside the loop, because the identifier width does
    // not change it; the width shows in the images of the row values.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        const bytes out = run(setup + describe_of("SELECT * FROM p") + select1("SELECT pay FROM p WHERE pay = 250") +
                                  select1("SELECT who FROM p WHERE pay = 250") + select1("SELECT pay, who FROM p WHERE who IS NULL"),
                              wide);
        EXPECT_TRUE(has(out, want)) << to_hex(out);
        // The distinct value in its source's form inside the variable form's header.
        EXPECT_TRUE(has(out, hex("000E 0000 00000009 00 00000004 000000FA 00"))) << to_hex(out);
        // The named row's image: ROW with SQLNAMED, its id, its name and owner in row 0.
        const size_t n = wide ? 128 : 18;
        bytes row0 = hex("0000 0000 0000 0000") + bytes(n, '\0') + hex("0000 1016 0000 000007D0 0000") + be16(6) +
                     "person" + bytes(n - 6, '\0') + be16(5) + "alice" + bytes(n - 5, '\0');
        EXPECT_TRUE(has(out, row0)) << to_hex(out);
        // The row of NULLs: the distinct column as flag 1 with length 0, directly followed by the
        // image of a NULL row value.
        EXPECT_TRUE(has(out, hex("01 00000000") + srv_coll::image("coll_null", wide))) << to_hex(out);
        // Without this the second pass would find person, cents and p already there, and its
        // CREATE statements would be refused.
        forget();
    }
}

// Compares the packed type data with the fixtures byte for byte, and requires that a lookup by id
// and one by name give the same bytes.
TEST_F(UserTypes, GoldenTypeData)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    struct row {
        const char *fixture;
        const char *define;       // a collection or row type text, or a distinct type's source
        int32_t code;
        // Spelled differently from the definition in two rows: "set ( integer )" has other blanks
        // and case, "Cents" another case. Both must still find the type.
        const char *name;         // looked up by this name too
    } rows[] = {
        {"typedata_set_integer", "SET(INTEGER)", 19, "set ( integer )"},
        {"typedata_row2", "ROW(a INTEGER, b VARCHAR(10))", 22, "ROW(a INTEGER, b VARCHAR(10))"},
        {"typedata_distinct_integer", "INTEGER", 0x802, "Cents"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.fixture);
        // Starts each round without catalogued types, so that the type defined gets id 2000 again,
        // the id the fixtures hold.
        sqlite3_exec(db, "DROP TABLE IF EXISTS velm_types", nullptr, nullptr, nullptr);
        vs::type_catalog cat;
        cat.attach(db);
        std::string why;
        if (r.code == 0x802) {
            int32_t code = 0;
            // define_named() hands back the SQL that records the type, and the caller has to run
            // it; an empty string means a refusal, explained in why. define() returns the new id
            // itself.
            const std::string sql = cat.define_named("cents", false, r.define, "alice", &code, &why);
            ASSERT_FALSE(sql.empty()) << why;
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            ASSERT_EQ(cat.define(r.define, &why), 2000) << why;
        }
        const bytes want = srv_test::load_fixture(r.fixture).data;
        EXPECT_EQ(to_hex(vs::type_data_by_id(cat, r.code, 2000)), to_hex(want));
        EXPECT_EQ(to_hex(vs::type_data_by_name(cat, r.name)), to_hex(want));
    }
    // Unknown: an id no type has, an id of another kind, a name, a code no column has.
    vs::type_catalog cat;
    // A new catalogue over what the last round left, where 2000 is the distinct type cents. Asking
    // for 2000 with code 19 (SET) is thus the id of another kind, while 2999 was not given to any
    // type.
    cat.attach(db);
    const bytes unknown = srv_test::load_fixture("typedata_unknown").data;
    for (const auto &[code, xid] : {std::pair{19, 2999}, std::pair{19, 2000}, std::pair{9, 0}, std::pair{2, 7}})
        EXPECT_EQ(to_hex(vs::type_data_by_id(cat, code, xid)), to_hex(unknown)) << code << " " << xid;
    // "list(set(date))" reads as a type but was not defined, so it is as unknown as a name that
    // means nothing. The lookup does not add it to the catalogue on the way.
    for (const char *name : {"nosuch", "set(nosuch)", "list(set(date))", ""})
        EXPECT_EQ(to_hex(vs::type_data_by_name(cat, name)), to_hex(unknown)) << name;
    // Built-in types by code and by name: INTEGER, LVARCHAR as the opaque type of id 1.
    const bytes integer = vs::type_data_by_id(cat, 2, 0);
    // The data begin with the type code in 2 bytes and the id in 4, both with the low byte first:
    // INTEGER is 0200 and id 0, LVARCHAR below is 2800 (40) and id 1.
    EXPECT_EQ(to_hex(integer.substr(0, 6)), "020000000000");
    EXPECT_EQ(to_hex(vs::type_data_by_name(cat, "INTEGER")), to_hex(integer));
    EXPECT_EQ(to_hex(vs::type_data_by_id(cat, 40, 1).substr(0, 6)), "280001000000");
    EXPECT_EQ(to_hex(vs::type_data_by_name(cat, "decimal(8,2)").substr(18, 4)), "08000200");   // precision, scale
    sqlite3_close(db);
}

// The client's memory forms.
template <typename T> bytes mem(T v) { return bytes(reinterpret_cast<const char *>(&v), sizeof v); }
// An INT8 in memory is a sign and a magnitude in two 32-bit halves, low half first: 2147483648
// gives data[0] = 0x80000000, data[1] = 0 and sign 1. Zero gets sign 1 too, since a sign of 0 is
// refused as a bad value in the cast table.
bytes int8_mem(int64_t v)
{
    vlm_int8_t x{};
    // Negated as an unsigned number, because the magnitude of INT64_MIN does not fit an int64_t
    // and negating it there would overflow.
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    x.data[0] = static_cast<uint32_t>(mag);
    x.data[1] = static_cast<uint32_t>(mag >> 32);
    x.sign = v < 0 ? -1 : 1;
    return mem(x);
}
bytes dec_mem(const char *t)
{
    // Zeroed first because mem() copies the whole struct, digit places past the number's last
    // digit included, and the comparison is byte by byte.
    dec_t d{};
    deccvasc(t, static_cast<int32_t>(std::strlen(t)), &d);
    return mem(d);
}

// Runs cast_value() over a table of conversions without a server. The catalogue is filled first,
// then the images of collections and rows are made, then each conversion is checked for its result
// and, where it succeeds, for its exact bytes.
TEST_F(UserTypes, CastsOfTheTable)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    vs::type_catalog cat;
    cat.attach(db);
    std::string why;
    int32_t code = 0;
    const std::string sql = cat.define_named("cents", false, "INTEGER", "alice", &code, &why);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);   // 2000
    // Ids follow the order of definition from 2000 on, and the table below names the types by
    // number, so a definition added in between would shift all later ones.
    ASSERT_EQ(cat.define("SET(INTEGER NOT NULL)", &why), 2001);
    ASSERT_EQ(cat.define("ROW(a INTEGER, b VARCHAR(10))", &why), 2002);
    using vs::cast_result;
    const bytes set3 = srv_coll::image("coll_set3", true);
    // Field by field: the target types and their images, from the same literals.
    ASSERT_EQ(cat.define("SET(SMALLINT NOT NULL)", &why), 2003);
    ASSERT_EQ(cat.define("SET(DECIMAL(4,1) NOT NULL)", &why), 2004);
    ASSERT_EQ(cat.define("ROW(a VARCHAR(5), b VARCHAR(10))", &why), 2005);
    ASSERT_EQ(cat.define("ROW(a INTEGER)", &why), 2006);
    sqlite3_stmt *one = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1", -1, &one, nullptr), SQLITE_OK);
    // Makes the image of a literal read directly as the given type. Expected results come from
    // here, so a cast of SET{1, 2, 3} to a set of SMALLINT must equal the same literal stored as
    // that set.
    auto image_of = [&](int32_t id, const char *literal) {
        std::string data;
        EXPECT_EQ(vs::literal_data(one, cat.find(id)->rows, 0, literal, &data, &why), 0) << why;
        bytes img;
        vs::put_image(&img, *cat.find(id), true, 0, data, false);
        return img;
    };
    const bytes set_small = image_of(2003, "SET{1, 2, 3}");
    const bytes set_dec = image_of(2004, "SET{1, 2, 3}");
    // 40000 fits an INTEGER but lies above 32767, so one element is enough to make the cast of the
    // whole set fail as out of range.
    const bytes set_big = image_of(2001, "SET{40000}");
    const bytes row_img = image_of(2002, "ROW(7, 'hi')");
    const bytes row_text = image_of(2005, "ROW('7', 'hi')");
    // 'x7' is a valid text for its VARCHAR(5) field, so the image itself is sound and the failure
    // comes from reading the field as an INTEGER.
    const bytes row_bad = image_of(2005, "ROW('x7', 'hi')");
    // Every image is made by now. A statement left open would keep sqlite3_close() from closing
    // the database.
    sqlite3_finalize(one);
    struct row {
        const char *why;
        bytes in;
        // Type code and qualifier of source and target. For a built-in type the qualifier is its
        // length or precision and scale: 0x0802 after code 5 is DECIMAL(8,2). For the codes 19
        // (SET), 22 (ROW) and 0x802 (distinct) it is the type id, so the same number means
        // different things in the two places.
        int32_t from, from_qual, to, to_qual;
        // Four ways to fail are kept apart: out_of_range when the value does not fit, such as
        // 32768 for SMALLINT or 1.5 for INTEGER, which is not rounded; no_cast when the pair of
        // types has no conversion; no_type for an id not in the catalogue; bad_value for input
        // bytes that are no value of the source type, such as an INTEGER of 3 bytes.
        cast_result result;
        // Compared for cast_result::ok alone, so the failing rows leave it empty.
        bytes out;
    } rows[] = {
        {"INTEGER to SMALLINT", mem(int32_t{32767}), 2, 0, 1, 0, cast_result::ok, mem(int16_t{32767})},
        {"INTEGER past SMALLINT", mem(int32_t{32768}), 2, 0, 1, 0, cast_result::out_of_range, ""},
        {"SMALLINT's least to INTEGER", mem(int16_t{-32767}), 1, 0, 2, 0, cast_result::ok, mem(int32_t{-32767})},
        {"INT8's largest to FLOAT", int8_mem(9007199254740992), 17, 0, 3, 0, cast_result::ok, mem(9007199254740992.0)},
        {"INT8 past INTEGER", int8_mem(2147483648), 17, 0, 2, 0, cast_result::out_of_range, ""},
        {"INTEGER's largest to INT8", mem(int32_t{2147483647}), 2, 0, 17, 0, cast_result::ok, int8_mem(2147483647)},
        {"FLOAT with places to INTEGER", mem(1.5), 3, 0, 2, 0, cast_result::out_of_range, ""},
        {"FLOAT past SMALLFLOAT", mem(1e300), 3, 0, 4, 0, cast_result::out_of_range, ""},
        {"SMALLFLOAT to FLOAT", mem(0.5f), 4, 0, 3, 0, cast_result::ok, mem(0.5)},
        {"DECIMAL to INTEGER", dec_mem("42.00"), 5, 0x0802, 2, 0, cast_result::ok, mem(int32_t{42})},
        {"DECIMAL with places to INTEGER", dec_mem("42.5"), 5, 0x0802, 2, 0, cast_result::out_of_range, ""},
        {"INTEGER to DECIMAL", mem(int32_t{-7}), 2, 0, 5, 0x1000, cast_result::ok, dec_mem("-7")},
        {"INTEGER to VARCHAR", mem(int32_t{-12}), 2, 0, 13, 10, cast_result::ok, "-12"},
        {"a text past its VARCHAR", "12345678901", 13, 20, 13, 10, cast_result::out_of_range, ""},
        {"a text to INTEGER", " 77 ", 13, 10, 2, 0, cast_result::ok, mem(int32_t{77})},
        {"a text that is no number", "7x", 13, 10, 2, 0, cast_result::out_of_range, ""},
        {"BOOLEAN to text", bytes(1, '\1'), 45, 0, 43, 0, cast_result::ok, "t"},
        {"a text to BOOLEAN", "f", 0, 1, 45, 0, cast_result::ok, bytes(1, '\0')},
        {"DATE to INTEGER", mem(int32_t{45000}), 7, 0, 2, 0, cast_result::ok, mem(int32_t{45000})},
        {"a CHAR day number to DATE", "45000", 0, 10, 7, 0, cast_result::ok, mem(int32_t{45000})},
        {"a text that is no day number to DATE", "12/31", 0, 10, 7, 0, cast_result::out_of_range, ""},
        {"a distinct type to its source", mem(int32_t{250}), 0x802, 2000, 2, 0, cast_result::ok, mem(int32_t{250})},
        {"a source to its distinct type", mem(int32_t{250}), 2, 0, 0x802, 2000, cast_result::ok, mem(int32_t{250})},
        {"a distinct INTEGER to SMALLINT", mem(int32_t{40000}), 0x802, 2000, 1, 0, cast_result::out_of_range, ""},
        {"a distinct type not catalogued", mem(int32_t{1}), 0x802, 2999, 2, 0, cast_result::no_type, ""},
        {"a set to its type", set3, 19, 2001, 19, 2001, cast_result::ok, srv_coll::retyped(set3, true, {2001})},
        {"a set to a row", set3, 19, 2001, 22, 2002, cast_result::no_cast, ""},
        {"a set to a set of SMALLINT", set3, 19, 2001, 19, 2003, cast_result::ok, set_small},
        {"a set to a set of DECIMAL", set3, 19, 2001, 19, 2004, cast_result::ok, set_dec},
        {"a set of 40000 to a set of SMALLINT", set_big, 19, 2001, 19, 2003, cast_result::out_of_range, ""},
        {"a row to a row of texts", row_img, 22, 2002, 22, 2005, cast_result::ok, row_text},
        {"a row to a row of one field", row_img, 22, 2002, 22, 2006, cast_result::no_cast, ""},
        {"a row of texts back", row_text, 22, 2005, 22, 2002, cast_result::ok, row_img},
        {"a row whose text is no INTEGER", row_bad, 22, 2005, 22, 2002, cast_result::out_of_range, ""},
        {"a set to INTEGER", set3, 19, 2001, 2, 0, cast_result::no_cast, ""},
        {"DATE to FLOAT", mem(int32_t{1}), 7, 0, 3, 0, cast_result::no_cast, ""},
        {"BYTE", "xx", 11, 0, 0, 0, cast_result::bad_value, ""},
        {"an INTEGER of 3 bytes", "abc", 2, 0, 1, 0, cast_result::bad_value, ""},
        {"a SMALLINT of 4 bytes", mem(int32_t{1}), 1, 0, 2, 0, cast_result::bad_value, ""},
        {"an INT8 of no sign", bytes(sizeof(vlm_int8_t), '\0'), 17, 0, 2, 0, cast_result::bad_value, ""},
        {"a set image cut short", set3.substr(0, 40), 19, 2001, 19, 2001, cast_result::bad_value, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        bytes out;
        EXPECT_EQ(vs::cast_value(cat, r.in, r.from, r.from_qual, r.to, r.to_qual, &out, &why), r.result) << why;
        if (r.result == cast_result::ok) {
            EXPECT_EQ(to_hex(out), to_hex(r.out));
        }
    }
    sqlite3_close(db);
}

// ---- against the program ------------------------------------------------------------------

class UserTypesServer : public srv_test::Server {
protected:
    int open_session(int32_t version) { return open_stores({"--version-number", std::to_string(version)}); }
};

// The returned LVARCHAR of a routine: its type, the extended shorts, indicator, precision,
// the data's length and the data.
// The type data go out as the variable opaque type, with its 4-byte length.
bytes lvarchar_result(const bytes &data)
{
    // The length word counts the data without padding: data of 5 bytes are announced as 5 and
    // followed by one zero byte, so that the end mark starts at an even place.
    return hex("0067 0001 0028 0000 0000 0000 0000") + be32(static_cast<int64_t>(data.size())) + data +
           (data.size() % 2 ? bytes(1, '\0') : "") + srv_test::eot;
}

// One connection carries the whole test, so the ids of types and the numbers of routines build on
// the steps before, and each reply has to be read to its end before the next batch is sent.
TEST_F(UserTypesServer, TypeDescriptionRoutines)
{
    const int fd = open_session(311);
    ASSERT_GE(fd, 0);
    // The count has to be the reply's exact size: bytes left unread would be taken for the start
    // of the next reply.
    auto exchange = [&](const bytes &batch, size_t n) {
        EXPECT_TRUE(srv_test::raw_send(fd, batch));
        return srv_test::raw_recv(fd, n, 10000);
    };
    // The table's types: SET(INTEGER) 2000 and the distinct type 2001 (the user alice's).
    bytes r = exchange(stmt("CREATE TABLE t (s SET(INTEGER))") + stmt("CREATE DISTINCT TYPE cents AS INTEGER"),
                       2 * (16 + 16 + 2));
    // 000D is the code that opens an error message, so its absence means both statements were
    // taken.
    EXPECT_EQ(r.find(hex("000D")), std::string::npos) << to_hex(r);
    r = exchange(hex("0065") + counted("function tq_get_typedesc(int,int)") + hex("0000") + srv_test::eot +
                     hex("0065") + counted("function tq_get_typedesc(lvarchar)") + hex("0000") + srv_test::eot,
                 16);
    // Looking up a routine gives the number by which it is called: 0x3E9 for the lookup by id,
    // 0x3EA for the one by name. The two calls built below carry these numbers fixed.
    EXPECT_EQ(to_hex(r), to_hex(hex("0065 000003E9 000C 0065 000003EA 000C")));
    auto by_id = [](int code, int xid) {
        return hex("0066 000003E9 0002 0000 0005 0002 0002 0000 0A00") + be32(code) + hex("0002 0000 0A00") + be32(xid) +
               srv_test::eot;
    };
    // A name of odd length gets a zero byte after it that its length does not count: "cents" is
    // sent as 5 and six bytes, "nosuch" as 6 and six bytes.
    auto by_name = [](const bytes &name) {
        return hex("0066 000003EA 0001 0000 0005 0001 002B") + counted("") + counted("lvarchar") + hex("0000 0000") +
               be32(static_cast<int64_t>(name.size())) + name + (name.size() % 2 ? bytes(1, '\0') : "") + srv_test::eot;
    };
    const bytes set = srv_test::load_fixture("typedata_set_integer").data;
    const bytes unknown = srv_test::load_fixture("typedata_unknown").data;
    bytes want = lvarchar_result(set);
    EXPECT_EQ(to_hex(exchange(by_id(19, 2000), want.size())), to_hex(want));
    EXPECT_EQ(to_hex(exchange(by_name("set(integer)"), want.size())), to_hex(want));
    want = lvarchar_result(unknown);
    // 2000 is the SET, so asking for it under the code of ROW gives the data for an unknown type,
    // not an error message.
    EXPECT_EQ(to_hex(exchange(by_id(22, 2000), want.size())), to_hex(want));
    EXPECT_EQ(to_hex(exchange(by_name("nosuch"), want.size())), to_hex(want));
    // The distinct type of the connection's user.
    bytes cents = srv_test::load_fixture("typedata_distinct_integer").data;
    // The fixture holds id 2000, which the SET took here. Bytes 2 to 5 are the id with the low
    // byte first, and 2001 is 0x7D1, hence D1 07 00 00.
    cents = cents.substr(0, 2) + hex("D1070000") + cents.substr(6);   // its id 2001
    want = lvarchar_result(cents);
    EXPECT_EQ(to_hex(exchange(by_name("cents"), want.size())), to_hex(want));
    EXPECT_EQ(to_hex(exchange(by_id(0x802, 2001), want.size())), to_hex(want));

    // The cast routine: its client binary values the variable opaque type of id 2, the
    // connection usable after a cast the table lacks.
    r = exchange(hex("0065") + counted("function velmorta.tq_cast_datum(clientbinval,int,int,int,int)") + hex("0001") +
                     srv_test::eot,
                 6);
    // Just the number is read at first: this lookup was sent with 0001 where the earlier ones had
    // 0000, and a description of the parameters follows in place of the end mark.
    EXPECT_EQ(to_hex(r), "0065000003EB");
    const bytes head = srv_test::raw_recv(fd, 35, 10000);   // SQ_FPARAM's fixed part
    // A count and one 15-byte entry for the returned value, a count and five entries for the
    // parameters, then the end mark. The comparison covers the returned value, type 0x28 with id
    // 2.
    const bytes entries = srv_test::raw_recv(fd, 2 + 15 + 2 + 5 * 15 + 2, 10000);
    EXPECT_EQ(to_hex(entries.substr(0, 17)), to_hex(hex("0001 00 0028 00000002 00000000 0000 0000")));
    // Builds a call with the value's bytes, padded to an even size, and four INTEGERs in the order
    // source code, source qualifier, target code, target qualifier.
    auto cast = [](const bytes &value, int from, int fq, int to, int tq) {
        bytes b = hex("0066 000003EB 0005 0000 0005 0005 0028") + counted("") + counted("clientbinval") + hex("0000 0000") +
                  be32(static_cast<int64_t>(value.size())) + value + (value.size() % 2 ? bytes(1, '\0') : "");
        for (int w : {from, fq, to, tq})
            b += hex("0002 0000 0A00") + be32(w);
        return b + srv_test::eot;
    };
    // The distinct INTEGER 250 comes back as a SMALLINT of 2 bytes. The length word is in network
    // order, but the value itself is in the memory form of the machine.
    want = hex("0067 0001 0028 0000 0000 0000 0000 00000002") + mem(int16_t{250}) + srv_test::eot;
    EXPECT_EQ(to_hex(exchange(cast(mem(int32_t{250}), 0x802, 2001, 1, 0), want.size())), to_hex(want));
    r = exchange(cast(mem(int32_t{1}), 7, 0, 3, 0), 10);
    EXPECT_EQ(to_hex(r.substr(0, 4)), to_hex(hex("000D") + be16(vs::e_no_cast)));
    // The error text's length is not known here, so this reads until a short wait brings nothing
    // more; otherwise the rest would be mixed into the next reply.
    srv_test::raw_recv(fd, 200, 300);   // the rest of the error
    // A table of a named row type (2002) and a distinct type: inserted and fetched, the
    // distinct value in its header, the row's image of 1410 bytes after its length word.
    r = exchange(stmt("CREATE ROW TYPE person (name VARCHAR(20), age INTEGER)") +
                     stmt("CREATE TABLE p (who person, pay cents)") + stmt("INSERT INTO p VALUES (ROW('ann', 30), 250)"),
                 2 * 34 + 34);
    EXPECT_EQ(r.find(hex("000D")), std::string::npos) << to_hex(r);
    ASSERT_TRUE(srv_test::raw_send(fd, select1("SELECT pay, who FROM p")));
    // The size of this reply is not worked out, so it reads what arrives within the wait and
    // searches it for the expected pieces.
    r = srv_test::raw_recv(fd, 4096, 2000);
    // The distinct value 250 after its flag and length, then the row's length 0x582 = 1410 and its
    // type id 0x7D2 = 2002.
    EXPECT_NE(r.find(hex("00 00000004 000000FA 00000582 000007D2")), std::string::npos) << to_hex(r);
    EXPECT_NE(r.find("person"), std::string::npos) << to_hex(r);
    // A NULL goes in and comes out as the indicator FFFF without length or data. The call is
    // spelled out below because cast() writes a length and a value in every call.
    want = hex("0067 0001 0028 0000 0000 FFFF 0000") + srv_test::eot;
    EXPECT_EQ(to_hex(exchange(hex("0066 000003EB 0005 0000 0005 0005 0028") + counted("") + counted("clientbinval") +
                                  hex("FFFF 0000 0002 0000 0A00 00000002 0002 0000 0A00 00000000 0002 0000 0A00 00000001 "
                                      "0002 0000 0A00 00000000") + srv_test::eot,
                              want.size())),
              to_hex(want));
}

} // namespace
