// DECIMAL and MONEY values: texts and their reading, conversions with their ranges,
// comparisons through doubles, and the data operations with the NULL form.
#include "cxx_fixture.h"

#include "decimal.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"
#include "zq_langinfo.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using dc_maker = ITValue *(*)(ITMVDesc *);

// A decimal or money value made by a factory, held with its ITConversions and ITDatum interfaces.
// The connection and type are members because the descriptor passes their addresses; they are
// destroyed only after the destructor body has released the value.
struct dc_value {
    ITConnection conn;
    ITTypeInfo type;
    ITValue *value = nullptr;
    ITConversions *conv = nullptr;
    ITDatum *datum = nullptr;
    dc_value(dc_maker make, const char *type_name, const char *text)
        : type(conn, ITString(type_name), 22, 16, 2, 0, 0, nullptr)
    {
        // A null text stands for a NULL value: the conversion is skipped, and the descriptor
        // carries the NULL kind with no data pointer.
        dec_t d{};
        const bool null = text == nullptr;
        if (!null) {
            EXPECT_EQ(deccvasc(text, static_cast<int32_t>(std::strlen(text)), &d), 0) << text;
        }
        // The datum is a local of this constructor, yet the tests read the value after it returns,
        // so they depend on the value holding its own copy.
        ITMVDesc desc{22, &conn, null ? TQ_VALUE_NULL : TQ_VALUE_NORMAL, null ? nullptr : &d, &type, nullptr, nullptr};
        value = make(&desc);
        void *p = nullptr;
        EXPECT_EQ(value->QueryInterface(ITConversionsIID, &p), 0);
        conv = static_cast<ITConversions *>(p);
        EXPECT_EQ(value->QueryInterface(ITDatumIID, &p), 0);
        datum = static_cast<ITDatum *>(p);
    }
    ~dc_value()
    {
        // Both interface references must go before the value's own. Only then can the last Release
        // return 0, so a reference leaked during a test shows up here.
        conv->Release();
        datum->Release();
        EXPECT_EQ(value->Release(), 0u);
    }
    dc_value(const dc_value &) = delete;
    dc_value &operator=(const dc_value &) = delete;
    // "(null)" means that Printable gave a NULL string, which differs from the "null" that a NULL
    // value prints.
    std::string text() const
    {
        const ITString &t = value->Printable();
        return t.IsNull() ? "(null)" : t.Data();
    }
};

// The caller owns the result and must delete it, since the reference check runs in the destructor.
dc_value *dc_num(const char *text)
{
    return new dc_value(&ITNumericValImpl::MakeValue, "decimal", text);
}

template <typename T> std::string dc_to(dc_value &v)
{
    return cxx_test::converted<T>(v.conv);
}

TEST(DecimalValues, TextsAndConversions)
{
    // One value goes through all the steps up to its delete, so each expectation depends on the
    // last change that succeeded.
    dc_value *v = dc_num("40000");
    // The routine interface's text of a decimal.
    EXPECT_EQ(v->text(), "40000.0");
    // int takes 32 bits; only short keeps 16.
    EXPECT_EQ(dc_to<int>(*v), "40000");
    EXPECT_EQ(dc_to<long>(*v), "40000");
    // 40000 is above 32767, the largest 16-bit signed value.
    EXPECT_EQ(dc_to<short>(*v), "refused");
    // The six decimals come from std::to_string, not from the decimal.
    EXPECT_EQ(dc_to<double>(*v), "40000.000000");
    EXPECT_EQ(dc_to<ITString>(*v), "40000.0");
    // 2 to the power 40 is 1099511627776, which fits a 64-bit long but not a 32-bit int, so the
    // int conversion below is refused.
    ASSERT_EQ(v->conv->ConvertFrom(1L << 40), 1);
    EXPECT_EQ(v->text(), "1099511627776.0");
    EXPECT_EQ(dc_to<long>(*v), "1099511627776");
    EXPECT_EQ(dc_to<ITInt8>(*v), "1099511627776");
    EXPECT_EQ(dc_to<int>(*v), "refused");
    // A NaN, and text that is no number, leave the value.
    EXPECT_EQ(v->conv->ConvertFrom(std::numeric_limits<long double>::quiet_NaN()), 0);
    EXPECT_EQ(v->value->FromPrintable(ITString("12x")), 0);
    EXPECT_EQ(v->text(), "1099511627776.0");
    ASSERT_EQ(v->value->FromPrintable(ITString("-123.45")), 1);
    EXPECT_EQ(v->text(), "-123.45");
    // The fraction is dropped without refusing the conversion; rounding down would have given
    // -124.
    EXPECT_EQ(dc_to<short>(*v), "-123");
    ASSERT_EQ(v->conv->ConvertFrom(static_cast<short>(7)), 1);
    EXPECT_EQ(v->text(), "7.0");
    ASSERT_EQ(v->conv->ConvertFrom(ITInt8(-5LL)), 1);
    EXPECT_EQ(v->text(), "-5.0");
    EXPECT_EQ(v->value->IsUpdated(), 1);
    delete v;

    dc_value null(&ITNumericValImpl::MakeValue, "decimal", nullptr);
    EXPECT_EQ(null.text(), "null");
    EXPECT_EQ(dc_to<double>(null), "refused");
    // A NULL refuses even the string conversion, although Printable gives "null" for it.
    EXPECT_EQ(dc_to<ITString>(null), "refused");
}

TEST(DecimalValues, ComparisonsThroughDoubles)
{
    // These differ by 1e-17, while neighbouring doubles just above 1 are about 2.2e-16 apart. Both
    // become 1.0, so they compare equal and neither is less.
    dc_value *a = dc_num("1.00000000000000001");
    dc_value *b = dc_num("1.00000000000000002");
    dc_value *twelve = dc_num("12");
    dc_value *null = new dc_value(&ITNumericValImpl::MakeValue, "decimal", nullptr);
    ITConnection c;
    ITTypeInfo int_type(c, ITString("integer"), 4, 10, 0, 0, 1, nullptr);
    int32_t i = 12;
    ITMVDesc d{4, &c, TQ_VALUE_NORMAL, &i, &int_type, nullptr, nullptr};
    // The integer and raw values are made without a wrapper, so the test holds their references
    // itself and releases them after the loop.
    ITValue *integer = ITIntegerValImpl::MakeValue(&d);
    ITTypeInfo raw_type(c, ITString("udt"), 4, -1, -1, -1, 0, nullptr);
    ITMVDesc rd{4, &c, TQ_VALUE_NORMAL, &i, &raw_type, nullptr, nullptr};
    ITValue *raw = ITRawDataImpl::MakeValue(&rd);
    // Where one side yields no double, all three answers are 0, so a NULL decimal is not even
    // compatible with another decimal.
    const struct {
        const char *what;
        ITValue *x, *y;
        int equal, less, compatible;
    } cases[] = {
        {"differing past the 16th digit", a->value, b->value, 1, 0, 1},
        {"a decimal and an integer", twelve->value, integer, 1, 0, 1},
        {"an integer and a decimal", integer, twelve->value, 1, 0, 1},
        {"1 before 12", a->value, twelve->value, 0, 1, 1},
        // Types of other connections: compatible only when both sides have a double.
        {"NULL first", null->value, twelve->value, 0, 0, 0},
        {"NULL second", twelve->value, null->value, 0, 0, 0},
        {"a value without conversions", twelve->value, raw, 0, 0, 0},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(k.x->Equal(k.y), k.equal) << k.what;
        EXPECT_EQ(k.x->LessThan(k.y), k.less) << k.what;
        EXPECT_EQ(k.x->CompatibleType(k.y), k.compatible) << k.what;
    }
    integer->Release();
    raw->Release();
    for (dc_value *v : {a, b, twelve, null})
        delete v;
}

TEST(DecimalValues, DataOperationsAndTheNullForm)
{
    // Both factories must pass the same steps; only the C type given to rsetnull differs, as it
    // selects the null form to write.
    const struct {
        const char *what;
        dc_maker make;
        int32_t ctype;
    } kinds[] = {
        {"decimal", &ITNumericValImpl::MakeValue, CDECIMALTYPE},
        {"money", &ITMoneyValImpl::MakeValue, CMONEYTYPE},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        dc_value v(k.make, k.what, "2.5");
        EXPECT_EQ(v.datum->DataLength(), 22);
        dec_t null_form{};
        (void)rsetnull(k.ctype, &null_form);
        // The pointer and length are those of an ordinary datum here, so the NULL has to be
        // recognised from the content.
        EXPECT_EQ(v.datum->SetData(&null_form, 22, nullptr), 1);
        EXPECT_EQ(v.value->IsNull(), 1);
        EXPECT_EQ(v.text(), "null");
        dec_t three{};
        ASSERT_EQ(deccvint(3, &three), 0);
        EXPECT_EQ(v.datum->SetData(&three, 22, nullptr), 1);
        EXPECT_EQ(v.value->IsNull(), 0);
        EXPECT_EQ(dc_to<int>(v), "3");
        // A length other than 22 is refused, but a null pointer with length 0 is accepted and
        // makes the value NULL.
        EXPECT_EQ(v.datum->SetData(&three, 10, nullptr), 0);
        EXPECT_EQ(v.datum->SetData(nullptr, 0, nullptr), 1);
        EXPECT_EQ(v.value->IsNull(), 1);
    }
}

TEST(DecimalValues, MoneyTextInTheLocalesConventions)
{
    dc_value m(&ITMoneyValImpl::MakeValue, "money", "1234.5");
    const std::string text = m.text();
    // The client locale's currency sign ("$" in en_us, the baht sign of TIS-620 in th_th) and
    // two places.
    const char *currency = zq_nl_langinfo(it_locale_context(), ZQ_CRNCYSTR);
    ASSERT_NE(currency, nullptr);
    // This checks both directions: the sign must be "$" in a utf8 locale and must not be "$" in
    // any other.
    EXPECT_EQ(std::string(currency) == "$", cxx_test::utf8_locale()) << currency;
    EXPECT_EQ(text, std::string(currency) + "1234.50");
    // The value reads back its own output, currency sign included, and the double below shows that
    // the amount survived.
    ASSERT_EQ(m.value->FromPrintable(ITString(text.c_str())), 1);
    EXPECT_EQ(dc_to<double>(m), "1234.500000");
    EXPECT_EQ(m.value->FromPrintable(ITString("twelve")), 0);
    // The numeric twin prints the plain number.
    dc_value n(&ITNumericValImpl::MakeValue, "decimal", "1234.5");
    EXPECT_EQ(n.text(), "1234.5");
}

} // namespace
