// sqlidump: prints a binary wire-trace file of the runtime record by record.  main attaches
// the program's copy of the runtime, runs the printer and releases the copy again.
#include <cstdlib>
#include <string>

#include "core/tcb.h"
#include "sqlidump/sqlidump.h"

int main(int argc, char **argv)
{
    // SQLIDEBUG as the program was started with it: it may name the file to print, before
    // the program blanks it for its own runtime copy.
    const char *setting = std::getenv("SQLIDEBUG");
    const std::string kept = setting != nullptr ? setting : "";
    clientrt_dll_main(RT_PROCESS_ATTACH);
    const int rc = sqlidump::run(argc, argv, setting != nullptr ? kept.c_str() : nullptr, nullptr);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
