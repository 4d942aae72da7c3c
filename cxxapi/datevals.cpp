// DATE values: the day number with its text in the locale's date layout and its parts.
#include <cstring>

#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"
#include "vlmdate.h"

ITDateValImpl::ITDateValImpl(ITMVDesc *desc) : ITDateTimeImpl(desc), day_(VLM_DATE_NULL), status_(0)
{
    if (isNull)
        return;
    if (desc->datum == nullptr || desc->dataLength != 4) {
        status_ = -1;
        if (desc->connection != nullptr)
            (void)desc->connection->DispatchError(IT_MSG_DATUM_LENGTH,
                                                  typeInfo.Name().IsNull() ? "" : typeInfo.Name().Data());
        return;
    }
    std::memcpy(&day_, desc->datum, sizeof day_);
}

ITDateValImpl::~ITDateValImpl() noexcept(false) {}

ITValue *ITDateValImpl::MakeValue(ITMVDesc *desc)
{
    ITDateValImpl *made = it_new<ITDateValImpl>(desc);
    if (made != nullptr && made->status_ < 0) {
        (void)made->ITImplRef::Release();
        return nullptr;
    }
    return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, desc);
}

int32_t ITDateValImpl::QueryInterface(const GUID &iid, void **out)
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

void ITDateValImpl::Store(int32_t day)
{
    day_ = day;
    // Blank text and the all-zero triple give the NULL form: the value is then NULL.
    isNull = risnull(CDATETYPE, &day_) ? 1 : 0;
    isUpdated = 1;
}

const ITString &ITDateValImpl::Printable()
{
    if (isNull) {
        printable = it_null_text;
        return printable;
    }
    // The formatter may write up to its whole text size.
    char text[VLM_DATE_TEXT_SIZE];
    if (rdatestr(day_, text) == 0)
        printable = text;
    return printable;
}

int ITDateValImpl::FromPrintable(const ITString &text)
{
    if (text.IsNull()) {
        day_ = VLM_DATE_NULL;
        isNull = 1;
        isUpdated = 1;
        return 1;
    }
    int32_t day = VLM_DATE_NULL;
    if (rstrdate(text.Data(), &day) != 0)
        return 0;
    Store(day);
    return 1;
}

void *ITDateValImpl::Data()
{
    return &day_;
}

long ITDateValImpl::DataLength()
{
    return 4;
}

int ITDateValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        (void)rsetnull(CDATETYPE, &day_);
        isNull = 1;
        isUpdated = 1;
        return 1;
    }
    if (length != 4 || data == nullptr)
        return 0;
    int32_t day;
    std::memcpy(&day, data, sizeof day);
    Store(day);
    return 1;
}

bool ITDateValImpl::mdy(int16_t out[3])
{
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
    const int16_t p[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
    // Parts beyond 16 bits are no date.
    if (p[0] != month || p[1] != day || p[2] != year)
        return 0;
    int32_t jdate = VLM_DATE_NULL;
    if (rmdyjul(p, &jdate) != 0)
        return 0;
    Store(jdate);
    return 1;
}
