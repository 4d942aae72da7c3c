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
};

// The double's state (its one extra export, looked up by name).
using rt_double_state_fn = rt_double_state *(*)();
#define RT_DOUBLE_STATE "rt_double_get"

#endif
