// DATETIME values: the record with its qualifier, its standard text, and its parts read and
// set through one-field formats.
#include <cstdio>
#include <cstring>

#include "datetime.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

static_assert(sizeof(dtime_t) == 24, "a DATETIME value's data is the runtime's 24-byte record");

ITDateTimeValImpl::ITDateTimeValImpl(ITMVDesc *desc) : ITDateTimeImpl(desc), value_(), status_(0)
{
    if (isNull) {
        // The qualifier of the type stays with the value while it is NULL.
        value_.dt_qual = static_cast<int16_t>(it_type_size(typeInfo) == -2 ? 0 : typeInfo.Qualifier());
        return;
    }
    if (desc->datum == nullptr || desc->dataLength != static_cast<long>(sizeof value_)) {
        status_ = -1;
        if (desc->connection != nullptr)
            (void)desc->connection->DispatchError(IT_MSG_DATUM_LENGTH,
                                                  typeInfo.Name().IsNull() ? "" : typeInfo.Name().Data());
        return;
    }
    std::memcpy(&value_, desc->datum, sizeof value_);
}

ITDateTimeValImpl::~ITDateTimeValImpl() noexcept(false) {}

ITValue *ITDateTimeValImpl::MakeValue(ITMVDesc *desc)
{
    ITDateTimeValImpl *made = it_new<ITDateTimeValImpl>(desc);
    if (made != nullptr && made->status_ < 0) {
        (void)made->ITImplRef::Release();
        return nullptr;
    }
    return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, desc);
}

int32_t ITDateTimeValImpl::QueryInterface(const GUID &iid, void **out)
{
    switch (ITIIDtoSID(iid)) {
    case 1:
        *out = &xEssential;
        break;
    case 2:
    case 15:
        *out = static_cast<ITDatum *>(&xDatum);
        break;
    case 9:
        *out = static_cast<ITDateTime *>(&xDateTime);
        break;
    default:
        *out = nullptr;
        return 1;
    }
    AddQueryReference();
    return 0;
}

void ITDateTimeValImpl::Keep(const dtime_t &v)
{
    value_ = v;
    // Blank text reads as NULL: the value is then NULL, its qualifier kept.
    isNull = risnull(CDATETIMETYPE, &value_) ? 1 : 0;
    isUpdated = 1;
}

const ITString &ITDateTimeValImpl::Printable()
{
    if (isNull) {
        printable = it_null_text;
        return printable;
    }
    char text[128] = {};
    printable = dttoasc(&value_, text) == 0 ? ITString(text) : ITString::Null;
    return printable;
}

int ITDateTimeValImpl::FromPrintable(const ITString &text)
{
    if (text.IsNull()) {
        (void)rsetnull(CDATETIMETYPE, &value_);
        isNull = 1;
        isUpdated = 1;
        return 1;
    }
    dtime_t copy = value_;
    if (dtcvasc(text.Data(), &copy) != 0)
        return 0;
    Keep(copy);
    return 1;
}

void *ITDateTimeValImpl::Data()
{
    return &value_;
}

long ITDateTimeValImpl::DataLength()
{
    return static_cast<long>(sizeof value_);
}

int ITDateTimeValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        (void)rsetnull(CDATETIMETYPE, &value_);
        isNull = 1;
        isUpdated = 1;
        return 1;
    }
    if (data == nullptr || length != static_cast<long>(sizeof value_))
        return 0;
    dtime_t copy;
    std::memcpy(&copy, data, sizeof copy);
    Keep(copy);
    return 1;
}

double ITDateTimeValImpl::Part(const char *format, int chars)
{
    if (isNull)
        return -1;
    char text[16] = {};
    if (dttofmtasc(&value_, text, chars, format) != 0)
        return -1;
    double part = 0;
    return it_read_double(text, part) ? part : -1;
}

int ITDateTimeValImpl::Year()
{
    return static_cast<int>(Part("%Y", 4));
}

int ITDateTimeValImpl::Month()
{
    return static_cast<int>(Part("%m", 2));
}

int ITDateTimeValImpl::Day()
{
    return static_cast<int>(Part("%d", 2));
}

int ITDateTimeValImpl::Hour()
{
    return static_cast<int>(Part("%H", 2));
}

int ITDateTimeValImpl::Minute()
{
    return static_cast<int>(Part("%M", 2));
}

float ITDateTimeValImpl::Second()
{
    return static_cast<float>(Part("%S%F5", 9));
}

int ITDateTimeValImpl::Parse(int year, int month, int day, int hour, int minute, int second)
{
    char text[128];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d", year, month, day, hour, minute, second);
    dtime_t copy = value_;
    if (dtcvfmtasc(text, "%Y %m %d %H %M %S", &copy) != 0)
        return 0;
    Keep(copy);
    return 1;
}

int ITDateTimeValImpl::FromDate(int year, int month, int day)
{
    // The seconds go in whole: a fraction is lost.
    return Parse(year, month, day, Hour(), Minute(), static_cast<int>(Second()));
}

int ITDateTimeValImpl::FromTime(int hour, int minute, float second)
{
    return Parse(Year(), Month(), Day(), hour, minute, static_cast<int>(second));
}
