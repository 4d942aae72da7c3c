// Routines, casts, type data and collections over the runtime as a program loads it, against
// the stand-in server: its routines called through the cache, an unknown signature, casts
// between built-in, distinct and row types, named types completed from the server's type
// data, type names the server resolves, and a SET column walked and edited.
#include "dkw_standin_fixture.h"

#include "decimal.h"
#include "sqltypes.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using dkw_e2e::standin_event;

constexpr char r_user[] = "rhea";
constexpr char r_password[] = "pw-of-rhea";

// This binds to the fixture's own event list, not to a copy of it. Clearing it before a step
// therefore limits errors() and back() to what happens after that point.
std::vector<standin_event> &r_seen = dkw_e2e::standin_seen();

class DkwRoutineStandin : public dkw_e2e::connected_fixture {
protected:
    void SetUp() override
    {
        // A fatal assertion inside connect() leaves just that function. The macro makes SetUp stop
        // as well, and googletest then skips the test body, so no test runs on a connection that
        // did not open.
        ASSERT_NO_FATAL_FAILURE(connect("e2eroutines", r_user, r_password));
    }
    // Looks through the events since the list was last cleared and reports whether a server or
    // library error is among them. Events of other types do not count. A test that provokes an
    // error has to clear the list before it can use this again.
    bool errors() const
    {
        for (const standin_event &e : r_seen)
            if (e.type == TQ_EVENT_SERVER_ERROR || e.type == TQ_EVENT_LIBRARY_ERROR)
                return true;
        return false;
    }
    // Takes the length from the value itself and not from a terminator, so embedded zero bytes
    // would survive. The text is copied out, and the value still has to be freed by the caller.
    static std::string text_of(void *v)
    {
        auto *var = static_cast<TQ_LVARCHAR *>(v);
        return std::string(tq_get_vardata(var), static_cast<size_t>(tq_get_varlen(var)));
    }
};

TEST_F(DkwRoutineStandin, RoutinesThroughTheCache)
{
    tq_func_desc *add = tq_routine_get(conn, 0, "function fp_add(integer,integer)");
    ASSERT_NE(add, nullptr) << events();
    // The same signature on the same connection gives the same descriptor and takes a second
    // reference to it, which is why two tq_routine_end calls follow for this one pointer.
    EXPECT_EQ(tq_routine_get(conn, 0, "function fp_add(integer,integer)"), add);
    // It starts at a value that is not success, so the 0 expected below must have been written by
    // the call.
    long err = 5;
    // INTEGER arguments travel by value inside a pointer-sized slot: 40 and 2 are the numbers
    // themselves, not addresses. The result comes back in the same way, so there is nothing to
    // free.
    void *sum = tq_routine_exec(conn, add, &err, reinterpret_cast<void *>(40), reinterpret_cast<void *>(2));
    EXPECT_EQ(err, 0) << events();
    EXPECT_EQ(reinterpret_cast<intptr_t>(sum), 42);
    // A negative sum checks that the sign survives the pointer-sized slot in both directions: -7 +
    // 3 must read back as -4 through intptr_t and not as a large positive number.
    sum = tq_routine_exec(conn, add, &err, reinterpret_cast<void *>(-7), reinterpret_cast<void *>(3));
    EXPECT_EQ(reinterpret_cast<intptr_t>(sum), -4);
    EXPECT_EQ(tq_routine_end(conn, add), 0);
    EXPECT_EQ(tq_routine_end(conn, add), 0);

    // An LVARCHAR result: a varying-length value, kind 0 with flag 0x1.
    tq_func_desc *rep = tq_routine_get(conn, 0, "function fp_repeat(lvarchar,integer)");
    ASSERT_NE(rep, nullptr) << events();
    TQ_LVARCHAR *ab = tq_string_to_lvarchar("ab");
    // The argument array mixes both forms of passing: the LVARCHAR goes in as a pointer to the
    // value, the INTEGER 3 as the number itself.
    void *args[] = {ab, reinterpret_cast<void *>(3)};
    void *v = nullptr;
    long len = 0, flags = 0;
    EXPECT_EQ(tq_routine_value(conn, rep, &v, &len, &flags, 2, args), 0) << events();
    EXPECT_EQ(flags & 0x1, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(text_of(v), "ababab");
    // The length counts the text alone: "ab" three times is 6 bytes, with neither a header nor a
    // terminator included.
    EXPECT_EQ(len, 6);
    tq_var_free(static_cast<TQ_LVARCHAR *>(v));
    // The input value is used a second time here, so the first call must have left it intact. It
    // stays with the caller and is freed once both calls are done, while each result is freed
    // separately.
    void *r = tq_routine_exec(conn, rep, &err, ab, reinterpret_cast<void *>(2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(text_of(r), "abab");
    tq_var_free(static_cast<TQ_LVARCHAR *>(r));
    tq_var_free(ab);
    EXPECT_EQ(tq_routine_end(conn, rep), 0);
    EXPECT_FALSE(errors()) << events();

    // A NULL result.
    tq_func_desc *nz = tq_routine_get(conn, 0, "function fp_nullif0(integer)");
    ASSERT_NE(nz, nullptr);
    void *zero[] = {reinterpret_cast<void *>(0)};
    // A non-null start value makes the later check meaningful: the call has to store the null
    // pointer itself.
    v = reinterpret_cast<void *>(1);
    EXPECT_EQ(tq_routine_value(conn, nz, &v, &len, nullptr, 1, zero), TQ_VALUE_NULL);
    EXPECT_EQ(v, nullptr);
    // An INTEGER 0 returned by value and a NULL both look like a null pointer. The return kind
    // above and this indicator on the routine's parameter descriptor are what tell them apart.
    EXPECT_EQ(tq_fp_returnisnull(tq_fparam_get(conn, nz), 0), 1);
    EXPECT_EQ(tq_routine_end(conn, nz), 0);

    // Emptied so that the last event examined below can come from nothing but the failed lookup.
    r_seen.clear();
    EXPECT_EQ(tq_routine_get(conn, 0, "function fp_nothing(integer)"), nullptr);
    ASSERT_FALSE(r_seen.empty());
    EXPECT_EQ(r_seen.back().code, -674);
    EXPECT_NE(r_seen.back().text.find("fp_nothing"), std::string::npos) << events();
    // The connection stays usable.
    EXPECT_EQ(run("create table t1 (a integer)"), TQ_RESULT_DDL) << events();
}

TEST_F(DkwRoutineStandin, CastsBetweenTypes)
{
    ASSERT_EQ(run("create distinct type euro as integer"), 4) << events();
    ASSERT_EQ(run("create row type pt (x integer, y integer)"), 4) << events();
    // The table makes the server know the unnamed row type, whose text "row(a integer, b integer)"
    // is resolved further down as the target of the ROW cast.
    ASSERT_EQ(run("create table pairs (r row(a integer, b integer))"), TQ_RESULT_DDL) << events();
    r_seen.clear();
    tq_typeid integer_id{2, 0};
    tq_type_desc *integer = tq_type_typedesc(conn, &integer_id);
    tq_type_desc *dec = tq_typestring_to_typedesc(conn, "decimal(10,2)");
    tq_type_desc *chr = tq_typestring_to_typedesc(conn, "char(10)");
    tq_type_desc *date = tq_typestring_to_typedesc(conn, "date");
    tq_type_desc *euro = tq_typestring_to_typedesc(conn, "euro");
    ASSERT_NE(euro, nullptr) << events();
    // SQLDISTINCT is a flag bit set beside the base type code in tid, so comparing the whole tid
    // with a plain type code fails for a distinct type.
    EXPECT_NE(euro->tyid.tid & SQLDISTINCT, 0);
    // Compared by pointer: the source of the distinct type is the connection's own INTEGER
    // descriptor and not an equal copy of it.
    EXPECT_EQ(tq_get_type_source_type(euro), integer);

    long err = 5;
    // A cast is obtained and ended like a routine, and run with the same exec call. The last
    // argument can receive a status byte; null leaves it out.
    tq_func_desc *to_dec = tq_td_cast_get(conn, integer, dec, nullptr);
    ASSERT_NE(to_dec, nullptr) << events();
    // The INTEGER 12 goes in by value, but a DECIMAL does not fit the slot, so the result is a
    // pointer to a dec_t that the caller releases with free().
    auto *d = static_cast<dec_t *>(tq_routine_exec(conn, to_dec, &err, reinterpret_cast<void *>(12)));
    EXPECT_EQ(err, 0) << events();
    ASSERT_NE(d, nullptr);
    double got = 0;
    // The conversion function is asked for by name, so the pointer type written here is what fixes
    // its signature. It has to agree with the real one, since a string cannot be type-checked.
    auto to_double = fn<int32_t (*)(const dec_t *, double *)>("dectodbl");
    ASSERT_NE(to_double, nullptr);
    EXPECT_EQ(to_double(d, &got), 0);
    EXPECT_DOUBLE_EQ(got, 12.0);
    std::free(d);

    // DATE to CHAR: the stand-in gives the day number as text.
    tq_func_desc *to_date = tq_td_cast_get(conn, date, chr, nullptr);
    ASSERT_NE(to_date, nullptr);
    // A DATE is passed by value as its day number, here 1. Although the target is char(10), the
    // result is an LVARCHAR holding the single character "1", without padding to ten.
    void *text = tq_routine_exec(conn, to_date, &err, reinterpret_cast<void *>(1));
    EXPECT_EQ(err, 0) << events();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text_of(text), "1") << "the day number as text";
    tq_var_free(static_cast<TQ_LVARCHAR *>(text));
    // CHAR to DATE: a day number's text.
    tq_func_desc *from_text = tq_td_cast_get(conn, chr, date, nullptr);
    ASSERT_NE(from_text, nullptr);
    TQ_LVARCHAR *day_text = tq_string_to_lvarchar("45000");
    void *day = tq_routine_exec(conn, from_text, &err, day_text);
    // The input can go before the result is looked at, because a DATE comes back by value and so
    // cannot point into the text it was converted from.
    tq_var_free(day_text);
    EXPECT_EQ(err, 0) << events();
    EXPECT_EQ(reinterpret_cast<intptr_t>(day), 45000);

    tq_func_desc *to_euro = tq_td_cast_get(conn, integer, euro, nullptr);
    tq_func_desc *from_euro = tq_td_cast_get(conn, euro, integer, nullptr);
    ASSERT_NE(to_euro, nullptr);
    ASSERT_NE(from_euro, nullptr);
    // This is not just a comparison: the repeated request takes another reference to the cast,
    // which the loop at the end of the test has to give back.
    EXPECT_EQ(tq_td_cast_get(conn, integer, euro, nullptr), to_euro);
    // The cached name of a cast is made from its two type names in order, so the opposite
    // direction has a different name and a descriptor of its own.
    EXPECT_STREQ(to_euro->signature, "cast integer as euro");
    void *e = tq_routine_exec(conn, to_euro, &err, reinterpret_cast<void *>(250));
    EXPECT_EQ(err, 0) << events();
    EXPECT_EQ(reinterpret_cast<intptr_t>(e), 250);
    // The euro value is handed straight on as an argument. A distinct type over INTEGER is passed
    // by value like its source, so 250 goes through both casts unchanged.
    void *back = tq_routine_exec(conn, from_euro, &err, e);
    EXPECT_EQ(reinterpret_cast<intptr_t>(back), 250);

    // A ROW cast: a row of the named row type to the anonymous row of the same shape.
    tq_type_desc *pt = tq_typestring_to_typedesc(conn, "pt");
    tq_type_desc *anon = tq_typestring_to_typedesc(conn, "row(a integer, b integer)");
    ASSERT_NE(pt, nullptr) << events();
    ASSERT_NE(anon, nullptr) << events();
    tq_row_desc *prd = tq_get_row_desc_from_type_desc(pt);
    ASSERT_NE(prd, nullptr);
    EXPECT_EQ(tq_column_count(prd), 2);
    void *vals[] = {reinterpret_cast<void *>(3), reinterpret_cast<void *>(4)};
    // One byte per field, where 0 means the field is not null. The array must have as many entries
    // as the row description has columns, two here.
    char nulls[] = {0, 0};
    tq_row *in = tq_row_create(conn, prd, vals, nulls);
    ASSERT_NE(in, nullptr) << events();
    tq_func_desc *rowcast = tq_td_cast_get(conn, pt, anon, nullptr);
    ASSERT_NE(rowcast, nullptr) << events();
    // Rows pass through exec as tq_row pointers. The result is a row separate from the input, so
    // both are freed below.
    auto *out = static_cast<tq_row *>(tq_routine_exec(conn, rowcast, &err, in));
    EXPECT_EQ(err, 0) << events();
    ASSERT_NE(out, nullptr);
    void *x = nullptr;
    long xl = 0;
    EXPECT_EQ(tq_value(out, 1, &x, &xl), 0);
    ASSERT_NE(x, nullptr);
    int32_t y = 0;
    // Unlike a routine's result, a value read from a row is a pointer to its bytes. Copying them
    // makes no assumption about their alignment. Field 1 is the second one, so (3, 4) gives 4.
    std::memcpy(&y, x, sizeof y);
    EXPECT_EQ(y, 4);
    tq_row_free(out);
    tq_row_free(in);
    // One end for each reference taken. The cast from integer to euro is listed twice because it
    // was requested twice.
    for (tq_func_desc *fd : {to_dec, to_date, from_text, to_euro, to_euro, from_euro, rowcast})
        EXPECT_EQ(tq_routine_end(conn, fd), 0);
    EXPECT_FALSE(errors()) << events();
}

TEST_F(DkwRoutineStandin, NamedColumnsAndASetColumn)
{
    ASSERT_EQ(run("create distinct type euro as integer"), 4) << events();
    ASSERT_EQ(run("create row type pt (x integer, y integer)"), 4) << events();
    ASSERT_EQ(run("create table shapes (id integer, p pt, e euro, s set(integer not null))"), TQ_RESULT_DDL)
        << events();
    ASSERT_EQ(run("insert into shapes values (1, row(3, 4), 250, set{5, 6, 7})"), TQ_RESULT_DML)
        << events();
    r_seen.clear();
    ASSERT_EQ(tq_exec(conn, "select p, e, s from shapes", TQ_CTL_BINARY), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    // The column descriptions are available before a row is fetched. The accessors used next are
    // called while the rows of this select are still unread, so completing a type must not disturb
    // the open result.
    tq_row_desc *rd = tq_get_row_desc_without_row(conn);
    ASSERT_NE(rd, nullptr);
    // The named types are completed from the server when their accessors ask.
    tq_type_desc *pt = tq_column_typedesc(rd, 0);
    tq_type_desc *euro = tq_column_typedesc(rd, 1);
    ASSERT_NE(pt, nullptr);
    ASSERT_NE(euro, nullptr);
    tq_row_desc *fields = tq_get_row_desc_from_type_desc(pt);
    ASSERT_NE(fields, nullptr) << events();
    EXPECT_EQ(tq_column_count(fields), 2);
    EXPECT_STREQ(tq_column_name(fields, 1), "y");
    tq_type_desc *src = tq_get_type_source_type(euro);
    ASSERT_NE(src, nullptr) << events();
    // The whole tid is compared and not just its low byte: the source type must be a plain INTEGER
    // without the distinct flag.
    EXPECT_EQ(src->tyid.tid, 2);
    // The result has to be finished before the next statement is sent, even though none of its
    // rows were read.
    EXPECT_EQ(tq_query_finish(conn), 0);

    ASSERT_EQ(tq_exec(conn, "select s from shapes", TQ_CTL_BINARY), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << events();
    void *v = nullptr;
    long len = 0;
    ASSERT_EQ(tq_value(row, 0, &v, &len), TQ_VALUE_COLLECTION) << events();
    auto *set = static_cast<tq_collection *>(v);
    tq_coll_desc *cd = tq_collection_open(conn, set);
    ASSERT_NE(cd, nullptr) << events();
    std::vector<intptr_t> seen_values;
    for (;;) {
        void *e = nullptr;
        long el = 0;
        // The cursor of a newly opened collection stands before the first element, so the first
        // NEXT gives that element. The return value is the kind of the element, or a code that
        // ends the walk.
        const int32_t k = tq_collection_fetch(conn, cd, TQ_CURSOR_NEXT, 0, &e, &el);
        if (k != TQ_VALUE_NORMAL) {
            EXPECT_EQ(k, TQ_COLL_NO_ELEMENT) << events();
            break;
        }
        seen_values.push_back(reinterpret_cast<intptr_t>(e));
    }
    EXPECT_EQ(seen_values, (std::vector<intptr_t>{5, 6, 7}));
    // The position is without effect in a SET: 8 joins after {5,6,7} even though FIRST is given.
    // The delete at FIRST then removes 5, leaving {6,7,8}. Had the insert gone to the front, the
    // delete would have removed 8 again and left {5,6,7}.
    EXPECT_EQ(tq_collection_insert(conn, cd, reinterpret_cast<void *>(8), TQ_CURSOR_FIRST, 0), 0) << events();
    EXPECT_EQ(tq_collection_delete(conn, cd, TQ_CURSOR_FIRST, 0), 0) << events();
    EXPECT_EQ(tq_collection_close(conn, cd), 0) << events();
    // Opening the same collection again gives a new cursor at the start. It also shows that the
    // edits are in the collection itself and outlive the descriptor they were made through.
    cd = tq_collection_open(conn, set);
    ASSERT_NE(cd, nullptr);
    seen_values.clear();
    void *e = nullptr;
    long el = 0;
    while (tq_collection_fetch(conn, cd, TQ_CURSOR_NEXT, 0, &e, &el) == TQ_VALUE_NORMAL)
        seen_values.push_back(reinterpret_cast<intptr_t>(e));
    EXPECT_EQ(seen_values, (std::vector<intptr_t>{6, 7, 8}));
    EXPECT_EQ(tq_collection_close(conn, cd), 0);
    EXPECT_EQ(tq_query_finish(conn), 0);
    EXPECT_FALSE(errors()) << events();
}

TEST_F(DkwRoutineStandin, TypeNamesTheServerResolves)
{
    // Not cached: the server's answer for the whole text (of a type a table uses).
    ASSERT_EQ(run("create table bag (s set(integer not null))"), TQ_RESULT_DDL) << events();
    tq_type_desc *set = tq_typestring_to_typedesc(conn, "set(integer not null)");
    ASSERT_NE(set, nullptr) << events();
    // The low byte of tid is the type code and the higher bits are flags. Masking is needed for
    // the element below in particular, as "not null" may set a flag there.
    EXPECT_EQ(set->tyid.tid & 0xff, 19);
    tq_type_desc *el = tq_type_element_typedesc(set);
    ASSERT_NE(el, nullptr);
    EXPECT_EQ(el->tyid.tid & 0xff, 2);
    r_seen.clear();
    // An unknown name gives a null pointer together with an event. An error is wanted here, so
    // this test does not end with the errors() check that the others use.
    EXPECT_EQ(tq_typestring_to_typedesc(conn, "no_such_type"), nullptr);
    EXPECT_FALSE(r_seen.empty());
}


// The three helpers call one another, since rows can hold collections and collections can hold
// rows. These two are declared ahead because the collection helper comes first and uses them.
std::string shown(tq_connection *conn, tq_row *row, long n, bool binary);
std::string shown_row(tq_connection *conn, tq_row *r, bool binary);

// A collection's elements walked from the start: INTEGERs, rows and collections.
std::string shown_coll(tq_connection *conn, tq_collection *c, bool binary)
{
    // Each nested collection is walked through a descriptor of its own, so the cursor of the outer
    // one keeps its place. A failed open turns into text, which then shows up as a mismatch in the
    // caller's comparison.
    tq_coll_desc *cd = tq_collection_open(conn, c);
    if (cd == nullptr)
        return "unopened";
    std::string out = "{";
    void *e = nullptr;
    long el = 0;
    for (int k = 0;; ++k) {
        const int32_t ek = tq_collection_fetch(conn, cd, TQ_CURSOR_NEXT, 0, &e, &el);
        // Tested before anything is appended, so an empty collection gives "{}".
        if (ek == TQ_COLL_NO_ELEMENT)
            break;
        out += k > 0 ? "," : "";
        // A normal element is printed as a by-value INTEGER without looking at its type. For a
        // type passed by pointer this would print an address, so such collections need a branch of
        // their own.
        if (ek == TQ_VALUE_NORMAL)
            out += std::to_string(reinterpret_cast<intptr_t>(e));
        else if (ek == TQ_VALUE_ROW)
            out += shown_row(conn, static_cast<tq_row *>(e), binary);
        else if (ek == TQ_VALUE_COLLECTION)
            out += shown_coll(conn, static_cast<tq_collection *>(e), binary);
        else
            out += "kind " + std::to_string(ek);
        // A negative kind is a failed fetch. Its number is already in the text, and leaving here
        // keeps the loop from repeating a fetch that may never report the end.
        if (ek < 0)
            break;
    }
    tq_collection_close(conn, cd);
    return out + "}";
}

std::string shown_row(tq_connection *conn, tq_row *r, bool binary)
{
    std::string out = "row(";
    // The description is taken from the row itself, so this works for nested rows of any shape. A
    // row with the INTEGERs 3 and 4 gives "row(3,4)".
    for (long f = 0; f < tq_column_count(tq_get_row_desc(r)); ++f)
        out += (f > 0 ? "," : "") + shown(conn, r, f, binary);
    return out + ")";
}

// A value as the test compares it: NULL, an INTEGER, a text, a row's fields, a collection's
// elements.
std::string shown(tq_connection *conn, tq_row *row, long n, bool binary)
{
    void *v = nullptr;
    long len = 0;
    // The kind is examined before the value is used, because just the kind says whether v is a
    // row, a collection or plain bytes, or whether there is a value at all.
    const int32_t kind = tq_value(row, n, &v, &len);
    if (kind == TQ_VALUE_NULL)
        return "null";
    if (kind == TQ_VALUE_ROW)
        return shown_row(conn, static_cast<tq_row *>(v), binary);
    if (kind == TQ_VALUE_COLLECTION)
        return shown_coll(conn, static_cast<tq_collection *>(v), binary);
    if (kind != TQ_VALUE_NORMAL)
        return "kind " + std::to_string(kind);
    // In text mode the bytes are already the printed form. A SET fetched this way is normal text
    // as well, which is why it reads "SET{5, 6, 7}" with spaces, while the binary walk gives
    // "{5,6,7}".
    if (!binary)
        return std::string(static_cast<const char *>(v), static_cast<size_t>(len));
    const tq_type_desc *td = tq_column_typedesc(tq_get_row_desc(row), n);
    // The mask drops the flag bits, so a distinct type over INTEGER is read like its source: a
    // euro column of 250 prints as "250".
    if (td != nullptr && (td->tyid.tid & 0xff) == 2) {
        int32_t i = 0;
        std::memcpy(&i, v, sizeof i);
        return std::to_string(i);
    }
    // Whatever is not an INTEGER is taken to be a varying-length value here. A test that selects
    // some other fixed-size type in binary mode must add a branch before this one. The quotes set
    // binary text apart from text mode.
    auto *var = static_cast<TQ_LVARCHAR *>(v);
    return "'" + std::string(tq_get_vardata(var), static_cast<size_t>(tq_get_varlen(var))) + "'";
}

TEST_F(DkwRoutineStandin, DistinctAndNamedColumnsFetchInBothModes)
{
    // A distinct column goes out in the type the client asks for: its source's form in
    // binary mode, text in text mode; the columns after it must still be found.
    ASSERT_EQ(run("create distinct type euro as integer"), 4) << events();
    ASSERT_EQ(run("create distinct type label as varchar(20)"), 4) << events();
    ASSERT_EQ(run("create row type pt (x integer, y integer)"), 4) << events();
    ASSERT_EQ(run("create table shapes (id integer, p pt, e euro, s set(integer not null), l label)"),
              TQ_RESULT_DDL)
        << events();
    ASSERT_EQ(run("insert into shapes values (1, row(3, 4), 250, set{5, 6, 7}, 'red')"), TQ_RESULT_DML)
        << events();
    // Nulls in front of a filled SET check that a column without data does not shift the reading
    // of the one after it: the second row must still give {8}.
    ASSERT_EQ(run("insert into shapes values (2, null, null, set{8}, null)"), TQ_RESULT_DML) << events();
    struct fetch_case {
        const char *sql;
        bool binary;
        // The expected columns of the two rows in id order. The length of a list also sets how
        // many columns are read.
        std::vector<std::string> first, second;
    };
    const fetch_case cases[] = {
        {"select e from shapes order by id", false, {"250"}, {"null"}},
        {"select e from shapes order by id", true, {"250"}, {"null"}},
        {"select l, id from shapes order by id", false, {"red"}, {"null"}},
        {"select l, id from shapes order by id", true, {"'red'"}, {"null"}},
        {"select e, s from shapes order by id", true, {"250", "{5,6,7}"}, {"null", "{8}"}},
        {"select p, e, s from shapes order by id", true, {"row(3,4)", "250", "{5,6,7}"}, {"null", "null", "{8}"}},
        {"select p, e, s, l from shapes order by id", false, {"row(3,4)", "250", "SET{5, 6, 7}", "red"}, {"null", "null", "SET{8}", "null"}},
    };
    for (const fetch_case &c : cases) {
        SCOPED_TRACE(std::string(c.sql) + (c.binary ? " (binary)" : " (text)"));
        r_seen.clear();
        ASSERT_EQ(tq_exec(conn, c.sql, c.binary ? TQ_CTL_BINARY : 0), 0) << events();
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
        // Goes through pointers so the vectors are not copied. The order must match "order by id",
        // since rows are compared as they arrive.
        for (const std::vector<std::string> *want : {&c.first, &c.second}) {
            long err = 0;
            tq_row *row = tq_next_row(conn, &err);
            ASSERT_NE(row, nullptr) << err << events();
            std::vector<std::string> got;
            // Bounded by the expected list and not by the result. In the "select l, id" cases just
            // the label is compared, and id is there as the column that follows it.
            for (size_t n = 0; n < want->size(); ++n)
                got.push_back(shown(conn, row, static_cast<long>(n), c.binary));
            EXPECT_EQ(got, *want) << events();
        }
        long err = 0;
        // A null row alone does not tell the end from a failure. The error value has to be 0 for
        // it to mean that both rows were read and no more follow.
        EXPECT_EQ(tq_next_row(conn, &err), nullptr);
        EXPECT_EQ(err, 0) << events();
        EXPECT_EQ(tq_query_finish(conn), 0);
        EXPECT_FALSE(errors()) << events();
    }
}


TEST_F(DkwRoutineStandin, NestedElementsWalkedAndEdited)
{
    // Elements that are rows, rows holding a SET, and SETs: fetched as rows and collections,
    // inserted and updated from values made by the caller (the SETs through the element
    // cursors too), and deleted.
    ASSERT_EQ(run("create table nests (id integer, l list(row(a integer, b integer) not null), "
                  "r list(row(k integer, s set(integer not null)) not null), "
                  "c list(set(integer not null) not null))"),
              TQ_RESULT_DDL)
        << events();
    ASSERT_EQ(run("insert into nests values (1, list{row(1, 2), row(3, 4)}, list{row(7, set{70, 71})}, "
                  "list{set{1, 2}, set{3}})"),
              TQ_RESULT_DML)
        << events();
    // The three texts are the list as fetched, its last element after the insert, and the whole
    // list once the edits are closed.
    struct nest_case {
        const char *sql;
        std::string fetched, last, edited;
    };
    // First case: inserting row(5,6) last gives three elements, updating the first gives
    // row(10,20), and deleting position 2 removes row(3,4). That leaves {row(10,20),row(5,6)}. The
    // second case starts with one element, so position 2 is the inserted one and just the updated
    // row remains.
    const nest_case cases[] = {
        {"select l from nests", "{row(1,2),row(3,4)}", "row(5,6)", "{row(10,20),row(5,6)}"},
        {"select r from nests", "{row(7,{70,71})}", "row(5,{6})", "{row(10,{20})}"},
        {"select c from nests", "{{1,2},{3}}", "{5,6}", "{{10,20},{5,6}}"},
    };
    for (const nest_case &c : cases) {
        SCOPED_TRACE(c.sql);
        r_seen.clear();
        ASSERT_EQ(tq_exec(conn, c.sql, TQ_CTL_BINARY), 0) << events();
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
        long err = 0;
        tq_row *row = tq_next_row(conn, &err);
        ASSERT_NE(row, nullptr) << err << events();
        EXPECT_EQ(shown(conn, row, 0, true), c.fetched) << events();

        // An element of the LIST's element type from two INTEGERs: a row of them, a row of
        // the first and a SET of the second, or a SET of both.
        tq_type_desc *list_td = tq_column_typedesc(tq_get_row_desc(row), 0);
        tq_type_desc *elem_td = tq_type_element_typedesc(list_td);
        ASSERT_NE(elem_td, nullptr);
        const bool row_elements = tq_typeid_is_row(&elem_td->tyid) != 0;
        tq_row_desc *fields = row_elements ? tq_get_row_desc_from_type_desc(elem_td) : nullptr;
        tq_type_desc *second = fields != nullptr ? tq_column_typedesc(fields, 1) : nullptr;
        // The lambdas below rely on this: for row elements there is a description with exactly two
        // fields, and the type of the second field is known.
        ASSERT_TRUE(!row_elements || (fields != nullptr && tq_column_count(fields) == 2 && second != nullptr));
        // These collect what the lambdas create so it can be freed after the edits. A SET placed
        // inside a row is recorded here separately from that row.
        std::vector<tq_collection *> sets;
        std::vector<tq_row *> rows;
        // Creates a SET of the given type and fills it through its own cursor. Once ok is false
        // the && skips the remaining inserts, so a null descriptor is never passed to them. An
        // opened descriptor is closed even when an insert failed.
        auto set_of = [&](tq_type_desc *td, std::initializer_list<intptr_t> values) -> tq_collection * {
            tq_collection *set = tq_collection_create(conn, &td->tyid);
            tq_coll_desc *sd = set != nullptr ? tq_collection_open(conn, set) : nullptr;
            bool ok = sd != nullptr;
            for (intptr_t x : values)
                ok = ok && tq_collection_insert(conn, sd, reinterpret_cast<void *>(x), TQ_CURSOR_LAST, 0) == 0;
            if (sd == nullptr || tq_collection_close(conn, sd) != 0 || !ok)
                return nullptr;
            sets.push_back(set);
            return set;
        };
        // Builds whichever element the case needs. With 5 and 6 that is row(5,6), row(5,{6}) or
        // the SET {5,6}. A null result means that creating it failed.
        auto element = [&](intptr_t first, intptr_t other) -> void * {
            if (!row_elements)
                return set_of(elem_td, {first, other});
            void *vals[] = {reinterpret_cast<void *>(first), reinterpret_cast<void *>(other)};
            // For a row whose second field is a SET, the number in the slot is replaced by a
            // pointer to a new one-element SET. Otherwise the INTEGER stays in the slot by value.
            if (tq_typeid_is_set(&second->tyid) != 0 && (vals[1] = set_of(second, {other})) == nullptr)
                return nullptr;
            char nulls[] = {0, 0};
            tq_row *r = tq_row_create(conn, fields, vals, nulls);
            if (r != nullptr)
                rows.push_back(r);
            return r;
        };
        void *v = nullptr;
        long len = 0;
        ASSERT_EQ(tq_value(row, 0, &v, &len), TQ_VALUE_COLLECTION);
        tq_coll_desc *cd = tq_collection_open(conn, static_cast<tq_collection *>(v));
        ASSERT_NE(cd, nullptr) << events();
        void *added = element(5, 6);
        void *changed = element(10, 20);
        ASSERT_NE(added, nullptr) << events();
        ASSERT_NE(changed, nullptr) << events();
        // The order of the edits matters: with the insert done first, position 2 exists for the
        // later delete even in the list that began with one element.
        EXPECT_EQ(tq_collection_insert(conn, cd, added, TQ_CURSOR_LAST, 0), 0) << events();
        EXPECT_EQ(tq_collection_update(conn, cd, changed, TQ_CURSOR_FIRST, 0), 0) << events();
        // A fetched element is the descriptor's own: it lives until the next fetch.
        void *e = nullptr;
        long el = 0;
        const int32_t kind = tq_collection_fetch(conn, cd, TQ_CURSOR_LAST, 0, &e, &el);
        ASSERT_EQ(kind, row_elements ? TQ_VALUE_ROW : TQ_VALUE_COLLECTION) << events();
        // The element is turned into text before the next call on this cursor, while it is still
        // valid. It must equal the value just inserted at the end.
        EXPECT_EQ(row_elements ? shown_row(conn, static_cast<tq_row *>(e), true)
                               : shown_coll(conn, static_cast<tq_collection *>(e), true),
                  c.last);
        // Absolute positions count from 1, so 2 is the second element of the list as it stands
        // after the insert and the update.
        EXPECT_EQ(tq_collection_delete(conn, cd, TQ_CURSOR_ABSOLUTE, 2), 0) << events();
        EXPECT_EQ(tq_collection_close(conn, cd), 0) << events();
        // The caller's rows and sets stay the caller's.
        for (tq_row *r : rows)
            EXPECT_EQ(tq_row_free(r), 0);
        for (tq_collection *set : sets)
            EXPECT_EQ(tq_collection_free(conn, set), 0);
        // The row is read again after the inserted rows and sets have been freed, so the list must
        // hold copies of its own. It also shows that edits made through the descriptor reach the
        // value inside the fetched row.
        EXPECT_EQ(shown(conn, row, 0, true), c.edited) << events();
        EXPECT_EQ(tq_query_finish(conn), 0);
        EXPECT_FALSE(errors()) << events();
    }
}

} // namespace
