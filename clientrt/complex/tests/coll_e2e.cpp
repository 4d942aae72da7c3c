// Collection and row columns against the stand-in server, at its wide profile (capability
// 0xfebd: identifiers of 128 bytes) and at internal version 303 (without 0x200): tables of
// SET, MULTISET, LIST, ROW and nested columns; INSERT by literals and by host values built
// with the element operations; SELECT into collection host variables, also by fetch arrays
// and a scroll cursor; values equal by their elements, type texts equal to the server's
// names; NULL both ways; and a fast-path routine that returns a SET.
#include <gtest/gtest.h>

#include "sqlrt/tests/standin_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "complex/coll_cursor.h"
#include "complex/coll_image.h"
#include "sqlcursor.h"
#include "sqlimt.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"
#include "vlmcoll.h"
#include "vlmexpr.h"
#include "vlmfparam.h"

namespace {

using namespace standin_test;
using namespace vlm_sql;

// Used by the plain fetches. The scroll test builds its own specification, with 6 in the second
// member and a row number in the first.
_FetchSpec next_row{0, 1, 0};

// One server setup; the tests loop over both and start the server anew with the options of each.
struct coll_profile {
    const char *what;
    std::vector<std::string> options;
    // Decides how much of a type name the value's description is expected to hold: up to 128 bytes
    // when true, 18 when false.
    bool wide;
};
const coll_profile coll_profiles[] = {{"version 311 (0xfebd)", {}, true},
                                      {"version 303 (no 0x200)", {"--version-number", "303"}, false}};

// Counts the columns after id. Index 3 is the ROW in the table, the select list, type_names and
// coll_row alike, so these must keep one order.
constexpr int columns = 5;
const char coll_table[] =
    "create table ct (id integer, s set(integer not null), m multiset(varchar(10) not null), "
    "l list(integer not null), r row(a integer, b varchar(10)), n list(set(integer not null) not null))";
const char coll_select[] = "select s, m, l, r, n from ct where id = ?";
// The server's names of the columns' types, as its catalog writes them.
const char *const type_names[columns] = {"set(integer not null)", "multiset(varchar(10) not null)",
                                         "list(integer not null)", "row(a integer, b varchar(10))",
                                         "list(set(integer not null) not null)"};

// Borrows data and ind, which must outlive the statement that uses the descriptor. sqllen stays 0,
// so callers set it to 4 for their INTEGER hosts.
sqlvar_struct coll_var(int16_t type, void *data, int16_t *ind)
{
    sqlvar_struct v{};
    v.sqltype = type;
    v.sqldata = static_cast<char *>(data);
    v.sqlind = ind;
    return v;
}

// The host variables of one row of the table.
struct coll_row {
    // Zeroed from the start, because the destructor passes every value to vlm_coll_free whether or
    // not a fetch filled it.
    vlm_collection_t v[columns] = {};
    int16_t ind[columns] = {};
    ~coll_row()
    {
        for (vlm_collection_t &c : v)
            vlm_coll_free(&c);
    }
    // client: the collection hosts declared as client collections (flag 0x8000).
    std::vector<sqlvar_struct> items(bool client = false)
    {
        // The flag goes on the collection hosts alone; the ROW at index 3 is CROWTYPE either way.
        // The descriptors point into this object, so it must stay in place while they are in use.
        const auto coll = static_cast<int16_t>(CCOLLECTIONTYPE | (client ? SQLCLIENTCOLLECTION : 0));
        std::vector<sqlvar_struct> out;
        for (int i = 0; i < columns; ++i)
            out.push_back(coll_var(i == 3 ? CROWTYPE : coll, &v[i], &ind[i]));
        return out;
    }
};

class CollE2e : public fixture {
protected:
    // A failed ASSERT here leaves only this function, not the calling test, which then goes on to
    // fail at its own first statement.
    void open_db(const coll_profile &p)
    {
        // Rows of images with 128-byte identifiers outgrow the default fetch buffer, and
        // the column descriptions count nothing for them.
        ::setenv("FET_BUF_SIZE", "32000", 1);
        start(p.options);
        ASSERT_EQ(open_named("colls", "c1"), 0) << sqlcode();
        ASSERT_EQ(run(coll_table), 0) << sqlcode();
    }
    // The environment belongs to the whole process, so the larger buffer is taken back before
    // other tests run.
    void TearDown() override
    {
        ::unsetenv("FET_BUF_SIZE");
        fixture::TearDown();
    }
    // The row of the given id into the hosts: the FETCH's sqlcode.
    static int32_t select_row(int32_t id, coll_row &row, bool client = false)
    {
        // The input descriptor points at this local copy, which lives until the cursor is closed.
        int32_t key = id;
        sqlvar_struct in = coll_var(CINTTYPE, &key, nullptr);
        in.sqllen = 4;
        sqlda using_in{};
        using_in.sqld = 1;
        using_in.sqlvar = &in;
        // The same cursor name serves every call, and the cursor is freed at the end before the
        // name is declared again.
        vlm_cursor_t *c = declare("cs", coll_select);
        if (c == nullptr) {
            ADD_FAILURE() << "DECLARE " << sqlcode() << " " << fnsqlca()->sqlerrm;
            return sqlcode();
        }
        // The key goes in at OPEN and the output hosts only at FETCH.
        if (sqli_curs_open(1, c, &using_in, nullptr, nullptr, 0, 0) != 0) {
            ADD_FAILURE() << "OPEN " << sqlcode() << " " << fnsqlca()->sqlerrm;
            return sqlcode();
        }
        std::vector<sqlvar_struct> items = row.items(client);
        sqlda out{};
        out.sqld = columns;
        out.sqlvar = items.data();
        // The code is kept because close and free still follow. A missing row, 100, is recorded as
        // a failure too, so this helper suits only ids that exist.
        const int32_t rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row);
        if (rc != 0)
            ADD_FAILURE() << "FETCH " << rc << " " << fnsqlca()->sqlerrm;
        sqli_curs_close(1, c);
        sqli_curs_free(1, c);
        return rc;
    }
};

// A value of the source's type, owning a copy of its description, and its elements.
int32_t clone(vlm_collection_t *dst, vlm_collection_t *src)
{
    // The copy of the description comes first, since vlm_coll_init ties dst to it; dst starts with
    // no data, and the elements follow in the last step. Callers pass a zeroed dst.
    vlm_cltypeinfo_struct *ti = coll::typeinfo_copy(src->cl_svr_typeinfo);
    if (ti == nullptr || vlm_coll_init(dst, ti, 0, nullptr, 0) != 0)
        return -1;
    // Marks the copied description as belonging to dst, so it does not depend on the lifetime of
    // src. It is set before the elements are copied, so ownership is recorded even if that copy
    // fails.
    dst->cl_flags |= COLL_OWNS_TYPEINFO;
    return vlm_coll_copy(dst, src);
}

bool same_value(vlm_collection_t *a, vlm_collection_t *b)
{
    // Filled by the comparison but not looked at: only a result of 0 counts as equal.
    int32_t status = 0;
    return coll::vlm_coll_compare(a, b, excmp, &status) == 0;
}

std::string type_text(vlm_collection_t *c)
{
    // The text is allocated by vlm_cltypetostr and freed here once copied. The "(none)" of a
    // failed conversion equals no expected type name, so the caller's comparison fails.
    char *t = nullptr;
    if (vlm_cltypetostr(c->cl_svr_typeinfo, 0, &t) != 0)
        return "(none)";
    std::string s = t;
    std::free(t);
    return s;
}

// The elements of a value of INTEGERs, in order.
std::vector<int32_t> ints_of(vlm_collection_t *c)
{
    // Yields an empty vector when the value cannot be opened, and stops at the first nonzero
    // return, be it the end or an error. The expected lists therefore also catch a walk that
    // breaks off early.
    std::vector<int32_t> out;
    vlm_coll_cur_struct cur{};
    if (vlm_coll_open(c, &cur) != 0)
        return out;
    char *e = nullptr;
    int32_t len = 0;
    while (vlm_coll_next(c, &cur, &e, &len) == 0) {
        // Reads 4 bytes without looking at len, so this suits INTEGER elements only; a VARCHAR or
        // nested element would be misread.
        out.push_back(static_cast<int32_t>(coll::get32(e)));
        // Every call starts with a null e, so none is handed the pointer left by the element
        // before.
        e = nullptr;
    }
    vlm_coll_close(c, &cur);
    return out;
}

// The stored form of an INTEGER element, the counterpart of the get32 in ints_of; vlm_coll_insert
// is given these bytes as they are.
std::string be32s(int32_t v)
{
    std::string s(4, '\0');
    coll::put32(s.data(), static_cast<uint32_t>(v));
    return s;
}

TEST_F(CollE2e, LiteralsAndHostValuesBothWays)
{
    for (const coll_profile &p : coll_profiles) {
        SCOPED_TRACE(p.what);
        open_db(p);
        // The LIST is written in descending order so that a sorted result would show, and the
        // MULTISET holds 'a' twice so that a lost duplicate would.
        ASSERT_EQ(run("insert into ct values (1, set{1, 2, 3}, multiset{'a', 'b', 'a'}, list{3, 2, 1}, "
                      "row(7, 'hi'), list{set{1, 2}, set{3}})"),
                  0)
            << sqlcode();
        ASSERT_EQ(run("insert into ct values (3, null, null, null, null, null)"), 0) << sqlcode();

        // Literals read back.
        coll_row one;
        ASSERT_EQ(select_row(1, one), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        for (int i = 0; i < columns; ++i) {
            EXPECT_EQ(one.ind[i], 0) << i;
            // The narrow image cuts the server's name at 18 bytes; the rows give the text.
            EXPECT_EQ(type_text(&one.v[i]), type_names[i]) << i;
            const vlm_cltypeinfo_struct *ti = one.v[i].cl_svr_typeinfo;
            const std::string name(ti->clt_typename, static_cast<size_t>(ti->clt_namelen));
            // All five names are longer than 18 bytes and shorter than 128. "set(integer not
            // null)" has 21, so the narrow profile leaves "set(integer not nu" and the wide one
            // the whole name.
            EXPECT_EQ(name, std::string(type_names[i]).substr(0, p.wide ? 128 : 18)) << i;
        }
        EXPECT_EQ(ints_of(&one.v[2]), (std::vector<int32_t>{3, 2, 1}));
        EXPECT_EQ(one.v[0].cl_cardinality, 3);
        // The second 'a' counts, so this is 3 and not 2. The ROW below counts its two fields, and
        // the nested LIST its two SETs, not the three integers inside them.
        EXPECT_EQ(one.v[1].cl_cardinality, 3);
        EXPECT_EQ(one.v[3].cl_cardinality, 2);
        EXPECT_EQ(one.v[4].cl_cardinality, 2);

        // Host values built from the fetched ones with the element operations: 4 into the
        // SET, 0 appended to the LIST; the others as they came.
        coll_row two;
        // Working on copies leaves the values in one untouched; they are cloned again for the NULL
        // rows further down.
        for (int i = 0; i < columns; ++i)
            ASSERT_EQ(clone(&two.v[i], &one.v[i]), 0) << i;
        std::string four = be32s(4), zero = be32s(0);
        ASSERT_EQ(vlm_coll_insert(&two.v[0], four.data(), 4, 0), 0);
        // Position 0 puts the element last: 3, 2, 1 becomes 3, 2, 1, 0, as the LIST read back
        // confirms.
        ASSERT_EQ(vlm_coll_insert(&two.v[2], zero.data(), 4, 0), 0);
        int32_t id = 2;
        std::vector<sqlvar_struct> in{coll_var(CINTTYPE, &id, nullptr)};
        in[0].sqllen = 4;
        // The id comes first and the columns follow in table order, matching the six placeholders.
        // The copied descriptors still point into two.
        for (sqlvar_struct &v : two.items())
            in.push_back(v);
        ASSERT_EQ(run("insert into ct values (?, ?, ?, ?, ?, ?)", in), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;

        coll_row back;
        ASSERT_EQ(select_row(2, back), 0) << sqlcode();
        for (int i = 0; i < columns; ++i)
            EXPECT_TRUE(same_value(&back.v[i], &two.v[i])) << i;
        EXPECT_EQ(ints_of(&back.v[2]), (std::vector<int32_t>{3, 2, 1, 0}));
        EXPECT_EQ(back.v[0].cl_cardinality, 4);

        // NULL both ways: by literal, and by indicator and by the value's own NULL flag.
        coll_row nulls;
        ASSERT_EQ(select_row(3, nulls), 0) << sqlcode();
        for (int i = 0; i < columns; ++i) {
            EXPECT_EQ(nulls.ind[i], -1) << i;
            EXPECT_NE(nulls.v[i].cl_flags & COLL_ISNULL, 0u) << i;
        }
        coll_row sent_null;
        for (int i = 0; i < columns; ++i) {
            // Each value keeps its elements, so only the mark can make it NULL: the indicator for
            // columns 0, 2 and 4, the value's flag for 1 and 3.
            ASSERT_EQ(clone(&sent_null.v[i], &one.v[i]), 0);
            if (i % 2 == 0)
                sent_null.ind[i] = -1;
            else
                sent_null.v[i].cl_flags |= COLL_ISNULL;
        }
        id = 4;
        // Keeps just the descriptor of id, which points at the variable and so sends the new 4.
        in.resize(1);
        for (sqlvar_struct &v : sent_null.items())
            in.push_back(v);
        ASSERT_EQ(run("insert into ct values (?, ?, ?, ?, ?, ?)", in), 0) << sqlcode();
        coll_row null_back;
        ASSERT_EQ(select_row(4, null_back), 0) << sqlcode();
        // Both ways of sending NULL must come back alike, as an indicator of -1.
        for (int i = 0; i < columns; ++i)
            EXPECT_EQ(null_back.ind[i], -1) << i;
        // Closes this profile's round before the loop starts the next one. The values declared in
        // the loop body are freed only after this, so freeing them must not need the connection.
        stop_round();
    }
}

// Hosts declared as client collections carry the flag 0x8000 in their type word: they take
// their columns and go out as images all the same.
TEST_F(CollE2e, ClientCollectionHostsBothWays)
{
    for (const coll_profile &p : coll_profiles) {
        SCOPED_TRACE(p.what);
        open_db(p);
        ASSERT_EQ(run("insert into ct values (1, set{1, 2, 3}, multiset{'a', 'b', 'a'}, list{3, 2, 1}, "
                      "row(7, 'hi'), list{set{1, 2}, set{3}})"),
                  0)
            << sqlcode();
        ASSERT_EQ(run("insert into ct values (3, null, null, null, null, null)"), 0) << sqlcode();
        coll_row one;
        // Flagged hosts receive the columns here; further down the same hosts are sent as input,
        // so both directions see the flag.
        ASSERT_EQ(select_row(1, one, true), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        for (int i = 0; i < columns; ++i) {
            EXPECT_EQ(one.ind[i], 0) << i;
            EXPECT_EQ(type_text(&one.v[i]), type_names[i]) << i;
        }
        EXPECT_EQ(ints_of(&one.v[2]), (std::vector<int32_t>{3, 2, 1}));
        coll_row nulls;
        // The NULL row is checked through flagged hosts too, where every indicator must be -1.
        ASSERT_EQ(select_row(3, nulls, true), 0) << sqlcode();
        for (int i = 0; i < columns; ++i)
            EXPECT_EQ(nulls.ind[i], -1) << i;

        int32_t id = 2;
        std::vector<sqlvar_struct> in{coll_var(CINTTYPE, &id, nullptr)};
        in[0].sqllen = 4;
        // The fetched values go straight back without cloning, descriptions and all, as a program
        // would pass on what it has just read.
        for (sqlvar_struct &v : one.items(true))
            in.push_back(v);
        ASSERT_EQ(run("insert into ct values (?, ?, ?, ?, ?, ?)", in), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        coll_row back;
        // Read through unflagged hosts, so the comparison also shows that the flag left no trace
        // in what was stored.
        ASSERT_EQ(select_row(2, back), 0) << sqlcode();
        for (int i = 0; i < columns; ++i)
            EXPECT_TRUE(same_value(&back.v[i], &one.v[i])) << i;
        stop_round();
    }
}

TEST_F(CollE2e, InsertCursorRows)
{
    for (const coll_profile &p : coll_profiles) {
        SCOPED_TRACE(p.what);
        open_db(p);
        ASSERT_EQ(run("insert into ct values (1, set{1, 2, 3}, multiset{'a'}, list{1}, row(7, 'hi'), "
                      "list{set{1}})"),
                  0)
            << sqlcode();
        coll_row one;
        ASSERT_EQ(select_row(1, one), 0);
        // Rows of an insert cursor: a changed SET, then a NULL one.
        int32_t id = 0;
        int16_t set_ind = 0;
        // Held outside a coll_row, so it needs the vlm_coll_free at the end of the round.
        vlm_collection_t set{};
        ASSERT_EQ(clone(&set, &one.v[0]), 0);
        std::vector<sqlvar_struct> in{coll_var(CINTTYPE, &id, nullptr), coll_var(CCOLLECTIONTYPE, &set, &set_ind)};
        in[0].sqllen = 4;
        sqlda inputs{};
        inputs.sqld = 2;
        inputs.sqlvar = in.data();
        // The input descriptor is given once, at DECLARE. The puts pass none and take whatever id,
        // set and set_ind hold at that moment.
        vlm_cursor_t *c = declare("ic", "insert into ct (id, s) values (?, ?)", &inputs);
        ASSERT_NE(c, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        std::string nine = be32s(9);
        // The SET changes after OPEN and before the first put, so the row must carry the current
        // four elements and not the three it had when the cursor was declared.
        ASSERT_EQ(vlm_coll_insert(&set, nine.data(), 4, 0), 0);
        id = 10;
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        id = 11;
        // The value still holds its four elements; the indicator alone makes this row's SET NULL.
        set_ind = -1;
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        // Rows put to an insert cursor may wait in a buffer, so an error in them can first appear
        // here; hence the check of its own.
        ASSERT_EQ(sqli_curs_flush(1, c), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        ASSERT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
        sqli_curs_free(1, c);
        coll_row ten, eleven;
        ASSERT_EQ(select_row(10, ten), 0);
        EXPECT_TRUE(same_value(&ten.v[0], &set));
        EXPECT_EQ(ten.v[0].cl_cardinality, 4);
        ASSERT_EQ(select_row(11, eleven), 0);
        EXPECT_EQ(eleven.ind[0], -1);
        vlm_coll_free(&set);
        stop_round();
    }
}

TEST_F(CollE2e, FetchArraysAndScrollCursors)
{
    constexpr int rows = 25;
    for (const coll_profile &p : coll_profiles) {
        SCOPED_TRACE(p.what);
        open_db(p);
        for (int i = 1; i <= rows; ++i) {
            const std::string v = std::to_string(i);
            // Each row is told apart by its number: row 5 holds set{5, 105}, list{5} and row(5,
            // 'r5'), with NULL in the two other columns.
            ASSERT_EQ(run("insert into ct values (" + v + ", set{" + v + ", " + std::to_string(i + 100) +
                          "}, null, list{" + v + "}, row(" + v + ", 'r" + v + "'), null)"),
                      0)
                << sqlcode();
        }
        // Fetch arrays of 10 SET values, in hosts of the SQL type, which have a size to step by.
        *fnFetArrSize() = 10;
        // Both vectors have the 10 entries set as the fetch array size, since one fetch fills up
        // to that many values and indicators. Raising one number means raising all three.
        std::vector<vlm_collection_t> sets(10);
        std::vector<int16_t> inds(10);
        sqlvar_struct item = coll_var(SQLSET, sets.data(), inds.data());
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;
        vlm_cursor_t *c = declare("fa", "select s from ct order by id");
        ASSERT_NE(c, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        int seen = 0;
        for (;;) {
            const int32_t rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row);
            if (rc == 100)
                break;
            ASSERT_EQ(rc, 0) << fnsqlca()->sqlerrm;
            // The number of rows this fetch delivered, which can be less than 10: 25 rows do not
            // divide evenly.
            const int got = static_cast<int>(fnsqlca()->sqlerrd[2]);
            // A fetch that succeeds without rows would leave seen unchanged and keep the loop
            // going, so it ends the test.
            ASSERT_GT(got, 0);
            for (int k = 0; k < got; ++k) {
                // Row numbers run on across batches: with 10 rows seen, k = 0 stands for row 11,
                // whose SET is {11, 111}.
                const int32_t v = seen + k + 1;
                EXPECT_EQ(ints_of(&sets[static_cast<size_t>(k)]), (std::vector<int32_t>{v, v + 100})) << v;
            }
            seen += got;
        }
        EXPECT_EQ(seen, rows);
        sqli_curs_close(1, c);
        sqli_curs_free(1, c);
        *fnFetArrSize() = 0;
        // Entries are filled again by each batch and freed once, after the last one.
        for (vlm_collection_t &v : sets)
            vlm_coll_free(&v);

        // A scroll cursor over the ROW column.
        c = declare("sr", "select r from ct order by id", nullptr, VLM_SQC_SCROLL);
        ASSERT_NE(c, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        // A single host, with no room for an array; the fetch array size is back at 0 by now.
        vlm_collection_t r{};
        int16_t ind = 0;
        sqlvar_struct ritem = coll_var(CROWTYPE, &r, &ind);
        sqlda rout{};
        rout.sqld = 1;
        rout.sqlvar = &ritem;
        // The order moves forward and backward and touches the first and last rows, 1 and 25. The
        // same r takes each row, so the checks also show that a new value fully replaces the one
        // before.
        for (int32_t at : {5, 20, 1, 25, 13}) {
            // An absolute position: the first member is the row to fetch, counted from 1 in the
            // order of id.
            _FetchSpec abs{at, 6, 0};
            ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &rout, nullptr, &abs), 0) << at << " " << sqlcode();
            ASSERT_EQ(r.cl_cardinality, 2);
            vlm_coll_cur_struct cur{};
            ASSERT_EQ(vlm_coll_open(&r, &cur), 0);
            char *e = nullptr;
            int32_t len = 0;
            ASSERT_EQ(vlm_coll_next(&r, &cur, &e, &len), 0);
            EXPECT_EQ(static_cast<int32_t>(coll::get32(e)), at);
            e = nullptr;
            ASSERT_EQ(vlm_coll_next(&r, &cur, &e, &len), 0);
            const std::string want = "r" + std::to_string(at);
            // A VARCHAR element starts with a length byte: for row 20 that is 3, then "r20". The
            // cast to unsigned char keeps lengths above 127 from turning negative.
            EXPECT_EQ(std::string(e + 1, static_cast<size_t>(static_cast<unsigned char>(e[0]))), want);
            vlm_coll_close(&r, &cur);
        }
        vlm_coll_free(&r);
        sqli_curs_close(1, c);
        sqli_curs_free(1, c);
        stop_round();
    }
}

TEST_F(CollE2e, FastPathRoutineReturnsASet)
{
    for (const coll_profile &p : coll_profiles) {
        SCOPED_TRACE(p.what);
        open_db(p);
        int32_t h = -1;
        // The routine is looked up by its signature, and the handle it yields is what _sqfastpath
        // takes below.
        ASSERT_EQ(_sqgetroutine("function fp_intset(integer,integer)", nullptr, &h, nullptr), 0) << sqlcode();
        int32_t from = 3, to = 7;
        std::vector<sqlvar_struct> in{coll_var(CINTTYPE, &from, nullptr), coll_var(CINTTYPE, &to, nullptr)};
        in[0].sqllen = in[1].sqllen = 4;
        vlm_collection_t set{};
        // Neither 0 nor -1, so the later check for 0 shows that the call really wrote the
        // indicator.
        int16_t ind = 99;
        std::vector<sqlvar_struct> out{coll_var(CCOLLECTIONTYPE, &set, &ind)};
        sqlda i{};
        i.sqld = 2;
        i.sqlvar = in.data();
        sqlda o{};
        o.sqld = 1;
        o.sqlvar = out.data();
        ASSERT_EQ(_sqfastpath(h, &i, &o, nullptr, nullptr), 0) << sqlcode();
        EXPECT_EQ(ind, 0);
        std::vector<int32_t> got = ints_of(&set);
        // The order of elements in a SET is not part of the expectation, so both sides are
        // compared sorted: 3 to 7 gives five values.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<int32_t>{3, 4, 5, 6, 7}));
        EXPECT_EQ(type_text(&set), "set(integer not null)");
        vlm_coll_free(&set);
        stop_round();
    }
}

} // namespace

namespace {

// A client-side statement on a fetched host value, as generated code calls it.
int32_t client_stmt(int16_t type, vlm_collection_t *target, std::vector<vlm_literal> table,
                    const vlm_namelist *names = nullptr, vlm_cursor_t *block = nullptr, int32_t position = 0)
{
    // The target is described by in and the values by table; the kind of statement is told by
    // type, which the test gives as 6 for INSERT, 8 for DELETE and 33 for UPDATE.
    static const char *const text[] = {"client-side statement", nullptr};
    // A zeroed entry closes the table, so a DELETE with no values passes just that one. The table
    // is taken by value, and the caller's list stays as it was.
    table.push_back(vlm_literal{});
    sqlvar_struct in = coll_var(static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION), target, nullptr);
    _vlm_statement st{0, -1};
    // The kind of statement and the position are small integers carried in pointer arguments,
    // widened through intptr_t; they are not addresses.
    return sqli_stmt(1, &st, text, 1, &in, nullptr, table.data(), const_cast<vlm_namelist *>(names), block,
                     reinterpret_cast<void *>(intptr_t{type}), reinterpret_cast<void *>(intptr_t{position}), 1);
}

} // namespace

TEST_F(CollE2e, ClientSideStatementsOnFetchedValuesWrittenBack)
{
    for (const coll_profile &p : coll_profiles) {
        SCOPED_TRACE(p.what);
        open_db(p);
        ASSERT_EQ(run("insert into ct values (1, set{1, 2, 3}, multiset{'a'}, list{1, 2}, row(7, 'hi'), "
                      "list{set{1}})"),
                  0)
            << sqlcode();
        coll_row one;
        ASSERT_EQ(select_row(1, one, true), 0);
        int32_t four = 4, nine = 9;
        char yo[3] = "yo";
        // INSERT into the SET, INSERT at a LIST position, UPDATE of a ROW field by name.
        EXPECT_EQ(client_stmt(6, &one.v[0], {{reinterpret_cast<char *>(&four), SQLINT, 4, 0, 0}}), 0) << sqlcode();
        // Position 2 puts the 9 in front of the present second element: 1, 2 becomes 1, 9, 2.
        EXPECT_EQ(client_stmt(6, &one.v[2], {{reinterpret_cast<char *>(&nine), SQLINT, 4, 0, 0}}, nullptr, nullptr, 2),
                  0)
            << sqlcode();
        // Only the field b is named, so a is left alone by the UPDATE. The second entry stays
        // zeroed behind it.
        vlm_namelist b_name[2] = {};
        std::strcpy(b_name[0].name, "b");
        EXPECT_EQ(client_stmt(33, &one.v[3], {{yo, SQLCHAR, 3, 0, 0}}, b_name), 0) << sqlcode();
        // DELETE of 2 from the SET through a cursor, WHERE CURRENT OF.
        sqlvar_struct target = coll_var(static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION), &one.v[0], nullptr);
        sqlda idesc{};
        idesc.sqld = 1;
        idesc.sqlvar = &target;
        int32_t got = 0;
        sqlvar_struct outv = coll_var(CINTTYPE, &got, nullptr);
        outv.sqllen = 4;
        sqlda odesc{};
        odesc.sqld = 1;
        odesc.sqlvar = &outv;
        vlm_cursor_t block{};
        vlm_literal end{};
        static const char *const cursor_text[] = {"select * from table(?)", nullptr};
        // Target and output host are both given at DECLARE, which is why the OPEN and the fetches
        // below pass no descriptors and each element lands in got.
        ASSERT_EQ(sqli_curs_decl_stat(1, &block, "cc", cursor_text, &idesc, &odesc, 0, &end, nullptr, 2, 0, 1), 0);
        ASSERT_EQ(sqli_curs_open(1, &block, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        while (sqli_curs_fetch(1, &block, nullptr, nullptr, nullptr, nullptr) == 0) {
            if (got == 2) {
                // The current element goes while the walk is under way, and the loop must still
                // reach its normal end afterwards.
                EXPECT_EQ(client_stmt(8, &one.v[0], {}, nullptr, &block), 0) << sqlcode();
            }
        }
        // The loop stops at any nonzero code; this tells the end of the elements from an error.
        EXPECT_EQ(sqlcode(), 100);
        EXPECT_EQ(sqli_curs_close(1, &block), 0);
        EXPECT_EQ(sqli_curs_free(1, &block), 0);
        // Written back and fetched again.
        int32_t id = 1;
        // Sent through plain hosts without the client flag. The id comes last because its
        // placeholder stands in the WHERE clause.
        std::vector<sqlvar_struct> in = {coll_var(CCOLLECTIONTYPE, &one.v[0], &one.ind[0]),
                                         coll_var(CCOLLECTIONTYPE, &one.v[2], &one.ind[2]),
                                         coll_var(CROWTYPE, &one.v[3], &one.ind[3]), coll_var(CINTTYPE, &id, nullptr)};
        in[3].sqllen = 4;
        ASSERT_EQ(run("update ct set s = ?, l = ?, r = ? where id = ?", in), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        coll_row back;
        ASSERT_EQ(select_row(1, back), 0);
        for (int i : {0, 2, 3})
            EXPECT_TRUE(same_value(&back.v[i], &one.v[i])) << i;
        EXPECT_EQ(ints_of(&back.v[2]), (std::vector<int32_t>{1, 9, 2}));
        // Three elements became four with the 4 and three again without the 2, leaving 1, 3 and 4.
        EXPECT_EQ(back.v[0].cl_cardinality, 3);
        stop_round();
    }
}
