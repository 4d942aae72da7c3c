// The coordinator glue: the coordinator's helper library and factories (obtained once for the
// process), one resource-manager object per open string in a process-wide registry (the
// coordinator's sink for its manager's end), and one resource object per enlistment, which
// receives the coordinator's two-phase callbacks and runs them as enlistment events.
#include "xa_conn.h"

#include "dtc.h"
#include "platform/module.h"
#include "platform/uuid.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// Ties a connection's work to the coordinator's global transactions. cli_dtc_rm_get comes first:
// it loads the library and factories when needed, then finds or creates the manager for an open
// string. cli_dtc_resource_new joins a connection to that manager, and cli_dtc_enlist hands the
// pair to the coordinator. From then on control arrives through the resource's callbacks, which
// pass their events to cli_dtc_event_sec and report the outcome on the stored enlistment.
// Lifetimes rest on reference counts, the registry holding one reference on each manager it links.
constexpr char helper_library[] = "xolehlp.dll";
constexpr char rm_name[] = "Velmorta RM";

bool take_registry(plat_mutex *m)
{
    if (m == nullptr)
        return false;
    const int rc = plat_mutex_wait(m);
    // An abandoned mutex is still acquired by the waiter, so it counts as taken and must be
    // released like any other.
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

class cli_dtc_rm;

// The registry: a doubly linked list of the managers, with a count.
struct rm_registry {
    cli_dtc_rm *head = nullptr;
    cli_dtc_rm *tail = nullptr;
    int32_t count = 0;
};
rm_registry g_registry;

// The coordinator's objects of the process (under cli_dtc_lock).
plat_module *g_helper = nullptr;
IResourceManagerFactory *g_rm_factory = nullptr;
IDtcToXaHelperFactory *g_xa_factory = nullptr;

class cli_dtc_rm final : public IResourceManagerSink {
public:
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (plat_guid_equal(iid, IID_IUnknown) || plat_guid_equal(iid, IID_IResourceManagerSink)) {
            AddRef();
            *out = static_cast<IResourceManagerSink *>(this);
            return DTC_S_OK;
        }
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs.fetch_add(1) + 1; }
    uint32_t Release() override
    {
        // fetch_sub gives the count before the subtraction: 1 gives left == 0, and the object
        // deletes itself after returning the two interfaces it still holds.
        const uint32_t left = refs.fetch_sub(1) - 1;
        if (left == 0) {
            if (manager != nullptr)
                manager->Release();
            if (helper != nullptr)
                helper->Release();
            delete this;
        }
        return left;
    }
    // The coordinator's manager has ended: it goes, and so does the registry's reference.
    int32_t TMDown() override
    {
        if (!take_registry(cli_dtc_lock))
            return DTC_E_FAIL;
        // The pointer is taken and cleared under the lock, so that TMDown and cli_dtc_rm_close
        // can't both release the same manager. The release itself waits until the lock is given
        // up.
        IResourceManager *m = manager;
        manager = nullptr;
        // Once unlinked, this object is no longer found by cli_dtc_rm_get, so the next request for
        // the same open string builds a new manager. Holders of the old one get
        // XACT_E_TMNOTAVAILABLE from cli_dtc_enlist.
        const bool was_registered = unlink();
        plat_mutex_release(cli_dtc_lock);
        if (m != nullptr)
            m->Release();
        if (was_registered)
            Release();
        return DTC_S_OK;
    }

    // Links at the tail / unlinks (under cli_dtc_lock); unlink says whether it was linked.
    void link()
    {
        // With an empty list prev is null, so head and tail both become this object. With A
        // already linked, A's next and the tail become this object, and the count goes from 1 to
        // 2. No reference is taken here: the caller adds the registry's own.
        prev = g_registry.tail;
        next = nullptr;
        (prev != nullptr ? prev->next : g_registry.head) = this;
        g_registry.tail = this;
        ++g_registry.count;
        registered = true;
    }
    bool unlink()
    {
        // A second unlink changes nothing and returns false, which lets the callers drop the
        // registry's reference exactly once.
        if (!registered)
            return false;
        (prev != nullptr ? prev->next : g_registry.head) = next;
        (next != nullptr ? next->prev : g_registry.tail) = prev;
        prev = next = nullptr;
        --g_registry.count;
        registered = false;
        return true;
    }

    // Starts at 1 for the creator, who must give that reference back through Release.
    std::atomic<uint32_t> refs{1};
    GUID id{};
    IResourceManager *manager = nullptr;
    IDtcToXaHelper *helper = nullptr;
    cli_dtc_rm *prev = nullptr;
    cli_dtc_rm *next = nullptr;
    bool registered = false;
    // The whole open string (a long connection string is kept, not cut).
    std::string open;
};

class cli_dtc_resource final : public ITransactionResourceAsync {
public:
    // The resource keeps its own reference on the manager until its destructor, so rm stays valid
    // for the cli_dtc_rm_close calls in the callbacks.
    explicit cli_dtc_resource(cli_dbc *c, cli_dtc_rm *m) : dbc(c), rm(m) { rm->AddRef(); }
    ~cli_dtc_resource() { rm->Release(); }
    int32_t QueryInterface(const GUID &iid, void **out) override
    {
        if (plat_guid_equal(iid, IID_IUnknown) || plat_guid_equal(iid, IID_ITransactionResourceAsync)) {
            AddRef();
            *out = static_cast<ITransactionResourceAsync *>(this);
            return DTC_S_OK;
        }
        *out = nullptr;
        return DTC_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs.fetch_add(1) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = refs.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    int32_t PrepareRequest(int32_t, uint32_t, int32_t, int32_t single_phase) override
    {
        // Holds the resource through the callback, so that a release made while the event runs
        // can't delete it before the last use of its members.
        AddRef();
        // The flag travels in the pointer value itself, reduced to 0 or 1; it is not an address to
        // read from.
        const int32_t rc = event(CLI_EV_PREPARE, reinterpret_cast<void *>(static_cast<intptr_t>(single_phase != 0)),
                                 CLI_XA_E_PREPARE);
        if (ITransactionEnlistmentAsync *e = enlistment.load(); e != nullptr) {
            // A failure or a single-phase request ends the enlistment here: rc 0 with single_phase
            // 1 answers XACT_S_SINGLEPHASE and drops it. In the two-phase case, rc 0 with
            // single_phase 0, the enlistment is kept for the commit or abort that follows.
            if (rc != 0 || single_phase != 0) {
                e->PrepareRequestDone(rc != 0 ? DTC_E_FAIL : XACT_S_SINGLEPHASE, nullptr, nullptr);
                forget_enlistment();
            } else {
                e->PrepareRequestDone(DTC_S_OK, nullptr, nullptr);
            }
        }
        Release();
        return DTC_S_OK;
    }
    int32_t CommitRequest(uint32_t, XACTUOW *) override
    {
        AddRef();
        const int32_t rc = event(CLI_EV_COMMIT, nullptr, CLI_XA_E_COMMIT);
        // Success is reported to the coordinator. After a failure no completion is sent; the
        // manager is closed instead. Either way the enlistment is then dropped.
        if (rc == 0) {
            if (ITransactionEnlistmentAsync *e = enlistment.load(); e != nullptr)
                e->CommitRequestDone(DTC_S_OK);
        } else {
            cli_dtc_rm_close(rm);
        }
        forget_enlistment();
        Release();
        return DTC_S_OK;
    }
    int32_t AbortRequest(BOID *, int32_t, XACTUOW *) override
    {
        AddRef();
        // A failed rollback closes the manager first, but the abort is still answered with
        // DTC_S_OK.
        if (event(CLI_EV_ABORT, nullptr, CLI_XA_E_ABORT) != 0)
            cli_dtc_rm_close(rm);
        if (ITransactionEnlistmentAsync *e = enlistment.load(); e != nullptr)
            e->AbortRequestDone(DTC_S_OK);
        forget_enlistment();
        Release();
        return DTC_S_OK;
    }
    int32_t TMDown() override
    {
        // No completion call is made here: the connection gets its event and the enlistment is
        // simply released.
        AddRef();
        (void)event(CLI_EV_TMDOWN, nullptr, CLI_XA_E_TMDOWN);
        forget_enlistment();
        Release();
        return DTC_S_OK;
    }

    // An event on the connection, unless an earlier one freed it.
    int32_t event(int32_t ev, void *argument, int32_t secondary)
    {
        cli_dbc *c = dbc.load();
        if (c == nullptr)
            return 0;
        // Set by the event when it has freed the connection. The pointer is then cleared, and
        // later events return 0 without touching it.
        bool freed = false;
        const int32_t rc = cli_dtc_event_sec(c, ev, argument, secondary, &freed);
        if (freed)
            dbc.store(nullptr);
        return rc;
    }
    // The enlistment is released once, whichever callback ends it.
    void forget_enlistment()
    {
        // The exchange hands the pointer to one caller only; a later call finds null and does
        // nothing.
        if (ITransactionEnlistmentAsync *e = enlistment.exchange(nullptr); e != nullptr)
            e->Release();
    }

    std::atomic<uint32_t> refs{1};
    // Not owned: cleared once an event reports the connection freed.
    std::atomic<cli_dbc *> dbc;
    std::atomic<ITransactionEnlistmentAsync *> enlistment{nullptr};
    cli_dtc_rm *rm;
};

// The helper library, its entry and the two factories, once for the process.
int32_t coordinator_start()
{
    if (g_rm_factory != nullptr && g_xa_factory != nullptr)
        return 0;
    // The library stays loaded when a later step fails, so the next attempt reuses it and only
    // repeats the entry lookup and the factories.
    if (g_helper == nullptr && (g_helper = plat_load_library(helper_library)) == nullptr)
        return DTC_E_FAIL;
    auto get = reinterpret_cast<dtc_get_transaction_manager_fn>(plat_get_proc_address(g_helper, "DtcGetTransactionManager"));
    if (get == nullptr)
        return DTC_E_FAIL;
    void *factory = nullptr;
    if (const int32_t hr = get(nullptr, nullptr, IID_IResourceManagerFactory, 0, 0, nullptr, &factory);
        hr != DTC_S_OK || factory == nullptr)
        return hr != DTC_S_OK ? hr : DTC_E_FAIL;
    auto *rmf = static_cast<IResourceManagerFactory *>(factory);
    void *xaf = nullptr;
    if (const int32_t hr = rmf->QueryInterface(IID_IDtcToXaHelperFactory, &xaf); hr != DTC_S_OK || xaf == nullptr) {
        // Without the second factory the first is given back, so the two globals are set together
        // or not at all.
        rmf->Release();
        return hr != DTC_S_OK ? hr : DTC_E_FAIL;
    }
    g_rm_factory = rmf;
    g_xa_factory = static_cast<IDtcToXaHelperFactory *>(xaf);
    return 0;
}

cli_dtc_rm *find_open(const std::string &open)
{
    for (cli_dtc_rm *r = g_registry.head; r != nullptr; r = r->next)
        if (r->open == open)
            return r;
    return nullptr;
}

cli_dtc_rm *find_id(const GUID &id)
{
    for (cli_dtc_rm *r = g_registry.head; r != nullptr; r = r->next)
        if (plat_guid_equal(r->id, id))
            return r;
    return nullptr;
}

} // namespace

int32_t cli_dtc_rm_get(const char *open_string, const char *library, void **out)
{
    *out = nullptr;
    if (const int32_t hr = coordinator_start(); hr != 0)
        return hr;
    // The list is searched and changed here without taking cli_dtc_lock, so the caller must hold
    // it.
    const std::string open = open_string;
    if (cli_dtc_rm *r = find_open(open); r != nullptr) {
        // The caller gets a reference of its own and returns it with cli_dtc_rm_release.
        r->AddRef();
        *out = r;
        return 0;
    }
    GUID id{};
    IDtcToXaHelper *helper = nullptr;
    if (const int32_t hr = g_xa_factory->Create(const_cast<char *>(open_string), const_cast<char *>(library), &id, &helper);
        hr != DTC_S_OK || helper == nullptr)
        return hr != DTC_S_OK ? hr : DTC_E_FAIL;
    int32_t hr = DTC_S_OK;
    // Different open strings can yield the same id. The manager already registered then serves
    // both, and keeps the open string it was made with.
    if (cli_dtc_rm *r = find_id(id); r != nullptr) {
        r->AddRef();
        *out = r;
    } else if (auto *made = new (std::nothrow) cli_dtc_rm(); made == nullptr) {
        hr = DTC_E_OUTOFMEMORY;
    } else {
        // One reference for the new object; the local one is dropped at the end on each path,
        // which also frees the helper when an existing manager was found.
        helper->AddRef();
        made->helper = helper;
        made->open = open;
        made->id = id;
        hr = g_rm_factory->Create(&made->id, const_cast<char *>(rm_name), made, &made->manager);
        if (hr == DTC_S_OK) {
            // The count goes from 1 to 2: the first reference passes to the caller, the second
            // belongs to the registry.
            made->AddRef();
            made->link();
            *out = made;
        } else {
            // Drops the creator's reference, and the object's release returns the helper reference
            // it was given.
            made->Release();
        }
    }
    helper->Release();
    return hr;
}

void cli_dtc_rm_release(void *rm)
{
    if (rm != nullptr)
        static_cast<cli_dtc_rm *>(rm)->Release();
}

void cli_dtc_rm_close(void *p)
{
    auto *rm = static_cast<cli_dtc_rm *>(p);
    if (!take_registry(cli_dtc_lock))
        return;
    // Both interfaces are detached under the lock and released outside it, so a repeated close
    // finds nulls and an unlinked object and does nothing more. The caller needs its own
    // reference, since the registry's may go here.
    IResourceManager *m = rm->manager;
    IDtcToXaHelper *h = rm->helper;
    rm->manager = nullptr;
    rm->helper = nullptr;
    const bool was_registered = rm->unlink();
    plat_mutex_release(cli_dtc_lock);
    if (m != nullptr)
        m->Release();
    if (h != nullptr) {
        h->Close(1);
        h->Release();
    }
    if (was_registered)
        rm->Release();
}

void *cli_dtc_resource_new(cli_dbc *dbc)
{
    // Null means either that the connection has no manager or that memory ran out.
    if (dbc->rm_object == nullptr)
        return nullptr;
    return new (std::nothrow) cli_dtc_resource(dbc, static_cast<cli_dtc_rm *>(dbc->rm_object));
}

void cli_dtc_resource_release(void *res)
{
    if (res != nullptr)
        static_cast<cli_dtc_resource *>(res)->Release();
}

int32_t cli_dtc_translate(void *p, void *transaction, cli_xid *out)
{
    auto *rm = static_cast<cli_dtc_rm *>(p);
    GUID bqual{};
    // Each translation draws a fresh UUID as the branch qualifier, so two calls for one
    // transaction ask for different branches.
    if (rm == nullptr || rm->helper == nullptr || plat_uuid_create(&bqual) == 0)
        return XAER_RMERR;
    XID xid{};
    if (rm->helper->TranslateTridToXid(static_cast<ITransaction *>(transaction), &bqual, &xid) != DTC_S_OK)
        return XAER_RMERR;
    return cli_xid_from(&xid, out) == 0 ? 0 : XAER_RMERR;
}

int32_t cli_dtc_enlist(void *p, void *transaction, void *res)
{
    auto *rm = static_cast<cli_dtc_rm *>(p);
    auto *resource = static_cast<cli_dtc_resource *>(res);
    if (rm == nullptr || rm->manager == nullptr)
        return XACT_E_TMNOTAVAILABLE;
    XACTUOW uow{};
    int32_t isolation = 0;
    ITransactionEnlistmentAsync *enlistment = nullptr;
    const int32_t hr =
        rm->manager->Enlist(static_cast<ITransaction *>(transaction), resource, &uow, &isolation, &enlistment);
    if (hr != DTC_S_OK)
        return hr;
    // The resource takes over the reference that came with the enlistment; forget_enlistment gives
    // it back.
    resource->enlistment.store(enlistment);
    return 0;
}

int32_t cli_dtc_rm_count() { return g_registry.count; }

void cli_dtc_rm_registry_clear()
{
    // Unlinking moves the head on, which ends the loop. A manager still referenced elsewhere
    // outlives this and is only gone from the list.
    while (cli_dtc_rm *r = g_registry.head) {
        r->unlink();
        r->Release();
    }
    if (g_xa_factory != nullptr)
        g_xa_factory->Release();
    if (g_rm_factory != nullptr)
        g_rm_factory->Release();
    g_xa_factory = nullptr;
    g_rm_factory = nullptr;
    // The library goes last, because releasing the factories runs code inside it. With the globals
    // null again, coordinator_start can begin afresh.
    if (g_helper != nullptr)
        plat_free_library(g_helper);
    g_helper = nullptr;
}
