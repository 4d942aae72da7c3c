// The client locale of a block of catalog tests, put back afterwards.
#ifndef ODBC_TESTS_CAT_LOCALE_H
#define ODBC_TESTS_CAT_LOCALE_H

#include "core/lvx_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Points the client library at the build directory and at one locale for as long as the object
// lives. Both ends unload the library after changing the environment, since values read earlier
// could otherwise stay in use.
struct client_locale {
    explicit client_locale(const char *name)
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        EXPECT_NE(build, nullptr);
        if (const char *d = std::getenv("VELMORTADIR"); d != nullptr)
            saved = d, had = true;
        setenv("VELMORTADIR", build != nullptr ? build : "", 1);
        setenv("CLIENT_LOCALE", name, 1);
        setenv("DB_LOCALE", name, 1);
        lvx_unload_all();
        EXPECT_EQ(lvx_init(), 0) << name;
    }
    ~client_locale()
    {
        unsetenv("CLIENT_LOCALE");
        unsetenv("DB_LOCALE");
        if (had)
            setenv("VELMORTADIR", saved.c_str(), 1);
        else
            unsetenv("VELMORTADIR");
        lvx_unload_all();
    }
    std::string saved;
    // Tells a VELMORTADIR that was set but empty from one that was not set.
    bool had = false;
};

#endif
