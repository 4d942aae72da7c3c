// tarnc: the embedded-SQL preprocessor.  It carries a static copy of the runtime's support
// code and starts it itself.
#include "tarnc.h"

#include "core/tcb.h"

int main(int argc, char **argv)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    p_main(argc, argv);
}
