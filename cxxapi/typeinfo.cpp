// Type descriptions: the plain kind that answers for an invalid type, and the simple, row,
// collection and constructed kinds, built from the routine interface's descriptors, from a
// type name on the server, from another type, or from parts.
#include <string>

#include "conn_internal.h"
#include "it/ittypeinfo.h"

// Base of every description and itself the description of an invalid type: each kind test gives 0,
// each number -1 and each lookup null or ITString::Null. The derived kinds override only what they
// can answer, so callers can ask any question of any kind without first testing which one they
// hold.
class ITTypeInfoImpl : public ITImpl {
public:
    // The identifier is copied, and a null one leaves has_id_ false with a zeroed id_ that must
    // not be read. stamp_ is taken from the member conn_, which works because conn_ is declared
    // before it; keep that order.
    ITTypeInfoImpl(const ITConnection &conn, const ITString &name, const tq_typeid *id)
        : has_id_(id != nullptr), id_(id != nullptr ? *id : tq_typeid{0, 0}), name_(name), conn_(conn),
          stamp_(conn_.GetStamp()), source_(nullptr)
    {
    }
    ~ITTypeInfoImpl() noexcept(false) override { delete source_; }

    virtual const ITString &Name() const { return name_; }
    virtual int IsSimple() const { return 0; }
    virtual int IsRow() const { return 0; }
    virtual int IsRef() const { return 0; }
    virtual int IsCollection() const { return 0; }
    virtual int IsConstructed() const { return 0; }
    // Distinctness is not a class of its own: a simple, row, collection or constructed description
    // becomes distinct once SetSource has filled source_, and keeps answering for its shape as
    // well.
    virtual int IsDistinct() const { return source_ != nullptr ? 1 : 0; }
    virtual int SameType(ITTypeInfoImpl *other);
    virtual int CompatibleType(ITTypeInfoImpl *) { return 0; }
    virtual const ITTypeInfo *Source() const { return source_; }
    virtual long Size() const { return -1; }
    virtual long Precision() const { return -1; }
    virtual long Scale() const { return -1; }
    virtual long Qualifier() const { return -1; }
    virtual int Variable() const { return 0; }
    virtual int ByValue() const { return 0; }
    virtual long ColumnCount() const { return -1; }
    virtual const ITString &ColumnName(long) const { return ITString::Null; }
    virtual long ColumnId(const ITString &) const { return -1; }
    virtual const ITTypeInfo *ColumnType(const ITString &) const { return nullptr; }
    virtual const ITTypeInfo *ColumnType(long) const { return nullptr; }
    virtual const ITString &Quality() const { return ITString::Null; }
    virtual const ITTypeInfo *ConstructorType() const { return nullptr; }
    virtual const ITTypeInfo *MemberType() const { return nullptr; }

    const tq_typeid *TqTypeId();
    // Stores a new handle that the destructor deletes. Call it at most once on a description,
    // because it overwrites source_ without deleting an earlier one.
    void SetSource(const ITTypeInfo &source) { source_ = new ITTypeInfo(source); }

    // The three numbers are handed on as precision, scale and qualifier; for a plain "char" the
    // first also serves as the length in the type text.
    static ITTypeInfoImpl *FromServer(ITConnection &conn, const ITString &name, long first, long second,
                                      long third);
    static ITTypeInfoImpl *FromTypeDesc(const ITConnection &conn, tq_type_desc *desc, long precision, long scale,
                                        long qualifier);
    static ITTypeInfoImpl *FromSourceTypeInfo(const ITConnection &conn, const ITString &name,
                                              const ITTypeInfo &source, const tq_typeid *id);
    // The description of a handle (null for a handle without one).
    static ITTypeInfoImpl *Of(const ITTypeInfo &t);

private:
    // The identifier is kept as a copy: the routine interface's own lives in the connection's
    // type cache, which a Close empties.
    bool has_id_;
    // Meaningful only while has_id_ is true. TqTypeId hands out its address, so that pointer is
    // good no longer than this description.
    tq_typeid id_;
    ITString name_;
    // Held so that TqTypeId can still look the name up on the server long after construction.
    ITConnection conn_;
    // The login and transaction the type was described in: a name is one type only within
    // them (a transient row type of an earlier login is not one of now).
    ITConnectionStamp stamp_;
    // Owned, and null unless the type is distinct.
    ITTypeInfo *source_;
};

namespace {

ITTypeInfoImpl *ti_type_impl_of(const ITTypeInfo &t);

// A type with no parts. The sizes and qualifiers are narrowed to 32 bits on the way in and widened
// to long again by the getters.
class ITTypeInfoImplSimple : public ITTypeInfoImpl {
public:
    ITTypeInfoImplSimple(const ITConnection &conn, const ITString &name, long size, long precision, long scale,
                         long qualifier, int by_value, const tq_typeid *id)
        : ITTypeInfoImpl(conn, name, id), size_(static_cast<int32_t>(size)),
          precision_(static_cast<int32_t>(precision)), scale_(static_cast<int32_t>(scale)),
          qualifier_(static_cast<int32_t>(qualifier)), by_value_(by_value)
    {
    }
    int IsSimple() const override { return 1; }
    // There are no parts to compare, so compatible means the same type. A match of name and stamp
    // settles that without looking at size, precision or scale.
    int CompatibleType(ITTypeInfoImpl *other) override { return SameType(other); }
    long Size() const override { return size_; }
    long Precision() const override { return precision_; }
    long Scale() const override { return scale_; }
    long Qualifier() const override { return qualifier_; }
    // A size of -1 marks a type of variable length.
    int Variable() const override { return size_ == -1 ? 1 : 0; }
    int ByValue() const override { return by_value_; }

private:
    int32_t size_;
    int32_t precision_;
    int32_t scale_;
    int32_t qualifier_;
    int by_value_;
};

// Holds two parallel arrays of count_ entries, where types_[i] and names_[i] describe column i. It
// owns both arrays and each type handle, so they must come from new[] and new.
class ITTypeInfoImplRow : public ITTypeInfoImpl {
public:
    // Takes the column types (new handles) and the names.
    ITTypeInfoImplRow(const ITConnection &conn, const ITString &name, long count, ITTypeInfo **types, ITString *names,
                      const tq_typeid *id)
        : ITTypeInfoImpl(conn, name, id), count_(static_cast<int32_t>(count)), types_(types), names_(names)
    {
    }
    ~ITTypeInfoImplRow() noexcept(false) override
    {
        for (int32_t i = 0; i < count_; ++i)
            delete types_[i];
        delete[] types_;
        delete[] names_;
    }
    int IsRow() const override { return 1; }
    // Compares rows by structure when they are not the same type. Column names play no part: a row
    // (a integer, b date) is compatible with a row (x integer, y date), but not with (y date, x
    // integer), since columns are matched by position.
    int CompatibleType(ITTypeInfoImpl *other) override
    {
        if (other == nullptr || !other->IsRow())
            return 0;
        if (SameType(other))
            return 1;
        // Equal counts are settled first, so the loop below stays within both rows.
        if (other->ColumnCount() != count_)
            return 0;
        for (int32_t i = 0; i < count_; ++i) {
            const ITTypeInfo *theirs = other->ColumnType(static_cast<long>(i));
            // Columns are held to SameType, not CompatibleType, so a nested row that is merely
            // alike in structure does not match.
            if (theirs == nullptr || !types_[i]->SameType(*theirs))
                return 0;
        }
        return 1;
    }
    long ColumnCount() const override { return count_; }
    const ITString &ColumnName(long column) const override
    {
        return column >= 0 && column < count_ ? names_[column] : ITString::Null;
    }
    long ColumnId(const ITString &name) const override
    {
        // The scan runs from column 0, so when two columns share a name the first one is found.
        for (int32_t i = 0; i < count_; ++i)
            if (names_[i].Equal(name))
                return i;
        return -1;
    }
    // An unknown name becomes -1 in ColumnId, which the range check of the other overload turns
    // into null.
    const ITTypeInfo *ColumnType(const ITString &name) const override { return ColumnType(ColumnId(name)); }
    // The handle returned still belongs to the row; callers must not delete it, and it dies with
    // the description.
    const ITTypeInfo *ColumnType(long column) const override
    {
        return column >= 0 && column < count_ ? types_[column] : nullptr;
    }

private:
    int32_t count_;
    ITTypeInfo **types_;
    ITString *names_;
};

// A set, multiset or list: quality_ holds which of these it is and member_ the type of its
// elements.
class ITTypeInfoImplColl : public ITTypeInfoImpl {
public:
    ITTypeInfoImplColl(const ITConnection &conn, const ITString &quality, const ITString &name,
                       const ITTypeInfo &member, const tq_typeid *id)
        : ITTypeInfoImpl(conn, name, id), quality_(quality), member_(member)
    {
    }
    int IsCollection() const override { return 1; }
    int CompatibleType(ITTypeInfoImpl *other) override
    {
        if (other == nullptr || !other->IsCollection())
            return 0;
        if (SameType(other))
            return 1;
        const ITTypeInfo *theirs = other->MemberType();
        // Both halves must agree: a set of integer and a list of integer share the element type
        // but differ in quality, so the answer is 0.
        return quality_.Equal(other->Quality()) && theirs != nullptr && member_.SameType(*theirs) ? 1 : 0;
    }
    const ITTypeInfo *Source() const override { return &member_; }
    const ITString &Quality() const override { return quality_; }
    const ITTypeInfo *MemberType() const override { return &member_; }

private:
    ITString quality_;
    ITTypeInfo member_;
};

// A type made by applying a constructor type to a member type. Compatibility needs both of them to
// be the same on each side.
class ITTypeInfoImplCons : public ITTypeInfoImpl {
public:
    ITTypeInfoImplCons(const ITConnection &conn, const ITString &name, const ITTypeInfo &constructor,
                       const ITTypeInfo &member, const tq_typeid *id)
        : ITTypeInfoImpl(conn, name, id), constructor_(constructor), member_(member)
    {
    }
    int IsConstructed() const override { return 1; }
    int CompatibleType(ITTypeInfoImpl *other) override
    {
        if (other == nullptr || !other->IsConstructed())
            return 0;
        if (SameType(other))
            return 1;
        const ITTypeInfo *cons = other->ConstructorType();
        const ITTypeInfo *member = other->MemberType();
        return cons != nullptr && member != nullptr && constructor_.SameType(*cons) && member_.SameType(*member)
                   ? 1
                   : 0;
    }
    // The constructor's name stands in for the quality, so there is no separate string to keep in
    // step.
    const ITString &Quality() const override { return constructor_.Name(); }
    const ITTypeInfo *ConstructorType() const override { return &constructor_; }
    const ITTypeInfo *MemberType() const override { return &member_; }

private:
    ITTypeInfo constructor_;
    ITTypeInfo member_;
};

ITTypeInfoImpl *ti_type_impl_of(const ITTypeInfo &t)
{
    return ITTypeInfoImpl::Of(t);
}

// The gate for the public getters: a handle without a description ends in the null interface error
// here, which lets them use the result without a test.
ITTypeInfoImpl *ti_checked(const ITTypeInfo &t)
{
    ITTypeInfoImpl *impl = ti_type_impl_of(t);
    if (impl == nullptr)
        it_throw_null_interface();
    return impl;
}

// A row description owning the arrays; they are freed when it cannot be made.
ITTypeInfoImpl *ti_make_row(const ITConnection &conn, const ITString &name, long count, ITTypeInfo **types,
                         ITString *names, const tq_typeid *id)
{
    ITTypeInfoImpl *made = it_new<ITTypeInfoImplRow>(conn, name, count, types, names, id);
    // No description took the arrays over, so they are still this function's to free. On success
    // the row's destructor does it, and the caller must not touch them again in either case.
    if (made == nullptr) {
        for (long i = 0; i < count; ++i)
            delete types[i];
        delete[] types;
        delete[] names;
    }
    return made;
}

std::string ti_text_of(const char *s)
{
    // Building a std::string from a null pointer is undefined, so null becomes the empty string.
    return s != nullptr ? std::string(s) : std::string();
}

// The row of a row descriptor: each column's type from its own descriptor.
ITTypeInfoImpl *ti_row_from_desc(const ITConnection &conn, tq_row_desc *desc, const ITString &name,
                              const tq_typeid *id)
{
    // A missing descriptor yields a row of no columns rather than a failure. A negative count is
    // raised to 0, because the cast to size_t below would turn it into a huge allocation.
    long count = desc != nullptr ? tq_column_count(desc) : 0;
    if (count < 0)
        count = 0;
    auto **types = new ITTypeInfo *[static_cast<size_t>(count) + 1];
    auto *names = new ITString[static_cast<size_t>(count) + 1];
    // Declared outside the try so that the handler knows how far the loop came. If making the type
    // of column 2 throws, made is 2 and exactly types[0] and types[1] are deleted; the later slots
    // are uninitialised and must not be.
    long made = 0;
    try {
        for (; made < count; ++made) {
            // This goes back through FromTypeDesc, so a column that is itself a row or collection
            // is described to its full depth.
            types[made] = new ITTypeInfo(conn, tq_column_typedesc(desc, made));
            names[made] = ITString(tq_column_name(desc, made));
        }
    } catch (...) {
        for (long i = 0; i < made; ++i)
            delete types[i];
        delete[] types;
        delete[] names;
        throw;
    }
    return ti_make_row(conn, name, count, types, names, id);
}

// "char" in any case (the letters are ASCII, so no locale is asked).
bool ti_is_char(const char *name)
{
    if (name == nullptr)
        return false;
    static const char lower[] = "char";
    for (int i = 0; i < 4; ++i) {
        const char c = name[i];
        // Lower and upper case ASCII letters lie 32 apart, so 'c' (99) also accepts 'C' (67). A
        // shorter name fails at its terminator, which keeps the loop from reading beyond the
        // string.
        if (c != lower[i] && c != lower[i] - ('a' - 'A'))
            return false;
    }
    // Reached only after four matching letters, so index 4 is in bounds. "char(10)" and
    // "character" are refused here.
    return name[4] == '\0';
}

bool ti_contains(const std::string &haystack, const char *needle)
{
    return haystack.find(needle) != std::string::npos;
}

} // namespace

ITTypeInfoImpl *ITTypeInfoImpl::Of(const ITTypeInfo &t)
{
    // The cast is unchecked: it relies on each type handle holding an ITTypeInfoImpl or nothing.
    return static_cast<ITTypeInfoImpl *>(GetImpl(t));
}

// Finds the identifier on demand. One given at construction or found earlier is returned at once;
// otherwise the name is looked up while the connection is open. A miss is not remembered, so a
// later call tries again.
const tq_typeid *ITTypeInfoImpl::TqTypeId()
{
    if (has_id_)
        return &id_;
    if (conn_.IsOpen() && !name_.IsNull()) {
        tq_connection *conn = conn_.GetConn();
        const tq_typeid *found = conn != nullptr ? tq_typestring_to_id(conn, name_.Data()) : nullptr;
        if (found != nullptr) {
            id_ = *found;
            has_id_ = true;
            return &id_;
        }
    }
    return nullptr;
}

// Tries the cheap proofs first: the same object, then the same name within the same login and
// transaction. Only then are identifiers compared, which may cost a lookup on either side; if one
// side has none, the types count as different.
int ITTypeInfoImpl::SameType(ITTypeInfoImpl *other)
{
    if (other == nullptr)
        return 0;
    if (other == this)
        return 1;
    if (stamp_.Equal(other->stamp_) && name_.Equal(other->name_))
        return 1;
    const tq_typeid *mine = TqTypeId();
    const tq_typeid *theirs = other->TqTypeId();
    // The comparison takes non-const pointers, hence the casts.
    return mine != nullptr && theirs != nullptr &&
                   tq_typeid_equals(const_cast<tq_typeid *>(mine), const_cast<tq_typeid *>(theirs))
               ? 1
               : 0;
}

ITTypeInfoImpl *ITTypeInfoImpl::FromServer(ITConnection &conn, const ITString &name, long first, long second,
                                           long third)
{
    // A closed connection is reported through the callbacks and still yields a base description,
    // so the new handle can be questioned and answers as an invalid type instead of being null.
    if (!conn.IsOpen()) {
        (void)conn.DispatchError(IT_MSG_CONN_NOT_OPEN);
        return it_new<ITTypeInfoImpl>(conn, ITString::Null, nullptr);
    }
    tq_connection *tq = conn.GetConn();
    if (tq == nullptr) {
        (void)conn.DispatchError(IT_MSG_CONN_NOT_OPEN);
        return it_new<ITTypeInfoImpl>(conn, ITString("(invalid)"), nullptr);
    }
    // The text is made to the name's own length, so a long name is looked up whole.
    std::string text = name.IsNull() ? std::string() : std::string(name.Data());
    // A bare "char" needs its length in the text: "char" with first = 20 is looked up as
    // "char(20)". Other names go to the server as they are written.
    if (ti_is_char(name.Data()))
        text = "char(" + std::to_string(first) + ")";
    return FromTypeDesc(conn, tq_typestring_to_typedesc(tq, text.c_str()), first, second, third);
}

ITTypeInfoImpl *ITTypeInfoImpl::FromTypeDesc(const ITConnection &conn, tq_type_desc *desc, long precision,
                                             long scale, long qualifier)
{
    // A type the server did not know has no descriptor: an invalid type, the failure having
    // gone to the callbacks.
    if (desc == nullptr)
        return it_new<ITTypeInfoImpl>(conn, ITString::Null, nullptr);
    const std::string name = ti_text_of(tq_type_typename(desc));
    // This pointer is only borrowed from the descriptor; the description built below copies what
    // it points to.
    tq_typeid *id = tq_typedesc_typeid(desc);
    // Distinct types are taken out first, so one over a row or collection is built from its source
    // type and not by the branches below.
    if (id != nullptr && tq_typeid_is_distinct(id)) {
        ITTypeInfo source(conn, tq_get_type_source_type(desc));
        return FromSourceTypeInfo(conn, ITString(name.c_str()), source, id);
    }
    if (id != nullptr && tq_typeid_is_row(id)) {
        tq_row_desc *row = tq_get_row_desc_from_type_desc(desc);
        // Exceptions are thrown as pointers here, so a handler must catch a pointer to
        // ITImplException, not a reference.
        if (row == nullptr)
            throw new ITImplException("could not get row desc from type desc");
        return ti_row_from_desc(conn, row, ITString(name.c_str()), id);
    }
    if (id != nullptr && tq_typeid_is_collection(id)) {
        const char *quality = tq_typeid_is_set(id) ? "set"
                              : tq_typeid_is_multiset(id) ? "multiset"
                              : tq_typeid_is_list(id) ? "list"
                                                      : nullptr;
        if (quality == nullptr)
            throw new ITImplException("could not get collection quality");
        ITTypeInfo member(conn, tq_type_element_typedesc(desc));
        return it_new<ITTypeInfoImplColl>(conn, ITString(quality), ITString(name.c_str()), member, id);
    }
    if (id != nullptr && tq_typeid_is_constructor(id)) {
        // Without a constructor descriptor nothing is built here and control falls to the complex
        // test below.
        if (tq_type_desc *cons_desc = tq_type_constructor_typedesc(desc); cons_desc != nullptr) {
            ITTypeInfo member(conn, tq_type_element_typedesc(desc));
            ITTypeInfo cons(conn, cons_desc);
            return it_new<ITTypeInfoImplCons>(conn, ITString(name.c_str()), cons, member, id);
        }
    }
    if (id != nullptr && tq_typeid_is_complex(id))
        throw new ITImplException("unknown complex type");
    // Every DATETIME and every INTERVAL has one name; the range is in the qualifier.
    std::string simple = name;
    // The search is for a substring, so "datetime year to second" is shortened to "datetime". The
    // shortened name is what SameType later compares.
    if (ti_contains(name, "datetime"))
        simple = "datetime";
    else if (ti_contains(name, "interval"))
        simple = "interval";
    // For these three, -1 means the caller gave no value and the descriptor's is used. Any other
    // value wins over the descriptor.
    if (qualifier == -1)
        qualifier = tq_type_qualifier(desc);
    if (scale == -1)
        scale = tq_type_scale(desc);
    if (precision == -1)
        precision = tq_type_precision(desc);
    const ITString simple_name(simple.c_str());
    // Only a name that is exactly "char" takes its size from the maximum length; varchar and the
    // rest use the plain length.
    const long size = ti_is_char(simple.c_str()) ? tq_type_maxlength(desc) : tq_type_length(desc);
    return it_new<ITTypeInfoImplSimple>(conn, simple_name, size, precision, scale, qualifier, tq_type_byvalue(desc), id);
}

// Builds a distinct type by repeating the shape of its source under a new name and identifier,
// then attaching the source. A distinct type over decimal(8,2) thus reports precision 8 and scale
// 2, and answers 1 to both IsSimple and IsDistinct.
ITTypeInfoImpl *ITTypeInfoImpl::FromSourceTypeInfo(const ITConnection &conn, const ITString &name,
                                                   const ITTypeInfo &source, const tq_typeid *id)
{
    ITTypeInfoImpl *made = nullptr;
    // Tested before any getter is used, since those would raise the null interface error instead
    // of this one.
    if (ti_type_impl_of(source) == nullptr)
        throw new ITImplException("invalid type");
    if (source.IsSimple()) {
        made = it_new<ITTypeInfoImplSimple>(conn, name, source.Size(), source.Precision(), source.Scale(),
                                        source.Qualifier(), source.ByValue(), id);
    } else if (source.IsCollection()) {
        // The kind test just passed guarantees a member type, so the dereference needs no check;
        // the constructed and row branches rely on the same.
        made = it_new<ITTypeInfoImplColl>(conn, source.Quality(), name, *source.MemberType(), id);
    } else if (source.IsConstructed()) {
        made = it_new<ITTypeInfoImplCons>(conn, name, *source.ConstructorType(), *source.MemberType(), id);
    } else if (source.IsRow()) {
        const long count = source.ColumnCount();
        auto **types = new ITTypeInfo *[static_cast<size_t>(count) + 1];
        auto *names = new ITString[static_cast<size_t>(count) + 1];
        for (long i = 0; i < count; ++i) {
            // Each column gets its own handle, because both the source row and the new one delete
            // theirs.
            types[i] = new ITTypeInfo(*source.ColumnType(i));
            names[i] = source.ColumnName(i);
        }
        made = ti_make_row(conn, name, count, types, names, id);
    } else {
        // A base description answers 0 to all four kind tests and ends here: an invalid type
        // cannot be a source.
        throw new ITImplException("invalid type");
    }
    // This is the step that makes IsDistinct answer 1.
    if (made != nullptr)
        made->SetSource(source);
    return made;
}

long it_type_size(const ITTypeInfo &type)
{
    // Goes round ti_checked so that a null handle gives -2 instead of an error. It stays apart
    // from -1, which means variable length or no size.
    const ITTypeInfoImpl *impl = ITTypeInfoImpl::Of(type);
    return impl != nullptr ? impl->Size() : -2;
}

// ---- the handle ----------------------------------------------------------------------------

ITTypeInfo::ITTypeInfo(const tq_type_desc *) {}

ITTypeInfo::ITTypeInfo(const tq_row_desc *) {}

ITTypeInfo::ITTypeInfo(ITConnection &conn, const ITString &name, long precision, long scale, long qualifier)
{
    // Asks the server for the type. A -1 in precision, scale or qualifier leaves that value to the
    // descriptor.
    impl_ = ITTypeInfoImpl::FromServer(conn, name, precision, scale, qualifier);
}

ITTypeInfo::ITTypeInfo(const ITConnection &conn, const ITString &name, long size, long precision, long scale,
                       long qualifier, int byValue, const tq_typeid *id)
{
    // Built from the parts alone, with no call to the server. With a null id, TqTypeId looks the
    // name up when first asked.
    impl_ = it_new<ITTypeInfoImplSimple>(conn, name, size, precision, scale, qualifier, byValue, id);
}

ITTypeInfo::ITTypeInfo(const ITConnection &conn, const ITString &name, long count, ITTypeInfo **columnTypes,
                       const ITString *columnNames, const tq_typeid *id)
{
    // A negative count is treated as a row without columns, and the caller's arrays are then not
    // read.
    if (count < 0)
        count = 0;
    auto **types = new ITTypeInfo *[static_cast<size_t>(count) + 1];
    auto *names = new ITString[static_cast<size_t>(count) + 1];
    for (long i = 0; i < count; ++i) {
        // Types and names are copied into fresh arrays, so the caller keeps its own. Each of the
        // first count entries must point to a type.
        types[i] = new ITTypeInfo(*columnTypes[i]);
        names[i] = columnNames[i];
    }
    impl_ = ti_make_row(conn, name, count, types, names, id);
}

ITTypeInfo::ITTypeInfo(const ITConnection &conn, const ITString &quality, const ITString &name,
                       const ITTypeInfo &memberType, const tq_typeid *id)
{
    impl_ = it_new<ITTypeInfoImplColl>(conn, quality, name, memberType, id);
}

ITTypeInfo::ITTypeInfo(const ITConnection &conn, const ITString &name, const ITTypeInfo &constructorType,
                       const ITTypeInfo &memberType, const tq_typeid *id)
{
    impl_ = it_new<ITTypeInfoImplCons>(conn, name, constructorType, memberType, id);
}

ITTypeInfo::ITTypeInfo(const ITConnection &conn, tq_row_desc *desc)
{
    // Name and identifier are supplied here, as only a row descriptor is at hand: a fixed name and
    // no identifier.
    impl_ = ti_row_from_desc(conn, desc, ITString("(transient)"), nullptr);
}

ITTypeInfo::ITTypeInfo(const ITConnection &conn, tq_type_desc *desc)
{
    // The three -1 values leave precision, scale and qualifier to the descriptor. A null
    // descriptor gives an invalid type, not a null handle.
    impl_ = ITTypeInfoImpl::FromTypeDesc(conn, desc, -1, -1, -1);
}

ITTypeInfo::ITTypeInfo(const ITConnection &conn, const ITString &name, const ITTypeInfo &source,
                       const tq_typeid *id)
{
    impl_ = ITTypeInfoImpl::FromSourceTypeInfo(conn, name, source, id);
}

ITTypeInfo::ITTypeInfo(const ITTypeInfo &other) : ITObject(other) {}

ITTypeInfo::ITTypeInfo(ITImpl *impl)
{
    // The object must be an ITTypeInfoImpl, since Of casts it back without a check.
    impl_ = impl;
}

ITTypeInfo &ITTypeInfo::operator=(const ITTypeInfo &other)
{
    ITObject::operator=(other);
    return *this;
}

ITTypeInfo::~ITTypeInfo() {}

const ITString &ITTypeInfo::Name() const
{
    return ti_checked(*this)->Name();
}

ITRef *ITTypeInfo::TypeId() const
{
    (void)ti_checked(*this);
    return nullptr;
}

int ITTypeInfo::IsSimple() const
{
    return ti_checked(*this)->IsSimple();
}

int ITTypeInfo::IsRow() const
{
    return ti_checked(*this)->IsRow();
}

int ITTypeInfo::IsConstructed() const
{
    return ti_checked(*this)->IsConstructed();
}

int ITTypeInfo::IsRef() const
{
    return ti_checked(*this)->IsRef();
}

int ITTypeInfo::IsCollection() const
{
    return ti_checked(*this)->IsCollection();
}

int ITTypeInfo::IsDistinct() const
{
    return ti_checked(*this)->IsDistinct();
}

int ITTypeInfo::SameType(const ITTypeInfo &other) const
{
    // The two sides differ on null: a null handle here raises the error, while a null other is
    // simply not the same type and gives 0.
    return ti_checked(*this)->SameType(ti_type_impl_of(other));
}

int ITTypeInfo::CompatibleType(const ITTypeInfo &other) const
{
    return ti_checked(*this)->CompatibleType(ti_type_impl_of(other));
}

int ITTypeInfo::IsComposite() const
{
    // Only rows count as composite; collections and constructed types answer 0.
    return ti_checked(*this)->IsRow();
}

int ITTypeInfo::Variable() const
{
    return ti_checked(*this)->Variable();
}

int ITTypeInfo::ByValue() const
{
    return ti_checked(*this)->ByValue();
}

long ITTypeInfo::Size() const
{
    return ti_checked(*this)->Size();
}

long ITTypeInfo::Precision() const
{
    return ti_checked(*this)->Precision();
}

long ITTypeInfo::Scale() const
{
    return ti_checked(*this)->Scale();
}

long ITTypeInfo::Qualifier() const
{
    return ti_checked(*this)->Qualifier();
}

long ITTypeInfo::Bound() const
{
    // Another name for Precision, as Parameter is for Scale; both follow any override of those
    // two.
    return ti_checked(*this)->Precision();
}

long ITTypeInfo::Parameter() const
{
    return ti_checked(*this)->Scale();
}

long ITTypeInfo::ColumnCount() const
{
    // Gives -1 for a type that is not a row, and 0 for a row without columns.
    return ti_checked(*this)->ColumnCount();
}

const ITString &ITTypeInfo::ColumnName(long column) const
{
    return ti_checked(*this)->ColumnName(column);
}

long ITTypeInfo::ColumnId(const ITString &name) const
{
    return ti_checked(*this)->ColumnId(name);
}

const ITTypeInfo *ITTypeInfo::ColumnType(long column) const
{
    // Columns count from 0, and an index out of range gives null.
    return ti_checked(*this)->ColumnType(column);
}

const ITTypeInfo *ITTypeInfo::ColumnType(const ITString &name) const
{
    return ti_checked(*this)->ColumnType(name);
}

const ITString &ITTypeInfo::Quality() const
{
    return ti_checked(*this)->Quality();
}

const ITTypeInfo *ITTypeInfo::Source() const
{
    return ti_checked(*this)->Source();
}

const ITTypeInfo *ITTypeInfo::ConstructorType() const
{
    return ti_checked(*this)->ConstructorType();
}

const ITTypeInfo *ITTypeInfo::MemberType() const
{
    return ti_checked(*this)->MemberType();
}

// Not const, because the first successful lookup is stored in the description. The pointer leads
// into that description and must not outlive it.
const tq_typeid *ITTypeInfo::TqTypeId()
{
    return ti_checked(*this)->TqTypeId();
}
