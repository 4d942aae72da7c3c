// A recording double of the runtime's exports that the library imports, at the runtime's
// ordinals: what the library asked of it, and what it answers, set by the tests.
#ifndef LIBDKW_TESTS_RT_DOUBLE_H
#define LIBDKW_TESTS_RT_DOUBLE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct rt_double_record {
    std::string sqlstate;
    long native;
    std::string text;
};

// What the double's connection calls were asked.
struct rt_double_open {
    std::string dbenv;
    std::string name;
    bool credentials;
    std::string user;
    std::string password;
    int32_t concurrent;
};
struct rt_double_set {
    std::string name;
    int32_t dormant;
};
struct rt_double_close {
    int32_t kind;
    std::string name;       // the connection it closed
};
struct rt_double_stmt {
    std::string text;
    std::vector<std::string> values;   // the bound CHAR values
    std::string current;               // the runtime's current connection at the call
};

// A column the double's describe reports, and the rows its fetch delivers (a value of
// "NULL" is a NULL).
struct rt_double_column {
    int32_t type;
    int32_t len;
    std::string name;
};

// The double's smart large objects: contents by handle, the descriptors opened on them and
// every call with the runtime's current connection at it.
struct rt_double_lo_fd {
    std::string handle;
    int64_t pos = 0;
    int32_t mode = 0;
    bool open = false;
};
struct rt_double_lo {
    std::map<std::string, std::string> objects;
    std::vector<rt_double_lo_fd> fds;
    std::vector<std::string> calls;        // "name current" for each call
    std::string fail;                      // the call that fails with fail_code
    int32_t fail_code = -9810;
    int32_t made = 0;                      // objects created so far
    int64_t end_extra = 0;                 // added to every object's size (positions past 2^31)
    int32_t filename_len = 0;              // the room the last vlm_lo_filename was given
    std::string last_file;                 // the file name of the last file transfer
    int32_t last_flags = 0;                // and its flags
    int32_t last_offset = 0;
    int32_t last_amount = 0;
    std::string col_info_column;
    int32_t open_flags = 0;                // of the last open
    int32_t specs_live = 0;                // specifications and status records not freed
    int32_t stats_live = 0;
};

// A routine the double's fast path knows: its return and argument type ids (server form).
struct rt_double_routine {
    std::vector<std::pair<int32_t, int32_t>> rets;
    std::vector<std::pair<int32_t, int32_t>> args;
    int32_t handle = 0;
};

struct rt_double_state {
    int32_t sqlcode = 0;
    bool init_fails = false;           // _iqseterr leaves -406 (no thread block)
    std::vector<int32_t> seterr_calls;
    std::map<std::string, std::string> env;
    std::map<int32_t, std::string> messages;   // texts by number, with their line end
    std::vector<rt_double_record> diagnostics;
    int32_t hostbinds = 0;
    std::vector<int32_t> diag_asked;            // exception numbers asked for
    bool xact_pending = false;
    int16_t xact[3] = {};
    char sqlerrm[72] = {};
    // Connections: the open ones, the current one ("" for none), and the calls.
    int32_t open_result = 0;                    // the sqlcode of each open
    std::vector<std::string> live;
    std::string current;
    std::vector<rt_double_open> opens;
    std::vector<rt_double_set> sets;
    std::vector<rt_double_close> closes;
    int32_t close_result = 0;
    std::vector<rt_double_stmt> stmts;
    int32_t stmt_result = 0;
    std::vector<std::string> dbnames;           // "name@server" entries sqgetdbs delivers
    std::vector<std::string> dbnames_current;   // the current connection at each sqgetdbs
    std::string server_version = "9.40.UC1";
    // Queries: every statement, cursor, descriptor and break call as one line each.
    std::vector<std::string> calls;
    int32_t sqlerrd[6] = {};
    int32_t prep_result = 0;                    // the sqlcode of each prepare
    int32_t est_rows = 0;
    int32_t est_cost = 0;
    int32_t describe_type = 0;                  // the statement type of a describe
    bool describe_named_refused = false;        // -486 for a named descriptor
    std::vector<rt_double_column> columns;
    std::vector<std::vector<std::string>> rows;
    int32_t fetch_error_at = -1;                // the fetch of this row fails
    int32_t exec_result = 0;
    int32_t exec_rows = 0;                      // rows processed by an execute
    int32_t exec_serial = 0;
    int32_t serial8 = 0;
    int32_t waits = 0;                          // intervals an open or execute waits
    bool request_active = false;
    bool broken = false;                        // sqlbreak was called during the wait
    // The client-side statements: the literal list (type, length) and the names passed.
    std::vector<std::pair<int16_t, int16_t>> literals;
    std::vector<std::string> literal_names;
    intptr_t stmt_kind = 0;
    rt_double_lo lo;
    // Routines: every lookup's signature and every call's handle; a lookup of a signature
    // not listed fails with lookup_error; an INTEGER result is the sum of the INTEGER
    // arguments.
    std::map<std::string, rt_double_routine> routines;
    std::vector<std::string> lookups;
    std::vector<int32_t> fastpath_calls;
    int32_t lookup_error = -674;
};

// The double's state (its one extra export, looked up by name).
using rt_double_state_fn = rt_double_state *(*)();
#define RT_DOUBLE_STATE "rt_double_get"

#endif
