// A connection handle of the build under test with the translation settings a case gives,
// and the recording translation library of the binding's tests.
#ifndef ODBC_TESTS_XLAT_CONN_H
#define ODBC_TESTS_XLAT_CONN_H

#include "dsn.h"
#include "env_guard.h"
#include "xlat/xlat.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace xlat_test {

// The recorder's build of a variant ("" every entry, "convonly", "noconv").
inline std::string recorder_path(const std::string &variant)
{
    return std::string(XLAT_TEST_MODULES) + "/xlat_rec" + (variant.empty() ? "" : "_" + variant) +
           "/liblangxlat.so";
}

// The recorder's own entries, through the module the binding loaded.
struct recorder {
    void *module = nullptr;
    explicit recorder(const std::string &variant) { module = dlopen(recorder_path(variant).c_str(), RTLD_NOW); }
    ~recorder()
    {
        if (module != nullptr)
            dlclose(module);
    }
    std::string calls() const
    {
        auto fn = reinterpret_cast<const char *(*)()>(dlsym(module, "xrec_calls"));
        return fn != nullptr ? fn() : "?";
    }
    void reset() const
    {
        if (auto fn = reinterpret_cast<void (*)()>(dlsym(module, "xrec_reset")))
            fn();
    }
    void fail_with(const char *text) const
    {
        if (auto fn = reinterpret_cast<void (*)(const char *)>(dlsym(module, "xrec_fail_with")))
            fn(text);
    }
};

// A connection of its own environment, with the build tree as VELMORTADIR while it lives.
struct connection {
    kit_test::env_guard vars;
    SQLHANDLE env = nullptr;
    SQLHANDLE handle = nullptr;
    cli_dbc *dbc = nullptr;
    int32_t warn = 0;
    int32_t client_cs = 0, db_cs = 0;

    // set_env false: the caller has set VELMORTADIR (threads must not set the environment).
    explicit connection(bool set_env = true)
    {
        if (set_env)
            vars.set("VELMORTADIR", XLAT_BUILD_DIR);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &handle), SQL_SUCCESS);
        dbc = static_cast<cli_dbc *>(handle);
    }
    ~connection()
    {
        cli_xlat_unload(dbc, &warn);
        SQLFreeHandle(SQL_HANDLE_DBC, handle);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    void settings(const std::string &library, const char *client, const char *db, const char *option = "")
    {
        CLI_SET_NARROW(dbc->settings.translation_dll, library.c_str());
        CLI_SET_NARROW(dbc->settings.translation_option, option);
        CLI_SET_NARROW(dbc->settings.client_locale, client);
        CLI_SET_NARROW(dbc->settings.db_locale, db);
    }
    // The settings, then the binding's load.
    SQLRETURN load(const std::string &library, const char *client, const char *db, const char *option = "")
    {
        settings(library, client, db, option);
        return cli_xlat_load(dbc, &client_cs, &db_cs, 0, &warn);
    }
    // The native number of the record posted last.
    int32_t newest() const
    {
        const cli_diagrec *r = cli_diag_newest(&dbc->h);
        return r != nullptr ? r->native : 0;
    }
    // The native numbers of the connection's records.
    std::vector<int32_t> natives() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 1; cli_diagrec *r = cli_diag_find(&dbc->h, i); ++i)
            out.push_back(r->native);
        return out;
    }
};

} // namespace xlat_test

#endif
