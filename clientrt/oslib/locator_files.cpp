// Locators that name temporary files for the BYTE and TEXT items of a descriptor.
#include "locator.h"

#include "oslib/crt_vector.h"

namespace {

constexpr int16_t sql_byte = 11;
constexpr int16_t sql_text = 12;

} // namespace

// Sets up named-file locators for the BYTE and TEXT items of a descriptor (locator.h).
extern "C" VLM_API int32_t initlocator(loc_t *locs, int32_t count, const sqlda *desc)
{
    if (locs == nullptr || desc == nullptr || desc->sqlvar == nullptr)
        return 0;
    int32_t done = 0;
    for (int16_t i = 0; i < desc->sqld && done < count; ++i) {
        const sqlvar_struct &item = desc->sqlvar[i];
        const int16_t code = static_cast<int16_t>(item.sqltype & 0xFF);
        if (code != sql_byte && code != sql_text)
            continue;
        loc_t &loc = locs[done++];
        loc.loc_loctype = VLM_LOC_FILE_NAME;
        loc.lc_union.lc_file.lc_fname = nullptr;
        loc.loc_indicator = 0;
        loc.loc_type = static_cast<uint16_t>(item.sqltype);
        loc.loc_size = -1;
        loc.loc_oflags = VLM_LOC_READ | VLM_LOC_WRITE;
    }
    return done;
}

// Only locators of a named file carry a file name; the union of any other kind holds
// something else.
extern "C" VLM_API int32_t remloctmp(int32_t count, loc_t *locs)
{
    for (int32_t i = 0; locs != nullptr && i < count; ++i) {
        const loc_t &loc = locs[i];
        if (loc.loc_loctype == VLM_LOC_FILE_NAME && loc.lc_union.lc_file.lc_fname != nullptr)
            crtv_unlink(loc.lc_union.lc_file.lc_fname);
    }
    return count;
}
