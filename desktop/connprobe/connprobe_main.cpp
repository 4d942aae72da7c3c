// connprobe: the connectivity test tool of the kit, a sheet of three pages that test this
// computer's way to a database server step by step.
#include "connprobe.h"

#include "platform/ui.h"

int main()
{
    if (const int32_t rc = plat_ui_start(); rc != 0)
        return rc;
    return connprobe::run_tool();
}
