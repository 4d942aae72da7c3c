// The state gate of the statement calls: for each call, what it does in each statement
// state.  Every call checks its row when it starts.
#include "session.h"
#include "stmt.h"

namespace {

constexpr cli_gate OK = CLI_GATE_OK;
constexpr cli_gate CL = CLI_GATE_CLOSE;
constexpr cli_gate ND = CLI_GATE_NO_DATA;
constexpr cli_gate C31 = CLI_GATE_CURSOR_STATE;
constexpr cli_gate S67 = CLI_GATE_SEQUENCE;
constexpr cli_gate T119 = CLI_GATE_TX_STATE;

// Columns: states 1 to 7, then 8 and above.
constexpr cli_gate rows[CLI_CALL_COUNT][8] = {
    /* SET_ATTR_SHAPE */ {OK, T119, T119, C31, C31, C31, C31, S67},
    /* SET_ATTR */ {OK, OK, OK, OK, OK, OK, OK, S67},
    /* GET_ATTR */ {OK, OK, OK, OK, OK, OK, OK, S67},
    /* FREE_CLOSE */ {OK, OK, OK, CL, CL, CL, CL, S67},
    /* FREE_DROP */ {OK, OK, OK, CL, CL, CL, CL, S67},
    /* FREE_UNBIND */ {OK, OK, OK, OK, OK, OK, OK, S67},
    /* CLOSE_CURSOR */ {C31, C31, C31, C31, CL, CL, CL, S67},
    /* PREPARE */ {OK, OK, OK, CL, C31, C31, C31, S67},
    /* SET_CURSOR_NAME */ {OK, OK, OK, C31, C31, C31, C31, S67},
    /* GET_CURSOR_NAME */ {OK, OK, OK, OK, OK, OK, OK, S67},
    /* BIND */ {OK, OK, OK, OK, OK, OK, OK, S67},
    /* NUM_PARAMS */ {S67, OK, OK, OK, OK, OK, OK, S67},
    /* DESCRIBE_COL */ {S67, C31, OK, C31, OK, OK, OK, S67},
    /* GET_DATA */ {S67, S67, S67, C31, C31, OK, OK, S67},
    /* MORE_RESULTS */ {ND, ND, ND, CL, CL, CL, CL, S67},
    /* ROW_COUNT */ {S67, S67, S67, OK, OK, OK, OK, S67},
    /* FETCH */ {S67, S67, S67, C31, OK, OK, S67, S67},
    /* EXTENDED_FETCH */ {S67, S67, S67, C31, OK, S67, OK, S67},
    /* SET_POS */ {S67, S67, S67, C31, OK, OK, OK, S67},
};

} // namespace

cli_gate cli_stmt_gate_of(const cli_stmt *stmt, cli_stmt_call call)
{
    const int32_t state = stmt->h.state;
    if (state < 1 || call < 0 || call >= CLI_CALL_COUNT)
        return S67;
    if (state >= CLI_STMT_NEED_DATA) {
        // A cursor-shape attribute waiting for data after the end of the cursor is a
        // transaction-state matter.
        if (call == CLI_CALL_SET_ATTR_SHAPE && stmt->end_of_data != 0)
            return T119;
        return S67;
    }
    return rows[call][state - 1];
}

SQLRETURN cli_stmt_gate(cli_stmt *stmt, cli_stmt_call call, int32_t *warn, cli_gate *proceed)
{
    if (stmt->h.state == 0)
        return CLI_BADHANDLE;
    const cli_gate g = cli_stmt_gate_of(stmt, call);
    if (proceed != nullptr)
        *proceed = g;
    switch (g) {
    case CLI_GATE_OK:
    case CLI_GATE_CLOSE:
        return CLI_OK;
    case CLI_GATE_NO_DATA:
        return SQL_NO_DATA;
    case CLI_GATE_CURSOR_STATE:
        return cli_post_error(&stmt->h, CLI_E_CURSOR_STATE, warn);
    case CLI_GATE_TX_STATE:
        return cli_post_error(&stmt->h, CLI_E_TX_STATE, warn);
    case CLI_GATE_SEQUENCE:
    default:
        return cli_post_error(&stmt->h, CLI_E_STATE, warn);
    }
}
