// The library's one process-wide lock, the global mutex, which guards the registry of value
// factories.  The library asks the operating-system object, which an application may supply
// once, for its ITMutex interface; without one of the application's the library installs
// ITDefaultMutex at load, a flag that reports nesting but never waits.  ITMultiMutex waits,
// for applications with several threads.
#ifndef IT_ITMUTEX_H
#define IT_ITMUTEX_H

#include "it/itvalimpl.h"

// Keeps the object (one reference added) and returns 1, or 0 when one is set already (the
// argument is not kept).  The object is never released or replaced.
IT_API int ITSetOSObject(IUnknown *object);
// The object with one reference added for the caller, or null.
IT_API IUnknown *ITGetOSObject();

class ITDefaultMutex;

template <class Owner> class IT_API XITMutexOps : public XITDelegableEssential<ITMutex, Owner> {
public:
    using XITDelegableEssential<ITMutex, Owner>::XITDelegableEssential;
    void GetMutex(ITErrorManager &errors) override { this->owner_->GetMutex(errors); }
    void ReleaseMutex(ITErrorManager &errors) override { this->owner_->ReleaseMutex(errors); }
    int InquireMutex(ITErrorManager &errors) override { return this->owner_->InquireMutex(errors); }
    int AttemptGetMutex(ITErrorManager &errors) override { return this->owner_->AttemptGetMutex(errors); }
};
typedef XITMutexOps<ITDefaultMutex> XITMutex;

class IT_API ITDefaultMutex : public ITEssentialImpl {
public:
    ITDefaultMutex();
    // Deleting it never raises the count fault: the count is cleared first.
    ~ITDefaultMutex() noexcept(false) override;

    // Essential 1 (also for IUnknown) and ITMutex 14.
    int32_t QueryInterface(const GUID &iid, void **out) override;

    // Sets the flag; when it was set already, -49808 goes to the error manager first.  Never
    // waits.
    virtual void GetMutex(ITErrorManager &errors);
    virtual void ReleaseMutex(ITErrorManager &errors);
    virtual int InquireMutex(ITErrorManager &errors);
    // 0 when the flag is set; else sets it and returns 1.
    virtual int AttemptGetMutex(ITErrorManager &errors);

    // The operating-system object's mutex taken or given back; -49810 without an object,
    // -49809 when it has no ITMutex, to the error manager when one is given.
    static void GetGlobalMutex(ITErrorManager *errors);
    static void ReleaseGlobalMutex(ITErrorManager *errors);

    XITMutex xMutex;

protected:
    int held;
};

// Waits: the flag is taken with one atomic exchange (acquire), spinning on reads of it while
// it is set and yielding the processor after a short spin; the release is a store of 0.
class IT_API ITMultiMutex : public ITDefaultMutex {
public:
    ITMultiMutex();
    ~ITMultiMutex() noexcept(false) override;
    void GetMutex(ITErrorManager &errors) override;
    int AttemptGetMutex(ITErrorManager &errors) override;
};

#endif
