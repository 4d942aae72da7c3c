// Smart large objects through the routine interface: each call checks its arguments, makes
// the connection current, calls the runtime with a copy of the caller's handle, delivers the
// runtime's diagnostics as events and makes the connection dormant again on every path.
#include "dkw_internal.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Wraps the runtime's large-object calls so that failures come back as -1 or a null pointer.
// tq_lo_create and tq_lo_open yield the descriptors that the read, write, seek and close calls
// take, while calls given a tq_lo treat it as LO_HANDLE raw bytes. The bracketed helper holds the
// usual sequence of making current, calling, checking and making dormant; create and release write
// it out themselves because their steps differ. tq_lo_copy and tq_lo_from_file combine these
// functions, so the connection goes dormant between their steps.
constexpr size_t LO_HANDLE = sizeof(vlm_lo_ts);
// The text form: two hexadecimal digits a byte and a terminator.
constexpr size_t LO_TEXT = 2 * LO_HANDLE + 1;
constexpr int32_t COPY_PIECE = 8192;
// The room a file-name template gets beyond its own length: none needed when the server
// replaces a "?", else the server's suffix.
constexpr size_t NAME_ROOM_MARK = 1;
constexpr size_t NAME_ROOM_SUFFIX = 18;

// The descriptor, then the count, must be 0 or more.
bool too_small(tq_connection *conn, int32_t fd, int32_t count)
{
    if (fd >= 0 && count >= 0)
        return false;
    // A negative descriptor and a negative count raise the same event, so the event does not tell
    // which argument was wrong. A count of 0 passes.
    vlm_client_error_param(conn, TQ_LIB_BADARG, -7400, "arg too small");
    return true;
}

// The runtime's copy of a caller's handle.
vlm_lo_ts copy_of(const tq_lo *handle)
{
    vlm_lo_ts h;
    // LO_HANDLE bytes are read, so the caller's handle must be at least that long. The runtime
    // then gets the address of this copy, and anything it writes there stays out of the caller's
    // handle.
    std::memcpy(&h, handle, LO_HANDLE);
    return h;
}

// Runs one runtime call inside the connection's bracket: the call's result, or -1 when the
// connection could not be made current or the runtime reported an error.
template <class Call> int32_t bracketed(tq_connection *conn, Call call)
{
    // Nothing has been made current when this fails, so there is no dormant call to match.
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    int32_t rc = call();
    // Errors are collected while the connection is still current, and they override the call's own
    // result: a call that returned a valid descriptor still yields -1 if an error was reported.
    if (vlm_check_error(conn) != 0)
        rc = -1;
    vlm_make_connection_dormant(conn);
    return rc;
}

// A long the runtime takes as a 32-bit integer.
bool fits(tq_connection *conn, long v)
{
    // Where long has 64 bits, 2147483648 is refused here; without the test, the later cast to
    // int32_t would change the value silently.
    if (v >= INT32_MIN && v <= INT32_MAX)
        return true;
    vlm_client_error(conn, TQ_LIB_INTERR, INT8_E_RANGE);
    return false;
}

int32_t not_implemented(tq_connection *conn)
{
    // Always returning -1 lets the unsupported entry points pass this result straight on after the
    // event is raised.
    vlm_client_error(conn, TQ_LIB_NOIMP, -7568);
    return -1;
}

int32_t hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

VLM_API int32_t tq_lo_create(tq_connection *conn, vlm_lo_create_spec_t *spec, long flags, tq_lo **handle)
{
    if (dkw_bad_conn(conn) || vlm_validp(spec) != 0 || vlm_validp(handle) != 0 || !fits(conn, flags))
        return -1;
    // The caller must set *handle either to null, which asks for an allocation, or to storage of
    // at least LO_HANDLE bytes. An uninitialized pointer would be taken as storage and written
    // through below.
    if (*handle == nullptr) {
        // The caller's from here on, whatever happens next.
        *handle = static_cast<tq_lo *>(tq_alloc(LO_HANDLE));
        if (*handle == nullptr) {
            vlm_client_error(conn, TQ_LIB_INTERR, -208);
            return -1;
        }
    }
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    // The runtime fills this local, and it is copied out only after the checks pass, so a failed
    // create leaves the bytes of the caller's handle unchanged.
    vlm_lo_ts made{};
    int32_t error = 0;
    const int32_t fd = dkw_rt.vlm_lo_create(spec, static_cast<int32_t>(flags), &made, &error);
    if (vlm_check_error(conn) != 0 || fd < 0) {
        vlm_make_connection_dormant(conn);
        return -1;
    }
    std::memcpy(*handle, &made, LO_HANDLE);
    vlm_make_connection_dormant(conn);
    return fd;
}

VLM_API int32_t tq_lo_open(tq_connection *conn, tq_lo *handle, long flags)
{
    if (dkw_bad_conn(conn) || vlm_validp(handle) != 0 || !fits(conn, flags))
        return -1;
    return bracketed(conn, [&] {
        vlm_lo_ts h = copy_of(handle);
        int32_t error = 0;
        const int32_t fd = dkw_rt.vlm_lo_open(&h, static_cast<int32_t>(flags), &error);
        // TQ_LO_TRUNC is also carried out here: once the object is open, it is cut to length zero.
        // The offset goes to the runtime as a vlm_int8_t, so the zero is converted first.
        if (fd >= 0 && (flags & TQ_LO_TRUNC) != 0) {
            vlm_int8_t zero{};
            dkw_rt.vlm_int8cvint(0, &zero);
            dkw_rt.vlm_lo_truncate(fd, &zero);
        }
        return fd < 0 ? -1 : fd;
    });
}

VLM_API int32_t tq_lo_close(tq_connection *conn, int32_t fd)
{
    if (dkw_bad_conn(conn))
        return -1;
    // Any negative runtime result becomes -1 and any other becomes 0, so callers see just these
    // two values.
    return bracketed(conn, [&] { return dkw_rt.vlm_lo_close(fd) < 0 ? -1 : 0; });
}

VLM_API int32_t tq_lo_release(tq_connection *conn, tq_lo *handle)
{
    if (dkw_bad_conn(conn) || vlm_validp(handle) != 0)
        return -1;
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    // The runtime's diagnostics of a release are not delivered.
    vlm_lo_ts h = copy_of(handle);
    // bracketed is not used here because it would call vlm_check_error and deliver the
    // diagnostics. The outcome therefore rests on the runtime's return value alone.
    const int32_t rc = dkw_rt.vlm_lo_release(&h) < 0 ? -1 : 0;
    vlm_make_connection_dormant(conn);
    return rc;
}

VLM_API int32_t tq_lo_read(tq_connection *conn, int32_t fd, char *buf, int32_t count)
{
    if (dkw_bad_conn(conn) || vlm_validp(buf) != 0 || too_small(conn, fd, count))
        return -1;
    return bracketed(conn, [&] {
        int32_t error = 0;
        // The runtime's result is passed through unchanged when no error is reported. tq_lo_copy
        // relies on this: it takes 0 as the end of the data and a positive value as the number of
        // bytes to write.
        return dkw_rt.vlm_lo_read(fd, buf, count, &error);
    });
}

VLM_API int32_t tq_lo_write(tq_connection *conn, int32_t fd, const char *buf, int32_t count)
{
    if (dkw_bad_conn(conn) || vlm_validp(buf) != 0 || too_small(conn, fd, count))
        return -1;
    return bracketed(conn, [&] {
        int32_t error = 0;
        return dkw_rt.vlm_lo_write(fd, buf, count, &error);
    });
}

VLM_API int32_t tq_lo_readwithseek(tq_connection *conn, int32_t fd, char *buf, int32_t count, vlm_int8_t *offset,
                                   int32_t whence)
{
    if (dkw_bad_conn(conn) || vlm_validp(buf) != 0 || too_small(conn, fd, count))
        return -1;
    return bracketed(conn, [&] {
        int32_t error = 0;
        // The offset and whence go to the runtime as given; only the descriptor, buffer and count
        // are checked beforehand.
        return dkw_rt.vlm_lo_readwithseek(fd, buf, count, offset, whence, &error);
    });
}

VLM_API int32_t tq_lo_writewithseek(tq_connection *conn, int32_t fd, const char *buf, int32_t count,
                                    vlm_int8_t *offset, int32_t whence)
{
    if (dkw_bad_conn(conn) || vlm_validp(buf) != 0 || too_small(conn, fd, count))
        return -1;
    return bracketed(conn, [&] {
        int32_t error = 0;
        return dkw_rt.vlm_lo_writewithseek(fd, buf, count, offset, whence, &error);
    });
}

VLM_API int32_t tq_lo_seek(tq_connection *conn, int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *pos)
{
    if (dkw_bad_conn(conn) || vlm_validp(pos) != 0)
        return -1;
    return bracketed(conn, [&] { return dkw_rt.vlm_lo_seek(fd, offset, whence, pos) < 0 ? -1 : 0; });
}

VLM_API int32_t tq_lo_tell(tq_connection *conn, int32_t fd, vlm_int8_t *pos)
{
    if (dkw_bad_conn(conn) || vlm_validp(pos) != 0)
        return -1;
    return bracketed(conn, [&] { return dkw_rt.vlm_lo_tell(fd, pos) < 0 ? -1 : 0; });
}

VLM_API int32_t tq_lo_truncate(tq_connection *conn, int32_t fd, vlm_int8_t *offset)
{
    if (dkw_bad_conn(conn))
        return -1;
    return bracketed(conn, [&] { return dkw_rt.vlm_lo_truncate(fd, offset) < 0 ? -1 : 0; });
}

VLM_API int32_t tq_lo_stat(tq_connection *conn, int32_t fd, vlm_lo_stat_t **st)
{
    if (dkw_bad_conn(conn) || vlm_validp(st) != 0)
        return -1;
    // A negative descriptor is refused before the connection is made current, and unlike in
    // too_small no event is raised for it.
    if (fd < 0)
        return -1;
    vlm_lo_stat_t *made = nullptr;
    const int32_t rc = bracketed(conn, [&] { return dkw_rt.vlm_lo_stat(fd, &made) < 0 ? -1 : 0; });
    if (rc != 0) {
        // The runtime may have filled the structure although an error was reported afterwards. It
        // is freed here, and *st is left untouched, so the caller has nothing to release after a
        // failure.
        if (made != nullptr)
            dkw_rt.vlm_lo_stat_free(made);
        return -1;
    }
    *st = made;
    return 0;
}

VLM_API int32_t tq_lo_stat_free(tq_connection *, vlm_lo_stat_t *st)
{
    // Null counts as already freed and succeeds, so cleanup code can call this without a test of
    // its own.
    if (st == nullptr)
        return 0;
    return dkw_rt.vlm_lo_stat_free(st) < 0 ? -1 : 0;
}

VLM_API int32_t tq_lo_spec_init(tq_connection *conn, vlm_lo_create_spec_t **spec)
{
    if (dkw_bad_conn(conn) || vlm_validp(spec) != 0)
        return -1;
    vlm_lo_create_spec_t *made = nullptr;
    const int32_t rc = bracketed(conn, [&] { return dkw_rt.vlm_lo_def_create_spec(&made) < 0 ? -1 : 0; });
    if (rc != 0) {
        // As in tq_lo_stat, a specification made before the error was noticed is released here,
        // and *spec is written on success only.
        if (made != nullptr)
            dkw_rt.vlm_lo_spec_free(made);
        return -1;
    }
    *spec = made;
    return 0;
}

VLM_API int32_t tq_lo_spec_free(tq_connection *, vlm_lo_create_spec_t *spec)
{
    if (spec == nullptr)
        return 0;
    return dkw_rt.vlm_lo_spec_free(spec) < 0 ? -1 : 0;
}

VLM_API int32_t tq_lo_alter(tq_connection *conn, tq_lo *handle, vlm_lo_create_spec_t *spec)
{
    if (dkw_bad_conn(conn) || vlm_validp(handle) != 0 || vlm_validp(spec) != 0)
        return -1;
    return bracketed(conn, [&] {
        vlm_lo_ts h = copy_of(handle);
        return dkw_rt.vlm_lo_alter(&h, spec) < 0 ? -1 : 0;
    });
}

VLM_API int32_t tq_lo_colinfo_by_name(tq_connection *conn, const char *column, vlm_lo_create_spec_t *spec)
{
    if (dkw_bad_conn(conn) || vlm_validp(column) != 0 || vlm_validp(spec) != 0)
        return -1;
    return bracketed(conn, [&] { return dkw_rt.vlm_lo_col_info(column, spec) < 0 ? -1 : 0; });
}

VLM_API int32_t tq_lo_from_file(tq_connection *conn, tq_lo **handle, const char *fname, int32_t flags, long offset,
                                long amount, vlm_lo_create_spec_t *spec)
{
    // Both ranges are checked before tq_lo_create runs, so a value that does not fit cannot leave
    // a new, empty object behind.
    if (dkw_bad_conn(conn) || !fits(conn, offset) || !fits(conn, amount))
        return -1;
    const int32_t fd = tq_lo_create(conn, spec, TQ_LO_RDWR, handle);
    if (fd < 0)
        return -1;
    return bracketed(conn, [&] {
        const int32_t rc = dkw_rt.vlm_lo_copywithoffset_from_file(fd, fname, flags, static_cast<int32_t>(offset),
                                                                  static_cast<int32_t>(amount));
        // On success the descriptor from tq_lo_create is returned still open, and the caller
        // closes it with tq_lo_close.
        return rc < 0 ? -1 : fd;
    });
}

VLM_API char *tq_lo_to_file(tq_connection *conn, tq_lo *handle, const char *fname, int32_t flags, long *size)
{
    if (dkw_bad_conn(conn) || vlm_validp(handle) != 0 || vlm_validp(fname) != 0 || vlm_validp(size) != 0)
        return nullptr;
    char *written = nullptr;
    int32_t count = 0;
    const int32_t rc = bracketed(conn, [&] {
        vlm_lo_ts h = copy_of(handle);
        written = dkw_rt.vlm_lo_copy_to_file_sz(&h, fname, flags, &count);
        return written != nullptr ? 0 : -1;
    });
    // The name goes to the caller in memory of this library's, released with tq_free.
    char *name = nullptr;
    // The runtime can return a name and still report an error, which makes rc -1. The name is then
    // not copied for the caller, but it is still released below.
    if (rc == 0 && written != nullptr) {
        name = vlm_strdup(written);
        if (name == nullptr)
            vlm_client_error(conn, TQ_LIB_INTERR, -208);
    }
    if (written != nullptr)
        dkw_rt.SqlFreeMem(written, 2);
    // The size is stored only together with a returned name; when the result is null, *size keeps
    // its old value.
    if (name != nullptr)
        *size = count;
    return name;
}

VLM_API char *tq_lo_filename(tq_connection *conn, tq_lo *handle, const char *fname)
{
    if (dkw_bad_conn(conn) || vlm_validp(handle) != 0 || vlm_validp(fname) != 0)
        return nullptr;
    // The length includes the terminator: "out?" needs 4 + 1 = 5 bytes, while "out" gets 3 + 18 =
    // 21 to leave room for the suffix.
    const size_t len =
        std::strlen(fname) + (std::strchr(fname, '?') != nullptr ? NAME_ROOM_MARK : NAME_ROOM_SUFFIX);
    // The length is later passed to the runtime as int32_t, so anything larger is refused and
    // reported in the same way as a failed allocation.
    if (len > INT32_MAX) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    char *buf = static_cast<char *>(tq_alloc(static_cast<long>(len)));
    if (buf == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    const int32_t rc = bracketed(conn, [&] {
        vlm_lo_ts h = copy_of(handle);
        return dkw_rt.vlm_lo_filename(&h, fname, buf, static_cast<int32_t>(len)) < 0 ? -1 : 0;
    });
    if (rc != 0) {
        tq_free(buf);
        return nullptr;
    }
    return buf;
}

VLM_API int32_t tq_lo_copy(tq_connection *conn, tq_lo *src, vlm_lo_create_spec_t *spec, long flags, tq_lo **dest)
{
    // The destination is created before the source is opened. A handle allocated for *dest here
    // stays with the caller even when a later step fails.
    const int32_t out = tq_lo_create(conn, spec, flags, dest);
    if (out < 0)
        return -1;
    const int32_t in = tq_lo_open(conn, src, TQ_LO_RDONLY);
    if (in < 0) {
        tq_lo_close(conn, out);
        return -1;
    }
    char piece[COPY_PIECE];
    for (;;) {
        const int32_t got = tq_lo_read(conn, in, piece, COPY_PIECE);
        // Zero bytes read means the end of the source. Only the source is closed; the destination
        // descriptor is returned open for the caller to close.
        if (got == 0) {
            tq_lo_close(conn, in);
            return out;
        }
        // A short write counts as a failure just like an error, since going on would leave a gap
        // in the copy. With full reads, 20000 bytes pass as 8192, 8192 and 3616.
        if (got < 0 || tq_lo_write(conn, out, piece, got) != got)
            break;
    }
    tq_lo_close(conn, in);
    tq_lo_close(conn, out);
    return -1;
}

VLM_API char *tq_lo_to_string(tq_lo *handle)
{
    if (vlm_validp(handle) != 0)
        return nullptr;
    char *text = static_cast<char *>(tq_alloc(LO_TEXT));
    if (text == nullptr)
        return nullptr;
    // Unsigned bytes keep "%.2x" at two digits; a negative signed char would be widened and print
    // as eight.
    const auto *b = reinterpret_cast<const unsigned char *>(handle);
    // Eight bytes become 16 digits a round, so LO_HANDLE must be a multiple of 8. Each terminator
    // is overwritten by the next round, and the last one stays.
    for (size_t i = 0; i < LO_HANDLE; i += 8)
        std::snprintf(text + 2 * i, LO_TEXT - 2 * i, "%.2x%.2x%.2x%.2x%.2x%.2x%.2x%.2x", b[i], b[i + 1], b[i + 2],
                      b[i + 3], b[i + 4], b[i + 5], b[i + 6], b[i + 7]);
    return text;
}

VLM_API tq_lo *tq_lo_from_string(const char *text)
{
    if (vlm_validp(text) != 0)
        return nullptr;
    // Zeroed memory matters because the text may end early: bytes that were not parsed stay 0.
    auto *handle = static_cast<tq_lo *>(tq_zalloc(LO_HANDLE));
    if (handle == nullptr)
        return nullptr;
    auto *b = reinterpret_cast<unsigned char *>(handle);
    // Parsing stops at the end of the text, at the first pair that is not two hexadecimal digits,
    // or when the handle is full. "0aFFz1" gives the bytes 10 and 255 and leaves the rest 0; the
    // handle is still returned.
    for (size_t i = 0; i < LO_HANDLE && text[0] != '\0'; ++i, text += 2) {
        const int32_t hi = hex_digit(text[0]);
        const int32_t lo = text[1] != '\0' ? hex_digit(text[1]) : -1;
        if (hi < 0 || lo < 0)
            break;
        b[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return handle;
}

VLM_API int32_t tq_lo_ptr_cmp(tq_connection *conn, tq_lo *a, tq_lo *b)
{
    if (dkw_bad_conn(conn) || vlm_validp(a) != 0 || vlm_validp(b) != 0)
        return -1;
    // The result tells only equal (0) from different (1) and gives no order; -1 is kept for bad
    // arguments.
    return std::memcmp(a, b, LO_HANDLE) == 0 ? 0 : 1;
}

VLM_API int32_t tq_lo_validate(tq_connection *conn, tq_lo *handle)
{
    return dkw_bad_conn(conn) || vlm_validp(handle) != 0 ? -1 : 0;
}

VLM_API int32_t tq_lo_invalidate(tq_connection *conn, tq_lo *handle)
{
    return dkw_bad_conn(conn) || vlm_validp(handle) != 0 ? -1 : 0;
}

// ---- entry points the client library does not implement --------------------------------

VLM_API int32_t tq_lo_decrefcount(tq_connection *conn, tq_lo *handle)
{
    // Arguments are checked first, so a bad connection or null handle is reported as such and not
    // as an unsupported call.
    return dkw_bad_conn(conn) || vlm_validp(handle) != 0 ? -1 : not_implemented(conn);
}

VLM_API int32_t tq_lo_increfcount(tq_connection *conn, tq_lo *handle)
{
    return dkw_bad_conn(conn) || vlm_validp(handle) != 0 ? -1 : not_implemented(conn);
}

VLM_API int32_t tq_lo_colinfo_by_ids(tq_connection *conn, tq_row *, int32_t, vlm_lo_create_spec_t *)
{
    return not_implemented(conn);
}

VLM_API int32_t tq_lo_to_buffer(tq_connection *conn, tq_lo *, int32_t, char **) { return not_implemented(conn); }

VLM_API int32_t tq_lo_from_buffer(tq_connection *conn, tq_lo *, int32_t, char *) { return not_implemented(conn); }

VLM_API int32_t tq_lo_from_file_by_lofd(tq_connection *conn, int32_t, const char *, int32_t, int32_t, int32_t)
{
    return not_implemented(conn);
}

VLM_API int32_t tq_lo_expand(tq_connection *conn, tq_lo **handle, TQ_MULTIREP_DATA *value, int32_t, int32_t,
                             vlm_lo_create_spec_t *spec)
{
    if (dkw_bad_conn(conn) || vlm_validp(handle) != 0 || vlm_validp(value) != 0 || vlm_validp(spec) != 0)
        return -1;
    return not_implemented(conn);
}

VLM_API char *tq_file_to_file(tq_connection *conn, const char *, int32_t, const char *, int32_t)
{
    // The -1 is dropped because this function returns a pointer; null is its failure value.
    not_implemented(conn);
    return nullptr;
}
