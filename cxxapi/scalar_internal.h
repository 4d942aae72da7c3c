// The value classes of the scalar built-in types, for the factories that make them (exported,
// so that a program or a value library can make one of a datum too): each is a value
// (ITValue, ITDatum) that converts (ITConversions) or has date and time parts (ITDateTime),
// owning its data from the start.
#ifndef CXXAPI_SCALAR_INTERNAL_H
#define CXXAPI_SCALAR_INTERNAL_H

#include "cxx_internal.h"
#include "irawstr.h"
#include "it/itvalimpl.h"

#include <cstddef>
#include <new>

// The storage pointer of a string, for the values that build their texts in place.
struct it_string_access {
    static ITSSString *&storage(ITString &s) { return s.storage_; }
};

static_assert(sizeof(vlm_int8_t) == 12, "an INT8 value's data is the runtime's 12-byte record");

// The text of a NULL value.
extern const ITString it_null_text;

// A number read from the whole text in C notation, whatever the locale: white space first,
// then a sign and digits (a fraction and an exponent for a double); nothing may follow and
// the number must fit.
bool it_read_long(const char *text, long &out);
bool it_read_double(const char *text, double &out);

// Reports to the descriptor's connection the datum length a value of the type cannot read
// (-49888 with the type name).
void it_bad_length(ITMVDesc *desc, ITTypeInfo &type);

// The value of a descriptor as the class T, or null after its construction failed.
template <class T> ITValue *it_make_value(ITMVDesc *desc)
{
    T *made = it_new<T>(desc);
    if (made != nullptr && !made->Constructed()) {
        (void)made->ITImplRef::Release();
        return nullptr;
    }
    return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, desc);
}

// What the scalar value classes share: the queries of both parts, comparisons through the
// other value's conversions, and the status of their construction.
class IT_API ITScalarValImpl : public ITValueImpl, public ITConversionsImpl {
public:
    explicit ITScalarValImpl(ITMVDesc *desc);
    ~ITScalarValImpl() noexcept(false) override;

    // Essential 1, ITValue and ITDatum 2 and 15, ITConversions 5.
    int32_t QueryInterface(const GUID &iid, void **out) override;
    using ITConversionsImpl::ConvertFrom;
    using ITConversionsImpl::ConvertTo;

    // The type's answer, else 1 when the other value converts.
    int CompatibleType(ITValue *v) override;
    // 0 when either is NULL or the other does not convert; else the class's comparison.
    int Equal(ITValue *v) override;
    int LessThan(ITValue *v) override;

    // Each value is made in one block with room for a short text in front of it (see
    // SetText); the block goes when both the value and that text are gone.
    static void *operator new(std::size_t n);
    static void *operator new(std::size_t n, const std::nothrow_t &) noexcept;
    static void operator delete(void *p) noexcept;
    static void operator delete(void *p, const std::nothrow_t &) noexcept;

    bool Constructed() const { return status_ >= 0; }
    template <class T> static ITValue *Make(ITMVDesc *desc) { return it_make_value<T>(desc); }

protected:
    // The comparison of two non-NULL values through the other's conversions: -2 when the
    // other cannot be converted, else -1, 0 or 1.
    virtual int Compare(ITConversions *other) = 0;
    // Reports the datum length the class cannot read (-49888 with the type name).
    void BadLength(ITMVDesc *desc);
    void Updated(int null)
    {
        isNull = null;
        isUpdated = 1;
    }
    // Makes out the n bytes of text: in the value's own slot when the slot is free or out
    // alone holds it, else in storage of its own.
    void SetText(ITString &out, const char *text, std::size_t n);

    int status_;

private:
    // The slot in front of the value when it was made by its operator new, else null.
    ITSSSlot *slot_;
};

class IT_API ITIntegerValImpl : public ITScalarValImpl {
public:
    explicit ITIntegerValImpl(ITMVDesc *desc);
    static ITValue *MakeValue(ITMVDesc *desc);
    using ITScalarValImpl::ConvertFrom;
    using ITScalarValImpl::ConvertTo;

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keeper) override;

    int ConvertTo(ITInt8 &v) override;
    int ConvertTo(ITString &v) override;
    int ConvertTo(const char *&v) override;
    int ConvertTo(double &v) override;
    int ConvertTo(float &v) override;
    int ConvertTo(long &v) override;
    int ConvertTo(int &v) override;
    int ConvertTo(short &v) override;
    int ConvertFrom(ITInt8 v) override;
    int ConvertFrom(const ITString &v) override;
    int ConvertFrom(const char *v) override;
    int ConvertFrom(double v) override;
    int ConvertFrom(float v) override;
    int ConvertFrom(long v) override;
    int ConvertFrom(int v) override;
    int ConvertFrom(short v) override;

protected:
    int Compare(ITConversions *other) override;

private:
    bool boolean() const;
    int Store(long v);
    int32_t value_;
};

class IT_API ITDoubleValImpl : public ITScalarValImpl {
public:
    explicit ITDoubleValImpl(ITMVDesc *desc);
    static ITValue *MakeValue(ITMVDesc *desc);
    using ITScalarValImpl::ConvertFrom;
    using ITScalarValImpl::ConvertTo;

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keeper) override;

    int ConvertTo(ITInt8 &v) override;
    int ConvertTo(ITString &v) override;
    int ConvertTo(const char *&v) override;
    int ConvertTo(long double &v) override;
    int ConvertTo(double &v) override;
    int ConvertTo(float &v) override;
    int ConvertTo(long &v) override;
    int ConvertTo(int &v) override;
    int ConvertTo(short &v) override;
    int ConvertFrom(ITInt8 v) override;
    int ConvertFrom(const ITString &v) override;
    int ConvertFrom(const char *v) override;
    int ConvertFrom(long double v) override;
    int ConvertFrom(double v) override;
    int ConvertFrom(float v) override;
    int ConvertFrom(long v) override;
    int ConvertFrom(int v) override;
    int ConvertFrom(short v) override;

protected:
    int Compare(ITConversions *other) override;

private:
    int Store(double v);
    double value_;
};

class IT_API ITInt8ValImpl : public ITScalarValImpl {
public:
    explicit ITInt8ValImpl(ITMVDesc *desc);
    static ITValue *MakeValue(ITMVDesc *desc);
    using ITScalarValImpl::ConvertFrom;
    using ITScalarValImpl::ConvertTo;

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keeper) override;

    int ConvertTo(ITInt8 &v) override;
    int ConvertTo(double &v) override;
    int ConvertTo(float &v) override;
    int ConvertTo(long &v) override;
    int ConvertTo(int &v) override;
    int ConvertTo(short &v) override;
    int ConvertFrom(ITInt8 v) override;
    int ConvertFrom(double v) override;
    int ConvertFrom(float v) override;
    int ConvertFrom(long v) override;
    int ConvertFrom(int v) override;
    int ConvertFrom(short v) override;

protected:
    int Compare(ITConversions *other) override;

private:
    int Stored(int32_t rc, const vlm_int8_t &v);
    vlm_int8_t value_;
};

// What the date and time value classes share: the queries of ITDateTime besides the value's,
// the status of their construction, and their data: a record of the runtime's type `ctype`,
// DataLength bytes at Data, read from the datum whole and NULL when the runtime says so.
class IT_API ITDateTimeValBase : public ITDateTimeImpl {
public:
    ~ITDateTimeValBase() noexcept(false) override;

    // Essential 1, ITValue and ITDatum 2 and 15, ITDateTime 9.
    int32_t QueryInterface(const GUID &iid, void **out) override;
    // The text WriteText makes; NULL when it cannot be made.
    const ITString &Printable() override;
    // The text ReadText reads as the standard text; a NULL text makes the value NULL.
    int FromPrintable(const ITString &text) override;
    // A record of DataLength bytes, or none for NULL.
    int SetData(void *data, long length, ITPreserveData *keeper) override;

    bool Constructed() const { return status_ >= 0; }
    template <class T> static ITValue *Make(ITMVDesc *desc) { return it_make_value<T>(desc); }

    // The largest record and text of the classes.
    static constexpr std::size_t record_size = 24;
    static constexpr std::size_t text_size = 1024;

protected:
    ITDateTimeValBase(ITMVDesc *desc, int32_t ctype);
    // Copies a non-NULL datum into Data(), or reports its length and fails the construction.
    void Take(ITMVDesc *desc);
    // The record's text into text_size bytes: 0, or the runtime's error.
    virtual int32_t WriteText(char *out) = 0;
    // Reads the text by the format (null: the standard text) into copy, which holds a copy of
    // the record: 0, or the runtime's error.
    virtual int32_t ReadText(const char *text, const char *format, void *copy) = 0;
    // Reads the text into a copy of the record and keeps that: 1, or 0 when it is no value.
    int Read(const char *text, const char *format);
    // Keeps DataLength bytes of record: blank text gives the NULL form, and the value is then
    // NULL.
    void Keep(const void *record);

private:
    int status_;
    int32_t ctype_;
};

// A DATE value: its day number, its text in the DBDATE layout of the calling thread's
// locale, and its year, month and day.
class IT_API ITDateValImpl : public ITDateTimeValBase {
public:
    explicit ITDateValImpl(ITMVDesc *desc);
    ~ITDateValImpl() noexcept(false) override;
    static ITValue *MakeValue(ITMVDesc *desc);

    // A text the formatter cannot make leaves the last one.
    const ITString &Printable() override;
    void *Data() override;
    long DataLength() override;

    int Year() override;
    int Month() override;
    int Day() override;
    int FromDate(int year, int month, int day) override;

protected:
    int32_t WriteText(char *out) override;
    int32_t ReadText(const char *text, const char *format, void *copy) override;

private:
    // Month, day and year, or false for NULL or a day number outside the range.
    bool mdy(int16_t out[3]);
    int32_t day_;
};

// A DATETIME value: its record, whose qualifier it keeps for its whole life (also while
// NULL), its standard text and its parts.
class IT_API ITDateTimeValImpl : public ITDateTimeValBase {
public:
    explicit ITDateTimeValImpl(ITMVDesc *desc);
    ~ITDateTimeValImpl() noexcept(false) override;
    static ITValue *MakeValue(ITMVDesc *desc);

    void *Data() override;
    long DataLength() override;

    int Year() override;
    int Month() override;
    int Day() override;
    int Hour() override;
    int Minute() override;
    float Second() override;
    int FromDate(int year, int month, int day) override;
    int FromTime(int hour, int minute, float second) override;

protected:
    int32_t WriteText(char *out) override;
    int32_t ReadText(const char *text, const char *format, void *copy) override;

private:
    // The part by a one-field format of that many characters; -1 when it cannot be had.
    double Part(const char *format, int chars);
    // Parses "Y m d H M S" into a copy with the value's qualifier and keeps it on success.
    int Parse(int year, int month, int day, int hour, int minute, int second);
    dtime_t value_;
};

// An INTERVAL value: its record, whose qualifier it keeps for its whole life, its standard
// text, and its parts as the usual broken-down fields (each formatted alone counts the whole
// interval in its unit, so the larger parts are taken off).
class IT_API ITIntervalValImpl : public ITDateTimeValBase {
public:
    explicit ITIntervalValImpl(ITMVDesc *desc);
    ~ITIntervalValImpl() noexcept(false) override;
    static ITValue *MakeValue(ITMVDesc *desc);

    void *Data() override;
    long DataLength() override;

    int Year() override;
    int Month() override;
    int Day() override;
    int Hour() override;
    int Minute() override;
    float Second() override;
    int FromDate(int year, int month, int day) override;
    int FromTime(int hour, int minute, float second) override;

protected:
    int32_t WriteText(char *out) override;
    int32_t ReadText(const char *text, const char *format, void *copy) override;

private:
    // The whole interval in one unit's format: 1 with *part set, 0 for empty text, -1 when
    // it cannot be had.
    int Whole(const char *format, double *part);
    bool YearMonth() const;
    intrvl_t value_;
};

// A DECIMAL value (also NUMERIC): its dec_t, its text, conversions through the runtime's
// decimal routines and comparisons through the doubles of both sides.
class IT_API ITNumericValImpl : public ITScalarValImpl {
public:
    explicit ITNumericValImpl(ITMVDesc *desc);
    static ITValue *MakeValue(ITMVDesc *desc);
    using ITScalarValImpl::ConvertFrom;
    using ITScalarValImpl::ConvertTo;

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    // The type's answer, else 1 when both sides have a double.
    int CompatibleType(ITValue *v) override;
    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keeper) override;

    int ConvertTo(ITInt8 &v) override;
    int ConvertTo(ITString &v) override;
    int ConvertTo(const char *&v) override;
    int ConvertTo(long double &v) override;
    int ConvertTo(double &v) override;
    int ConvertTo(float &v) override;
    int ConvertTo(long &v) override;
    int ConvertTo(int &v) override;
    int ConvertTo(short &v) override;
    int ConvertFrom(ITInt8 v) override;
    int ConvertFrom(const ITString &v) override;
    int ConvertFrom(const char *v) override;
    int ConvertFrom(long double v) override;
    int ConvertFrom(double v) override;
    int ConvertFrom(float v) override;
    int ConvertFrom(long v) override;
    int ConvertFrom(int v) override;
    int ConvertFrom(short v) override;

protected:
    int Compare(ITConversions *other) override;
    // The text of a value, and the reading of one: the numeric and the money forms.
    virtual char *TextOf(dec_t *d);
    // That text written into size bytes by the runtime's formatter the routine interface
    // uses: 0, or its error.
    virtual int32_t Format(char *out, int32_t size, const dec_t *d);
    virtual int32_t Read(dec_t *d, const char *text);
    virtual int32_t CType() const;
    int Stored(int32_t rc, const dec_t &d);
    dec_t value_;
};

// A MONEY value: as a DECIMAL, its text in the locale's money conventions.
class IT_API ITMoneyValImpl : public ITNumericValImpl {
public:
    using ITNumericValImpl::ITNumericValImpl;
    static ITValue *MakeValue(ITMVDesc *desc);

protected:
    char *TextOf(dec_t *d) override;
    int32_t Format(char *out, int32_t size, const dec_t *d) override;
    int32_t Read(dec_t *d, const char *text) override;
    int32_t CType() const override;
};

// A character value: its text (in `printable`), and the varying-length value Data last
// made of it.  A value of the type "text" takes and gives its bytes as they are.
class IT_API ITStringValImpl : public ITScalarValImpl {
public:
    explicit ITStringValImpl(ITMVDesc *desc);
    ~ITStringValImpl() noexcept(false) override;
    static ITValue *MakeValue(ITMVDesc *desc);
    using ITScalarValImpl::ConvertFrom;
    using ITScalarValImpl::ConvertTo;

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    // 0 against a row or constructed type, and against values of raw bytes, large objects
    // or dates and times; else 1.
    int CompatibleType(ITValue *v) override;
    // The text against the other's own text (exact, case counts).
    int LessThan(ITValue *v) override;
    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keeper) override;

    int ConvertTo(ITString &v) override;
    int ConvertTo(const char *&v) override;
    int ConvertTo(double &v) override;
    int ConvertTo(float &v) override;
    int ConvertTo(long &v) override;
    int ConvertTo(int &v) override;
    int ConvertTo(short &v) override;
    int ConvertFrom(const ITString &v) override;
    int ConvertFrom(const char *v) override;
    int ConvertFrom(double v) override;
    int ConvertFrom(float v) override;
    int ConvertFrom(long v) override;
    int ConvertFrom(int v) override;
    int ConvertFrom(short v) override;

protected:
    int Compare(ITConversions *other) override;

private:
    bool raw_text() const;
    // The text of bytes as they are; false when the wrapper cannot be had.
    bool TakeBytes(const void *bytes, long length);
    bool TakeVar(TQ_LVARCHAR *v);
    int Store(const char *text);
    TQ_LVARCHAR *var_;
};

#endif
