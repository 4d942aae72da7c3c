// The settings editor as its tests drive it: a scratch registry, a recording double of the
// registry calls (each call noted, then passed to cfgreg unless a result is set for it), the
// editor's resource library, and the scripted face (the windowing tests' fixture).
#ifndef NTLINKSET_TESTS_LINKSET_FIXTURE_H
#define NTLINKSET_TESTS_LINKSET_FIXTURE_H

#include "linkset_shell.h"
#include "linkset_state.h"

#include "platform/registry.h"
#include "platform/ui.h"

#include "env_guard.h"
#include "scratch_dir.h"
#include "server_entry.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace linkset_test {

// One record is shared by the recording calls and the tests. The calls append to the list in the
// order they are made; a test puts an entry's name in a map to have its write or delete answered
// with that result. SetUp replaces the whole record, so neither notes nor set results pass from
// one test to the next.
struct recorder {
    std::vector<std::string> calls;
    // Results of server writes by entry name, given instead of writing.
    std::map<std::string, int32_t> server_write_results;
    // Results of server deletes by entry name, given instead of deleting.
    std::map<std::string, int32_t> server_delete_results;
};

// The lambdas of recording_calls capture nothing, so they reach the record through this function.
// It is created at the first use.
inline recorder &rec()
{
    static recorder r;
    return r;
}

// A root other than the current user's is noted as LM.
inline std::string root_name(plat_hkey root) { return root == PLAT_HKEY_CURRENT_USER ? "CU" : "LM"; }

inline void note(const std::string &call) { rec().calls.push_back(call); }

// Each noted call is written down before it is passed on, so it is in the list even if cfgreg then
// refuses it. The texts are what tests search for: reading DBPATH for the user is noted as
// "get_env CU DBPATH".
inline linkset::registry_calls recording_calls()
{
    linkset::registry_calls c{};
    c.get_env = [](plat_hkey root, const char *name, char *buf, uint32_t *size) {
        note("get_env " + root_name(root) + " " + name);
        return VelmRegGetEnv(root, name, buf, size);
    };
    c.env = [](plat_hkey root, int32_t op, void **block, cfgreg_realloc_fn fn) {
        note("env " + root_name(root) + " " + std::to_string(op));
        return VelmRegEnv(root, op, block, fn);
    };
    c.set_env = [](plat_hkey root, const char *text, int32_t form) {
        note("set_env " + root_name(root) + " " + text);
        return VelmRegSetEnv(root, text, form);
    };
    c.sqlhosts_enum = [](const char *machine, int32_t set, char *buf, uint32_t *size, int32_t *count) {
        note("sqlhosts_enum set " + std::to_string(set));
        return VelmRegSqlHostsEnum(machine, set, buf, size, count);
    };
    c.sqlhosts = [](const char *machine, int32_t op, int32_t set, int32_t form, reg_server_entry *e) {
        note("sqlhosts " + std::to_string(op) + " set " + std::to_string(set) + " " + e->name);
        // A result set for this name is returned at once: the call is noted, but nothing reaches
        // the registry. Names without one go on to cfgreg.
        if (op == CFGREG_OP_WRITE)
            if (auto it = rec().server_write_results.find(e->name); it != rec().server_write_results.end())
                return it->second;
        if (op == CFGREG_OP_DELETE)
            if (auto it = rec().server_delete_results.find(e->name); it != rec().server_delete_results.end())
                return it->second;
        return VelmRegSqlHostsEx2(machine, op, set, form, e);
    };
    c.netrc_enum = [](char *buf, uint32_t *size, int32_t *count) {
        note("netrc_enum");
        return VelmRegNetrcEnum(buf, size, count);
    };
    c.netrc = [](int32_t op, reg_netrc_entry *e) {
        note("netrc " + std::to_string(op) + " " + e->host);
        return VelmRegNetrcEx(op, e);
    };
    c.protocol_enum = [](int32_t op, char *buf, uint32_t *size, int32_t *count) {
        // The count is read only for a write, where the caller supplies it; for other operations
        // it may not hold a value yet.
        note("protocols " + std::to_string(op) + (op == CFGREG_OP_WRITE ? " count " + std::to_string(*count) : ""));
        return VelmRegProtocolEnum(op, buf, size, count);
    };
    // Passed on without a note, so a test will not find this question among the calls.
    c.machine_writable = [](plat_hkey root) { return plat_reg_hive_writable(root); };
    return c;
}

// The calls noted that begin with `prefix`.
inline std::vector<std::string> calls_of(const std::string &prefix)
{
    // Compares the start of the text only, so "sqlhosts" also finds the notes of sqlhosts_enum; a
    // caller adds the operation to be more exact.
    std::vector<std::string> out;
    for (const auto &c : rec().calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

class LinksetEditor : public ui_test::Script {
protected:
    void SetUp() override
    {
        // Comes before anything that uses the registry, so that no call of a test reaches the real
        // one of the user.
        env_.set(PLAT_REGISTRY_DIR_ENV, dir_.str());
        rec() = recorder{};
        s_.calls = recording_calls();
        s_.texts = plat_ui_load_resources("linksetres");
        ASSERT_NE(s_.texts, nullptr) << "liblinksetres.so is built beside the tests";
    }
    // play() installs a script for the boxes a test expects; an empty one fails the run at
    // any box.

    // Entries and values put into the registry through cfgreg itself.
    static void put_server(const char *name, const char *host, int32_t set = CFGREG_SET_STANDARD)
    {
        // An ASSERT in these helpers ends the helper and not the test, which goes on with the
        // entry not stored.
        ASSERT_EQ(kit_test::write_server_entry(name, host, "9088", "vksoctcp", "", set), 0);
    }
    // The entry is written just as given, so a test can store a combination the editor itself
    // would not keep, such as a password for a host that asks.
    static void put_host(const char *host, const char *user, const char *password, const char *ask)
    {
        reg_netrc_entry e{};
        e.size = sizeof e;
        std::strcpy(e.host, host);
        std::strcpy(e.user, user);
        std::strcpy(e.password, password);
        std::strcpy(e.ask, ask);
        ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &e), 0);
    }
    static void put_value(plat_hkey root, const std::string &assignment)
    {
        ASSERT_EQ(VelmRegSetEnv(root, assignment.c_str(), 1), 0);
    }
    static std::string value_of(plat_hkey root, const char *name)
    {
        char buf[512] = {};
        uint32_t size = sizeof buf;
        const int32_t rc = VelmRegGetEnv(root, name, buf, &size);
        // A failure gives the result code in brackets, as "(5)" for 5, so a comparison with the
        // expected value fails and shows the code.
        return rc == 0 ? std::string(buf) : "(" + std::to_string(rc) + ")";
    }
    static reg_netrc_entry host_of(const char *host)
    {
        reg_netrc_entry e{};
        e.size = sizeof e;
        std::strcpy(e.host, host);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. When the
        // read fails the entry is still returned, so a test's further checks may fail as well.
        EXPECT_EQ(VelmRegNetrcEx(CFGREG_OP_READ, &e), 0) << host;
        return e;
    }
    std::string hive(plat_hkey root) const
    {
        // Reads the registry's file directly, past cfgreg, to show what is really stored. A file
        // that does not exist gives an empty text.
        std::ifstream in(dir_.str() + "/" + (root == PLAT_HKEY_CURRENT_USER ? PLAT_REGISTRY_USER_FILE
                                                                              : PLAT_REGISTRY_MACHINE_FILE));
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string machine_hive_path() const { return dir_.str() + "/" PLAT_REGISTRY_MACHINE_FILE; }

    // Members are destroyed in reverse order, so the state and the environment guard go before the
    // directory that the environment points into.
    kit_test::scratch_dir dir_{"linkset"};
    kit_test::env_guard env_;
    linkset::state s_;
};

} // namespace linkset_test

#endif
