// Handles sharing reference-counted implementations, the exception of a deletion with
// references left, interface numbers and the version texts.
#include "cxx_fixture.h"

#include <string>
#include <string_view>

namespace {

// Destructor runs of counted_impl since the current case began; the loop over the cases sets it
// back to 0.
int g_deleted = 0;

class counted_impl : public ITImpl {
public:
    // noexcept(false) lets the exception for remaining references leave the destructor; otherwise
    // it would end the program. The counter goes up before the base destructor runs, so a deletion
    // that throws is counted too.
    ~counted_impl() noexcept(false) override { ++g_deleted; }
};

// Opens up the protected parts of a handle: its implementation pointer and, through count(), the
// number of sharers.
class test_handle : public ITObject {
public:
    // When the allocation is made to fail, impl_ is null and the handle exists without an
    // implementation.
    test_handle() { impl_ = it_new<counted_impl>(); }
    test_handle(const test_handle &) = default;
    test_handle &operator=(const test_handle &other)
    {
        // The base does the counting; this operator only returns the derived type.
        ITObject::operator=(other);
        return *this;
    }
    ITImpl *impl() const { return impl_; }
    // The count as AddRef and Release see it.
    unsigned long count() const
    {
        // The pair leaves the count as it was, and Release returns what remains. It needs a
        // non-null impl_.
        impl_->AddRef();
        return impl_->Release();
    }
};

struct handle_case {
    const char *what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*run)();
};

const handle_case handle_cases[] = {
    {"a copy keeps working after the first handle goes; the last copy deletes",
     [] {
         // On the heap, so that it can be destroyed while the copy lives on.
         auto *first = new test_handle;
         test_handle copy(*first);
         EXPECT_EQ(copy.count(), 2u);
         delete first;
         EXPECT_EQ(g_deleted, 0);
         EXPECT_EQ(copy.count(), 1u);
     }},
    {"self-assignment and assignment within one implementation change no count",
     [] {
         test_handle a;
         test_handle b(a);
         // Both handles share one implementation, so the count is 2 before and must still be 2
         // after.
         a = a;
         EXPECT_EQ(a.count(), 2u);
         a = b;
         EXPECT_EQ(a.count(), 2u);
     }},
    {"assignment releases the old implementation and shares the new",
     [] {
         test_handle a;
         test_handle b;
         // The implementation of a falls from 1 to 0 and is deleted, while that of b rises from 1
         // to 2.
         a = b;
         EXPECT_EQ(g_deleted, 1);
         EXPECT_EQ(b.count(), 2u);
     }},
    {"release to zero deletes without an exception",
     [] {
         // A new implementation starts at count 1: AddRef makes 2, the first Release leaves 1 and
         // the second deletes the object, after which impl must not be used.
         ITImpl *impl = new counted_impl;
         impl->AddRef();
         EXPECT_EQ(impl->Release(), 1u);
         EXPECT_NO_THROW(EXPECT_EQ(impl->Release(), 0u));
         EXPECT_EQ(g_deleted, 1);
     }},
    {"deleting at count 2 throws the library's exception",
     [] {
         ITImpl *impl = new counted_impl;
         impl->AddRef();
         try {
             delete impl;
             ADD_FAILURE() << "no exception";
         } catch (ITImplException *e) {
             EXPECT_STREQ(e->Text(), "Object deleted with non-zero reference count");
             // The exception is thrown as a pointer, so whoever catches it has to delete it.
             delete e;
         }
         EXPECT_EQ(g_deleted, 1);
     }},
    {"a handle without implementation copies, assigns and dies quietly",
     [] {
         // Between the two arm calls the allocation of the implementation fails, so this handle
         // holds a null pointer.
         plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 1);
         test_handle none;
         plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 0);
         EXPECT_EQ(none.impl(), nullptr);
         test_handle copy(none);
         EXPECT_EQ(copy.impl(), nullptr);
         // Made after the fault is switched off, so it has an implementation; the assignment
         // releases that one, which is the single deletion counted below.
         test_handle other;
         other = none;
         EXPECT_EQ(g_deleted, 1);
     }},
};

TEST(Framework, HandlesShareTheirImplementation)
{
    for (const handle_case &c : handle_cases) {
        SCOPED_TRACE(c.what);
        g_deleted = 0;
        c.run();
    }
}

TEST(Framework, InterfaceNumbers)
{
    const GUID foreign = {0x12345678u, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID near_miss = ITMutexIID;
    // Flipping one bit of the last byte proves that the whole identifier is compared and not just
    // a common beginning.
    near_miss.Data4[7] ^= 1;
    const struct {
        const char *what;
        // A reference, so foreign and near_miss must stay alive as long as the table. An unknown
        // identifier maps to 0, and ITSet and ITSeqSet share the number 7.
        const GUID &iid;
        unsigned long sid;
    } cases[] = {
        {"IUnknown", IID_IUnknown, 1},
        {"ITValue", ITValueIID, 2},
        {"ITMutex", ITMutexIID, 14},
        {"ITSet", ITSetIID, 7},
        {"ITSeqSet", ITSeqSetIID, 7},
        {"ITDatum", ITDatumIID, 15},
        {"ITCollection", ITCollectionIID, 16},
        {"foreign", foreign, 0},
        {"one byte off the common sequence", near_miss, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ITIIDtoSID(c.iid), c.sid) << c.what;
}

// The banner and build date vary in part, so only fixed pieces are compared; a null pointer ends
// the array after three texts.
TEST(Framework, VersionTexts)
{
    EXPECT_STREQ(ITVersion(), "2.80");
    const char *const *v = ITFileVersions();
    const std::string_view banner = v[0];
    EXPECT_EQ(banner.substr(0, 26), "VELMORTA-C++ Version 2.80 ");
    EXPECT_EQ(banner.substr(banner.size() - 2), "  ");
    EXPECT_EQ(std::string_view(v[1]).substr(0, 12), "Build date: ");
    EXPECT_STREQ(v[2], " ");
    EXPECT_EQ(v[3], nullptr);
}

// Each operation must notice the null implementation and throw rather than go through the pointer.
TEST(Framework, EveryOperationOfAHandleWithoutImplementationThrows)
{
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 1);
    cxx_test::test_manager none;
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 0);
    // Runs one operation, fails if it returns normally, and frees the exception it catches by
    // pointer.
    auto expect_null_interface = [](const char *what, auto &&op) {
        try {
            op();
            ADD_FAILURE() << what << ": no exception";
        } catch (ITImplException *e) {
            EXPECT_STREQ(e->Text(), "null interface") << what;
            delete e;
        }
    };
    expect_null_interface("Error", [&] { (void)none.Error(); });
    expect_null_interface("SqlState", [&] { (void)none.SqlState(); });
    expect_null_interface("AddCallback", [&] { (void)none.AddCallback(nullptr, nullptr); });
    expect_null_interface("DispatchErrorText", [&] { (void)none.DispatchErrorText("x"); });
    expect_null_interface("DispatchError", [&] { (void)none.DispatchError(-49810); });
}

} // namespace
