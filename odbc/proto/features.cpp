// What the server can do, fixed once per connection from its protocol level or version;
// the OPTOFC and VLM_LONGID settings sent at connect; and how many rows a fetch request asks
// for, with the row buffer and row-length array sized to match.
#include "proto/proto.h"
#include "util/drv_util.h"

#include "oslib/crt_vector.h"
#include "vlmenv.h"

#include <cstdlib>
#include <cstring>

// Turns the protocol level, or the server version at level 0, into capability bits and uses them
// to size fetches. The bits are ORed into the connection-information record, so that record must
// exist first; cli_fetch_buffer_setup later reads them there and falls back to one row per request
// without it. The environment part works separately, editing the list that cli_send_env writes
// out. A nonzero level not listed here takes the default set, and version then plays no part:
// level 302 gives 0x003D, with no multi-row bit, while 303 gives 0x00BD, which has 0x80.
uint32_t cli_level_caps(int32_t level, int32_t version)
{
    switch (level) {
    case 0:
        break;
    case 300:
        return 0x001D;
    case 301:
    case 302:
        return 0x003D;
    case 303:
        return 0x00BD;
    case 304:
        return 0x02BD;
    case 305:
        return 0x06BD;
    case 306:
        return 0x0EBD;
    default:
        return 0x1EBD;
    }
    uint32_t caps = 0;
    if (version == 722)
        caps = 0x0003;
    else if (version == 723)
        caps = 0x0043;
    else if (version >= 730 && version <= 735)
        caps = 0x0143;
    else if (version == 900)
        caps = 0x0005;
    else if (version == 902)
        caps = 0x000D;
    else if (version == 903)
        caps = 0x001D;
    // This bit is added to whatever the chain chose, so an old or unset (zero) version still gets
    // it.
    if (version <= 600)
        caps |= 0x0001;
    return caps;
}

void cli_set_protocol_features(cli_dbc *dbc)
{
    if (dbc->conninfo == nullptr)
        return;
    const int32_t level = dbc->protocol_level;
    // ORed in, so bits already in the record survive a second call.
    dbc->conninfo->capabilities |= cli_level_caps(level, dbc->server_version);
    if (level == 0 && dbc->server_version <= 600)
        dbc->db_decimal_floats = 1;
    cli_msgbuf *buf = dbc->msgbuf;
    if (sqlidebug_on() && buf != nullptr) {
        if (level == 0) {
            // The server's version into the trace; the answer is not used further.
            sqli_putshort(SQ_VERSION, buf);
            sqli_putshort(SQ_EOT, buf);
            // The reply is read only after a successful flush, and its text only if the first word
            // is SQ_VERSION.
            if (sqli_flush(buf) == 0 && sqli_getshort(buf) == SQ_VERSION) {
                char text[8];
                (void)cli_get_counted(buf, text, sizeof text);
                (void)sqli_getshort(buf);
            }
        } else {
            // Levels above 305 are cut here, after the capabilities were taken from the full
            // level. In the record 305 is split into the bytes 1 and 49.
            const int32_t kept = level > 305 ? 305 : level;
            dbc->protocol_level = kept;
            const unsigned char record[4] = {0, 110, static_cast<unsigned char>(kept >> 8),
                                             static_cast<unsigned char>(kept & 0xFF)};
            sqlidebug_send(record, 4, buf->io_ostcb, buf);
        }
    }
    cli_set_name_limits(dbc);
}

void cli_env_set_optofc(cli_dbc *dbc, evlist *env)
{
    if (env == nullptr)
        return;
    // Both settings always travel: an entry of the list takes the connection's value, and a
    // setting the list lacks is appended.
    static const char optofc_name[] = "OPTOFC";
    // Both names are static because the list keeps pointers to them after this function returns.
    static const char longid_name[] = "VLM_LONGID";
    const char *const wanted_names[2] = {optofc_name, longid_name};
    const char *const wanted[2] = {dbc->settings.optofc != 0 ? "1" : "0", dbc->long_identifiers != 0 ? "1" : "0"};
    bool found[2] = {false, false};
    // The loop does not stop at a match, so duplicate entries of one name all get the same value.
    for (int32_t i = 0; i < env->count; ++i) {
        const char *name = env->names[i] != nullptr ? env->names[i] : "";
        for (int k = 0; k < 2; ++k) {
            if (std::strcmp(name, wanted_names[k]) != 0)
                continue;
            found[k] = true;
            // The copy is made before the old value is freed; if it fails, the entry keeps its old
            // value and still counts as found, so no second entry is appended.
            char *copy = crtv_dup(wanted[k]);
            if (copy == nullptr)
                continue;
            crtv_free(env->values[i]);
            env->values[i] = copy;
        }
    }
    const size_t extra = (found[0] ? 0 : 1) + (found[1] ? 0 : 1);
    if (extra == 0)
        return;
    // The arrays are taken anew, longer, so no capacity is assumed.
    const auto n = static_cast<size_t>(env->count < 0 ? 0 : env->count);
    auto *names = static_cast<const char **>(crtv_calloc(n + extra, sizeof(char *)));
    auto *values = static_cast<char **>(crtv_calloc(n + extra, sizeof(char *)));
    char *copies[2] = {found[0] ? nullptr : crtv_dup(wanted[0]), found[1] ? nullptr : crtv_dup(wanted[1])};
    // The growth is all or nothing: if one allocation fails, the new blocks are released and the
    // list keeps its present arrays and count.
    if (names == nullptr || values == nullptr || (!found[0] && copies[0] == nullptr) ||
        (!found[1] && copies[1] == nullptr)) {
        crtv_free(static_cast<void *>(names));
        crtv_free(values);
        crtv_free(copies[0]);
        crtv_free(copies[1]);
        return;
    }
    // An empty list may have null arrays, which memcpy must not be given even for zero bytes.
    if (n != 0) {
        std::memcpy(static_cast<void *>(names), static_cast<const void *>(env->names), n * sizeof(char *));
        std::memcpy(values, env->values, n * sizeof(char *));
    }
    size_t at = n;
    for (int k = 0; k < 2; ++k) {
        if (found[k])
            continue;
        names[at] = wanted_names[k];
        values[at] = copies[k];
        ++at;
    }
    // Only the old pointer arrays are freed; the strings they pointed to now belong to the new
    // arrays.
    crtv_free(static_cast<void *>(env->names));
    crtv_free(env->values);
    env->names = names;
    env->values = values;
    env->count = static_cast<int32_t>(at);
}

SQLRETURN cli_fetch_buffer_setup(cli_stmt *stmt, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    // Without an application row descriptor, or with a size below 1, the request is for a single
    // row.
    int32_t array = stmt->cur_ard != nullptr ? stmt->cur_ard->array_size : 1;
    if (array < 1)
        array = 1;
    int32_t fbs = stmt->fetch_buffer_size > 0 ? stmt->fetch_buffer_size : CLI_FETCH_BUFFER_DEFAULT;
    int32_t row = stmt->row_size;
    // An unknown row size is estimated from the buffer: the default 4096 gives 32 bytes.
    if (row == 0)
        row = fbs / 128;
    // Rows that fit in 32767 bytes: 163 for a 200-byte row. A negative size gives 0 and so leads
    // to the single-row case.
    const int32_t rows_fit = row > 0 ? 32767 / row : 0;
    const uint32_t caps = dbc != nullptr && dbc->conninfo != nullptr ? dbc->conninfo->capabilities : 0;
    const bool optofc_one = dbc != nullptr && dbc->settings.optofc != 0 && stmt->insert_cursor_open == 0 &&
                            stmt->attr_2260 != 0;
    int64_t size;
    if (optofc_one || rows_fit <= 1 || array == 1 || row < 1 || (caps & CLI_CAP_MULTIFETCH) == 0) {
        stmt->rows_per_fetch = 1;
        size = fbs > row ? fbs : row;
    } else {
        // Rounded up, then the rows are spread evenly over the requests. With 500 rows of 200
        // bytes, 163 fit, so 4 requests of 125 rows need 25000 bytes each. The result never
        // exceeds rows_fit.
        const int32_t requests = (array + rows_fit - 1) / rows_fit;
        stmt->rows_per_fetch = array / requests;
        const int64_t want = static_cast<int64_t>(stmt->rows_per_fetch) * row;
        size = fbs > want ? fbs : want;
    }
    // The deferred TEXT and BYTE reads are needed only when several rows arrive together; an
    // existing table is reused.
    if (stmt->rows_per_fetch > 1 && stmt->blobs == nullptr) {
        stmt->blobs = static_cast<cli_blobfetch *>(std::calloc(CLI_BLOBFETCH_INITIAL, sizeof(cli_blobfetch)));
        if (stmt->blobs == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        stmt->blob_cap = CLI_BLOBFETCH_INITIAL;
        stmt->blob_count = 0;
    }
    const auto cap = static_cast<int32_t>(size);
    // A single-row buffer is refitted to the exact size, even downwards; a multi-row one is
    // replaced only when too small.
    if ((array == 1 && stmt->rowbuf_cap != cap) || (array > 1 && stmt->rowbuf_cap < cap)) {
        auto *fresh = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(cap > 0 ? cap : 1)));
        if (fresh == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        std::free(stmt->rowbuf);
        stmt->rowbuf = fresh;
        stmt->rowbuf_cap = cap;
        // The old contents are not copied, so everything that describes held rows is reset with
        // the buffer.
        stmt->rowbuf_used = 0;
        stmt->rows_held = 0;
        stmt->cur_row = nullptr;
    }
    // One length per row that fits: 25000 bytes of 200-byte rows need 125 entries. The capacity
    // changes only after realloc succeeds, so a failure leaves the old array usable.
    const int32_t lens = row > 0 ? cap / row : 0;
    if (lens > stmt->row_lens_cap) {
        void *grown = std::realloc(stmt->row_lens, static_cast<size_t>(lens) * sizeof(int32_t));
        if (grown == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        stmt->row_lens = static_cast<int32_t *>(grown);
        stmt->row_lens_cap = lens;
    }
    return CLI_OK;
}
