// Statements on collection and row host variables through the runtime's statement calls,
// with value tables laid out as generated code lays them out.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coll_types.h"
#include "core/lvx_env.h"
#include "env_guard.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "core/tcb.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlimt.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"
#include "vlmcoll.h"

using namespace vlm_sql;
using coll_test::row_spec;

extern "C" {
// Runs insert, update, delete, select, cursor and describe calls on collection and row host
// variables, then checks the returned code and the value left behind. A host allocates the
// variable from a list of type rows, run() wraps it as the first input of a statement together
// with a table of literals, and show() reads the value back as text through a fresh cursor. The
// fixture rebinds the locale before each test because constants are converted through it. Cursor
// tests keep one block through declare, open, fetch, close and free, in that order, and test some
// calls out of that order for their error codes.
int32_t sqli_cl_alloc(int32_t version, vlm_collection_t **var, vlm_typerow_struct *rows);
int32_t vlm_cl_dealloc(vlm_collection_t **var);
}

namespace {

// ORed into a row's type. An element without it accepts NULL: a NULL into set_int gives -1225,
// while list_int stores it.
constexpr int16_t NN = SQLNOTNULLABLE;
const std::vector<row_spec> set_int = {{0, SQLSET, 0}, {1, SQLINT | NN, 4}};
const std::vector<row_spec> list_int = {{0, SQLLIST, 0}, {1, SQLINT, 4}};
// Levels give the nesting: the SET is 0, its ROW element 1 and the ROW's fields 2. Rows are in
// pre-order, so a field follows the ROW it belongs to.
const std::vector<row_spec> set_row3 = {
    {0, SQLSET, 0}, {1, SQLROW, 0}, {2, SQLINT, 4, "a"}, {2, SQLINT, 4, "b"}, {2, SQLINT, 4, "c"}};
const std::vector<row_spec> set_bool = {{0, SQLSET, 0}, {1, SQLBOOL, 1}};
const std::vector<row_spec> list_char3 = {{0, SQLLIST, 0}, {1, SQLCHAR, 3}};
// Only the innermost integers refuse NULL. The inner SET at level 1 does not carry the flag, so a
// NULL can take the place of a whole inner SET.
const std::vector<row_spec> list_set = {{0, SQLLIST, 0}, {1, SQLSET, 0}, {2, SQLINT | NN, 4}};
const std::vector<row_spec> set_set_int = {{0, SQLSET, 0}, {1, SQLSET, 0}, {2, SQLINT | NN, 4}};
const std::vector<row_spec> set_set_set_int = {
    {0, SQLSET, 0}, {1, SQLSET, 0}, {2, SQLSET, 0}, {3, SQLINT | NN, 4}};
const std::vector<row_spec> row_ab = {{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLVARCHAR, 20, "b"}};

// A host variable allocated as generated code allocates it, with its type rows.
struct host {
    vlm_collection_t *v = nullptr;
    // The rows are copied so that a zeroed row can be appended. sqli_cl_alloc gets no row count,
    // so that last row marks the end. Both the description and the copy are gone when the
    // constructor returns; the variable has to live without them.
    explicit host(const std::vector<row_spec> &spec)
    {
        coll_test::typeinfo_ptr t = coll_test::make_type(spec);
        std::vector<vlm_typerow_struct> rows(t->clt_rows, t->clt_rows + t->clt_numrows);
        rows.push_back(vlm_typerow_struct{});
        EXPECT_EQ(sqli_cl_alloc(1, &v, rows.data()), 0);
    }
    ~host() { vlm_cl_dealloc(&v); }
    // A copy would hold the same pointer and the second destructor would deallocate it again.
    host(const host &) = delete;
    host &operator=(const host &) = delete;
};

// A constant of the statement text. Its length counts the terminating NUL, so K("20") has length
// 3. The text is borrowed, not copied, and must outlive the statement; the tests pass string
// literals.
vlm_literal K(const char *text, int16_t type = SQLINT)
{
    return {const_cast<char *>(text), type, static_cast<int16_t>(std::strlen(text) + 1), 0, 1};
}
// A value read from program memory when the statement runs. The last member is 0 here and 1 for
// constants. The caller gives the length, and for SQLCHAR it includes the NUL: "ab" is passed as
// 3.
vlm_literal H(void *addr, int16_t type, int16_t len) { return {static_cast<char *>(addr), type, len, 0, 0}; }
// Opens a constructor of the given kind, which needs a matching E. SET{1, 2} is C(SQLSET), K("1"),
// IS, K("2"), E, and constructors nest by opening another before the first is closed.
vlm_literal C(int16_t kind) { return {nullptr, kind, 0, 0, 1}; }
const vlm_literal E = {nullptr, -1, 0, 0, 0};
const vlm_literal NUL = {nullptr, -2, 0, 0, 0};
// Separates the fields inside a ROW constructor. IS separates everything else: the elements of a
// collection constructor and the values at the top level of the table, including those matched to
// a column list.
const vlm_literal FS = {nullptr, -4, -4, 0, 0};
const vlm_literal IS = {nullptr, -5, -5, 0, 0};

// The struct is zeroed first, so members not set here, such as the name, are null. The default
// length of 4 suits the int32_t variables most callers pass.
sqlvar_struct var(int16_t type, void *data, int32_t len = 4, int16_t *ind = nullptr)
{
    sqlvar_struct v{};
    v.sqltype = type;
    v.sqllen = len;
    v.sqldata = static_cast<char *>(data);
    v.sqlind = ind;
    return v;
}
// Marks the variable as the client-side collection the statement works on. The data pointer is the
// record itself, not the address of the host's pointer; a null one gives the "no record" case,
// -1814.
sqlvar_struct target_var(vlm_collection_t *c)
{
    return var(static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION), c, 4);
}

std::vector<vlm_namelist> name_list(const std::vector<std::string> &names)
{
    // One entry more than there are names: the zeroed last entry ends the list, so two names make
    // three entries. Copying at most size - 1 bytes into zeroed storage keeps each name
    // terminated.
    std::vector<vlm_namelist> out(names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i)
        std::strncpy(out[i].name, names[i].c_str(), sizeof out[i].name - 1);
    return out;
}

// The same text goes to every statement and is not SQL, so what a call does is decided by its type
// number, tables and descriptors.
const char *const stmt_text[] = {"client-side statement", nullptr};

// One client-side INSERT, UPDATE or DELETE as generated code calls it: the sqlcode.
int32_t run(int16_t type, vlm_collection_t *target, std::vector<vlm_literal> table,
            const std::vector<std::string> &names = {}, std::vector<sqlvar_struct> extra = {},
            vlm_cursor_t *block = nullptr, int32_t position = 0)
{
    // The table arrives by value, so the zeroed literal that ends it is added to a copy and a
    // caller can pass the same table again.
    table.push_back(vlm_literal{});
    std::vector<vlm_namelist> nl = name_list(names);
    // The target must be the first input variable; extra host variables come after it.
    std::vector<sqlvar_struct> in{target_var(target)};
    in.insert(in.end(), extra.begin(), extra.end());
    _vlm_statement st{0, -1};
    // The statement type and the position travel as integers in pointer arguments. The tests use 6
    // for insert, 32 for delete all, 33 for update all, and 7 and 8 for update and delete at the
    // current element of the cursor block. Position 0 means that none is given.
    return sqli_stmt(1, &st, stmt_text, static_cast<int32_t>(in.size()), in.data(), nullptr, table.data(),
                     names.empty() ? nullptr : nl.data(), block, reinterpret_cast<void *>(intptr_t{type}),
                     reinterpret_cast<void *>(intptr_t{position}), 1);
}

// The value as text: {..} for a collection, (..) for a ROW, NULL for a NULL.
std::string show(vlm_collection_t *c)
{
    if (c == nullptr)
        return "none";
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return "NULL";
    vlm_coll_tuple(c);
    const vlm_cltypeinfo_struct *ti = coll::typeinfo_of(c);
    // A ROW value, or a ROW element loaded from its collection (its rows keep their levels).
    const bool rowv = (ti->clt_rows[0].type & 0xFF) == SQLROW;
    // Fields sit one level below the first row, whatever level that is. A standalone row_ab has
    // them at 1; a ROW element loaded from set_row3 has its first row at 1 and its fields at 2.
    const int16_t field_level = static_cast<int16_t>(ti->clt_rows[0].level_no + 1);
    vlm_coll_cur_struct cur{};
    if (vlm_coll_open(c, &cur) != 0)
        return "unopened";
    std::string out = rowv ? "(" : "{";
    int32_t field = 0;
    for (;;) {
        char *b = nullptr;
        int32_t len = 0;
        if (vlm_coll_next(c, &cur, &b, &len) != 0)
            break;
        // Elements of a collection share one description, the row after the collection's own.
        // Fields of a ROW differ, so for them the row is looked up below.
        const vlm_typerow_struct *row = &ti->clt_rows[1];
        if (rowv) {
            int32_t seen = 0;
            ++field;
            // Finds the field-th row at the field level. The level test comes first, so deeper
            // rows of a nested field are not counted. For field 2 of row_ab, row 1 makes seen 1
            // and row 2 makes it 2, which selects "b".
            for (int32_t i = 1; i < ti->clt_numrows; ++i)
                if (ti->clt_rows[i].level_no == field_level && ++seen == field)
                    row = &ti->clt_rows[i];
        }
        if (out.size() > 1)
            out += ",";
        const int32_t code = row->type & 0xFF;
        // The range has to take in SQLROW as well, since a ROW inside a collection is shown by the
        // same recursion.
        if ((code >= SQLSET && code <= SQLCOLLECTION)) {
            vlm_cltypeinfo_struct *t = nullptr;
            vlm_coll_elem_typeinfo(c, &t, rowv ? field : 0);
            vlm_collection_t tmp{};
            // The nested element is loaded into a temporary value of its own type and shown by a
            // recursive call, one call per level: {{{1},{2}}} goes three deep.
            vlm_coll_init(&tmp, t, 0, nullptr, 0);
            vlm_coll_put_coll(&tmp, b);
            out += show(&tmp);
            vlm_coll_free(&tmp);
            // The type was handed out to this caller, and tmp was initialised with it, so it is
            // released only after tmp.
            crtv_free(t);
            continue;
        }
        value v{};
        // An element that cannot be unpacked prints as "?", so the comparison fails with the rest
        // of the value still readable.
        if (packed_load(b, static_cast<size_t>(len), code, row->length, &v, nullptr, 1) != 0) {
            out += "?";
        } else if (v.v_ind < 0) {
            // The NULL test comes before the type tests, because the value members mean nothing
            // for a NULL.
            out += "NULL";
        } else if (code == SQLBOOL) {
            out += v.v_val.vchar.vlen == 1 && v.v_val.vchar.vcp[0] == 1 ? "t" : "f";
        } else if (code == SQLINT || code == SQLSMALLINT) {
            out += std::to_string(v.v_val.vlng);
        } else {
            std::string text(v.v_val.vchar.vcp, static_cast<size_t>(v.v_val.vchar.vlen));
            // Trailing blanks are dropped, so a blank-padded CHAR compares equal to its bare text.
            // Tests that care about the exact bytes must read the element themselves.
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            out += text;
        }
    }
    vlm_coll_close(c, &cur);
    return out + (rowv ? ")" : "}");
}

// The code recorded in the runtime's state, which tests compare with the value the call returned.
int32_t sqlcode() { return *rt_check_sqli()->sqlcode; }

// Constants convert through the number and date texts of the locale: the generated locales
// of the build are made reachable and bound again.
class CollStmt : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        rt_check_alltcb();
        // Has to come after the directory is set, or the locales would be bound from the old
        // place.
        lvx_unload_all();
    }
    kit_test::env_guard env;
};

} // namespace

TEST_F(CollStmt, ValueListsIntoTheirTargets)
{
    int32_t one = 1;
    char empty_text[1] = {0};
    char true_byte[2] = {1, 0};
    host inner(set_int);
    // Filled before the table is built, because one row passes this value as an element and
    // expects {{5,6}}.
    ASSERT_EQ(run(6, inner.v, {K("5"), IS, K("6")}), 0);
    host empty_inner(set_int);
    struct row {
        const char *what;
        const std::vector<row_spec> *type;
        std::vector<vlm_literal> first;   // inserted before (none when empty)
        int16_t stmt;
        std::vector<vlm_literal> table;
        std::vector<std::string> names;
        int32_t code;
        std::string expect;
    };
    // Setting {1,2,3} to 7 makes three equal elements: a SET folds them into {7}, a LIST keeps
    // {7,7,7}. Names pair with values in order, so c, a with 3, 1 gives (1,NULL,3), the unnamed b
    // being NULL. One value for two names is -236 in an insert but -505 in an update. Refused
    // statements must leave the value as it was, which is why they also have an expected text.
    const std::vector<row> rows = {
        {"duplicates into a SET", &set_int, {}, 6, {K("1"), IS, K("2"), IS, K("1")}, {}, 0, "{1,2}"},
        {"a value already in the SET", &set_int, {K("3")}, 6, {K("3")}, {}, 0, "{3}"},
        {"update-all of a SET leaves one", &set_int, {K("1"), IS, K("2"), IS, K("3")}, 33, {K("7")}, {}, 0, "{7}"},
        {"update-all of a LIST keeps three", &list_int, {K("1"), IS, K("2"), IS, K("3")}, 33, {K("7")}, {}, 0,
         "{7,7,7}"},
        {"update-all of an empty value inserts", &list_int, {}, 33, {K("4")}, {}, 0, "{4}"},
        {"column list naming c and a", &set_row3, {}, 6, {K("3"), IS, K("1")}, {"c", "a"}, 0, "{(1,NULL,3)}"},
        {"column names in field order", &set_row3, {}, 6, {K("1"), IS, K("2"), IS, K("3")}, {"a", "b", "c"}, 0,
         "{(1,2,3)}"},
        {"a ROW constructor", &set_row3, {}, 6, {C(SQLROW), K("1"), FS, K("2"), FS, K("3"), E}, {}, 0, "{(1,2,3)}"},
        {"a name no field has", &set_row3, {}, 6, {K("1")}, {"z"}, -1816, "{}"},
        {"two names, one value", &set_row3, {}, 6, {K("1")}, {"a", "b"}, -236, "{}"},
        {"two names, one value, update-all", &set_row3, {C(SQLROW), K("1"), FS, K("2"), FS, K("3"), E}, 33,
         {K("1")}, {"a", "b"}, -505, "{(1,2,3)}"},
        {"0x01 is true, empty is false", &set_bool, {}, 6,
         {H(true_byte, SQLCHAR, 2), IS, H(empty_text, SQLCHAR, 1)}, {}, 0, "{t,f}"},
        {"NULL into NOT NULL", &set_int, {}, 6, {NUL}, {}, -1225, "{}"},
        {"NULL into a nested slot", &list_set, {}, 6, {NUL}, {}, 0, "{NULL}"},
        {"SET{1, 2} into SET(SET(INTEGER))", &set_set_int, {}, 6, {C(SQLSET), K("1"), IS, K("2"), E}, {}, 0,
         "{{1,2}}"},
        {"SET{SET{1}, SET{2}}", &set_set_set_int, {}, 6,
         {C(SQLSET), C(SQLSET), K("1"), E, IS, C(SQLSET), K("2"), E, E}, {}, 0, "{{{1},{2}}}"},
        {"a collection host variable as a value", &set_set_int, {}, 6, {H(inner.v, SQLCOLLECTION, 4)}, {}, 0,
         "{{5,6}}"},
        {"a LIST where a SET goes", &set_set_int, {}, 6, {C(SQLLIST), K("1"), E}, {}, -1818, "{}"},
        {"more values than slots", &set_row3, {}, 6,
         {C(SQLROW), K("1"), FS, K("2"), FS, K("3"), FS, K("4"), E}, {}, -1819, "{}"},
        {"a scalar host variable", &list_int, {}, 6, {H(&one, SQLINT, 4)}, {}, 0, "{1}"},
        {"delete all", &list_int, {K("1"), IS, K("2")}, 32, {}, {}, 0, "{}"},
        {"a ROW value takes no INSERT", &row_ab, {}, 6, {K("1")}, {}, -1825, "()"},
        {"update of a ROW value by name", &row_ab, {}, 33, {K("9"), IS, K("x", SQLCHAR)}, {"a", "b"}, 0, "(9,x)"},
    };
    for (const row &r : rows) {
        // A new variable for each row, so no case sees the elements of another.
        host h(*r.type);
        // The starting elements go in as a separate insert, which must succeed for the row's
        // result to mean anything.
        if (!r.first.empty()) {
            ASSERT_EQ(run(6, h.v, r.first), 0) << r.what;
        }
        EXPECT_EQ(run(r.stmt, h.v, r.table, r.names), r.code) << r.what;
        EXPECT_EQ(sqlcode(), r.code) << r.what;
        EXPECT_EQ(show(h.v), r.expect) << r.what;
    }
}

TEST_F(CollStmt, TooLongTextWarnsAndIsInserted)
{
    host h(list_char3);
    EXPECT_EQ(run(6, h.v, {K("abcdef", SQLCHAR)}), 0);
    // Truncation is a warning: the sqlcode stays 0 and only the SQLSTATE tells of it. Its five
    // characters are taken by count, without relying on a terminator.
    EXPECT_EQ(std::string(rt_check_sqli()->sqlstate, 5), "01004");
    EXPECT_EQ(show(h.v), "{abc}");
}

TEST_F(CollStmt, OneStaticTableTwiceWithTheIndicatorFlipped)
{
    host h(list_int);
    int32_t n = 8;
    int16_t ind = -1;
    std::vector<vlm_literal> table{H(&n, SQLINT, 4)};
    // Has the same address as the literal in the table and adds the indicator. It holds a pointer
    // to ind, so changing ind between the runs is enough: the first inserts NULL although n is 8,
    // the second inserts 8.
    const sqlvar_struct in = var(CINTTYPE, &n, 4, &ind);
    EXPECT_EQ(run(6, h.v, table, {}, {in}), 0);
    ind = 0;
    EXPECT_EQ(run(6, h.v, table, {}, {in}), 0);
    EXPECT_EQ(table[0].littype, SQLINT) << "the caller's table is not written";
    EXPECT_EQ(show(h.v), "{NULL,8}");
}

TEST_F(CollStmt, SingletonSelect)
{
    host two(list_int);
    ASSERT_EQ(run(6, two.v, {K("4"), IS, K("5")}), 0);
    host none(list_int);
    host rows3(set_row3);
    ASSERT_EQ(run(6, rows3.v, {C(SQLROW), K("7"), FS, K("8"), FS, K("9"), E}), 0);
    host rowv(row_ab);
    // Filled by update, since a ROW value has its fields from the start and refuses INSERT with
    // -1825.
    ASSERT_EQ(run(33, rowv.v, {K("3"), IS, K("abc", SQLCHAR)}, {"a", "b"}), 0);
    struct row {
        const char *what;
        vlm_collection_t *from;
        int32_t code;
        int32_t got_int;
        std::string got_text;
    };
    // With two elements the first is still delivered, so got is 4 although the code is -284. An
    // empty value gives 100 and leaves got at its -1. For the ROW element, integer field b arrives
    // as the text "8", and the third field, which has no output variable, is no error.
    const row rows[] = {
        {"two elements: the first, then -284", two.v, -284, 4, ""},
        {"an empty value", none.v, 100, -1, ""},
        {"a ROW value's fields", rowv.v, 0, 3, "abc"},
        {"a ROW element's fields", rows3.v, 0, 7, "8"},
    };
    for (const row &r : rows) {
        int32_t got = -1;
        char text[21] = {};
        int16_t ind = 0;
        sqlvar_struct in = target_var(r.from);
        // 21 bytes hold the 20 characters of field b and the NUL.
        sqlvar_struct out[2] = {var(CINTTYPE, &got), var(CSTRINGTYPE, text, sizeof text, &ind)};
        EXPECT_EQ(sqli_slct(1, nullptr, stmt_text, 1, &in, 2, out, 0, 0, nullptr, 1), r.code) << r.what;
        EXPECT_EQ(got, r.got_int) << r.what;
        EXPECT_EQ(std::string(text), r.got_text) << r.what;
    }
    // The target must be a collection or row host variable with its record.
    int32_t i = 0;
    // An ordinary integer variable is the wrong kind of target, -1817; the right kind without a
    // record is -1814.
    sqlvar_struct not_coll = var(CINTTYPE, &i);
    EXPECT_EQ(sqli_slct(1, nullptr, stmt_text, 1, &not_coll, 0, nullptr, 0, 0, nullptr, 1), -1817);
    sqlvar_struct no_record = target_var(nullptr);
    EXPECT_EQ(sqli_slct(1, nullptr, stmt_text, 1, &no_record, 0, nullptr, 0, 0, nullptr, 1), -1814);
}

TEST_F(CollStmt, CursorOverAnEmptyValue)
{
    host h(list_int);
    sqlvar_struct in = target_var(h.v);
    sqlda idesc{};
    idesc.sqld = 1;
    idesc.sqlvar = &in;
    int32_t got = 0;
    sqlvar_struct outv = var(CINTTYPE, &got);
    sqlda odesc{};
    odesc.sqld = 1;
    // The output variable is bound at declaration, so the fetches pass no descriptor and still
    // deliver into got.
    odesc.sqlvar = &outv;
    vlm_cursor_t block{};
    vlm_literal end{};
    ASSERT_EQ(sqli_curs_decl_stat(1, &block, "c1", stmt_text, &idesc, &odesc, 0, &end, nullptr, 2, 0, 1), 0);
    EXPECT_EQ(sqli_curs_fetch(1, &block, nullptr, nullptr, nullptr, nullptr), -400) << "not open";
    ASSERT_EQ(sqli_curs_open(1, &block, nullptr, nullptr, nullptr, 0, 0), 0);
    // Opening an empty value succeeds; the first fetch reports the end.
    EXPECT_EQ(sqli_curs_fetch(1, &block, nullptr, nullptr, nullptr, nullptr), 100);
    EXPECT_EQ(sqli_curs_close(1, &block), 0);
    // A second close finds no open cursor and gives -259, after which the block can still be
    // freed.
    EXPECT_EQ(sqli_curs_close(1, &block), -259);
    EXPECT_EQ(sqli_curs_free(1, &block), 0);
    // SCROLL or HOLD on a collection cursor.
    vlm_cursor_t scroll{};
    // Refused at the declaration itself, so this block is neither opened nor freed.
    EXPECT_EQ(sqli_curs_decl_stat(1, &scroll, "c2", stmt_text, &idesc, &odesc, 0x20, &end, nullptr, 2, 0, 1),
              -1828);
}

TEST_F(CollStmt, CursorWalksAndChangesTheValue)
{
    host h(list_int);
    ASSERT_EQ(run(6, h.v, {K("1"), IS, K("2"), IS, K("3"), IS, K("4")}), 0);
    sqlvar_struct in = target_var(h.v);
    sqlda idesc{};
    idesc.sqld = 1;
    idesc.sqlvar = &in;
    int32_t got = 0;
    sqlvar_struct outv = var(CINTTYPE, &got);
    sqlda odesc{};
    odesc.sqld = 1;
    odesc.sqlvar = &outv;
    vlm_cursor_t block{};
    vlm_literal end{};
    ASSERT_EQ(sqli_curs_decl_stat(1, &block, "c1", stmt_text, &idesc, &odesc, 0, &end, nullptr, 2, 0, 1), 0);
    ASSERT_EQ(sqli_curs_open(1, &block, nullptr, nullptr, nullptr, 0, 0), 0);
    std::vector<int32_t> seen;
    // Any nonzero code ends the loop, so the check after it makes sure the reason was the end,
    // 100, and not an error. Changes at the current element must not disturb the walk: after 3 is
    // deleted the next fetch still returns 4, and the updated 20 is not visited again.
    while (sqli_curs_fetch(1, &block, nullptr, nullptr, nullptr, nullptr) == 0) {
        seen.push_back(got);
        if (got == 2) {
            EXPECT_EQ(run(7, h.v, {K("20")}, {}, {}, &block), 0) << "update where current of";
        }
        if (got == 3) {
            EXPECT_EQ(run(8, h.v, {}, {}, {}, &block), 0) << "delete where current of";
        }
    }
    EXPECT_EQ(sqlcode(), 100);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(sqli_curs_close(1, &block), 0);
    EXPECT_EQ(sqli_curs_free(1, &block), 0);
    EXPECT_EQ(show(h.v), "{1,20,4}");
    // An insert at a LIST position.
    EXPECT_EQ(run(6, h.v, {K("9")}, {}, {}, nullptr, 2), 0);
    // Positions count from 1: the 9 inserted at 2 becomes the second element and 20 moves to
    // third.
    EXPECT_EQ(show(h.v), "{1,9,20,4}");
}

TEST_F(CollStmt, AllocationAndChecks)
{
    vlm_collection_t *none = nullptr;
    EXPECT_EQ(vlm_cl_dealloc(&none), 0) << "a null host variable";
    vlm_collection_t *untyped = nullptr;
    // Allocation without type rows succeeds and leaves the type null; the refusal, -1815, comes
    // only when the variable is checked for use.
    ASSERT_EQ(sqli_cl_alloc(1, &untyped, nullptr), 0);
    ASSERT_NE(untyped, nullptr);
    EXPECT_EQ(untyped->cl_typeinfo, nullptr);
    sqlvar_struct v = var(CCOLLECTIONTYPE, untyped);
    EXPECT_EQ(sqli_cl_chkalloc(1, &v, rt_check_sqli()), -1815);
    EXPECT_EQ(vlm_cl_dealloc(&untyped), 0);
    // Deallocation also clears the caller's pointer.
    EXPECT_EQ(untyped, nullptr);
    sqlvar_struct missing = var(CCOLLECTIONTYPE, nullptr);
    EXPECT_EQ(sqli_cl_chkalloc(1, &missing, rt_check_sqli()), -1814);
    int16_t null_ind = -1;
    missing.sqlind = &null_ind;
    EXPECT_EQ(sqli_cl_chkalloc(1, &missing, rt_check_sqli()), 0) << "a NULL needs no record";
    struct row {
        const char *name;
        int32_t code;
    };
    // Field names may have at most 18 characters. The variable with the 19-character name is still
    // allocated; the bind check is what refuses it.
    const row names[] = {{"eighteen_chars_abc", 0}, {"nineteen_chars_abcd", -253}};
    for (const row &r : names) {
        host h({{0, SQLROW, 0}, {1, SQLINT, 4, r.name}});
        sqlvar_struct hv = var(CROWTYPE, h.v);
        EXPECT_EQ(sqli_cl_chkbind(1, &hv, rt_check_sqli()), r.code) << r.name;
    }
}

TEST_F(CollStmt, DescribeAnOpenCursor)
{
    // Two rows below share this descriptor, the first leaving three items and the second one, so
    // the item count must be set anew by each describe.
    ASSERT_EQ(sqli_desc_alloc("coll_items", 4), 0);
    struct row {
        const char *what;
        const std::vector<row_spec> *type;
        std::vector<std::string> names;
        const char *desc;   // null: a new sqlda
        int32_t code;
        std::vector<int16_t> types;
        std::vector<std::string> item_names;
    };
    // Items follow the column list, not the type: "c " and "a" give c first, and the trailing
    // blank does not stop the match. A collection of scalars gives one item with an empty name,
    // its type still carrying the NOT NULL flag. An unknown name, -1816, shows up only at the
    // describe, since declare and open must succeed for every row.
    const std::vector<row> rows = {
        {"SET of ROWs: the fields", &set_row3, {}, nullptr, 0, {SQLINT, SQLINT, SQLINT}, {"a", "b", "c"}},
        {"SET of ROWs into a named descriptor", &set_row3, {}, "coll_items", 0, {SQLINT, SQLINT, SQLINT},
         {"a", "b", "c"}},
        {"SET of INTEGER: one item", &set_int, {}, nullptr, 0, {static_cast<int16_t>(SQLINT | NN)}, {""}},
        {"SET of INTEGER into a named descriptor", &set_int, {}, "coll_items", 0,
         {static_cast<int16_t>(SQLINT | NN)}, {""}},
        {"by column names, in their order", &set_row3, {"c ", "a"}, nullptr, 0, {SQLINT, SQLINT}, {"c", "a"}},
        {"a name no field has", &set_row3, {"z"}, nullptr, -1816, {}, {}},
        {"an unknown descriptor", &set_int, {}, "no_such_desc", -469, {}, {}},
    };
    for (const row &r : rows) {
        host h(*r.type);
        sqlvar_struct in = target_var(h.v);
        sqlda idesc{};
        idesc.sqld = 1;
        idesc.sqlvar = &in;
        std::vector<vlm_namelist> nl = name_list(r.names);
        vlm_cursor_t block{};
        vlm_literal end{};
        ASSERT_EQ(sqli_curs_decl_stat(1, &block, "c1", stmt_text, &idesc, nullptr, 0, &end,
                                      r.names.empty() ? nullptr : nl.data(), 2, 0, 1),
                  0)
            << r.what;
        sqlda *made = nullptr;
        EXPECT_EQ(sqli_describe_stmt(1, &block, &made, r.desc), -259) << r.what << ": not open";
        ASSERT_EQ(sqli_curs_open(1, &block, nullptr, nullptr, nullptr, 0, 0), 0) << r.what;
        // The result goes either to a new sqlda or to the named descriptor, so the output pointer
        // is null whenever a name is given.
        EXPECT_EQ(sqli_describe_stmt(1, &block, r.desc != nullptr ? nullptr : &made, r.desc), r.code) << r.what;
        if (r.code == 0) {
            sqlda *d = made;
            if (r.desc != nullptr)
                d = sqli_desc_lookup(r.desc, rt_check_sqli());
            ASSERT_NE(d, nullptr) << r.what;
            // Fatal on a mismatch, because the loop below indexes the descriptor's items by the
            // expected count.
            ASSERT_EQ(d->sqld, static_cast<int16_t>(r.types.size())) << r.what;
            for (size_t i = 0; i < r.types.size(); ++i) {
                EXPECT_EQ(d->sqlvar[i].sqltype, r.types[i]) << r.what << " " << i;
                EXPECT_EQ(d->sqlvar[i].sqllen, 4) << r.what << " " << i;
                EXPECT_EQ(std::string(d->sqlvar[i].sqlname), r.item_names[i]) << r.what << " " << i;
            }
        }
        // A new sqlda belongs to the caller and is released with one free. For the named and the
        // refused cases the pointer is still null, which free ignores.
        std::free(made);
        // A refused describe leaves the cursor open, so closing must succeed for those rows too.
        EXPECT_EQ(sqli_curs_close(1, &block), 0) << r.what;
        EXPECT_EQ(sqli_curs_free(1, &block), 0) << r.what;
    }
    EXPECT_EQ(sqli_desc_dealloc("coll_items"), 0);
}

TEST_F(CollStmt, VaryingTextsHoldOnlyTheirBytes)
{
    // A VARCHAR element is its length byte and its bytes: a full-width element would carry
    // bytes past the text into the value the server reads.
    const std::vector<row_spec> list_vc = {{0, SQLLIST, 0}, {1, SQLVARCHAR, 20}};
    struct row {
        vlm_literal value;
        int32_t len;
    };
    char ab[3] = "ab";
    char empty[1] = "";
    // An empty text packs as one byte after its length byte.
    const row rows[] = {{K("ab", SQLCHAR), 3}, {H(ab, SQLCHAR, 3), 3}, {K("", SQLCHAR), 2}, {H(empty, SQLCHAR, 1), 2}};
    for (const row &r : rows) {
        host h(list_vc);
        ASSERT_EQ(run(6, h.v, {r.value}), 0);
        vlm_coll_cur_struct cur{};
        // Read directly rather than through show(), which unpacks and trims the text and so would
        // hide extra bytes.
        ASSERT_EQ(vlm_coll_open(h.v, &cur), 0);
        char *e = nullptr;
        int32_t len = 0;
        EXPECT_EQ(vlm_coll_next(h.v, &cur, &e, &len), 0);
        EXPECT_EQ(len, r.len) << r.value.litaddr;
        vlm_coll_close(h.v, &cur);
    }
}
