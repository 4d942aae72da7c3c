// What the date and time value classes share, and DATE values: the day number with its text
// in the locale's date layout and its parts.
#include <cstring>

#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"
#include "vlmdate.h"

// ---- the date and time values' record ------------------------------------------------------

ITDateTimeValBase::ITDateTimeValBase(ITMVDesc *desc, int32_t ctype) : ITDateTimeImpl(desc), status_(0), ctype_(ctype) {}

ITDateTimeValBase::~ITDateTimeValBase() noexcept(false) {}

// Derived constructors call this, not the base one, because Data() and DataLength() are answered
// by the derived class, which does not exist yet while the base is being built. A missing datum or
// a length other than the record's sets status_ to -1 and leaves the record as it was.
void ITDateTimeValBase::Take(ITMVDesc *desc)
{
    if (desc->datum == nullptr || desc->dataLength != DataLength()) {
        status_ = -1;
        it_bad_length(desc, typeInfo);
        return;
    }
    std::memcpy(Data(), desc->datum, static_cast<std::size_t>(DataLength()));
}

int32_t ITDateTimeValBase::QueryInterface(const GUID &iid, void **out)
{
    // Id 9 is the date and time interface; any other id goes to ITValueImpl. The pointer handed
    // out carries a reference that the caller must release.
    if (ITIIDtoSID(iid) != 9)
        return ITValueImpl::QueryInterface(iid, out);
    *out = static_cast<ITDateTime *>(&xDateTime);
    AddQueryReference();
    return 0;
}

void ITDateTimeValBase::Keep(const void *record)
{
    // memmove, because record may be this value's own Data(). The NULL state is then taken from
    // the stored bytes, so a record holding the NULL marker makes the value NULL.
    std::memmove(Data(), record, static_cast<std::size_t>(DataLength()));
    isNull = risnull(ctype_, Data()) ? 1 : 0;
    isUpdated = 1;
}

int ITDateTimeValBase::Read(const char *text, const char *format)
{
    // The text is read into a copy, so a failed read leaves the value untouched. The copy starts
    // as the current record, which hands ReadText the qualifier of a DATETIME. It is aligned for
    // whatever record type ReadText casts it to.
    alignas(std::max_align_t) unsigned char copy[record_size];
    std::memcpy(copy, Data(), static_cast<std::size_t>(DataLength()));
    if (ReadText(text, format, copy) != 0)
        return 0;
    Keep(copy);
    return 1;
}

const ITString &ITDateTimeValBase::Printable()
{
    if (isNull) {
        printable = it_null_text;
        return printable;
    }
    char text[text_size];
    text[0] = '\0';
    printable = WriteText(text) == 0 ? ITString(text) : ITString::Null;
    return printable;
}

int ITDateTimeValBase::FromPrintable(const ITString &text)
{
    // A null format asks ReadText for the type's standard text.
    if (!text.IsNull())
        return Read(text.Data(), nullptr);
    (void)rsetnull(ctype_, Data());
    isNull = 1;
    isUpdated = 1;
    return 1;
}

int ITDateTimeValBase::SetData(void *data, long length, ITPreserveData *)
{
    // Length 0 means NULL, whatever data points to.
    if (length == 0)
        return FromPrintable(ITString::Null);
    if (data == nullptr || length != DataLength())
        return 0;
    Keep(data);
    return 1;
}

// ---- DATE -----------------------------------------------------------------------------------

static_assert(VLM_DATE_TEXT_SIZE <= ITDateTimeValBase::text_size, "a DATE text fits the text of a date or time value");

ITDateValImpl::ITDateValImpl(ITMVDesc *desc) : ITDateTimeValBase(desc, CDATETYPE), day_(VLM_DATE_NULL)
{
    if (!isNull)
        Take(desc);
}

ITDateValImpl::~ITDateValImpl() noexcept(false) {}

ITValue *ITDateValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITDateValImpl>(desc);
}

int32_t ITDateValImpl::WriteText(char *out)
{
    return rdatestr(day_, out);
}

int32_t ITDateValImpl::ReadText(const char *text, const char *, void *copy)
{
    return rstrdate(text, static_cast<int32_t *>(copy));
}

const ITString &ITDateValImpl::Printable()
{
    if (isNull)
        return ITDateTimeValBase::Printable();
    char text[text_size];
    if (WriteText(text) == 0)
        printable = text;
    return printable;
}

void *ITDateValImpl::Data()
{
    return &day_;
}

long ITDateValImpl::DataLength()
{
    return static_cast<long>(sizeof day_);
}

bool ITDateValImpl::mdy(int16_t out[3])
{
    // The order is month, day, year: 9 March 2024 gives {3, 9, 2024}, so Year() takes p[2],
    // Month() p[0] and Day() p[1]. A NULL value has no parts, and those methods then return -1.
    return !isNull && rjulmdy(day_, out) == 0;
}

int ITDateValImpl::Year()
{
    int16_t p[3];
    return mdy(p) ? p[2] : -1;
}

int ITDateValImpl::Month()
{
    int16_t p[3];
    return mdy(p) ? p[0] : -1;
}

int ITDateValImpl::Day()
{
    int16_t p[3];
    return mdy(p) ? p[1] : -1;
}

int ITDateValImpl::FromDate(int year, int month, int day)
{
    // A year of 70000 would wrap to 4464 here; the comparison with the argument catches it.
    const int16_t p[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
    // Parts beyond 16 bits are no date.
    if (p[0] != month || p[1] != day || p[2] != year)
        return 0;
    // Converted apart from day_, so parts that form no date leave the value as it was.
    int32_t jdate = VLM_DATE_NULL;
    if (rmdyjul(p, &jdate) != 0)
        return 0;
    Keep(&jdate);
    return 1;
}
