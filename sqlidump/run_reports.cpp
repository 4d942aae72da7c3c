// What the printer keeps of the records' times and prints after the last record.  A
// record's time is kept as the last time of its direction; the sharing of times among
// messages, the summary and the statement statistics print nothing yet.
#include "sqlidump/sqlidump.h"

namespace sqlidump {

void share_record_time(dump_state &, double) {}

void account_direction_time(dump_state &st, char tag0, double stamp)
{
    if (tag0 == 'C')
        st.last_cs = stamp;
    else
        st.last_sc = stamp;
}

void print_summary(dump_state &) {}

void print_stmt_stats(dump_state &) {}

} // namespace sqlidump
