// Named SQL descriptors: ALLOCATE and DEALLOCATE, GET and SET of single item fields and of
// COUNT, the order SET applies what it was given in, the data buffer each SET makes, and
// the refusals, as rows of steps on a fresh descriptor; and a multibyte name stored
// shortened by whole characters.
#include "core/tests/rt_fixture.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "sqldesc.h"
#include "sqlrt/sqli_exec.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a preprocessor
// without that macro could not parse the call, even behind a defined() on the same line.
#define DESC_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC's way of reporting it. A compiler that offers both defines the macro twice with the same
// text, which the language allows.
#define DESC_TEST_ASAN 1
#endif
#ifdef DESC_TEST_ASAN
// The size the address sanitizer's allocator was asked for.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
#endif

namespace {

class DescItems : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        // Without KIT_BUILD_DIR the environment stays as the base fixture left it.
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
    }
};

// One request list: the host variables and item codes, ended by an all-zero record.
struct reqs {
    std::vector<vlm_hostvar_t> v;
    // Only the address is stored: SET reads the variable and GET writes it during the call, so it
    // must live until then, and len must match its real size. Returning the object lets requests
    // be chained in the order a case wants to give them.
    reqs &add(int16_t code, int16_t type, void *addr, int32_t len)
    {
        vlm_hostvar_t h{};
        h.fieldtype = code;
        h.hosttype = type;
        h.hostaddr = static_cast<char *>(addr);
        h.hostlen = len;
        v.push_back(h);
        return *this;
    }
    // Adds the end record and hands out a pointer into the vector, so it comes last and once: a
    // request added later would stand behind the end record, and could move the storage as well.
    // With a temporary the pointer holds until the end of the full expression, which covers the
    // call it is passed to.
    vlm_hostvar_t *list()
    {
        v.push_back(vlm_hostvar_t{});
        return v.data();
    }
};

constexpr const char *desc = "d";

// Sets one field through a C int. The address passed is that of the parameter, which is enough
// because it outlives the call.
int32_t set_int(int32_t item, int16_t code, int32_t value)
{
    return sqli_desc_set(1, desc, item, reqs().add(code, CINTTYPE, &value, sizeof value).list(), 0);
}

// Gets one field into a C int. The odd starting value shows whether the GET wrote anything, since
// the return value carries only the error code. A nonzero xopen asks for X/Open type codes.
int32_t get_int(int32_t item, int16_t code, int32_t *out, int32_t xopen = 0)
{
    *out = -12345;
    return sqli_desc_get(1, desc, item, reqs().add(code, CINTTYPE, out, sizeof *out).list(), xopen);
}

// Items count from 1 and the array from 0. The lookup result is used unchecked, so call this only
// while the descriptor is allocated, and drop the reference before DEALLOCATE.
const sqlvar_struct &item_of(int32_t item) { return sqli_desc_lookup(desc, rt_check_sqli())->sqlvar[item - 1]; }

struct row {
    const char *what;
    std::function<void()> steps;
};

TEST_F(DescItems, Cases)
{
    const row rows[] = {
        {"a new descriptor has COUNT max and untyped items whose indicators read -1",
         [] {
             int16_t count = 0;
             // COUNT belongs to the descriptor and not to an item, so it is addressed as item -1.
             // The 3 expected below is the maximum given to ALLOCATE by the loop at the end.
             EXPECT_EQ(sqli_desc_get(1, desc, -1, reqs().add(SQLI_DI_COUNT, CSHORTTYPE, &count, 2).list(), 0), 0);
             EXPECT_EQ(count, 3);
             for (int32_t i = 1; i <= 3; ++i) {
                 int32_t type = 0;
                 int16_t ind = 0;
                 EXPECT_EQ(get_int(i, SQLI_DI_TYPE, &type), 0);
                 EXPECT_EQ(type, -1);
                 EXPECT_EQ(sqli_desc_get(1, desc, i, reqs().add(SQLI_DI_INDICATOR, CSHORTTYPE, &ind, 2).list(), 0), 0);
                 EXPECT_EQ(ind, -1);
             }
         }},
        {"items up to the maximum are reached whatever COUNT is",
         [] {
             int32_t two = 2, v = 0;
             // COUNT goes into sqld and does not change the maximum: with COUNT 2, item 3 still
             // answers while 4 and 0 are refused. COUNT itself must lie from 1 to the maximum,
             // here 3.
             EXPECT_EQ(sqli_desc_set(1, desc, -1, reqs().add(SQLI_DI_COUNT, CINTTYPE, &two, 4).list(), 0), 0);
             EXPECT_EQ(sqli_desc_lookup(desc, rt_check_sqli())->sqld, 2);
             EXPECT_EQ(get_int(3, SQLI_DI_TYPE, &v), 0);
             EXPECT_EQ(get_int(4, SQLI_DI_TYPE, &v), -472);
             EXPECT_EQ(get_int(0, SQLI_DI_TYPE, &v), -472);
             int32_t four = 4, zero = 0;
             EXPECT_EQ(sqli_desc_set(1, desc, -1, reqs().add(SQLI_DI_COUNT, CINTTYPE, &four, 4).list(), 0), -472);
             EXPECT_EQ(sqli_desc_set(1, desc, -1, reqs().add(SQLI_DI_COUNT, CINTTYPE, &zero, 4).list(), 0), -472);
             EXPECT_EQ(get_int(-1, SQLI_DI_TYPE, &v), -472) << "item -1 is for COUNT only";
         }},
        {"a text type without its length",
         [] { EXPECT_EQ(set_int(1, SQLI_DI_TYPE, vlm_sql::SQLCHAR), -476); }},
        {"CHAR of LENGTH 10 from a 20-byte text: an 11-byte buffer holding the first 10",
         [] {
             int32_t type = vlm_sql::SQLCHAR, len = 10;
             char text[20];
             // 19 characters and the terminator, so the text is longer than LENGTH and has to be
             // cut.
             std::memset(text, 'x', sizeof text - 1);
             text[sizeof text - 1] = '\0';
             EXPECT_EQ(sqli_desc_set(1, desc, 1,
                                     reqs().add(SQLI_DI_TYPE, CINTTYPE, &type, 4).add(SQLI_DI_LENGTH, CINTTYPE, &len, 4)
                                         .add(SQLI_DI_DATA, CCHARTYPE, text, sizeof text).list(), 0), 0);
             const sqlvar_struct &v = item_of(1);
             EXPECT_EQ(v.sqllen, 10);
             ASSERT_NE(v.sqldata, nullptr);
#ifdef DESC_TEST_ASAN
             // 10 bytes of data and one more. Only the sanitizer's allocator can tell the size
             // that was asked for, so other builds skip this check.
             EXPECT_EQ(__sanitizer_get_allocated_size(v.sqldata), 11u);
#endif
             // Compares exactly 10 bytes, without relying on a terminator after them.
             EXPECT_EQ(std::string(v.sqldata, 10), std::string(10, 'x'));
             // The indicator of a fresh item reads -1, so setting DATA must have changed it.
             EXPECT_EQ(*v.sqlind, 0) << "data without INDICATOR is not NULL";
         }},
        {"SET of only NAME clears the data it had",
         [] {
             int32_t type = vlm_sql::SQLINT, value = 42, got = 0;
             ASSERT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_TYPE, CINTTYPE, &type, 4)
                                                      .add(SQLI_DI_DATA, CINTTYPE, &value, 4).list(), 0), 0);
             EXPECT_EQ(sqli_desc_get(1, desc, 1, reqs().add(SQLI_DI_DATA, CINTTYPE, &got, 4).list(), 0), 0);
             EXPECT_EQ(got, 42);
             char name[] = "colname";
             EXPECT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_NAME, CCHARTYPE, name, sizeof name).list(), 0), 0);
             EXPECT_STREQ(item_of(1).sqlname, "colname");
             // Preset to 7 so that the 0 expected below must have been written by the GET.
             got = 7;
             // INDICATOR is asked for together with DATA; as the refusals row shows, DATA alone
             // from a NULL item gives -475. The short indicator goes into the first two bytes of
             // value, which is not looked at again.
             EXPECT_EQ(sqli_desc_get(1, desc, 1, reqs().add(SQLI_DI_DATA, CINTTYPE, &got, 4)
                                                      .add(SQLI_DI_INDICATOR, CSHORTTYPE, &value, 2).list(), 0), 0);
             EXPECT_EQ(got, 0);
         }},
        {"VARCHAR of LENGTH 256 keeps 256 once the data is set; 300 is refused",
         [] {
             int32_t type = vlm_sql::SQLVARCHAR, len = 256;
             char text[] = "hello";
             EXPECT_EQ(sqli_desc_set(1, desc, 1,
                                     reqs().add(SQLI_DI_TYPE, CINTTYPE, &type, 4).add(SQLI_DI_LENGTH, CINTTYPE, &len, 4)
                                         .add(SQLI_DI_DATA, CCHARTYPE, text, sizeof text).list(), 0), 0);
             // The stored length must survive the SET of DATA unchanged, although the text is only
             // 5 characters long.
             EXPECT_EQ(item_of(1).sqllen, 256);
             char back[300] = {};
             EXPECT_EQ(sqli_desc_get(1, desc, 1, reqs().add(SQLI_DI_DATA, CSTRINGTYPE, back, sizeof back).list(), 0), 0);
             EXPECT_STREQ(back, "hello");
             len = 300;
             // Tried on item 2, which no SET has touched, so nothing left from the first VARCHAR
             // plays a part in the refusal.
             EXPECT_EQ(sqli_desc_set(1, desc, 2, reqs().add(SQLI_DI_TYPE, CINTTYPE, &type, 4)
                                                      .add(SQLI_DI_LENGTH, CINTTYPE, &len, 4).list(), 0), -650);
         }},
        {"DECIMAL SCALE 4 and PRECISION 10 give the length word 0x0A04",
         [] {
             int32_t type = vlm_sql::SQLDECIMAL, scale = 4, prec = 10, got = 0;
             // SCALE is given ahead of PRECISION, so the pair must be accepted whichever comes
             // first in the list.
             EXPECT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_TYPE, CINTTYPE, &type, 4)
                                                      .add(SQLI_DI_SCALE, CINTTYPE, &scale, 4)
                                                      .add(SQLI_DI_PRECISION, CINTTYPE, &prec, 4).list(), 0), 0);
             // Precision is the high byte and scale the low one: 10 is 0x0A and 4 is 0x04,
             // together 10 * 256 + 4 = 2564.
             EXPECT_EQ(item_of(1).sqllen, 0x0A04);
             EXPECT_EQ(get_int(1, SQLI_DI_PRECISION, &got), 0);
             EXPECT_EQ(got, 10);
             EXPECT_EQ(get_int(1, SQLI_DI_SCALE, &got), 0);
             EXPECT_EQ(got, 4);
             scale = 40;
             // From here each SET names a single field, which must be checked against what the
             // item already holds: 40 is more than the precision of 10.
             EXPECT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_SCALE, CINTTYPE, &scale, 4).list(), 0), -366);
             prec = 0;
             EXPECT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_PRECISION, CINTTYPE, &prec, 4).list(), 0), -366);
             prec = 3;
             EXPECT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_PRECISION, CINTTYPE, &prec, 4).list(), 0), -366)
                 << "below the scale";
         }},
        {"X/Open codes: CHAR is 1, VARCHAR has none",
         [] {
             int32_t type = vlm_sql::SQLVARCHAR, len = 10, got = 0;
             ASSERT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_TYPE, CINTTYPE, &type, 4)
                                                      .add(SQLI_DI_LENGTH, CINTTYPE, &len, 4).list(), 0), 0);
             // The type was stored by a SET without X/Open codes; only the GET asks for one, and
             // gets an error in place of a value.
             EXPECT_EQ(get_int(1, SQLI_DI_TYPE, &got, 1), -473);
             int32_t xchar = 1;
             // With the last argument 1 the code is translated on the way in, so the item holds
             // SQLCHAR, and the GET below translates it back to 1.
             ASSERT_EQ(sqli_desc_set(1, desc, 2, reqs().add(SQLI_DI_TYPE, CINTTYPE, &xchar, 4)
                                                      .add(SQLI_DI_LENGTH, CINTTYPE, &len, 4).list(), 1), 0);
             EXPECT_EQ(item_of(2).sqltype, vlm_sql::SQLCHAR);
             EXPECT_EQ(get_int(2, SQLI_DI_TYPE, &got, 1), 0);
             EXPECT_EQ(got, 1);
             int32_t unknown = 99;
             // An X/Open code that is not known gives the same -473 on the way in as an
             // untranslatable type does on the way out.
             EXPECT_EQ(sqli_desc_set(1, desc, 3, reqs().add(SQLI_DI_TYPE, CINTTYPE, &unknown, 4).list(), 1), -473);
         }},
        {"NULLABLE 0 sets the not-nullable bit and NULLABLE 1 clears it",
         [] {
             int32_t type = vlm_sql::SQLINT, no = 0, yes = 1, got = -1;
             ASSERT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_TYPE, CINTTYPE, &type, 4)
                                                      .add(SQLI_DI_NULLABLE, CINTTYPE, &no, 4).list(), 0), 0);
             EXPECT_EQ(get_int(1, SQLI_DI_NULLABLE, &got), 0);
             EXPECT_EQ(got, 0);
             // Only NULLABLE is named, so the type set earlier has to be kept.
             ASSERT_EQ(set_int(1, SQLI_DI_NULLABLE, yes), 0);
             EXPECT_EQ(get_int(1, SQLI_DI_NULLABLE, &got), 0);
             EXPECT_EQ(got, 1);
             // The not-nullable bit shares sqltype with the type code; plain equality shows both
             // that the bit is gone and that the code is intact.
             EXPECT_EQ(item_of(1).sqltype, vlm_sql::SQLINT);
         }},
        {"refusals of GET and SET",
         [] {
             int32_t v = 0;
             EXPECT_EQ(get_int(1, 19, &v), -474);
             EXPECT_EQ(set_int(1, 19, 1), -474);
             // LENGTH has a meaning only for a known type, so it cannot be set ahead of TYPE in a
             // separate call.
             EXPECT_EQ(set_int(1, SQLI_DI_LENGTH, 4), -478) << "an item without type";
             int32_t type = vlm_sql::SQLINT;
             ASSERT_EQ(set_int(1, SQLI_DI_TYPE, type), 0);
             int32_t data = 0;
             EXPECT_EQ(sqli_desc_get(1, desc, 1, reqs().add(SQLI_DI_DATA, CINTTYPE, &data, 4).list(), 0), -475)
                 << "NULL until data or an indicator is set";
             int16_t ind = 0;
             // An indicator of 0 is enough to end the NULL state: the same GET of DATA then
             // succeeds although no data was ever given.
             ASSERT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_INDICATOR, CSHORTTYPE, &ind, 2).list(), 0), 0);
             EXPECT_EQ(sqli_desc_get(1, desc, 1, reqs().add(SQLI_DI_DATA, CINTTYPE, &data, 4).list(), 0), 0);
             char name[] = "a_long_column_name";
             ASSERT_EQ(sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_NAME, CCHARTYPE, name, sizeof name).list(), 0), 0);
             char small[4];
             // The name needs 19 bytes with its terminator. A host variable of 4 is refused, not
             // filled with a shortened name.
             EXPECT_EQ(sqli_desc_get(1, desc, 1, reqs().add(SQLI_DI_NAME, CCHARTYPE, small, sizeof small).list(), 0), -477);
             // The refusals before this one must leave the item readable.
             EXPECT_EQ(get_int(1, SQLI_DI_TYPE, &v), 0);
             EXPECT_EQ(sqli_desc_get(1, "other", 1, reqs().add(SQLI_DI_TYPE, CINTTYPE, &v, 4).list(), 0), -469);
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(sqli_desc_alloc(desc, 3), 0);
        // An ASSERT that fails inside the steps returns from that lambda only, so the DEALLOCATE
        // below still runs. This matters because the name is shared: a descriptor left over would
        // make the next ALLOCATE fail with -480.
        r.steps();
        EXPECT_EQ(sqli_desc_dealloc(desc), 0);
    }
}

TEST_F(DescItems, AllocateAndDeallocate)
{
    const std::string twenty = "abcdefghijklmnopqrst";
    ASSERT_EQ(sqli_desc_alloc(twenty.c_str(), 2), 0);
    const sqlda *d = sqli_desc_lookup(twenty.c_str(), rt_check_sqli());
    ASSERT_NE(d, nullptr) << "found by its full name";
    // The 20 letters are kept as the first 17 and a plus sign. The lookup by this short form below
    // finds nothing, so desc_name is for display and the full name is what identifies a
    // descriptor.
    EXPECT_STREQ(d->desc_name, "abcdefghijklmnopq+");
    EXPECT_EQ(d->desc_occ, 2);
    EXPECT_EQ(sqli_desc_lookup("abcdefghijklmnopq+", rt_check_sqli()), nullptr);
    // The name is what clashes; asking for a different maximum does not make it a new descriptor.
    EXPECT_EQ(sqli_desc_alloc(twenty.c_str(), 5), -480);
    EXPECT_EQ(sqli_desc_dealloc(twenty.c_str()), 0);
    EXPECT_EQ(sqli_desc_dealloc(twenty.c_str()), -469);

    // One on each side of the limit: 128 bytes are accepted, 129 give -483.
    const std::string longest(128, 'n'), too_long(129, 'n');
    struct refusal {
        const char *name;
        int32_t max;
        int32_t want;
    } rows[] = {
        {"d1", 0, -470}, {"d1", -3, -470}, {"", 2, -471}, {"   ", 2, -471}, {nullptr, 2, -471},
        {too_long.c_str(), 1, -483}, {longest.c_str(), 1, 0},
    };
    // Only the row with the longest name allocates anything, so it alone needs the DEALLOCATE
    // below.
    for (const refusal &r : rows)
        EXPECT_EQ(sqli_desc_alloc(r.name, r.max), r.want) << (r.name != nullptr ? r.name : "(null)");
    EXPECT_EQ(sqli_desc_dealloc(longest.c_str()), 0);
    EXPECT_EQ(sqli_desc_dealloc(""), -471);
    EXPECT_EQ(sqli_desc_dealloc(nullptr), -471);
}

// Every allocation of ALLOCATE, SET and DEALLOCATE failing in turn: -406 and nothing left.
TEST_F(DescItems, OutOfMemoryAtEachAllocation)
{
    ASSERT_EQ(sqli_desc_alloc("warm", 1), 0);   // the thread's table and status exist first
    ASSERT_EQ(sqli_desc_dealloc("warm"), 0);
    ASSERT_EQ(sqli_desc_dealloc("warm"), -469);   // and the record of an error
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // Taken anew for each shot, after the warm-up, so the thread's lasting tables do not count
        // as left behind.
        const long before = rt_test::live.load();
        shot.arm();
        int32_t rc = sqli_desc_alloc(desc, 2);
        if (rc == 0) {
            int32_t type = vlm_sql::SQLCHAR, len = 8;
            char name[] = "col", text[] = "abc";
            // One SET that names the column, types it and gives it data, so the shots reach the
            // allocations behind each of these.
            rc = sqli_desc_set(1, desc, 1, reqs().add(SQLI_DI_NAME, CCHARTYPE, name, sizeof name)
                                               .add(SQLI_DI_TYPE, CINTTYPE, &type, 4)
                                               .add(SQLI_DI_LENGTH, CINTTYPE, &len, 4)
                                               .add(SQLI_DI_DATA, CCHARTYPE, text, sizeof text).list(), 0);
            EXPECT_TRUE(rc == 0 || rc == -406) << rc;
            // From here rc only says whether the descriptor exists. A SET that ran out of memory
            // does not remove it, so it still has to be deallocated.
            rc = 0;
        } else {
            EXPECT_EQ(rc, -406);
        }
        // The shot is withdrawn before the cleanup, so the lookup and DEALLOCATE run with memory
        // available.
        shot.disarm();
        if (rc == 0)
            EXPECT_EQ(sqli_desc_dealloc(desc), 0);
        else
            EXPECT_EQ(sqli_desc_lookup(desc, rt_check_sqli()), nullptr);
        // After a failed ALLOCATE nothing may remain, and after a failed SET the DEALLOCATE must
        // release whatever part had been stored.
        EXPECT_EQ(rt_test::live.load(), before) << "left behind";
    });
}

TEST_F(DescItems, AMultibyteNameIsShortenedByWholeCharacters)
{
    // The locale already bound is dropped first, so that lvx_init takes up the CLIENT_LOCALE set
    // here.
    unbind_locale();
    env.set("CLIENT_LOCALE", "en_us.utf8");
    ASSERT_EQ(lvx_init(), 0);
    std::string name;
    // Two bytes for each character, 40 in all: too long for desc_name but well within the 128
    // allowed for a name.
    for (int i = 0; i < 20; ++i)
        name += "\xC3\xA9";   // é
    ASSERT_EQ(sqli_desc_alloc(name.c_str(), 1), 0);
    const sqlda *d = sqli_desc_lookup(name.c_str(), rt_check_sqli());
    ASSERT_NE(d, nullptr);
    const std::string stored(d->desc_name);
    ASSERT_LT(stored.size(), sizeof d->desc_name);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), '+');
    // Without the plus sign an even number of bytes must remain. Cutting at 17 bytes, as happens
    // to the ASCII name above, would keep 8 characters and half of the ninth.
    EXPECT_EQ((stored.size() - 1) % 2, 0u) << "no character cut in two: " << stored;
    EXPECT_EQ(sqli_desc_dealloc(name.c_str()), 0);
}

} // namespace
