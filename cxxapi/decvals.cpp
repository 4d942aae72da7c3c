// DECIMAL and MONEY values: the dec_t, its text in the numeric or the money form, the
// runtime's decimal conversions, and comparisons through the doubles of both sides.
#include <climits>
#include <cmath>
#include <cstring>

#include "decimal.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

// Keeps a dec_t and converts it to and from text, integers and floating-point numbers. Conversions
// into the value build a scratch dec_t and pass it with the result code to Stored, which alone
// decides whether it replaces value_. Conversions out return 0 for a NULL value or a failed
// conversion and leave the target alone. ITMoneyValImpl supplies its own Format, Read, TextOf and
// CType and shares the rest. Data travels as raw bytes of the record, so its size is fixed at
// compile time.
static_assert(sizeof(dec_t) == 22, "a DECIMAL value's data is the runtime's 22-byte record");

ITNumericValImpl::ITNumericValImpl(ITMVDesc *desc) : ITScalarValImpl(desc), value_()
{
    (void)rsetnull(CDECIMALTYPE, &value_);
    // value_ already holds the NULL marker here, so both early returns leave a well-formed NULL
    // record behind.
    if (isNull)
        return;
    if (desc->datum == nullptr) {
        BadLength(desc);
        return;
    }
    std::memcpy(&value_, desc->datum, sizeof value_);
}

// The routine interface's text of the value: the text its varying-length form would hold,
// without making that form.
char *ITNumericValImpl::TextOf(dec_t *d)
{
    // The text is allocated by the routine interface; the caller must give it back with tq_free,
    // as Printable does.
    return tq_decimal_to_string(d);
}

int32_t ITNumericValImpl::Format(char *out, int32_t size, const dec_t *d)
{
    return vlm_zq_format_number(out, size, d, nullptr);
}

int32_t ITNumericValImpl::Read(dec_t *d, const char *text)
{
    return vlm_zq_convert_number(d, text, nullptr);
}

int32_t ITNumericValImpl::CType() const
{
    return CDECIMALTYPE;
}

char *ITMoneyValImpl::TextOf(dec_t *d)
{
    return tq_money_to_string(d);
}

int32_t ITMoneyValImpl::Format(char *out, int32_t size, const dec_t *d)
{
    return vlm_zq_format_money(out, size, d, nullptr);
}

int32_t ITMoneyValImpl::Read(dec_t *d, const char *text)
{
    return vlm_zq_convert_money(d, text, nullptr);
}

int32_t ITMoneyValImpl::CType() const
{
    return CMONEYTYPE;
}

const ITString &ITNumericValImpl::Printable()
{
    if (isNull)
        return it_null_text;
    // Written in place, in the routine interface's text size; a failure goes through the
    // routine interface, which reports it.
    char text[100] = {};
    // The common path needs no allocation. The result is a reference to printable, so the next
    // call may overwrite it.
    if (Format(text, static_cast<int32_t>(sizeof text), &value_) == 0) {
        SetText(printable, text, std::strlen(text));
        return printable;
    }
    char *s = TextOf(&value_);
    if (s == nullptr)
        return ITString::Null;
    // The text must be taken over before tq_free releases it.
    SetText(printable, s, std::strlen(s));
    tq_free(s);
    return printable;
}

// A negative rc is a failure and leaves value_ and its NULL state untouched; zero and positive
// codes are accepted. Updated(0) marks the value as changed and not NULL, where Updated(1) marks
// it as NULL.
int ITNumericValImpl::Stored(int32_t rc, const dec_t &d)
{
    if (rc < 0)
        return 0;
    value_ = d;
    Updated(0);
    return 1;
}

int ITNumericValImpl::FromPrintable(const ITString &text)
{
    if (text.IsNull()) {
        Updated(1);
        return 1;
    }
    dec_t scratch{};
    return Stored(Read(&scratch, text.Data()), scratch);
}

// Types that typeInfo accepts are compatible at once. Otherwise both values must be able to give a
// double now, so by this second route a NULL on this side is compatible with nothing.
int ITNumericValImpl::CompatibleType(ITValue *v)
{
    if (v == nullptr)
        return 0;
    if (typeInfo.CompatibleType(v->TypeOf()))
        return 1;
    double mine = 0;
    if (!ConvertTo(mine))
        return 0;
    void *p = nullptr;
    if (v->QueryInterface(ITConversionsIID, &p) != 0)
        return 0;
    auto *other = static_cast<ITConversions *>(p);
    double theirs = 0;
    const int has = other->ConvertTo(theirs);
    (void)other->Release();
    return has ? 1 : 0;
}

// -2 means that no comparison was possible, for example with a NULL on this side, and must not be
// read as "less", which is -1. DECIMALs that differ only beyond a double's precision compare as
// equal.
int ITNumericValImpl::Compare(ITConversions *other)
{
    double mine = 0;
    double theirs = 0;
    if (!ConvertTo(mine) || !other->ConvertTo(theirs))
        return -2;
    return mine < theirs ? -1 : (mine == theirs ? 0 : 1);
}

void *ITNumericValImpl::Data()
{
    return &value_;
}

long ITNumericValImpl::DataLength()
{
    return static_cast<long>(sizeof value_);
}

int ITNumericValImpl::SetData(void *data, long length, ITPreserveData *)
{
    // Length 0 means NULL, whatever data points to. The record gets the marker of its own type
    // through CType(), and the old text is dropped.
    if (length == 0) {
        printable = ITString::Null;
        (void)rsetnull(CType(), &value_);
        Updated(1);
        return 1;
    }
    if (data == nullptr || length != static_cast<long>(sizeof value_))
        return 0;
    std::memcpy(&value_, data, sizeof value_);
    // The bytes may themselves hold the NULL marker, so the state is read from them.
    Updated(risnull(CType(), &value_) ? 1 : 0);
    return 1;
}

int ITNumericValImpl::ConvertTo(ITInt8 &v)
{
    vlm_int8_t i{};
    if (isNull || vlm_int8cvdec(&value_, &i) < 0)
        return 0;
    v = ITInt8(i);
    return 1;
}

int ITNumericValImpl::ConvertTo(ITString &v)
{
    if (isNull)
        return 0;
    v = Printable();
    return 1;
}

int ITNumericValImpl::ConvertTo(const char *&v)
{
    if (isNull)
        return 0;
    // The pointer leads into the text this value keeps; it is good only until that text is
    // rewritten or the value goes away.
    v = Printable().Data();
    return 1;
}

int ITNumericValImpl::ConvertTo(long double &v)
{
    // Passes through double, so the result has no more precision than a double.
    double d = 0;
    if (!ConvertTo(d))
        return 0;
    v = d;
    return 1;
}

int ITNumericValImpl::ConvertTo(double &v)
{
    double d = 0;
    if (isNull || dectodbl(&value_, &d) < 0)
        return 0;
    v = d;
    return 1;
}

int ITNumericValImpl::ConvertTo(float &v)
{
    double d = 0;
    if (!ConvertTo(d))
        return 0;
    // Narrowing to float may round the value.
    v = static_cast<float>(d);
    return 1;
}

int ITNumericValImpl::ConvertTo(long &v)
{
    // A long carries 64 bits: the value's whole part through the INT8 form.
    vlm_int8_t i{};
    if (isNull || vlm_int8cvdec(&value_, &i) < 0)
        return 0;
    v = static_cast<long>(static_cast<long long>(ITInt8(i)));
    return 1;
}

int ITNumericValImpl::ConvertTo(int &v)
{
    // The 32-bit range, as every number class takes it.
    int32_t i = 0;
    if (isNull || dectolong(&value_, &i) < 0)
        return 0;
    v = i;
    return 1;
}

int ITNumericValImpl::ConvertTo(short &v)
{
    int32_t i = 0;
    // The result arrives in 32 bits, so the range of short is checked here: 40000 would fit i but
    // is above 32767 and is refused.
    if (isNull || dectoint(&value_, &i) < 0 || i < SHRT_MIN || i > SHRT_MAX)
        return 0;
    v = static_cast<short>(i);
    return 1;
}

int ITNumericValImpl::ConvertFrom(ITInt8 v)
{
    const vlm_int8_t i = static_cast<vlm_int8_t>(v);
    dec_t d{};
    return Stored(vlm_int8todec(&i, &d), d);
}

int ITNumericValImpl::ConvertFrom(const ITString &v)
{
    return FromPrintable(v);
}

int ITNumericValImpl::ConvertFrom(const char *v)
{
    return FromPrintable(ITString(v));
}

int ITNumericValImpl::ConvertFrom(long double v)
{
    // Only a NaN differs from itself; it is refused before the conversion.
    if (v != v)
        return 0;
    dec_t d{};
    return Stored(deccvdbl(static_cast<double>(v), &d), d);
}

int ITNumericValImpl::ConvertFrom(double v)
{
    dec_t d{};
    return Stored(deccvdbl(v, &d), d);
}

int ITNumericValImpl::ConvertFrom(float v)
{
    dec_t d{};
    return Stored(deccvdbl(static_cast<double>(v), &d), d);
}

int ITNumericValImpl::ConvertFrom(long v)
{
    // All 64 bits; the 32-bit NULL marker gives the NULL form, as deccvlong's.
    const vlm_int8_t i = static_cast<vlm_int8_t>(ITInt8(v));
    dec_t d{};
    return Stored(vlm_int8todec(&i, &d), d);
}

int ITNumericValImpl::ConvertFrom(int v)
{
    dec_t d{};
    return Stored(deccvint(v, &d), d);
}

int ITNumericValImpl::ConvertFrom(short v)
{
    dec_t d{};
    return Stored(deccvint(static_cast<int32_t>(v), &d), d);
}

ITValue *ITNumericValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITNumericValImpl>(desc);
}

// Money needs its own MakeValue so that the object built is an ITMoneyValImpl, with the money text
// forms and NULL marker.
ITValue *ITMoneyValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITMoneyValImpl>(desc);
}
