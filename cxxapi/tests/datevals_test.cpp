// DATE values: parts and their setting, the text in the DBDATE layouts and its reading, the
// data operations with the NULL form, comparisons, and a datum length that cannot be read.
#include "cxx_fixture.h"

#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"
#include "vlmdate.h"
#include "vlmlocale.h"

#include <cstdlib>
#include <string>

namespace {

// A DATE value of a day number (NULL when the kind says so).
struct dv_date : cxx_test::datetime_value {
    explicit dv_date(int32_t day, int kind = TQ_VALUE_NORMAL, long length = 4) : dv_date(int64_t{day}, kind, length) {}
    int32_t day() const { return *static_cast<int32_t *>(datum->Data()); }

private:
    // The day as 8 bytes, so that a longer datum is there to read.
    dv_date(int64_t wide, int kind, long length)
        : datetime_value(&ITDateValImpl::MakeValue, "date", 4, -1, 1, kind, &wide, length)
    {
    }
};

// DBDATE for the scope (the runtime chooses its date layout again each time).
class dv_dbdate {
public:
    explicit dv_dbdate(const char *layout)
    {
        const char *was = std::getenv("DBDATE");
        had_ = was != nullptr;
        if (had_)
            saved_ = was;
        setenv("DBDATE", layout, 1);
        EXPECT_EQ(getlvxfmt(), 0);
    }
    ~dv_dbdate()
    {
        if (had_)
            setenv("DBDATE", saved_.c_str(), 1);
        else
            unsetenv("DBDATE");
        (void)getlvxfmt();
    }
    dv_dbdate(const dv_dbdate &) = delete;
    dv_dbdate &operator=(const dv_dbdate &) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

constexpr int32_t dv_2001_04_20 = 37000;

TEST(DateValues, PartsAndTheirSetting)
{
    dv_date d(0);
    EXPECT_EQ(d.dt->FromDate(2001, 4, 20), 1);
    EXPECT_EQ(d.day(), dv_2001_04_20);
    EXPECT_EQ(d.value->IsUpdated(), 1);
    EXPECT_EQ(d.dt->Year(), 2001);
    EXPECT_EQ(d.dt->Month(), 4);
    EXPECT_EQ(d.dt->Day(), 20);
    EXPECT_EQ(d.dt->Hour(), -1);
    EXPECT_EQ(d.dt->Minute(), -1);
    EXPECT_EQ(d.dt->Second(), -1.0f);
    EXPECT_EQ(d.dt->FromTime(1, 2, 3.0f), 0);
    // Dates that do not exist leave the value.
    for (const auto &bad : {std::array<int, 3>{2001, 2, 29}, {2001, 13, 1}, {0, 1, 1}, {70000, 1, 1}}) {
        EXPECT_EQ(d.dt->FromDate(bad[0], bad[1], bad[2]), 0) << bad[0] << "-" << bad[1] << "-" << bad[2];
        EXPECT_EQ(d.day(), dv_2001_04_20);
    }
    // A NULL date has no parts, and a date can be given to it.
    dv_date null(0, TQ_VALUE_NULL);
    EXPECT_EQ(null.dt->Year(), -1);
    EXPECT_EQ(null.dt->Day(), -1);
    EXPECT_EQ(null.text(), "null");
    EXPECT_EQ(null.dt->FromDate(2001, 4, 21), 1);
    EXPECT_EQ(null.value->IsNull(), 0);
    EXPECT_EQ(null.day(), dv_2001_04_20 + 1);
}

TEST(DateValues, TextsInTheDateLayouts)
{
    const struct {
        const char *dbdate;
        const char *text;
    } layouts[] = {
        {"Y4MD-", "2001-04-20"},
        {"DMY2/", "20/04/01"},
        {"MDY4/", "04/20/2001"},
    };
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.dbdate);
        dv_dbdate layout(l.dbdate);
        dv_date d(dv_2001_04_20);
        EXPECT_EQ(d.text(), l.text);
        dv_date other(0);
        EXPECT_EQ(other.value->FromPrintable(ITString(l.text)), 1);
        EXPECT_EQ(other.day(), dv_2001_04_20);
        EXPECT_EQ(other.value->Equal(d.value), 1);
        // A text that is no date leaves the value.
        EXPECT_EQ(other.value->FromPrintable(ITString("2001-99-99x")), 0);
        EXPECT_EQ(other.day(), dv_2001_04_20);
    }
    dv_date d(dv_2001_04_20);
    // The null text, and blank text, make it NULL.
    EXPECT_EQ(d.value->FromPrintable(ITString("   ")), 1);
    EXPECT_EQ(d.value->IsNull(), 1);
    EXPECT_EQ(d.dt->FromDate(2001, 4, 20), 1);
    EXPECT_EQ(d.value->FromPrintable(ITString()), 1);
    EXPECT_EQ(d.value->IsNull(), 1);
    EXPECT_EQ(d.text(), "null");
}

TEST(DateValues, DataOperationsAndTheNullForm)
{
    dv_date d(dv_2001_04_20);
    EXPECT_EQ(d.datum->DataLength(), 4);
    int32_t null_form = 0;
    (void)rsetnull(CDATETYPE, &null_form);
    EXPECT_EQ(d.datum->SetData(&null_form, 4, nullptr), 1);
    EXPECT_EQ(d.value->IsNull(), 1);
    int32_t next = dv_2001_04_20 + 1;
    EXPECT_EQ(d.datum->SetData(&next, 4, nullptr), 1);
    EXPECT_EQ(d.value->IsNull(), 0);
    EXPECT_EQ(d.dt->Day(), 21);
    int64_t eight = 5;
    EXPECT_EQ(d.datum->SetData(&eight, 8, nullptr), 0);
    EXPECT_EQ(d.day(), next);
    EXPECT_EQ(d.datum->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(d.value->IsNull(), 1);
}

TEST(DateValues, ComparisonsAndAnUnreadableLength)
{
    dv_date a(dv_2001_04_20);
    dv_date b(dv_2001_04_20 + 1);
    dv_date again(dv_2001_04_20);
    dv_date null(0, TQ_VALUE_NULL);
    EXPECT_EQ(a.value->Equal(again.value), 1);
    EXPECT_EQ(a.value->LessThan(b.value), 1);
    EXPECT_EQ(b.value->LessThan(a.value), 0);
    EXPECT_EQ(a.value->Equal(null.value), 0);
    EXPECT_EQ(null.value->LessThan(a.value), 0);
    EXPECT_EQ(a.value->LessThan(null.value), 0);
    EXPECT_EQ(a.value->CompatibleType(b.value), 1);
    void *p = nullptr;
    EXPECT_EQ(a.value->QueryInterface(ITConversionsIID, &p), 1);

    cxx_test::message_numbers numbers;
    dv_date wrong(dv_2001_04_20, TQ_VALUE_NORMAL, 8);
    EXPECT_EQ(wrong.value, nullptr);
    EXPECT_STREQ(wrong.conn.ErrorText().Data(), "-49888");
}

} // namespace
