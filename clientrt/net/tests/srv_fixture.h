// The server directory's tests: a started runtime over a scratch registry, with server
// entries and host logins written through the registry library, and settings put into the
// program's record or stored for the user.
#ifndef CLIENTRT_NET_TESTS_SRV_FIXTURE_H
#define CLIENTRT_NET_TESTS_SRV_FIXTURE_H

#include "cfgreg.h"
#include "core/tests/rt_fixture.h"
#include "env_guard.h"
#include "inetlogin.h"
#include "net/srvdir.h"
#include "platform/registry.h"
#include "scratch_dir.h"
#include "vlmenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace srv_test {

// Settings a test may set; each test starts and ends with none of them.
inline const char *const touched[] = {
    "VELMORTASERVER", "VELMORTASQLHOSTS", "VLM_SESSION_MUX", "WIN32HOST", "WIN32USER", "WIN32PASS",
    "WIN32ASKPASSATCONNECT", "WIN32SERVICE", "WIN32PROTOCOL", "WIN32OPTIONS",
};

inline reg_server_entry reg_server(const std::string &name, const std::string &host, const std::string &service,
                                   const std::string &protocol, const std::string &options = "")
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
    std::strncpy(e.host, host.c_str(), sizeof e.host - 1);
    std::strncpy(e.service, service.c_str(), sizeof e.service - 1);
    std::strncpy(e.protocol, protocol.c_str(), sizeof e.protocol - 1);
    std::strncpy(e.options, options.c_str(), sizeof e.options - 1);
    return e;
}

class Directory : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        for (const char *n : touched)
            env.unset(n);
        dir_ = std::make_unique<kit_test::scratch_dir>("srvdir");
        env.set(PLAT_REGISTRY_DIR_ENV, dir_->str());
        std::memset(fninetlogin(), 0, sizeof(inetlogin));
        rt_test::Runtime::SetUp();
    }

    void TearDown() override
    {
        srv_set_draw_ops(nullptr);
        rt_test::Runtime::TearDown();
        std::memset(fninetlogin(), 0, sizeof(inetlogin));
        env.restore();
        dir_.reset();
    }

    static void add_server(const std::string &name, const std::string &host, const std::string &service,
                           const std::string &protocol, const std::string &options = "")
    {
        reg_server_entry e = reg_server(name, host, service, protocol, options);
        ASSERT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0) << name;
    }

    static void add_login(const std::string &host, const std::string &user, const std::string &password,
                          const std::string &ask = "")
    {
        reg_netrc_entry e{};
        e.size = sizeof e;
        std::strncpy(e.host, host.c_str(), sizeof e.host - 1);
        std::strncpy(e.user, user.c_str(), sizeof e.user - 1);
        std::strncpy(e.password, password.c_str(), sizeof e.password - 1);
        std::strncpy(e.ask, ask.c_str(), sizeof e.ask - 1);
        ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &e), 0) << host;
    }

    // A setting in the program's record (the configuration table's first source).
    static void put(const std::string &name, const std::string &value)
    {
        static std::vector<std::unique_ptr<std::string>> kept;   // vlm_putenv may keep the text
        kept.push_back(std::make_unique<std::string>(name + "=" + value));
        ASSERT_EQ(vlm_putenv(kept.back()->c_str()), 0) << name;
    }

    // A setting stored in the environment of a root.
    static void store(plat_hkey root, const char *name, const std::string &value)
    {
        plat_hkey k = nullptr;
        ASSERT_EQ(plat_reg_create_key(root, CFGREG_ENVIRONMENT_KEY, &k), 0);
        ASSERT_EQ(plat_reg_set_value(k, name, PLAT_REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1)), 0);
        plat_reg_close_key(k);
    }

    // Lists the members of a group entry written before: the registry library reads member
    // lists but has no call that writes one, so the list goes into the hive directly.
    static void set_members(const std::string &group, const std::vector<std::string> &names)
    {
        plat_hkey k = nullptr;
        ASSERT_EQ(plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, CFGREG_SERVERS_KEY "\\Standard", &k), 0);
        uint32_t type = 0, size = 0;
        ASSERT_EQ(plat_reg_query_value(k, group.c_str(), &type, nullptr, &size), 0);
        std::string data(size, '\0');
        ASSERT_EQ(plat_reg_query_value(k, group.c_str(), &type, data.data(), &size), 0);
        data.pop_back();
        for (const auto &n : names)
            data += "member=" + n + std::string(1, '\0');
        data += '\0';
        ASSERT_EQ(plat_reg_set_value(k, group.c_str(), PLAT_REG_MULTI_SZ, data.data(),
                                     static_cast<uint32_t>(data.size())),
                  0);
        plat_reg_close_key(k);
    }

    std::string user_hive() const { return dir_->str() + "/" PLAT_REGISTRY_USER_FILE; }

    std::unique_ptr<kit_test::scratch_dir> dir_;
    kit_test::env_guard env;
};

} // namespace srv_test

#endif
