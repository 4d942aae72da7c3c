// The emulated user entry.  Its name is the name of the account the process runs under, its
// home directory that account's; logins are checked against the platform's user table.
#include "core/user_emulation.h"

#include "oslib/crt_vector.h"
#include "platform/process_info.h"
#include "platform/user_table.h"
#include "vlmenv.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Keeps one static passwd-style record for the process, filled on first use under a once flag, and
// answers identity queries from it or from constants. The name getters and the lookups that match
// share this record, so its pointers stay valid for the life of the process. Login checks bypass
// it and go to the platform's user table.
constexpr size_t home_max = 255;

char user_name[261];
char home_dir[home_max + 1];
char empty_text[1];
char full_name[] = "Velmorta User";
nt_passwd entry;
bool name_read = false;
std::once_flag filled;

void fill_user_entry()
{
    uint32_t n = plat_user_name(user_name, sizeof user_name);
    // A zero length or one that does not fit counts as a failure, so a cut name is never used. The
    // outcome is kept because _sqgetuser reports null where sqgetuser gives the fallback name.
    name_read = n != 0 && n < sizeof user_name;
    if (!name_read)
        std::strcpy(user_name, "Velmorta");
    // A longer home directory is cut to the entry's field.
    char home[4096];
    uint32_t h = plat_user_home_dir(home, sizeof home);
    // A failed or oversized read leaves an empty text, while a directory of 300 bytes keeps its
    // first 255.
    if (h == 0 || h >= sizeof home)
        home[0] = '\0';
    const size_t keep = std::min(std::strlen(home), size_t{home_max});
    std::memcpy(home_dir, home, keep);
    home_dir[keep] = '\0';
    entry.pw_name = user_name;
    entry.pw_passwd = empty_text;
    entry.pw_uid = static_cast<int16_t>(NT_USER_ID);
    entry.pw_gid = 0;
    entry.pw_zero = 0;
    entry.pw_comment = empty_text;
    entry.pw_gecos = full_name;
    entry.pw_dir = home_dir;
    entry.pw_shell = empty_text;
}

const nt_passwd *user_entry()
{
    std::call_once(filled, fill_user_entry);
    return &entry;
}

} // namespace

char *sqgetuser() { return user_entry()->pw_name; }

int32_t NT_getuid() { return NT_USER_ID; }

int32_t NT_getgid() { return 0; }

const nt_passwd *NT_getpwuid(int32_t uid)
{
    if (uid != NT_USER_ID)
        return nullptr;
    return user_entry();
}

const nt_passwd *NT_getpwnam(const char *name)
{
    if (name == nullptr)
        return nullptr;
    const nt_passwd *e = user_entry();
    return crtv_stricmp(name, e->pw_name) == 0 ? e : nullptr;
}

int32_t NT_chown(const char *, int32_t, int32_t) { return 0; }

int32_t NT_validuser(const char *user, int32_t, const char *password, void **)
{
    if (user == nullptr || password == nullptr)
        return -1;
    const char *table = vlm_getenv(NT_USER_TABLE_SETTING);
    if (table == nullptr || table[0] == '\0')
        return -1;
    return plat_user_table_check(table, user, password) == PLAT_USER_OK ? 0 : -1;
}

void NT_releaseuser(void *) {}

void NT_exit_hook() {}

extern "C" VLM_API char *_sqgetuser(void)
{
    // Called for its effect: name_read means nothing until the entry has been filled.
    user_entry();
    return name_read ? user_name : nullptr;
}
