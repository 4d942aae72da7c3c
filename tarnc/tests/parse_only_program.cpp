// The preprocessor program with the checks' parse-only setting, for the front end's tests
// that run whole sources with statements of every family: no statement but a declare section
// is checked (most checks are not built yet); each gets its text in a comment.  Not installed.
#include "checks/checks.h"

namespace {

const int parse_only_set = (p_checks_parse_only = 1);

} // namespace
