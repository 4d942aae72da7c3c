// The trusted-hosts file: which users of which client hosts may in without a password.
#include "net/srv_candidate.h"

#include "core/cfg_getenv.h"
#include "net/net_support.h"
#include "oslib/vlmos.h"
#include "platform/file_checks.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int32_t line_max = 260;

enum class hosts_verdict { trusted, refused, none };

hosts_verdict hosts_match_line(const char *line, const char *user, const char *host)
{
    // Fields are compared whole: a field longer than the line could hold never matches.
    char host_field[line_max + 2];
    char user_field[line_max + 2];
    const char *cursor = line;
    if (text_next_token(&cursor, host_field, sizeof host_field) == 0)
        return hosts_verdict::none;
    text_next_token(&cursor, user_field, sizeof user_field);
    if (host_field[0] == '-')
        return strcasecmp(host_field + 1, host) == 0 ? hosts_verdict::refused : hosts_verdict::none;
    if (std::strcmp(host_field, "+") != 0 && strcasecmp(host_field, host) != 0)
        return hosts_verdict::none;
    if (user_field[0] == '\0' || std::strcmp(user_field, "+") == 0 || strcasecmp(user_field, user) == 0)
        return hosts_verdict::trusted;
    if (user_field[0] == '-' && strcasecmp(user_field + 1, user) == 0)
        return hosts_verdict::refused;
    return hosts_verdict::none;
}

// The file's path: the setting, else the customary place under the Windows directory.
std::string trusted_hosts_path()
{
    const char *set = vlm_getenv(ASF_TRUSTED_HOSTS_SETTING);
    if (set != nullptr && *set != '\0')
        return set;
    char windir[261];
    uint32_t n = vlmOS_getwindir(windir, sizeof windir);
    if (n == 0 || n >= sizeof windir)
        return {};
    return std::string(windir) + "/system32/drivers/etc/hosts.equiv";
}

} // namespace

int32_t trusted_host_check(const char *user, const char *client_host)
{
    if (user == nullptr || client_host == nullptr)
        return 0;
    std::string path = trusted_hosts_path();
    // A file that others may change could name any host; it is not read at all.
    if (path.empty() || plat_file_owner_writes_only(path.c_str()) == 0)
        return 0;
    fstream *fs = fstream_open(path.c_str(), "r", 0);
    if (fs == nullptr)
        return 0;
    std::string host(client_host);
    while (!host.empty() && host.back() == ' ')
        host.pop_back();
    char line[line_max + 1];
    hosts_verdict v = hosts_verdict::none;
    while (v == hosts_verdict::none && fstream_read_line(fs, line, sizeof line) >= 0) {
        if (line[0] == '\0' || line[0] == '#')
            continue;
        v = hosts_match_line(line, user, host.c_str());
    }
    fstream_close(fs);
    return v == hosts_verdict::trusted ? 1 : 0;
}
