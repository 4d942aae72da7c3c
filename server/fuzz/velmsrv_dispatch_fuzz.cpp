// The SQLI dispatcher over any client bytes, whole and read one byte at a time, with the
// statements running on a database in memory, and the log's redacted form of the same
// bytes taken as a connect request: nothing may crash, hang or leak, and the session
// always ends.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/tcb.h"
#include "velmsrv.h"

// The value library converts bind values: the runtime is attached as a program attaches it.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in(reinterpret_cast<const char *>(data), size);
    vs::dispatch_config cfg;
    cfg.statement_ms = 100;
    for (int64_t shortread : {int64_t{0}, int64_t{1}}) {
        vs::memory_stream m;
        m.in = in;
        vs::fault_plan plan;
        plan.shortread = shortread;
        vs::fault_stream s(&m, plan);
        vs::session_setup setup;
        if (sqlite3_open(":memory:", &setup.db) != SQLITE_OK) {
            sqlite3_close(setup.db);
            setup.db = nullptr;
        }
        vs::sqli_session(&s, cfg, nullptr, "", std::move(setup));
    }
    (void)vs::redacted_request(in.data(), static_cast<int32_t>(in.size()));
    return 0;
}
