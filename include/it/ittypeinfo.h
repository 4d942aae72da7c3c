// What a server data type is, as the C++ interface describes it: a simple type with its size,
// precision, scale and qualifier, a row type with its columns, a collection with its kind and
// member, a constructed type, or a distinct type over a source.  Built from the routine
// interface's descriptors, a type name looked up on the server, another type, or parts; never
// changed afterwards, so copies share one description.
#ifndef IT_ITTYPEINFO_H
#define IT_ITTYPEINFO_H

#include "dtqlib.h"
#include "it/itconn.h"
#include "it/itstring.h"

class ITRef;

class IT_API ITTypeInfo : public ITObject {
public:
    // Without a connection a descriptor cannot be read: a handle without a description.
    explicit ITTypeInfo(const tq_type_desc *desc);
    explicit ITTypeInfo(const tq_row_desc *desc);
    // The type the server has under the name; for "char" the first number is the length,
    // otherwise the precision; then the scale and the qualifier (-1: the server's).
    ITTypeInfo(ITConnection &conn, const ITString &name, long precision, long scale, long qualifier);
    // A simple type from its parts.
    ITTypeInfo(const ITConnection &conn, const ITString &name, long size, long precision, long scale,
               long qualifier, int byValue, const tq_typeid *id);
    // A row type: the column types are shared, the names copied.
    ITTypeInfo(const ITConnection &conn, const ITString &name, long count, ITTypeInfo **columnTypes,
               const ITString *columnNames, const tq_typeid *id);
    // A collection ("set", "multiset" or "list"): the kind comes before the name.
    ITTypeInfo(const ITConnection &conn, const ITString &quality, const ITString &name, const ITTypeInfo &memberType,
               const tq_typeid *id);
    // A constructed type.
    ITTypeInfo(const ITConnection &conn, const ITString &name, const ITTypeInfo &constructorType,
               const ITTypeInfo &memberType, const tq_typeid *id);
    // The row type of a row descriptor, named "(transient)", without an identifier.
    ITTypeInfo(const ITConnection &conn, tq_row_desc *desc);
    // The type of a type descriptor.
    ITTypeInfo(const ITConnection &conn, tq_type_desc *desc);
    // A distinct type of the source.
    ITTypeInfo(const ITConnection &conn, const ITString &name, const ITTypeInfo &source, const tq_typeid *id);
    ITTypeInfo(const ITTypeInfo &other);
    ITTypeInfo &operator=(const ITTypeInfo &other);
    ~ITTypeInfo() override;

    virtual const ITString &Name() const;
    // Always null.
    virtual ITRef *TypeId() const;
    virtual int IsSimple() const;
    virtual int IsRow() const;
    virtual int IsConstructed() const;
    virtual int IsRef() const;
    virtual int IsCollection() const;
    virtual int IsDistinct() const;
    // Same type: one description, equal names under equal connection stamps, or equal type
    // identifiers.  0 against a handle without a description.
    virtual int SameType(const ITTypeInfo &other) const;
    // Same type, or rows, collections or constructed types made of the same types.
    virtual int CompatibleType(const ITTypeInfo &other) const;

    int IsComposite() const;
    int Variable() const;
    int ByValue() const;
    long Size() const;
    long Precision() const;
    long Scale() const;
    long Qualifier() const;
    long Bound() const;
    long Parameter() const;
    long ColumnCount() const;
    const ITString &ColumnName(long column) const;
    // The first column of exactly that name, or -1.
    long ColumnId(const ITString &name) const;
    const ITTypeInfo *ColumnType(long column) const;
    const ITTypeInfo *ColumnType(const ITString &name) const;
    const ITString &Quality() const;
    // The source of a distinct type; the member type of a collection.
    const ITTypeInfo *Source() const;
    const ITTypeInfo *ConstructorType() const;
    const ITTypeInfo *MemberType() const;
    // The routine interface's identifier, looked up by name on first use (null when none).
    const tq_typeid *TqTypeId();

protected:
    // Takes the description without adding a reference.
    explicit ITTypeInfo(ITImpl *impl);
};

#endif
