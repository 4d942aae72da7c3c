// The cursor text of a prepared statement (its "for update" or "for read only" clause), and
// the text of fetched built-in values, over the runtime's value types.
#include "dkw_runtime_fixture.h"

#include "zq_context.h"

#include <cfloat>
#include <climits>
#include <string>

namespace {

using dkw_test::dkw_runtime_fixture;

// Keeps the client locale safe to swap inside a test. SetUp remembers the pointer found after the
// base set-up and TearDown writes it back, so a test may assign through client_locale() and return
// early without the next one inheriting its locale.
class DkwPrepared : public dkw_runtime_fixture {
protected:
    // The runtime's client locale, replaced for one test and put back after it.
    zq_locale *&client_locale() { return *static_cast<zq_locale **>(dkw_rt.lvx_env); }
    void SetUp() override
    {
        dkw_runtime_fixture::SetUp();
        own = client_locale();
    }
    void TearDown() override
    {
        // The slot is restored before the unload, so the runtime does not point at a locale that
        // is already gone, and both happen before the base tears down. Tests that never call
        // load_utf8() leave utf8 null and skip the unload.
        client_locale() = own;
        if (utf8 != nullptr)
            zq_lc_unload(utf8);
        dkw_runtime_fixture::TearDown();
    }
    // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void load_utf8() { ASSERT_EQ(zq_lc_load(&utf8, "en_us.utf8", nullptr, nullptr), 0); }

    zq_locale *own = nullptr;
    zq_locale *utf8 = nullptr;
};

// Takes ownership of text: it is copied first, then released with tq_free. Null becomes the marker
// "(null)", because building a std::string from null is undefined and the tables need a value to
// compare.
std::string pq_taken(char *text)
{
    if (text == nullptr)
        return "(null)";
    std::string s = text;
    tq_free(text);
    return s;
}

TEST_F(DkwPrepared, CursorTextGetsItsClause)
{
    // The control value picks the clause, and stmt_type decides whether there is one: types 6 and
    // 56 give null. In the INTO TEMP rows the clause brings a blank on each side and the original
    // blank stays, hence two blanks before "for" and one before "into". In the last row "s;" grows
    // from 2 to 16 characters, so a result buffer needs 17 bytes with its terminator.
    const struct {
        const char *what;
        int32_t stmt_type;
        const char *sql;
        int32_t control;
        const char *text;   // "(null)": the text stays as it is
    } cases[] = {
        {"a blank, then for update", 0, "select a from t", 0, "select a from t for update"},
        {"read only under 0x4", 0, "select a from t", TQ_CTL_READ_ONLY, "select a from t for read only"},
        {"trailing blanks go", 2, "select a from t   ", 0, "select a from t for update"},
        {"a final semicolon is kept after the clause", 0, "select a from t ;  ", 0,
         "select a from t for update;"},
        {"a semicolon inside the text is not the final one", 0, "select ';' from t", 0,
         "select ';' from t for update"},
        {"before INTO TEMP, a blank on each side", 3, "select a from t into temp x", 0,
         "select a from t  for update into temp x"},
        {"INTO TEMP in another case, read only", 0, "select a from t INTO  Temp x with no log", TQ_CTL_READ_ONLY,
         "select a from t  for read only INTO  Temp x with no log"},
        {"FOR UPDATE already there", 0, "select a from t FOR   Update of a", 0, "(null)"},
        {"FOR READ ONLY already there", 0, "select a from t for read only", TQ_CTL_READ_ONLY, "(null)"},
        {"a word that begins with for is no clause", 0, "select format from t", 0,
         "select format from t for update"},
        {"not a SELECT", 6, "insert into t values (1)", 0, "(null)"},
        {"an EXECUTE FUNCTION", 56, "execute function f()", 0, "(null)"},
        {"the longest clause with a semicolon fits the text's room", 0, "s;", TQ_CTL_READ_ONLY,
         "s for read only;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pq_taken(modified_query(c.stmt_type, c.sql, c.control)), c.text);
    }
}

TEST_F(DkwPrepared, CursorTextKeepsMultibyteCharactersWhole)
{
    ASSERT_NO_FATAL_FAILURE(load_utf8());
    // Under this locale the bytes c3 a9 count as one character. The input ends in that character
    // and a blank, and the result must have exactly one blank before the clause.
    client_locale() = utf8;
    // The last character is a two-byte one: it is significant, and stays whole.
    EXPECT_EQ(pq_taken(modified_query(0, "select 'caf\xc3\xa9' from t\xc3\xa9 ", 0)),
              "select 'caf\xc3\xa9' from t\xc3\xa9 for update");
}

// One item of a fetch descriptor over a value.
template <typename T> sqlvar_struct pq_item(int16_t type, int32_t len, T *value)
{
    // The braces zero the members not set here. The item only borrows value, which must outlive
    // it; a null value gives an item without data.
    sqlvar_struct var{};
    var.sqltype = type;
    var.sqllen = len;
    var.sqldata = reinterpret_cast<char *>(value);
    return var;
}

TEST_F(DkwPrepared, BuiltinValuesAsText)
{
    int16_t small = SHRT_MIN;
    int32_t int4 = INT_MIN;
    // The same SQL type is read at two widths, chosen by the item's length: 4 for int32_t, 8 for
    // this long, which assumes a platform where long has 8 bytes.
    long int_host = -7;
    int32_t serial4 = 2147483647;
    // Both doubles are expected with 14 significant digits, so 5e-324 comes back as
    // 4.9406564584125e-324, the nearest subnormal rounded to that length.
    double big = -1.2345678901234e300;
    double tiny = 5e-324;
    float flo = 3.5f;
    vlm_int8_t i8{};
    ASSERT_EQ(dkw_rt.vlm_int8cvlong(-2000000000, &i8), 0);
    // The rows pack precision and scale as (8 << 8) | 2, which is 2050. With the same scale, the
    // decimal drops its last zero (-1234.5) while money is filled up to two places ($12.50).
    dec_t *dec = tq_string_to_decimal("-1234.50");
    dec_t *money = tq_string_to_money("12.5");
    ASSERT_NE(dec, nullptr);
    ASSERT_NE(money, nullptr);
    // Day 1 is 01/01/1900, so 45000 is 03/16/2023.
    int32_t day = 45000;
    // Each interval row passes the value's own in_qual as the length. The leading field is padded
    // on the left: 5 years take five columns, 3 days take three.
    intrvl_t *in = tq_string_to_interval("5-03", nullptr);
    ASSERT_NE(in, nullptr);
    intrvl_t *ds = tq_string_to_interval("3 04:05:06", "interval day to second");
    ASSERT_NE(ds, nullptr);
    char text[] = "ab  ";
    const struct {
        const char *what;
        sqlvar_struct var;
        const char *text;
    } cases[] = {
        {"SMALLINT at its lowest", pq_item(vlm_sql::SQLSMALLINT, 2, &small), "-32768"},
        {"INTEGER in a 4-byte item", pq_item(vlm_sql::SQLINT, 4, &int4), "-2147483648"},
        {"INTEGER in the runtime's own host", pq_item(vlm_sql::SQLINT, 8, &int_host), "-7"},
        {"SERIAL", pq_item(vlm_sql::SQLSERIAL, 4, &serial4), "2147483647"},
        {"FLOAT near 1e300 is longer than its display width", pq_item(vlm_sql::SQLFLOAT, 8, &big),
         "-1.2345678901234e+300"},
        {"FLOAT at the smallest subnormal", pq_item(vlm_sql::SQLFLOAT, 8, &tiny), "4.9406564584125e-324"},
        {"SMALLFLOAT widened", pq_item(vlm_sql::SQLSMALLFLOAT, 4, &flo), "3.5"},
        {"INT8", pq_item(vlm_sql::SQLINT8, 10, &i8), "-2000000000"},
        {"DECIMAL(8,2)", pq_item(vlm_sql::SQLDECIMAL, (8 << 8) | 2, dec), "-1234.5"},
        {"MONEY(8,2)", pq_item(vlm_sql::SQLMONEY, (8 << 8) | 2, money), "$12.50"},
        {"DATE", pq_item(vlm_sql::SQLDATE, 4, &day), "03/16/2023"},
        {"INTERVAL YEAR TO MONTH, narrower than the default format", pq_item(vlm_sql::SQLINTERVAL, in->in_qual, in), "    5-03"},
        {"INTERVAL DAY TO SECOND, its own text", pq_item(vlm_sql::SQLINTERVAL, ds->in_qual, ds), "  3 04:05:06"},
        {"CHAR loses its trailing blanks", pq_item(vlm_sql::SQLCHAR, 4, text), "ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The row is const, so a copy supplies an item whose address can be passed as mutable.
        sqlvar_struct var = c.var;
        EXPECT_EQ(pq_taken(vlm_builtin_to_text(&var)), c.text);
    }
    // An item without data and a missing item both give null, so there is nothing to free. The
    // template argument is spelled out because T cannot be deduced from nullptr.
    sqlvar_struct none = pq_item<int32_t>(vlm_sql::SQLINT, 4, nullptr);
    EXPECT_EQ(vlm_builtin_to_text(&none), nullptr);
    EXPECT_EQ(vlm_builtin_to_text(nullptr), nullptr);
    // The items in the table point at these values, so they are released only after the last
    // conversion.
    tq_free(dec);
    tq_free(money);
    tq_free(in);
    tq_free(ds);
}

TEST_F(DkwPrepared, BlankAfterAMultibyteCharacterIsKept)
{
    ASSERT_NO_FATAL_FAILURE(load_utf8());
    // The third row relies on the fixture's own locale being a one-byte one, where c3 and a9 are
    // two separate characters and the blank after them is trimmed.
    zq_locale *one_byte = own;
    const struct {
        const char *what;
        bool multibyte;
        // Initialising the array fills its tail with zeros, so copying all 8 bytes also copies a
        // terminator, provided a row's text has at most 7 bytes.
        char text[8];
        const char *result;
    } cases[] = {
        {"after a two-byte character", true, "x\xc3\xa9 ", "x\xc3\xa9 "},
        {"after a one-byte character", true, "xe  ", "xe"},
        {"the same bytes in a one-byte locale", false, "x\xc3\xa9 ", "x\xc3\xa9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before each conversion, since the outcome depends on the locale in force: the first
        // and third rows hold the same 4 bytes but expect 4 and 3 back.
        client_locale() = c.multibyte ? utf8 : one_byte;
        char buf[8];
        std::memcpy(buf, c.text, sizeof buf);
        sqlvar_struct var = pq_item(vlm_sql::SQLCHAR, static_cast<int32_t>(std::strlen(buf)), buf);
        EXPECT_EQ(pq_taken(vlm_builtin_to_text(&var)), c.result);
    }
}

} // namespace
