// The typed value bases: conversions, date and time parts, values that keep their login and
// row buffer, raw bytes, references.
#include <cstring>
#include <string>

#include "cxx_internal.h"
#include "it/itvalimpl.h"
#include "platform/hex_digit.h"

// ---- conversions -----------------------------------------------------------------------------

ITConversionsImpl::ITConversionsImpl(ITEssential *outerObject) : xConversions(this, outerObject) {}

ITConversionsImpl::~ITConversionsImpl() noexcept(false) {}

// Matches the short id that ITIIDtoSID gives for the GUID. A match is counted by AddQueryReference
// after *out is set; a miss clears *out and returns 1 with nothing counted, so the caller has
// nothing to release.
int32_t ITConversionsImpl::QueryInterface(const GUID &iid, void **out)
{
    switch (ITIIDtoSID(iid)) {
    case 1:
        *out = &xEssential;
        break;
    case 5:
        *out = static_cast<ITConversions *>(&xConversions);
        break;
    default:
        *out = nullptr;
        return 1;
    }
    AddQueryReference();
    return 0;
}

// The ConvertTo group here returns 0 and leaves the caller's variable as it was, so a caller has
// to look at the result before reading the variable.
int ITConversionsImpl::ConvertTo(ITInt8 &)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(ITString &)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(const char *&)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(long double &)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(double &)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(float &)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(long &)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(int &)
{
    return 0;
}
int ITConversionsImpl::ConvertTo(short &)
{
    return 0;
}
// The ConvertFrom group likewise returns 0 without reading its argument, and the object stays
// unchanged.
int ITConversionsImpl::ConvertFrom(ITInt8)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(const ITString &)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(const char *)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(long double)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(double)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(float)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(long)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(int)
{
    return 0;
}
int ITConversionsImpl::ConvertFrom(short)
{
    return 0;
}

// ---- date and time parts ---------------------------------------------------------------------

ITDateTimeImpl::ITDateTimeImpl(ITMVDesc *desc) : ITValueImpl(desc), xDateTime(this, desc->essential) {}

ITDateTimeImpl::~ITDateTimeImpl() noexcept(false) {}

// The part getters answer -1 here, a value no real month, day, hour, minute or second can have; 0
// would be read as a valid hour, minute or second.
int ITDateTimeImpl::Year()
{
    return -1;
}
int ITDateTimeImpl::Month()
{
    return -1;
}
int ITDateTimeImpl::Day()
{
    return -1;
}
int ITDateTimeImpl::Hour()
{
    return -1;
}
int ITDateTimeImpl::Minute()
{
    return -1;
}
float ITDateTimeImpl::Second()
{
    return -1.0f;
}
int ITDateTimeImpl::FromDate(int, int, int)
{
    return 0;
}
int ITDateTimeImpl::FromTime(int, int, float)
{
    return 0;
}

namespace {

// The other value's ITDateTime, released at scope end; null when it has none.
class datetime_of {
public:
    explicit datetime_of(ITValue *v) : dt_(nullptr)
    {
        // A successful query hands over a counted pointer, which the destructor gives back. After
        // a null value or a failed query dt_ stays null and nothing is released.
        void *p = nullptr;
        if (v != nullptr && v->QueryInterface(ITDateTimeIID, &p) == 0)
            dt_ = static_cast<ITDateTime *>(p);
    }
    ~datetime_of()
    {
        if (dt_ != nullptr)
            (void)dt_->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and both destructors
    // would then release it.
    datetime_of(const datetime_of &) = delete;
    datetime_of &operator=(const datetime_of &) = delete;
    ITDateTime *get() const { return dt_; }

private:
    ITDateTime *dt_;
};

// -1, 0 or 1 as a is before, at or after b.
template <typename T> int datetime_order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// The type test comes first and needs no query. A value of another type still passes if it offers
// ITDateTime, because Equal and LessThan read the other side's parts through that interface alone.
int ITDateTimeImpl::CompatibleType(ITValue *v)
{
    if (v == nullptr)
        return 0;
    if (typeInfo.CompatibleType(v->TypeOf()))
        return 1;
    datetime_of other(v);
    return other.get() != nullptr ? 1 : 0;
}

// A null equals nothing here, not even another null, and a value without ITDateTime is unequal as
// well.
int ITDateTimeImpl::Equal(ITValue *v)
{
    if (v == nullptr || IsNull() || v->IsNull())
        return 0;
    datetime_of other(v);
    ITDateTime *o = other.get();
    if (o == nullptr)
        return 0;
    // A part that answers -1 on both sides counts as equal, while -1 against a real hour 0 does
    // not. Seconds are compared as exact floats, with no tolerance.
    return Year() == o->Year() && Month() == o->Month() && Day() == o->Day() && Hour() == o->Hour() &&
                   Minute() == o->Minute() && Second() == o->Second()
               ? 1
               : 0;
}

// The answer 0 covers "not less" as well as "not comparable", so it does not prove that this value
// is equal or later.
int ITDateTimeImpl::LessThan(ITValue *v)
{
    if (v == nullptr || IsNull() || v->IsNull())
        return 0;
    datetime_of other(v);
    ITDateTime *o = other.get();
    if (o == nullptr)
        return 0;
    // The order of the array is the order of weight, largest unit first. For 2024-03-15 against
    // 2024-04-01 the year gives 0 and the month -1, so the result is 1 and the later day, which
    // gives 1, is never looked at.
    const int parts[] = {datetime_order(Year(), o->Year()),     datetime_order(Month(), o->Month()),
                         datetime_order(Day(), o->Day()),       datetime_order(Hour(), o->Hour()),
                         datetime_order(Minute(), o->Minute()), datetime_order(Second(), o->Second())};
    for (int order : parts)
        if (order != 0)
            return order < 0 ? 1 : 0;
    return 0;
}

// ---- stamped values --------------------------------------------------------------------------

namespace {

ITConnection stamped_connection_of(const ITMVDesc *desc)
{
    return desc->connection != nullptr ? *desc->connection : ITConnection();
}

// Takes the holder's own reference on the keeper of the row buffer and passes the pointer through,
// so it can be used in an initializer list. Each use needs one Release in the holder's cleanup.
ITPreserveData *stamped_keep(ITPreserveData *keeper)
{
    if (keeper != nullptr)
        (void)keeper->AddRef();
    return keeper;
}

} // namespace

// The stamp is read from a temporary copy of the connection, not from the member, so it does not
// depend on which member is initialized first. It records the connection's state at creation for
// IsValid to compare with.
ITStampedValueImpl::ITStampedValueImpl(ITMVDesc *desc)
    : ITValueImpl(desc), xStampedValue(this, desc->essential), stamp(stamped_connection_of(desc).GetStamp()),
      connection(stamped_connection_of(desc)), preserve(stamped_keep(desc->preserve))
{
}

ITStampedValueImpl::~ITStampedValueImpl() noexcept(false)
{
    if (preserve != nullptr)
        (void)preserve->Release();
}

// Compares the stamp saved at creation with the one the connection gives now. The raw byte methods
// ask this before they hand out or replace bytes.
int ITStampedValueImpl::IsValid()
{
    return stamp.EqualConnInstance(connection.GetStamp());
}

void *ITStampedValueImpl::Data()
{
    return nullptr;
}

long ITStampedValueImpl::DataLength()
{
    return 0;
}

int ITStampedValueImpl::SetData(void *, long, ITPreserveData *)
{
    return 0;
}

const ITConnection &ITStampedValueImpl::Connection()
{
    return connection;
}

// ---- raw bytes -------------------------------------------------------------------------------

ITRawDataImpl::ITRawDataImpl(ITMVDesc *desc)
    : ITStampedValueImpl(desc), xRawData(this, desc->essential), data(nullptr), length(desc->dataLength),
      preserve(stamped_keep(desc->preserve))
{
    // For a null value data stays null. Otherwise it points into the row's memory without a copy:
    // a type size of -1 marks a variable-length datum whose bytes are reached through
    // tq_get_vardata, and other types hold their bytes at datum itself. The keeper reference taken
    // here is separate from the one the stamped base holds.
    if (desc->datum != nullptr && desc->valueKind != TQ_VALUE_NULL) {
        if (it_type_size(typeInfo) == -1)
            data = tq_get_vardata(static_cast<TQ_LVARCHAR *>(desc->datum));
        else
            data = static_cast<char *>(desc->datum);
    }
}

ITRawDataImpl::~ITRawDataImpl() noexcept(false)
{
    // Until the first change the bytes are the row buffer's, kept by the keeper.
    if (isUpdated)
        delete[] data;
    else if (preserve != nullptr)
        (void)preserve->Release();
}

int32_t ITRawDataImpl::QueryInterface(const GUID &iid, void **out)
{
    switch (ITIIDtoSID(iid)) {
    case 1:
        *out = &xEssential;
        break;
    case 2:
        *out = static_cast<ITValue *>(&xValue);
        break;
    case 4:
        *out = static_cast<ITRawData *>(&xRawData);
        break;
    case 15:
        *out = static_cast<ITDatum *>(&xDatum);
        break;
    default:
        *out = nullptr;
        return 1;
    }
    AddQueryReference();
    return 0;
}

// The returned reference is to a member that the next call overwrites, so a caller that needs the
// text longer must copy it.
const ITString &ITRawDataImpl::Printable()
{
    if (!IsValid())
        return ITString::Null;
    if (isNull) {
        printable = ITString("null");
        return printable;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text("0x");
    text.reserve(2 + 2 * static_cast<size_t>(length > 0 ? length : 0));
    for (long i = 0; i < length && data != nullptr; ++i) {
        // Without the unsigned cast a byte such as 0xff could be negative, and the shift would
        // give a negative index into digits. The bytes 0x0a and 0xff print as "0x0aff"; a length
        // of 0 prints as "0x".
        const auto b = static_cast<unsigned char>(data[i]);
        text += digits[b >> 4];
        text += digits[b & 0xf];
    }
    printable = ITString(text.c_str());
    return printable;
}

// Copies the bytes into memory the value owns. isUpdated is the ownership flag: 0 means data
// belongs to the row buffer, 1 means it is this object's to delete.
int ITRawDataImpl::store(const char *bytes, long count)
{
    if (count < 0 || (count > 0 && bytes == nullptr))
        return 0;
    // An owned buffer of the same length is reused. Borrowed bytes are never written over, even
    // when the length matches, since they belong to the row.
    if (count != length || !isUpdated) {
        // A count of 0 still allocates one byte. Nothing in the value has changed up to here, so a
        // failed allocation leaves the old content in place.
        char *fresh = new (std::nothrow) char[count > 0 ? static_cast<size_t>(count) : 1];
        if (fresh == nullptr || plat_fault_hit(PLAT_FAULT_OBJECT_ALLOC)) {
            delete[] fresh;
            return 0;
        }
        if (isUpdated) {
            delete[] data;
        } else if (preserve != nullptr) {
            (void)preserve->Release();
            // Cleared so that a later SetNull or the destructor does not release this reference
            // again.
            preserve = nullptr;
        }
        data = fresh;
        length = count;
    }
    if (count > 0)
        std::memmove(data, bytes, static_cast<size_t>(count));
    isNull = 0;
    isUpdated = 1;
    return 1;
}

int ITRawDataImpl::FromPrintable(const ITString &text)
{
    if (!IsValid() || text.IsNull())
        return 0;
    const char *s = text.Data();
    const size_t n = std::strlen(s);
    if (n < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return 0;
    // Every character after "0x" is a digit and they come in pairs, or nothing changes.
    if ((n - 2) % 2 != 0)
        return 0;
    // Decoding goes into a separate string, so a bad digit halfway through leaves the value
    // untouched. In "0x1f" the digits 1 and 15 give (1 << 4) | 15 = 31. The text "0x" alone stores
    // an empty value that is not null, and "null" is refused by the prefix test.
    std::string bytes((n - 2) / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = plat_hex_value(s[2 + 2 * i]);
        const int lo = plat_hex_value(s[3 + 2 * i]);
        if (hi < 0 || lo < 0)
            return 0;
        bytes[i] = static_cast<char>((hi << 4) | lo);
    }
    return store(bytes.data(), static_cast<long>(bytes.size()));
}

// An owned buffer is kept, so a later store of the same length can reuse it. Setting isUpdated
// with data at null is sound, because delete[] accepts a null pointer.
int ITRawDataImpl::SetNull()
{
    if (!isUpdated) {
        // The row buffer's bytes are let go; no length is left to read through a null.
        data = nullptr;
        length = 0;
        if (preserve != nullptr) {
            (void)preserve->Release();
            preserve = nullptr;
        }
    }
    isNull = 1;
    isUpdated = 1;
    return 1;
}

void *ITRawDataImpl::Data()
{
    return IsValid() ? data : nullptr;
}

// -1 tells a value that is no longer valid from an empty one, whose length is 0.
long ITRawDataImpl::DataLength()
{
    return IsValid() ? length : -1;
}

// The keeper argument is not used, because store copies the bytes and the caller's buffer need not
// outlive the call.
int ITRawDataImpl::SetData(void *bytes, long count, ITPreserveData *)
{
    if (!IsValid())
        return 0;
    return store(static_cast<const char *>(bytes), count);
}

const ITConnection &ITRawDataImpl::Connection()
{
    return ITStampedValueImpl::Connection();
}

ITValue *ITRawDataImpl::MakeValue(ITMVDesc *desc)
{
    // it_new can give null, so the address of xValue is taken only from an object that exists;
    // ITMakeValue receives both outcomes.
    ITRawDataImpl *made = it_new<ITRawDataImpl>(desc);
    return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, desc);
}

// ---- references ------------------------------------------------------------------------------

ITRefImpl::ITRefImpl(ITMVDesc *desc) : ITStampedValueImpl(desc), xRef(this, desc->essential) {}

ITRefImpl::~ITRefImpl() noexcept(false) {}

ITRef *ITRefImpl::GetTableId()
{
    return nullptr;
}

ITRow *ITRefImpl::DeRef(IUnknown **)
{
    return nullptr;
}
