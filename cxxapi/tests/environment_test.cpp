// Installs the tests' locale before any test runs.
#include "cxx_fixture.h"

namespace {
const ::testing::Environment *const installed =
    ::testing::AddGlobalTestEnvironment(new cxx_test::locale_environment);
}
