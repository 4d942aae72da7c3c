// The handle and implementation framework of the C++ interface: reference-counted
// implementation objects, the handles that share them, the library's exception, the
// keep-alive interface, the interface numbers and the version texts.
#ifndef IT_ITOBJECT_H
#define IT_ITOBJECT_H

#include <stdint.h>

#include "it/com_decl.h"

// What the library exports (its export list chooses among these).
#define IT_API __attribute__((visibility("default")))

// The reference count of an implementation object; it starts at 1 (the creator's).
class IT_API ITImplRef {
public:
    ITImplRef() : refcount_(1) {}
    ITImplRef(const ITImplRef &) = delete;
    ITImplRef &operator=(const ITImplRef &) = delete;
    // Adds one reference; the new count.
    virtual unsigned long AddRef();
    // Drops one reference and deletes the object at zero; the new count (0 once deleted).
    virtual unsigned long Release();
    // Deleting an object that still has references throws ITImplException* ("Object deleted
    // with non-zero reference count") when no exception is in flight; while one is, the
    // fault goes to standard error instead.  Every derived destructor may so throw.
    virtual ~ITImplRef() noexcept(false);

protected:
    // For an object the library deletes whatever references remain (at unload): the count
    // is cleared so that the deletion is no fault.
    void ForgetReferences() { refcount_ = 0; }

private:
    int32_t refcount_;
};

class ITObject;

// Base of every implementation class; the count is a virtual base, so an implementation
// reached along several paths still has one count.
class IT_API ITImpl : public virtual ITImplRef {
public:
    ~ITImpl() noexcept(false) override;

protected:
    // The implementation of a handle (null for a handle without one).
    static ITImpl *GetImpl(const ITObject &handle);
};

// Root of the handle classes: one pointer to the shared implementation, null only when
// allocating the implementation failed.
class IT_API ITObject {
public:
    // Shares the other's implementation (one reference more).
    ITObject(const ITObject &other);
    // Releases the implementation.
    virtual ~ITObject();

protected:
    ITObject() : impl_(nullptr) {}
    // Shares the other's implementation; nothing happens when both share one already.
    ITObject &operator=(const ITObject &other);

    ITImpl *impl_;
    friend class ITImpl;
};

// The library's one exception, thrown as a pointer to a heap object the handler owns.
class IT_API ITImplException {
public:
    explicit ITImplException(const char *text) : text_(text) {}
    // The message (static text).
    const char *Text() const { return text_; }

private:
    const char *text_;
};

// Keep-alive interface: a value handed data it must not copy holds a reference on the owner.
class IT_API ITPreserveData {
public:
    ITPreserveData() {}
    ITPreserveData(const ITPreserveData &) {}
    ITPreserveData &operator=(const ITPreserveData &) { return *this; }
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~ITPreserveData() {}
};

// The library's interface identifiers: their last twelve bytes are one common sequence and
// their first word the short interface number.  The essential interface has none of its
// own: it is IUnknown's (IID_IUnknown).  ITSeqSetIID is ITSetIID.
extern IT_API const GUID ITValueIID;
extern IT_API const GUID ITRowIID;
extern IT_API const GUID ITRawDataIID;
extern IT_API const GUID ITConversionsIID;
extern IT_API const GUID ITLargeObjectIID;
extern IT_API const GUID ITSetIID;
extern IT_API const GUID ITSeqSetIID;
extern IT_API const GUID ITOidIID;
extern IT_API const GUID ITDateTimeIID;
extern IT_API const GUID ITContainerIID;
extern IT_API const GUID ITErrorInfoIID;
extern IT_API const GUID ITContainCvtIID;
extern IT_API const GUID ITMutexIID;
extern IT_API const GUID ITDatumIID;
extern IT_API const GUID ITCollectionIID;

// The short interface number of an identifier: the library's number, 1 for IUnknown, 0 for
// any other.
IT_API unsigned long ITIIDtoSID(const GUID &iid);

// "2.80".
IT_API const char *ITVersion();
// The banner, the build date and one blank, then a null entry.
IT_API const char *const *ITFileVersions();

#endif
