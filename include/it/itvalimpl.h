// The bases every value class is built on, here and in separately built value libraries:
// reference counting with delegation to a controlling object (aggregation), the state every
// value shares, and the typed bases (conversions, date and time parts, values that know
// their connection's login, raw bytes of a type without a class, references).
//
// Each interface a value exposes is a small member object: its operation table and a pointer
// to the owning object, whose virtual operation of the same name it calls.
#ifndef IT_ITVALIMPL_H
#define IT_ITVALIMPL_H

#include "it/itvalue.h"

class ITEssentialImpl;

// The non-delegating essential interface: the object's own counts and queries.
class IT_API XITEssential : public ITEssential {
public:
    explicit XITEssential(ITEssentialImpl *owner) : owner_(owner) {}
    XITEssential(const XITEssential &) = delete;
    XITEssential &operator=(const XITEssential &) = delete;
    int32_t QueryInterface(const GUID &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

private:
    ITEssentialImpl *owner_;
};

class IT_API ITEssentialImpl : public ITImpl {
public:
    ITEssentialImpl();
    ~ITEssentialImpl() noexcept(false) override;

    // The class's own answer: the interface of the identifier with one reference added on
    // the shared count (0), or null (1).
    virtual int32_t QueryInterface(const GUID &iid, void **out) = 0;
    // The class's answer; an interface other than the essential one is then counted on the
    // controlling object, when there is one.
    virtual int32_t InnerQueryInterface(const GUID &iid, void **out);
    // The controlling object's, else the inner operations.
    virtual int32_t OuterQueryInterface(const GUID &iid, void **out);
    virtual uint32_t InnerAddRef();
    // The drop to zero deletes the object.
    virtual uint32_t InnerRelease();
    virtual uint32_t OuterAddRef();
    virtual uint32_t OuterRelease();

    // The controlling object of an aggregate, or null.
    ITEssential *outer;
    XITEssential xEssential;

protected:
    // One reference more on the shared count, as a query adds it.
    void AddQueryReference() { ITImplRef::AddRef(); }
    // Drops one reference on the shared count.
    uint32_t DropReference() { return static_cast<uint32_t>(ITImplRef::Release()); }
};

// The base of every other interface object: its counts and queries go to the controlling
// object when there is one.  Building it with an outer pointer stores that in the owner.
template <class I, class Owner> class IT_API XITDelegableEssential : public I {
public:
    XITDelegableEssential(Owner *owner, ITEssential *outer) : owner_(owner) { owner->outer = outer; }
    XITDelegableEssential(const XITDelegableEssential &) = delete;
    XITDelegableEssential &operator=(const XITDelegableEssential &) = delete;
    int32_t QueryInterface(const GUID &iid, void **out) override { return owner_->OuterQueryInterface(iid, out); }
    uint32_t AddRef() override { return owner_->OuterAddRef(); }
    uint32_t Release() override { return owner_->OuterRelease(); }

protected:
    Owner *owner_;
};

// ITValue's operations forwarded to the owner.
template <class I, class Owner> class IT_API XITValueOps : public XITDelegableEssential<I, Owner> {
public:
    using XITDelegableEssential<I, Owner>::XITDelegableEssential;
    const ITString &Printable() override { return this->owner_->Printable(); }
    const ITTypeInfo &TypeOf() override { return this->owner_->TypeOf(); }
    int IsNull() override { return this->owner_->IsNull(); }
    int SameType(ITValue *v) override { return this->owner_->SameType(v); }
    int CompatibleType(ITValue *v) override { return this->owner_->CompatibleType(v); }
    int Equal(ITValue *v) override { return this->owner_->Equal(v); }
    int LessThan(ITValue *v) override { return this->owner_->LessThan(v); }
    int IsUpdated() override { return this->owner_->IsUpdated(); }
    int FromPrintable(const ITString &text) override { return this->owner_->FromPrintable(text); }
    int SetNull() override { return this->owner_->SetNull(); }
};

// ITDatum's operations forwarded to the owner.
template <class I, class Owner> class IT_API XITDatumOps : public XITValueOps<I, Owner> {
public:
    using XITValueOps<I, Owner>::XITValueOps;
    void *Data() override { return this->owner_->Data(); }
    long DataLength() override { return this->owner_->DataLength(); }
    int SetData(void *data, long length, ITPreserveData *keeper) override
    {
        return this->owner_->SetData(data, length, keeper);
    }
    const ITConnection &Connection() override { return this->owner_->Connection(); }
};

class ITValueImpl;
typedef XITValueOps<ITValue, ITValueImpl> XITValue;
typedef XITDatumOps<ITDatum, ITValueImpl> XITDatum;

class IT_API ITValueImpl : public ITEssentialImpl {
public:
    // The members from the descriptor; the interface objects take its essential field as
    // the controlling object.
    explicit ITValueImpl(ITMVDesc *desc);
    ~ITValueImpl() noexcept(false) override;

    // Essential 1, and ITValue and ITDatum (one interface object).
    int32_t QueryInterface(const GUID &iid, void **out) override;

    virtual const ITString &Printable();
    virtual const ITTypeInfo &TypeOf();
    virtual int IsNull();
    virtual int SameType(ITValue *v);
    virtual int CompatibleType(ITValue *v);
    virtual int Equal(ITValue *v);
    virtual int LessThan(ITValue *v);
    virtual int IsUpdated();
    virtual int FromPrintable(const ITString &text);
    virtual int SetNull();
    virtual void *Data();
    virtual long DataLength();
    virtual int SetData(void *data, long length, ITPreserveData *keeper);
    virtual const ITConnection &Connection();

    // A value of the descriptor (see ITMakeValue).
    static ITValue *MakeValue(ITMVDesc *desc);

    XITValue xValue;
    XITDatum xDatum;

protected:
    ITTypeInfo typeInfo;
    int isNull;
    int isUpdated;
    ITString printable;
    ITConnection connection;
};

// The end of every class's MakeValue, given the object just made (count 1) and its ITValue
// interface object: the descriptor's essential field gets the object's own essential
// interface, the query's reference is dropped, and the caller holds the one reference left
// (released through the returned interface, or through the essential one by an aggregate).
// A null object gives null.
template <class T> ITValue *ITMakeValue(T *made, ITValue *value, ITMVDesc *desc)
{
    if (made == nullptr)
        return nullptr;
    (void)made->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&desc->essential));
    (void)made->ITImplRef::Release();
    return value;
}

// ---- typed bases ---------------------------------------------------------------------------

class ITConversionsImpl;

// ITConversions' operations forwarded to the owner.
template <class Owner> class IT_API XITConversionsOps : public XITDelegableEssential<ITConversions, Owner> {
public:
    using XITDelegableEssential<ITConversions, Owner>::XITDelegableEssential;
    int ConvertTo(ITInt8 &v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(ITString &v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(const char *&v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(long double &v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(double &v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(float &v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(long &v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(int &v) override { return this->owner_->ConvertTo(v); }
    int ConvertTo(short &v) override { return this->owner_->ConvertTo(v); }
    int ConvertFrom(ITInt8 v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(const ITString &v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(const char *v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(long double v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(double v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(float v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(long v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(int v) override { return this->owner_->ConvertFrom(v); }
    int ConvertFrom(short v) override { return this->owner_->ConvertFrom(v); }
};
typedef XITConversionsOps<ITConversionsImpl> XITConversions;

// Conversion to and from C++ types; none is supported until a value class overrides it.  In a
// class that is also an ITValueImpl, that class's QueryInterface answers for both parts.
class IT_API ITConversionsImpl : public ITEssentialImpl {
public:
    explicit ITConversionsImpl(ITEssential *outerObject);
    ~ITConversionsImpl() noexcept(false) override;

    // Essential 1 and ITConversions 5.
    int32_t QueryInterface(const GUID &iid, void **out) override;

    virtual int ConvertTo(ITInt8 &v);
    virtual int ConvertTo(ITString &v);
    virtual int ConvertTo(const char *&v);
    virtual int ConvertTo(long double &v);
    virtual int ConvertTo(double &v);
    virtual int ConvertTo(float &v);
    virtual int ConvertTo(long &v);
    virtual int ConvertTo(int &v);
    virtual int ConvertTo(short &v);
    virtual int ConvertFrom(ITInt8 v);
    virtual int ConvertFrom(const ITString &v);
    virtual int ConvertFrom(const char *v);
    virtual int ConvertFrom(long double v);
    virtual int ConvertFrom(double v);
    virtual int ConvertFrom(float v);
    virtual int ConvertFrom(long v);
    virtual int ConvertFrom(int v);
    virtual int ConvertFrom(short v);

    XITConversions xConversions;
};

class ITDateTimeImpl;

template <class Owner> class IT_API XITDateTimeOps : public XITValueOps<ITDateTime, Owner> {
public:
    using XITValueOps<ITDateTime, Owner>::XITValueOps;
    int Year() override { return this->owner_->Year(); }
    int Month() override { return this->owner_->Month(); }
    int Day() override { return this->owner_->Day(); }
    int Hour() override { return this->owner_->Hour(); }
    int Minute() override { return this->owner_->Minute(); }
    float Second() override { return this->owner_->Second(); }
    int FromDate(int year, int month, int day) override { return this->owner_->FromDate(year, month, day); }
    int FromTime(int hour, int minute, float second) override { return this->owner_->FromTime(hour, minute, second); }
};
typedef XITDateTimeOps<ITDateTimeImpl> XITDateTime;

// Date and time parts: none known (-1) until a value class overrides them.  Values that
// expose ITDateTime compare part by part, whatever their server types.
class IT_API ITDateTimeImpl : public ITValueImpl {
public:
    explicit ITDateTimeImpl(ITMVDesc *desc);
    ~ITDateTimeImpl() noexcept(false) override;

    virtual int Year();
    virtual int Month();
    virtual int Day();
    virtual int Hour();
    virtual int Minute();
    virtual float Second();
    virtual int FromDate(int year, int month, int day);
    virtual int FromTime(int hour, int minute, float second);

    // The type's answer, else 1 when the other value exposes ITDateTime.
    int CompatibleType(ITValue *v) override;
    // Year, month, day, hour, minute and second alike; 0 when either is NULL or the other
    // exposes no ITDateTime.
    int Equal(ITValue *v) override;
    // The first part that differs decides.
    int LessThan(ITValue *v) override;

    XITDateTime xDateTime;
};

// ITDatum with IsValid: the interface of a stamped value.
class ITStampedValue : public ITDatum {
public:
    virtual int IsValid() = 0;

protected:
    ~ITStampedValue() = default;
};

class ITStampedValueImpl;

template <class Owner> class IT_API XITStampedValueOps : public XITDatumOps<ITStampedValue, Owner> {
public:
    using XITDatumOps<ITStampedValue, Owner>::XITDatumOps;
    int IsValid() override { return this->owner_->IsValid(); }
};
typedef XITStampedValueOps<ITStampedValueImpl> XITStampedValue;

// A value that keeps the login it was read in and the row buffer it points into.
class IT_API ITStampedValueImpl : public ITValueImpl {
public:
    explicit ITStampedValueImpl(ITMVDesc *desc);
    ~ITStampedValueImpl() noexcept(false) override;

    // 1 while the connection is still in the login the value was read in.
    virtual int IsValid();

    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keeper) override;
    const ITConnection &Connection() override;

    XITStampedValue xStampedValue;

protected:
    ITConnectionStamp stamp;
    ITConnection connection;
    ITPreserveData *preserve;
};

class ITRawDataImpl;

template <class Owner> class IT_API XITRawDataOps : public XITDelegableEssential<ITRawData, Owner> {
public:
    using XITDelegableEssential<ITRawData, Owner>::XITDelegableEssential;
    const char *Data() override { return static_cast<const char *>(this->owner_->Data()); }
    long DataLength() override { return this->owner_->DataLength(); }
    int SetData(const char *data, long length) override
    {
        return this->owner_->SetData(const_cast<char *>(data), length, nullptr);
    }
};
typedef XITRawDataOps<ITRawDataImpl> XITRawData;

// The bytes of a value of a type without a class of its own.  They point into the row buffer
// until the first change, after which the value owns a copy.  Their text is "0x" and two
// lowercase hexadecimal digits a byte.
class IT_API ITRawDataImpl : public ITStampedValueImpl {
public:
    explicit ITRawDataImpl(ITMVDesc *desc);
    ~ITRawDataImpl() noexcept(false) override;

    // Essential 1, ITValue 2, ITRawData 4, ITDatum 15.
    int32_t QueryInterface(const GUID &iid, void **out) override;

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    int SetNull() override;
    void *Data() override;
    long DataLength() override;
    // The bytes are always copied; the keeper is not used.
    int SetData(void *data, long length, ITPreserveData *keeper) override;
    const ITConnection &Connection() override;

    static ITValue *MakeValue(ITMVDesc *desc);

    XITRawData xRawData;

protected:
    char *data;
    long length;
    ITPreserveData *preserve;

private:
    // Puts the bytes in a buffer of the value's own: 0 when it cannot be had.
    int store(const char *bytes, long count);
};

class ITRefImpl;

template <class Owner> class IT_API XITRefOps : public XITValueOps<ITRef, Owner> {
public:
    using XITValueOps<ITRef, Owner>::XITValueOps;
    ITRef *GetTableId() override { return this->owner_->GetTableId(); }
    ITRow *DeRef(IUnknown **outerObject) override { return this->owner_->DeRef(outerObject); }
};
typedef XITRefOps<ITRefImpl> XITRef;

// A reference value; nothing dereferences yet.
class IT_API ITRefImpl : public ITStampedValueImpl {
public:
    explicit ITRefImpl(ITMVDesc *desc);
    ~ITRefImpl() noexcept(false) override;

    virtual ITRef *GetTableId();
    virtual ITRow *DeRef(IUnknown **outerObject);

    XITRef xRef;
};

#endif
