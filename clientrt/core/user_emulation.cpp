// The emulated user entry.  Its name is the name of the account the process runs under.
#include "core/user_emulation.h"

#include "platform/process_info.h"

#include <cstring>
#include <mutex>

namespace {

char user_name[261];
char empty_text[1];
char full_name[] = "Velmorta User";
nt_passwd entry;
std::once_flag filled;

void fill_entry()
{
    uint32_t n = plat_user_name(user_name, sizeof user_name);
    if (n == 0 || n >= sizeof user_name)
        std::strcpy(user_name, "Velmorta");
    entry.pw_name = user_name;
    entry.pw_passwd = empty_text;
    entry.pw_uid = static_cast<int16_t>(NT_USER_ID);
    entry.pw_gid = 0;
    entry.pw_zero = 0;
    entry.pw_comment = empty_text;
    entry.pw_gecos = full_name;
    entry.pw_dir = empty_text;
    entry.pw_shell = empty_text;
}

} // namespace

int32_t NT_getuid() { return NT_USER_ID; }

int32_t NT_getgid() { return 0; }

const nt_passwd *NT_getpwuid(int32_t uid)
{
    if (uid != NT_USER_ID)
        return nullptr;
    std::call_once(filled, fill_entry);
    return &entry;
}
