// Integer, floating and INT8 values: reading their data, text forms, conversions with their
// range rules, data operations with the NULL forms, comparisons across classes, and data
// lengths a class cannot read.
#include "cxx_fixture.h"

#include "decimal.h"

#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <climits>
#include <cstring>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

using nv_maker = ITValue *(*)(ITMVDesc *);

// A value of a class made from a datum, with its interfaces.
struct nv_value {
    // Declared before type, whose constructor takes it, and therefore destroyed after it. The
    // destructor's body releases the value while both still exist.
    ITConnection conn;
    ITTypeInfo type;
    // Stays null when the maker refuses the data, and then conv and datum are null too; tests that
    // expect a value check this first.
    ITValue *value = nullptr;
    ITConversions *conv = nullptr;
    ITDatum *datum = nullptr;
    // The data needs to live only until the constructor returns, since the helpers below pass
    // addresses of their own parameters. The length goes both into the type and into the
    // descriptor.
    nv_value(nv_maker make, const char *type_name, const void *data, long length, int kind = TQ_VALUE_NORMAL)
        : type(conn, ITString(type_name), length, -1, -1, -1, 1, nullptr)
    {
        ITMVDesc d{length, &conn, kind, const_cast<void *>(data), &type, nullptr, nullptr};
        value = make(&d);
        if (value != nullptr) {
            void *p = nullptr;
            // EXPECT is used because the ASSERT macros return from the function, which a
            // constructor does not allow.
            EXPECT_EQ(value->QueryInterface(ITConversionsIID, &p), 0);
            conv = static_cast<ITConversions *>(p);
            EXPECT_EQ(value->QueryInterface(ITDatumIID, &p), 0);
            datum = static_cast<ITDatum *>(p);
        }
    }
    ~nv_value()
    {
        // The two interfaces are released first so that the value's own Release must return 0.
        // Each test that drops an nv_value thereby also checks that its calls left no reference
        // behind.
        if (value != nullptr) {
            conv->Release();
            datum->Release();
            EXPECT_EQ(value->Release(), 0u);
        }
    }
    // A copy would release the same references a second time.
    nv_value(const nv_value &) = delete;
    nv_value &operator=(const nv_value &) = delete;
    std::string text() const
    {
        const ITString &t = value->Printable();
        // A null ITString is shown with brackets, to keep it apart from null, the text that a NULL
        // value prints.
        return t.IsNull() ? "(null)" : t.Data();
    }
};

// Passes four bytes whatever the type name, which lets a boolean be made from a number such as 7.
// The caller deletes the result.
nv_value *nv_int(int32_t v, const char *type = "integer")
{
    return new nv_value(&ITIntegerValImpl::MakeValue, type, &v, 4);
}

nv_value *nv_double(double v)
{
    return new nv_value(&ITDoubleValImpl::MakeValue, "float", &v, 8);
}

nv_value *nv_int8(long long v)
{
    // The number goes through ITInt8 to get the structure that the class reads as its datum.
    const vlm_int8_t i = static_cast<vlm_int8_t>(ITInt8(v));
    return new nv_value(&ITInt8ValImpl::MakeValue, "int8", &i, 12);
}

// A character value of the type from a varying-length value of the text.
nv_value *nv_str(const char *text, const char *type = "varchar")
{
    // The length given is that of the text, not of the varying-length structure. The structure is
    // freed as soon as the value exists, so a value still pointing into it would show in the
    // checks.
    TQ_LVARCHAR *var = tq_string_to_lvarchar(text);
    auto *v = new nv_value(&ITStringValImpl::MakeValue, type, var, static_cast<long>(std::strlen(text)));
    (void)tq_var_free(var);
    return v;
}

// Gives a conversion's result as text, or refused when ConvertTo returns 0, so that one string
// comparison covers both outcomes. An INT8 passes through long long for std::to_string, and
// doubles come with six decimals: 2.5 reads 2.500000.
template <typename T> std::string nv_to(nv_value &v)
{
    T out{};
    if (!v.conv->ConvertTo(out))
        return "refused";
    if constexpr (std::is_same_v<T, ITString>)
        return out.IsNull() ? "(null)" : out.Data();
    else if constexpr (std::is_same_v<T, ITInt8>)
        return std::to_string(static_cast<long long>(out));
    else
        return std::to_string(out);
}

// One row of the table: make builds the value, act works on it, and then the result, the text and
// the NULL flag are compared. In a refused case the text is the one from before, which shows that
// a failed call left the value alone.
struct nv_case {
    const char *what;
    // A function rather than a finished value, so each value is built inside its own trace and
    // only when its turn comes.
    std::function<nv_value *()> make;
    // What is done to the value; its result (0 or 1) is checked.
    std::function<int(nv_value &)> act;
    int result;
    // The value's text afterwards, and whether it is NULL.
    const char *text;
    int null;
};

// The cases are grouped by class: character, boolean, integer, floating, INT8. Most pairs sit on
// the two sides of a limit. For a 32-bit integer, 2147483648 is one too many and leaves 5 in
// place; for a double, 2^53 is taken while 2^53 + 1, which a double cannot hold, leaves 0.
TEST(NumberValues, EdgeCases)
{
    const nv_case cases[] = {
        // character
        {"a string of a varying value", [] { return nv_str("hello"); }, [](nv_value &) { return 1; }, 1, "hello", 0},
        {"-32768 from short makes a string NULL", [] { return nv_str("x"); },
         [](nv_value &v) { return v.conv->ConvertFrom(static_cast<short>(-32768)); }, 1, "null", 1},
        {"a string from an int", [] { return nv_str("x"); }, [](nv_value &v) { return v.conv->ConvertFrom(-5); }, 1,
         "-5", 0},
        {"a string from a long: 64 bits", [] { return nv_str("x"); },
         [](nv_value &v) { return v.conv->ConvertFrom(1L << 40); }, 1, "1099511627776", 0},
        {"a string from one third: 6 digits", [] { return nv_str("x"); },
         [](nv_value &v) { return v.conv->ConvertFrom(1.0 / 3); }, 1, "0.333333", 0},
        {"a string into int", [] { return nv_str("12"); }, [](nv_value &v) { return nv_to<int>(v) == "12"; }, 1, "12",
         0},
        {"a string with a trailing blank into int", [] { return nv_str("12 "); },
         [](nv_value &v) { return nv_to<int>(v) != "refused"; }, 0, "12 ", 0},
        {"a string with a leading blank into double", [] { return nv_str(" 2.5"); },
         [](nv_value &v) { return nv_to<double>(v) == "2.500000"; }, 1, " 2.5", 0},
        {"40000 into short from a string", [] { return nv_str("40000"); },
         [](nv_value &v) { return nv_to<short>(v) != "refused"; }, 0, "40000", 0},
        {"a string has no INT8 conversion", [] { return nv_str("12"); },
         [](nv_value &v) { return nv_to<ITInt8>(v) != "refused"; }, 0, "12", 0},
        {"the null text makes a string NULL", [] { return nv_str("x"); },
         [](nv_value &v) { return v.value->FromPrintable(ITString()); }, 1, "null", 1},
        {"a null pointer makes a string NULL", [] { return nv_str("x"); },
         [](nv_value &v) { return v.conv->ConvertFrom(static_cast<const char *>(nullptr)); }, 1, "null", 1},
        {"a string's data is copied", [] { return nv_str("x"); },
         [](nv_value &v) {
             TQ_LVARCHAR *var = tq_string_to_lvarchar("copied");
             // The buffer is freed before the text is compared, so the value must have taken a
             // copy.
             const int r = v.datum->SetData(var, 6, nullptr);
             (void)tq_var_free(var);
             return r;
         },
         1, "copied", 0},
        {"zero bytes make a string NULL", [] { return nv_str("x"); },
         [](nv_value &v) { return v.datum->SetData(nullptr, 0, nullptr); }, 1, "null", 1},
        {"a negative length is refused", [] { return nv_str("x"); },
         [](nv_value &v) {
             // A real byte is passed, so it is the length -1 that is refused and not a null
             // pointer.
             char b = 0;
             return v.datum->SetData(&b, -1, nullptr);
         },
         0, "x", 0},
        {"a string's data is a varying value of its text, made anew", [] { return nv_str("abc"); },
         [](nv_value &v) {
             auto *first = static_cast<TQ_LVARCHAR *>(v.datum->Data());
             // The first text is copied out before Data is called again, because the second call
             // makes the data anew and the first pointer need not survive it.
             const std::string a = tq_get_vardata(first);
             auto *second = static_cast<TQ_LVARCHAR *>(v.datum->Data());
             return a == "abc" && std::string(tq_get_vardata(second)) == "abc" && v.datum->DataLength() == 3;
         },
         1, "abc", 0},
        {"a text value's bytes as they are (no terminator read)",
         [] {
             // Three bytes with no terminator: the length alone tells where the text ends, and a
             // reader looking for a zero byte would run past the array.
             static const char unterminated[3] = {'a', 'b', 'c'};
             return new nv_value(&ITStringValImpl::MakeValue, "text", unterminated, 3);
         },
         [](nv_value &v) {
             // Again without a terminator, this time on the way in through SetData, with length 2.
             const char more[] = {'x', 'y'};
             return std::string(static_cast<const char *>(v.datum->Data())) == "abc" &&
                    v.datum->SetData(const_cast<char *>(more), 2, nullptr) == 1;
         },
         1, "xy", 0},
        // boolean
        {"boolean 0 prints f", [] { return nv_int(0, "boolean"); }, [](nv_value &) { return 1; }, 1, "f", 0},
        {"boolean 7 prints t", [] { return nv_int(7, "boolean"); }, [](nv_value &) { return 1; }, 1, "t", 0},
        {"boolean from true", [] { return nv_int(0, "boolean"); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("true")); }, 1, "t", 0},
        {"boolean from T", [] { return nv_int(0, "boolean"); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("T")); }, 1, "t", 0},
        {"boolean from yes", [] { return nv_int(1, "boolean"); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("yes")); }, 1, "f", 0},
        {"boolean as a string is its number", [] { return nv_int(1, "boolean"); },
         [](nv_value &v) { return nv_to<ITString>(v) == "1"; }, 1, "t", 0},
        // integer texts
        {"a trailing blank is refused", [] { return nv_int(5); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("12 ")); }, 0, "5", 0},
        {"a leading blank is taken", [] { return nv_int(5); },
         [](nv_value &v) { return v.value->FromPrintable(ITString(" 12")); }, 1, "12", 0},
        {"a plus sign", [] { return nv_int(5); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("+12")); }, 1, "12", 0},
        {"beyond 32 bits", [] { return nv_int(5); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("2147483648")); }, 0, "5", 0},
        {"no number", [] { return nv_int(5); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("1x")); }, 0, "5", 0},
        {"the empty text", [] { return nv_int(5); }, [](nv_value &v) { return v.value->FromPrintable(ITString("")); },
         0, "5", 0},
        {"the null text makes it NULL", [] { return nv_int(5); },
         [](nv_value &v) { return v.value->FromPrintable(ITString()); }, 1, "null", 1},
        // integer conversions
        {"-32768 from short is stored", [] { return nv_int(5); },
         [](nv_value &v) { return v.conv->ConvertFrom(static_cast<short>(-32768)); }, 1, "-32768", 0},
        {"a 2-byte -32768 is NULL", [] { return nv_int(5); },
         [](nv_value &v) {
             // As raw 2-byte data this number is the NULL form, whereas the case before stores the
             // same number through ConvertFrom as an ordinary -32768.
             int16_t s = -32768;
             return v.datum->SetData(&s, 2, nullptr);
         },
         1, "null", 1},
        {"a 4-byte smallest integer is NULL", [] { return nv_int(5); },
         [](nv_value &v) {
             // The 4-byte NULL form is the smallest 32-bit integer, so it can never be read from
             // data as a number.
             int32_t s = INT32_MIN;
             return v.datum->SetData(&s, 4, nullptr);
         },
         1, "null", 1},
        {"a 1-byte datum", [] { return nv_int(5); },
         [](nv_value &v) {
             // A single byte is widened with its sign: -3 stays -3 and does not become 253.
             signed char s = -3;
             return v.datum->SetData(&s, 1, nullptr);
         },
         1, "-3", 0},
        {"zero bytes make it NULL", [] { return nv_int(5); },
         [](nv_value &v) { return v.datum->SetData(nullptr, 0, nullptr); }, 1, "null", 1},
        {"3 bytes are refused", [] { return nv_int(5); },
         [](nv_value &v) {
             // Of the lengths tried here, 1, 2 and 4 are read and 0 means NULL; 3 is refused and
             // the old 5 remains.
             char b[3] = {};
             return v.datum->SetData(b, 3, nullptr);
         },
         0, "5", 0},
        {"40000 into short is refused", [] { return nv_int(40000); },
         [](nv_value &v) { return nv_to<short>(v) != "refused"; }, 0, "40000", 0},
        {"7 into short", [] { return nv_int(7); }, [](nv_value &v) { return nv_to<short>(v) == "7"; }, 1, "7", 0},
        {"a long beyond 32 bits is refused", [] { return nv_int(5); },
         [](nv_value &v) { return v.conv->ConvertFrom(1L << 40); }, 0, "5", 0},
        {"2.5 is refused", [] { return nv_int(5); }, [](nv_value &v) { return v.conv->ConvertFrom(2.5); }, 0, "5",
         0},
        {"3.0 is taken", [] { return nv_int(5); }, [](nv_value &v) { return v.conv->ConvertFrom(3.0); }, 1, "3", 0},
        {"an INT8 beyond 32 bits is refused", [] { return nv_int(5); },
         [](nv_value &v) { return v.conv->ConvertFrom(ITInt8(1LL << 33)); }, 0, "5", 0},
        {"a NULL integer as text is null", [] { return new nv_value(&ITIntegerValImpl::MakeValue, "integer", nullptr, 4, TQ_VALUE_NULL); },
         [](nv_value &v) {
             // A NULL value hands out the text null even though the pointer starts as null, while
             // its number conversions are refused.
             const char *p = nullptr;
             return v.conv->ConvertTo(p) == 1 && std::strcmp(p, "null") == 0 && nv_to<long>(v) == "refused";
         },
         1, "null", 1},
        // floating
        {"2.5 into int is refused", [] { return nv_double(2.5); }, [](nv_value &v) { return nv_to<int>(v) != "refused"; },
         0, "2.5", 0},
        {"3.0 into int", [] { return nv_double(3.0); }, [](nv_value &v) { return nv_to<int>(v) == "3"; }, 1, "3", 0},
        {"40000.0 into short is refused", [] { return nv_double(40000.0); },
         [](nv_value &v) { return nv_to<short>(v) != "refused"; }, 0, "40000", 0},
        {"7.0 into short", [] { return nv_double(7.0); }, [](nv_value &v) { return nv_to<short>(v) == "7"; }, 1, "7",
         0},
        {"one third: 15 digits printed, 6 converted", [] { return nv_double(1.0 / 3); },
         [](nv_value &v) { return nv_to<ITString>(v) == "0.333333"; }, 1, "0.333333333333333", 0},
        {"a null pointer variable is refused", [] { return nv_double(1.5); },
         [](nv_value &v) {
             // For a value that is not NULL, what the pointer variable holds beforehand matters:
             // null is refused here, and the next case passes an empty literal and gets the text.
             const char *p = nullptr;
             return v.conv->ConvertTo(p);
         },
         0, "1.5", 0},
        {"a pointer variable gets the text", [] { return nv_double(1.5); },
         [](nv_value &v) {
             const char *p = "";
             return v.conv->ConvertTo(p) == 1 && std::strcmp(p, "1.5") == 0;
         },
         1, "1.5", 0},
        {"2^40 into a 64-bit long", [] { return nv_double(1099511627776.0); },
         [](nv_value &v) { return nv_to<long>(v) == "1099511627776"; }, 1, "1099511627776", 0},
        {"an exponent", [] { return nv_double(0); }, [](nv_value &v) { return v.value->FromPrintable(ITString("1e3")); },
         1, "1000", 0},
        {"a decimal comma is refused", [] { return nv_double(0); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("1,5")); }, 0, "0", 0},
        {"nan is refused", [] { return nv_double(0); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("nan")); }, 0, "0", 0},
        {"a hexadecimal number is refused", [] { return nv_double(0); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("0x10")); }, 0, "0", 0},
        {"a floating trailing blank is refused", [] { return nv_double(0); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("2.5 ")); }, 0, "0", 0},
        {"beyond a double is refused", [] { return nv_double(0); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("1e999")); }, 0, "0", 0},
        {"2^53 + 1 is not held exactly", [] { return nv_double(0); },
         [](nv_value &v) { return v.conv->ConvertFrom(ITInt8((1LL << 53) + 1)); }, 0, "0", 0},
        {"2^53 is", [] { return nv_double(0); }, [](nv_value &v) { return v.conv->ConvertFrom(ITInt8(1LL << 53)); },
         1, "9.00719925474099e+15", 0},
        {"a 4-byte float widened", [] { return nv_double(0); },
         [](nv_value &v) {
             // One half is exact in both widths, so widening to a double adds no stray digits to
             // the text.
             float f = 0.5f;
             return v.datum->SetData(&f, 4, nullptr);
         },
         1, "0.5", 0},
        {"the double NULL form", [] { return nv_double(0); },
         [](nv_value &v) {
             double d = 0;
             // The routine library writes its own NULL pattern over the zero, and the value has to
             // recognise those eight bytes.
             rsetnull(CDOUBLETYPE, &d);
             return v.datum->SetData(&d, 8, nullptr);
         },
         1, "null", 1},
        // INT8
        {"INT8 refuses text through its conversions", [] { return nv_int8(123); },
         [](nv_value &v) {
             ITString s;
             const char *p = "";
             // Each call answers 0 or 1, so a sum of 0 means that all four were refused.
             return v.conv->ConvertTo(s) + v.conv->ConvertTo(p) + v.conv->ConvertFrom("5") +
                    v.conv->ConvertFrom(ITString("5"));
         },
         0, "123", 0},
        {"INT8 reads its text", [] { return nv_int8(123); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("-9000000000")); }, 1, "-9000000000", 0},
        {"INT8 refuses no number", [] { return nv_int8(123); },
         [](nv_value &v) { return v.value->FromPrintable(ITString("abc")); }, 0, "123", 0},
        {"INT8 into a 64-bit long whole", [] { return nv_int8(1LL << 40); },
         [](nv_value &v) { return nv_to<long>(v) == "1099511627776"; }, 1, "1099511627776", 0},
        {"INT8 beyond int is refused", [] { return nv_int8(1LL << 40); },
         [](nv_value &v) { return nv_to<int>(v) != "refused"; }, 0, "1099511627776", 0},
        {"INT8 beyond short is refused", [] { return nv_int8(40000); },
         [](nv_value &v) { return nv_to<short>(v) != "refused"; }, 0, "40000", 0},
        {"INT8 from the 32-bit NULL marker: stored, not NULL", [] { return nv_int8(1); },
         [](nv_value &v) { return v.conv->ConvertFrom(static_cast<long>(INT32_MIN)) == 1 && nv_to<ITInt8>(v) == "refused"; },
         1, "", 0},
        {"INT8 of 10 bytes is refused", [] { return nv_int8(1); },
         [](nv_value &v) {
             // The buffer is larger than the length passed, so only the length 10 is wrong and no
             // read could leave the array.
             char b[12] = {};
             return v.datum->SetData(b, 10, nullptr);
         },
         0, "1", 0},
        {"INT8 of zero bytes is NULL", [] { return nv_int8(1); },
         [](nv_value &v) { return v.datum->SetData(nullptr, 0, nullptr); }, 1, "null", 1},
        {"INT8 from a double", [] { return nv_int8(1); }, [](nv_value &v) { return v.conv->ConvertFrom(-2.0); }, 1,
         "-2", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nv_value *v = c.make();
        // The actions use conv and datum without testing them, and these are set only when the
        // value was made.
        ASSERT_NE(v->value, nullptr);
        EXPECT_EQ(c.act(*v), c.result);
        // Compared after the action, so it proves both that a change took effect and that a
        // refused one had none.
        EXPECT_EQ(v->text(), c.text);
        EXPECT_EQ(v->value->IsNull(), c.null);
        // The destructor adds the last check, that the action gave back every reference it took.
        delete v;
    }
}

// Narrow data is read at construction and kept in the class's full width: a 2-byte integer becomes
// 4 bytes and a 4-byte float becomes 8. Where the length cannot be read, no value is made and the
// connection carries the error.
TEST(NumberValues, DataAtConstructionAndLengthsThatCannotBeRead)
{
    const int16_t s = -7;
    const signed char b = -2;
    const float f = 2.5f;
    nv_value small(&ITIntegerValImpl::MakeValue, "smallint", &s, 2);
    nv_value byte(&ITIntegerValImpl::MakeValue, "boolean", &b, 1);
    nv_value single(&ITDoubleValImpl::MakeValue, "smallfloat", &f, 4);
    EXPECT_EQ(small.text(), "-7");
    // Any nonzero byte counts as true, so -2 prints t.
    EXPECT_EQ(byte.text(), "t");
    EXPECT_EQ(single.text(), "2.5");
    // The length is that of the data as the value now holds it, not of the two bytes it was made
    // from; a caller sending Data() on has to use this one.
    EXPECT_EQ(small.datum->DataLength(), 4);
    EXPECT_EQ(single.datum->DataLength(), 8);
    EXPECT_EQ(*static_cast<int32_t *>(small.datum->Data()), -7);
    const struct {
        const char *what;
        nv_maker make;
        const char *type;
        long length;
    } unreadable[] = {
        {"a 3-byte integer", &ITIntegerValImpl::MakeValue, "smallint", 3},
        {"an 8-byte integer", &ITIntegerValImpl::MakeValue, "integer", 8},
        {"a 5-byte floating number", &ITDoubleValImpl::MakeValue, "smallfloat", 5},
    };
    for (const auto &u : unreadable) {
        SCOPED_TRACE(u.what);
        // Larger than the longest length tried, 8, so even a class that did read the data would
        // stay inside the array.
        char data[16] = {};
        nv_value v(u.make, u.type, data, u.length);
        // With no value made, the destructor of v has nothing to release and skips its count
        // check.
        EXPECT_EQ(v.value, nullptr);
        // The message goes to the connection named in the descriptor and contains the type's name.
        EXPECT_NE(std::string(v.conn.ErrorText().Data()).find(u.type), std::string::npos) << v.conn.ErrorText().Data();
    }
}

// The left operand's class decides how the right one is read, so the two directions can differ in
// method. A text compares texts: 12 against the integer 12 is equal, but 12.0 is not, and it does
// not sort before 12 either.
TEST(NumberValues, ComparisonsAcrossClasses)
{
    nv_value *i12 = nv_int(12);
    nv_value *d12 = nv_double(12.0);
    nv_value *d11 = nv_double(11.5);
    nv_value *d125 = nv_double(12.5);
    nv_value *l12 = nv_int8(12);
    nv_value *l13 = nv_int8(13);
    // The length 4 is given although there are no bytes; the kind TQ_VALUE_NULL makes the value
    // NULL.
    nv_value *inull = new nv_value(&ITIntegerValImpl::MakeValue, "integer", nullptr, 4, TQ_VALUE_NULL);
    nv_value *s12 = nv_str("12");
    nv_value *s120 = nv_str("12.0");
    ITConnection c;
    ITTypeInfo raw_type(c, ITString("udt"), 4, -1, -1, -1, 0, nullptr);
    int32_t raw_bytes = 12;
    ITMVDesc rd{4, &c, TQ_VALUE_NORMAL, &raw_bytes, &raw_type, nullptr, nullptr};
    // A raw value offers no conversions, so it is the partner that the other classes must call
    // incompatible. It is made without the helper and released by hand below.
    ITValue *raw = ITRawDataImpl::MakeValue(&rd);
    const struct {
        const char *what;
        ITValue *a, *b;
        // A NULL on either side answers 0 to both equal and less, though the types still count as
        // compatible; 0 and 0 therefore does not mean greater.
        int equal, less, compatible;
    } cases[] = {
        {"integer and floating 12", i12->value, d12->value, 1, 0, 1},
        {"floating and integer 12", d12->value, i12->value, 1, 0, 1},
        {"11.5 before 12", d11->value, i12->value, 0, 1, 1},
        // The integer reads the other as a long: 12.5 is none.
        {"12 against 12.5", i12->value, d125->value, 0, 0, 1},
        {"INT8 and integer 12", l12->value, i12->value, 1, 0, 1},
        {"INT8 12 before 13", l12->value, l13->value, 0, 1, 1},
        {"integer before INT8", i12->value, l13->value, 0, 1, 1},
        {"NULL first", inull->value, i12->value, 0, 0, 1},
        {"NULL second", i12->value, inull->value, 0, 0, 1},
        {"a value without conversions", i12->value, raw, 0, 0, 0},
        {"the text 12 and the integer 12", s12->value, i12->value, 1, 0, 1},
        {"the integer 12 and the text 12", i12->value, s12->value, 1, 0, 1},
        {"the text 12.0 and the integer 12", s120->value, i12->value, 0, 0, 1},
        // Texts order by their own text.
        {"the text 12 before 12.0", s12->value, s120->value, 0, 1, 1},
        {"a text against raw bytes", s12->value, raw, 0, 0, 0},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(k.a->Equal(k.b), k.equal) << k.what;
        EXPECT_EQ(k.a->LessThan(k.b), k.less) << k.what;
        EXPECT_EQ(k.a->CompatibleType(k.b), k.compatible) << k.what;
    }
    // Released here, while the connection and the type it was made with are still in scope.
    raw->Release();
    for (nv_value *v : {i12, d12, d11, d125, l12, l13, inull, s12, s120})
        delete v;
}

// The value's interfaces are parts of one object: a query through the conversions reaches the same
// answers as one through the value itself, and a refused query returns 1 and clears the pointer.
TEST(NumberValues, QueriesOfBothParts)
{
    nv_value *v = nv_int(1);
    void *p = nullptr;
    // Through the conversions the value's own queries answer.
    ASSERT_EQ(v->conv->QueryInterface(ITValueIID, &p), 0);
    // The value and the data interface share one address, so the pointer for ITValueIID equals the
    // one obtained for ITDatumIID.
    EXPECT_EQ(p, static_cast<void *>(v->datum));
    static_cast<ITValue *>(p)->Release();
    EXPECT_EQ(v->value->QueryInterface(ITRawDataIID, &p), 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(v->value->QueryInterface(ITDateTimeIID, &p), 1);
    delete v;
}

} // namespace

namespace {

// A DECIMAL value of the text and the routine interface's own text of it.
nv_value *nv_dec(const char *text, std::string *own_text)
{
    // Local to this function: the value has taken the number by the time it returns.
    dec_t d;
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &d), 0);
    // The library allocates this text, so it is copied into own_text and freed with tq_free. Tests
    // can then compare with the library's own form and need not spell out a long decimal.
    char *own = tq_decimal_to_string(&d);
    *own_text = own != nullptr ? own : "(none)";
    tq_free(own);
    return new nv_value(&ITNumericValImpl::MakeValue, "decimal", &d, 22);
}

std::string nv_str_of(const ITString &s)
{
    return s.IsNull() ? "(null)" : s.Data();
}

} // namespace

// A value builds short texts in its own block: a text handed out stays as it was while the
// value changes and prints again, and outlives the value; long texts take storage of their own.
TEST(NumberValues, TextsHandedOutOutliveTheValueAndKeepTheirText)
{
    // Filled by nv_dec when a case's make runs, because the lambdas capture them by reference;
    // they are empty while the table is being built.
    std::string dec_short, dec_long;
    const struct {
        const char *what;
        std::function<nv_value *()> make;
        std::function<int(ITConversions *)> change;
        // Empty texts mark the long decimal, whose expected text is taken from dec_long inside the
        // loop. For the boolean the pairs differ: its conversion gives 1 where it prints t.
        std::string text, printable, changed_text, changed_printable;
    } cases[] = {
        {"integer", [] { return nv_int(123456789); }, [](ITConversions *c) { return c->ConvertFrom(-7); },
         "123456789", "123456789", "-7", "-7"},
        {"boolean", [] { return nv_int(1, "boolean"); }, [](ITConversions *c) { return c->ConvertFrom(0); }, "1",
         "t", "0", "f"},
        {"floating", [] { return nv_double(1.0 / 3.0); }, [](ITConversions *c) { return c->ConvertFrom(2.5); },
         "0.333333", "0.333333333333333", "2.5", "2.5"},
        {"decimal", [&] { return nv_dec("12345.67", &dec_short); },
         [](ITConversions *c) { return c->ConvertFrom(ITString("-0.5")); }, "12345.67", "12345.67", "-0.5", "-0.5"},
        {"decimal longer than the block's room", [&] { return nv_dec("1e-60", &dec_long); },
         [](ITConversions *c) { return c->ConvertFrom(ITString("1e-61")); }, "", "", "", ""},
    };
    for (const auto &e : cases) {
        SCOPED_TRACE(e.what);
        // Has to run before dec_long is read below, since making the value is what fills it.
        nv_value *v = e.make();
        ASSERT_NE(v->value, nullptr);
        std::string text = e.text, printable = e.printable;
        if (text.empty()) {
            text = printable = dec_long;
            // Makes sure the case really exceeds the block's room; with a shorter text it would
            // only repeat the path of the other cases.
            ASSERT_GT(text.size(), ITSSSlot::room);
        }
        ITString first;
        ASSERT_EQ(v->conv->ConvertTo(first), 1);
        // Held as an ITString of its own, not as a reference to what Printable returns, so it can
        // be compared after the value has changed and gone.
        const ITString first_printable = v->value->Printable();
        EXPECT_EQ(nv_str_of(first), text);
        EXPECT_EQ(nv_str_of(first_printable), printable);
        // A second text while the first is held, before and after a change.
        ITString again;
        // Asked for while first is still held, so the block's text is in use when the value needs
        // one again.
        ASSERT_EQ(v->conv->ConvertTo(again), 1);
        EXPECT_EQ(nv_str_of(again), text);
        ASSERT_EQ(e.change(v->conv), 1);
        ITString changed;
        ASSERT_EQ(v->conv->ConvertTo(changed), 1);
        const std::string changed_printable = nv_str_of(v->value->Printable());
        if (!e.changed_text.empty()) {
            EXPECT_EQ(nv_str_of(changed), e.changed_text);
            EXPECT_EQ(changed_printable, e.changed_printable);
        } else {
            // No fixed text is given for the long decimal, so it is enough that 1e-61 reads
            // differently from 1e-60 and that the converted and the printed form agree.
            EXPECT_NE(nv_str_of(changed), text);
            EXPECT_EQ(nv_str_of(changed), changed_printable);
        }
        // The texts held are as they were, and stay so once the value is gone.
        EXPECT_EQ(nv_str_of(first), text);
        EXPECT_EQ(nv_str_of(first_printable), printable);
        EXPECT_EQ(nv_str_of(again), text);
        // Copied into a std::string before the value goes, so the later comparison does not depend
        // on the storage being tested.
        const std::string changed_text = nv_str_of(changed);
        // The destructor expects the value's count to reach 0 here, although several texts are
        // still held: a text handed out keeps no reference to the value.
        delete v;
        EXPECT_EQ(nv_str_of(first), text);
        EXPECT_EQ(nv_str_of(first_printable), printable);
        EXPECT_EQ(nv_str_of(changed), changed_text);
        EXPECT_EQ(static_cast<size_t>(first.Length()), text.size());
    }
    // Ties the literal in the table to the library's own text of the same number.
    EXPECT_EQ(dec_short, "12345.67");
}

// A text handed to another thread may be released there while the value goes here: the block
// they share is freed once, by whichever is last.
TEST(NumberValues, TextReleasedOnAnotherThreadWhileTheValueGoes)
{
    // The order of the two releases varies from run to run, so many rounds are made to meet both.
    for (int round = 0; round < 200; ++round) {
        nv_value *v = nv_int(round);
        // On the heap, so the other thread can end its life at a moment of its own choosing.
        auto *text = new ITString;
        ASSERT_EQ(v->conv->ConvertTo(*text), 1);
        // Holds the other thread back until it is running, which brings its delete close to the
        // one here.
        std::atomic<bool> go{false};
        std::thread other([&] {
            while (!go.load())
                std::this_thread::yield();
            // The value may already be gone at this point, and the text must still read as the
            // round's number.
            EXPECT_EQ(std::string(text->Data()), std::to_string(round));
            delete text;
        });
        go.store(true);
        delete v;
        // The thread refers to go, text and round of this pass, so it has to end before they leave
        // scope.
        other.join();
    }
}
