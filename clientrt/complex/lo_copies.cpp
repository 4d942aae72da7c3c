// Whole files and buffers into and out of smart large objects, over the routine calls and
// the transfers: a file copied into an open object, an object into a new buffer, a buffer
// into a new object.
#include "complex/lo_records.h"

#include "oslib/crt_vector.h"
#include "platform/crt.h"

using namespace vlm_lo;

namespace {

// Closes a descriptor on a path that has already failed: its own outcome does not replace
// the failure's.
void close_after_failure(int32_t fd, sqlitcb *s)
{
    if (fd < 0)
        return;
    const int32_t code = sqli_sqlcode(s);
    if (vlm_lo_close(fd) != code || sqli_sqlcode(s) != code)
        record(code, s);
}

} // namespace

extern "C" {

VLM_API int32_t vlm_lo_copy_to_lo(int32_t fd, const char *fname, int32_t flags)
{
    int32_t rc = 0;
    sqlitcb *s = op_begin(&rc);
    if (s == nullptr)
        return rc;
    if (fname == nullptr)
        return record(e_arg, s);
    if ((flags & VLM_LO_SERVER_FILE) != 0)
        return vlm_lo_copywithoffset_from_file(fd, fname, flags, 0, -1);
    const int file = crtv_open(fname, PLAT_O_RDONLY | PLAT_O_BINARY, 0);
    if (file < 0)
        return record(e_fopen, s);
    auto *buf = static_cast<char *>(crtv_malloc(piece_max));
    if (buf == nullptr) {
        crtv_close(file);
        return record(e_nomem, s);
    }
    for (;;) {
        const int n = crtv_read(file, buf, piece_max);
        if (n < 0) {
            // A file that cannot be read on is not copied whole.
            record(e_fopen, s);
            break;
        }
        if (n == 0)
            break;
        int32_t err = 0;
        const int32_t w = vlm_lo_write(fd, buf, n, &err);
        if (w != n) {
            // Fewer bytes taken than given, without a failure of the server's: the copy
            // is not whole either.
            if (sqli_sqlcode(s) == 0)
                record(e_server, s);
            break;
        }
    }
    crtv_free(buf);
    crtv_close(file);
    return sqli_sqlcode(s);
}

VLM_API int32_t vlm_lo_to_buffer(vlm_lo_ts *handle, int32_t size, char **buf, int32_t *error)
{
    int32_t rc = 0;
    sqlitcb *s = op_begin(&rc);
    if (s == nullptr || handle == nullptr || buf == nullptr || error == nullptr || size < 1) {
        if (s != nullptr)
            record(e_arg, s);
        if (error != nullptr)
            *error = s != nullptr && rc == 0 ? -1 : rc;
        return -1;
    }
    int32_t err = 0;
    const int32_t fd = vlm_lo_open(handle, 4, &err);
    if (fd < 0) {
        *error = sqli_sqlcode(s);
        return -1;
    }
    crtv_free_if(*buf);
    *buf = nullptr;
    auto *fresh = static_cast<char *>(crtv_zalloc(static_cast<size_t>(size)));
    if (fresh == nullptr) {
        record(e_nomem, s);
        close_after_failure(fd, s);
        *error = -1;
        return -1;
    }
    vlm_int8_t start{};
    vlm_int8cvint(0, &start);
    if (vlm_lo_readwithseek(fd, fresh, size, &start, 0, &err) < 0) {
        close_after_failure(fd, s);
    } else if (vlm_lo_close(fd) == 0) {
        *buf = fresh;
        *error = 0;
        return 0;
    }
    crtv_free(fresh);
    *error = sqli_sqlcode(s);
    return -1;
}

VLM_API int32_t vlm_lo_from_buffer(vlm_lo_ts *handle, int32_t size, char *buf, int32_t *error)
{
    int32_t rc = 0;
    sqlitcb *s = op_begin(&rc);
    if (s == nullptr || handle == nullptr || buf == nullptr || error == nullptr || size < 0) {
        if (s != nullptr)
            rc = record(e_arg, s);
        if (error != nullptr)
            *error = rc;
        return -1;
    }
    vlm_lo_create_spec_t *spec = nullptr;
    if (vlm_lo_def_create_spec(&spec) != 0) {
        *error = sqli_sqlcode(s);
        return -1;
    }
    int32_t err = 0;
    const int32_t fd = vlm_lo_create(spec, 8, handle, &err);
    vlm_lo_spec_free(spec);
    if (fd < 0) {
        *error = sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1;
        return -1;
    }
    const int32_t w = vlm_lo_write(fd, buf, size, &err);
    if (w != size) {
        if (sqli_sqlcode(s) == 0)
            record(e_server, s);
        close_after_failure(fd, s);
        *error = sqli_sqlcode(s);
        return -1;
    }
    if (vlm_lo_close(fd) != 0) {
        *error = sqli_sqlcode(s);
        return -1;
    }
    *error = 0;
    return 0;
}

} // extern "C"
