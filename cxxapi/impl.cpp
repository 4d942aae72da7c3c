// Reference counts, handles sharing implementations, the library's exception and the
// interface numbers.
#include <cstdio>
#include <cstring>
#include <exception>

#include "cxx_internal.h"

// Counts the references to an implementation object and deletes it when Release takes the count to
// zero. ITObject handles share one implementation by adding a reference on copy and giving it back
// on destruction or reassignment. The GUIDs at the end differ only in their first word, which
// ITIIDtoSID turns back into a number.
unsigned long ITImplRef::AddRef()
{
    return static_cast<unsigned long>(++refcount_);
}

unsigned long ITImplRef::Release()
{
    if (--refcount_ > 0)
        return static_cast<unsigned long>(refcount_);
    delete this;
    return 0;
}

// Destructors are noexcept by default; without noexcept(false) the throw below would end the
// program.
ITImplRef::~ITImplRef() noexcept(false)
{
    // Deletion through Release arrives with a count of 0, so a positive count means a direct
    // delete while references remain.
    if (refcount_ <= 0)
        return;
    static const char text[] = "Object deleted with non-zero reference count";
    // Throwing while another exception unwinds would end the program.
    if (std::uncaught_exceptions() > 0) {
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    // A pointer is thrown, so a handler must catch ITImplException *.
    throw new ITImplException(text);
}

ITImpl::~ITImpl() noexcept(false) {}

ITImpl *ITImpl::GetImpl(const ITObject &handle)
{
    return handle.impl_;
}

ITObject::ITObject(const ITObject &other) : impl_(other.impl_)
{
    if (impl_ != nullptr)
        impl_->AddRef();
}

ITObject::~ITObject()
{
    if (impl_ != nullptr)
        impl_->Release();
    impl_ = nullptr;
}

ITObject &ITObject::operator=(const ITObject &other)
{
    // Handles on the same implementation stop here; otherwise the release below could destroy the
    // object about to be shared.
    if (impl_ == other.impl_)
        return *this;
    if (impl_ != nullptr)
        impl_->Release();
    impl_ = other.impl_;
    if (impl_ != nullptr)
        impl_->AddRef();
    return *this;
}

void it_throw_null_interface()
{
    throw new ITImplException("null interface");
}

// The twelve bytes every identifier of the library ends with; the first word is the number.
#define IT_IID(number) {number, 0x5a1e, 0x4c3b, {0x9d, 0x27, 0x61, 0xe8, 0x0b, 0xf4, 0x53, 0xc6}}

const GUID ITValueIID = IT_IID(2);
const GUID ITRowIID = IT_IID(3);
const GUID ITRawDataIID = IT_IID(4);
const GUID ITConversionsIID = IT_IID(5);
const GUID ITLargeObjectIID = IT_IID(6);
const GUID ITSetIID = IT_IID(7);
// Same number as ITSetIID, so the two identifiers compare equal.
const GUID ITSeqSetIID = IT_IID(7);
const GUID ITOidIID = IT_IID(8);
const GUID ITDateTimeIID = IT_IID(9);
const GUID ITContainerIID = IT_IID(10);
const GUID ITErrorInfoIID = IT_IID(11);
const GUID ITContainCvtIID = IT_IID(13);
const GUID ITMutexIID = IT_IID(14);
const GUID ITDatumIID = IT_IID(15);
const GUID ITCollectionIID = IT_IID(16);

// ITRowIID gives 3, IID_IUnknown gives 1, and an identifier with another ending gives 0.
unsigned long ITIIDtoSID(const GUID &iid)
{
    const GUID &common = ITValueIID;
    if (iid.Data2 == common.Data2 && iid.Data3 == common.Data3 &&
        std::memcmp(iid.Data4, common.Data4, sizeof iid.Data4) == 0)
        return iid.Data1;
    if (plat_guid_equal(iid, IID_IUnknown))
        return 1;
    return 0;
}
