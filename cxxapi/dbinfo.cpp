// ITDBInfo: connection parameters from the routine interface's defaults or given, frozen by
// the connection that opens with them, and the database statements that need no open
// connection.  The password is held apart from the application's strings and wiped.
#include <cstring>
#include <string>

#include "conn_internal.h"

// Holds the parameters for reaching a database server and runs the create and drop statements on a
// connection opened just for them. The constructors fill the names through read_defaults, where a
// given argument wins over the routine interface's default. Setters change them until Freeze,
// after which they refuse. on_server lends the strings to the interface's records for one call and
// takes the pointers back afterwards. The ITDBInfo handle at the end forwards to the
// implementation object and reports a null one through it_throw_null_interface.
void it_secret::wipe()
{
    // The writes go through a volatile pointer so that the compiler may not drop them as stores to
    // memory that is about to be discarded. They must come before clear(), which sets the size to
    // zero and leaves the old bytes in the buffer.
    volatile char *p = text_.data();
    for (size_t i = 0; i < text_.size(); ++i)
        p[i] = '\0';
    text_.clear();
    null_ = true;
}

void it_secret::assign(const char *text)
{
    // The old secret is zeroed before anything can reallocate the buffer. For the same reason text
    // must not point into text_ itself.
    wipe();
    if (text == nullptr)
        return;
    // Room for the whole text is made while the string is empty, so assign does not have to grow
    // it.
    text_.reserve(std::strlen(text) + 1);
    text_.assign(text);
    null_ = false;
}

namespace {

// The default server name now, kept as a copy (tq_sysname's buffer is overwritten by its
// next call); false when the routine interface cannot start.
bool save_sysname(std::string &saved)
{
    const char *now = tq_sysname(nullptr);
    if (now == nullptr)
        return false;
    saved = now;
    return true;
}

ITString text_of(const char *s)
{
    return s != nullptr ? ITString(s) : ITString();
}

// The records' fields are plain char pointers, hence the cast. The result belongs to s and is good
// only while s lives unchanged.
char *mutable_text(const ITString &s)
{
    return const_cast<char *>(s.Data());
}

} // namespace

ITDBInfoImpl::ITDBInfoImpl() : frozen_(0), conn_info_{}, db_info_{}
{
    read_defaults(nullptr, nullptr, nullptr, nullptr);
}

ITDBInfoImpl::ITDBInfoImpl(const ITString &database, const ITString &user, const ITString &system,
                           const ITString &password)
    : frozen_(0), conn_info_{}, db_info_{}
{
    std::string saved;
    bool restore = false;
    // The defaults depend on the current server name, so a given system becomes the current one
    // while they are read. The earlier name is put back afterwards, since the setting reaches
    // beyond this object; if it could not be saved, nothing is restored.
    if (system.IsNull() == 0) {
        restore = save_sysname(saved);
        (void)tq_sysname(system.Data());
    }
    read_defaults(&database, &user, &system, &password);
    if (restore)
        (void)tq_sysname(saved.c_str());
}

// The copy starts unfrozen, with its own error state and no callbacks, even when the source is
// frozen.
ITDBInfoImpl::ITDBInfoImpl(const ITDBInfoImpl &other)
    : ITErrorManagerImpl(), database_(other.database_), user_(other.user_), system_(other.system_),
      password_(other.password_), dblocale_(other.dblocale_), frozen_(0), conn_info_(other.conn_info_),
      db_info_{}
{
}

ITDBInfoImpl::~ITDBInfoImpl() noexcept(false)
{
    db_info_.password = nullptr;
}

ITDBInfoImpl *ITDBInfoImpl::Of(const ITDBInfo &handle)
{
    ITImpl *impl = GetImpl(handle);
    if (impl == nullptr)
        it_throw_null_interface();
    return static_cast<ITDBInfoImpl *>(impl);
}

void ITDBInfoImpl::read_defaults(const ITString *database, const ITString *user, const ITString *system,
                                 const ITString *password)
{
    // An argument counts as given only if it is there and not null. With database "stores" and a
    // null user, the database is "stores" and the user comes from the defaults.
    auto given = [](const ITString *arg) { return arg != nullptr && arg->IsNull() == 0; };
    const bool have_conn = tq_get_default_connection_info(&conn_info_) == 0;
    // A null database pointer marks the default constructor. The other constructor goes on without
    // defaults, so the arguments it was given are still stored.
    if (!have_conn && database == nullptr)
        return; // the defaults cannot be read: the names stay null
    const bool have_db = have_conn && tq_get_default_database_info(&db_info_) == 0;
    database_ = given(database) ? *database : have_db ? text_of(db_info_.database_name) : ITString();
    user_ = given(user) ? *user : have_db ? text_of(db_info_.user_name) : ITString();
    // The password is copied here, before db_info_ is reset below and the pointer to it is gone.
    password_.assign(given(password) ? password->Data() : have_db ? db_info_.password : nullptr);
    system_ = given(system) ? *system : have_conn ? text_of(conn_info_.server_name) : ITString();
    dblocale_ = have_conn ? text_of(conn_info_.locale) : ITString();
    // The records' texts are the routine interface's; they are set from the names before
    // each call.
    db_info_ = tq_database_info{};
    conn_info_.server_name = nullptr;
    conn_info_.locale = nullptr;
}

// Compares the four names and the password; the frozen state and the error texts play no part.
bool ITDBInfoImpl::SameAs(const ITDBInfoImpl &other) const
{
    return database_.Equal(other.database_) != 0 && user_.Equal(other.user_) != 0 &&
           system_.Equal(other.system_) != 0 && password_ == other.password_ &&
           dblocale_.Equal(other.dblocale_) != 0;
}

int ITDBInfoImpl::set(ITString &field, const ITString &v)
{
    if (frozen_ != 0)
        return 0;
    // A null v changes nothing yet still returns 1; 0 is kept for a frozen object.
    if (v.IsNull() == 0)
        field = v;
    return 1;
}

int ITDBInfoImpl::SetPassword(const ITString &v)
{
    if (frozen_ != 0)
        return 0;
    if (v.IsNull() == 0)
        password_.assign(v.Data());
    return 1;
}

// Returns 1 for the call that freezes and 0 if the object was frozen already. Nothing here
// unfreezes it; a copy is the way to get changeable parameters again.
int ITDBInfoImpl::Freeze()
{
    if (frozen_ != 0)
        return 0;
    frozen_ = 1;
    return 1;
}

// Opens a server connection, runs call on it and closes it. call returns 0 for success, which
// becomes 1 here; a failed connection gives 0 without running call. The frozen state is not
// consulted.
template <typename Call> int ITDBInfoImpl::on_server(Call call)
{
    db_info_.database_name = mutable_text(database_);
    db_info_.user_name = mutable_text(user_);
    db_info_.password = const_cast<char *>(password_.get());
    conn_info_.server_name = mutable_text(system_);
    conn_info_.locale = mutable_text(dblocale_);
    int ok = 0;
    if (tq_connection *server = tq_server_connect(&conn_info_); server != nullptr) {
        // While call runs, events reach this object's GotEvent through the bridge, with this as
        // the fallback target. The bridge is removed before the connection closes.
        tq_callback_handle *bridge =
            tq_register_callback(nullptr, TQ_EVENT_ALL, &ITErrorManagerImpl::ErrorManagerLIBTQCallBack, this, nullptr);
        ok = call(server) == 0 ? 1 : 0;
        if (bridge != nullptr)
            (void)tq_unregister_callback(nullptr, TQ_EVENT_ALL, bridge);
        (void)tq_close(server);
    }
    // The pointers lead into this object's strings and password. The copy constructor copies
    // conn_info_, so pointers left there would lead from the copy into this object.
    db_info_ = tq_database_info{};
    conn_info_.server_name = nullptr;
    conn_info_.locale = nullptr;
    return ok;
}

int ITDBInfoImpl::CreateDatabase(int logging, const ITString &dbspace)
{
    // A null and an empty dbspace both go to tq_dbcreate as a null pointer.
    const char *space = dbspace.IsNull() != 0 || dbspace.Size() == 0 ? nullptr : dbspace.Data();
    return on_server([&](tq_connection *server) { return tq_dbcreate(server, &db_info_, space, logging); });
}

int ITDBInfoImpl::DropDatabase()
{
    return on_server([&](tq_connection *server) { return tq_dbdrop(server, &db_info_); });
}

// ---- the handle ----

namespace {
ITDBInfoImpl *dbinfo_of(ITImpl *impl)
{
    if (impl == nullptr)
        it_throw_null_interface();
    return static_cast<ITDBInfoImpl *>(impl);
}
} // namespace

ITDBInfo::ITDBInfo() : ITErrorManager(it_new<ITDBInfoImpl>()) {}

ITDBInfo::ITDBInfo(const ITString &database, const ITString &user, const ITString &system, const ITString &password)
    : ITErrorManager(it_new<ITDBInfoImpl>(database, user, system, password))
{
}

// Copying a handle makes a separate implementation object, so later setters on one do not show in
// the other. A handle without an object gives another such handle.
ITDBInfo::ITDBInfo(const ITDBInfo &other)
    : ITErrorManager(other.impl_ != nullptr ? it_new<ITDBInfoImpl>(*dbinfo_of(other.impl_)) : nullptr)
{
}

ITDBInfo &ITDBInfo::operator=(const ITDBInfo &other)
{
    ITErrorManager::operator=(other);
    return *this;
}

ITDBInfo::~ITDBInfo() {}

int ITDBInfo::operator==(const ITDBInfo &other) const
{
    // A handle without an object on either side ends in it_throw_null_interface, not in a plain
    // "not equal".
    return dbinfo_of(impl_)->SameAs(*dbinfo_of(other.impl_)) ? 1 : 0;
}

const ITString &ITDBInfo::GetDatabase() const
{
    return dbinfo_of(impl_)->Database();
}

const ITString &ITDBInfo::GetUser() const
{
    return dbinfo_of(impl_)->User();
}

const ITString &ITDBInfo::GetSystem() const
{
    return dbinfo_of(impl_)->System();
}

const ITString &ITDBInfo::GetDBLocaleName() const
{
    return dbinfo_of(impl_)->DBLocaleName();
}

int ITDBInfo::SetDatabase(const ITString &database)
{
    return dbinfo_of(impl_)->SetDatabase(database);
}

int ITDBInfo::SetUser(const ITString &user)
{
    return dbinfo_of(impl_)->SetUser(user);
}

int ITDBInfo::SetSystem(const ITString &system)
{
    return dbinfo_of(impl_)->SetSystem(system);
}

int ITDBInfo::SetPassword(const ITString &password)
{
    return dbinfo_of(impl_)->SetPassword(password);
}

int ITDBInfo::Frozen() const
{
    return dbinfo_of(impl_)->Frozen();
}

int ITDBInfo::Freeze()
{
    return dbinfo_of(impl_)->Freeze();
}

int ITDBInfo::CreateDatabase(int logging, const ITString &dbspace)
{
    return dbinfo_of(impl_)->CreateDatabase(logging, dbspace);
}

int ITDBInfo::DropDatabase()
{
    return dbinfo_of(impl_)->DropDatabase();
}
