// Values through their interfaces: queries and counts, aggregation into a controlling object,
// the base answers; conversions; date-time comparisons; raw bytes with their text form and
// buffer ownership; references.
#include "cxx_fixture.h"

#include "it/itvalimpl.h"
#include "platform/fault.h"

#include <string>
#include <vector>

namespace {

// A value factory's descriptor over its own connection and type.
struct vt_desc {
    // The order of the members matters: type is built on conn, and d holds the addresses of both.
    // A copy would still point at the members of the first object. Making a value fills
    // d.essential with that value's own essential interface, which is how the tests reach it.
    ITConnection conn;
    ITTypeInfo type;
    ITMVDesc d;
    // size belongs to the type and length to the datum. Precision, scale and qualifier are -1, and
    // the type is not passed by value.
    explicit vt_desc(const char *type_name = "integer", long size = 4, int kind = TQ_VALUE_NORMAL, void *datum = nullptr,
                     long length = 0, ITEssential *outer = nullptr, ITPreserveData *keeper = nullptr)
        : type(conn, ITString(type_name), size, -1, -1, -1, 0, nullptr),
          d{length, &conn, kind, datum, &type, outer, keeper}
    {
    }
};

// The count of a value as its own essential interface sees it.
uint32_t vt_count(ITEssential *e)
{
    // The pair leaves the count as it was: from 1, AddRef makes it 2 and Release returns 1. The
    // caller must still hold a reference, or there is no object left to ask.
    e->AddRef();
    return e->Release();
}

// A controlling object that answers nothing and counts.
class vt_outer : public ITEssential {
public:
    // Refuses every query. A null from a query on an aggregated value therefore shows that the
    // query was sent here, even for an interface the value has.
    int32_t QueryInterface(const GUID &, void **out) override
    {
        *out = nullptr;
        return 1;
    }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    // Starts at 1 for the test's own reference. The object lives on the stack, so Release only
    // counts and does not delete.
    uint32_t count = 1;
};

// Shared by the tests, so one that reads it sets it to 0 first.
int vt_deleted = 0;

// A value class as a separately built library would make one.
class vt_value : public ITValueImpl {
public:
    using ITValueImpl::ITValueImpl;
    // noexcept(false) is allowed here only because the destructor it overrides may throw too.
    ~vt_value() noexcept(false) override { ++vt_deleted; }
    static ITValue *MakeValue(ITMVDesc *d)
    {
        // it_new can return null. No interface address is then formed from the null pointer;
        // ITMakeValue gets two nulls and returns null.
        vt_value *made = it_new<vt_value>(d);
        return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, d);
    }
};

// A value that also converts: the class's query answers for both parts.
class vt_converting : public ITValueImpl, public ITConversionsImpl {
public:
    // Bases are constructed in the order of the base list, so ITValueImpl comes first and
    // d->essential is there when the conversions part takes it. With the bases swapped, that part
    // would have no object to send its counts and queries to.
    explicit vt_converting(ITMVDesc *d) : ITValueImpl(d), ITConversionsImpl(d->essential) {}
    using ITConversionsImpl::ConvertTo;
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        // 5 is the number ITIIDtoSID gives for ITConversionsIID. Other identifiers go on to the
        // value's own query below.
        if (ITIIDtoSID(iid) == 5) {
            *out = static_cast<ITConversions *>(&xConversions);
            // A successful query owes its caller one reference. It is taken on the value's count,
            // which the conversions share.
            ITValueImpl::AddQueryReference();
            return 0;
        }
        return ITValueImpl::QueryInterface(iid, out);
    }
    // Overriding one overload hides the others, and the using-declaration above keeps them
    // visible. Only the conversion to long works, with a fixed 42 that the test can recognise.
    int ConvertTo(long &v) override
    {
        v = 42;
        return 1;
    }
    static ITValue *MakeValue(ITMVDesc *d)
    {
        vt_converting *made = it_new<vt_converting>(d);
        return ITMakeValue(made, made != nullptr ? &made->xValue : nullptr, d);
    }
};

template <class I> I *vt_query(IUnknown *from, const GUID &iid, int32_t *result = nullptr)
{
    // Starts as a non-null address, so a refusal that leaves out untouched shows up as a wrong
    // result and does not pass for null.
    void *out = reinterpret_cast<void *>(0x1);
    const int32_t r = from->QueryInterface(iid, &out);
    if (result != nullptr)
        *result = r;
    return static_cast<I *>(out);
}

const GUID vt_foreign = {0x12345678u, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(Values, ValueAndDatumAreOneInterfaceAndOthersAreRefused)
{
    vt_desc v;
    ITValue *value = ITValueImpl::MakeValue(&v.d);
    ASSERT_NE(value, nullptr);
    ITEssential *own = v.d.essential;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(vt_count(own), 1u);
    auto *as_value = vt_query<ITValue>(value, ITValueIID);
    auto *as_datum = vt_query<ITDatum>(value, ITDatumIID);
    EXPECT_EQ(static_cast<void *>(as_value), static_cast<void *>(as_datum));
    EXPECT_EQ(vt_query<ITEssential>(value, IID_IUnknown), own);
    // One reference from making the value and one from each of the three queries: 1 + 3 = 4. The
    // releases below bring it back to 1, against which the refusals are measured.
    EXPECT_EQ(vt_count(own), 4u);
    as_value->Release();
    as_datum->Release();
    own->Release();
    for (const GUID *refused : {&ITRowIID, &ITRawDataIID, &ITConversionsIID, &ITDateTimeIID, &ITMutexIID,
                                &ITSetIID, &vt_foreign}) {
        int32_t r = 0;
        EXPECT_EQ(vt_query<void>(value, *refused, &r), nullptr);
        EXPECT_EQ(r, 1);
        // A refused query must not leave a reference behind.
        EXPECT_EQ(vt_count(own), 1u) << ITIIDtoSID(*refused);
    }
    EXPECT_EQ(value->Release(), 0u);
}

TEST(Values, OneReleaseThroughTheValueDeletesIt)
{
    vt_deleted = 0;
    vt_desc v;
    ITValue *value = vt_value::MakeValue(&v.d);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Release(), 0u);
    EXPECT_EQ(vt_deleted, 1);

    // The descriptor is made before the fault is armed, because its type description is an object
    // allocation too and would meet the failure first.
    vt_desc failed;
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 1);
    EXPECT_EQ(vt_value::MakeValue(&failed.d), nullptr);
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 0);
    EXPECT_EQ(failed.d.essential, nullptr);
}

// Follows two counts: the outer object's, which the value's ordinary interfaces use, and the
// value's own, which the essential interface inner uses. Making the value takes no reference on
// the outer object, and it is the release of inner that deletes the value.
TEST(Values, AnAggregatedValueCountsOnItsOuterObject)
{
    vt_deleted = 0;
    vt_outer outer;
    vt_desc v("integer", 4, TQ_VALUE_NORMAL, nullptr, 0, &outer);
    ITValue *value = vt_value::MakeValue(&v.d);
    ASSERT_NE(value, nullptr);
    ITEssential *inner = v.d.essential;
    ASSERT_NE(inner, &outer);
    EXPECT_EQ(vt_count(inner), 1u);

    // An interface other than the essential one is counted on the outer object.
    auto *as_value = vt_query<ITValue>(inner, ITValueIID);
    ASSERT_NE(as_value, nullptr);
    // 1 for the test plus 1 for this query.
    EXPECT_EQ(outer.count, 2u);
    EXPECT_EQ(vt_count(inner), 1u);
    // Its counts and queries go to the outer object.
    EXPECT_EQ(as_value->AddRef(), 3u);
    EXPECT_EQ(as_value->Release(), 2u);
    // The value has ITDatum, but the query goes to the outer object, which refuses it. The outer
    // count stays at 2, so the release below returns 1.
    EXPECT_EQ(vt_query<void>(as_value, ITDatumIID), nullptr);
    EXPECT_EQ(as_value->Release(), 1u);
    EXPECT_EQ(vt_count(inner), 1u);

    // What the value does not answer changes neither count.
    int32_t r = 0;
    EXPECT_EQ(vt_query<void>(inner, ITRowIID, &r), nullptr);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(outer.count, 1u);
    EXPECT_EQ(vt_count(inner), 1u);
    // The essential interface stays counted on the value.
    EXPECT_EQ(vt_query<ITEssential>(inner, IID_IUnknown), inner);
    EXPECT_EQ(outer.count, 1u);
    EXPECT_EQ(vt_count(inner), 2u);
    inner->Release();

    // The returned interface counts on the outer object; the aggregate releases through the
    // essential one.
    EXPECT_EQ(value->AddRef(), 2u);
    EXPECT_EQ(value->Release(), 1u);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(vt_deleted, 1);
}

// The base class keeps a null state and an updated mark but no bytes, so even a normal value has
// null data and no text and is not equal to itself. Of the changes tried here it accepts only
// SetNull.
TEST(Values, TheBaseAnswersAndSetNull)
{
    for (int kind : {TQ_VALUE_NORMAL, TQ_VALUE_NULL}) {
        SCOPED_TRACE(kind);
        vt_desc v("integer", 4, kind);
        ITValue *value = ITValueImpl::MakeValue(&v.d);
        ASSERT_NE(value, nullptr);
        auto *datum = vt_query<ITDatum>(value, ITDatumIID);
        EXPECT_EQ(value->IsNull(), kind == TQ_VALUE_NULL ? 1 : 0);
        EXPECT_EQ(value->IsUpdated(), 0);
        EXPECT_TRUE(value->Printable().IsNull());
        EXPECT_STREQ(value->TypeOf().Name().Data(), "integer");
        EXPECT_EQ(value->Equal(value), 0);
        EXPECT_EQ(value->LessThan(value), 0);
        EXPECT_EQ(value->FromPrintable(ITString("1")), 0);
        EXPECT_EQ(datum->Data(), nullptr);
        EXPECT_EQ(datum->DataLength(), 0);
        char byte = 0;
        EXPECT_EQ(datum->SetData(&byte, 1, nullptr), 0);
        EXPECT_EQ(const_cast<ITConnection &>(datum->Connection()).GetStamp().Equal(v.conn.GetStamp()), 1);
        // The refused FromPrintable and SetData must not have marked the value as updated.
        EXPECT_EQ(value->IsUpdated(), 0);
        // On a value that is NULL already this still succeeds and sets the updated mark.
        EXPECT_EQ(value->SetNull(), 1);
        EXPECT_EQ(value->IsNull(), 1);
        EXPECT_EQ(value->IsUpdated(), 1);
        datum->Release();
        value->Release();
    }
}

TEST(Values, SameTypeAndCompatibleTypeCompareTypesOnly)
{
    vt_desc a("integer", 4, TQ_VALUE_NORMAL);
    // The copy keeps a's connection and type, so the two values differ only in one being NULL.
    // Each descriptor then receives the essential interface of the value made from it.
    ITMVDesc null_of_a = a.d;
    null_of_a.valueKind = TQ_VALUE_NULL;
    null_of_a.essential = nullptr;
    vt_desc other("smallint", 2);
    ITValue *va = ITValueImpl::MakeValue(&a.d);
    ITValue *vnull = ITValueImpl::MakeValue(&null_of_a);
    ITValue *vother = ITValueImpl::MakeValue(&other.d);
    EXPECT_EQ(va->SameType(vnull), 1);
    EXPECT_EQ(va->CompatibleType(vnull), 1);
    EXPECT_EQ(va->SameType(vother), 0);
    EXPECT_EQ(va->CompatibleType(vother), 0);
    EXPECT_EQ(va->SameType(nullptr), 0);
    va->Release();
    vnull->Release();
    vother->Release();
}

TEST(Values, ConversionsAreOnePartOfTheValue)
{
    vt_desc v;
    ITValue *value = vt_converting::MakeValue(&v.d);
    ASSERT_NE(value, nullptr);
    ITEssential *own = v.d.essential;
    auto *conv = vt_query<ITConversions>(value, ITConversionsIID);
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(vt_count(own), 2u);
    // The conversions' queries reach the class's query.
    auto *back = vt_query<ITValue>(conv, ITValueIID);
    // Each of the two queries adds a reference, so 2 becomes 4. Both pointers are one interface,
    // which is why releasing back twice gives up both.
    EXPECT_EQ(static_cast<void *>(back), static_cast<void *>(vt_query<ITDatum>(value, ITDatumIID)));
    EXPECT_EQ(vt_count(own), 4u);
    back->Release();
    back->Release();
    long l = 0;
    EXPECT_EQ(conv->ConvertTo(l), 1);
    EXPECT_EQ(l, 42);
    // What the class does not override is not supported.
    int i = 0;
    double d = 0;
    ITString s;
    const char *p = nullptr;
    // Eight conversions that each answer 0, so a single one claiming success would show in the
    // sum.
    EXPECT_EQ(conv->ConvertTo(i) + conv->ConvertTo(d) + conv->ConvertTo(s) + conv->ConvertTo(p) +
                  conv->ConvertFrom(1) + conv->ConvertFrom(1.5) + conv->ConvertFrom("1") + conv->ConvertFrom(ITInt8(1)),
              0);
    // conv and value share one count, so after this release only the reference from making the
    // value is left.
    conv->Release();
    EXPECT_EQ(value->Release(), 0u);
}

// ---- date and time parts -----------------------------------------------------------------

// Date-time parts set by the test; -1 where the type has none.
class vt_datetime : public ITDateTimeImpl {
public:
    // parts needs five entries, year to minute, since the methods index it without a check. The
    // second is kept apart as a float because it can have a fraction.
    vt_datetime(ITMVDesc *d, std::vector<int> parts, float second)
        : ITDateTimeImpl(d), parts_(std::move(parts)), second_(second)
    {
    }
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        // 9 is the number for ITDateTimeIID. A value that does not answer this query compares as
        // neither equal nor less, as plain shows in the test below.
        if (ITIIDtoSID(iid) == 9) {
            *out = static_cast<ITDateTime *>(&xDateTime);
            AddQueryReference();
            return 0;
        }
        return ITDateTimeImpl::QueryInterface(iid, out);
    }
    int Year() override { return parts_[0]; }
    int Month() override { return parts_[1]; }
    int Day() override { return parts_[2]; }
    int Hour() override { return parts_[3]; }
    int Minute() override { return parts_[4]; }
    float Second() override { return second_; }

private:
    std::vector<int> parts_;
    float second_;
};

struct vt_dt {
    vt_desc desc;
    ITValue *value;
    vt_dt(const char *type, std::vector<int> parts, float second, int kind = TQ_VALUE_NORMAL)
        : desc(type, 8, kind)
    {
        vt_datetime *made = it_new<vt_datetime>(&desc.d, std::move(parts), second);
        value = ITMakeValue(made, &made->xValue, &desc.d);
    }
    // The body runs before the members are destroyed, so the connection and type in desc outlive
    // the value that refers to them. Copying is deleted because two copies would release one value
    // twice.
    ~vt_dt() { value->Release(); }
    vt_dt(const vt_dt &) = delete;
    vt_dt &operator=(const vt_dt &) = delete;
};

TEST(DateTimeValues, ComparePartByPart)
{
    // A DATE has no hour, minute or second, hence the -1. Against stamp the year, month and day
    // are equal, then hour -1 is below 0, so the date is less and the two are not equal.
    vt_dt date("date", {2026, 12, 28, -1, -1}, -1.0f);
    vt_dt stamp("datetime", {2026, 12, 28, 0, 0}, 0.0f);
    vt_dt stamp_again("datetime", {2026, 12, 28, 0, 0}, 0.0f);
    vt_dt later_second("datetime", {2026, 12, 28, 0, 0}, 0.5f);
    // Its day and time of day are later than stamp's, so a comparison that let a later part
    // outweigh the year would give the wrong order.
    vt_dt earlier_year("datetime", {2025, 12, 31, 23, 59}, 59.0f);
    vt_dt null_stamp("datetime", {2026, 12, 28, 0, 0}, 0.0f, TQ_VALUE_NULL);
    // Has the type name datetime but is a base value without the date-time interface, so the type
    // name alone does not make it comparable.
    vt_desc plain_desc("datetime", 8);
    ITValue *plain = ITValueImpl::MakeValue(&plain_desc.d);
    const struct {
        const char *what;
        ITValue *a, *b;
        int equal, less;
    } cases[] = {
        {"a DATE against a DATETIME of that day", date.value, stamp.value, 0, 1},
        {"equal parts", stamp.value, stamp_again.value, 1, 0},
        {"the fraction of a second", stamp.value, later_second.value, 0, 1},
        {"the fraction of a second, reversed", later_second.value, stamp.value, 0, 0},
        {"the year decides before the later parts", earlier_year.value, stamp.value, 0, 1},
        {"NULL first", null_stamp.value, stamp.value, 0, 0},
        {"NULL second", stamp.value, null_stamp.value, 0, 0},
        {"a value without date-time parts", stamp.value, plain, 0, 0},
    };
    for (const auto &c : cases) {
        // With a NULL or a value without parts both answers are 0, so "not less" cannot be read as
        // "greater or equal".
        EXPECT_EQ(c.a->Equal(c.b), c.equal) << c.what;
        EXPECT_EQ(c.a->LessThan(c.b), c.less) << c.what;
    }
    // Date-time values of other types are compatible; a value without the parts is not,
    // unless the types are.
    EXPECT_EQ(date.value->CompatibleType(stamp.value), 1);
    vt_desc int_desc("integer", 4);
    ITValue *integer = ITValueImpl::MakeValue(&int_desc.d);
    EXPECT_EQ(date.value->CompatibleType(integer), 0);
    EXPECT_EQ(date.value->CompatibleType(nullptr), 0);
    integer->Release();
    plain->Release();
}

// ---- raw bytes -------------------------------------------------------------------------------

// A keeper of a row buffer that counts its references.
class vt_keeper : public ITPreserveData {
public:
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    uint32_t count = 1;
};

struct vt_raw {
    vt_desc desc;
    ITValue *value;
    ITDatum *datum;
    ITRawData *raw;
    // length serves as the type's size and as the datum's length. The bytes are borrowed, so the
    // caller keeps them alive until the value has a buffer of its own or is gone.
    vt_raw(void *bytes, long length, ITPreserveData *keeper = nullptr, int kind = TQ_VALUE_NORMAL)
        : desc("udtfixed", length, kind, bytes, length, nullptr, keeper)
    {
        value = ITRawDataImpl::MakeValue(&desc.d);
        // With this query and the next the value's count stands at 3, the number the tests below
        // expect and the destructor gives back.
        datum = vt_query<ITDatum>(value, ITDatumIID);
        raw = vt_query<ITRawData>(value, ITRawDataIID);
    }
    ~vt_raw()
    {
        raw->Release();
        datum->Release();
        value->Release();
    }
    vt_raw(const vt_raw &) = delete;
    vt_raw &operator=(const vt_raw &) = delete;
    // Built with the length so that zero bytes inside are kept. There must be data: after SetNull
    // on a row buffer Data is null, and this is not to be called.
    std::string bytes() const { return std::string(raw->Data(), static_cast<size_t>(raw->DataLength())); }
    std::string text() const
    {
        // Tells a null string, shown as "(null)", from the text "null" that a NULL value prints.
        const ITString &t = value->Printable();
        return t.IsNull() ? "(null)" : t.Data();
    }
};

TEST(RawValues, TextFormAndItsReading)
{
    // Each byte prints as two lower-case hex digits, leading zeros and the final zero byte
    // included.
    unsigned char three[] = {0x01, 0xab, 0x00};
    vt_raw v(three, 3);
    EXPECT_EQ(v.text(), "0x01ab00");
    EXPECT_EQ(vt_count(v.desc.d.essential), 3u);
    // Each text read, and what the bytes are afterwards ("" in refused: unchanged).
    const struct {
        // A text is read if it is 0x or 0X followed by an even number of hex digits in either
        // case, possibly none. An odd digit count (0x123), another character (0x1g) or a wrong
        // prefix (x12) refuses the whole text, and "null" does not set NULL.
        const char *text;
        int ok;
        // A std::string because the first case has a zero byte inside; made from the literal
        // without the length 3, it would stop before that zero.
        std::string bytes;
    } reads[] = {
        {"0x01ab00", 1, std::string("\x01\xab\x00", 3)},
        {"0XFF10", 1, "\xff\x10"},
        {"0x", 1, ""},
        {"0xaBcD", 1, "\xab\xcd"},
        {"null", 0, ""},
        {"0x123", 0, ""},
        {"0x1g", 0, ""},
        {"0x 1", 0, ""},
        {"1234", 0, ""},
        {"x12", 0, ""},
        {"0", 0, ""},
        {"", 0, ""},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.text);
        // This byte occurs in none of the expected results, so an unchanged value can be told from
        // one that was cleared or partly written.
        unsigned char before[] = {0x5a};
        vt_raw w(before, 1);
        EXPECT_EQ(w.value->FromPrintable(ITString(r.text)), r.ok);
        EXPECT_EQ(w.bytes(), r.ok ? r.bytes : std::string("\x5a"));
        EXPECT_EQ(w.value->IsUpdated(), r.ok);
        EXPECT_EQ(w.value->IsNull(), 0);
    }
    // Zero bytes print as "0x"; NULL as "null".
    vt_raw empty(three, 0);
    EXPECT_EQ(empty.text(), "0x");
    // For a NULL value neither the length 3 nor the null datum is used to print. Reading a text
    // then ends the NULL state.
    vt_raw null(nullptr, 3, nullptr, TQ_VALUE_NULL);
    EXPECT_EQ(null.text(), "null");
    EXPECT_EQ(null.value->FromPrintable(ITString("0x00")), 1);
    EXPECT_EQ(null.value->IsNull(), 0);
    EXPECT_EQ(null.text(), "0x00");
}

TEST(RawValues, TheRowBufferIsKeptUntilTheFirstChange)
{
    vt_keeper row;
    std::string buffer("\x01\x02\x03", 3);
    {
        vt_raw v(buffer.data(), 3, &row);
        // The test's own reference plus two taken by the value. One goes with the first change,
        // the other when the value is deleted, which gives the 2 and the 1 checked further down.
        EXPECT_EQ(row.count, 3u);
        EXPECT_EQ(static_cast<const void *>(v.raw->Data()), static_cast<const void *>(buffer.data()));
        // The first change copies into a buffer of the value's own and lets the row go.
        vt_keeper other;
        const char fresh[] = "\x0a\x0b";
        // The keeper passed in gets no lasting reference, because the bytes are copied during the
        // call.
        EXPECT_EQ(v.datum->SetData(const_cast<char *>(fresh), 2, &other), 1);
        EXPECT_EQ(other.count, 1u);
        EXPECT_EQ(row.count, 2u);
        EXPECT_NE(static_cast<const void *>(v.raw->Data()), static_cast<const void *>(fresh));
        // Overwrites the row's bytes; a value still reading them would now show the letters.
        buffer.assign("zzz");
        EXPECT_EQ(v.bytes(), "\x0a\x0b");
        // The same length reuses the buffer; ITRawData's own SetData copies alike.
        const char *owned = v.raw->Data();
        EXPECT_EQ(v.raw->SetData("\x0c\x0d", 2), 1);
        EXPECT_EQ(v.raw->Data(), owned);
        EXPECT_EQ(v.bytes(), "\x0c\x0d");
        // A null pointer or a negative length is refused with the bytes set last left in place.
        EXPECT_EQ(v.raw->SetData(nullptr, 2), 0);
        EXPECT_EQ(v.raw->SetData("x", -1), 0);
        EXPECT_EQ(v.bytes(), "\x0c\x0d");
    }
    EXPECT_EQ(row.count, 1u);
}

TEST(RawValues, SetDataWithAKeeperCopiesTheBytes)
{
    unsigned char start[] = {0x00};
    vt_raw v(start, 1);
    {
        // The source bytes are deleted and the keeper ends before the value is read, so the checks
        // after the block rest on a copy.
        auto *bytes = new std::string("\x10\x20\x30", 3);
        vt_keeper keeper;
        EXPECT_EQ(v.datum->SetData(bytes->data(), 3, &keeper), 1);
        EXPECT_EQ(keeper.count, 1u);
        delete bytes;
    }
    EXPECT_EQ(v.bytes(), "\x10\x20\x30");
    EXPECT_EQ(v.text(), "0x102030");
}

TEST(RawValues, SetNullLetsTheRowBufferGoAndLaterDataIsCopiedAgain)
{
    vt_keeper row;
    char buffer[] = "\x07\x08";
    vt_raw v(buffer, 2, &row);
    EXPECT_EQ(v.value->SetNull(), 1);
    EXPECT_EQ(v.value->IsNull(), 1);
    EXPECT_EQ(v.value->IsUpdated(), 1);
    // SetNull drops the same reference that a first change would: 3 becomes 2.
    EXPECT_EQ(row.count, 2u);
    EXPECT_EQ(v.raw->Data(), nullptr);
    EXPECT_EQ(v.text(), "null");
    // Data of the old length after the row buffer went: copied, never written through null.
    EXPECT_EQ(v.raw->SetData("\x01\x02", 2), 1);
    EXPECT_EQ(v.bytes(), "\x01\x02");
    EXPECT_EQ(v.value->IsNull(), 0);
    // An owned buffer stays when the value becomes NULL, and is reused.
    EXPECT_EQ(v.value->SetNull(), 1);
    EXPECT_EQ(v.value->FromPrintable(ITString("0x0304")), 1);
    EXPECT_EQ(v.bytes(), "\x03\x04");
}

TEST(RawValues, AFailedAllocationLeavesTheValue)
{
    char buffer[] = "\x07\x08";
    vt_raw v(buffer, 2);
    // -1 leaves the fault on for both calls below, until the 0 turns it off before the value is
    // checked.
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, -1);
    EXPECT_EQ(v.raw->SetData("\x01", 1), 0);
    EXPECT_EQ(v.value->FromPrintable(ITString("0x0102")), 0);
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 0);
    // A failure leaves the value as it was: it still reads the borrowed bytes and is not marked as
    // updated.
    EXPECT_EQ(v.bytes(), "\x07\x08");
    EXPECT_EQ(v.value->IsUpdated(), 0);
}

TEST(RawValues, QueriesAndTheBaseAnswers)
{
    char buffer[] = "\x01";
    vt_raw v(buffer, 1);
    // The pointer is not kept, but the query did take a reference, which the release through value
    // on the next line gives back.
    EXPECT_NE(vt_query<void>(v.value, ITValueIID), nullptr);
    v.value->Release();
    for (const GUID *refused : {&ITRowIID, &ITConversionsIID, &ITDateTimeIID, &ITMutexIID})
        EXPECT_EQ(vt_query<void>(v.value, *refused), nullptr) << ITIIDtoSID(*refused);
    EXPECT_EQ(vt_count(v.desc.d.essential), 3u);
    // Raw values have neither equality nor order, so even a value against itself gives 0, while
    // SameType looks at the types alone and gives 1.
    EXPECT_EQ(v.value->Equal(v.value), 0);
    EXPECT_EQ(v.value->LessThan(v.value), 0);
    EXPECT_EQ(v.value->SameType(v.value), 1);
    EXPECT_EQ(const_cast<ITConnection &>(v.datum->Connection()).GetStamp().Equal(v.desc.conn.GetStamp()), 1);
}

// ---- references --------------------------------------------------------------------------

class vt_ref : public ITRefImpl {
public:
    using ITRefImpl::ITRefImpl;
    // No query hands out the reference interface, so the test reaches the member directly.
    ITRef *ref() { return &xRef; }
};

TEST(RefValues, NothingDereferencesAndNoQueryAnswersTheReference)
{
    vt_desc v("ref", 8);
    vt_ref *made = it_new<vt_ref>(&v.d);
    ITValue *value = ITMakeValue(made, &made->xValue, &v.d);
    EXPECT_EQ(made->ref()->GetTableId(), nullptr);
    IUnknown *outer = nullptr;
    EXPECT_EQ(made->ref()->DeRef(&outer), nullptr);
    // The reference counts as valid although it has no table, no data and nothing to dereference.
    EXPECT_EQ(made->IsValid(), 1);
    EXPECT_EQ(made->Data(), nullptr);
    EXPECT_EQ(made->DataLength(), 0);
    EXPECT_EQ(value->Release(), 0u);
}

} // namespace
