// INTERVAL values: the record with its qualifier, its standard text, and its parts read
// through one-field formats and set through a format of its class of fields.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "datetime.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

static_assert(sizeof(intrvl_t) == 24, "an INTERVAL value's data is the runtime's 24-byte record");

ITIntervalValImpl::ITIntervalValImpl(ITMVDesc *desc) : ITDateTimeImpl(desc), value_(), status_(0)
{
    if (isNull) {
        value_.in_qual = static_cast<int16_t>(it_type_size(typeInfo) == -2 ? 0 : typeInfo.Qualifier());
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

ITIntervalValImpl::~ITIntervalValImpl() noexcept(false) {}

ITValue *ITIntervalValImpl::MakeValue(ITMVDesc *desc)
{
    ITIntervalValImpl *made = it_new<ITIntervalValImpl>(desc);
    if (made != nullptr && made->status_ < 0) {
        (void)made->ITImplRef::Release();
        return nullptr;
    }
    return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, desc);
}

int32_t ITIntervalValImpl::QueryInterface(const GUID &iid, void **out)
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

void ITIntervalValImpl::Keep(const intrvl_t &v)
{
    value_ = v;
    isNull = risnull(CINTERVALTYPE, &value_) ? 1 : 0;
    isUpdated = 1;
}

const ITString &ITIntervalValImpl::Printable()
{
    if (isNull) {
        printable = it_null_text;
        return printable;
    }
    char text[128] = {};
    printable = intoasc(&value_, text) == 0 ? ITString(text) : ITString::Null;
    return printable;
}

int ITIntervalValImpl::FromPrintable(const ITString &text)
{
    if (text.IsNull()) {
        (void)rsetnull(CINTERVALTYPE, &value_);
        isNull = 1;
        isUpdated = 1;
        return 1;
    }
    intrvl_t copy = value_;
    if (incvasc(text.Data(), &copy) != 0)
        return 0;
    Keep(copy);
    return 1;
}

void *ITIntervalValImpl::Data()
{
    return &value_;
}

long ITIntervalValImpl::DataLength()
{
    return static_cast<long>(sizeof value_);
}

int ITIntervalValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        (void)rsetnull(CINTERVALTYPE, &value_);
        isNull = 1;
        isUpdated = 1;
        return 1;
    }
    if (data == nullptr || length != static_cast<long>(sizeof value_))
        return 0;
    intrvl_t copy;
    std::memcpy(&copy, data, sizeof copy);
    Keep(copy);
    return 1;
}

bool ITIntervalValImpl::YearMonth() const
{
    // YEAR and MONTH are the fields of the year-month class.
    const int start = TU_START(value_.in_qual);
    return start == TU_YEAR || start == TU_MONTH;
}

int ITIntervalValImpl::Whole(const char *format, double *part)
{
    if (isNull)
        return -1;
    char text[128] = {};
    if (intofmtasc(&value_, text, 127, format) != 0)
        return -1;
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return 0;
    return it_read_double(p, *part) ? 1 : -1;
}

int ITIntervalValImpl::Year()
{
    double y = 0;
    return Whole("%Y", &y) == 1 ? static_cast<int>(y) : -1;
}

int ITIntervalValImpl::Month()
{
    double m = 0;
    return Whole("%m", &m) == 1 ? static_cast<int>(std::fmod(m, 12)) : -1;
}

int ITIntervalValImpl::Day()
{
    double d = 0;
    const int r = Whole("%d", &d);
    return r == 1 ? static_cast<int>(d) : (r == 0 ? 0 : -1);
}

int ITIntervalValImpl::Hour()
{
    double h = 0;
    return Whole("%H", &h) == 1 ? static_cast<int>(std::fmod(h, 24)) : -1;
}

int ITIntervalValImpl::Minute()
{
    double m = 0;
    const int r = Whole("%M", &m);
    if (r != 1)
        return r == 0 ? 0 : -1;
    return static_cast<int>(m - 1440.0 * Day() - 60.0 * Hour());
}

float ITIntervalValImpl::Second()
{
    double s = 0;
    const int r = Whole("%S%F5", &s);
    if (r != 1)
        return r == 0 ? 0.0f : -1.0f;
    return static_cast<float>(s - 60.0 * (60.0 * (24.0 * Day() + Hour()) + Minute()));
}

int ITIntervalValImpl::Parse(const char *text, const char *format)
{
    intrvl_t copy = value_;
    if (incvfmtasc(text, format, &copy) != 0)
        return 0;
    Keep(copy);
    return 1;
}

int ITIntervalValImpl::FromDate(int year, int month, int day)
{
    char text[128];
    if (YearMonth()) {
        std::snprintf(text, sizeof text, "%d %d", year, month);
        return Parse(text, "%Y %m");
    }
    std::snprintf(text, sizeof text, "%d %d %d %d", day, Hour(), Minute(), static_cast<int>(Second()));
    return Parse(text, "%d %H %M %S");
}

int ITIntervalValImpl::FromTime(int hour, int minute, float second)
{
    if (YearMonth())
        return 0;
    char text[128];
    std::snprintf(text, sizeof text, "%d %d %d %d", Day(), hour, minute, static_cast<int>(second));
    return Parse(text, "%d %H %M %S");
}
