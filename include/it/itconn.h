// One logged-in server connection of the routine interface: opened and closed with an
// ITDBInfo, lent to one user at a time, following the server's transaction events and
// offering every event first to the objects working on it.  A stamp names a connection
// instance and a transaction instance, so that what was made within one login can tell
// whether that login is still the current one.
#ifndef IT_ITCONN_H
#define IT_ITCONN_H

#include "dtqlib.h"
#include "it/itdbinfo.h"

class ITConnectionImpl;

class IT_API ITConnectionStamp : public ITObject {
public:
    // Shares the snapshot.
    ITConnectionStamp(const ITConnectionStamp &other);
    ITConnectionStamp &operator=(const ITConnectionStamp &other);
    ~ITConnectionStamp() override;

    // 1 when both name the same connection and the same login of it (a stamp taken before
    // a Close names another login than one taken after).
    int EqualConnInstance(const ITConnectionStamp &other) const;
    // 1 when the connection, the login and the transaction count all match.
    int EqualTransactionInstance(const ITConnectionStamp &other) const;
    // Both of the above.
    int Equal(const ITConnectionStamp &other) const;

protected:
    // A snapshot of the connection's identity and counts now.
    explicit ITConnectionStamp(ITConnectionImpl *conn);
    friend class ITConnectionImpl;
};

class IT_API ITConnection : public ITErrorManager {
public:
    enum ITTransactionState { NotConnected = 0, NoTransaction = 1, Begin = 2, Commit = 3, Abort = 4 };

    // Not open.
    ITConnection();
    // Opens with the parameters (IsOpen tells whether it did).
    ITConnection(const ITDBInfo &parameters);
    // Over an existing routine-interface connection, which the last handle closes; state
    // NoTransaction, or the one given.
    ITConnection(tq_connection *conn);
    ITConnection(tq_connection *conn, ITTransactionState state);
    ITConnection(const ITConnection &other);
    ITConnection &operator=(const ITConnection &other);
    ~ITConnection() override;

    // 1 when open with these parameters.
    int Open(const ITDBInfo &parameters);
    // Open with the connection's own parameters.
    int Open();
    // Logs out; 0 while the connection is lent out.
    int Close();
    int IsOpen() const;

    // Lends the routine-interface connection; null while lent out or not open.
    tq_connection *CheckOutConn();
    // Ends a loan; 1.
    int CheckInConn();
    // The routine-interface connection, whatever the state or loan.
    tq_connection *GetConn();

    // Valid until the next Close of an open connection or transaction command; copy it to
    // keep it.
    const ITConnectionStamp &GetStamp();
    ITTransactionState GetTransactionState();
    const ITDBInfo &GetDBInfo();
    // 0 once a routine-interface connection exists; else shares the parameters and returns 1.
    int SetDBInfo(const ITDBInfo &parameters);
};

#endif
