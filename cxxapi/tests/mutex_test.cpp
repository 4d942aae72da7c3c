// The operating-system object and the global mutex: the default mutex installed at load,
// nesting reported, the missing object or mutex interface, and the waiting mutex between two
// threads.
#include "cxx_fixture.h"

#include "it/itmutex.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A null string is tested for first because std::string must not be built from a null pointer;
// null and empty text therefore look alike to the checks below.
std::string mx_text(const ITString &s)
{
    return s.IsNull() ? std::string() : std::string(s.Data());
}

// Outlives a single test, so a test that reads it sets it back to 0 first.
int mx_calls = 0;
ITCallbackResult mx_note(const ITErrorManager &, void *, long)
{
    ++mx_calls;
    return ITCallbackNotHandled;
}

// The held flag of the operating-system object's mutex.
int mx_global_held()
{
    // The object comes with a reference for the caller. It is given back below together with the
    // mutex's own, so looking at the flag leaves both counts unchanged.
    IUnknown *object = ITGetOSObject();
    void *found = nullptr;
    EXPECT_EQ(object->QueryInterface(ITMutexIID, &found), 0);
    auto *mutex = static_cast<ITMutex *>(found);
    cxx_test::test_manager m;
    const int held = mutex->InquireMutex(m);
    mutex->Release();
    object->Release();
    return held;
}

// An object of the application's that offers no mutex.
class mx_plain_object : public IUnknown {
public:
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (ITIIDtoSID(iid) == 1) {
            *out = this;
            ++count;
            return 0;
        }
        *out = nullptr;
        return 1;
    }
    uint32_t AddRef() override { return ++count; }
    // Counts down without deleting, because the tests keep these objects on the stack.
    uint32_t Release() override { return --count; }
    // Starts at 1 for the creator, so a test that finds 1 again knows that the calls in between
    // were balanced.
    uint32_t count = 1;
};

TEST(OSObject, TheDefaultMutexIsSetAtLoad)
{
    mx_plain_object mine;
    EXPECT_EQ(ITSetOSObject(&mine), 0);
    EXPECT_EQ(mine.count, 1u);
    IUnknown *first = ITGetOSObject();
    ASSERT_NE(first, nullptr);
    // AddRef is used to read the count, and the Release after it undoes the step. If the first get
    // leaves 2, this reads 3; the second get then leaves 3 and its AddRef reads 4, one more than
    // before.
    const uint32_t after_first = first->AddRef();
    first->Release();
    IUnknown *second = ITGetOSObject();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->AddRef(), after_first + 1);
    // Undoes only the AddRef of the line before; the reference that came with second goes at the
    // end of the test.
    second->Release();
    void *mutex = nullptr;
    EXPECT_EQ(first->QueryInterface(ITMutexIID, &mutex), 0);
    ASSERT_NE(mutex, nullptr);
    static_cast<ITMutex *>(mutex)->Release();
    second->Release();
    first->Release();
}

TEST(GlobalMutex, TheDefaultMutexReportsNestingAndGoesOn)
{
    cxx_test::message_numbers numbers;
    cxx_test::test_manager m;
    mx_calls = 0;
    m.AddCallback(&mx_note, nullptr);
    ITDefaultMutex::GetGlobalMutex(&m);
    EXPECT_EQ(mx_calls, 0);
    EXPECT_EQ(mx_global_held(), 1);
    // Getting a held mutex neither waits nor fails: it reports -49808 once through the callback
    // and leaves the flag at 1.
    ITDefaultMutex::GetGlobalMutex(&m);
    EXPECT_EQ(mx_calls, 1);
    EXPECT_EQ(mx_text(m.ErrorText()), "-49808");
    EXPECT_EQ(mx_global_held(), 1);
    // One release undoes both gets, since the mutex keeps a flag and not a depth.
    ITDefaultMutex::ReleaseGlobalMutex(&m);
    EXPECT_EQ(mx_global_held(), 0);
    EXPECT_EQ(mx_calls, 1);
    // Without an error manager nothing is reported and the flag still follows.
    ITDefaultMutex::GetGlobalMutex(nullptr);
    ITDefaultMutex::GetGlobalMutex(nullptr);
    EXPECT_EQ(mx_global_held(), 1);
    ITDefaultMutex::ReleaseGlobalMutex(nullptr);
    EXPECT_EQ(mx_global_held(), 0);
    EXPECT_EQ(mx_calls, 1);
}

TEST(GlobalMutex, WithoutAnObjectOrWithoutItsMutex)
{
    cxx_test::message_numbers numbers;
    mx_plain_object plain;
    // The exchange hands back the object that was installed. It has to be put back at the end, or
    // later tests in this process would find no mutex; the loop uses no ASSERT, so nothing returns
    // before that.
    IUnknown *installed = it_os_object_exchange(nullptr);
    const struct {
        const char *what;
        IUnknown *object;
        const char *number;
    } cases[] = {
        {"no object", nullptr, "-49810"},
        {"an object without a mutex", &plain, "-49809"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        (void)it_os_object_exchange(c.object);
        // The second round shows that a failed call leaves nothing behind that would silence or
        // change the next report.
        for (int round = 0; round < 2; ++round) {
            cxx_test::test_manager m;
            ITDefaultMutex::GetGlobalMutex(&m);
            EXPECT_EQ(mx_text(m.ErrorText()), c.number);
            // A manager of its own, so that the number read comes from the release and not from
            // the get before it.
            cxx_test::test_manager r;
            ITDefaultMutex::ReleaseGlobalMutex(&r);
            EXPECT_EQ(mx_text(r.ErrorText()), c.number);
            ITDefaultMutex::GetGlobalMutex(nullptr);
        }
        // Every reference taken was given back.
        EXPECT_EQ(plain.count, 1u);
    }
    (void)it_os_object_exchange(installed);
    // The failed calls did not touch the mutex that was set aside.
    EXPECT_EQ(mx_global_held(), 0);
}

TEST(DefaultMutex, QueriesFlagAndDeletion)
{
    cxx_test::message_numbers numbers;
    cxx_test::test_manager m;
    auto *mutex = new ITDefaultMutex;
    void *out = nullptr;
    EXPECT_EQ(mutex->QueryInterface(IID_IUnknown, &out), 0);
    EXPECT_EQ(out, static_cast<void *>(&mutex->xEssential));
    EXPECT_EQ(mutex->QueryInterface(ITMutexIID, &out), 0);
    // Saved before the next query, because a refused query overwrites out with null.
    auto *iface = static_cast<ITMutex *>(out);
    EXPECT_EQ(mutex->QueryInterface(ITValueIID, &out), 1);
    EXPECT_EQ(out, nullptr);
    // A held flag refuses an attempt and stays set.
    EXPECT_EQ(iface->AttemptGetMutex(m), 1);
    EXPECT_EQ(iface->AttemptGetMutex(m), 0);
    EXPECT_EQ(iface->InquireMutex(m), 1);
    EXPECT_TRUE(m.ErrorText().IsNull() || m.ErrorText().Size() == 0);
    iface->ReleaseMutex(m);
    EXPECT_EQ(iface->InquireMutex(m), 0);
    iface->GetMutex(m);
    EXPECT_EQ(iface->AttemptGetMutex(m), 0);
    iface->ReleaseMutex(m);
    // Deleted with references left: no fault.
    bool threw = false;
    try {
        // The references from the two successful queries are still outstanding here, which is the
        // state this deletion is meant to meet.
        delete mutex;
    } catch (ITImplException *e) {
        // The exception is thrown as a pointer, so the handler owns it and deletes it.
        threw = true;
        delete e;
    }
    EXPECT_FALSE(threw);
}

TEST(MultiMutex, TwoThreadsAlternate)
{
    auto *mutex = new ITMultiMutex;
    std::atomic<bool> first_holds{false};
    std::atomic<bool> released{false};
    // A plain bool is enough: second writes it and this thread reads it only after the join.
    bool second_saw_release = false;
    int written = 0; // guarded by the mutex alone
    std::thread first([&] {
        cxx_test::test_manager m;
        mutex->GetMutex(m);
        first_holds = true;
        // Keeps the mutex held while second makes its attempt, which must be refused, and goes on
        // to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        written = 1;
        // Set before the mutex is given up, so a thread that gets the mutex afterwards must read
        // true.
        released = true;
        mutex->ReleaseMutex(m);
    });
    std::thread second([&] {
        cxx_test::test_manager m;
        while (!first_holds)
            std::this_thread::yield();
        EXPECT_EQ(mutex->AttemptGetMutex(m), 0);
        mutex->GetMutex(m);
        second_saw_release = released.load();
        EXPECT_EQ(written, 1);
        mutex->ReleaseMutex(m);
    });
    first.join();
    second.join();
    EXPECT_TRUE(second_saw_release);

    // Many turns each: no increment is lost and the flag is clear at the end.
    long counter = 0;
    // The counter is a plain long, so the mutex alone keeps the two threads' 20000 increments
    // apart and the sum at 40000.
    auto turns = [&] {
        cxx_test::test_manager m;
        for (int i = 0; i < 20000; ++i) {
            mutex->GetMutex(m);
            ++counter;
            mutex->ReleaseMutex(m);
        }
    };
    std::thread a(turns);
    std::thread b(turns);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    cxx_test::test_manager m;
    EXPECT_EQ(mutex->InquireMutex(m), 0);
    EXPECT_EQ(mutex->AttemptGetMutex(m), 1);
    // The same thread is refused as well: an attempt looks at the flag, not at who holds it.
    EXPECT_EQ(mutex->AttemptGetMutex(m), 0);
    mutex->ReleaseMutex(m);
    mutex->Release();
}

} // namespace
