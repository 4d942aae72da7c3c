// Error state and callbacks of the C++ interface: every object that talks to the server
// keeps its last error, warning and ISAM error texts and offers each event to callbacks.
#ifndef IT_ITERRMGR_H
#define IT_ITERRMGR_H

#include "it/itobject.h"
#include "it/itstring.h"

enum ITCallbackResult { ITCallbackNotHandled = 0, ITCallbackHandled = 1 };

class ITErrorManager;
class ITConnection;
// A callback: the handle it was registered through, its user data and the error level.
typedef ITCallbackResult (*ITCallback)(const ITErrorManager &owner, void *user_data, long level);

class IT_API ITErrorManager : public ITObject {
public:
    ITErrorManager(const ITErrorManager &other);
    // The error state and callbacks of the connection itself (shared).
    ITErrorManager(const ITConnection &connection);
    // Drops the callbacks registered through this handle, then the reference.
    ~ITErrorManager() override;
    // Shares the other's implementation, first dropping this handle's callbacks from the old.
    ITErrorManager &operator=(const ITErrorManager &other);

    // Adds a callback at the head of the list (run before the earlier ones); 1.
    int AddCallback(ITCallback func, void *user_data);
    // Removes the first callback of that function and user data; 1, or 0 when none matched.
    int DelCallback(ITCallback func, void *user_data);
    // Raises the text as an error of the object; 1 when a callback handled it.
    int DispatchErrorText(const ITString &text);
    // Raises the message of a number of the message files, formatted with the arguments.
    int DispatchError(int number, ...);

    int Error() const;
    int Warn() const;
    int IsamError() const;
    const ITString &ErrorText() const;
    const ITString &WarningText() const;
    const ITString &IsamErrorText() const;
    // The SQLSTATE taken from the error text (class X) or the warning text.
    const ITString &SqlState() const;

protected:
    // Takes the implementation without adding a reference.
    explicit ITErrorManager(ITImpl *impl);
    int AddErrorManager(ITErrorManager *other);
    int RemoveErrorManager(ITErrorManager *other);
};

#endif
