// The installer's setup entry point: adding, configuring and removing data sources of this
// driver.  Without an owner window the attribute list is all there is (the silent path);
// with one, the setup sheet shows the settings and writes them when applied.
#include "dsn.h"
#include "setup_sheet.h"

#include <odbcinst.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr BOOL no = 0;
constexpr WORD request_add = ODBC_ADD_DSN;
constexpr WORD request_configure = ODBC_CONFIG_DSN;
constexpr WORD request_remove = ODBC_REMOVE_DSN;

// The attribute list (pairs each ended by NUL, the list by an empty pair) as one string with
// ";" between the pairs, at most CLI_CONNSTR_MAX characters.
cli_char *joined_list(const cli_char *list)
{
    auto *out = static_cast<cli_char *>(std::calloc(CLI_CONNSTR_MAX + 1, sizeof(cli_char)));
    if (out == nullptr || list == nullptr)
        return out;
    int32_t n = 0;
    for (const cli_char *p = list; *p != 0 && n < CLI_CONNSTR_MAX;) {
        while (*p != 0 && n < CLI_CONNSTR_MAX)
            out[n++] = *p++;
        ++p;
        if (*p != 0 && n < CLI_CONNSTR_MAX)
            out[n++] = ';';
    }
    out[n] = 0;
    return out;
}

BOOL config_dsn(HWND owner, WORD request, const cli_char *driver, const cli_char *attributes)
{
    if (request != request_add && request != request_configure && request != request_remove)
        return no;
    cli_char *text = joined_list(attributes);
    if (text == nullptr)
        return no;
    cli_char name[CLI_CONNSTR_MAX + 1];
    cli_connstr_find(nullptr, text, SQL_NTS, "DSN", 3, name);
    BOOL result = no;
    if (request == request_remove) {
        if (name[0] != 0)
            result = SQLRemoveDSNFromIni(cli_text_narrow(name).c_str());
        std::free(text);
        return result;
    }
    auto *s = static_cast<cli_connattrs *>(std::calloc(1, sizeof(cli_connattrs)));
    if (s == nullptr) {
        std::free(text);
        return no;
    }
    if (name[0] != 0)
        cli_dsn_read(nullptr, s, name, SQL_NTS);
    cli_connstr_parse(nullptr, s, text, SQL_NTS, nullptr);
    if (request == request_add) {
        s->optimize_autocommit = 1;
        s->fetch_buffer_size = 4096;
    }
    if (owner == nullptr) {
        CLI_SET(s->dsn, name, SQL_NTS);
        if (s->dsn[0] != 0 && s->database[0] != 0 && s->server[0] != 0 && s->host[0] != 0 && s->service[0] != 0 &&
            s->protocol[0] != 0) {
            const std::string section = cli_text_narrow(s->dsn);
            const std::string drv = cli_text_narrow(driver);
            result = SQLWriteDSNToIni(section.c_str(), drv.c_str());
            if (result)
                cli_dsn_write(s, s->dsn);
        }
    }
    if (owner != nullptr) {
        cli_sheetparam param{};
        param.driver = driver;
        param.settings = s;
        param.adding = request == request_add ? 1 : 0;
        param.name_field = 1;
        CLI_SET(s->dsn, name, SQL_NTS);
        if (param.adding == 0)
            CLI_SET(param.old_dsn, name, SQL_NTS);
        else if (name[0] != 0)
            param.renamed = 1;   // a data source to be made under the name given
        const auto token = static_cast<plat_hwnd>(reinterpret_cast<uintptr_t>(owner));
        result = cli_setup_sheet(plat_ui_is_visible(token) != 0 ? token : 0, &param) == 1 ? 1 : 0;
    }
    std::memset(s->pwd, 0, sizeof s->pwd);
    std::free(s);
    std::free(text);
    return result;
}

} // namespace

#if defined(CLI_WIDE)
CLI_API BOOL INSTAPI ConfigDSNW(HWND owner, WORD request, LPCWSTR driver, LPCWSTR attributes)
{
    return config_dsn(owner, request, reinterpret_cast<const cli_char *>(driver),
                      reinterpret_cast<const cli_char *>(attributes));
}
#else
CLI_API BOOL INSTAPI ConfigDSN(HWND owner, WORD request, LPCSTR driver, LPCSTR attributes)
{
    return config_dsn(owner, request, reinterpret_cast<const cli_char *>(driver),
                      reinterpret_cast<const cli_char *>(attributes));
}
#endif
