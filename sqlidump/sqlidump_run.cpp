// The printer's run between the attach and the release of its runtime copy: its options,
// the locale, the trace file and the reports.  Every end of the program, refused options
// and cut records among them, comes back here with its status.
#include <cstdlib>
#include <string>

#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqliapi.h"
#include "sqlidump/sqlidump.h"

namespace sqlidump {

int run(int argc, char **argv, const char *trace_setting, FILE *input)
{
    dump_state st;
    // This program's own runtime copy writes no trace.
    cfg_setenv("SQLIDEBUG", "");
    st.conns[0].in_use = true;
    st.current = &st.conns[0];
    bool done = false;
    if (parse_options(st, argc, argv, trace_setting, &done) != 0)
        return 1;
    if (done)
        return 0;
    st.timestamps = st.opt.timestamps;
    if (service30(1) != 0) {
        if (st.opt.csc)
            std::fprintf(st.out, "Warning: No codeset convertion will be processed due to\n");
        std::fprintf(st.out, "         failure of LVX initialization (%d)\n", static_cast<int>(service31()));
        st.opt.csc = false;
    }
    read_trace_file(st, input);
    if (st.status == 0) {
        if (st.opt.summary)
            print_summary(st);
        if (st.opt.stmt_stat)
            report_stmt_stats(st);
    }
    free_stmt_stats(st);
    std::free(st.packet);
    crtv_free(st.conv.data);
    if (st.in_owned)
        std::fclose(st.in);
    std::fflush(st.out);
    if (st.out_owned)
        std::fclose(st.out);
    return st.status;
}

} // namespace sqlidump

