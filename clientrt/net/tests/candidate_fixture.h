// Candidate lists over the scratch directory: the resolution of an address value, with the
// hook library chosen per test and the local host name fixed.
#ifndef CLIENTRT_NET_TESTS_CANDIDATE_FIXTURE_H
#define CLIENTRT_NET_TESTS_CANDIDATE_FIXTURE_H

#include "net/srv_candidate.h"
#include "platform/resolver.h"
#include "sqlca.h"
#include "sqlrt/sqli_auth.h"
#include "srv_fixture.h"

#include <string>
#include <vector>

namespace srv_test {

// The folder of a test build of the hook library ("refuse", "legacy", "chuser", "decoy").
inline std::string hook_build(const char *variant)
{
    // The result is the path of the library file itself: "refuse" gives refuse/libtarnauth.so
    // below the test directory.
    return std::string(TARNAUTH_TEST_DIR) + "/" + variant + "/libtarnauth.so";
}

// A candidate copied into strings, so it can be compared as a whole and stays valid after the list
// is freed.
struct cand_view {
    std::string server, database, family, transport, address, user, password;
    int32_t status = 0;
};

class Candidates : public Directory {
protected:
    // The base goes first, then the two variables are removed so that values from outside cannot
    // steer the resolution.
    void SetUp() override
    {
        Directory::SetUp();
        env.unset("DBPATH");
        env.unset("VELMORTADIR");
        plat_resolver_set_hostname("dbhost");
        sqli_auth_library_override(nullptr);
        sqli_srvlookup_mark(0);
    }

    void TearDown() override
    {
        free_list();
        sqli_auth_library_override(nullptr);
        sqli_srvlookup_mark(0);
        plat_resolver_reset();
        Directory::TearDown();
    }

    // Resolves and keeps the list; the call's result.
    int32_t resolve(int32_t kind, const char *text, asf_credential login = {}, int32_t no_dbpath = 0)
    {
        // The list of an earlier call is released first, so a test may resolve several times and
        // read the latest result.
        free_list();
        ctl_ = {};
        asf_address a{kind, const_cast<char *>(text)};
        return srv_resolve(&ctl_, no_dbpath, &login, &a, &list_);
    }

    std::vector<cand_view> candidates() const
    {
        std::vector<cand_view> out;
        if (list_ == nullptr)
            return out;
        for (int32_t i = 0; i < list_->count; ++i) {
            const srv_candidate &c = list_->slots[i];
            auto s = [](const char *p) { return p != nullptr ? std::string(p) : std::string(); };
            // The family and transport fields may fill their 8 bytes without a NUL, so the length
            // is bounded. Null pointers become empty strings.
            out.push_back({s(c.server), s(c.database), std::string(c.family, strnlen(c.family, 8)),
                           std::string(c.transport, strnlen(c.transport, 8)), s(c.address), s(c.user),
                           s(c.password), c.status});
        }
        return out;
    }

    std::vector<std::string> databases() const
    {
        std::vector<std::string> out;
        for (const auto &c : candidates())
            out.push_back(c.server + ":" + c.database);
        return out;
    }

    // The pointer is reset, so TearDown can call this again after a test that freed the list or
    // never resolved.
    void free_list()
    {
        asf_srvlist_free(list_);
        list_ = nullptr;
    }

    // The credential borrows both strings, so they must outlive the resolve call.
    static asf_credential user_login(const char *user, const char *password)
    {
        return {ASF_LOGIN_USER, const_cast<char *>(user), const_cast<char *>(password), 0, 0};
    }

    asf_callctl ctl_{};
    srv_candidate_list *list_ = nullptr;
};

} // namespace srv_test

#endif
