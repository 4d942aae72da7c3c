// ITConnection and ITConnectionStamp: the login of one routine-interface connection with an
// ITDBInfo, its counters and stamps, the loan of the connection, the transaction state
// that the server's events move, and the dispatch of every event to the objects working on
// the connection before the connection's own error state.
#include <string>

#include "conn_internal.h"

// The ITConnection methods forward to an ITConnectionImpl, which holds the connection, its
// parameters, counters and state. Open logs in and ties the connection to the object as its user
// data, so that events arrive at GotEvent. Close logs out but keeps conn_ for a later reconnect,
// and only the destructor calls tq_close. Closing an open connection raises the instance count and
// makes a new stamp, so earlier stamps stop matching. The hook defined here starts as an empty
// function, so it is called without a null check.
void (*it_factory_init)() = [] {};

ITConnectionStampImpl::~ITConnectionStampImpl() noexcept(false) {}

namespace {

tq_callback_handle *register_bridge(tq_connection *conn, ITConnectionImpl *impl)
{
    return tq_register_callback(conn, TQ_EVENT_ALL, &ITErrorManagerImpl::ErrorManagerLIBTQCallBack, impl, nullptr);
}

} // namespace

ITConnectionImpl::ITConnectionImpl()
    : registration_(nullptr), instance_(0), xact_(0), cursor_(0), stamp_(nullptr), conn_(nullptr), checked_out_(0),
      state_(ITConnection::NotConnected)
{
    new_stamp();
}

ITConnectionImpl::ITConnectionImpl(tq_connection *conn, ITConnection::ITTransactionState state)
    : registration_(nullptr), instance_(0), xact_(0), cursor_(0), stamp_(nullptr), conn_(conn), checked_out_(0),
      state_(ITConnection::NotConnected)
{
    new_stamp();
    it_factory_init();
    if (conn == nullptr) {
        (void)DispatchErrorNumber(IT_MSG_NO_TQ_CONNECTION);
        // The object stays NotConnected with nothing registered, and the recorded error is the
        // sign of failure.
        return;
    }
    registration_ = register_bridge(conn, this);
    (void)tq_set_connection_user_data(conn, this);
    // Taken on the caller's word; the server is not asked.
    state_ = state;
}

ITConnectionImpl::~ITConnectionImpl() noexcept(false)
{
    // Close answers 0 while the connection is checked out or when the logout fails. Destruction
    // goes on regardless, so a borrower must not use the connection after this object is gone.
    if (Close() == 0) {
        (void)DispatchErrorNumber(IT_MSG_CANNOT_CLOSE);
    }
    delete stamp_;
    stamp_ = nullptr;
    // conn_ survives Close, so it is freed here. This includes a connection passed to the
    // constructor: the object owns it, and the application must not close it as well.
    if (conn_ != nullptr) {
        // Closing also drops the bridge's registration.
        (void)tq_set_connection_user_data(conn_, nullptr);
        (void)tq_close(conn_);
        conn_ = nullptr;
        registration_ = nullptr;
    }
}

void ITConnectionImpl::new_stamp()
{
    delete stamp_;
    // The stamp copies the counters now, so they must be changed before this call.
    stamp_ = new ITConnectionStamp(this);
}

int ITConnectionImpl::Open(const ITDBInfo &parameters)
{
    ITDBInfoImpl *wanted = ITDBInfoImpl::Of(parameters);
    auto other_parameters = [this] {
        (void)DispatchErrorNumber(IT_MSG_OTHER_PARAMETERS);
        return 0;
    };
    // An open connection answers 1 for equal parameters without going to the server.
    if (state_ != ITConnection::NotConnected)
        return ITDBInfoImpl::Of(params_)->SameAs(*wanted) ? 1 : other_parameters();
    if (conn_ != nullptr) {
        // Closed after an earlier login: the same parameters log in again.
        if (!ITDBInfoImpl::Of(params_)->SameAs(*wanted))
            return other_parameters();
        // A failed reconnect leaves the state at NotConnected, so Open can be tried again.
        if (tq_server_reconnect(conn_) == -1)
            return 0;
        state_ = ITConnection::NoTransaction;
        return 1;
    }
    // Replaced before the login is known to work. After a failure conn_ is still null, so the next
    // Open may bring other parameters.
    params_ = parameters;
    ITDBInfoImpl *p = ITDBInfoImpl::Of(params_);
    (void)p->Freeze();
    it_factory_init();
    // The login's errors reach this connection through a registration for all connections:
    // the new connection has no user data yet.
    tq_callback_handle *during = register_bridge(nullptr, this);
    std::string saved;
    const char *was = tq_sysname(nullptr);
    const bool restore = was != nullptr;
    // Copied before the name is changed, so that the restore does not depend on the returned
    // pointer staying valid.
    if (restore)
        saved = was;
    tq_connection *c = nullptr;
    if (restore && tq_sysname(p->System().Data()) != nullptr) {
        c = tq_open(p->Database().Data(), p->User().Data(), p->GetPassword());
        // Made while the registration for all connections is still in place, so there is no gap in
        // between.
        if (c != nullptr)
            registration_ = register_bridge(c, this);
    }
    // Restored before the result is examined, so a failed login leaves the server name as it was
    // too.
    if (restore)
        (void)tq_sysname(saved.c_str());
    // Must go on success and failure alike: it takes events of all connections and holds a pointer
    // to this object.
    if (during != nullptr)
        (void)tq_unregister_callback(nullptr, TQ_EVENT_ALL, during);
    if (c == nullptr)
        return 0;
    (void)tq_set_connection_user_data(c, this);
    conn_ = c;
    state_ = ITConnection::NoTransaction;
    return 1;
}

int ITConnectionImpl::Close()
{
    // Refused before anything changes, and without dispatching an error.
    if (checked_out_ != 0)
        return 0;
    ClearError();
    if (state_ == ITConnection::NotConnected)
        return 1;
    // Raised before the new stamp copies it: a first close takes the count from 0 to 1.
    ++instance_;
    new_stamp();
    // Set before the logout, so even when that fails and 0 is returned, the object counts as
    // closed and a second Close answers 1.
    state_ = ITConnection::NotConnected;
    return tq_logout(conn_) == -1 ? 0 : 1;
}

tq_connection *ITConnectionImpl::CheckOutConn()
{
    // There is one loan at a time, lasting until CheckInConn.
    if (checked_out_ != 0 || state_ == ITConnection::NotConnected)
        return nullptr;
    checked_out_ = 1;
    return conn_;
}

int ITConnectionImpl::SetDBInfo(const ITDBInfo &parameters)
{
    // conn_ stays set after Close, so the parameters are fixed from the first successful login on.
    if (conn_ != nullptr)
        return 0;
    params_ = parameters;
    return 1;
}

ITCallbackResult ITConnectionImpl::GotEvent(int event, void *event_data)
{
    // Code 0 moves NoTransaction to Begin, and any other code moves Begin back. Other states stay
    // put, so events during a login do not touch NotConnected. The state moves before the chain is
    // walked, so chained objects already see the new one.
    if (event == TQ_EVENT_TRANSACTION && event_data != nullptr) {
        const int32_t code = tq_xact_state(static_cast<tq_transition_desc *>(event_data));
        if (state_ == ITConnection::NoTransaction && code == 0)
            state_ = ITConnection::Begin;
        else if (state_ == ITConnection::Begin && code != 0)
            state_ = ITConnection::NoTransaction;
    }
    // The first object that handles the event ends the walk, and this connection's own error state
    // is then left alone. The link is read after the handler returns, so a handler that declines
    // must not destroy its own object.
    for (ITErrorManagerImpl *m = ChainLink(); m != nullptr; m = m->ChainLink())
        if (m->GotEvent(event, event_data) == ITCallbackHandled)
            return ITCallbackHandled;
    (void)ITErrorManagerImpl::GotEvent(event, event_data);
    return ITCallbackNotHandled;
}

// ---- the stamp ----

ITConnectionStamp::ITConnectionStamp(ITConnectionImpl *conn)
{
    // When the allocation fails the stamp has no implementation, and comparing it throws.
    impl_ = it_new<ITConnectionStampImpl>(conn->GetXactCount(), conn->GetInstanceCount(), conn);
}

ITConnectionStamp::ITConnectionStamp(const ITConnectionStamp &other) : ITObject(other) {}

ITConnectionStamp &ITConnectionStamp::operator=(const ITConnectionStamp &other)
{
    ITObject::operator=(other);
    return *this;
}

ITConnectionStamp::~ITConnectionStamp() {}

namespace {
const ITConnectionStampImpl *stamp_of(ITImpl *impl)
{
    if (impl == nullptr)
        it_throw_null_interface();
    return static_cast<const ITConnectionStampImpl *>(impl);
}
} // namespace

int ITConnectionStamp::EqualConnInstance(const ITConnectionStamp &other) const
{
    const ITConnectionStampImpl *a = stamp_of(impl_);
    const ITConnectionStampImpl *b = stamp_of(other.impl_);
    // The address is needed as well, because the count starts at 0 in every connection.
    return a->conn_ == b->conn_ && a->instance_ == b->instance_ ? 1 : 0;
}

int ITConnectionStamp::EqualTransactionInstance(const ITConnectionStamp &other) const
{
    const ITConnectionStampImpl *a = stamp_of(impl_);
    const ITConnectionStampImpl *b = stamp_of(other.impl_);
    return a->conn_ == b->conn_ && a->instance_ == b->instance_ && a->xact_ == b->xact_ ? 1 : 0;
}

int ITConnectionStamp::Equal(const ITConnectionStamp &other) const
{
    return EqualConnInstance(other) != 0 && EqualTransactionInstance(other) != 0 ? 1 : 0;
}

// ---- the connection handle ----

ITErrorManager::ITErrorManager(const ITConnection &connection) : ITObject(connection) {}

namespace {
ITConnectionImpl *conn_of(ITImpl *impl)
{
    if (impl == nullptr)
        it_throw_null_interface();
    return static_cast<ITConnectionImpl *>(impl);
}
} // namespace

ITConnection::ITConnection() : ITErrorManager(it_new<ITConnectionImpl>()) {}

ITConnection::ITConnection(const ITDBInfo &parameters) : ITErrorManager(it_new<ITConnectionImpl>())
{
    // Without this check a failed allocation would throw from the constructor. Open's result is
    // dropped, so callers ask IsOpen.
    if (impl_ != nullptr)
        (void)conn_of(impl_)->Open(parameters);
}

ITConnection::ITConnection(tq_connection *conn)
    : ITErrorManager(it_new<ITConnectionImpl>(conn, ITConnection::NoTransaction))
{
}

ITConnection::ITConnection(tq_connection *conn, ITTransactionState state)
    : ITErrorManager(it_new<ITConnectionImpl>(conn, state))
{
}

ITConnection::ITConnection(const ITConnection &other) : ITErrorManager(other) {}

ITConnection &ITConnection::operator=(const ITConnection &other)
{
    ITErrorManager::operator=(other);
    return *this;
}

ITConnection::~ITConnection() {}

int ITConnection::Open(const ITDBInfo &parameters)
{
    return conn_of(impl_)->Open(parameters);
}

int ITConnection::Open()
{
    ITConnectionImpl *c = conn_of(impl_);
    // GetDBInfo returns a reference to params_ itself, so a first login assigns params_ to itself
    // in Open.
    return c->Open(c->GetDBInfo());
}

int ITConnection::Close()
{
    return conn_of(impl_)->Close();
}

int ITConnection::IsOpen() const
{
    return conn_of(impl_)->IsOpen();
}

tq_connection *ITConnection::CheckOutConn()
{
    return conn_of(impl_)->CheckOutConn();
}

int ITConnection::CheckInConn()
{
    return conn_of(impl_)->CheckInConn();
}

tq_connection *ITConnection::GetConn()
{
    return conn_of(impl_)->GetConn();
}

const ITConnectionStamp &ITConnection::GetStamp()
{
    // The reference ends when Close or the destructor replaces or deletes the stamp; keep a copy
    // to compare later.
    return conn_of(impl_)->GetStamp();
}

ITConnection::ITTransactionState ITConnection::GetTransactionState()
{
    return conn_of(impl_)->GetTransactionState();
}

const ITDBInfo &ITConnection::GetDBInfo()
{
    return conn_of(impl_)->GetDBInfo();
}

int ITConnection::SetDBInfo(const ITDBInfo &parameters)
{
    return conn_of(impl_)->SetDBInfo(parameters);
}
