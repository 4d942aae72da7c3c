// A build test: every forwarded export reaches a runtime function whose prototype, as the
// runtime's headers declare it, takes the argument words the older interface passes: a
// pointer or an integer of up to 4 bytes one word, a double two.  It fails the build.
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

#include <cstddef>
#include <type_traits>

namespace {

// The argument words of one parameter in the older interface's calling convention.
template <typename T>
constexpr std::size_t words()
{
    if constexpr (std::is_pointer_v<T>)
        return 1;
    else
        return (sizeof(T) + 3) / 4;
}

template <typename F>
struct arity;
template <typename R, typename... A>
struct arity<R (*)(A...)> {
    static constexpr std::size_t value = (std::size_t{0} + ... + words<A>());
};

#define C07_COUNT(name, target, count)                                                         \
    static_assert(arity<decltype(&::target)>::value == (count), #name " takes " #count);
#include "forward_counts.def"
#undef C07_COUNT

} // namespace
