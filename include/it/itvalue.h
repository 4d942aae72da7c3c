// The interfaces through which applications and separately built value libraries reach the
// library's values.  Each is a table of operations that begins with the essential interface's
// QueryInterface, AddRef and Release; the order of the operations is the calling contract, so
// none has a virtual destructor (it would add slots).  A value is released through Release.
#ifndef IT_ITVALUE_H
#define IT_ITVALUE_H

#include "dtqlib.h"
#include "it/itconn.h"
#include "it/itint8.h"
#include "it/itstring.h"
#include "it/ittypeinfo.h"

// The essential interface is IUnknown: its identifier, its three slots and their 32-bit
// results (QueryInterface 0 when found, with one reference added; 1 and a null output when
// not; the counts after the change).
class IT_API ITEssential : public IUnknown {
protected:
    ~ITEssential() = default;
};

// Fetch directions of row sets and collections.
enum ITPosition { ITPosNext = 0, ITPosPrevious = 1, ITPosFirst = 2, ITPosLast = 3, ITPosAbsolute = 4, ITPosRelative = 5 };

class ITRow;

class IT_API ITValue : public ITEssential {
public:
    // The value's text, valid until the value next changes.
    virtual const ITString &Printable() = 0;
    virtual const ITTypeInfo &TypeOf() = 0;
    virtual int IsNull() = 0;
    virtual int SameType(ITValue *other) = 0;
    virtual int CompatibleType(ITValue *other) = 0;
    // Comparisons answer 0 when either value is NULL.
    virtual int Equal(ITValue *other) = 0;
    virtual int LessThan(ITValue *other) = 0;
    virtual int IsUpdated() = 0;
    virtual int FromPrintable(const ITString &text) = 0;
    virtual int SetNull() = 0;

protected:
    ~ITValue() = default;
};

class IT_API ITDatum : public ITValue {
public:
    virtual void *Data() = 0;
    virtual long DataLength() = 0;
    virtual int SetData(void *data, long length, ITPreserveData *keeper) = 0;
    virtual const ITConnection &Connection() = 0;

protected:
    ~ITDatum() = default;
};

class IT_API ITRow : public ITValue {
public:
    virtual long NumColumns() = 0;
    virtual ITValue *Column(const ITString &name, IUnknown **outer) = 0;
    virtual ITValue *Column(long index, IUnknown **outer) = 0;

protected:
    ~ITRow() = default;
};

class IT_API ITRawData : public ITEssential {
public:
    virtual const char *Data() = 0;
    virtual long DataLength() = 0;
    virtual int SetData(const char *data, long length) = 0;

protected:
    ~ITRawData() = default;
};

class IT_API ITConversions : public ITEssential {
public:
    virtual int ConvertTo(ITInt8 &v) = 0;
    virtual int ConvertTo(ITString &v) = 0;
    virtual int ConvertTo(const char *&v) = 0;
    virtual int ConvertTo(long double &v) = 0;
    virtual int ConvertTo(double &v) = 0;
    virtual int ConvertTo(float &v) = 0;
    virtual int ConvertTo(long &v) = 0;
    virtual int ConvertTo(int &v) = 0;
    virtual int ConvertTo(short &v) = 0;
    virtual int ConvertFrom(ITInt8 v) = 0;
    virtual int ConvertFrom(const ITString &v) = 0;
    virtual int ConvertFrom(const char *v) = 0;
    virtual int ConvertFrom(long double v) = 0;
    virtual int ConvertFrom(double v) = 0;
    virtual int ConvertFrom(float v) = 0;
    virtual int ConvertFrom(long v) = 0;
    virtual int ConvertFrom(int v) = 0;
    virtual int ConvertFrom(short v) = 0;

protected:
    ~ITConversions() = default;
};

class IT_API ITLargeObject : public ITEssential {
public:
    virtual const tq_lo *Handle() = 0;
    virtual int SetHandle(const tq_lo *handle, int flags) = 0;
    virtual int Read(char *buf, int length) = 0;
    virtual int Write(const char *buf, int length) = 0;
    virtual ITInt8 Seek(ITInt8 offset, int whence) = 0;
    virtual ITInt8 Size() = 0;
    virtual int SetSize(ITInt8 size) = 0;

protected:
    ~ITLargeObject() = default;
};

class IT_API ITSet : public ITValue {
public:
    virtual int IsScrollable() = 0;
    virtual int IsReadOnly() = 0;
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual int Delete(ITPosition position, long offset) = 0;
    virtual int Insert(ITDatum *item, ITPosition position, long offset) = 0;
    virtual ITValue *Fetch(IUnknown **outer, ITPosition position, long offset) = 0;
    virtual ITValue *MakeItem(IUnknown **outer) = 0;

protected:
    ~ITSet() = default;
};

class IT_API ITDateTime : public ITValue {
public:
    virtual int Year() = 0;
    virtual int Month() = 0;
    virtual int Day() = 0;
    virtual int Hour() = 0;
    virtual int Minute() = 0;
    // Seconds with their fraction.
    virtual float Second() = 0;
    virtual int FromDate(int year, int month, int day) = 0;
    virtual int FromTime(int hour, int minute, float second) = 0;

protected:
    ~ITDateTime() = default;
};

class IT_API ITContainer : public ITEssential {
public:
    virtual ITValue *GetItem(long index, IUnknown **outer) = 0;
    virtual long NumItems() = 0;

protected:
    ~ITContainer() = default;
};

class IT_API ITErrorInfo : public ITEssential {
public:
    virtual int Error() = 0;
    virtual const ITString &SqlState() = 0;
    virtual const ITString &ErrorText() = 0;
    virtual int IsamError() = 0;
    virtual const ITString &IsamErrorText() = 0;

protected:
    ~ITErrorInfo() = default;
};

class IT_API ITContainCvt : public ITEssential {
public:
    virtual long NumItems() = 0;
    virtual int ConvertTo(long index, ITInt8 &v) = 0;
    virtual int ConvertTo(long index, ITString &v) = 0;
    virtual int ConvertTo(long index, const char *&v) = 0;
    virtual int ConvertTo(long index, long double &v) = 0;
    virtual int ConvertTo(long index, double &v) = 0;
    virtual int ConvertTo(long index, float &v) = 0;
    virtual int ConvertTo(long index, long &v) = 0;
    virtual int ConvertTo(long index, int &v) = 0;
    virtual int ConvertTo(long index, short &v) = 0;
    virtual int ConvertFrom(long index, ITInt8 v) = 0;
    virtual int ConvertFrom(long index, const ITString &v) = 0;
    virtual int ConvertFrom(long index, const char *v) = 0;
    virtual int ConvertFrom(long index, long double v) = 0;
    virtual int ConvertFrom(long index, double v) = 0;
    virtual int ConvertFrom(long index, float v) = 0;
    virtual int ConvertFrom(long index, long v) = 0;
    virtual int ConvertFrom(long index, int v) = 0;
    virtual int ConvertFrom(long index, short v) = 0;

protected:
    ~ITContainCvt() = default;
};

class IT_API ITMutex : public ITEssential {
public:
    virtual void GetMutex(ITErrorManager &errors) = 0;
    virtual void ReleaseMutex(ITErrorManager &errors) = 0;
    virtual int InquireMutex(ITErrorManager &errors) = 0;
    virtual int AttemptGetMutex(ITErrorManager &errors) = 0;

protected:
    ~ITMutex() = default;
};

// A reference value (no query answers it).
class IT_API ITRef : public ITValue {
public:
    virtual ITRef *GetTableId() = 0;
    virtual ITRow *DeRef(IUnknown **outer) = 0;

protected:
    ~ITRef() = default;
};

// What a value factory is given.
struct ITMVDesc {
    // The datum's length in bytes.
    long dataLength;
    // The connection the value belongs to; also where factory errors go.
    ITConnection *connection;
    // What the routine interface reported for the value: 1 NULL, -1 no value.
    int valueKind;
    // The value as the routine interface delivers it (a TQ_LVARCHAR for a varying-length type).
    void *datum;
    ITTypeInfo *typeInfo;
    // In: the controlling object of an aggregate, or null.  Out: the new value's own
    // essential interface.
    ITEssential *essential;
    // Keeps the buffer the datum points into alive, or null.
    ITPreserveData *preserve;
};

#endif
