// Our stand-in for the site's authorisation hook library.  The kit ships a build that
// accepts every login unchanged; the test builds refuse, offer only the legacy entry point,
// or change the user (to show that the runtime takes the hook's answer).
#include <cstring>

namespace {

#if defined(TARNAUTH_CHANGE_USER)
void change_user(char *user, size_t width)
{
    std::memset(user, 0, width);
    std::strncpy(user, "hookuser", width - 1);
}
#endif

#if defined(TARNAUTH_REFUSE)
constexpr int verdict = 0;
#else
constexpr int verdict = 1;
#endif

} // namespace

extern "C" {

#if !defined(TARNAUTH_LEGACY_ONLY)
// The login record: a size word, then server 129, host 257, user 33, password 19, ask 2,
// service 19, protocol 19 and options 257 bytes.
__attribute__((visibility("default"))) int sqlauthEx2(void *record)
{
    if (record == nullptr)
        return 0;
#if defined(TARNAUTH_CHANGE_USER)
    change_user(static_cast<char *>(record) + 4 + 129 + 257, 33);
#endif
    return verdict;
}
#endif

// The legacy record: server 19, host 19, user 19, password 19, ask 2, service 19,
// protocol 19 and options 20 bytes.
__attribute__((visibility("default"))) int sqlauth(void *record)
{
    if (record == nullptr)
        return 0;
#if defined(TARNAUTH_CHANGE_USER)
    change_user(static_cast<char *>(record) + 38, 19);
#endif
    return verdict;
}

}
