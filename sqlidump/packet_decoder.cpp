// The decoder of a data record's messages.  The record's header line is printed by the
// reader; the messages themselves are not decoded yet, so a data record prints its header
// line only.
#include "sqlidump/sqlidump.h"

namespace sqlidump {

void printpacket(dump_state &) {}

} // namespace sqlidump
