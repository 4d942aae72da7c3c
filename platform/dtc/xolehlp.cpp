// The stand-in coordinator: DtcGetTransactionManager hands out one factory object that is
// both the resource-manager factory and the XA-helper factory; helpers translate a
// transaction into an XA branch identifier (format 0x445443, the transaction's 16 bytes,
// then the branch qualifier's 16) and record their open string and library for recovery;
// resource managers take enlistments.  The test side begins transactions and runs their
// two phases, an abort or the coordinator's end on the calling thread, recording what each
// resource answered.
#include "dtc_test.h"

#include "platform/module.h"
#include "platform/uuid.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Plays the coordinator inside one process: the factory makes resource managers and XA helpers,
// Enlist ties a caller's resource to a transaction through an enlistment object, and the dtc_test
// functions then call those resources directly. A resource replies by calling back into its
// enlistment, which stores the result in an answer slot that the driving function reads as soon as
// the request returns. The finished flag keeps an enlistment from being driven again once its part
// is over. Recovery works from the log file instead of these objects, and picks out this
// coordinator's branches by the format number below.
constexpr long our_format = 0x445443;

// Objects derived from counted, from construction to destruction; the factory is not among them.
std::atomic<int32_t> g_live{0};
std::atomic<int32_t> g_fault{0};

// Uses up an armed fault: with 2 armed, fault(1) returns false and leaves it armed, while fault(2)
// returns true and resets the slot to 0. There is one slot, so arming a second fault replaces the
// first.
bool fault(int32_t kind)
{
    // A failed exchange overwrites its expected value, so it works on a local copy.
    int32_t expected = kind;
    return g_fault.compare_exchange_strong(expected, 0);
}

// Writes the three integer fields high byte first, so Data1 0x01020304 becomes the bytes 01 02 03
// 04 whatever the machine's byte order. Enlist and TranslateTridToXid both use it, so a
// transaction's unit of work equals the first 16 bytes of its branch identifier.
void guid_bytes(const GUID &g, char *out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(g.Data1 >> (24 - 8 * i));
    out[4] = static_cast<char>(g.Data2 >> 8);
    out[5] = static_cast<char>(g.Data2);
    out[6] = static_cast<char>(g.Data3 >> 8);
    out[7] = static_cast<char>(g.Data3);
    std::memcpy(out + 8, g.Data4, 8);
}

// A reference count and the live-object count of the test side.
template <typename Self> class counted {
public:
    counted() { g_live.fetch_add(1); }
    // Virtual because drop deletes through this base; the derived destructor, which releases what
    // the object holds, must run too.
    virtual ~counted() { g_live.fetch_sub(1); }
    uint32_t add() { return refs_.fetch_add(1) + 1; }
    uint32_t drop()
    {
        // The count is taken from the result of the subtraction itself, so just one of several
        // racing callers sees 0 and deletes.
        const uint32_t left = refs_.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // A new object already carries one reference, which belongs to whoever created it.
    std::atomic<uint32_t> refs_{1};
};

// Appends one line of three tab-separated fields, the form dtc_test_recover reads back. Without a
// path in XOLEHLP_LOG nothing is written.
void log_line(const char *what, const std::string &library, const std::string &open)
{
    const char *path = std::getenv("XOLEHLP_LOG");
    if (path == nullptr || *path == '\0')
        return;
    // The temporary stream is closed at the end of the statement, so the line has left the
    // process's buffers before the caller goes on.
    std::ofstream(path, std::ios::app) << what << '\t' << library << '\t' << open << '\n';
}

class transaction;

// One resource's part in one transaction. It holds a reference on the resource for its whole life,
// and itself lives until both the transaction and the caller of Enlist have released it.
class enlistment final : public ITransactionEnlistmentAsync, public counted<enlistment> {
public:
    explicit enlistment(ITransactionResourceAsync *res) : resource(res) { resource->AddRef(); }
    ~enlistment() override { resource->Release(); }
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (plat_guid_equal(iid, IID_IUnknown) || plat_guid_equal(iid, IID_ITransactionEnlistmentAsync)) {
            // The pointer handed out carries its own reference, which the caller must release.
            add();
            *out = static_cast<ITransactionEnlistmentAsync *>(this);
            return DTC_S_OK;
        }
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return add(); }
    uint32_t Release() override { return drop(); }
    int32_t PrepareRequestDone(int32_t hr, void *, BOID *) override
    {
        // Only records the answer; the function that sent the request judges it after the request
        // returns.
        answers[DTC_TEST_PREPARE] = hr;
        return DTC_S_OK;
    }
    int32_t CommitRequestDone(int32_t hr) override
    {
        answers[DTC_TEST_COMMIT] = hr;
        return DTC_S_OK;
    }
    int32_t AbortRequestDone(int32_t hr) override
    {
        answers[DTC_TEST_ABORT] = hr;
        return DTC_S_OK;
    }

    ITransactionResourceAsync *resource;
    // DTC_TEST_NONE is 1 and so differs from DTC_S_OK; a resource that has not answered by the
    // time its request returns counts as failed.
    std::atomic<int32_t> answers[3] = {DTC_TEST_NONE, DTC_TEST_NONE, DTC_TEST_NONE};
    // Set by the dtc_test functions alone and not atomic, so the phases of one transaction must
    // not run at the same time.
    bool finished = false;
};

// A unit of work with a fresh identifier and the enlistments made in it, in the order they came.
// Enlistments are released only by the destructor, so callers of the test functions must hold a
// reference on the transaction during the call.
class transaction final : public ITransaction, public counted<transaction> {
public:
    transaction() { plat_uuid_create(&id); }
    ~transaction() override
    {
        for (enlistment *e : enlisted)
            e->Release();
    }
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (plat_guid_equal(iid, IID_IUnknown) || plat_guid_equal(iid, IID_ITransaction)) {
            add();
            *out = static_cast<ITransaction *>(this);
            return DTC_S_OK;
        }
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return add(); }
    uint32_t Release() override { return drop(); }
    int32_t Commit(int32_t, uint32_t, uint32_t) override
    {
        const int32_t rc = dtc_test_prepare(this, 1);
        if (rc == 1)
            return DTC_S_OK;
        // Enlistments that refused are already finished, so the abort reaches only the ones that
        // did prepare.
        if (rc != 0) {
            dtc_test_abort(this);
            return DTC_E_FAIL;
        }
        return dtc_test_commit(this) == 0 ? DTC_S_OK : DTC_E_FAIL;
    }
    int32_t Abort(BOID *, int32_t, int32_t) override { return dtc_test_abort(this) == 0 ? DTC_S_OK : DTC_E_FAIL; }
    int32_t GetTransactionInfo(void *) override { return DTC_E_FAIL; }

    // The enlistments, copied out under the lock (callbacks run without it).
    std::vector<enlistment *> snapshot()
    {
        // The copy takes no references; its pointers stay valid as long as the transaction does.
        std::lock_guard<std::mutex> hold(lock);
        return enlisted;
    }

    GUID id{};
    std::mutex lock;
    std::vector<enlistment *> enlisted;
};

class resource_manager final : public IResourceManager, public counted<resource_manager> {
public:
    resource_manager(const GUID &g, IResourceManagerSink *s) : id(g), sink(s) { sink->AddRef(); }
    ~resource_manager() override
    {
        // The sink is null once dtc_test_rm_down has taken it over and released it.
        if (sink != nullptr)
            sink->Release();
    }
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (plat_guid_equal(iid, IID_IUnknown) || plat_guid_equal(iid, IID_IResourceManager)) {
            add();
            *out = static_cast<IResourceManager *>(this);
            return DTC_S_OK;
        }
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return add(); }
    uint32_t Release() override { return drop(); }
    int32_t Enlist(ITransaction *tx, ITransactionResourceAsync *res, XACTUOW *uow, int32_t *isolation,
                   ITransactionEnlistmentAsync **out) override
    {
        if (out == nullptr || tx == nullptr || res == nullptr)
            return DTC_E_INVALIDARG;
        *out = nullptr;
        if (fault(DTC_FAULT_ENLIST))
            return DTC_E_FAIL;
        // The cast is unchecked: tx must come from dtc_test_begin.
        auto *t = static_cast<transaction *>(tx);
        // The reference from creation goes to the transaction's list; the AddRef below makes a
        // second one for the caller.
        auto *e = new enlistment(res);
        {
            std::lock_guard<std::mutex> hold(t->lock);
            t->enlisted.push_back(e);
        }
        e->AddRef();
        if (uow != nullptr)
            guid_bytes(t->id, reinterpret_cast<char *>(uow->rgb));
        if (isolation != nullptr)
            *isolation = 0x1000;
        *out = e;
        return DTC_S_OK;
    }
    int32_t Reenlist(unsigned char *, uint32_t, uint32_t, int32_t *) override { return DTC_E_FAIL; }
    int32_t ReenlistmentComplete() override { return DTC_S_OK; }
    int32_t GetDistributedTransactionManager(const GUID &, void **out) override
    {
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }

    GUID id;
    IResourceManagerSink *sink;
};

class xa_helper final : public IDtcToXaHelper, public counted<xa_helper> {
public:
    xa_helper(std::string o, std::string l) : open(std::move(o)), library(std::move(l)) {}
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (plat_guid_equal(iid, IID_IUnknown) || plat_guid_equal(iid, IID_IDtcToXaHelper)) {
            add();
            *out = static_cast<IDtcToXaHelper *>(this);
            return DTC_S_OK;
        }
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return add(); }
    uint32_t Release() override { return drop(); }
    int32_t Close(int32_t recover) override
    {
        // Recovery does not look at the first field and merges equal pairs, so this line adds no
        // second run for a manager already logged by Create.
        if (recover != 0)
            log_line("recover", library, open);
        return DTC_S_OK;
    }
    int32_t TranslateTridToXid(ITransaction *tx, GUID *bqual, XID *xid) override
    {
        // The fault is tested last, so a call with a null argument does not use it up.
        if (tx == nullptr || bqual == nullptr || xid == nullptr || fault(DTC_FAULT_TRANSLATE))
            return DTC_E_FAIL;
        // Clears the data bytes behind the 32 in use, so identifiers of the same branch compare
        // equal as whole structures.
        std::memset(xid, 0, sizeof *xid);
        xid->formatID = our_format;
        xid->gtrid_length = 16;
        xid->bqual_length = 16;
        guid_bytes(static_cast<transaction *>(tx)->id, xid->data);
        guid_bytes(*bqual, xid->data + 16);
        return DTC_S_OK;
    }

    std::string open;
    std::string library;
};

// The coordinator's one factory object: it lives for the process and counts no references.
class factory final : public IResourceManagerFactory, public IDtcToXaHelperFactory {
public:
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (plat_guid_equal(iid, IID_IUnknown) || plat_guid_equal(iid, IID_IResourceManagerFactory)) {
            *out = static_cast<IResourceManagerFactory *>(this);
            return DTC_S_OK;
        }
        if (plat_guid_equal(iid, IID_IDtcToXaHelperFactory)) {
            *out = static_cast<IDtcToXaHelperFactory *>(this);
            return DTC_S_OK;
        }
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }
    // Fixed counts that never reach 0, since the factory is not destroyed by its users.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    int32_t Create(GUID *guid, char *, IResourceManagerSink *sink, IResourceManager **out) override
    {
        if (guid == nullptr || sink == nullptr || out == nullptr)
            return DTC_E_INVALIDARG;
        auto *rm = new resource_manager(*guid, sink);
        std::lock_guard<std::mutex> hold(lock);
        // The reference from creation stays with the managers list, so a manager still counts in
        // dtc_test_live after its user released it, until dtc_test_rm_down drops the list's
        // reference.
        rm->AddRef();
        managers.push_back(rm);
        *out = rm;
        return DTC_S_OK;
    }
    int32_t Create(char *open, char *library, GUID *guid, IDtcToXaHelper **out) override
    {
        if (open == nullptr || library == nullptr || guid == nullptr || out == nullptr)
            return DTC_E_INVALIDARG;
        if (fault(DTC_FAULT_HELPER))
            return DTC_E_FAIL;
        std::lock_guard<std::mutex> hold(lock);
        // The identifier belongs to the open string: a second helper for the same string gets the
        // same GUID, a new string gets a new one, for as long as the process runs.
        auto it = ids.find(open);
        if (it == ids.end()) {
            GUID g{};
            plat_uuid_create(&g);
            it = ids.emplace(open, g).first;
        }
        // Every manager's library and open string are on record before it takes part.
        log_line("rm", library, open);
        *guid = it->second;
        *out = new xa_helper(open, library);
        return DTC_S_OK;
    }

    // The managers made, each with the coordinator's own reference.
    std::vector<resource_manager *> take_managers()
    {
        std::lock_guard<std::mutex> hold(lock);
        // Leaves the list empty and passes its references to the caller, so a second call does not
        // return the same managers.
        return std::exchange(managers, {});
    }

private:
    std::mutex lock;
    std::map<std::string, GUID> ids;
    std::vector<resource_manager *> managers;
};

// Never destroyed: a resource manager may release it while the process ends.
factory &the_factory()
{
    static factory *f = new factory();
    return *f;
}

} // namespace

// The coordinator's object for the interface: the factory (no host or manager name is
// looked at).  E_NOINTERFACE for any other interface.
extern "C" __attribute__((visibility("default"))) int32_t DtcGetTransactionManager(char *, char *, const GUID &iid,
                                                                                   uint32_t, uint16_t, void *,
                                                                                   void **out)
{
    if (out == nullptr)
        return DTC_E_INVALIDARG;
    return the_factory().QueryInterface(iid, out);
}

extern "C" {

ITransaction *dtc_test_begin(void) { return new transaction(); }

int32_t dtc_test_prepare(ITransaction *tx, int32_t single_phase)
{
    auto *t = static_cast<transaction *>(tx);
    const std::vector<enlistment *> all = t->snapshot();
    // Single phase needs exactly one enlistment; with none the result is 0 and a commit succeeds
    // with nothing to do.
    const bool single = single_phase != 0 && all.size() == 1;
    int32_t result = single ? 1 : 0;
    // A refusal does not stop the loop. If the second of three enlistments answers DTC_E_FAIL, the
    // third is still asked, the result is -1, and a following abort goes to the first and third.
    for (enlistment *e : all) {
        e->resource->PrepareRequest(0, 0, 0, single ? 1 : 0);
        const int32_t hr = e->answers[DTC_TEST_PREPARE];
        if (single && hr == XACT_S_SINGLEPHASE)
            e->finished = true;
        else if (hr != DTC_S_OK) {
            e->finished = true;
            result = -1;
        }
    }
    return result;
}

// Sends the request to every unfinished enlistment whatever its prepare slot holds, so call it
// only after dtc_test_prepare returned 0.
int32_t dtc_test_commit(ITransaction *tx)
{
    int32_t result = 0;
    for (enlistment *e : static_cast<transaction *>(tx)->snapshot()) {
        if (e->finished)
            continue;
        e->resource->CommitRequest(0, nullptr);
        // Set even when the answer is bad, so a repeated call does not send a second request.
        e->finished = true;
        if (e->answers[DTC_TEST_COMMIT] != DTC_S_OK)
            result = -1;
    }
    return result;
}

// Needs no prepare before it: enlistments that were never asked are aborted as well.
int32_t dtc_test_abort(ITransaction *tx)
{
    int32_t result = 0;
    for (enlistment *e : static_cast<transaction *>(tx)->snapshot()) {
        if (e->finished)
            continue;
        e->resource->AbortRequest(nullptr, 0, nullptr);
        e->finished = true;
        if (e->answers[DTC_TEST_ABORT] != DTC_S_OK)
            result = -1;
    }
    return result;
}

void dtc_test_tmdown(ITransaction *tx)
{
    for (enlistment *e : static_cast<transaction *>(tx)->snapshot()) {
        if (e->finished)
            continue;
        e->resource->TMDown();
        // No answer is expected here; later commits and aborts pass this enlistment by.
        e->finished = true;
    }
}

void dtc_test_rm_down(void)
{
    for (resource_manager *rm : the_factory().take_managers()) {
        // Taking the sink out first keeps the manager's destructor from releasing it a second
        // time. No factory lock is held here, so the sink may call back into the factory.
        IResourceManagerSink *sink = std::exchange(rm->sink, nullptr);
        sink->TMDown();
        sink->Release();
        rm->Release();
    }
}

int32_t dtc_test_enlistments(ITransaction *tx) { return static_cast<int32_t>(static_cast<transaction *>(tx)->snapshot().size()); }

int32_t dtc_test_answer(ITransaction *tx, int32_t index, int32_t kind)
{
    const std::vector<enlistment *> all = static_cast<transaction *>(tx)->snapshot();
    // A bad index or kind gives the same value as a missing answer.
    if (index < 0 || static_cast<size_t>(index) >= all.size() || kind < 0 || kind > 2)
        return DTC_TEST_NONE;
    return all[static_cast<size_t>(index)]->answers[kind];
}

void dtc_test_fail_next(int32_t kind) { g_fault = kind; }

int32_t dtc_test_live(void) { return g_live.load(); }

int32_t dtc_test_recover(const char *log_path, int32_t commit)
{
    std::ifstream in(log_path != nullptr ? log_path : "");
    // A set, because a manager is logged each time its helper is made or closed for recovery but
    // must be recovered once.
    std::set<std::pair<std::string, std::string>> managers;
    std::string line;
    while (std::getline(in, line)) {
        // For the line "rm", "liba.so", "db=x" joined by tabs, a is 2 and b is 10, so the library
        // is the 7 characters from 3 and the open string all that follows 10. Lines with fewer
        // than two tabs are skipped.
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b != std::string::npos)
            managers.emplace(line.substr(a + 1, b - a - 1), line.substr(b + 1));
    }
    using get_switch_fn = int (*)(unsigned long, xa_switch_t **);
    int32_t completed = 0;
    for (const auto &[library, open] : managers) {
        plat_module *mod = plat_load_library(library.c_str());
        auto get = mod != nullptr ? reinterpret_cast<get_switch_fn>(plat_get_proc_address(mod, "GetXaSwitch")) : nullptr;
        xa_switch_t *sw = nullptr;
        if (get == nullptr || get(0, &sw) != 0 || sw == nullptr)
            return -1;
        std::string info = "1|" + open;
        if (sw->xa_open_entry(info.data(), 1, TMNOFLAGS) != XA_OK)
            return -1;
        XID xids[16];
        // One call both starts and ends the scan; the result is the number of identifiers filled
        // in, or negative for an XA error.
        const int n = sw->xa_recover_entry(xids, 16, 1, TMSTARTRSCAN | TMENDRSCAN);
        if (n < 0)
            return -1;
        for (int i = 0; i < n; ++i) {
            // Branches of other coordinators are left as they are.
            if (xids[i].formatID != our_format)
                continue;
            // Without TMONEPHASE this is the second phase, fitting for branches that xa_recover
            // reports as prepared.
            const int rc = commit != 0 ? sw->xa_commit_entry(&xids[i], 1, TMNOFLAGS)
                                       : sw->xa_rollback_entry(&xids[i], 1, TMNOFLAGS);
            // Stops at the first failure; branches completed before it stay completed although the
            // count is not returned.
            if (rc != XA_OK)
                return -1;
            ++completed;
        }
        sw->xa_close_entry(info.data(), 1, TMNOFLAGS);
    }
    return completed;
}

} // extern "C"
