// The server's built-in routines that a client calls by handle without a statement: a small
// table looked up by signature text, handles given out per connection in the order of their
// first lookup, and executions evaluated by SQLite on the bound argument values.
#ifndef SERVER_SQL_ROUTINES_H
#define SERVER_SQL_ROUTINES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sql_engine.h"
#include "sql_smartlo.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vs {

// Capability bit: parameter entries carry length, precision and scale.
constexpr uint32_t cap_param_long = 0x8;

class routine_calls {
public:
    routine_calls() = default;
    ~routine_calls();
    routine_calls(const routine_calls &) = delete;
    routine_calls &operator=(const routine_calls &) = delete;

    // The large-object routines run on these objects and the connection's database.
    void attach(smart_objects *lo, sql_conn *conn)
    {
        lo_ = lo;
        conn_ = conn;
    }
    // SQ_GETROUTINE: the handle (and with describe the parameter description), or SQ_ERR.
    void lookup(const std::string &signature, bool describe, const wire_form &form, wire_out &out);
    // SQ_EXFPROUTINE: the call the batch runs at its end.
    void call(int32_t handle, int32_t nargs, bool with_state);
    bool pending() const { return pending_; }
    // SQ_BIND of the pending call (unsupported names a type the server does not take).
    void args(std::vector<bind_value> values, const std::string &unsupported);
    // SQ_FPARAM of the pending call.
    void state(int64_t func_state, int32_t request, int32_t done);
    // At SQ_EOT: runs the pending call, its replies into out.
    void run(const wire_form &form, wire_out &out);

private:
    void fail(wire_out &out, const sql_error &e);
    bool evaluate(size_t routine, const wire_form &form, wire_out &out, std::string *values,
                  int32_t *count, sql_error *err);

    sqlite3 *db_ = nullptr;
    smart_objects *lo_ = nullptr;
    sql_conn *conn_ = nullptr;
    std::vector<sqlite3_stmt *> stmts_;      // one per routine, prepared on first use
    std::map<int32_t, size_t> handles_;      // handle -> routine
    std::map<size_t, int32_t> issued_;       // routine -> handle
    int32_t next_handle_ = 1001;
    bool pending_ = false;
    int32_t handle_ = 0;
    int32_t nargs_ = 0;
    bool with_state_ = false;
    bool has_args_ = false;
    std::vector<bind_value> args_;
    std::string unsupported_;
    bool has_state_ = false;
    int64_t func_state_ = 0;
    int32_t request_ = 0;
    int32_t done_ = 0;
};

} // namespace vs

#endif
