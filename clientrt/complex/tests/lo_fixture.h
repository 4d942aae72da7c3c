// The started runtime of the large-object tests.  A test of the program run before them may
// have made a thread block without attaching the runtime (a plain call does); it is freed
// first, so that the allocation count starts from nothing.
#ifndef CLIENTRT_COMPLEX_TESTS_LO_FIXTURE_H
#define CLIENTRT_COMPLEX_TESTS_LO_FIXTURE_H

#include "core/tests/rt_fixture.h"

namespace lo_test {

class runtime : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        clientrt_dll_main(RT_PROCESS_DETACH);
        rt_test::Runtime::SetUp();
    }
};

} // namespace lo_test

#endif
