// Every forwarded export over a recording double of its import slot, called with its own
// prototype: the slot reached (every other slot is empty and would answer 0), each argument
// handed on in order with its value and type, and the result handed back.
#include "rt_forward_slots.h"

#include "datetime.h"
#include "decimal.h"
#include "inetlogin.h"
#include "int8.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqlhdr.h"
#include "sqliapi.h"
#include "sqltypes.h"
#include "vlmbytes.h"
#include "vlmdate.h"
#include "vlmenv.h"
#include "vlmmsg.h"
#include "vlmpicture.h"
#include "vlmtext.h"
#include "zcobol.h"

#include "sqli_blob.h"
#include "sqli_conn.h"
#include "sqli_server.h"
#include "wire/sqli_requests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The two money-text exports stand for runtime functions of other names.
#define C07_COUNT(name, target, count) extern "C" decltype(::target) name;
#include "forward_counts.def"
#undef C07_COUNT

namespace {

// What the recording double saw: the bytes of each argument, and whether it ran.
struct fwd_record {
    bool reached = false;
    std::vector<std::string> args;
};
fwd_record fwd_seen;
int fwd_case_index = 0;

template <typename T>
std::string fwd_bytes_of(T v)
{
    std::string b(sizeof v, '\0');
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A value of type T that no other argument of the call has: k is the argument's place.
template <typename T>
T fwd_value(int k)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(0x10000 + 0x100 * k + 8));
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(1.5 + k);
    else
        return static_cast<T>((k % 2 == 0 ? 1 : -1) * (101 + 7 * k));
}

// The result the double gives for the case it serves, told apart from every other case's.
template <typename R>
R fwd_result(int index)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<std::uintptr_t>(0x900000 + 16 * index));
    else
        return static_cast<R>(1000 + index);
}

template <typename F>
struct fwd_double;
template <typename R, typename... A>
struct fwd_double<R (*)(A...)> {
    static R record(A... a)
    {
        fwd_seen.reached = true;
        (fwd_seen.args.push_back(fwd_bytes_of(a)), ...);
        return fwd_result<R>(fwd_case_index);
    }

    // Calls the export through its prototype with distinct arguments; says what went wrong.
    template <std::size_t... K>
    static std::string check(R (*exported)(A...), void **slot, int index,
                             std::index_sequence<K...>)
    {
        c07_reset_forwards();
        *slot = reinterpret_cast<void *>(&record);
        fwd_seen = fwd_record{};
        fwd_case_index = index;
        const std::vector<std::string> sent{fwd_bytes_of(fwd_value<A>(K))...};
        bool result_ok = true;
        if constexpr (std::is_void_v<R>)
            exported(fwd_value<A>(K)...);
        else
            result_ok = fwd_bytes_of(exported(fwd_value<A>(K)...)) ==
                        fwd_bytes_of(fwd_result<R>(index));
        c07_reset_forwards();
        if (!fwd_seen.reached)
            return "its slot was not reached";
        if (fwd_seen.args != sent)
            return "the arguments did not arrive as sent";
        if (!result_ok)
            return "the result was not handed back";
        return "";
    }

    // With every slot empty the export answers 0 (a null pointer) and reaches nothing.
    template <std::size_t... K>
    static bool unbound_answers_zero(R (*exported)(A...), std::index_sequence<K...>)
    {
        c07_reset_forwards();
        fwd_seen = fwd_record{};
        if constexpr (std::is_void_v<R>) {
            exported(fwd_value<A>(K)...);
            return !fwd_seen.reached;
        } else {
            const R r = exported(fwd_value<A>(K)...);
            return !fwd_seen.reached && r == R();
        }
    }

    static std::string check(R (*exported)(A...), void **slot, int index)
    {
        return check(exported, slot, index, std::index_sequence_for<A...>{});
    }
    static bool unbound_answers_zero(R (*exported)(A...))
    {
        return unbound_answers_zero(exported, std::index_sequence_for<A...>{});
    }
};

struct fwd_case {
    const char *name;
    std::string (*check)(int index);
    bool (*unbound)();
};

const fwd_case cases[] = {
#define C07_COUNT(name, target, count)                                                         \
    {#name,                                                                                    \
     [](int index) {                                                                           \
         return fwd_double<decltype(&::target)>::check(&::name, &c07_fwd_##name, index);   \
     },                                                                                        \
     [] { return fwd_double<decltype(&::target)>::unbound_answers_zero(&::name); }},
#include "forward_counts.def"
#undef C07_COUNT
};

TEST(C07Forwarders, EveryExportReachesItsSlotWithItsArgumentsInOrderAndGivesBackTheResult)
{
    EXPECT_EQ(sizeof cases / sizeof cases[0], 185u);
    int index = 0;
    for (const fwd_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.check(++index), "");
    }
}

TEST(C07Forwarders, AnUnboundSlotAnswersZero)
{
    for (const fwd_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.unbound());
    }
}

// The forwarders are a table built from the same list as the slots: one of each per export.
TEST(C07Forwarders, EverySlotOfTheListIsAForwarderOfTheTable)
{
    std::vector<std::string> slots;
#define C07_FORWARD(name, ordinal, rtname) slots.push_back(#name);
#include "rt_forwards.def"
#undef C07_FORWARD
    ASSERT_EQ(slots.size(), sizeof cases / sizeof cases[0]);
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], cases[i].name);
}

} // namespace
