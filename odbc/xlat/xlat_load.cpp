// Loading and unloading the translation library of a connection and its options.
//
// The wide build binds eleven entries and keeps three options (client-to-database,
// client-to-Unicode and database-to-Unicode) for as long as the code sets are known; the
// narrow build binds seven entries and one option, and keeps the library only while the
// client and database code sets differ.  A replaced option is unloaded, and an option is
// unloaded only when it was loaded, so that the library's count of loads stays right for
// the other connections of the process.
#include "xlat/xlat.h"

#include "connstr.h"
#include "core/lvx_env.h"
#include "platform/module.h"
#include "platform/process_info.h"
#include "vlmenv.h"
#include "wide_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using load_fn = int32_t (*)(uint32_t option, const char *folder);
using unload_fn = void (*)(uint32_t option);
using csnum_fn = int32_t (*)(const char *locale, const char *folder);

// The decorated names, by entry slot; the kit's libraries export them plain.
constexpr const char *entry_names[11] = {
    "_SQLDriverToDataSourceW@40", "_SQLDriverToDataSource@40", "_SQLDataSourceToDriverW@40",
    "_SQLDataSourceToDriver@40", "_OdbcUnicodeToClient@40", "_OdbcClientToUnicode@40",
    "_LoadTrans@8", "_UnLoadTrans@4", "_GetCSNum@8", "_SrcToDrvExpansion@8", "_DrvToSrcExpansion@8"};

#if defined(CLI_WIDE)
constexpr cli_xlat_entry conversion_entries[] = {CLI_XE_D2S_W, CLI_XE_D2S, CLI_XE_S2D_W,
                                                 CLI_XE_S2D, CLI_XE_U2C, CLI_XE_C2U};
#else
constexpr cli_xlat_entry conversion_entries[] = {CLI_XE_D2S, CLI_XE_S2D};
#endif
constexpr cli_xlat_entry option_entries[] = {CLI_XE_LOAD, CLI_XE_UNLOAD, CLI_XE_CSNUM, CLI_XE_S2D_EXP,
                                             CLI_XE_D2S_EXP};

// A text of the build's characters as narrow text: UTF-8 in the wide build.
std::string narrow_of(const cli_char *text)
{
#if defined(CLI_WIDE)
    std::string out;
    if (!cli_utf16_to_utf8(text, SQL_NTS, out))
        out.clear();
    return out;
#else
    return reinterpret_cast<const char *>(text);
#endif
}

// The locale name of a setting, or the runtime's configured value when it is empty.
std::string locale_name(const cli_char *setting, const char *variable)
{
    std::string name = narrow_of(setting);
    if (name.empty()) {
        if (const char *v = vlm_getenv(variable))
            name = v;
    }
    return name;
}

// VELMORTADIR's "lvx" folder, or false without VELMORTADIR.
bool code_set_folder(std::string &folder)
{
    const char *dir = vlm_getenv("VELMORTADIR");
    if (dir == nullptr || dir[0] == '\0')
        return false;
    folder = dir;
    if (folder.back() != '/')
        folder += '/';
    folder += "lvx";
    return true;
}

bool has_option_entries(const cli_xlat_state &x)
{
    for (cli_xlat_entry e : option_entries)
        if (x.entries[e] == nullptr)
            return false;
    return true;
}

void clear_entries(cli_xlat_state &x)
{
    for (void *&e : x.entries)
        e = nullptr;
}

void free_library(cli_xlat_state &x)
{
    plat_free_library(static_cast<plat_module *>(x.module));
    x.module = nullptr;
    clear_entries(x);
}

// Loads an option through the library: 0, or the number to post.
int32_t load_through(cli_xlat_state &x, int32_t option)
{
    std::string folder;
    if (!code_set_folder(folder))
        return CLI_E_XLAT_OPTION;
    auto load = reinterpret_cast<load_fn>(x.entries[CLI_XE_LOAD]);
    return load(static_cast<uint32_t>(option), folder.c_str()) != 0 ? 0 : CLI_E_XLAT_OPTION;
}

// Unloads an option slot when it was loaded.
void unload_slot(cli_xlat_state &x, int32_t slot)
{
    const uint32_t bit = 1u << slot;
    if ((x.loaded & bit) == 0)
        return;
    x.loaded &= ~bit;
    if (x.entries[CLI_XE_UNLOAD] != nullptr)
        reinterpret_cast<unload_fn>(x.entries[CLI_XE_UNLOAD])(static_cast<uint32_t>(x.options[slot]));
}

// Loads a computed option into a slot: 0 or the number to post.
int32_t load_slot(cli_xlat_state &x, int32_t slot, int32_t option)
{
    unload_slot(x, slot);
    x.options[slot] = option;
    if (int32_t e = load_through(x, option); e != 0)
        return e;
    x.loaded |= 1u << slot;
    return 0;
}

// The default library from the folder of the driver's own file: a program of elsewhere (the
// driver manager's tools) has it neither beside itself nor on its search path.
plat_module *beside_driver()
{
    char self[4096] = {};
    if (plat_module_path_of(reinterpret_cast<const void *>(&cli_xlat_unload), self, sizeof self) == 0)
        return nullptr;
    std::string dir = self;
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    dir.resize(slash + 1);
    return plat_load_library((dir + "liblangxlat.so").c_str());
}

// The module and its entries: 0, or 11048 with nothing loaded.
int32_t open_library(cli_dbc *dbc)
{
    cli_xlat_state &x = dbc->xlat;
    if (dbc->translate_lib[0] == 0)
        cli_text_set_ascii(dbc->translate_lib, CLI_PATH_WIDTH, "langxlat.dll");
    const std::string path = narrow_of(dbc->translate_lib);
    auto *mod = path.empty() ? nullptr : plat_load_library(path.c_str());
    if (mod == nullptr && path == "langxlat.dll")
        mod = beside_driver();
    if (mod == nullptr)
        return CLI_E_XLAT_LOAD;
    x.module = mod;
    for (size_t i = 0; i < 11; ++i) {
#if !defined(CLI_WIDE)
        if (i == CLI_XE_D2S_W || i == CLI_XE_S2D_W || i == CLI_XE_U2C || i == CLI_XE_C2U)
            continue;
#endif
        char plain[32];
        x.entries[i] = plat_get_proc_address(mod, cli_xlat_plain_name(entry_names[i], plain, sizeof plain));
    }
    for (cli_xlat_entry e : conversion_entries) {
        if (x.entries[e] == nullptr) {
            free_library(x);
            return CLI_E_XLAT_LOAD;
        }
    }
    return 0;
}

int32_t code_set_of(cli_xlat_state &x, const std::string &name, const std::string &folder)
{
    auto csnum = reinterpret_cast<csnum_fn>(x.entries[CLI_XE_CSNUM]);
    return csnum(name.c_str(), folder.c_str()) & 0xFFFF;
}

int32_t make_option(int32_t high, int32_t low)
{
    return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF));
}

SQLRETURN fail(cli_dbc *dbc, int32_t number, int32_t *warn)
{
    cli_xlat_unload(dbc, warn);
    return cli_post_error(&dbc->h, number, warn);
}

} // namespace

SQLRETURN cli_xlat_option(cli_dbc *dbc, int32_t option, int32_t *warn)
{
    cli_xlat_state &x = dbc->xlat;
    if (x.module != nullptr)
        unload_slot(x, CLI_XO_CLIENT_DB);
    x.options[CLI_XO_CLIENT_DB] = option;
    x.chosen = option;
    if (x.module == nullptr || x.entries[CLI_XE_LOAD] == nullptr || option == 0)
        return CLI_OK;
    if (load_through(x, option) != 0) {
        x.options[CLI_XO_CLIENT_DB] = 0;
        x.chosen = 0;
        return cli_post_error(&dbc->h, CLI_E_XLAT_OPTION, warn);
    }
    x.loaded |= 1u << CLI_XO_CLIENT_DB;
    return CLI_OK;
}

SQLRETURN cli_xlat_unload(cli_dbc *dbc, int32_t *)
{
    cli_xlat_state &x = dbc->xlat;
    if (x.module == nullptr)
        return CLI_OK;
    unload_slot(x, CLI_XO_CLIENT_DB);
    unload_slot(x, CLI_XO_CLIENT_UNI);
    unload_slot(x, CLI_XO_DB_UNI);
    x.options[CLI_XO_CLIENT_UNI] = 0;
    x.options[CLI_XO_DB_UNI] = 0;
    x.same_codeset = 0;
    free_library(x);
    return CLI_OK;
}

SQLRETURN cli_xlat_load(cli_dbc *dbc, int32_t *out_client_cs, int32_t *out_db_cs, int32_t numbers_only,
                        int32_t *warn)
{
    cli_xlat_state &x = dbc->xlat;
    if (dbc->conninfo != nullptr && dbc->conninfo->client_lvx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(dbc->conninfo->client_lvx));
    *out_client_cs = CLI_CS_NONE;
    *out_db_cs = CLI_CS_NONE;
    // A library loaded before goes first, whatever its code sets were: a second load of the
    // module would leave the first one's reference and options behind.
    cli_xlat_unload(dbc, warn);

    // The option the application chose; one computed from the code sets of an earlier load
    // is not carried into this one, whose locales may differ.
    int32_t option = x.chosen;
    cli_connattrs &s = dbc->settings;
    if (s.translation_dll[0] != 0) {
        CLI_SET(dbc->translate_lib, s.translation_dll, SQL_NTS);
        option = 0;
        if (s.translation_option[0] != 0) {
            const std::string text = narrow_of(s.translation_option);
            char *end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 0);   // as "%li" reads it
            option = end != text.c_str() ? static_cast<int32_t>(v) : 0;
        }
        s.translation_dll[0] = 0;
        s.translation_option[0] = 0;
    }
    x.options[CLI_XO_CLIENT_DB] = option;
    x.chosen = option;

    if (int32_t e = open_library(dbc); e != 0)
        return cli_post_error(&dbc->h, e, warn);
    if (!has_option_entries(x))
        return CLI_OK;   // the library converts without options
    if (option != 0) {
        if (load_through(x, option) != 0) {
            x.options[CLI_XO_CLIENT_DB] = 0;
            x.chosen = 0;
            return fail(dbc, CLI_E_XLAT_LOAD, warn);
        }
        x.loaded |= 1u << CLI_XO_CLIENT_DB;
    }
    std::string folder;
    if (!code_set_folder(folder))
        return fail(dbc, CLI_E_XLAT_LOAD, warn);
    const int32_t client = code_set_of(x, locale_name(s.client_locale, "CLIENT_LOCALE"), folder);
    const int32_t db = code_set_of(x, locale_name(s.db_locale, "DB_LOCALE"), folder);
    *out_client_cs = client;
    *out_db_cs = db;
    x.same_codeset = client == db ? 1 : 0;

#if defined(CLI_WIDE)
    if (numbers_only != 0) {
        cli_xlat_unload(dbc, warn);
        return CLI_OK;
    }
    if (client != db && load_slot(x, CLI_XO_CLIENT_DB, make_option(client, db)) != 0)
        return fail(dbc, CLI_E_XLAT_LOAD, warn);
    if (load_slot(x, CLI_XO_CLIENT_UNI, make_option(client, CLI_CS_UNICODE)) != 0)
        return fail(dbc, CLI_E_XLAT_LOAD, warn);
    if (client != db) {
        if (load_slot(x, CLI_XO_DB_UNI, make_option(db, CLI_CS_UNICODE)) != 0)
            return fail(dbc, CLI_E_XLAT_LOAD, warn);
    } else {
        // The same option serves both; it is loaded (and unloaded) once.
        x.options[CLI_XO_DB_UNI] = x.options[CLI_XO_CLIENT_UNI];
    }
    return CLI_OK;
#else
    if (client == CLI_CS_NONE || db == CLI_CS_NONE)
        return fail(dbc, CLI_E_XLAT_LOAD, warn);
    if (client == db || numbers_only != 0) {
        // No translation is needed, or only the numbers were asked.
        cli_xlat_unload(dbc, warn);
        return CLI_OK;
    }
    if (load_slot(x, CLI_XO_CLIENT_DB, make_option(client, db)) != 0) {
        x.options[CLI_XO_CLIENT_DB] = 0;
        return fail(dbc, CLI_E_XLAT_LOAD, warn);
    }
    return CLI_OK;
#endif
}
