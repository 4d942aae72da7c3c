// What a connection connects to: database, user, password, server ("system") and the
// database locale name, from the routine interface's defaults where not given.  Frozen once
// a connection opens with it; it can create and drop databases on its server.
#ifndef IT_ITDBINFO_H
#define IT_ITDBINFO_H

#include "it/iterrmgr.h"

class IT_API ITDBInfo : public ITErrorManager {
public:
    // The routine interface's defaults.
    ITDBInfo();
    // The arguments; a null one takes the default.  A system name is looked up as the
    // default server for the call only.
    ITDBInfo(const ITString &database, const ITString &user, const ITString &system, const ITString &password);
    // An independent copy, not frozen.
    ITDBInfo(const ITDBInfo &other);
    // Shares the other's parameters: freezing either freezes both.
    ITDBInfo &operator=(const ITDBInfo &other);
    ~ITDBInfo() override;

    // 1 when the five names are pairwise equal (two nulls are, a null and an empty are not).
    int operator==(const ITDBInfo &other) const;

    const ITString &GetDatabase() const;
    const ITString &GetUser() const;
    const ITString &GetSystem() const;
    const ITString &GetDBLocaleName() const;

    // 0 when frozen; else 1, the value stored unless it is null.
    int SetDatabase(const ITString &database);
    int SetUser(const ITString &user);
    int SetSystem(const ITString &system);
    int SetPassword(const ITString &password);

    int Frozen() const;
    // 0 when frozen already; else freezes and returns 1.
    int Freeze();

    // Creates the database on the server, in a logging mode (0 none, 1 log, 2 buffered log,
    // 3 ANSI) and a dbspace (null or empty: the default); 1 when created.
    int CreateDatabase(int logging, const ITString &dbspace);
    // 1 when the database was dropped.
    int DropDatabase();
};

#endif
