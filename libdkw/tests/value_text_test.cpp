// Value text and binary conversions over the runtime: DATETIME and INTERVAL qualifiers from
// type names, round trips of each type through text and through varying-length values, and
// how failures are reported.
#include "dkw_runtime_fixture.h"

#include <cstring>

#include "zq_api.h"
#include "zq_locale.h"

namespace {

using dkw_test::dkw_runtime_fixture;
using dkw_test::seen;

// Runs the conversions of DATETIME, INTERVAL, DATE, DECIMAL and MONEY against the runtime reached
// through dkw_rt, and checks the values as well as the events they raise. Texts handed out by the
// library pass through taken, which frees them, and qualifiers with a name are looked up by
// qualifier in the runtime itself. Events gather in seen(), so a test clears it before the call
// whose report it examines. The last two tests go below the conversions, to the locale's error
// word and to the runtime's own variable objects.
class DkwValueText : public dkw_runtime_fixture {};

// A heap text of the interface as a string (freed).
std::string taken(char *text)
{
    // Copied before the free. A null result becomes "(null)", since a std::string must not be
    // built from a null pointer and the comparison then fails with a readable text.
    std::string s = text != nullptr ? text : "(null)";
    tq_free(text);
    return s;
}

// Asks the runtime to encode the units for a type code, 10 in the DATETIME cases and 14 in the
// INTERVAL one. A failed lookup is recorded but does not stop the test; if q was left at 0, the
// case table would read it as a refusal.
int32_t qualifier(int32_t code, const char *units)
{
    int32_t q = 0;
    EXPECT_EQ(dkw_rt.rtuqual(code, units, &q), 0) << units;
    return q;
}

TEST_F(DkwValueText, DatetimeQualifiersFromTypeNames)
{
    struct dt_case {
        const char *what;
        const char *text;
        const char *type_name;
        int32_t qual;           // 0: refused
        const char *back;
    };
    const dt_case cases[] = {
        {"no type name: year to second", "2024-03-05 10:11:12", nullptr, 3594, "2024-03-05 10:11:12"},
        {"year to day", "2024-03-05", "datetime year to day", qualifier(10, "year to day"), "2024-03-05"},
        {"leading blanks and upper case", "10:11", "  DATETIME hour to minute", qualifier(10, "hour to minute"),
         "10:11"},
        {"an interval name", "2024-03-05", "interval day to hour", 0, nullptr},
        {"a qualifier that is none", "2024-03-05", "datetime year to sometime", 0, nullptr},
        {"no qualifier after the name", "2024-03-05", "datetime", 0, nullptr},
        {"text that is not of the qualifier", "10:11", "datetime year to day", 0, nullptr},
    };
    for (const dt_case &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        dtime_t *dt = tq_string_to_datetime(c.text, c.type_name);
        // A refusal has to give null and also report a bad argument. The event carries no
        // connection, as the conversion is not given one.
        if (c.qual == 0) {
            EXPECT_EQ(dt, nullptr);
            // back() on an empty list is undefined, so the test stops here when nothing was
            // reported.
            ASSERT_FALSE(seen().empty());
            EXPECT_EQ(seen().back().type, TQ_EVENT_LIBRARY_ERROR);
            EXPECT_EQ(seen().back().level, TQ_LIB_BADARG);
            EXPECT_EQ(seen().back().conn, nullptr);
            continue;
        }
        ASSERT_NE(dt, nullptr);
        EXPECT_EQ(dt->dt_qual, c.qual);
        EXPECT_EQ(taken(tq_datetime_to_string(dt)), c.back);
        // The same value as a varying-length one must read as the same text. It is an object of
        // its own, released with tq_var_free, while dt goes through tq_free.
        TQ_LVARCHAR *v = tq_binary_to_datetime(dt);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(taken(tq_lvarchar_to_string(v)), c.back);
        tq_var_free(v);
        tq_free(dt);
    }
}

TEST_F(DkwValueText, IntervalsDatesDecimalsAndMoney)
{
    // INTERVAL: year to month by default, a qualifier from its name.
    intrvl_t *in = tq_string_to_interval("5-03", nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->in_qual, 1538);
    // The temporary string lives until the end of the full expression, so c_str() stays valid
    // throughout the call.
    intrvl_t *again = tq_string_to_interval(taken(tq_interval_to_string(in)).c_str(), nullptr);
    ASSERT_NE(again, nullptr);
    // Compares the whole structure, not just the visible digits: parsing the printed text must
    // rebuild the qualifier and every other byte.
    EXPECT_EQ(std::memcmp(in, again, sizeof *in), 0);
    tq_free(again);
    tq_free(in);
    in = tq_string_to_interval("3 04", "interval day to hour");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->in_qual, qualifier(14, "day to hour"));
    tq_free(in);
    // The units alone would fit, but the name belongs to the other type family, so the text is
    // refused.
    EXPECT_EQ(tq_string_to_interval("3 04", "datetime day to hour"), nullptr);

    // DATE through its text and back; text that is no date is -1.
    const int32_t day = 45000;
    // The spelling of the date is left open; only the way back to 45000 is fixed.
    const std::string text = taken(tq_date_to_string(day));
    EXPECT_EQ(tq_string_to_date(text.c_str()), day) << text;
    TQ_LVARCHAR *dv = tq_binary_to_date(day);
    EXPECT_EQ(tq_date_to_binary(dv), day);
    tq_var_free(dv);
    seen().clear();
    EXPECT_EQ(tq_string_to_date("not a date"), -1);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().level, TQ_LIB_BADARG);

    // DECIMAL: the text round trip, and a varying value holds the same text.
    dec_t *d = tq_string_to_decimal("-123.4500");
    ASSERT_NE(d, nullptr);
    const std::string dtext = taken(tq_decimal_to_string(d));
    dec_t *back = tq_string_to_decimal(dtext.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(taken(tq_decimal_to_string(back)), dtext);
    // Looks for the digits only, so the test does not depend on how the trailing zeros of
    // -123.4500 are printed.
    EXPECT_NE(dtext.find("123.45"), std::string::npos) << dtext;
    TQ_LVARCHAR *vv = tq_binary_to_decimal(d);
    ASSERT_NE(vv, nullptr);
    EXPECT_EQ(taken(tq_lvarchar_to_string(vv)), dtext);
    dec_t *from_var = tq_decimal_to_binary(vv);
    ASSERT_NE(from_var, nullptr);
    EXPECT_EQ(taken(tq_decimal_to_string(from_var)), dtext);
    tq_free(from_var);
    tq_var_free(vv);
    tq_free(back);
    tq_free(d);
    EXPECT_EQ(tq_string_to_decimal("12x"), nullptr);

    // MONEY through its own text.
    dec_t *m = tq_string_to_money("12.50");
    ASSERT_NE(m, nullptr);
    // The money text is not spelled out either; it only has to come out the same after the trip
    // through a varying value.
    const std::string mtext = taken(tq_money_to_string(m));
    TQ_LVARCHAR *mv = tq_binary_to_money(m);
    dec_t *m2 = tq_money_to_binary(mv);
    ASSERT_NE(m2, nullptr) << mtext;
    EXPECT_EQ(taken(tq_money_to_string(m2)), mtext);
    tq_free(m2);
    tq_var_free(mv);
    tq_free(m);
}

TEST_F(DkwValueText, NullArgumentsAndValuesWithoutData)
{
    struct null_case {
        const char *what;
        // Lambdas without captures convert to plain function pointers, which lets calls with
        // different argument and result types share one table.
        bool (*call)();
    };
    const null_case cases[] = {
        {"date", [] { return tq_string_to_date(nullptr) == 0; }},
        {"decimal", [] { return tq_string_to_decimal(nullptr) == nullptr; }},
        {"money", [] { return tq_string_to_money(nullptr) == nullptr; }},
        {"datetime", [] { return tq_string_to_datetime(nullptr, nullptr) == nullptr; }},
        {"interval", [] { return tq_string_to_interval(nullptr, "interval day to hour") == nullptr; }},
        {"datetime text", [] { return tq_datetime_to_string(nullptr) == nullptr; }},
        {"interval text", [] { return tq_interval_to_string(nullptr) == nullptr; }},
        {"decimal text", [] { return tq_decimal_to_string(nullptr) == nullptr; }},
        {"money text", [] { return tq_money_to_string(nullptr) == nullptr; }},
        {"binary datetime", [] { return tq_binary_to_datetime(nullptr) == nullptr; }},
        {"date value", [] { return tq_date_to_binary(nullptr) == -1; }},
    };
    // The result on null differs by function: tq_string_to_date gives 0, though it gives -1 for
    // text that is no date, and tq_date_to_binary gives -1. The event is the same for the whole
    // table.
    for (const null_case &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_TRUE(c.call());
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back().code, -7520);
        EXPECT_EQ(seen().back().level, TQ_LIB_BADARG);
    }
    // A value of size 0 has a handle but no data. The conversions return what they would for a
    // failure, yet stay silent, unlike the null pointers above.
    TQ_LVARCHAR *none = tq_new_var(0);
    seen().clear();
    EXPECT_EQ(tq_date_to_binary(none), -1);
    EXPECT_EQ(tq_datetime_to_binary(none), nullptr);
    EXPECT_EQ(tq_decimal_to_binary(none), nullptr);
    EXPECT_EQ(tq_money_to_binary(none), nullptr);
    EXPECT_TRUE(seen().empty()) << "a value without data is no error";
    tq_var_free(none);
}

// The language library's error words and the library errors they are raised as.
TEST_F(DkwValueText, LanguageLibraryErrorsAsLibraryErrors)
{
    tq_free(tq_string_to_decimal("1"));   // the client locale is loaded by then
    // lvx_env holds the address of the locale pointer, hence the cast to a pointer to pointer and
    // the single dereference.
    zq_locale *loc = *static_cast<zq_locale **>(dkw_rt.lvx_env);
    ASSERT_NE(loc, nullptr);
    // This is the address of the locale's error word, so the test can plant a value there without
    // provoking a real failure.
    int32_t *word = _zq_ext_errno(loc);
    ASSERT_NE(word, nullptr);
    // Several words share one library error: 10 and 17 both give -7402, 12 and 58 both give -7412.
    // The word 0 is still reported, as -7400, just like 9.
    const struct {
        int32_t word;
        long raised;
    } cases[] = {{2, -7520}, {3, -208}, {10, -7402}, {17, -7402}, {12, -7412},
                 {58, -7412}, {55, -7411}, {9, -7400}, {0, -7400}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        seen().clear();
        *word = c.word;
        report_lvx_error();
        // Exactly one event, which also makes the seen()[0] accesses below valid.
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, c.raised);
        EXPECT_EQ(seen()[0].level, TQ_LIB_BADARG);
        EXPECT_EQ(seen()[0].conn, nullptr);
    }
    *word = 0;
}

// A varying value crosses to the runtime's variable object and back with its bytes.
TEST_F(DkwValueText, VaryingValuesToAndFromTheRuntimesObjects)
{
    TQ_LVARCHAR *v = tq_string_to_lvarchar("opaque bytes");
    // Both settings of the flag are tried on the same v, so the first crossing must leave it
    // usable for the second.
    for (int32_t text : {0, 1}) {
        SCOPED_TRACE(text);
        vlm_Varlena *obj = vlm_vardata_to_sqli(v, text);
        ASSERT_NE(obj, nullptr);
        TQ_LVARCHAR *back = vlm_vardata_from_sqli(obj, text);
        ASSERT_NE(back, nullptr);
        // Without the flag the length is exact: "opaque bytes" is 12 bytes and 12 come back.
        if (text == 0) {
            EXPECT_EQ(tq_get_varlen(back), 12);
            EXPECT_EQ(std::string(tq_get_vardata(back), 12), "opaque bytes");
        } else {
            // With the flag, the object's own length counts one byte more than the value that
            // comes back.
            EXPECT_EQ(tq_get_varlen(back), dkw_rt.vlm_var_getlen(&obj) - 1);
        }
        tq_var_free(back);
        // Released in two steps: the runtime's dealloc works through the handle's address and must
        // come first, then the block itself is freed.
        dkw_rt.vlm_var_dealloc(&obj);
        std::free(obj);
    }
    tq_var_free(v);
}

} // namespace
