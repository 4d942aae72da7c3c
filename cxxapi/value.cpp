// Reference counting with delegation to a controlling object, and the state and base answers
// every value shares.
#include "cxx_internal.h"
#include "it/itvalimpl.h"

// Separates an object's own identity and count from those of a controlling object. XITEssential
// passes its calls to the Inner methods, which work on the object itself, while the Outer methods
// go to the controlling object when there is one and fall back to the Inner ones otherwise.
// ITValueImpl builds on this with the type, null flag, update flag and connection taken from a
// descriptor, and gives plain answers for what it does not support.
int32_t XITEssential::QueryInterface(const GUID &iid, void **out)
{
    return owner_->InnerQueryInterface(iid, out);
}

uint32_t XITEssential::AddRef()
{
    return owner_->InnerAddRef();
}

uint32_t XITEssential::Release()
{
    return owner_->InnerRelease();
}

ITEssentialImpl::ITEssentialImpl() : outer(nullptr), xEssential(this) {}

ITEssentialImpl::~ITEssentialImpl() noexcept(false) {}

int32_t ITEssentialImpl::InnerQueryInterface(const GUID &iid, void **out)
{
    const int32_t found = QueryInterface(iid, out);
    // What the controlling object's users reach is counted on it.
    if (found == 0 && ITIIDtoSID(iid) != 1 && outer != nullptr) {
        // The pointer is copied first because InnerRelease may drop the last reference, after
        // which the member could not be read. The reference moves from this object to the
        // controlling one; id 1 is left out, since xEssential counts on the inner object.
        ITEssential *controlling = outer;
        (void)InnerRelease();
        (void)controlling->AddRef();
    }
    return found;
}

int32_t ITEssentialImpl::OuterQueryInterface(const GUID &iid, void **out)
{
    return outer != nullptr ? outer->QueryInterface(iid, out) : InnerQueryInterface(iid, out);
}

uint32_t ITEssentialImpl::InnerAddRef()
{
    return static_cast<uint32_t>(ITImplRef::AddRef());
}

uint32_t ITEssentialImpl::InnerRelease()
{
    return DropReference();
}

// This must stay paired with OuterRelease under the same outer; if outer changed in between, the
// two calls would count on different objects.
uint32_t ITEssentialImpl::OuterAddRef()
{
    return outer != nullptr ? outer->AddRef() : InnerAddRef();
}

uint32_t ITEssentialImpl::OuterRelease()
{
    return outer != nullptr ? outer->Release() : InnerRelease();
}

namespace {

// The descriptor's type, or a handle without one.
ITTypeInfo value_type_of(const ITMVDesc *desc)
{
    if (desc->typeInfo != nullptr)
        return *desc->typeInfo;
    // The cast picks the constructor that takes a type descriptor, as a bare nullptr names no
    // particular pointer type.
    return ITTypeInfo(static_cast<const tq_type_desc *>(nullptr));
}

ITConnection value_connection_of(const ITMVDesc *desc)
{
    return desc->connection != nullptr ? *desc->connection : ITConnection();
}

} // namespace

ITValueImpl::ITValueImpl(ITMVDesc *desc)
    : xValue(this, desc->essential), xDatum(this, desc->essential), typeInfo(value_type_of(desc)),
      isNull(desc->valueKind == TQ_VALUE_NULL ? 1 : 0), isUpdated(0), connection(value_connection_of(desc))
{
}

ITValueImpl::~ITValueImpl() noexcept(false) {}

int32_t ITValueImpl::QueryInterface(const GUID &iid, void **out)
{
    switch (ITIIDtoSID(iid)) {
    case 1:
        *out = &xEssential;
        break;
    // Both ids receive the same ITDatum pointer here.
    case 2:
    case 15:
        *out = static_cast<ITDatum *>(&xDatum);
        break;
    default:
        *out = nullptr;
        return 1;
    }
    AddQueryReference();
    return 0;
}

const ITString &ITValueImpl::Printable()
{
    return ITString::Null;
}

const ITTypeInfo &ITValueImpl::TypeOf()
{
    return typeInfo;
}

int ITValueImpl::IsNull()
{
    return isNull;
}

int ITValueImpl::SameType(ITValue *v)
{
    return v != nullptr ? typeInfo.SameType(v->TypeOf()) : 0;
}

int ITValueImpl::CompatibleType(ITValue *v)
{
    return v != nullptr ? typeInfo.CompatibleType(v->TypeOf()) : 0;
}

// Equal and LessThan both answer 0, so two 0s together say nothing about the order of the values.
int ITValueImpl::Equal(ITValue *)
{
    return 0;
}

int ITValueImpl::LessThan(ITValue *)
{
    return 0;
}

int ITValueImpl::IsUpdated()
{
    return isUpdated;
}

int ITValueImpl::FromPrintable(const ITString &)
{
    return 0;
}

// Only the flags change, as this class holds no bytes; IsUpdated then reports the change.
int ITValueImpl::SetNull()
{
    isNull = 1;
    isUpdated = 1;
    return 1;
}

void *ITValueImpl::Data()
{
    return nullptr;
}

long ITValueImpl::DataLength()
{
    return 0;
}

int ITValueImpl::SetData(void *, long, ITPreserveData *)
{
    return 0;
}

const ITConnection &ITValueImpl::Connection()
{
    return connection;
}

ITValue *ITValueImpl::MakeValue(ITMVDesc *desc)
{
    ITValueImpl *made = it_new<ITValueImpl>(desc);
    return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, desc);
}
