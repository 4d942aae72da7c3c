// The open's attempt loop through ASF_Call with a scripted candidate list, connect layer,
// clock and sleep: the time limit and its slices, the retry decisions, placeholders, the
// login rules, the records kept, and the failures that leave nothing behind.
#include "asf_svc_fixture.h"
#include "csm_fixture.h"
#include "oslib/crt_vector.h"

#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace asf_svc_test;

struct cand_plan {
    const char *server;
    int32_t status = 0;         // not 0: a placeholder
    const char *module = nullptr;
    int32_t login_kind = ASF_LOGIN_USER;
    uint8_t mux = 0;
    const char *transport = "soctcp";
};

// One scripted answer of the connect layer: asfcode (0 accepts) and oserr.
struct step {
    int32_t code;
    int32_t oserr = 0;
};

struct seen {
    std::string server;
    int32_t login_kind;
    bool password;
    int32_t timeout;
    int32_t at;
    uint8_t mux;
};

struct script {
    std::vector<cand_plan> cands;
    bool no_list = false;
    std::vector<step> steps;   // by attempt; past the end: accept
    std::vector<seen> attempts;
    std::vector<int32_t> sleeps;
    int32_t closes = 0;
    int32_t now = 5000;
    int32_t clock_fails_at = -1;   // the reading that fails
    int32_t clock_back_at = -1;    // the reading that runs back
    int32_t readings = 0;
    bool status_item = true;
    const char *family = "vx";
};

script the;

int32_t f_clock(int32_t *s)
{
    int32_t n = the.readings++;
    if (n == the.clock_fails_at)
        return -1;
    *s = n == the.clock_back_at ? the.now - 100 : the.now;
    return 0;
}

void f_sleep(int32_t s)
{
    the.sleeps.push_back(s);
    the.now += s;
}

int32_t f_connect(asf_callctl *ctl, const asfc_target *t, asf_open_params *open,
                  const asf_clientinfo *, asf_clientinfo *, asf_assoc *)
{
    the.attempts.push_back({t->server != nullptr ? t->server : "", t->login_kind,
                            t->password != nullptr, ctl->timeout, the.now, t->options.mux});
    size_t i = the.attempts.size() - 1;
    step s = i < the.steps.size() ? the.steps[i] : step{0};
    std::strncpy(open->server_family, the.family, ASF_NAME_SIZE);
    if (s.code == 0 || s.code == ASF_REFUSED) {
        asf_conninfo_free(open->peer_conninfo);
        open->peer_conninfo = asf_conninfo_new();
        asf_connitem_free(open->reply_connitem);
        open->reply_connitem = the.status_item ? asf_connitem_new(ASFC_ITEM_STATUS) : nullptr;
    }
    ctl->asfcode = s.code;
    ctl->oserr = s.oserr;
    return s.code == 0 ? 0 : -1;
}

int32_t f_finish(asf_callctl *ctl, asf_connitem **, evlist **, asf_clientinfo *, asf_open_params *)
{
    return asf_fail(ctl, ASF_E_NOTINIT);
}

int32_t f_close(asf_callctl *ctl, int32_t, const asfc_close_params *)
{
    ++the.closes;
    ctl->asfcode = 0;
    return 0;
}

int32_t f_resolve(asf_callctl *ctl, int32_t, const asf_credential *, const asf_address *,
                  srv_candidate_list **out)
{
    *out = nullptr;
    ctl->asfcode = 0;
    if (the.no_list)
        return 0;
    auto *list = static_cast<srv_candidate_list *>(crtv_zalloc(sizeof(srv_candidate_list)));
    if (list == nullptr)
        return asf_fail(ctl, ASF_E_NOMEM);
    for (const cand_plan &c : the.cands) {
        srv_candidate &s = list->slots[list->count++];
        std::strcpy(s.family, "vx");
        std::strcpy(s.transport, c.transport);
        s.options.mux = c.mux;
        s.server = crtv_dup(c.server);
        s.database = crtv_dup("stores");
        s.status = c.status;
        if (c.status == 0) {
            s.address_kind = 1;
            s.address = crtv_dup((std::string(c.server) + "|9088|soctcp").c_str());
            s.login_kind = c.login_kind;
            s.user = crtv_dup("alice");
            s.password = crtv_dup("secret");
        }
        if (c.module != nullptr)
            s.options.module = crtv_dup(c.module);
    }
    *out = list;
    return 0;
}

const sqli_open_ops fake_ops = {f_clock, f_sleep, f_connect, f_finish, f_close, f_resolve};

class Open : public Services {
protected:
    void SetUp() override
    {
        Services::SetUp();
        the = script{};
        sqli_open_ops_set(&fake_ops);
    }

    // Opens through ASF_Call with the script's list; the outcome, and the association left
    // in *kept (aborted by the fixture when it stays).
    // With a shot of a sweep, its fault is armed around the open alone.
    outcome_t run(int32_t timeout, int32_t attempts, const char *service = "srvexec",
                  const char *password = "secret", kit_test::fault_shot *shot = nullptr)
    {
        open_request o("alice", password);
        std::strcpy(o.r.ci->service, service);
        o.req.u.open.attempts = attempts;
        if (shot != nullptr)
            shot->arm();
        outcome_t out = open(o, timeout);
        if (shot != nullptr)
            shot->disarm();
        kept = o.req.u.open.assoc;
        peer = o.req.u.open.peer_conninfo;
        reply = o.req.u.open.reply_connitem;
        if (kept != nullptr && asf_assoc_valid(kept)) {
            srv_candidate *c = kept->st.candidate;
            chosen = c != nullptr && c->server != nullptr ? c->server : "";
            state = kept->st.state.load();
            if (out.rc == 0)
                EXPECT_EQ(release(kept), 0);
            else
                EXPECT_EQ(abort_assoc(kept), 0);
        }
        return out;
    }

    std::vector<std::string> servers() const
    {
        std::vector<std::string> out;
        for (const seen &s : the.attempts)
            out.push_back(s.server);
        return out;
    }

    asf_assoc *kept = nullptr;
    asf_conninfo *peer = nullptr;
    asf_connitem *reply = nullptr;
    std::string chosen;
    int32_t state = -1;
};

using strings = std::vector<std::string>;

TEST(OpenSlices, SlicesAndSleeps)
{
    struct row {
        int32_t total, start, now, retries, candidates, slice, sleep;
    } rows[] = {
        {11, 100, 100, 2, 3, 4, 2},     // 11 seconds over three candidates, two tries each
        {11, 100, 104, 2, 2, 4, 2},     // recomputed after 4 seconds for the two left
        {11, 100, 200, 2, 2, 0, 0},     // the limit has passed
        {80, 0, 0, 1, 1, 80, 80},
        {10, 0, 0, 3, 1, 10, 4},
        {0, 0, 0, 1, 1, 0, 0},
        {10, 0, 0, 0, 1, 0, 0},
        {10, 0, 0, 1, 0, 0, 0},
        {10, 0, 0, -1, 1, 0, 0},
    };
    for (const row &r : rows) {
        int32_t slice = -1, sleep = -1;
        open_time_slice(r.total, r.start, r.now, r.retries, r.candidates, &slice, &sleep);
        EXPECT_EQ(slice, r.slice) << r.total << " " << r.now << " " << r.candidates;
        EXPECT_EQ(sleep, r.sleep) << r.total << " " << r.now << " " << r.candidates;
    }
}

TEST(OpenSlices, RetryDecisions)
{
    struct row {
        int32_t code, oserr, elapsed, slice, decision;
    } rows[] = {
        {0, 0, 0, 0, OPEN_NONE},
        {ASF_REFUSED, -329, 0, 4, OPEN_NEXT},
        {ASF_REFUSED, -951, 0, 4, OPEN_STOP},
        {-27000, 0, 9, 4, OPEN_NEXT},
        {-25599, 0, 0, 4, OPEN_NEXT},
        {-25588, 0, 0, 4, OPEN_NEXT},
        {-908, 0, 4, 4, OPEN_RETRY},
        {-908, 0, 5, 4, OPEN_NEXT},
        {-27001, 0, 0, 4, OPEN_RETRY},
        {-25582, 0, 0, 0, OPEN_RETRY},
        {-25580, 0, 1, 0, OPEN_NEXT},
        {-406, 0, 0, 4, OPEN_STOP},
        {-25572, 0, 0, 4, OPEN_STOP},
    };
    for (const row &r : rows)
        EXPECT_EQ(open_retry_class(r.code, r.oserr, r.elapsed, r.slice), r.decision)
            << r.code << " " << r.oserr << " " << r.elapsed;
}

TEST_F(Open, TimeLimitIsTakenUpToWholeSeconds)
{
    // One candidate that keeps failing with one try: the sleep is the whole slice.  (The
    // limits leave the attempts real time to spare: a retry also waits for what is left of
    // the limit in real milliseconds, which a loaded machine can use up within 1 ms.)
    for (auto [ms, sleep] : {std::pair{10500, 11}, std::pair{10000, 10}, std::pair{1500, 2}}) {
        the = script{};
        the.cands = {{"a"}};
        the.steps = {{-908}, {-908}, {-908}};
        outcome_t o = run(ms, 1);
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(o.ctl.asfcode, -908);
        ASSERT_FALSE(the.sleeps.empty()) << ms;
        EXPECT_EQ(the.sleeps[0], sleep) << ms;
    }
    // Without a limit the open takes 80 seconds, and the call runs with that limit.
    the = script{};
    the.cands = {{"a"}};
    ASSERT_EQ(run(-1, 1).rc, 0);
    ASSERT_EQ(the.attempts.size(), 1u);
    EXPECT_EQ(the.attempts[0].timeout, SQLI_OPEN_DEFAULT_MS);
}

TEST_F(Open, UnreachableCandidateIsRetriedUntilItsSliceIsSpent)
{
    // 10500 ms: 11 seconds, three candidates, two tries: slices of 4 and sleeps of 2.  The
    // try at the slice's end has no time left to wait for: no retry starts after it, and the
    // next candidate gets its own slice.
    the.cands = {{"a"}, {"b"}, {"c"}};
    the.steps = {{-908}, {-908}, {-908}, {-908}};
    outcome_t o = run(10500, 2);
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(servers(), (strings{"a", "a", "a", "b", "b"}));
    EXPECT_EQ(the.sleeps, (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(the.attempts.back().at, 5006);
    EXPECT_EQ(the.closes, 4);   // each failed attempt ends before the next
    EXPECT_EQ(chosen, "b");
    EXPECT_EQ(state, ASF_ST_ESTABLISHED);
}

TEST_F(Open, NoRetryStartsAfterItsSliceEnds)
{
    // One candidate that keeps failing, 10 seconds: the last sleep is cut to what is left of
    // the slice, and the try at the slice's end is the last.
    const struct {
        int32_t tries;
        std::vector<int32_t> sleeps;
        int32_t last_at;
    } rows[] = {
        {1, {10}, 5010},
        {2, {5, 5}, 5010},
        {3, {4, 4, 2}, 5010},
    };
    for (const auto &r : rows) {
        the = script{};
        the.cands = {{"a"}};
        the.steps = std::vector<step>(8, step{-908});
        outcome_t o = run(10000, r.tries);
        EXPECT_EQ(o.rc, -1) << r.tries;
        EXPECT_EQ(o.ctl.asfcode, -908) << r.tries;
        EXPECT_EQ(the.sleeps, r.sleeps) << r.tries;
        ASSERT_FALSE(the.attempts.empty());
        EXPECT_EQ(the.attempts.back().at, r.last_at) << r.tries;
        // A later try waits only for what is left of the open's time limit.
        EXPECT_EQ(the.attempts.back().timeout, 1) << r.tries;
    }
}

TEST_F(Open, UnroutableCandidatesMoveOnAndTheLastIsNamed)
{
    the.cands = {{"a"}, {"b"}};
    the.steps = {{-25588}, {-25588}};
    outcome_t o = run(10000, 2);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, -25588);
    EXPECT_STREQ(o.ctl.errstr, "b");
    EXPECT_EQ(servers(), (strings{"a", "b"}));
    EXPECT_TRUE(the.sleeps.empty());
    EXPECT_FALSE(asf_assoc_valid(kept));
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(asf_global_get()->clients.count, 0);
}

TEST_F(Open, PlaceholdersGiveWayOrGiveTheirStatus)
{
    the.cands = {{"nosuch", SQLI_E_PLACEHOLDER}, {"b"}, {"c"}};
    outcome_t o = run(10000, 1);
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(servers(), (strings{"b"}));
    EXPECT_EQ(chosen, "b");

    the = script{};
    the.cands = {{"x", SQLI_E_PLACEHOLDER}, {"y", SQLI_E_PLACEHOLDER}};
    o = run(10000, 1);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, SQLI_E_PLACEHOLDER);
    EXPECT_STREQ(o.ctl.errstr, "y");
    EXPECT_TRUE(the.attempts.empty());
}

TEST_F(Open, RefusalsMoveOnOnlyForAMissingDatabase)
{
    // -329 moves on; the first refusal's records go with it.
    long live = rt_test::live.load();
    the.cands = {{"a"}, {"b"}};
    the.steps = {{ASF_REFUSED, -329}};
    outcome_t o = run(10000, 1);
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(servers(), (strings{"a", "b"}));
    EXPECT_EQ(the.closes, 1);
    EXPECT_EQ(rt_test::live.load(), live);

    // Another refusal stops, and the association stays for the caller, failed.
    the = script{};
    the.cands = {{"a"}, {"b"}};
    the.steps = {{ASF_REFUSED, -951}};
    o = run(10000, 1);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, ASF_REFUSED);
    EXPECT_EQ(o.ctl.oserr, -951);
    EXPECT_EQ(servers(), (strings{"a"}));
    EXPECT_EQ(state, ASF_ST_FAILED);
    EXPECT_NE(peer, nullptr);
    EXPECT_NE(reply, nullptr);
    EXPECT_EQ(rt_test::live.load(), live);
}

TEST_F(Open, LoginRulesOfTheAttempt)
{
    // A user without a password is refused for the SQL service, not for the utilities.
    the.cands = {{"a"}};
    outcome_t o = run(10000, 1, "srvexec", nullptr);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, SQLI_E_NOPASSWORD);
    EXPECT_EQ(o.ctl.errstr[0], '\0');
    EXPECT_TRUE(the.attempts.empty());
    for (const char *service : {"vkutil", "srvvelm"}) {
        the = script{};
        the.cands = {{"a"}};
        EXPECT_EQ(run(10000, 1, service, nullptr).rc, 0) << service;
    }

    // The current user's login goes out as an ordinary one; a module's candidate sends no
    // password, and a reply without status goes on to the modules' handshake, which needs
    // the association's connection (none below these fakes).
    csm_test::config_dir modules;
    env.set("VELMORTACONCSMCFG", modules.write("concsm.cfg", "pwcsm(\"/opt/csm/pwcsm.so\")\n"));
    the = script{};
    the.cands = {{"a", 0, nullptr, ASF_LOGIN_OSUSER}};
    ASSERT_EQ(run(10000, 1).rc, 0);
    EXPECT_EQ(the.attempts[0].login_kind, ASF_LOGIN_USER);
    EXPECT_TRUE(the.attempts[0].password);
    the = script{};
    the.cands = {{"a", 0, "pwcsm"}};
    o = run(10000, 1);
    EXPECT_EQ(o.ctl.asfcode, SQLI_E_NOSTATUS);   // the reply came with a status already
    EXPECT_FALSE(the.attempts[0].password);
    the = script{};
    the.status_item = false;
    the.cands = {{"a", 0, "pwcsm"}};
    EXPECT_EQ(run(10000, 1).ctl.asfcode, ASF_E_NOASSOC);
}

TEST_F(Open, ServerOfTheFamiliesWithoutStatusIsRefused)
{
    the.status_item = false;
    the.cands = {{"a"}};
    outcome_t o = run(10000, 1);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, SQLI_E_NOSTATUS);
    EXPECT_FALSE(asf_assoc_valid(kept));

    the = script{};
    the.status_item = false;
    the.family = "dr";
    the.cands = {{"a"}};
    EXPECT_EQ(run(10000, 1).rc, 0);
}

TEST_F(Open, MultiplexingBelongsToOneThread)
{
    // Only the SQL service over a transport other than "ipcshm" multiplexes.
    for (auto [service, transport, mux] :
         {std::tuple{"srvexec", "soctcp", 3}, std::tuple{"vkutil", "soctcp", 0},
          std::tuple{"srvexec", "ipcshm", 0}}) {
        the = script{};
        the.cands = {{"a", 0, nullptr, ASF_LOGIN_USER, 3, transport}};
        ASSERT_EQ(run(10000, 1, service).rc, 0);
        EXPECT_EQ(the.attempts[0].mux, mux) << service << " " << transport;
    }
    // This thread multiplexed first: another thread's open that would is refused.
    the = script{};
    the.cands = {{"a", 0, nullptr, ASF_LOGIN_USER, 3}};
    outcome_t other{};
    std::thread t([&] { other = run(10000, 1); });
    t.join();
    EXPECT_EQ(other.rc, -1);
    EXPECT_EQ(other.ctl.asfcode, ASF_E_NOTINIT);
    EXPECT_TRUE(the.attempts.empty());
}

TEST_F(Open, ClockAndListFailures)
{
    long live = rt_test::live.load();
    struct row {
        const char *why;
        int32_t fails_at, back_at;
        bool no_list, empty;
        int32_t code;
    } rows[] = {
        {"clock fails at the start", 0, -1, false, false, SQLI_E_CLOCK},
        {"clock fails in the loop", 1, -1, false, false, SQLI_E_CLOCK},
        {"clock runs back", -1, 1, false, false, SQLI_E_CLOCK},
        {"clock runs back after a failure", -1, 2, false, false, SQLI_E_CLOCK},
        {"no list", -1, -1, true, false, ASF_E_NOTINIT},
        {"no candidate", -1, -1, false, true, SQLI_E_NOCANDIDATE},
    };
    for (const row &w : rows) {
        the = script{};
        the.clock_fails_at = w.fails_at;
        the.clock_back_at = w.back_at;
        the.no_list = w.no_list;
        if (!w.empty)
            the.cands = {{"a"}, {"b"}};
        the.steps = {{-908}};
        outcome_t o = run(10000, 1);
        EXPECT_EQ(o.rc, -1) << w.why;
        EXPECT_EQ(o.ctl.asfcode, w.code) << w.why;
        EXPECT_FALSE(asf_assoc_valid(kept)) << w.why;
        EXPECT_EQ(rt_test::live.load(), live) << w.why;
    }
}

// Every allocation of an open fails in turn (the association, the candidates, the records,
// the chosen candidate's copy): each failure frees what was made, until an open succeeds.
TEST_F(Open, AllocationFailuresLeaveNothingBehind)
{
    the.cands = {{"a"}, {"b"}};
    the.steps = {{ASF_REFUSED, -329}};
    ASSERT_EQ(run(10000, 1).rc, 0);
    long baseline = rt_test::live.load();
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        the = script{};
        the.cands = {{"a"}, {"b"}};
        the.steps = {{ASF_REFUSED, -329}};
        outcome_t o = run(10000, 1, "srvexec", "secret", &shot);
        if (o.rc != 0) {
            EXPECT_FALSE(asf_assoc_valid(kept));
        }
        EXPECT_EQ(rt_test::live.load(), baseline);
    });
}

TEST_F(Open, MissingPartsAndCallMode)
{
    open_request o("alice", "secret");
    o.req.u.open.conninfo = nullptr;
    EXPECT_EQ(open(o).ctl.asfcode, ASF_E_BADARG);
    open_request p("alice", "secret");
    p.req.u.open.connitem = nullptr;
    EXPECT_EQ(open(p).ctl.asfcode, ASF_E_BADARG);

    // Every call through the dispatcher is synchronous; the body refuses any other mode.
    asf_callctl c = ctl_for(nullptr);
    asf_assoc *a = asf_assoc_new(&c, ASF_KIND_CLIENT, nullptr);
    c.ascid = a;
    c.flags = ASF_CALL_SYNC | ASF_CALL_ASYNC;
    the.cands = {{"a"}};
    open_request q("alice", "secret");
    EXPECT_EQ(sqli_svc_open(&c, &a->st, &q.req.u.open), -1);
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);
    asf_callctl r = ctl_for(a);
    EXPECT_EQ(sqli_svc_release(&r, &a->st, ASF_ASSOCABORT, nullptr), 0);
    EXPECT_EQ(asf_assoc_free(a), 0);
    // A call block of no live association.
    asf_callctl d = ctl_for(nullptr);
    EXPECT_EQ(sqli_svc_open(&d, nullptr, &q.req.u.open), -1);
    EXPECT_EQ(d.asfcode, ASF_E_NOASSOC);
}

} // namespace

namespace {

TEST_F(Open, TheModuleConfigurationIsReadOncePerProcess)
{
    csm_test::config_dir modules;
    const std::string path = modules.write("concsm.cfg", "pwcsm(\"/opt/csm/pwcsm.so\")\n");
    env.set("VELMORTACONCSMCFG", path);
    // A candidate without a module leaves the file alone.
    the.cands = {{"a"}};
    ASSERT_EQ(run(10000, 1).rc, 0);
    EXPECT_EQ(csm_config_loaded(), 0);
    // The first that names one reads it, and the open goes on to the module exchange.
    the = script{};
    the.cands = {{"a", 0, "pwcsm"}};
    EXPECT_EQ(run(10000, 1).ctl.asfcode, SQLI_E_NOSTATUS);
    EXPECT_EQ(csm_config_loaded(), 1);
    ASSERT_NE(csm_entry_find(csm_config_list(), "PWCSM"), nullptr);
    // A second open does not read it again: gone, it is not missed.
    std::filesystem::remove(path);
    the = script{};
    the.cands = {{"a", 0, "pwcsm"}};
    EXPECT_EQ(run(10000, 1).ctl.asfcode, SQLI_E_NOSTATUS);
    // The shutdown frees it; after the next start the file is read again.
    asf_callctl c = ctl_for(nullptr, -1);
    asf_request r = req_for(ASF_SHUTDOWN);
    ASSERT_EQ(ASF_Call(&c, &r), 0);
    EXPECT_EQ(csm_config_loaded(), 0);
    init_layer();
    the = script{};
    the.cands = {{"a", 0, "pwcsm"}};
    outcome_t o = run(10000, 1);
    EXPECT_EQ(o.ctl.asfcode, CSM_E_OPEN);
    EXPECT_EQ(std::string(o.ctl.errstr), path);
}

TEST_F(Open, ABrokenModuleConfigurationFailsTheOpenWithItsNumber)
{
    csm_test::config_dir modules;
    struct row {
        const char *what;
        const char *text;          // null: no file
        bool named;                // VELMORTACONCSMCFG names it, else VELMORTADIR/etc
        int32_t code;
        std::string errstr;
    } rows[] = {
        {"a name alone", "pwcsm\n", true, CSM_E_UNDEFINED, ""},
        {"a syntax error", "pwcsm(\"/a\" \"b\")\n", true, CSM_E_SYNTAX, ""},
        {"a group of itself", "g g\n", true, CSM_E_SELF, "g"},
        {"no file", nullptr, true, CSM_E_OPEN, modules.str() + "/concsm.cfg"},
        {"the installation's file", "pwcsm(\"/a\"\n", false, CSM_E_SYNTAX, ""},
    };
    for (const row &r : rows) {
        std::filesystem::remove(modules.str() + "/concsm.cfg");
        std::filesystem::remove(modules.str() + "/etc/concsm.cfg");
        env.unset("VELMORTADIR");
        env.unset("VELMORTACONCSMCFG");
        if (r.named) {
            env.set("VELMORTACONCSMCFG", modules.str() + "/concsm.cfg");
            if (r.text != nullptr)
                modules.write("concsm.cfg", r.text);
        } else if (r.text != nullptr) {
            env.set("VELMORTADIR", modules.str());
            modules.write("etc/concsm.cfg", r.text);
        }
        the = script{};
        the.cands = {{"a", 0, "pwcsm"}, {"b"}};
        outcome_t o = run(10000, 1);
        EXPECT_EQ(o.rc, -1) << r.what;
        EXPECT_EQ(o.ctl.asfcode, r.code) << r.what;
        EXPECT_EQ(std::string(o.ctl.errstr), r.errstr) << r.what;
        EXPECT_EQ(servers(), strings{"a"}) << r.what;   // the loop ends there
        EXPECT_EQ(csm_config_loaded(), 0) << r.what;
        EXPECT_FALSE(asf_assoc_valid(kept)) << r.what;
    }
}

} // namespace
