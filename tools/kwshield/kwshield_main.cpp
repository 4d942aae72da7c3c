// kwshield: the keyword-protection filter.  It carries a static copy of the runtime's support
// code and starts it itself.
#include "kwshield.h"

#include "core/tcb.h"

int main(int argc, char **argv)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    kw_exit(kw_run(argc, argv));
}
