// Descriptors: record-array growth, explicit allocation and association, the field table
// over every kind, record 0 and count rules, type setting, copies and the entry points.
#include "conv/conv.h"
#include "desc/desc_fields.h"
#include "desc/desc_text.h"
#include "desc_fixture.h"
#include "types/row_layout.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(DescGrowth, CapacityForAnIndex)
{
    // The expected values follow one rule. With n = index + 1 records needed, the capacity is n *
    // 3 / 2 in whole numbers while n is below 1000, and exactly n from there on. Index 4 needs 5
    // records and gets 7, index 998 needs 999 and gets 1498, but index 999 needs 1000 and gets
    // just 1000.
    const struct {
        int32_t index, capacity;
    } cases[] = {{0, 1}, {1, 3}, {4, 7}, {665, 999}, {666, 1000}, {998, 1498}, {999, 1000}, {1000, 1001}, {4000, 4001}};
    for (const auto &c : cases)
        EXPECT_EQ(cli_desc_grown_capacity(c.index), c.capacity) << c.index;
}

// It has the signature of realloc, so that it can stand in for it behind cli_desc_realloc. Like a
// realloc that fails, it returns null and leaves the old block allocated, so the caller still owns
// the array it passed in.
void *failing_realloc(void *, size_t) { return nullptr; }

TEST(DescGrowth, GrowsInitialisedAndKeepsArrayWhenMemoryRunsOut)
{
    desc_stmt f;
    cli_desc &ard = f.stmt.ard;
    // Five records means indexes 0 to 4, since record 0 takes a place in the array as well.
    EXPECT_EQ(ard.capacity, 5);
    // A recognisable pointer in record 2 shows later whether the contents survived a move of the
    // array.
    ard.recs[2].data_ptr = &f;
    ASSERT_EQ(cli_desc_set_count(&ard, 2, &f.warn), SQL_SUCCESS);
    ASSERT_EQ(cli_desc_grow(&ard, 4, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(ard.capacity, 5) << "room for index 4 already";
    // Index 9 needs 10 records, and 10 * 3 / 2 gives 15. The last new one, index 14, is checked
    // below because the whole added tail has to be initialised, not just the record asked for.
    ASSERT_EQ(cli_desc_grow(&ard, 9, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(ard.capacity, 15);
    EXPECT_EQ(ard.recs[2].data_ptr, &f);
    // The three defaults checked here are not zero, so a growth that merely cleared the new memory
    // would fail the test.
    EXPECT_EQ(ard.recs[14].concise_type, SQL_C_DEFAULT);
    EXPECT_EQ(ard.recs[14].param_type, SQL_PARAM_INPUT);
    EXPECT_EQ(ard.recs[14].dae_words[0], -1);

    cli_descrec *before = ard.recs;
    // The hook is shared by the whole process and has to be put back before anything else grows an
    // array. The checks up to that point are EXPECT and not ASSERT: a failed ASSERT would leave
    // the function with the failing allocator still in place.
    cli_desc_realloc = failing_realloc;
    EXPECT_EQ(cli_desc_grow(&ard, 40, &f.warn), SQL_ERROR);
    // Setting a field of record 40 needs the same growth. The count must not rise to 40 when the
    // growth fails, or it would claim records that the array has no room for; it is still 2 below.
    EXPECT_EQ(cli_desc_set_field(&ard, 40, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(3), 0, &f.warn),
              SQL_ERROR);
    cli_desc_realloc = std::realloc;
    EXPECT_EQ(desc_stmt::last_error(&ard), 11061);
    // After the failure the descriptor is as it was: same array address, same capacity, same count
    // and the marked pointer still in record 2.
    EXPECT_EQ(ard.recs, before);
    EXPECT_EQ(ard.capacity, 15);
    EXPECT_EQ(ard.count, 2);
    EXPECT_EQ(ard.recs[2].data_ptr, &f);
}

TEST(DescCount, ZeroReleasesAndLargerAddsDefaultRecords)
{
    desc_stmt f;
    cli_desc &ard = f.stmt.ard;
    SQLLEN ind = 0;
    ASSERT_EQ(cli_desc_set_rec(&ard, 1, SQL_C_LONG, 0, 4, 0, 0, &ind, nullptr, &ind, &f.warn), SQL_SUCCESS);
    // Record 2 is skipped on purpose of the count: it is the highest record number set, here 3,
    // and not the number of records that were filled in.
    ASSERT_EQ(cli_desc_set_rec(&ard, 3, SQL_C_CHAR, 0, 10, 0, 0, &ind, nullptr, nullptr, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(ard.count, 3);
    // The mark is set by hand so that its clearing can be seen. Changing the bindings of the ARD
    // makes any conversion prepared for the IRD's columns out of date.
    f.stmt.ird.recs[1].conv_ready = 1;
    EXPECT_EQ(cli_desc_set_field(&ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(0), 0, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(ard.count, 0);
    // The array keeps its room when the count drops to 0, so records 1 and 3 can still be looked
    // at. They must be back at their defaults, or a later rise of the count would bring old
    // bindings back to life.
    EXPECT_EQ(ard.recs[1].data_ptr, nullptr);
    EXPECT_EQ(ard.recs[3].concise_type, SQL_C_DEFAULT);
    EXPECT_EQ(f.stmt.ird.recs[1].conv_ready, 0) << "the IRD records are marked for a new selection";

    EXPECT_EQ(cli_desc_set_field(&ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(12), 0, &f.warn),
              SQL_SUCCESS);
    EXPECT_EQ(ard.count, 12);
    // Twelve records need 13 places, because record 0 is stored in the same array.
    EXPECT_GE(ard.capacity, 13);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(ard.recs[i].concise_type, SQL_C_DEFAULT) << i;
}

TEST(DescCount, FieldAboveCountRaisesItThenFails)
{
    desc_stmt f;
    cli_desc &ard = f.stmt.ard;
    // SQL_DESC_PARAMETER_TYPE cannot be set on an ARD: the count rises before the check.
    EXPECT_EQ(cli_desc_set_field(&ard, 7, SQL_DESC_PARAMETER_TYPE, reinterpret_cast<SQLPOINTER>(1), 0, &f.warn),
              SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&ard), 11072);
    EXPECT_EQ(desc_stmt::last_state(&ard), "HY091");
    // The raise is not undone by the error. Compare the failed growth in the test above, where the
    // count stays at its old value because the record could not be made at all.
    EXPECT_EQ(ard.count, 7);
}

TEST(DescRecords, RecordZeroRules)
{
    desc_stmt f;
    SQLSMALLINT v = 0;
    // Reading record 0 of an ARD is allowed.
    EXPECT_EQ(cli_desc_get_field(&f.stmt.ard, 0, SQL_DESC_CONCISE_TYPE, &v, 0, nullptr, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(v, SQL_C_DEFAULT);
    // Record 0 is the bookmark column, and on an ARD its type can be set like that of another
    // record.
    EXPECT_EQ(cli_desc_set_field(&f.stmt.ard, 0, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_BOOKMARK),
                                 0, &f.warn),
              SQL_SUCCESS);
    // set_refused speaks of setting a field of record 0 and rec_refused of reading the whole
    // record. The set_refused of the IRD row is not consulted, since the loop handles that
    // descriptor first: it answers 11122, its own code for not being settable, where the APD and
    // IPD answer 11103 for the record number.
    const struct {
        cli_desc *desc;
        bool set_refused;
        bool rec_refused;
    } cases[] = {
        {&f.stmt.ard, false, false},
        {&f.stmt.apd, true, false},
        {&f.stmt.ipd, true, true},
        {&f.stmt.ird, false, true},
    };
    for (const auto &c : cases) {
        SQLRETURN rc = cli_desc_set_field(c.desc, 0, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(8), 0, &f.warn);
        if (c.desc == &f.stmt.ird)
            EXPECT_EQ(desc_stmt::last_error(c.desc), 11122);
        else if (c.set_refused)
            EXPECT_EQ(desc_stmt::last_error(c.desc), 11103);
        else
            EXPECT_EQ(rc, SQL_SUCCESS);
        SQLSMALLINT type = 0;
        // The record number 0 is good for both application descriptors here and bad for both
        // implementation descriptors. So the APD differs from one call to the other: its record 0
        // can be read but not set.
        rc = cli_desc_get_rec(c.desc, 0, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &f.warn);
        if (c.rec_refused) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(desc_stmt::last_error(c.desc), 11103);
            EXPECT_EQ(desc_stmt::last_state(c.desc), "07009");
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS);
        }
    }
    // A negative number is an error, while a number above the count, as with record 3 below, is
    // the normal end of the records and gives SQL_NO_DATA.
    EXPECT_EQ(cli_desc_get_field(&f.stmt.ard, -1, SQL_DESC_TYPE, &v, 0, nullptr, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.ard), 11103);
    EXPECT_EQ(cli_desc_get_field(&f.stmt.ard, 3, SQL_DESC_TYPE, &v, 0, nullptr, &f.warn), SQL_NO_DATA);
    // The 11103 of the call before must be gone too, so this also shows that a new call clears the
    // old diagnostics of its handle.
    EXPECT_EQ(cli_diag_newest(&f.stmt.ard.h), nullptr) << "no data posts nothing";
}

TEST(DescRecords, ImplementationRowDescriptorByStatementState)
{
    desc_stmt f;
    // With a count of 1, record 1 exists as far as the number goes. The SQL_NO_DATA further down
    // can then come from the statement's state alone.
    f.stmt.ird.count = 1;
    SQLSMALLINT v = 0;
    f.stmt.h.state = 1;
    // State 1 is a statement that is not prepared, whose IRD has nothing to describe, and reading
    // it is an error. State 2 is prepared without a result set, which is a valid answer: no data.
    EXPECT_EQ(cli_desc_get_field(&f.stmt.ird, 1, SQL_DESC_TYPE, &v, 0, nullptr, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.ird), 11117);
    f.stmt.h.state = 2;
    EXPECT_EQ(cli_desc_get_field(&f.stmt.ird, 1, SQL_DESC_TYPE, &v, 0, nullptr, &f.warn), SQL_NO_DATA);
    EXPECT_EQ(cli_desc_get_rec(&f.stmt.ird, 1, nullptr, 0, nullptr, &v, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &f.warn),
              SQL_NO_DATA);
    // Copying an IRD of an unprepared statement is refused too.
    f.stmt.h.state = 1;
    EXPECT_EQ(cli_desc_copy(&f.stmt.ird, &f.stmt.ard, &f.warn), SQL_ERROR);
    // The diagnostic of a copy is posted on the target, here the ARD, although it is the source
    // that is at fault.
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.ard), 11117);
}

// The field table as the ODBC descriptor rules give it: read and set columns in the order
// ARD, APD, IRD, IPD ('x' allowed).
struct field_rule {
    const char *name;
    SQLSMALLINT id;
    // One character for each of the four kinds, indexed by the loop counter of the test below. The
    // order must stay the same as that of its kinds array.
    const char *read;
    const char *set;
    // The value -1 is a marker: the test passes the address of a local variable in its place, as
    // the field holds a pointer. Other values go to the driver as they are.
    SQLLEN value;   // a value that is valid wherever the field may be set
};

// The test compares the number of rows with the size of the driver's own table, so a field added
// there needs a row here. To read one: SQL_DESC_CONCISE_TYPE has "xxxx" and "xx-x", readable on
// the four kinds and settable on all but the IRD.
const field_rule field_rules[] = {
    {"ALLOC_TYPE", 1099, "xxxx", "----", 0},
    {"ARRAY_SIZE", 20, "xx--", "xx--", 4},
    {"ARRAY_STATUS_PTR", 21, "xxxx", "xxxx", -1},
    {"BIND_OFFSET_PTR", 24, "xx--", "xx--", -1},
    {"BIND_TYPE", 25, "xx--", "xx--", 0},
    {"COUNT", 1001, "xxxx", "xx-x", 1},
    {"ROWS_PROCESSED_PTR", 34, "--xx", "--xx", -1},
    {"AUTO_UNIQUE_VALUE", 11, "--x-", "----", 0},
    {"BASE_COLUMN_NAME", 22, "--x-", "----", 0},
    {"BASE_TABLE_NAME", 23, "--x-", "----", 0},
    {"CASE_SENSITIVE", 12, "--xx", "----", 0},
    {"CATALOG_NAME", 17, "--x-", "----", 0},
    {"CONCISE_TYPE", 2, "xxxx", "xx-x", SQL_CHAR},
    {"DATA_PTR", 1010, "xx--", "xx-x", -1},
    {"DATETIME_INTERVAL_CODE", 1007, "xxxx", "xx-x", 3},
    {"DATETIME_INTERVAL_PRECISION", 26, "xxxx", "xx-x", 2},
    {"DISPLAY_SIZE", 6, "--x-", "----", 0},
    {"FIXED_PREC_SCALE", 9, "--xx", "----", 0},
    {"INDICATOR_PTR", 1009, "xx--", "xx--", -1},
    {"LABEL", 18, "--x-", "----", 0},
    {"LENGTH", 1003, "xxxx", "xx-x", 10},
    {"LITERAL_PREFIX", 27, "--x-", "----", 0},
    {"LITERAL_SUFFIX", 28, "--x-", "----", 0},
    {"LOCAL_TYPE_NAME", 29, "--xx", "----", 0},
    {"NAME", 1011, "--xx", "---x", 0},
    {"NULLABLE", 1008, "--xx", "----", 0},
    {"NUM_PREC_RADIX", 32, "xxxx", "xx-x", 10},
    {"OCTET_LENGTH", 1013, "xxxx", "xx-x", 10},
    {"OCTET_LENGTH_PTR", 1004, "xx--", "xx--", -1},
    {"PARAMETER_TYPE", 33, "---x", "---x", SQL_PARAM_OUTPUT},
    {"PRECISION", 1005, "xxxx", "xx-x", 5},
    {"SCALE", 1006, "xxxx", "xx-x", 2},
    {"SCHEMA_NAME", 16, "--x-", "----", 0},
    {"SEARCHABLE", 13, "--x-", "----", 0},
    {"TABLE_NAME", 15, "--x-", "----", 0},
    {"TYPE", 1002, "xxxx", "xx-x", SQL_CHAR},
    {"TYPE_NAME", 14, "--xx", "----", 0},
    {"UNNAMED", 1012, "--xx", "---x", SQL_UNNAMED},
    {"UNSIGNED", 8, "--xx", "----", 0},
    {"UPDATABLE", 10, "--x-", "----", 0},
};

// For every field and every kind of descriptor the test reads the field, then sets it, and
// compares both results with the table. The explicit descriptor has no column of its own: its
// rights are worked out from the ARD and APD columns.
TEST(DescFields, TableOverEveryKind)
{
    size_t known = 0;
    cli_desc_fields(&known);
    EXPECT_EQ(known, std::size(field_rules));
    desc_stmt f;
    SQLHDESC explicit_desc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, f.dbc_handle, &explicit_desc), SQL_SUCCESS);
    auto *exp = static_cast<cli_desc *>(explicit_desc);
    // Indexes 0 to 3 match the columns of the rule strings. Index 4, the explicit descriptor, must
    // stay last because the code below takes k < 4 to mean that a column exists.
    cli_desc *kinds[] = {&f.stmt.ard, &f.stmt.apd, &f.stmt.ird, &f.stmt.ipd, exp};
    SQLLEN target = 0;
    for (const field_rule &r : field_rules) {
        for (int k = 0; k < 5; ++k) {
            cli_desc *d = kinds[k];
            // Record 1 has to lie within the count, or a read would end in SQL_NO_DATA before the
            // rule of the field is seen.
            for (cli_desc *each : kinds)
                if (each->count < 1)
                    each->count = 1;
            // An explicit descriptor needs both application columns.
            const bool can_read = k < 4 ? r.read[k] == 'x' : r.read[0] == 'x' && r.read[1] == 'x';
            // As for reading, a field must be allowed on both the ARD and the APD. None of the
            // rows in the table has just one of the two.
            const bool can_set = k < 4 ? r.set[k] == 'x' : r.set[0] == 'x' && r.set[1] == 'x';
            const std::string what = std::string(r.name) + " on kind " + std::to_string(k);
            unsigned char buf[256] = {};
            SQLINTEGER len = 0;
            SQLRETURN rc = cli_desc_get_field(d, 1, r.id, buf, sizeof buf, &len, &f.warn);
            if (can_read)
                EXPECT_TRUE(SQL_SUCCEEDED(rc)) << what;
            else
                EXPECT_TRUE(rc == SQL_ERROR && desc_stmt::last_error(d) == 11072) << what;
            SQLPOINTER value = r.value == -1 ? static_cast<SQLPOINTER>(&target) : reinterpret_cast<SQLPOINTER>(r.value);
            rc = cli_desc_set_field(d, 1, r.id, value, 0, &f.warn);
            // The branches below depend on their order. SQL_DESC_NAME is marked settable on the
            // IPD, yet this call is expected to give 11040, so it comes before the general success
            // case. The IRD comes after that case because two pointer fields can be set on it; its
            // other known fields give 11122 where the other kinds give 11072.
            const int32_t err = desc_stmt::last_error(d);
            if (can_set && r.id == SQL_DESC_NAME)
                EXPECT_TRUE(rc == SQL_ERROR && err == 11040) << what;
            else if (can_set)
                EXPECT_EQ(rc, SQL_SUCCESS) << what << " error " << err;
            else if (k == 2)
                EXPECT_TRUE(rc == SQL_ERROR && err == 11122) << what;
            else
                EXPECT_TRUE(rc == SQL_ERROR && err == 11072) << what << " error " << err;
        }
    }
    // Unknown identifiers, and SQL_DESC_UNNAMED other than SQL_UNNAMED.
    for (SQLSMALLINT id : {SQLSMALLINT(SQL_DESC_MAXIMUM_SCALE), SQLSMALLINT(SQL_DESC_ROWVER), SQLSMALLINT(0), SQLSMALLINT(9999)}) {
        SQLINTEGER v = 0;
        EXPECT_EQ(cli_desc_get_field(exp, 1, id, &v, 0, nullptr, &f.warn), SQL_ERROR);
        EXPECT_EQ(desc_stmt::last_error(exp), 11072);
        EXPECT_EQ(cli_desc_set_field(&f.stmt.ird, 1, id, nullptr, 0, &f.warn), SQL_ERROR);
        EXPECT_EQ(desc_stmt::last_error(&f.stmt.ird), 11072) << "unknown before the IRD rule";
    }
    // SQL_UNNAMED is the one value accepted here, and the refusal uses 11072, the code for a bad
    // field, rather than 11073 for a bad value.
    EXPECT_EQ(cli_desc_set_field(&f.stmt.ipd, 1, SQL_DESC_UNNAMED, reinterpret_cast<SQLPOINTER>(SQL_NAMED), 0, &f.warn),
              SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.ipd), 11072);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, explicit_desc), SQL_SUCCESS);
}

TEST(DescFields, BadValues)
{
    desc_stmt f;
    // Each field here can be set on an IPD, so the refusal comes from the value. The codes 0 and
    // 14 lie just outside the interval codes 1 to 13, and 0 and 3 are parameter types that are
    // neither input, output nor both.
    const struct {
        SQLSMALLINT id;
        SQLLEN value;
    } cases[] = {
        {SQL_DESC_DATETIME_INTERVAL_CODE, 0},  {SQL_DESC_DATETIME_INTERVAL_CODE, 14}, {SQL_DESC_NUM_PREC_RADIX, 8},
        {SQL_DESC_PARAMETER_TYPE, 3},          {SQL_DESC_PARAMETER_TYPE, 0},          {SQL_DESC_CONCISE_TYPE, 77},
        {SQL_DESC_TYPE, -99},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cli_desc_set_field(&f.stmt.ipd, 1, c.id, reinterpret_cast<SQLPOINTER>(c.value), 0, &f.warn), SQL_ERROR)
            << c.id << " " << c.value;
        EXPECT_EQ(desc_stmt::last_error(&f.stmt.ipd), 11073) << c.id << " " << c.value;
    }
    // Through a statement handle a bad type is 11116.
    EXPECT_EQ(cli_descrec_set_type(&f.stmt.h, &f.stmt.ard, 1, 77, -1, &f.warn), SQL_ERROR);
    // The first argument of cli_descrec_set_type is the handle that gets the diagnostic. Here it
    // is the statement, so the error is found there and not on the ARD whose record was to be set.
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.h), 11116);
    EXPECT_EQ(desc_stmt::last_state(&f.stmt.h), "HY003");
}

TEST(DescFields, HeaderAndRecordWidths)
{
    desc_stmt f;
    cli_desc &ard = f.stmt.ard;
    ASSERT_EQ(cli_desc_set_field(&ard, 0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(20), 0, &f.warn), 0);
    // Setting a field of record 2 also raises the count to 2, which is the value the
    // SQL_DESC_COUNT case below expects.
    ASSERT_EQ(cli_desc_set_field(&ard, 2, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(40), 0, &f.warn), 0);
    // Each value is written in its own width: the bytes around it stay as they were.
    const struct {
        SQLSMALLINT recno, id;
        SQLLEN value;
        int width;
    } cases[] = {
        {0, SQL_DESC_ARRAY_SIZE, 20, 8}, {0, SQL_DESC_COUNT, 2, 2},  {0, SQL_DESC_BIND_TYPE, 0, 4},
        {2, SQL_DESC_OCTET_LENGTH, 40, 8}, {2, SQL_DESC_TYPE, SQL_C_DEFAULT, 2}, {0, SQL_DESC_ALLOC_TYPE, 1, 2},
        {2, SQL_DESC_NUM_PREC_RADIX, 0, 4},
    };
    for (const auto &c : cases) {
        unsigned char buf[16];
        // The pattern fills the buffer so that a value written too wide shows up. For a width of
        // 2, bytes 0 and 1 hold the value and byte 2 must still be 0x5a.
        std::memset(buf, 0x5a, sizeof buf);
        SQLINTEGER len = 0;
        ASSERT_EQ(cli_desc_get_field(&ard, c.recno, c.id, buf, sizeof buf, &len, &f.warn), SQL_SUCCESS) << c.id;
        SQLLEN got = 0;
        // The value is read back through a type of its own width and then widened, which keeps the
        // sign and does not depend on the byte order.
        if (c.width == 2) {
            SQLSMALLINT v;
            std::memcpy(&v, buf, 2);
            got = v;
        } else if (c.width == 4) {
            SQLINTEGER v;
            std::memcpy(&v, buf, 4);
            got = v;
        } else {
            std::memcpy(&got, buf, 8);
        }
        EXPECT_EQ(got, c.value) << c.id;
        EXPECT_EQ(len, c.width) << c.id;
        EXPECT_EQ(buf[c.width], 0x5a) << c.id;
    }
}

TEST(DescTypes, SettingRules)
{
    desc_stmt f;
    struct type_case {
        // True sets the type on the ARD, where the value is a C type, and false on the IPD, where
        // it is an SQL type. The same number can differ between them: concise type 9 becomes 91 on
        // the ARD, but on the IPD it is SQL_DATETIME without a code and fails with 11127.
        bool app;
        SQLSMALLINT field;
        SQLSMALLINT value;
        SQLSMALLINT code_before;     // a code set first, 0 for none
        // 0 means success. For another value the expected fields after it are not looked at.
        int32_t error;
        SQLSMALLINT concise, type, code, precision, scale, dt_precision;
    };
    // A concise code is split into a type and a code, or put together from them. SQL_DATETIME with
    // code 3 gives 93 (90 + 3), and SQL_INTERVAL with code 6 gives 106 (100 + 6). Precision is 6
    // where the type has a seconds part, so interval code 3 gets 0 and code 6 gets 6. Intervals
    // also get a leading precision of 2 in dt_precision.
    const type_case cases[] = {
        {true, SQL_DESC_CONCISE_TYPE, 9, 0, 0, 91, 9, 1, 0, 0, 0},
        {true, SQL_DESC_CONCISE_TYPE, 11, 0, 0, 93, 9, 3, 6, 0, 0},
        {true, SQL_DESC_CONCISE_TYPE, SQL_C_SLONG, 0, 0, SQL_C_SLONG, SQL_C_SLONG, 0, 0, 0, 0},
        {true, SQL_DESC_CONCISE_TYPE, SQL_C_NUMERIC, 0, 0, 2, 2, 0, 32, 0, 0},
        {true, SQL_DESC_CONCISE_TYPE, SQL_C_INTERVAL_DAY_TO_SECOND, 0, 0, 110, 10, 10, 6, 0, 2},
        {true, SQL_DESC_CONCISE_TYPE, 12, 0, 11073, 0, 0, 0, 0, 0, 0},
        {false, SQL_DESC_TYPE, SQL_DATETIME, 4, 11127, 0, 0, 0, 0, 0, 0},
        {false, SQL_DESC_TYPE, SQL_DATETIME, 3, 0, 93, 9, 3, 6, 0, 0},
        {false, SQL_DESC_CONCISE_TYPE, SQL_DATETIME, 0, 11127, 0, 0, 0, 0, 0, 0},
        {false, SQL_DESC_TYPE, SQL_NUMERIC, 0, 0, 2, 2, 0, 32, 0, 0},
        {false, SQL_DESC_TYPE, SQL_FLOAT, 0, 0, 6, 6, 0, 15, 0, 0},
        {false, SQL_DESC_CONCISE_TYPE, SQL_TYPE_TIMESTAMP, 0, 0, 93, 9, 3, 6, 0, 0},
        {false, SQL_DESC_CONCISE_TYPE, SQL_TYPE_DATE, 0, 0, 91, 9, 1, 0, 0, 0},
        {false, SQL_DESC_TYPE, SQL_INTERVAL, 3, 0, 103, 10, 3, 0, 0, 2},
        {false, SQL_DESC_TYPE, SQL_INTERVAL, 6, 0, 106, 10, 6, 6, 0, 2},
        {false, SQL_DESC_TYPE, SQL_INTERVAL, 13, 0, 113, 10, 13, 6, 0, 2},
        {false, SQL_DESC_TYPE, SQL_INTERVAL, 0, 11127, 0, 0, 0, 0, 0, 0},
        {false, SQL_DESC_CONCISE_TYPE, SQL_INTERVAL_YEAR_TO_MONTH, 0, 0, 107, 10, 7, 0, 0, 2},
        {false, SQL_DESC_CONCISE_TYPE, SQL_WVARCHAR, 0, 0, -9, -9, 0, 0, 0, 0},
        {false, SQL_DESC_CONCISE_TYPE, -111, 0, 11073, 0, 0, 0, 0, 0, 0},
    };
    int n = 0;
    for (const type_case &c : cases) {
        cli_desc *d = c.app ? &f.stmt.ard : &f.stmt.ipd;
        // Every case has a record of its own, numbered from 1, so that nothing set by an earlier
        // case is left in it. The numbering runs through both descriptors, which leaves gaps in
        // each.
        const SQLSMALLINT rec = static_cast<SQLSMALLINT>(++n);
        if (rec > d->count)
            d->count = rec;
        // The growth must come before the direct write to the record, as the initial array ends at
        // index 4 and there are more cases than that.
        cli_desc_grow(d, rec, &f.warn);
        // The code goes straight into the record because the rule under test is how a new type
        // deals with the code it finds there.
        d->recs[rec].dt_code = c.code_before;
        const SQLRETURN rc = cli_desc_set_field(d, rec, c.field, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(c.value)),
                                                0, &f.warn);
        const std::string what = "case " + std::to_string(n);
        if (c.error != 0) {
            EXPECT_EQ(rc, SQL_ERROR) << what;
            EXPECT_EQ(desc_stmt::last_error(d), c.error) << what;
            continue;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << what;
        // The reference is taken after the calls that can move the array.
        const cli_descrec &r = d->recs[rec];
        EXPECT_EQ(r.concise_type, c.concise) << what;
        EXPECT_EQ(r.type, c.type) << what;
        EXPECT_EQ(r.dt_code, c.code) << what;
        EXPECT_EQ(r.precision, c.precision) << what;
        EXPECT_EQ(r.scale, c.scale) << what;
        EXPECT_EQ(r.dt_precision, c.dt_precision) << what;
        EXPECT_EQ(r.paired_type, SQL_C_DEFAULT) << what;
    }
    // This reads the state of the newest IPD error, which belongs to the last case of the table,
    // type -111 with 11073. A case added after it on the IPD would change what is checked here.
    EXPECT_EQ(desc_stmt::last_state(&f.stmt.ipd), "HY092");
}

TEST(DescTypes, CharacterDefaultsAndRecords)
{
    desc_stmt f;
    cli_desc &ipd = f.stmt.ipd;
    ASSERT_EQ(cli_desc_set_field(&ipd, 1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_VARCHAR), 0, &f.warn), 0);
    // A character type without a given length gets length 1.
    EXPECT_EQ(ipd.recs[1].length, 1);
    // SQLSetDescRec keeps the values it is given over the type's defaults.
    SQLLEN len = 0, ind = 0;
    char data[8];
    // The type is applied first and the values given by the caller after it. In the other order
    // the defaults of the type would replace the precision 12 and scale 3.
    ASSERT_EQ(cli_desc_set_rec(&ipd, 2, SQL_DECIMAL, 0, 9, 12, 3, data, &len, &ind, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(ipd.recs[2].precision, 12);
    EXPECT_EQ(ipd.recs[2].scale, 3);
    EXPECT_EQ(ipd.recs[2].octet_length, 9);
    EXPECT_EQ(ipd.recs[2].data_ptr, data);
    EXPECT_EQ(ipd.count, 2);
    EXPECT_EQ(cli_desc_set_rec(&f.stmt.ird, 1, SQL_CHAR, 0, 1, 0, 0, nullptr, nullptr, nullptr, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.ird), 11122);
    EXPECT_EQ(cli_desc_set_rec(&f.stmt.apd, 0, SQL_C_CHAR, 0, 1, 0, 0, nullptr, nullptr, nullptr, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.apd), 11103);
    // An application record whose type and code disagree is refused when read.
    f.stmt.ard.count = 1;
    // The fields are written directly, since the setting calls would refuse this pair. Code 7 is
    // an interval code and has no meaning for SQL_DATETIME, whose codes are 1 to 3.
    f.stmt.ard.recs[1].type = SQL_DATETIME;
    f.stmt.ard.recs[1].dt_code = 7;
    SQLSMALLINT v = 0;
    // Even a read of the type field alone fails, so the consistency check covers the record and
    // not just the value asked for.
    EXPECT_EQ(cli_desc_get_field(&f.stmt.ard, 1, SQL_DESC_TYPE, &v, 0, nullptr, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.ard), 11127);
    EXPECT_EQ(desc_stmt::last_state(&f.stmt.ard), "HY021");
}

TEST(DescTypes, OdbcTwoApplicationsSeeTheirDateCodes)
{
    for (SQLINTEGER version : {SQL_OV_ODBC2, SQL_OV_ODBC3}) {
        // The version belongs to the environment and is set before the connection is made, so each
        // round needs a new fixture.
        desc_stmt f(version);
        cli_desc &ird = f.stmt.ird;
        // The worker fills the record directly, because setting a field through cli_desc_set_field
        // is refused on an IRD.
        ASSERT_EQ(cli_descrec_set_type(&ird.h, &ird, 1, SQL_TYPE_TIMESTAMP, -1, &f.warn), SQL_SUCCESS);
        ird.count = 1;
        SQLSMALLINT concise = 0, type = 0;
        EXPECT_EQ(cli_desc_get_field(&ird, 1, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr, &f.warn), SQL_SUCCESS);
        EXPECT_EQ(cli_desc_get_rec(&ird, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &f.warn),
                  SQL_SUCCESS);
        // Both rounds set the same type, SQL_TYPE_TIMESTAMP. The reported code depends on the
        // version: 11 is the timestamp code of ODBC 2 and 93 that of ODBC 3.
        EXPECT_EQ(concise, version == SQL_OV_ODBC2 ? 11 : 93);
    }
}

TEST(DescCopy, AcrossKindsAndBack)
{
    desc_stmt f;
    cli_desc &ird = f.stmt.ird;
    const SQLSMALLINT sqltypes[] = {SQL_INTEGER, SQL_VARCHAR, SQL_TYPE_TIMESTAMP, SQL_DECIMAL, SQL_DOUBLE};
    SQLSMALLINT n = 0;
    for (SQLSMALLINT t : sqltypes) {
        ++n;
        ASSERT_EQ(cli_descrec_set_type(&ird.h, &ird, n, t, -1, &f.warn), SQL_SUCCESS) << t;
    }
    ird.count = n;
    // These values differ from the defaults of a decimal type, so that after the copy it can be
    // told whether they were carried over.
    ird.recs[4].precision = 16;
    ird.recs[4].scale = 2;
    SQLHDESC ard_h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, f.dbc_handle, &ard_h), SQL_SUCCESS);
    auto *ard = static_cast<cli_desc *>(ard_h);
    // The entry point does not accept a descriptor of the fixture's statement. The copies below
    // that involve one therefore go to the worker cli_desc_copy, which takes the descriptors
    // themselves.
    ASSERT_EQ(SQLCopyDesc(&ird, ard_h), SQL_INVALID_HANDLE) << "an implicit descriptor of a hand-made statement";
    ASSERT_EQ(cli_desc_copy(&ird, ard, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(ard->count, n);
    const SQLSMALLINT ctypes[] = {SQL_C_SLONG, SQL_C_CHAR, SQL_C_TYPE_TIMESTAMP, SQL_C_CHAR, SQL_C_DOUBLE};
    for (SQLSMALLINT i = 1; i <= n; ++i) {
        int16_t expect = 0;
        // An application descriptor holds C types, so a copy from an IRD turns each SQL type into
        // its default C type. The expected value comes from the driver's own mapping.
        ASSERT_EQ(cli_default_ctype(&ird.h, &expect, sqltypes[i - 1], &f.warn), SQL_SUCCESS);
        EXPECT_EQ(ard->recs[i].concise_type, expect) << i;
        (void)ctypes;
    }
    EXPECT_EQ(ard->recs[4].precision, 16) << "copied values stay over the type's defaults";
    EXPECT_EQ(ard->recs[4].scale, 2);
    // The way back must give the original SQL types, and the C type is not enough for that: in
    // ODBC both SQL_VARCHAR and SQL_DECIMAL default to SQL_C_CHAR. Once the record is in the IPD
    // its paired_type is back at SQL_C_DEFAULT.
    ASSERT_EQ(cli_desc_copy(ard, &f.stmt.ipd, &f.warn), SQL_SUCCESS);
    for (SQLSMALLINT i = 1; i <= n; ++i) {
        EXPECT_EQ(f.stmt.ipd.recs[i].concise_type, sqltypes[i - 1]) << i;
        EXPECT_EQ(f.stmt.ipd.recs[i].paired_type, SQL_C_DEFAULT) << i;
    }

    // Into an IRD: refused, nothing changed.
    const cli_descrec before = ird.recs[2];
    const int16_t count = ird.count;
    // The source now has a count of 1 and the IRD one of 5, so a copy that wrote the header before
    // checking the target would be noticed.
    EXPECT_EQ(SQLSetDescField(ard_h, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    EXPECT_EQ(cli_desc_copy(ard, &ird, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&ird), 11122);
    EXPECT_EQ(ird.count, count);
    EXPECT_EQ(std::memcmp(&before, &ird.recs[2], sizeof before), 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, ard_h), SQL_SUCCESS);
}

TEST(DescCopy, AppliedBindOffsetIsNotCopied)
{
    desc_stmt f;
    cli_desc &ard = f.stmt.ard;
    char buf[64];
    SQLLEN len = 0;
    SQLLEN offset = 16;
    ASSERT_EQ(cli_desc_set_rec(&ard, 1, SQL_C_CHAR, 0, 8, 0, 0, buf, &len, &len, &f.warn), SQL_SUCCESS);
    ard.bind_offset_ptr = &offset;
    // The offset is added to the pointers in the record itself, so data_ptr is now buf + 16 until
    // it is taken off again.
    cli_descrec_offset_on(&ard, &ard.recs[1]);
    ASSERT_EQ(ard.recs[1].data_ptr, buf + 16);
    SQLHDESC copy_h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, f.dbc_handle, &copy_h), SQL_SUCCESS);
    auto *copy = static_cast<cli_desc *>(copy_h);
    // The copy is made while the offset is on, and must hold the pointers as they were bound. If
    // it took buf + 16 together with the offset pointer, applying the offset to the copy would
    // give buf + 32.
    ASSERT_EQ(cli_desc_copy(&ard, copy, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(copy->recs[1].data_ptr, buf);
    EXPECT_EQ(copy->recs[1].octet_length_ptr, &len);
    EXPECT_EQ(copy->recs[1].offset_nesting, 0);
    EXPECT_EQ(copy->bind_offset_ptr, &offset) << "the header is copied";
    // Each offset_on is paired with an offset_off, which offset_nesting keeps track of.
    cli_descrec_offset_off(&ard.recs[1]);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, copy_h), SQL_SUCCESS);
}

TEST(DescExplicit, AllocationAssociationAndFree)
{
    desc_stmt f;
    // The fixture's destructor knows nothing of this statement, so the test has to drop it by
    // itself, before the connection is freed.
    cli_stmt second{};
    f.init_stmt(second);
    // Without a place for the new handle there is no descriptor to report on, so the error is
    // posted on the connection.
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, f.dbc_handle, nullptr), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(f.dbc_handle), 11118);
    SQLHDESC h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, f.dbc_handle, &h), SQL_SUCCESS);
    auto *d = static_cast<cli_desc *>(h);
    EXPECT_EQ(d->h.state, CLI_DESC_EXPLICIT);
    EXPECT_EQ(d->capacity, 5);
    EXPECT_EQ(d->array_size, 1);
    SQLSMALLINT alloc = 0;
    EXPECT_EQ(SQLGetDescField(h, 0, SQL_DESC_ALLOC_TYPE, &alloc, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(alloc, SQL_DESC_ALLOC_USER);
    EXPECT_EQ(cli_desc_get_field(&f.stmt.ard, 0, SQL_DESC_ALLOC_TYPE, &alloc, 0, nullptr, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(alloc, SQL_DESC_ALLOC_AUTO);

    ASSERT_EQ(cli_desc_attach(&f.stmt, d, SQL_ATTR_APP_ROW_DESC, &f.warn), SQL_SUCCESS);
    ASSERT_EQ(cli_desc_attach(&second, d, SQL_ATTR_APP_ROW_DESC, &f.warn), SQL_SUCCESS);
    // One explicit descriptor can serve several statements, and both roles of the same statement.
    // Here it is the ARD of two statements and the APD of the second.
    ASSERT_EQ(cli_desc_attach(&second, d, SQL_ATTR_APP_PARAM_DESC, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(f.stmt.cur_ard, d);
    EXPECT_EQ(second.cur_apd, d);
    // Implementation descriptors cannot be replaced, so this attribute is refused.
    EXPECT_EQ(cli_desc_attach(&f.stmt, d, SQL_ATTR_IMP_ROW_DESC, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt), 11120);
    // The first statement has the descriptor as its ARD but not as its APD, and it can be detached
    // just from a role it has.
    EXPECT_EQ(cli_desc_detach(&f.stmt, d, SQL_ATTR_APP_PARAM_DESC, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt), 11120);

    // A binding change on the explicit descriptor marks the statements' IRD records.
    f.stmt.ird.recs[1].conv_ready = 1;
    second.ird.recs[1].conv_ready = 1;
    second.ipd.recs[1].conv_ready = 1;
    char buf[4];
    // The change has to reach all users of the descriptor by role: as an ARD it clears the IRD
    // marks of both statements, and as the APD of the second statement it clears the mark in that
    // statement's IPD.
    ASSERT_EQ(SQLSetDescField(h, 1, SQL_DESC_DATA_PTR, buf, 0), SQL_SUCCESS);
    EXPECT_EQ(f.stmt.ird.recs[1].conv_ready, 0);
    EXPECT_EQ(second.ird.recs[1].conv_ready, 0);
    EXPECT_EQ(second.ipd.recs[1].conv_ready, 0);

    // Implicit descriptors cannot be freed.
    EXPECT_EQ(cli_desc_free(&f.stmt.apd, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt.apd), 11123);
    EXPECT_EQ(desc_stmt::last_state(&f.stmt.apd), "HY017");

    // Freeing it sends every statement back to its own descriptors.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, h), SQL_SUCCESS);
    EXPECT_EQ(f.stmt.cur_ard, &f.stmt.ard);
    EXPECT_EQ(second.cur_ard, &second.ard);
    EXPECT_EQ(second.cur_apd, &second.apd);
    // The freed handle is still passed in and must be recognised as stale, both by a read and by a
    // second free.
    EXPECT_EQ(SQLGetDescField(h, 0, SQL_DESC_ALLOC_TYPE, &alloc, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, h), SQL_INVALID_HANDLE);

    // The slot is used again, clean.
    SQLHDESC again = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, f.dbc_handle, &again), SQL_SUCCESS);
    // The same address comes back, so whatever was left from the first use would show. Record 1
    // had its data pointer set to buf above and must now be null again, with the count at 0.
    EXPECT_EQ(again, h);
    EXPECT_EQ(static_cast<cli_desc *>(again)->count, 0);
    EXPECT_EQ(static_cast<cli_desc *>(again)->recs[1].data_ptr, nullptr);
    desc_stmt::drop_stmt(second);
    // The connection's free takes the descriptor with it.
}

TEST(DescExplicit, ConnectionFreeTakesItsDescriptors)
{
    SQLHANDLE env = nullptr, dbc = nullptr;
    // The handles are allocated here and not by desc_stmt, whose destructor expects to free the
    // connection itself.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    SQLHDESC a = nullptr, b = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &a), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &b), SQL_SUCCESS);
    // Record 30 is far beyond the initial five, so the connection's free also meets a descriptor
    // whose record array has grown.
    ASSERT_EQ(SQLSetDescField(b, 30, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(4), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    SQLSMALLINT v = 0;
    EXPECT_EQ(SQLGetDescField(a, 0, SQL_DESC_COUNT, &v, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLGetDescField(b, 0, SQL_DESC_COUNT, &v, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(DescText, NamesAndLengthUnits)
{
    desc_stmt f;
    cli_desc &ird = f.stmt.ird;
    ird.count = 1;
    // The one name set here also answers for SQL_DESC_BASE_COLUMN_NAME or SQL_DESC_LABEL below,
    // according to the build.
    ird.recs[1].column_name = "customer_num";
    ird.recs[1].table_name = nullptr;
    const std::string name = "customer_num";
    // The workers leave a warning in the flag: the entry points turn it into the code.
    auto code = [&f](SQLRETURN rc) {
        const bool warned = f.warn != 0;
        // The flag is cleared after each use, or the warning of one call would be counted for the
        // next.
        f.warn = 0;
        return rc == SQL_SUCCESS && warned ? SQLRETURN(SQL_SUCCESS_WITH_INFO) : rc;
    };
#if defined(CLI_WIDE)
    SQLWCHAR wbuf[32];
    SQLINTEGER len = 0;
    // The wide form counts bytes, or characters under text-interface marker 1.
    for (int32_t marker : {2, 3, 1}) {
        f.dbc()->text_marker = marker;
        ASSERT_EQ(cli_desc_get_field(&ird, 1, SQL_DESC_NAME, wbuf, sizeof wbuf, &len, &f.warn), SQL_SUCCESS);
        // The name has 12 characters of two bytes each, so the length is 24 in bytes and 12 in
        // characters. The terminator is not counted.
        EXPECT_EQ(len, marker == 1 ? 12 : 24) << marker;
        EXPECT_EQ(wbuf[0], 'c');
        EXPECT_EQ(wbuf[12], 0);
    }
    f.dbc()->text_marker = 2;
    // A buffer of 10 bytes holds 4 characters and the terminator.
    ASSERT_EQ(code(cli_desc_get_field(&ird, 1, SQL_DESC_BASE_COLUMN_NAME, wbuf, 10, &len, &f.warn)), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(wbuf[3], 't');
    EXPECT_EQ(wbuf[4], 0);
    // The length is that of the whole name, not of the part that fitted, so that the caller can
    // tell how large a buffer is needed.
    EXPECT_EQ(len, 24);
    EXPECT_EQ(desc_stmt::last_state(&ird), "01004");
    SQLSMALLINT nlen = 0;
    // cli_desc_get_rec counts in characters where cli_desc_get_field counts in bytes: a size of 5
    // leaves room for 4 characters and the terminator, and the length is 12.
    ASSERT_EQ(code(cli_desc_get_rec(&ird, 1, wbuf, 5, &nlen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &f.warn)), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(nlen, 12);
    EXPECT_EQ(wbuf[4], 0);
    ASSERT_EQ(code(cli_desc_get_rec(&ird, 1, wbuf, 0, &nlen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &f.warn)), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(desc_stmt::last_error(&ird), 11003);
#else
    char buf[32];
    SQLINTEGER len = 0;
    ASSERT_EQ(cli_desc_get_field(&ird, 1, SQL_DESC_NAME, buf, sizeof buf, &len, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(std::string(buf), name);
    EXPECT_EQ(len, 12);
    // Five bytes hold "cust" and the terminator, while the length still gives the full 12.
    ASSERT_EQ(code(cli_desc_get_field(&ird, 1, SQL_DESC_LABEL, buf, 5, &len, &f.warn)), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(buf), "cust");
    EXPECT_EQ(len, 12);
    SQLSMALLINT nlen = 0;
    ASSERT_EQ(cli_desc_get_rec(&ird, 1, reinterpret_cast<SQLCHAR *>(buf), 32, &nlen, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, &f.warn),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(buf), name);
#endif
    SQLINTEGER dummy = 0;
    // A negative buffer length is refused even though the buffer pointer is null.
    EXPECT_EQ(cli_desc_get_field(&ird, 1, SQL_DESC_NAME, nullptr, -1, &dummy, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&ird), 11071);
}

TEST(DescText, CopiesCutAndReport)
{
    desc_stmt f;
    cli_handle *h = &f.dbc()->h;
    char buf[8];
    int32_t len = 0;
    EXPECT_EQ(cli_copy_str_out(h, "abcdef", buf, 8, &len, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(len, 6);
    f.warn = 0;
    // Eight characters and a terminator need 9 bytes, so 7 characters are kept. The function
    // itself still returns SQL_SUCCESS and reports the cut through the warning flag, with the full
    // length of 8.
    EXPECT_EQ(cli_copy_str_out(h, "abcdefgh", buf, 8, &len, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(f.warn, 1);
    EXPECT_EQ(std::string(buf), "abcdefg");
    EXPECT_EQ(len, 8);
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(cli_copy_str_out(h, "abc", buf, 0, &len, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(buf[0], 'x') << "nothing stored in a buffer of 0";
    // A null source counts as an empty text of length 0, and a null target is accepted even with a
    // size above 0.
    EXPECT_EQ(cli_copy_str_out(h, nullptr, nullptr, 4, &len, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(cli_copy_str_out(h, "abc", buf, -1, &len, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(h), 11071);
}

#if defined(CLI_WIDE)
TEST(DescText, NarrowReturnOfTheWideDriver)
{
    desc_stmt f;
    SQLHDESC h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, f.dbc_handle, &h), SQL_SUCCESS);
    auto *d = static_cast<cli_desc *>(h);
    // The IPD's name is readable; an explicit descriptor reads no names, so the test uses
    // the narrow return over the worker of an IPD record.
    cli_desc &ipd = f.stmt.ipd;
    ipd.count = 1;
    ipd.recs[1].column_name = "Größe";   // UTF-8 without a translation library
    // The name has 5 characters but 7 bytes, as two of them take two bytes each. A buffer of 5 has
    // room for 4 bytes and the terminator, which is exactly "Grö". When the text is cut the
    // expected length is 5, not 7, whatever the size of the buffer.
    const struct {
        int32_t buflen;
        SQLRETURN rc;
        const char *text;
        int32_t length;
    } cases[] = {
        {32, SQL_SUCCESS, "Größe", 7},
        {5, SQL_SUCCESS_WITH_INFO, "Grö", 5},
        {1, SQL_SUCCESS_WITH_INFO, "", 5},
    };
    for (const auto &c : cases) {
        // The callback and the narrow return share this flag, and it starts at 0 for each case.
        int32_t warn = 0;
        char out[32];
        std::memset(out, '#', sizeof out);
        // Neither the -1 nor the '#' filling is an expected result, so an output that was left
        // untouched fails the checks.
        int32_t len = -1;
        SQLRETURN rc = cli_narrow_text_return(
            &ipd.h, f.dbc(), out, c.buflen, &len, true,
            [&](SQLWCHAR *wbuf, int32_t wlen, int32_t *reported) {
                // The callback fills the wide buffer it is handed and passes on both the length
                // and the return code of the worker. The conversion to narrow text is done by
                // cli_narrow_text_return.
                SQLINTEGER n = 0;
                const SQLRETURN r = cli_desc_get_field(&ipd, 1, SQL_DESC_NAME, wbuf, wlen, &n, &warn);
                *reported = n;
                return r;
            },
            &warn);
        // The entry points turn the warning flag into the return code; here the worker is called
        // without one, so the test does it.
        if (rc == SQL_SUCCESS && warn != 0)
            rc = SQL_SUCCESS_WITH_INFO;
        EXPECT_EQ(rc, c.rc) << c.buflen;
        EXPECT_EQ(std::string(out), c.text) << c.buflen;
        EXPECT_EQ(len, c.length) << c.buflen;
    }
    // Non-text fields of the narrow entry point pass straight to the wide form.
    SQLSMALLINT count = -1;
    SQLINTEGER len = 0;
    EXPECT_EQ(SQLGetDescField(h, 0, SQL_DESC_COUNT, &count, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
    // For a field that is not text the length is the width of the value, 2 bytes for the count.
    EXPECT_EQ(len, 2);
    (void)d;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, h), SQL_SUCCESS);
}
#endif

} // namespace
