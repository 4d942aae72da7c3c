// tarn: the command driver.  It carries a static copy of the runtime's support code and
// starts it itself.
#include "tarn.h"

#include "core/tcb.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    const int status = tn_main(argc, argv);
    std::fflush(stdout);
    std::exit(status);
}
