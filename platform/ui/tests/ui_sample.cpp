// The sample program of the windowing tests: shows its sheet on the face the process has and
// prints what was saved.
#include "ui_sample_sheet.h"

#include <cstdio>

int main()
{
    if (const int32_t rc = plat_ui_start(); rc != 0)
        return rc;
    const intptr_t result = ui_sample::run();
    std::printf("result %ld saved \"%s\"\n", static_cast<long>(result), ui_sample::saved.c_str());
    return result == 1 ? 0 : 1;
}
