// The library's own C-runtime table and its entry, against a recording double of the
// runtime's _velmcexp: which slots are taken, what the runtime is passed, the exit hook, the
// protection on detach; and the binding of the runtime by ordinal.
#include "c07_internal.h"

#include "platform/crt.h"
#include "sqliapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// One call as the runtime would have received it. recording_velmcexp appends these to
// runtime_calls, and the tests compare them with the arguments they gave to the library's
// _velmcexp.
struct passed_on {
    int32_t slot;
    void *fn;
    int32_t mode;
};
std::vector<passed_on> runtime_calls;

// Answers 0 whatever it is given, so a result of -1 in a test can only come from the library's own
// check.
int32_t recording_velmcexp(int32_t slot, void *fn, int32_t mode)
{
    runtime_calls.push_back({slot, fn, mode});
    return 0;
}

void (*registered_hook)() = nullptr;
// Keeps the hook instead of registering it with the process, so a test can run it at a moment of
// its own choosing.
int recording_atexit(void (*hook)())
{
    registered_hook = hook;
    return 0;
}

// Has an address of its own to look for in the table, yet forwards to std::calloc, so its blocks
// may be released with std::free.
void *counting_calloc(size_t n, size_t size) { return std::calloc(n, size); }

class C07CrtTable : public ::testing::Test {
protected:
    // The order matters: unbinding clears the imports, so the double goes in afterwards, and the
    // record is emptied before the attach, so that a runtime call made by attaching would still be
    // seen by the test.
    void SetUp() override
    {
        c07_unbind_runtime();
        c07_rt._velmcexp = &recording_velmcexp;
        runtime_calls.clear();
        registered_hook = nullptr;
        clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
    }
    // The attach after the detach leaves the library attached for whatever runs next in this
    // process. Unbinding comes last and takes the double out of c07_rt.
    void TearDown() override
    {
        clientrt07_dllmain(nullptr, C07_PROCESS_DETACH, nullptr);
        clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
        c07_unbind_runtime();
    }
};

TEST_F(C07CrtTable, ReplacingASlotTakesEffectHereAndIsPassedOn)
{
    // Refused calls give -1 and never reach the runtime; accepted ones give 0 and are passed on
    // with the mode unchanged, such as 7 for calloc. The null case for slot 3 comes before the one
    // that replaces that slot.
    const struct {
        const char *why;
        int32_t slot;
        void *fn;
        int32_t mode;
        int32_t result;
        bool passed;
    } cases[] = {
        {"below the table", -1, reinterpret_cast<void *>(&counting_calloc), 0, -1, false},
        {"past the table", 68, reinterpret_cast<void *>(&counting_calloc), 0, -1, false},
        {"a null function", 3, nullptr, 0, -1, false},
        {"the standard streams with their mode", 0, reinterpret_cast<void *>(&plat_crt_stdstream), 2, 0, true},
        {"the error cell with its mode", 9, reinterpret_cast<void *>(&plat_crt_errno), 0, 0, true},
        {"calloc", 3, reinterpret_cast<void *>(&counting_calloc), 7, 0, true},
        {"free", 21, reinterpret_cast<void *>(&std::free), 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        runtime_calls.clear();
        // Slots -1 and 68 must not be used as an index, so they yield null here and the comparison
        // below is skipped for them.
        void *before = c.slot >= 0 && c.slot < CRTV_SLOTS ? crt_vector[c.slot] : nullptr;
        EXPECT_EQ(_velmcexp(c.slot, c.fn, c.mode), c.result);
        if (c.passed) {
            // Stops the test unless there is exactly one record, since the next lines read element
            // 0.
            ASSERT_EQ(runtime_calls.size(), 1u);
            EXPECT_EQ(runtime_calls[0].slot, c.slot);
            EXPECT_EQ(runtime_calls[0].fn, c.fn);
            EXPECT_EQ(runtime_calls[0].mode, c.mode);
            EXPECT_EQ(crt_vector[c.slot], c.fn);
        } else {
            EXPECT_TRUE(runtime_calls.empty());
            if (before != nullptr) {
                EXPECT_EQ(crt_vector[c.slot], before);
            }
        }
    }
    // The replaced allocation routine is the one this library allocates with.
    void *p = crtv_calloc(1, 8);
    EXPECT_NE(p, nullptr);
    // The table's last two cases left std::calloc behind slot 3 and std::free behind slot 21, so
    // the block returns to the heap it came from.
    crtv_free(p);
}

TEST_F(C07CrtTable, TheExitRegistrationGetsTheLibrarysHookWhichDetaches)
{
    // Slot 67 is the last one, as 68 is refused above. The function given is called during this
    // very call, with the library's hook as its argument.
    EXPECT_EQ(_velmcexp(67, reinterpret_cast<void *>(&recording_atexit), 0), 0);
    ASSERT_NE(registered_hook, nullptr);
    ASSERT_EQ(runtime_calls.size(), 1u);
    EXPECT_EQ(runtime_calls[0].slot, 67);
    EXPECT_TRUE(c07_attached());
    registered_hook();
    EXPECT_FALSE(c07_attached()) << "the hook runs the process-detach work";
    EXPECT_FALSE(crtv_is_reset()) << "free still lies in a loaded module";
}

// A free routine that lies in no loaded module: a heap address (never called).
void *not_code()
{
    // Static, so both rounds of the detach test get the same block, and it stays allocated while
    // its address is in use.
    static void *block = std::malloc(64);
    return block;
}

TEST_F(C07CrtTable, DetachWithFreeOutsideAnyModuleLeavesStubsThatAnswerZero)
{
    for (int32_t reason : {C07_PROCESS_DETACH, C07_THREAD_DETACH}) {
        SCOPED_TRACE(reason);
        // The previous round left stubs in the table, so each round attaches again before it
        // replaces free.
        clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
        ASSERT_EQ(_velmcexp(21, not_code(), 0), 0);
        clientrt07_dllmain(nullptr, reason, nullptr);
        EXPECT_TRUE(crtv_is_reset());
        EXPECT_EQ(crtv_calloc(1, 16), nullptr);
        EXPECT_EQ(crtv_strlen("abc"), 0u);
        crtv_free(nullptr);   // the stub, not the heap address
        char buf[4] = {'x', 'x', 'x', 'x'};
        // A real memset would return buf and clear it; the stub returns null and leaves the 'x'
        // bytes alone.
        EXPECT_EQ(crtv_memset(buf, 0, sizeof buf), nullptr);
        EXPECT_EQ(buf[0], 'x');
    }
}

TEST_F(C07CrtTable, AttachAloneChangesNothingInTheRuntime)
{
    EXPECT_TRUE(runtime_calls.empty());
    EXPECT_TRUE(c07_attached());
    clientrt07_dllmain(nullptr, C07_THREAD_ATTACH, nullptr);
    EXPECT_FALSE(crtv_is_reset());
}

TEST(C07RuntimeBinding, EveryImportBindsFromTheRuntimeByOrdinal)
{
    plat_module *rt = plat_load_library("clientrt.dll");
    ASSERT_NE(rt, nullptr);
    // A null result means every import was found; otherwise the result is the name of the one that
    // was not.
    EXPECT_EQ(c07_bind_runtime(rt), nullptr) << c07_missing_import();
    int32_t n = 0;
    const c07_import *imports = c07_imports(&n);
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(imports[i].name);
        // Looking the export up by name checks the ordinal independently: a wrong ordinal would
        // have put another export's address in the slot.
        EXPECT_EQ(*imports[i].slot, plat_get_proc_address(rt, imports[i].name))
            << "ordinal " << imports[i].ordinal << " is the runtime's export of that name";
    }
    // Done before the module is released, so that c07_rt keeps no pointers into it.
    c07_unbind_runtime();
    EXPECT_EQ(c07_rt.service17, nullptr);
    plat_free_library(rt);
}

TEST(C07RuntimeBinding, AModuleWithoutAnImportIsRefusedAndTheImportNamed)
{
    // The platform library has an ordinal table but none of the runtime's exports.
    plat_module *other = plat_load_library("kitplatform");
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(c07_bind_runtime(other), "service17");
    EXPECT_STREQ(c07_missing_import(), "service17");
    EXPECT_EQ(c07_rt.service17, nullptr) << "nothing of the module is kept";
    plat_free_library(other);
}

} // namespace
