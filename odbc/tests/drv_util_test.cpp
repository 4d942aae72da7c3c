// The driver's utility routines: stepping bound buffers through arrays, reported types,
// column flags, parameter counts, identifier limits, float modes, text lengths, catalog
// name folding and the open flags of server-requested files.
#include "desc/desc_fields.h"
#include "desc_fixture.h"
#include "platform/crt.h"
#include "util/drv_util.h"

#include "core/lvx_env.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One way of binding a parameter and how far each of its pointers should move for one row.
// Column-wise, the data moves by its own buffer size and the lengths by one SQLLEN; row-wise, all
// three move by the row size, whatever the buffer length.
struct step_case {
    const char *what;
    int32_t bind_type;      // 0 column-wise
    int16_t ctype;
    int32_t buffer_length;
    bool shared_length;     // one pointer for length and indicator
    // Bytes for one step, not for the whole run: the test multiplies them by the number of steps
    // taken.
    SQLLEN data_step, length_step, indicator_step;
};

// Binds two records, steps through three rows, compares the distances with the table, then
// restores. The expected values are pointer distances, so the buffers need no contents.
TEST(ArrayStep, StepsEachRowAndRestores)
{
    const step_case cases[] = {
        {"column-wise wide characters of 40 bytes", 0, SQL_C_WCHAR, 40, false, 40, sizeof(SQLLEN), sizeof(SQLLEN)},
        {"column-wise integers", 0, SQL_C_SLONG, 4, false, 4, sizeof(SQLLEN), sizeof(SQLLEN)},
        {"row-wise rows of 64 bytes", 64, SQL_C_CHAR, 20, false, 64, 64, 64},
        {"row-wise, one pointer for length and indicator", 64, SQL_C_CHAR, 20, true, 64, 64, 64},
    };
    for (const step_case &c : cases) {
        desc_stmt f;
        cli_desc &apd = f.stmt.apd;
        cli_desc &ipd = f.stmt.ipd;
        // Record 1 starts at offset 0 and record 2 at 2048. The longest run is two steps of 64
        // bytes, so the two ranges stay well apart.
        static char rows[4096];
        static SQLLEN lengths[64], indicators[64];
        ASSERT_EQ(cli_desc_set_rec(&apd, 1, c.ctype, 0, c.buffer_length, 0, 0, rows, lengths,
                                   c.shared_length ? lengths : indicators, &f.warn),
                  SQL_SUCCESS);
        // Record 2 is bound without length or indicator: its null pointers stay null.
        ASSERT_EQ(cli_desc_set_rec(&apd, 2, SQL_C_SLONG, 0, 4, 0, 0, rows + 2048, nullptr, nullptr, &f.warn),
                  SQL_SUCCESS);
        // The row size is written straight into the descriptor and has to be there before the
        // first step, since it decides between column-wise and row-wise distances.
        apd.bind_type = c.bind_type;
        ASSERT_EQ(cli_desc_set_rec(&ipd, 1, SQL_WVARCHAR, 0, 20, 0, 0, nullptr, nullptr, nullptr, &f.warn), 0);
        ASSERT_EQ(cli_desc_set_rec(&ipd, 2, SQL_INTEGER, 0, 4, 0, 0, nullptr, nullptr, nullptr, &f.warn), 0);
        // The call with 0 stands for the first row and leaves the pointers where they were bound;
        // each later call with 1 moves them one row. Three rows therefore make two steps: the
        // 40-byte buffer ends at offset 80, the 64-byte rows at 128.
        ASSERT_EQ(cli_array_step(&f.stmt, 0, &apd, &ipd, 0, &f.warn), SQL_SUCCESS) << c.what;
        const int rows_n = 3;
        for (int r = 1; r < rows_n; ++r)
            ASSERT_EQ(cli_array_step(&f.stmt, 1, &apd, &ipd, 0, &f.warn), SQL_SUCCESS) << c.what;
        const cli_descrec &a = apd.recs[1];
        EXPECT_EQ(static_cast<char *>(a.data_ptr) - rows, c.data_step * (rows_n - 1)) << c.what;
        EXPECT_EQ(reinterpret_cast<char *>(a.octet_length_ptr) - reinterpret_cast<char *>(lengths),
                  c.length_step * (rows_n - 1))
            << c.what;
        // With one pointer for both, the indicator was bound to the lengths and is measured from
        // there. It must move once for each row: 128 bytes after two steps, not 256.
        const char *ind_base = reinterpret_cast<char *>(c.shared_length ? lengths : indicators);
        EXPECT_EQ(reinterpret_cast<char *>(a.indicator_ptr) - ind_base, c.indicator_step * (rows_n - 1)) << c.what;
        EXPECT_EQ(apd.recs[2].octet_length_ptr, nullptr) << c.what;
        // Record 2 is a 4-byte integer, so it ends 8 bytes on when bound column-wise and 128 bytes
        // on with rows of 64.
        EXPECT_EQ(static_cast<char *>(apd.recs[2].data_ptr) - (rows + 2048),
                  (c.bind_type != 0 ? 64 : 4) * (rows_n - 1))
            << c.what;
        // After the restore the records hold the application's addresses again, so the same
        // binding can serve another execution.
        cli_bind_restore(&apd, &ipd, apd.count);
        EXPECT_EQ(apd.recs[1].data_ptr, rows) << c.what;
        EXPECT_EQ(apd.recs[1].octet_length_ptr, lengths) << c.what;
        EXPECT_EQ(apd.recs[1].indicator_ptr, c.shared_length ? lengths : indicators) << c.what;
        // The same address is read once more through the descriptor interface, which must agree
        // with the record's own field.
        SQLPOINTER p = nullptr;
        EXPECT_EQ(cli_desc_get_field(&apd, 1, SQL_DESC_DATA_PTR, &p, 0, nullptr, &f.warn), SQL_SUCCESS);
        EXPECT_EQ(p, rows) << c.what;
    }
}

// A character buffer of length 0 gives no distance to the next row. The first row needs none and
// succeeds, so the error appears only at the step to the second row.
TEST(ArrayStep, CharacterParameterNeedsABufferLength)
{
    desc_stmt f;
    char data[8];
    ASSERT_EQ(cli_desc_set_rec(&f.stmt.apd, 1, SQL_C_CHAR, 0, 0, 0, 0, data, nullptr, nullptr, &f.warn), 0);
    ASSERT_EQ(cli_desc_set_rec(&f.stmt.ipd, 1, SQL_VARCHAR, 0, 10, 0, 0, nullptr, nullptr, nullptr, &f.warn), 0);
    ASSERT_EQ(cli_array_step(&f.stmt, 0, &f.stmt.apd, &f.stmt.ipd, 0, &f.warn), SQL_SUCCESS);
    EXPECT_EQ(cli_array_step(&f.stmt, 1, &f.stmt.apd, &f.stmt.ipd, 0, &f.warn), SQL_ERROR);
    EXPECT_EQ(desc_stmt::last_error(&f.stmt), 11071);
    EXPECT_EQ(desc_stmt::last_state(&f.stmt), "HY090");
}

// The number of records stepped follows both descriptors' counts, until a deferred prepare makes
// the application's count decide alone.
TEST(ArrayStep, RecordsSteppedByDeferredPrepare)
{
    desc_stmt f;
    char data[64];
    for (SQLSMALLINT i = 1; i <= 3; ++i)
        ASSERT_EQ(cli_desc_set_rec(&f.stmt.apd, i, SQL_C_SLONG, 0, 4, 0, 0, data, nullptr, nullptr, &f.warn), 0);
    // Three records are bound on the application side but one is counted here, so the step moves
    // record 1 to data + 4 and leaves record 3 at data.
    f.stmt.ipd.count = 1;
    ASSERT_EQ(cli_array_step(&f.stmt, 0, &f.stmt.apd, &f.stmt.ipd, 0, &f.warn), 0);
    ASSERT_EQ(cli_array_step(&f.stmt, 1, &f.stmt.apd, &f.stmt.ipd, 0, &f.warn), 0);
    EXPECT_EQ(f.stmt.apd.recs[1].data_ptr, data + 4);
    EXPECT_EQ(f.stmt.apd.recs[3].data_ptr, data) << "only the records both descriptors count";
    // Both settings are switched on before the next step. Record 3, left behind by the previous
    // one, now makes its first move and lands on data + 4.
    f.stmt.deferred_prepare = 1;
    f.dbc()->settings.optofc = 1;
    ASSERT_EQ(cli_array_step(&f.stmt, 1, &f.stmt.apd, &f.stmt.ipd, 0, &f.warn), 0);
    EXPECT_EQ(f.stmt.apd.recs[3].data_ptr, data + 4) << "deferred: the application's count";
}

// In these rows ODBC 2 gets the older datetime codes and ODBC 3 keeps its own. With types_only
// set, -105 and -109 turn into the fetch type while -106 passes unchanged; with lo_automatic set,
// -103 and -102 turn into the long types.
TEST(ReportedTypes, VersionsFetchTypesAndLargeObjects)
{
    const struct {
        SQLINTEGER version;
        int16_t types_only, lo_automatic, fetch_type;
        int16_t in, out;
    } cases[] = {
        {SQL_OV_ODBC2, 0, 0, 1, SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP},
        {SQL_OV_ODBC2, 0, 0, 1, SQL_TYPE_DATE, SQL_DATE},
        {SQL_OV_ODBC2, 0, 0, 1, SQL_TYPE_TIME, SQL_TIME},
        {SQL_OV_ODBC3, 0, 0, 1, SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP},
        {SQL_OV_ODBC3, 1, 0, 1, -105, 1},
        {SQL_OV_ODBC3, 1, 0, -2, -109, -2},
        {SQL_OV_ODBC3, 1, 0, -2, -106, -106},
        {SQL_OV_ODBC3, 0, 0, -2, -105, -105},
        {SQL_OV_ODBC3, 0, 1, 1, -103, SQL_LONGVARCHAR},
        {SQL_OV_ODBC3, 0, 1, 1, -102, SQL_LONGVARBINARY},
        {SQL_OV_ODBC3, 0, 0, 1, -102, -102},
    };
    for (const auto &c : cases) {
        // The version goes in through the constructor, while the other settings are plain
        // statement fields that can be changed before the lookup.
        desc_stmt f(c.version);
        f.stmt.odbc_types_only = c.types_only;
        f.stmt.lo_automatic = c.lo_automatic;
        f.stmt.udt_fetch_type = c.fetch_type;
        EXPECT_EQ(cli_app_sqltype(&f.stmt, c.in), c.out) << c.in;
    }
    // The helper takes no statement, so it maps a datetime code whatever the version; other codes
    // such as SQL_INTEGER come back unchanged.
    EXPECT_EQ(cli_odbc2_datetime_code(SQL_TYPE_TIMESTAMP), SQL_TIMESTAMP);
    EXPECT_EQ(cli_odbc2_datetime_code(SQL_INTEGER), SQL_INTEGER);
}

// In these rows flag 1 is set when bit 0x100 is clear, and flag 2 follows 0x0800. Given 0x0800,
// bit 0x2000 adds flag 4, and 0x4000 adds flag 8 only where 0x2000 is clear. The word 0x2000 alone
// yields just flag 1.
TEST(ColumnFlags, FromTheServerTypeWord)
{
    const struct {
        int32_t word;
        int16_t flags;
    } cases[] = {
        {0x0002, 1}, {0x0102, 0}, {0x0800 | 0x2000 | 0x28, 1 | 2 | 4}, {0x0900 | 0x4000 | 0x29, 2 | 8},
        {0x0800 | 0x2000 | 0x4000, 1 | 2 | 4}, {0x2000, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli_coltype_flags(c.word), c.flags) << std::hex << c.word;
}

// An argument of 0 counts the parameters that carry input, 1 those that carry output; an
// input-output parameter belongs to both counts.
TEST(ParamCounts, ByDirection)
{
    desc_stmt f;
    const int16_t dirs[] = {SQL_PARAM_INPUT, SQL_PARAM_OUTPUT, SQL_PARAM_INPUT_OUTPUT, SQL_PARAM_INPUT, SQL_PARAM_OUTPUT};
    for (SQLSMALLINT i = 1; i <= 5; ++i) {
        // Integer descriptor fields travel in the pointer argument itself, so the direction is
        // widened to SQLLEN before the cast.
        ASSERT_EQ(cli_desc_set_field(&f.stmt.ipd, i, SQL_DESC_PARAMETER_TYPE,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(dirs[i - 1])), 0, &f.warn),
                  0);
    }
    // A count of 4 hides the fifth record: inputs are records 1, 3 and 4, outputs 2 and 3. Raising
    // it to 5 brings in the last output and makes that count 3.
    f.stmt.param_count = 4;
    EXPECT_EQ(cli_count_params(&f.stmt, 0), 3);
    EXPECT_EQ(cli_count_params(&f.stmt, 1), 2);
    f.stmt.param_count = 5;
    EXPECT_EQ(cli_count_params(&f.stmt, 1), 3);
}

// The long limit of 128 needs both the capability bit 0x200 and a recent enough version. Version
// 731 has the bit and still gets 18, with -1 to tell it from the 0 of a version 900 server without
// the bit.
TEST(ConnectionModes, NameLimitsAndFloatFormat)
{
    const struct {
        int16_t version;
        uint32_t caps;
        int16_t long_ids, limit;
    } cases[] = {
        {900, 0x200, 1, 128}, {900, 0, 0, 18}, {731, 0x200, -1, 18}, {1100, 0x600, 1, 128},
    };
    for (const auto &c : cases) {
        desc_stmt f;
        ASSERT_NE(f.dbc()->conninfo, nullptr);
        // Capabilities and version are inputs to the limits, so both must be stored before
        // cli_set_name_limits is called.
        f.dbc()->conninfo->capabilities = c.caps;
        f.dbc()->server_version = c.version;
        cli_set_name_limits(f.dbc());
        EXPECT_EQ(f.dbc()->ident_limit, c.limit) << c.version;
        EXPECT_EQ(f.dbc()->long_identifiers, c.long_ids) << c.version;
    }
    desc_stmt f;
    ASSERT_NE(f.dbc()->conninfo, nullptr);
    f.dbc()->conninfo->capabilities = 0;
    EXPECT_EQ(cli_float_format(f.dbc(), nullptr), 0);
    f.dbc()->db_decimal_floats = 1;
    // A null connection is allowed when a statement is given; the setting is then found through
    // the statement's connection.
    EXPECT_EQ(cli_float_format(nullptr, &f.stmt), 2);
    // The decimal setting is still 1 here, yet the result changes from 2 to 1: the capability bit
    // 0x400 takes precedence.
    f.dbc()->conninfo->capabilities = 0x400;
    EXPECT_EQ(cli_float_format(f.dbc(), nullptr), 1);
}

// The marker says how to read the text and its length. For marker 1 the expected values fit three
// bytes for each counted character, capped at the end of the text: 1 gives 3, while 4 would give
// 12 and stops at 6. Markers 2 and 3 take wide text at two bytes a unit, without the terminator;
// marker 0 and null text give 0.
TEST(TextLengths, ByInterfaceMarker)
{
    const char narrow[] = "abcdef";
    const SQLWCHAR wide[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(cli_wide_bytes(wide), 6);
    EXPECT_EQ(cli_text_bytes(SQL_NTS, narrow, 1), 6);
    EXPECT_EQ(cli_text_bytes(1, narrow, 1), 3);
    EXPECT_EQ(cli_text_bytes(4, narrow, 1), 6);
    EXPECT_EQ(cli_text_bytes(SQL_NTS, wide, 2), 6);
    EXPECT_EQ(cli_text_bytes(SQL_NTS, wide, 3), 6);
    EXPECT_EQ(cli_text_bytes(2, wide, 2), 4);
    EXPECT_EQ(cli_text_bytes(2, wide, 0), 0);
    EXPECT_EQ(cli_text_bytes(SQL_NTS, nullptr, 2), 0);
}

#if defined(CLI_WIDE)
TEST(TextLengths, WideTextIntoTheDataSourceCodeSet)
{
    // Without a loaded translation library the conversion reports -21003; the buffer is
    // still the caller's, terminated.
    desc_stmt f;
    const SQLWCHAR text[] = {'s', 'e', 'l', 0};
    char *out = nullptr;
    EXPECT_EQ(cli_wide_to_dsn_alloc(&out, 16, SQL_NTS, text, f.dbc(), &f.warn), -21003);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0);
    // The buffer was allocated by the conversion even though it failed, and the caller frees it.
    // The pointer keeps its old value until the next call overwrites it.
    std::free(out);
    // A capacity of 0 is refused before there is a buffer: the output becomes null and the error
    // is also posted on the connection.
    EXPECT_EQ(cli_wide_to_dsn_alloc(&out, 0, SQL_NTS, text, f.dbc(), &f.warn), -11061);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(desc_stmt::last_error(f.dbc_handle), 11061);
}
#endif

// Request bits add up: 0x25 is 0x20, 0x04 and 0x01 and yields the flags of all three. Two rows
// differ: 0x30 contains 0x20 but neither creates nor opens for writing, and 0x80 selects text mode
// in place of binary.
TEST(ServerFiles, OpenFlagsAndSize)
{
    const struct {
        int32_t request, flags;
    } cases[] = {
        {0x20, PLAT_O_CREAT | PLAT_O_WRONLY | PLAT_O_BINARY},
        {0x30, PLAT_O_BINARY},
        {0x02, PLAT_O_CREAT | PLAT_O_APPEND | PLAT_O_BINARY},
        {0x04, PLAT_O_CREAT | PLAT_O_TRUNC | PLAT_O_BINARY},
        {0x01, PLAT_O_CREAT | PLAT_O_EXCL | PLAT_O_BINARY},
        {0x80, PLAT_O_TEXT},
        {0x25, PLAT_O_CREAT | PLAT_O_WRONLY | PLAT_O_TRUNC | PLAT_O_EXCL | PLAT_O_BINARY},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli_sqfile_oflags(c.request), c.flags) << std::hex << c.request;
    EXPECT_EQ(cli_file_size(-1), -1);
    // mkstemp writes the chosen name over the X's, so this must be a writable array; unlink uses
    // the result at the end.
    char path[] = "/tmp/odbc_file_size_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    // Position 3 is neither the start nor the end of the 10 bytes, so a size lookup that left the
    // file at either one would be noticed.
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(cli_file_size(fd), 10);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3) << "the position is put back";
    close(fd);
    unlink(path);
}

// The same accented letters appear in two encodings: a capital A with diaeresis is C3 84 in UTF-8
// and C4 in CP1252, folding to C3 A4 and E4. Folding ASCII alone would leave them unchanged.
TEST(FoldName, LowerCaseByTheClientLocale)
{
    const char *build = std::getenv("KIT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const struct {
        const char *locale;
        std::string in, out;
    } cases[] = {
        {"en_US.utf8", "CustOmer_Tab", "customer_tab"},
        {"en_US.utf8", "\xC3\x84RGER\xC3\x89", "\xC3\xA4rger\xC3\xA9"},
        {"en_US.CP1252", "SysTables", "systables"},
        {"en_US.CP1252", "\xC4RGER\xC9", "\xE4rger\xE9"},
    };
    const char *saved_dir = std::getenv("VELMORTADIR");
    // The value is copied because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string old_dir = saved_dir != nullptr ? saved_dir : "";
    for (const auto &c : cases) {
        setenv("VELMORTADIR", build, 1);
        setenv("CLIENT_LOCALE", c.locale, 1);
        // Whatever an earlier case loaded is dropped after the variables are set and before the
        // new start, so each name is folded under its own locale.
        lvx_unload_all();
        ASSERT_EQ(lvx_init(), 0) << c.locale;
        desc_stmt f;
        char name[130];
        std::snprintf(name, sizeof name, "%s", c.in.c_str());
        EXPECT_EQ(cli_fold_name(f.dbc(), name, 0, &f.warn), SQL_SUCCESS) << c.locale;
        EXPECT_EQ(std::string(name), c.out) << c.locale;
    }
    unsetenv("CLIENT_LOCALE");
    if (saved_dir != nullptr)
        setenv("VELMORTADIR", old_dir.c_str(), 1);
    else
        unsetenv("VELMORTADIR");
    // Unloading after the environment is put back keeps the last case's locale from carrying over
    // into later tests.
    lvx_unload_all();
    char upper[] = "CURSOR_One";
    char *p = upper;
    // The function takes the address of the pointer but folds in place, which is why the array
    // itself is checked.
    cli_strlwr(&p);
    EXPECT_EQ(std::string(upper), "cursor_one");
}

} // namespace
