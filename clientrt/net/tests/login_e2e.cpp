// A program on the shared runtime: the database-specification splitter and the host name
// through their exported names, and a server list whose logins go through the hook library
// of the installation while a refusing library of the same name comes first on the loader's
// search path.
#include "cfgreg.h"
#include "env_guard.h"
#include "net/asf.h"
#include "net/srv_candidate.h"
#include "platform/registry.h"
#include "platform/resolver.h"
#include "scratch_dir.h"
#include "sqliapi.h"
#include "vlmpaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using gpdbenv_fn = int32_t (*)(const char *, char *, int32_t, char *, int32_t, int32_t *, int32_t *);

// The string fields of a slot are freed before the list, because the slots are reachable only
// through `list`; freeing the list first would leave the loop reading released memory. Both calls
// pass 2 as the second argument.
void free_list(srv_candidate_list *list)
{
    for (int32_t i = 0; i < list->count; ++i) {
        srv_candidate &c = list->slots[i];
        for (void *p : {static_cast<void *>(c.server), static_cast<void *>(c.database),
                        static_cast<void *>(c.address), static_cast<void *>(c.user),
                        static_cast<void *>(c.password), static_cast<void *>(c.options.module)})
            SqlFreeMem(p, 2);
    }
    SqlFreeMem(list, 2);
}

TEST(SharedRuntime, DatabaseSpecificationThroughBothNames)
{
    // RTLD_DEFAULT searches the symbols the running process can see, so this tests the exported
    // names themselves and not just a link that succeeded.
    auto plain = reinterpret_cast<gpdbenv_fn>(dlsym(RTLD_DEFAULT, "_gpdbenv"));
    auto under = reinterpret_cast<gpdbenv_fn>(dlsym(RTLD_DEFAULT, "__gpdbenv"));
    ASSERT_NE(plain, nullptr);
    // Since `plain` is known to be non-null here, equality also proves that the second name was
    // found.
    EXPECT_EQ(plain, under);
    struct row {
        const char *spec;
        int32_t rc;
        const char *server, *database;
        int32_t path, dslash;
    } rows[] = {
        {"stores@srv1", 0, "srv1", "stores", 0, 0},
        {"@srv1", 0, "srv1", "", 0, 0},
        {"/data/stores@srv1", 0, "srv1", "/data/stores", 1, 0},
        {"//srv1/dir/stores", 0, "srv1", "/dir/stores", 1, 1},
        {"//srv1/stores", 0, "srv1", "/stores", 0, 1},
        {"//srv1", 0, "srv1", "", 0, 1},
        {"stores@", -1, "", "", 0, 0},
        {"", -1, "", "", 0, 0},
    };
    for (const row &r : rows) {
        char server[129], database[261];
        // 9 is neither 0 nor 1, so the checks below show that the call writes both flags, even in
        // the rows that return -1. The two buffers start uninitialised, so a failing call must
        // also leave empty strings in them.
        int32_t path = 9, dslash = 9;
        EXPECT_EQ(_gpdbenv(r.spec, server, sizeof server, database, sizeof database, &path, &dslash), r.rc) << r.spec;
        EXPECT_STREQ(server, r.server) << r.spec;
        EXPECT_STREQ(database, r.database) << r.spec;
        EXPECT_EQ(path, r.path) << r.spec;
        EXPECT_EQ(dslash, r.dslash) << r.spec;
    }
}

TEST(SharedRuntime, HostNameSizes)
{
    plat_resolver_set_hostname("dbhost");
    char four[4], buf[8];
    // Four bytes hold "dbh" and the terminator: a name that is too long is cut and still counts as
    // success. Only a size of 0, with no room for a terminator, gives -1.
    EXPECT_EQ(rhostname(four, sizeof four), 0);
    EXPECT_STREQ(four, "dbh");
    EXPECT_EQ(rhostname(buf, 0), -1);
    plat_resolver_reset();
}

TEST(SharedRuntime, DecoyHookOnTheSearchPathIsNeverLoaded)
{
    // The decoy is what a load by name would find.
    void *by_name = dlopen("libtarnauth.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(by_name, nullptr) << "the decoy's folder is on LD_LIBRARY_PATH";
    Dl_info info{};
    // dladdr maps the function's address back to the library file that contains it, so the folder
    // shows which of the equally named libraries the loader picked.
    ASSERT_NE(dladdr(dlsym(by_name, "sqlauthEx2"), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("/decoy/"), std::string::npos) << info.dli_fname;
    // The handle is dropped before the login, because a library that is still loaded could satisfy
    // a later load by the same name.
    dlclose(by_name);

    kit_test::scratch_dir reg("loginreg");
    kit_test::env_guard env;
    // The registry folder must point to the scratch directory before the write below, so that
    // "srv1" is stored there.
    env.set(PLAT_REGISTRY_DIR_ENV, reg.str());
    reg_server_entry e{};
    e.size = sizeof e;
    std::strcpy(e.name, "srv1");
    std::strcpy(e.host, "far");
    std::strcpy(e.service, "9");
    std::strcpy(e.protocol, "vksoctcp");
    ASSERT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0);

    asf_request req{};
    req.service = ASF_SRVLIST;
    req.u.srvlist.address = {3, const_cast<char *>("stores@srv1")};
    asf_callctl ctl{};
    ctl.timeout = -1;
    ASSERT_EQ(ASF_Call(&ctl, &req), 0) << ctl.asfcode << " (the decoy refuses every login)";
    ASSERT_NE(req.u.srvlist.list, nullptr);
    // One registered server gives one candidate, and its database is the part of "stores@srv1"
    // before the "@".
    EXPECT_EQ(req.u.srvlist.list->count, 1);
    EXPECT_STREQ(req.u.srvlist.list->slots[0].database, "stores");
    free_list(req.u.srvlist.list);
}

} // namespace
