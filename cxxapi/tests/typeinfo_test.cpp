// Type descriptions made from parts: what each kind answers, column lookups, when two types
// are the same or compatible, sharing, handles without a description, and the lookup on a
// connection that is not open.
#include "cxx_fixture.h"

#include "it/ittypeinfo.h"
#include "platform/fault.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// Makes a simple type from parts, without a server: after the size come precision 10, scale 2 and
// qualifier 0, then 1 for passed by value. A size of -1 makes it a type of varying length.
// Precision and scale differ so that a test can tell one answer from the other.
ITTypeInfo ti_simple(const ITConnection &c, const char *name, long size = 4, const tq_typeid *id = nullptr)
{
    return ITTypeInfo(c, ITString(name), size, 10, 2, 0, 1, id);
}

// Makes a row type from its column types and names. Both lists need the same length, because the
// one count passed on is taken from the types. The two vectors end with this function, so the row
// type must hold its own handles and names to be usable afterwards.
ITTypeInfo ti_row(const ITConnection &c, const char *name, std::initializer_list<const ITTypeInfo *> types,
                  std::initializer_list<const char *> names)
{
    std::vector<ITTypeInfo *> t;
    for (const ITTypeInfo *x : types)
        t.push_back(const_cast<ITTypeInfo *>(x));
    std::vector<ITString> n;
    for (const char *x : names)
        n.emplace_back(x);
    return ITTypeInfo(c, ITString(name), static_cast<long>(t.size()), t.data(), n.data(), nullptr);
}

// Puts the same questions to a table of kinds. A distinct type takes over the answers of its
// source: cents over integer gives size 4, precision 10 and scale 2, and label over varchar gives
// size -1 and varies.
TEST(TypeInfo, WhatEachKindAnswers)
{
    ITConnection c;
    const ITTypeInfo integer = ti_simple(c, "integer");
    const ITTypeInfo varchar = ti_simple(c, "varchar", -1);
    const ITTypeInfo cons_type = ti_simple(c, "ref");
    // Of the two strings, the first is the quality and the second the type's name. Swapped,
    // Quality would answer "set(integer)".
    const ITTypeInfo set_of_int(c, ITString("set"), ITString("set(integer)"), integer, nullptr);
    // The expected answers of one kind. -1 stands where the kind has no such number, as for the
    // column count of anything but a row, and "(null)" is the text expected for a quality that is
    // not there.
    struct kind_case {
        const char *what;
        std::function<ITTypeInfo()> make;
        int simple, row, coll, cons, distinct, variable;
        long size, precision, scale, count;
        const char *quality;
        const char *source; // the name Source answers, or null
    } cases[] = {
        {"simple", [&] { return integer; }, 1, 0, 0, 0, 0, 0, 4, 10, 2, -1, "(null)", nullptr},
        {"variable simple", [&] { return varchar; }, 1, 0, 0, 0, 0, 1, -1, 10, 2, -1, "(null)", nullptr},
        {"row", [&] { return ti_row(c, "r", {&integer, &varchar}, {"a", "b"}); }, 0, 1, 0, 0, 0, 0, -1, -1, -1, 2,
         "(null)", nullptr},
        {"collection: quality before the name", [&] { return set_of_int; }, 0, 0, 1, 0, 0, 0, -1, -1, -1, -1, "set",
         "integer"},
        {"constructed: its quality is the constructor's name",
         [&] { return ITTypeInfo(c, ITString("ref(integer)"), cons_type, integer, nullptr); }, 0, 0, 0, 1, 0, 0, -1,
         -1, -1, -1, "ref", nullptr},
        {"distinct of a simple type",
         [&] { return ITTypeInfo(c, ITString("cents"), integer, nullptr); }, 1, 0, 0, 0, 1, 0, 4, 10, 2, -1, "(null)",
         "integer"},
        {"distinct of a variable type",
         [&] { return ITTypeInfo(c, ITString("label"), varchar, nullptr); }, 1, 0, 0, 0, 1, 1, -1, 10, 2, -1,
         "(null)", "varchar"},
        {"distinct of a collection: Source still the member",
         [&] { return ITTypeInfo(c, ITString("bag"), set_of_int, nullptr); }, 0, 0, 1, 0, 1, 0, -1, -1, -1, -1, "set",
         "integer"},
        {"distinct of a row",
         [&] { return ITTypeInfo(c, ITString("pair"), ti_row(c, "r", {&integer, &integer}, {"x", "y"}), nullptr); }, 0,
         1, 0, 0, 1, 0, -1, -1, -1, 2, "(null)", "r"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // The lambda returns a handle by value, so t is questioned after the temporaries it was
        // made from, such as the row type under pair, are gone.
        const ITTypeInfo t = k.make();
        EXPECT_EQ(t.IsSimple(), k.simple);
        EXPECT_EQ(t.IsRow(), k.row);
        EXPECT_EQ(t.IsComposite(), k.row);
        EXPECT_EQ(t.IsCollection(), k.coll);
        EXPECT_EQ(t.IsConstructed(), k.cons);
        EXPECT_EQ(t.IsDistinct(), k.distinct);
        // Holds even for the type built with the constructor named ref: IsRef does not go by that
        // name.
        EXPECT_EQ(t.IsRef(), 0);
        EXPECT_EQ(t.TypeId(), nullptr);
        EXPECT_EQ(t.Size(), k.size);
        // A simple type varies exactly when its size is -1; the other kinds have no size (-1)
        // and do not vary.
        if (t.IsSimple()) {
            EXPECT_EQ(t.Variable(), k.size == -1 ? 1 : 0);
        }
        EXPECT_EQ(t.Variable(), k.variable);
        EXPECT_EQ(t.Precision(), k.precision);
        // Bound answers the precision and Parameter the scale, so each pair must agree also where
        // the kind has neither and both are -1.
        EXPECT_EQ(t.Bound(), t.Precision());
        EXPECT_EQ(t.Scale(), k.scale);
        EXPECT_EQ(t.Parameter(), t.Scale());
        EXPECT_EQ(t.ColumnCount(), k.count);
        EXPECT_EQ(cxx_test::text_of(t.Quality()), k.quality);
        // The constructed type has no Source although it was made from a member type. A distinct
        // type of a collection passes on its source's member: bag answers integer, not
        // set(integer).
        if (k.source == nullptr) {
            EXPECT_EQ(t.Source(), nullptr);
        } else {
            ASSERT_NE(t.Source(), nullptr);
            EXPECT_EQ(cxx_test::text_of(t.Source()->Name()), k.source);
        }
        if (t.IsCollection()) {
            EXPECT_EQ(t.Source(), t.MemberType());
        }
    }
}

TEST(TypeInfo, ColumnsByNameAndNumber)
{
    ITConnection c;
    const ITTypeInfo integer = ti_simple(c, "integer");
    const ITTypeInfo text = ti_simple(c, "char", 10);
    // Two columns share the name id. A lookup by name settles on the lower number, 0, so column 2
    // can be reached by its number only.
    const ITTypeInfo r = ti_row(c, "r", {&integer, &text, &text}, {"id", "Name", "id"});
    const struct {
        const char *name;
        long id;
    } lookups[] = {
        {"id", 0}, {"Name", 1}, {"name", -1}, {"ID", -1}, {"nosuch", -1}, {"", -1},
    };
    for (const auto &l : lookups) {
        SCOPED_TRACE(l.name);
        // Names match by exact case: Name is column 1, while name is not found and gives -1.
        EXPECT_EQ(r.ColumnId(ITString(l.name)), l.id);
        // Compared as pointers: the lookup by name must answer the very handle that the lookup by
        // number does, and null where ColumnId gives -1.
        EXPECT_EQ(r.ColumnType(ITString(l.name)), l.id < 0 ? nullptr : r.ColumnType(l.id));
    }
    EXPECT_EQ(cxx_test::text_of(r.ColumnType(1L)->Name()), "char");
    EXPECT_EQ(cxx_test::text_of(r.ColumnName(1)), "Name");
    // The valid numbers are 0 to 2, so -1 and 3 lie just outside either end. -1 is also what a
    // failed ColumnId returns; passed on, it gives null and not a column.
    for (long outside : {-1L, 3L, 100L}) {
        EXPECT_TRUE(r.ColumnName(outside).IsNull()) << outside;
        EXPECT_EQ(r.ColumnType(outside), nullptr) << outside;
    }
    // Other kinds have no columns.
    EXPECT_EQ(integer.ColumnId(ITString("id")), -1);
    EXPECT_EQ(integer.ColumnType(0L), nullptr);
    EXPECT_TRUE(integer.ColumnName(0).IsNull());
}

// One shared description, equal names under one connection's stamp, or equal identifiers each make
// two types the same. Equal names settle nothing across connections, and equal identifiers count
// even when the names differ.
TEST(TypeInfo, SameTypeByDescriptionNameUnderOneStampOrIdentifier)
{
    ITConnection c;
    ITConnection other;
    // The identifiers agree in the first number and differ in the second, so comparing the first
    // alone would fail the case of id7 against id8.
    const tq_typeid id7{40, 7};
    const tq_typeid id8{40, 8};
    const ITTypeInfo a = ti_simple(c, "integer");
    const struct {
        const char *what;
        ITTypeInfo left, right;
        int same;
    } cases[] = {
        {"one description", a, a, 1},
        {"equal names, one connection", a, ti_simple(c, "integer"), 1},
        {"other names, one connection", a, ti_simple(c, "smallint"), 0},
        {"equal names, other connections, no identifiers", a, ti_simple(other, "integer"), 0},
        {"other connections, equal identifiers", ti_simple(c, "a", 4, &id7), ti_simple(other, "a", 4, &id7), 1},
        {"other names, equal identifiers", ti_simple(c, "a", 4, &id7), ti_simple(other, "b", 4, &id7), 1},
        {"other connections, other identifiers", ti_simple(c, "a", 4, &id7), ti_simple(other, "a", 4, &id8), 0},
        {"one identifier only", ti_simple(c, "a", 4, &id7), ti_simple(other, "a"), 0},
        {"against no description", a, ITTypeInfo(static_cast<const tq_type_desc *>(nullptr)), 0},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(k.left.SameType(k.right), k.same) << k.what;
        // For simple types compatible means the same, so one expected value serves both questions.
        if (k.left.IsSimple()) {
            EXPECT_EQ(k.left.CompatibleType(k.right), k.same) << k.what;
        }
    }
}

// CompatibleType looks at the structure and ignores the type's own name. Rows need equally many
// columns, with SameType true for each pair; collections need the same quality and member type;
// constructed types need the same constructor and member type.
TEST(TypeInfo, CompatibleRowsCollectionsAndConstructedTypes)
{
    ITConnection c;
    ITConnection other;
    const ITTypeInfo integer = ti_simple(c, "integer");
    const ITTypeInfo chr = ti_simple(c, "char", 10);
    // Has the name of integer but another connection's stamp and no identifier, so the two are not
    // the same type, and a row holding one does not match a row holding the other.
    const ITTypeInfo foreign_int = ti_simple(other, "integer");
    // r1 and r2 differ in their own names and their column names, so they are compatible without
    // being the same type. That is why o1 and o2, which hold them as columns, do not match.
    const ITTypeInfo r1 = ti_row(c, "r1", {&integer, &chr}, {"a", "b"});
    const ITTypeInfo r2 = ti_row(c, "r2", {&integer, &chr}, {"x", "y"});
    const ITTypeInfo set_int(c, ITString("set"), ITString("s1"), integer, nullptr);
    const ITTypeInfo cons_a = ti_simple(c, "ca");
    const ITTypeInfo cons_b = ti_simple(c, "cb");
    const struct {
        const char *what;
        ITTypeInfo left, right;
        int compatible;
    } cases[] = {
        {"rows of the same column types", r1, r2, 1},
        {"row against itself", r1, r1, 1},
        {"rows of other column types", r1, ti_row(c, "r3", {&chr, &integer}, {"a", "b"}), 0},
        {"rows of other column counts", r1, ti_row(c, "r4", {&integer}, {"a"}), 0},
        {"rows whose columns are of another connection", r1, ti_row(c, "r5", {&foreign_int, &chr}, {"a", "b"}), 0},
        // Columns must be the same type, not merely compatible.
        {"rows of compatible row columns", ti_row(c, "o1", {&r1}, {"n"}), ti_row(c, "o2", {&r2}, {"n"}), 0},
        {"row against a collection", r1, set_int, 0},
        {"sets of one member type", set_int, ITTypeInfo(c, ITString("set"), ITString("s2"), integer, nullptr), 1},
        {"set against multiset", set_int, ITTypeInfo(c, ITString("multiset"), ITString("m"), integer, nullptr), 0},
        {"sets of other members", set_int, ITTypeInfo(c, ITString("set"), ITString("s3"), chr, nullptr), 0},
        {"collection against a simple type", set_int, integer, 0},
        {"constructed of the same parts", ITTypeInfo(c, ITString("k1"), cons_a, integer, nullptr),
         ITTypeInfo(c, ITString("k2"), cons_a, integer, nullptr), 1},
        {"constructed of other constructors", ITTypeInfo(c, ITString("k1"), cons_a, integer, nullptr),
         ITTypeInfo(c, ITString("k2"), cons_b, integer, nullptr), 0},
        {"constructed of other members", ITTypeInfo(c, ITString("k1"), cons_a, integer, nullptr),
         ITTypeInfo(c, ITString("k2"), cons_a, chr, nullptr), 0},
        {"constructed against a row", ITTypeInfo(c, ITString("k1"), cons_a, integer, nullptr), r1, 0},
        {"simple types of other connections", integer, foreign_int, 0},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.left.CompatibleType(k.right), k.compatible) << k.what;
}

TEST(TypeInfo, ACopyOutlivesTheFirstHandle)
{
    ITConnection c;
    const ITTypeInfo integer = ti_simple(c, "integer");
    // Held on the heap so that the handle the others were copied from can be destroyed in
    // mid-test.
    auto first = std::make_unique<ITTypeInfo>(ti_row(c, "r", {&integer}, {"a"}));
    const ITTypeInfo copy(*first);
    ITTypeInfo assigned = integer;
    assigned = *first;
    first.reset();
    EXPECT_EQ(cxx_test::text_of(copy.Name()), "r");
    EXPECT_EQ(cxx_test::text_of(copy.ColumnType(0L)->Name()), "integer");
    EXPECT_EQ(copy.SameType(assigned), 1);
    // Assigning a handle to itself must not let go of the description before taking it again, or
    // the next call would read a freed one.
    assigned = assigned;
    EXPECT_EQ(assigned.ColumnCount(), 1);
}

// An empty handle may be passed as an argument, where it is neither the same nor compatible, but a
// question put to the handle itself throws.
TEST(TypeInfo, HandlesWithoutADescription)
{
    ITConnection c;
    const ITTypeInfo from_type_desc(static_cast<const tq_type_desc *>(nullptr));
    const ITTypeInfo from_row_desc(static_cast<const tq_row_desc *>(nullptr));
    // An object allocation fails while this type is built, which leaves a handle without a
    // description and throws nothing. The fault must be off again before integer is made, since
    // that allocates in the same way.
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 1);
    const ITTypeInfo unallocated = ti_simple(c, "integer");
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 0);
    const ITTypeInfo integer = ti_simple(c, "integer");
    for (const ITTypeInfo *t : {&from_type_desc, &from_row_desc, &unallocated}) {
        EXPECT_EQ(cxx_test::thrown([&] { (void)t->Name(); }), "null interface");
        EXPECT_EQ(cxx_test::thrown([&] { (void)t->IsSimple(); }), "null interface");
        EXPECT_EQ(cxx_test::thrown([&] { (void)t->Size(); }), "null interface");
        EXPECT_EQ(cxx_test::thrown([&] { (void)t->ColumnType(0L); }), "null interface");
        EXPECT_EQ(cxx_test::thrown([&] { (void)t->SameType(integer); }), "null interface");
        EXPECT_EQ(cxx_test::thrown([&] { (void)const_cast<ITTypeInfo *>(t)->TqTypeId(); }), "null interface");
        EXPECT_EQ(integer.SameType(*t), 0);
        EXPECT_EQ(integer.CompatibleType(*t), 0);
    }
    // A distinct type needs a source of a known shape.
    EXPECT_EQ(cxx_test::thrown([&] { ITTypeInfo d(c, ITString("d"), from_type_desc, nullptr); }), "invalid type");
}

TEST(TypeInfo, LookupsOnAConnectionThatIsNotOpen)
{
    cxx_test::message_numbers numbers;
    ITConnection c;
    // The lookup does not throw on a closed connection. It leaves the error there and gives a type
    // that does have a description, so unlike an empty handle it can be asked the questions below.
    ITTypeInfo t(c, ITString("integer"), -1, -1, -1);
    EXPECT_EQ(cxx_test::text_of(c.ErrorText()), "-49897");
    // The invalid type: no name, every predicate 0, every number -1.
    EXPECT_TRUE(t.Name().IsNull());
    EXPECT_EQ(t.IsSimple() + t.IsRow() + t.IsCollection() + t.IsConstructed() + t.IsDistinct() + t.IsRef() +
                  t.Variable() + t.ByValue(),
              0);
    EXPECT_EQ(t.Size(), -1);
    EXPECT_EQ(t.Precision(), -1);
    EXPECT_EQ(t.Scale(), -1);
    EXPECT_EQ(t.Qualifier(), -1);
    EXPECT_EQ(t.ColumnCount(), -1);
    EXPECT_EQ(t.TqTypeId(), nullptr);
    // Compatible with nothing, not even itself; the same as itself.
    EXPECT_EQ(t.CompatibleType(t), 0);
    // Both sides share one description, which is enough for SameType although the name is null.
    EXPECT_EQ(t.SameType(t), 1);
    // The source has a description here but no usable kind, and it is refused like a source
    // without one.
    EXPECT_EQ(cxx_test::thrown([&] { ITTypeInfo d(c, ITString("d"), t, nullptr); }), "invalid type");

    // A given identifier is answered as given; without one nothing is looked up while closed.
    const tq_typeid id{41, 12};
    ITTypeInfo with_id = ti_simple(c, "boolean", 1, &id);
    ASSERT_NE(with_id.TqTypeId(), nullptr);
    EXPECT_EQ(with_id.TqTypeId()->tid, 41);
    EXPECT_EQ(with_id.TqTypeId()->xid, 12);
    // Without a given identifier the type would have to be looked up on first use, which needs an
    // open connection. The answer is then null, not an exception.
    ITTypeInfo without = ti_simple(c, "integer");
    EXPECT_EQ(without.TqTypeId(), nullptr);
}

} // namespace
