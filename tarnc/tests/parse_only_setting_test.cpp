// The front end's tests parse statements of every family, most of whose checks are not built
// yet, with host variables nobody declared: this test program runs with the checks'
// parse-only setting, under which only declare sections are checked.  The checks' own
// tests clear it.
#include "checks/checks.h"

namespace {

const int parse_only_set = (p_checks_parse_only = 1);

} // namespace
