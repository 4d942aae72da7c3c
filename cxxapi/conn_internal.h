// The implementations behind ITDBInfo, ITConnection and ITConnectionStamp, for the classes
// that work on connections.
#ifndef CXXAPI_CONN_INTERNAL_H
#define CXXAPI_CONN_INTERNAL_H

#include <string>

#include "cxx_internal.h"
#include "it/itconn.h"
#include "it/itdbinfo.h"

// A password held in memory of its own, wiped when replaced or freed; null as distinct from
// empty.  Never shared with an application's string, so the wipe touches nothing else.
class it_secret {
public:
    it_secret() = default;
    it_secret(const it_secret &other) { assign(other.null_ ? nullptr : other.text_.c_str()); }
    it_secret &operator=(const it_secret &other)
    {
        if (this != &other)
            assign(other.null_ ? nullptr : other.text_.c_str());
        return *this;
    }
    ~it_secret() { wipe(); }
    void assign(const char *text);
    // The text, or null.
    const char *get() const { return null_ ? nullptr : text_.c_str(); }
    bool operator==(const it_secret &other) const
    {
        return null_ == other.null_ && (null_ || text_ == other.text_);
    }

private:
    void wipe();
    bool null_ = true;
    std::string text_;
};

class ITDBInfoImpl : public ITErrorManagerImpl {
public:
    // The routine interface's defaults.
    ITDBInfoImpl();
    // The arguments, the defaults where null (the default server only for the call).
    ITDBInfoImpl(const ITString &database, const ITString &user, const ITString &system, const ITString &password);
    // The same names and records, not frozen.
    explicit ITDBInfoImpl(const ITDBInfoImpl &other);
    ~ITDBInfoImpl() noexcept(false) override;

    // The implementation of a handle ("null interface" without one).
    static ITDBInfoImpl *Of(const ITDBInfo &handle);
    bool SameAs(const ITDBInfoImpl &other) const;
    const ITString &Database() const { return database_; }
    const ITString &User() const { return user_; }
    const ITString &System() const { return system_; }
    const ITString &DBLocaleName() const { return dblocale_; }
    // The stored password (null when none); for the connection's login only.
    const char *GetPassword() const { return password_.get(); }

    int SetDatabase(const ITString &v) { return set(database_, v); }
    int SetUser(const ITString &v) { return set(user_, v); }
    int SetSystem(const ITString &v) { return set(system_, v); }
    int SetPassword(const ITString &v);
    int Frozen() const { return frozen_; }
    int Freeze();

    int CreateDatabase(int logging, const ITString &dbspace);
    int DropDatabase();

private:
    int set(ITString &field, const ITString &v);
    void read_defaults(const ITString *database, const ITString *user, const ITString *system,
                       const ITString *password);
    // A server connection without a database, the bridge registered for all connections
    // around the call, then closed: 1 when the call returned 0.
    template <typename Call> int on_server(Call call);

    ITString database_;
    ITString user_;
    ITString system_;
    it_secret password_;
    ITString dblocale_;
    int frozen_;
    tq_connection_info conn_info_;
    tq_database_info db_info_;
};

// The value factories' start, which opening a connection and making one from a routine-
// interface connection call; nothing until the factories are built.
extern void (*it_factory_init)();

class ITConnectionStampImpl : public ITImpl {
public:
    ITConnectionStampImpl(int32_t xact, int32_t instance, const ITConnectionImpl *conn)
        : xact_(xact), instance_(instance), conn_(conn)
    {
    }
    ~ITConnectionStampImpl() noexcept(false) override;
    int32_t xact_;
    int32_t instance_;
    const ITConnectionImpl *conn_; // compared, never followed
};

class ITConnectionImpl : public ITErrorManagerImpl {
public:
    ITConnectionImpl();
    // Over a routine-interface connection (null: error -49882, not connected).
    ITConnectionImpl(tq_connection *conn, ITConnection::ITTransactionState state);
    ~ITConnectionImpl() noexcept(false) override;

    ITCallbackResult GotEvent(int event, void *event_data) override;

    int Open(const ITDBInfo &parameters);
    int Close();
    int IsOpen() const { return state_ != ITConnection::NotConnected ? 1 : 0; }
    tq_connection *CheckOutConn();
    int CheckInConn()
    {
        checked_out_ = 0;
        return 1;
    }
    tq_connection *GetConn() const { return conn_; }
    const ITConnectionStamp &GetStamp() const { return *stamp_; }
    ITConnection::ITTransactionState GetTransactionState() const { return state_; }
    const ITDBInfo &GetDBInfo() const { return params_; }
    int SetDBInfo(const ITDBInfo &parameters);

    int32_t GetInstanceCount() const { return instance_; }
    int32_t GetXactCount() const { return xact_; }
    // The cursor counter, then one more.
    int32_t GetNextCursorNum() { return cursor_++; }

private:
    void new_stamp();

    tq_callback_handle *registration_;
    int32_t instance_;
    int32_t xact_;
    int32_t cursor_;
    ITDBInfo params_;
    ITConnectionStamp *stamp_;
    tq_connection *conn_;
    int checked_out_;
    ITConnection::ITTransactionState state_;
};

#endif
