// The password step wherever a password is stored or taken in: the registry library's
// scrambler, keyed by the user name.
#include "connstr.h"

#include "cfgreg.h"

static_assert(CLI_PWD_STORED_MAX + 1 >= CFGREG_STORED_PASSWORD_SIZE);

int32_t cli_dsn_password_xform(char *stored, char *plain, const char *user, int32_t direction)
{
    return EnP(stored, plain, user != nullptr ? user : "", direction) == 0 ? 0 : -1;
}
