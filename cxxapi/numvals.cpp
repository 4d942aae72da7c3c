// The values of the integer, floating and INT8 types: what they share (queries, comparisons
// through the other value's conversions, the reading of a number from a whole text), then
// each class's text forms, data and conversions.
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

// Turns descriptor data into integer, double and INT8 values and moves them between their native
// form, text and C number types. A constructor reads the datum into value_, and later changes go
// through Store, Stored or SetData, which set the NULL flag with Updated; a failed change leaves
// the old value standing. Equal and LessThan live in the shared base, which asks the other value
// for its conversions and hands them to the class's Compare. Short texts are built by SetText in a
// slot that operator new places in front of the value, so allocation and construction must follow
// each other on one thread.
const ITString it_null_text("null");

namespace {

// The text after leading white space and one '+' (a '-' stays for the reader), or null when
// nothing that starts a number follows.
const char *number_start(const char *text)
{
    if (text == nullptr)
        return nullptr;
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    // Looks one character past a sign without moving text, so that a minus is kept in what is
    // returned. A second sign fails the test below: "+-5" is no number.
    const char *digits = text;
    if (*digits == '+' || *digits == '-')
        ++digits;
    // Only digits or a point start a number: no "inf", "nan" or "0x".
    if (!std::isdigit(static_cast<unsigned char>(*digits)) && *digits != '.')
        return nullptr;
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over here: "
    // +12" gives "12" and "-12" stays "-12".
    return *text == '+' ? text + 1 : text;
}

// The decimal text of an integer into text (at least 16 bytes), terminated.
// The text's length.
std::size_t decimal_text(int32_t v, char *text)
{
    // The longest 32-bit text, "-2147483648", has 11 characters, so 15 bytes cannot run out and
    // the error code needs no test; the sixteenth byte leaves room for the terminator.
    char *end = std::to_chars(text, text + 15, v).ptr;
    *end = '\0';
    return static_cast<std::size_t>(end - text);
}

bool fits_int32(long v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

bool fits_short(long v)
{
    return v >= SHRT_MIN && v <= SHRT_MAX;
}

// The integral double within the range [lo, hi] as a long.
bool integral_in(double d, double lo, double hi, long &out)
{
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. The range must be settled before the cast below, because casting a double that
    // does not fit a long is undefined. With wide enough bounds 3.0 passes, while 2.5 fails since
    // trunc gives 2.
    if (!(d >= lo && d <= hi) || std::trunc(d) != d)
        return false;
    out = static_cast<long>(d);
    return true;
}

} // namespace

bool it_read_long(const char *text, long &out)
{
    const char *s = number_start(text);
    if (s == nullptr)
        return false;
    const char *end = s + std::strlen(s);
    long v = 0;
    // Reading stops at the first character that is not part of the number, so the end test below
    // refuses "12abc", "12.5" and "12 ". A number too large for a long comes back as an error
    // code.
    const auto r = std::from_chars(s, end, v);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    out = v;
    return true;
}

bool it_read_double(const char *text, double &out)
{
    const char *s = number_start(text);
    if (s == nullptr)
        return false;
    const char *end = s + std::strlen(s);
    double v = 0;
    // The general format takes both plain and exponent forms, so "1e3" reads as 1000. A lone "."
    // gets past number_start and is refused here, as is "1e999", which no double can hold.
    const auto r = std::from_chars(s, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    out = v;
    return true;
}

// ---- what the classes share ---------------------------------------------------------------

namespace {

// The slot of the block operator new gave last on this thread, and the object's bytes, so
// that the constructor of the value made there finds its slot (a value made elsewhere, on
// the stack or by a derived class's own operator new, has none).
struct scalar_pending {
    // Not owned here: the block's holder count decides how long the slot lives.
    ITSSSlot *slot;
    // The object's bytes as a half-open range, end being one past the last.
    const char *begin, *end;
};
// One per thread, so that values being made at the same time on two threads cannot pick up each
// other's slots.
thread_local scalar_pending scalar_made{nullptr, nullptr, nullptr};

// The slot's size rounded up to the strictest ordinary alignment, so that the object behind it is
// aligned as if operator new had returned it. With a 40-byte slot and an alignment of 16, (40 +
// 15) & ~15 gives 48.
constexpr std::size_t scalar_front = (sizeof(ITSSSlot) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

// Lays out one block as slot, padding, then the n bytes of the object, and returns the address of
// the object. That address is not the start of the block, so it may be given back only through
// scalar_unblock.
void *scalar_block(std::size_t n, bool nothrow)
{
    void *block = nothrow ? ::operator new(scalar_front + n, std::nothrow) : ::operator new(scalar_front + n);
    if (block == nullptr)
        return nullptr;
    auto *slot = new (block) ITSSSlot;
    // The first holder is the value itself, whose share scalar_unblock drops. Relaxed order is
    // enough because no other thread knows the block yet.
    slot->holders.store(1, std::memory_order_relaxed);
    char *object = static_cast<char *>(block) + scalar_front;
    // Left for scalar_slot_of, which the constructor calls next. Another allocation on this thread
    // before that would overwrite it.
    scalar_made = {slot, object, object + n};
    return object;
}

void scalar_unblock(void *p)
{
    if (p == nullptr)
        return;
    // Steps back over the same distance scalar_block added. The value's share is dropped instead
    // of the block being freed, since a string may still be using the text in the slot after the
    // value is gone.
    reinterpret_cast<ITSSSlot *>(static_cast<char *>(p) - scalar_front)->drop();
}

ITSSSlot *scalar_slot_of(const void *object)
{
    const char *at = static_cast<const char *>(object);
    // A range test and not an equality, because the address asked about is that of a base part,
    // which need not lie at the start of the object.
    if (scalar_made.slot == nullptr || at < scalar_made.begin || at >= scalar_made.end)
        return nullptr;
    ITSSSlot *slot = scalar_made.slot;
    // Forgotten once claimed, so that a second value constructed inside the same bytes cannot take
    // the slot as well.
    scalar_made = {nullptr, nullptr, nullptr};
    return slot;
}

} // namespace

void *ITScalarValImpl::operator new(std::size_t n)
{
    return scalar_block(n, false);
}

void *ITScalarValImpl::operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    return scalar_block(n, true);
}

void ITScalarValImpl::operator delete(void *p) noexcept
{
    scalar_unblock(p);
}

// The language calls this form when a constructor throws after the nothrow operator new, so it
// must undo the same block layout.
void ITScalarValImpl::operator delete(void *p, const std::nothrow_t &) noexcept
{
    scalar_unblock(p);
}

// The slot is found from the address under construction, and a value on the stack gets null, which
// makes SetText use separate storage. A status of 0 counts as constructed until BadLength lowers
// it.
ITScalarValImpl::ITScalarValImpl(ITMVDesc *desc)
    : ITValueImpl(desc), ITConversionsImpl(desc->essential), status_(0), slot_(scalar_slot_of(this))
{
}

// Tries three places in turn: rewriting the text out already holds in the slot, making a new one
// in a free slot, and storage of its own.
void ITScalarValImpl::SetText(ITString &out, const char *text, std::size_t n)
{
    ITSSString *&storage = it_string_access::storage(out);
    ITSSString *made = nullptr;
    if (slot_ != nullptr && n <= ITSSSlot::room) {
        // On success out already points at the rewritten text, so its storage pointer and
        // reference stay as they are.
        if (storage != nullptr && storage->Rewrite(slot_, text, n))
            return;
        if (slot_->free_for_text())
            made = ITSSString::MakeIn(slot_, text, n);
    }
    // Reached with nothing made when there is no slot, when the text is longer than the slot's
    // room, or when the slot is still taken by a text that could not be rewritten.
    if (made == nullptr)
        made = ITSSString::Make(text, n);
    // Ends the reference out had on its former text, once the new one exists. The new text's
    // reference passes to out without a further count.
    if (storage != nullptr)
        storage->Release();
    storage = made;
}

ITScalarValImpl::~ITScalarValImpl() noexcept(false) {}

int32_t ITScalarValImpl::QueryInterface(const GUID &iid, void **out)
{
    // Only the conversions interface is answered here; the other identifiers, and the refusal of
    // unknown ones, are left to the value part.
    if (ITIIDtoSID(iid) != 5)
        return ITValueImpl::QueryInterface(iid, out);
    *out = static_cast<ITConversions *>(&xConversions);
    // Counts the reference just handed out; the caller gives it back with Release, as
    // conversions_of does.
    ITValueImpl::AddQueryReference();
    return 0;
}

namespace {

// The other value's conversions, released at scope end; null when it has none.
class conversions_of {
public:
    explicit conversions_of(ITValue *v) : conv_(nullptr)
    {
        void *p = nullptr;
        // A missing value or a refused query leaves conv_ null, which the callers read as "does
        // not convert".
        if (v != nullptr && v->QueryInterface(ITConversionsIID, &p) == 0)
            conv_ = static_cast<ITConversions *>(p);
    }
    ~conversions_of()
    {
        if (conv_ != nullptr)
            (void)conv_->Release();
    }
    conversions_of(const conversions_of &) = delete;
    conversions_of &operator=(const conversions_of &) = delete;
    ITConversions *get() const { return conv_; }

private:
    ITConversions *conv_;
};

} // namespace

int ITScalarValImpl::CompatibleType(ITValue *v)
{
    if (v == nullptr)
        return 0;
    if (typeInfo.CompatibleType(v->TypeOf()))
        return 1;
    // Only the presence of the interface is tested. Two compatible values may still fail to
    // compare, when Compare finds no usable conversion and answers -2.
    conversions_of other(v);
    return other.get() != nullptr ? 1 : 0;
}

int ITScalarValImpl::Equal(ITValue *v)
{
    // NULL equals nothing, not even another NULL.
    if (v == nullptr || isNull || v->IsNull())
        return 0;
    conversions_of other(v);
    return other.get() != nullptr && Compare(other.get()) == 0 ? 1 : 0;
}

int ITScalarValImpl::LessThan(ITValue *v)
{
    if (v == nullptr || isNull || v->IsNull())
        return 0;
    conversions_of other(v);
    // The test is for exactly -1: with "< 0" the answer -2, for a value that cannot be converted,
    // would count as less.
    return other.get() != nullptr && Compare(other.get()) == -1 ? 1 : 0;
}

void it_bad_length(ITMVDesc *desc, ITTypeInfo &type)
{
    // Without a connection there is nowhere to report, and nothing is said; a type without a name
    // is reported with an empty one.
    if (desc->connection != nullptr)
        (void)desc->connection->DispatchError(IT_MSG_DATUM_LENGTH, type.Name().IsNull() ? "" : type.Name().Data());
}

void ITScalarValImpl::BadLength(ITMVDesc *desc)
{
    // Makes Constructed() false, upon which it_make_value releases the value and returns null.
    status_ = -1;
    it_bad_length(desc, typeInfo);
}

// ---- integers -----------------------------------------------------------------------------

ITIntegerValImpl::ITIntegerValImpl(ITMVDesc *desc) : ITScalarValImpl(desc), value_(INT32_MIN)
{
    // A NULL value keeps INT32_MIN from the initializer, the same marker SetData recognizes in
    // four-byte data.
    if (isNull)
        return;
    const auto *p = static_cast<const unsigned char *>(desc->datum);
    if (p == nullptr) {
        BadLength(desc);
        return;
    }
    // The length chooses how the datum is read, and the narrower forms are sign-extended: the
    // single byte 0xFF becomes -1. The wider ones are copied with memcpy because the datum need
    // not be aligned.
    switch (desc->dataLength) {
    case 1:
        value_ = static_cast<signed char>(p[0]);
        break;
    case 2: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        value_ = v;
        break;
    }
    case 4:
        std::memcpy(&value_, p, sizeof value_);
        break;
    default:
        BadLength(desc);
    }
}

bool ITIntegerValImpl::boolean() const
{
    const ITString &name = const_cast<ITTypeInfo &>(typeInfo).Name();
    // The match is exact, lower case included, and a type without a name is not a boolean.
    return !name.IsNull() && std::strcmp(name.Data(), "boolean") == 0;
}

const ITString &ITIntegerValImpl::Printable()
{
    if (isNull) {
        printable = it_null_text;
    } else if (boolean()) {
        SetText(printable, value_ != 0 ? "t" : "f", 1);
    } else {
        char text[16];
        // decimal_text fills the buffer while the arguments are evaluated, so the text is complete
        // before SetText reads it.
        SetText(printable, text, decimal_text(value_, text));
    }
    return printable;
}

int ITIntegerValImpl::Store(long v)
{
    // Numbers outside 32 bits are refused before anything changes, so the old value and its NULL
    // state survive. The ConvertFrom forms rely on this check.
    if (!fits_int32(v))
        return 0;
    value_ = static_cast<int32_t>(v);
    Updated(0);
    return 1;
}

int ITIntegerValImpl::FromPrintable(const ITString &text)
{
    if (text.IsNull()) {
        value_ = INT32_MIN;
        Updated(1);
        return 1;
    }
    if (boolean()) {
        // Only the first character counts, so "true" and "T" give 1 and any other text gives 0; a
        // boolean's text is never refused.
        const char first = text.Data()[0];
        return Store(first == 't' || first == 'T' ? 1 : 0);
    }
    long v = 0;
    return it_read_long(text.Data(), v) ? Store(v) : 0;
}

void *ITIntegerValImpl::Data()
{
    return &value_;
}

long ITIntegerValImpl::DataLength()
{
    // The value is held as 32 bits whatever the width of the datum it came from, so data read from
    // one or two bytes is given back as four.
    return 4;
}

int ITIntegerValImpl::SetData(void *data, long length, ITPreserveData *)
{
    // Length zero means NULL whatever the data pointer is, so it is tested before the pointer.
    if (length == 0) {
        value_ = INT32_MIN;
        Updated(1);
        return 1;
    }
    if (data == nullptr)
        return 0;
    switch (length) {
    case 1:
        // The one-byte form has no NULL marker: all of -128 to 127 are ordinary values.
        value_ = *static_cast<const signed char *>(data);
        Updated(0);
        return 1;
    case 2: {
        int16_t v;
        std::memcpy(&v, data, sizeof v);
        value_ = v;
        // In two bytes -32768 stands for NULL, while -32767 is an ordinary number.
        Updated(v == SHRT_MIN ? 1 : 0);
        return 1;
    }
    case 4:
        std::memcpy(&value_, data, sizeof value_);
        Updated(value_ == INT32_MIN ? 1 : 0);
        return 1;
    default:
        return 0;
    }
}

int ITIntegerValImpl::ConvertTo(ITInt8 &v)
{
    if (isNull)
        return 0;
    v = ITInt8(static_cast<long long>(value_));
    return 1;
}

int ITIntegerValImpl::ConvertTo(ITString &v)
{
    if (isNull)
        return 0;
    char text[16];
    SetText(v, text, decimal_text(value_, text));
    return 1;
}

int ITIntegerValImpl::ConvertTo(const char *&v)
{
    // The pointer leads into printable, so it is good only until that text is next remade or the
    // value goes. Unlike the ITString form, a NULL value succeeds here and gives "null".
    v = Printable().Data();
    return 1;
}

int ITIntegerValImpl::ConvertTo(double &v)
{
    if (isNull)
        return 0;
    v = value_;
    return 1;
}

int ITIntegerValImpl::ConvertTo(float &v)
{
    if (isNull)
        return 0;
    // A float holds 24 significant bits, so larger integers may be rounded: 16777217 becomes
    // 16777216.
    v = static_cast<float>(value_);
    return 1;
}

int ITIntegerValImpl::ConvertTo(long &v)
{
    if (isNull)
        return 0;
    v = value_;
    return 1;
}

int ITIntegerValImpl::ConvertTo(int &v)
{
    if (isNull)
        return 0;
    v = value_;
    return 1;
}

int ITIntegerValImpl::ConvertTo(short &v)
{
    if (isNull || !fits_short(value_))
        return 0;
    v = static_cast<short>(value_);
    return 1;
}

int ITIntegerValImpl::ConvertFrom(ITInt8 v)
{
    // A NULL argument is refused and does not make this value NULL; a null text or a zero length
    // does that.
    if (v.IsNull())
        return 0;
    return Store(static_cast<long>(static_cast<long long>(v)));
}

int ITIntegerValImpl::ConvertFrom(const ITString &v)
{
    return FromPrintable(v);
}

int ITIntegerValImpl::ConvertFrom(const char *v)
{
    return FromPrintable(ITString(v));
}

int ITIntegerValImpl::ConvertFrom(double v)
{
    long l = 0;
    // Fractions are refused, not rounded: 3.0 is stored as 3, while 2.5 and 3e9 leave the value
    // unchanged.
    return integral_in(v, INT32_MIN, INT32_MAX, l) ? Store(l) : 0;
}

int ITIntegerValImpl::ConvertFrom(float v)
{
    return ConvertFrom(static_cast<double>(v));
}

int ITIntegerValImpl::ConvertFrom(long v)
{
    return Store(v);
}

int ITIntegerValImpl::ConvertFrom(int v)
{
    return Store(v);
}

int ITIntegerValImpl::ConvertFrom(short v)
{
    return Store(v);
}

int ITIntegerValImpl::Compare(ITConversions *other)
{
    long theirs = 0;
    // Both sides meet as longs, so the other may lie outside 32 bits. An ITDoubleValImpl holding
    // 2.5 gives no long, and the answer is then -2: neither equal nor less.
    if (!other->ConvertTo(theirs))
        return -2;
    return value_ < theirs ? -1 : (value_ > theirs ? 1 : 0);
}

// ---- floating numbers ---------------------------------------------------------------------

namespace {

// The length of a text snprintf wrote into size bytes, given what it returned.
std::size_t printed(int n, std::size_t size)
{
    // snprintf returns the length it wanted, not what it wrote: 52 for a 40-byte buffer means 39
    // characters are there. A negative result is an error and counts as empty.
    return n < 0 ? 0 : (static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1);
}

double double_null()
{
    double d = 0;
    (void)rsetnull(CDOUBLETYPE, &d);
    return d;
}

} // namespace

ITDoubleValImpl::ITDoubleValImpl(ITMVDesc *desc) : ITScalarValImpl(desc), value_(double_null())
{
    if (isNull)
        return;
    const void *p = desc->datum;
    if (p == nullptr) {
        BadLength(desc);
        return;
    }
    if (desc->dataLength == 4) {
        float f;
        std::memcpy(&f, p, sizeof f);
        // Widening a float to a double is exact.
        value_ = f;
    } else if (desc->dataLength == 8) {
        std::memcpy(&value_, p, sizeof value_);
    } else {
        BadLength(desc);
    }
}

const ITString &ITDoubleValImpl::Printable()
{
    if (isNull) {
        printable = it_null_text;
    } else {
        char text[40];
        // Fifteen significant digits keep 0.1 as "0.1", without the binary remainder that more
        // digits would show. The longest results, such as "-1.23456789012345e-300" with 22
        // characters, fit the buffer easily.
        SetText(printable, text, printed(std::snprintf(text, sizeof text, "%.15g", value_), sizeof text));
    }
    return printable;
}

int ITDoubleValImpl::Store(double v)
{
    value_ = v;
    Updated(0);
    return 1;
}

int ITDoubleValImpl::FromPrintable(const ITString &text)
{
    if (text.IsNull()) {
        value_ = double_null();
        Updated(1);
        return 1;
    }
    double v = 0;
    return it_read_double(text.Data(), v) ? Store(v) : 0;
}

void *ITDoubleValImpl::Data()
{
    return &value_;
}

long ITDoubleValImpl::DataLength()
{
    return 8;
}

int ITDoubleValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        value_ = double_null();
        Updated(1);
        return 1;
    }
    if (data == nullptr)
        return 0;
    if (length == 4) {
        float f;
        std::memcpy(&f, data, sizeof f);
        value_ = f;
        // Tested on the float as it arrived, before widening, because the four-byte NULL form is
        // that of the float type.
        Updated(risnull(CFLOATTYPE, &f) ? 1 : 0);
        return 1;
    }
    if (length == 8) {
        std::memcpy(&value_, data, sizeof value_);
        Updated(risnull(CDOUBLETYPE, &value_) ? 1 : 0);
        return 1;
    }
    return 0;
}

int ITDoubleValImpl::ConvertTo(ITInt8 &v)
{
    if (isNull)
        return 0;
    v = ITInt8(value_);
    return 1;
}

int ITDoubleValImpl::ConvertTo(ITString &v)
{
    if (isNull)
        return 0;
    char text[40];
    // Plain %g gives six significant digits, fewer than Printable: 1234567 becomes "1.23457e+06"
    // here and "1234567" there.
    SetText(v, text, printed(std::snprintf(text, sizeof text, "%g", value_), sizeof text));
    return 1;
}

int ITDoubleValImpl::ConvertTo(const char *&v)
{
    if (v == nullptr)
        return 0;
    v = Printable().Data();
    return 1;
}

int ITDoubleValImpl::ConvertTo(long double &v)
{
    if (isNull)
        return 0;
    v = value_;
    return 1;
}

int ITDoubleValImpl::ConvertTo(double &v)
{
    if (isNull)
        return 0;
    v = value_;
    return 1;
}

int ITDoubleValImpl::ConvertTo(float &v)
{
    if (isNull)
        return 0;
    v = static_cast<float>(value_);
    return 1;
}

int ITDoubleValImpl::ConvertTo(long &v)
{
    // A long carries 64 bits: the integral values within its range (2^63 itself is not).
    long l = 0;
    // The upper bound is 2^63 - 1024, the largest double below 2^63, since doubles just below that
    // power are 1024 apart.
    if (isNull || !integral_in(value_, -9223372036854775808.0, 9223372036854774784.0, l))
        return 0;
    v = l;
    return 1;
}

int ITDoubleValImpl::ConvertTo(int &v)
{
    long l = 0;
    if (isNull || !integral_in(value_, INT32_MIN, INT32_MAX, l))
        return 0;
    v = static_cast<int>(l);
    return 1;
}

int ITDoubleValImpl::ConvertTo(short &v)
{
    long l = 0;
    if (isNull || !integral_in(value_, SHRT_MIN, SHRT_MAX, l))
        return 0;
    v = static_cast<short>(l);
    return 1;
}

int ITDoubleValImpl::ConvertFrom(ITInt8 v)
{
    if (v.IsNull())
        return 0;
    const long long whole = static_cast<long long>(v);
    // May round: 2^53 + 1, or 9007199254740993, becomes 9007199254740992 and is refused below. The
    // range is tested before the cast back because the largest long long rounds up to 2^63, which
    // would not fit.
    const double d = static_cast<double>(whole);
    // Held exactly: the double converts back to the same integer.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || static_cast<long long>(d) != whole)
        return 0;
    return Store(d);
}

int ITDoubleValImpl::ConvertFrom(const ITString &v)
{
    return FromPrintable(v);
}

int ITDoubleValImpl::ConvertFrom(const char *v)
{
    return FromPrintable(ITString(v));
}

int ITDoubleValImpl::ConvertFrom(long double v)
{
    return Store(static_cast<double>(v));
}

int ITDoubleValImpl::ConvertFrom(double v)
{
    return Store(v);
}

int ITDoubleValImpl::ConvertFrom(float v)
{
    return Store(v);
}

int ITDoubleValImpl::ConvertFrom(long v)
{
    // The nearest double is kept, without the exactness test of the ITInt8 form, so integers
    // beyond 2^53 may be rounded.
    return Store(static_cast<double>(v));
}

int ITDoubleValImpl::ConvertFrom(int v)
{
    return Store(v);
}

int ITDoubleValImpl::ConvertFrom(short v)
{
    return Store(v);
}

int ITDoubleValImpl::Compare(ITConversions *other)
{
    double theirs = 0;
    // Both sides meet as doubles, so 2.5 here against an ITIntegerValImpl holding 2 gives 1.
    if (!other->ConvertTo(theirs))
        return -2;
    if (value_ < theirs)
        return -1;
    // Equal when neither is less than the other.
    return theirs < value_ ? 1 : 0;
}

// ---- eight-byte integers ------------------------------------------------------------------

namespace {

vlm_int8_t int8_null()
{
    vlm_int8_t v{};
    (void)rsetnull(CINT8TYPE, &v);
    return v;
}

} // namespace

ITInt8ValImpl::ITInt8ValImpl(ITMVDesc *desc) : ITScalarValImpl(desc), value_(int8_null())
{
    if (isNull)
        return;
    if (desc->datum == nullptr) {
        BadLength(desc);
        return;
    }
    std::memcpy(&value_, desc->datum, sizeof value_);
}

const ITString &ITInt8ValImpl::Printable()
{
    if (isNull) {
        printable = it_null_text;
        return printable;
    }
    char text[128];
    // The formatter is given 127 of the 128 bytes, which keeps the last one for the terminator set
    // below.
    if (vlm_int8toasc(&value_, text, 127) != 0) {
        // A failed conversion leaves a null text, distinct from the word "null" that a NULL value
        // prints.
        printable = ITString::Null;
        return printable;
    }
    text[127] = '\0';
    printable = text;
    printable.TrimWhite();
    return printable;
}

int ITInt8ValImpl::Stored(int32_t rc, const vlm_int8_t &v)
{
    // A failure code from the runtime leaves the record and the NULL flag untouched, so callers
    // may pass a half-written result along with it.
    if (rc != 0)
        return 0;
    value_ = v;
    Updated(0);
    return 1;
}

int ITInt8ValImpl::FromPrintable(const ITString &text)
{
    if (text.IsNull()) {
        value_ = int8_null();
        Updated(1);
        return 1;
    }
    vlm_int8_t v{};
    // v is passed by reference, so Stored reads it after the conversion has filled it, whatever
    // order the arguments are evaluated in.
    return Stored(vlm_int8cvasc(text.Data(), text.Size(), &v), v);
}

void *ITInt8ValImpl::Data()
{
    return &value_;
}

long ITInt8ValImpl::DataLength()
{
    return static_cast<long>(sizeof value_);
}

int ITInt8ValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        // Drops the text of the former number; Printable makes the NULL text when next asked.
        printable = ITString::Null;
        value_ = int8_null();
        Updated(1);
        return 1;
    }
    // Only the whole 12-byte record is taken; the integer widths of 1, 2, 4 or 8 bytes are
    // refused.
    if (data == nullptr || length != static_cast<long>(sizeof value_))
        return 0;
    std::memcpy(&value_, data, sizeof value_);
    Updated(risnull(CINT8TYPE, &value_) ? 1 : 0);
    return 1;
}

int ITInt8ValImpl::ConvertTo(ITInt8 &v)
{
    // The record is tested besides the flag, because ConvertFrom of an ITInt8 or a long can store
    // the NULL form while Updated(0) clears the flag.
    if (isNull || risnull(CINT8TYPE, &value_))
        return 0;
    v = ITInt8(value_);
    return 1;
}

int ITInt8ValImpl::ConvertTo(double &v)
{
    double d = 0;
    // Converted into a local first, so that a failure leaves the caller's variable as it was.
    if (isNull || vlm_int8todbl(&value_, &d) != 0)
        return 0;
    v = d;
    return 1;
}

int ITInt8ValImpl::ConvertTo(float &v)
{
    float f = 0;
    if (isNull || vlm_int8toflt(&value_, &f) != 0)
        return 0;
    v = f;
    return 1;
}

int ITInt8ValImpl::ConvertTo(long &v)
{
    // A long carries the whole 64 bits.
    if (isNull || risnull(CINT8TYPE, &value_))
        return 0;
    v = static_cast<long>(static_cast<long long>(ITInt8(value_)));
    return 1;
}

int ITInt8ValImpl::ConvertTo(int &v)
{
    long l = 0;
    // The long form has already refused NULL, so only the range remains to be tested: 3000000000
    // fits a long but not an int.
    if (!ConvertTo(l) || !fits_int32(l))
        return 0;
    v = static_cast<int>(l);
    return 1;
}

int ITInt8ValImpl::ConvertTo(short &v)
{
    long l = 0;
    if (!ConvertTo(l) || !fits_short(l))
        return 0;
    v = static_cast<short>(l);
    return 1;
}

int ITInt8ValImpl::ConvertFrom(ITInt8 v)
{
    return Stored(0, static_cast<vlm_int8_t>(v));
}

int ITInt8ValImpl::ConvertFrom(double v)
{
    vlm_int8_t out{};
    return Stored(vlm_int8cvdbl(v, &out), out);
}

int ITInt8ValImpl::ConvertFrom(float v)
{
    vlm_int8_t out{};
    return Stored(vlm_int8cvflt(v, &out), out);
}

int ITInt8ValImpl::ConvertFrom(long v)
{
    // The 64 bits whole; the 32-bit NULL marker gives the INT8 NULL form, as the runtime's.
    return Stored(0, static_cast<vlm_int8_t>(ITInt8(v)));
}

int ITInt8ValImpl::ConvertFrom(int v)
{
    vlm_int8_t out{};
    return Stored(vlm_int8cvint(v, &out), out);
}

int ITInt8ValImpl::ConvertFrom(short v)
{
    vlm_int8_t out{};
    return Stored(vlm_int8cvint(v, &out), out);
}

int ITInt8ValImpl::Compare(ITConversions *other)
{
    ITInt8 theirs;
    ITInt8 mine;
    // Either side may fail: the other because it has no INT8 form, this one because its record is
    // NULL.
    if (!other->ConvertTo(theirs) || !ConvertTo(mine))
        return -2;
    // Compared as 64-bit integers and not as doubles, so 9007199254740993 and 9007199254740992
    // stay different.
    return mine < theirs ? -1 : (mine == theirs ? 0 : 1);
}

ITValue *ITIntegerValImpl::MakeValue(ITMVDesc *desc)
{
    // A value whose constructor called BadLength is released inside Make, and the caller gets
    // null.
    return Make<ITIntegerValImpl>(desc);
}

ITValue *ITDoubleValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITDoubleValImpl>(desc);
}

ITValue *ITInt8ValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITInt8ValImpl>(desc);
}
