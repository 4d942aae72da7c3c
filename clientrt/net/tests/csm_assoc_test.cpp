// The communication-support configuration in the association layer: a listen on an entry
// that names a module loads it (a broken one fails the listen with its number), the
// configuration stays once loaded, and the shutdown ends every initialised module once.
#include "asf_svc_fixture.h"
#include "csm_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace asf_svc_test;

class CsmAssoc : public Services {
protected:
    struct listened {
        int32_t rc;
        asf_callctl ctl;
        asf_assoc *listener;
    };
    // A listen on the entry "modular", whose options name the module T.
    listened listen_modular()
    {
        add_server("modular", "127.0.0.1", "0", "vxsoctcp", "csm=(T)");
        listened out{0, ctl_for(nullptr), nullptr};
        asf_request r = req_for(ASF_LISTEN);
        char text[] = "@modular";
        r.u.listen.kind = 0;
        r.u.listen.status = listen_status;
        r.u.listen.address = {3, text};
        r.u.listen.count = -1;
        r.u.listen.word = -1;
        out.rc = ASF_Call(&out.ctl, &r);
        out.listener = r.u.listen.listener;
        return out;
    }

    csm_test::config_dir modules;
};

TEST_F(CsmAssoc, ListenOnAModuleEntryLoadsTheConfiguration)
{
    const std::string path = modules.str() + "/concsm.cfg";
    env.set("VELMORTACONCSMCFG", path);
    struct row {
        const char *what;
        const char *text;   // null: no file
        int32_t oserr;
        std::string errstr;
        int32_t loaded;
    } rows[] = {
        {"a broken file", "T   # a name alone\n", CSM_E_UNDEFINED, "", 0},
        {"no file", nullptr, CSM_E_OPEN, path, 0},
        // Loaded, the listen goes on; its modules load when a connection needs them.
        {"a good file", "T(\"/opt/csm/t.so\")\n", 0, "", 1},
        {"loaded before: not read again", nullptr, 0, "", 1},
    };
    for (const row &r : rows) {
        std::filesystem::remove(path);
        if (r.text != nullptr)
            modules.write("concsm.cfg", r.text);
        listened o = listen_modular();
        EXPECT_EQ(o.rc, r.oserr == 0 ? 0 : -1) << r.what;
        EXPECT_EQ(o.ctl.asfcode, r.oserr == 0 ? 0 : ASF_FAILED) << r.what;
        EXPECT_EQ(o.ctl.oserr, r.oserr) << r.what;
        EXPECT_EQ(std::string(o.ctl.errstr), r.errstr) << r.what;
        EXPECT_EQ(csm_config_loaded(), r.loaded) << r.what;
        if (o.listener != nullptr)
            abort_assoc(o.listener);
    }
}

TEST_F(CsmAssoc, ShutdownEndsTheLoadedModulesOnce)
{
    env.set("VELMORTACONCSMCFG",
            modules.write("concsm.cfg", std::string("T(\"") + KITCSM_TEST_MODULE + "\")\nV(\"" + KITCSM_TEST_MODULE +
                                        "\", \"version=100\")\n"));
    asf_callctl c = ctl_for(nullptr);
    ASSERT_EQ(csm_config_ensure(&c), 0) << c.asfcode;
    ASSERT_EQ(csm_config_ensure(&c), 0);   // loaded: nothing more
    csm_error err{};
    ASSERT_EQ(csm_module_load(csm_entry_find(csm_config_list(), "T"), &err), 0) << err.code;
    ASSERT_EQ(csm_module_load(csm_entry_find(csm_config_list(), "V"), &err), -1);
    csm_test::counts before = csm_test::module_counts();

    asf_callctl s = ctl_for(nullptr, -1);
    asf_request r = req_for(ASF_SHUTDOWN);
    ASSERT_EQ(ASF_Call(&s, &r), 0) << s.asfcode;
    EXPECT_EQ(csm_config_loaded(), 0);
    EXPECT_EQ(asf_global_get(), nullptr);
    EXPECT_EQ(csm_test::module_counts().terminates, before.terminates + 1);

    // Without the process block nothing is loaded or unloaded.
    c = ctl_for(nullptr);
    EXPECT_EQ(csm_config_ensure(&c), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOTINIT);
    EXPECT_EQ(csm_config_unload(nullptr), 0);
    init_layer();
    ASSERT_EQ(ASF_Call(&s, &r), 0);
    EXPECT_EQ(csm_test::module_counts().terminates, before.terminates + 1);
    init_layer();
}

} // namespace
