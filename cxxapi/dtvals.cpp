// DATETIME values: the record with its qualifier, its standard text, and its parts read and
// set through one-field formats.
#include <cstdio>

#include "datetime.h"
#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

// Stores a dtime_t and turns it into text and parts. Each getter formats one field and reads the
// number back, while FromDate and FromTime write all six fields as text and parse them through the
// base class's Read. Since Read works on a copy, the record changes only if the whole text is
// accepted.
static_assert(sizeof(dtime_t) == 24, "a DATETIME value's data is the runtime's 24-byte record");

static_assert(sizeof(dtime_t) <= ITDateTimeValBase::record_size, "the record fits the copy a text is read into");

ITDateTimeValImpl::ITDateTimeValImpl(ITMVDesc *desc) : ITDateTimeValBase(desc, CDATETIMETYPE), value_()
{
    if (!isNull) {
        Take(desc);
        return;
    }
        // The qualifier of the type stays with the value while it is NULL.
    value_.dt_qual = static_cast<int16_t>(it_type_size(typeInfo) == -2 ? 0 : typeInfo.Qualifier());
}

ITDateTimeValImpl::~ITDateTimeValImpl() noexcept(false) {}

ITValue *ITDateTimeValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITDateTimeValImpl>(desc);
}

int32_t ITDateTimeValImpl::WriteText(char *out)
{
    return dttoasc(&value_, out);
}

int32_t ITDateTimeValImpl::ReadText(const char *text, const char *format, void *copy)
{
    // The record arrives with the value's current qualifier, because Read copies the whole record
    // in first.
    auto *record = static_cast<dtime_t *>(copy);
    return format == nullptr ? dtcvasc(text, record) : dtcvfmtasc(text, format, record);
}

void *ITDateTimeValImpl::Data()
{
    return &value_;
}

long ITDateTimeValImpl::DataLength()
{
    return static_cast<long>(sizeof value_);
}

// Returns -1 for a NULL value, a field that cannot be formatted or a text that is no number. The
// buffer is zeroed and longer than the largest chars passed, 9, so the text stays terminated.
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
    // 2024, 3, 9, 14, 5, 30 becomes "2024 3 9 14 5 30", matching the format field by field. Six
    // ints of at most 11 characters fit easily.
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d", year, month, day, hour, minute, second);
    return Read(text, "%Y %m %d %H %M %S");
}

int ITDateTimeValImpl::FromDate(int year, int month, int day)
{
    // The seconds go in whole: a fraction is lost.
    return Parse(year, month, day, Hour(), Minute(), static_cast<int>(Second()));
}

int ITDateTimeValImpl::FromTime(int hour, int minute, float second)
{
    // The date parts are kept from the current value. The cast cuts the fraction: 59.9 becomes 59.
    return Parse(Year(), Month(), Day(), hour, minute, static_cast<int>(second));
}
