// INTERVAL values: the record with its qualifier, its standard text, and its parts read
// through one-field formats and set through a format of its class of fields.
#include <cmath>
#include <cstdio>

#include "datetime.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

// Keeps an INTERVAL as one runtime record and moves everything in and out of it as text. The part
// readers format the record through a one-field format by way of Whole, then strip off what the
// larger fields account for. The setters print the new parts and hand them to Read with a matching
// format. The qualifier inside the record decides which class of fields a setter writes, so it is
// filled in even for a null value.
static_assert(sizeof(intrvl_t) == 24, "an INTERVAL value's data is the runtime's 24-byte record");

static_assert(sizeof(intrvl_t) <= ITDateTimeValBase::record_size, "the record fits the copy a text is read into");

ITIntervalValImpl::ITIntervalValImpl(ITMVDesc *desc) : ITDateTimeValBase(desc, CINTERVALTYPE), value_()
{
    if (!isNull) {
        Take(desc);
        return;
    }
    // YearMonth reads this field, so a null value needs its qualifier before anything is set; a
    // type whose size is -2 gets 0.
    value_.in_qual = static_cast<int16_t>(it_type_size(typeInfo) == -2 ? 0 : typeInfo.Qualifier());
}

ITIntervalValImpl::~ITIntervalValImpl() noexcept(false) {}

ITValue *ITIntervalValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITIntervalValImpl>(desc);
}

int32_t ITIntervalValImpl::WriteText(char *out)
{
    return intoasc(&value_, out);
}

int32_t ITIntervalValImpl::ReadText(const char *text, const char *format, void *copy)
{
    auto *record = static_cast<intrvl_t *>(copy);
    return format == nullptr ? incvasc(text, record) : incvfmtasc(text, format, record);
}

void *ITIntervalValImpl::Data()
{
    return &value_;
}

long ITIntervalValImpl::DataLength()
{
    return static_cast<long>(sizeof value_);
}

bool ITIntervalValImpl::YearMonth() const
{
    // YEAR and MONTH are the fields of the year-month class.
    const int start = TU_START(value_.in_qual);
    return start == TU_YEAR || start == TU_MONTH;
}

// Gives 1 with the number in part, 0 when the formatted text is blank, and -1 for null or a failed
// conversion. Day, Minute and Second turn the 0 into a zero part; Year, Month and Hour answer -1.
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
    // The remainder drops whole years: 27 months give 3.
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
    // The minutes read here include the larger fields: 1565 with Day 1 and Hour 2 leaves 1565 -
    // 1440 - 120 = 5.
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

int ITIntervalValImpl::FromDate(int year, int month, int day)
{
    char text[128];
    if (YearMonth()) {
        std::snprintf(text, sizeof text, "%d %d", year, month);
        return Read(text, "%Y %m");
    }
    // Read gets all four fields, so the current time parts are written back beside the new day.
    std::snprintf(text, sizeof text, "%d %d %d %d", day, Hour(), Minute(), static_cast<int>(Second()));
    return Read(text, "%d %H %M %S");
}

int ITIntervalValImpl::FromTime(int hour, int minute, float second)
{
    // A year-month value has no time fields: it is left unchanged and 0 is returned.
    if (YearMonth())
        return 0;
    char text[128];
    std::snprintf(text, sizeof text, "%d %d %d %d", Day(), hour, minute, static_cast<int>(second));
    return Read(text, "%d %H %M %S");
}
