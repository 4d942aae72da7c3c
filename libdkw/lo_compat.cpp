// The older large-object calls, built on the tq_lo_ ones: 32-bit offsets, sizes and
// positions, the default storage only, an information and a status record of their own,
// whole objects read into memory (pinning) and the text form of many handles.
#include "dkw_internal.h"

#include <cstring>
#include <vector>

namespace {

// Turns the older 32-bit large-object calls into calls of the tq_lo_ set. The create, copy and
// from-file calls first put their storage arguments through lobk_valid_create_args and then work
// from a default_spec, which releases itself. Offsets are widened by itoi8 on the way in, and
// positions and sizes are narrowed by i8toi on the way out, so a value the runtime refuses to
// convert fails the call. Pinning is built from the open, stat, read and close calls further down.
// Handles, records and buffers that are returned belong to the caller, while those of a failed
// call are freed before it returns.
constexpr int32_t COMPAT_OPEN_MODE = 3;
constexpr int32_t COMPAT_CREATE_FLAGS = TQ_LO_WRONLY;
// The two direction flags are added by the file calls themselves, after client_or_server has
// accepted the caller's flags.
constexpr int32_t FROM_FILE_FLAG = 0x10;
constexpr int32_t TO_FILE_FLAG = 0x20;
// The two protections are alternatives: tq_large_object_map compares for equality, so 3, both bits
// together, is refused.
constexpr int32_t MAP_PROT_READ = 1;
constexpr int32_t MAP_PROT_WRITE = 2;
constexpr int32_t MAP_FLAGS = 2;
// The bytes reserved for each handle's text in tq_large_object_handles. It is a first estimate and
// not a limit, since the vector grows when a text is longer; 3 handles reserve 438 bytes.
constexpr long TEXT_SLOT = 146;

void bad_arg(tq_connection *conn, const char *message) { vlm_client_error_param(conn, TQ_LIB_BADARG, -7400, message); }

void no_memory(tq_connection *conn) { vlm_client_error(conn, TQ_LIB_INTERR, -208); }

// Compares the whole word instead of testing a bit, so the flags have to be exactly one of the two
// values.
bool client_or_server(int32_t flags) { return flags == TQ_LO_CLIENT_FILE || flags == TQ_LO_SERVER_FILE; }

// Frees the default specification on every path out of a scope.
struct default_spec {
    tq_connection *conn;
    vlm_lo_create_spec_t *spec = nullptr;
    explicit default_spec(tq_connection *c) : conn(c)
    {
        // A failed init is recorded as a null spec, because a constructor has no result to return.
        // Users of this type therefore test d.spec before anything else.
        if (tq_lo_spec_init(conn, &spec) != 0)
            spec = nullptr;
    }
    // Runs after a failed init too, so tq_lo_spec_free is then handed a null specification and has
    // to accept it.
    ~default_spec() { tq_lo_spec_free(conn, spec); }
    // A copy would hold the same specification and free it a second time, so copying is ruled out.
    default_spec(const default_spec &) = delete;
    default_spec &operator=(const default_spec &) = delete;
};

} // namespace

extern "C" {

// The creation arguments the compatibility set accepts: only the defaults.  0, or -1 after
// the first failing test was reported.
int32_t lobk_valid_create_args(tq_connection *conn, const char *, const char *fname, int32_t flags, int32_t mode,
                               int32_t smgr, int32_t asmgr, const char *smgropts, const char *asmgropts)
{
    // The tests form one chain, so a single message is reported even when several arguments are
    // wrong: a file name together with mode 5 gives only "2: filename != NULL". The numbers are
    // argument positions counted as in tq_large_object_create.
    const char *failed = nullptr;
    if (fname != nullptr)
        failed = "2: filename != NULL";
    else if (flags != TQ_LO_INTERNAL_LO)
        failed = "3: flags != TQ_LO_INTERNAL_LO";
    else if (mode != 0)
        failed = "4: mode != 0";
    else if (smgr != TQ_LO_DEFAULT_SMGR)
        failed = "5: smgr != TQ_LO_DEFAULT_SMGR";
    else if (asmgr != TQ_LO_DEFAULT_SMGR && asmgr != TQ_LO_NOSMGR)
        failed = "6: asmgr != TQ_LO_DEFAULT_SMGR or TQ_LO_NOSMGR";
    else if (smgropts != nullptr)
        failed = "7: smgropts != NULL";
    else if (asmgropts != nullptr)
        failed = "8: asmgropts != NULL";
    if (failed == nullptr)
        return 0;
    bad_arg(conn, failed);
    return -1;
}

// A new handle of an empty object of the default specification, or null.
tq_lo *create_vanilla(tq_connection *conn)
{
    default_spec d(conn);
    if (d.spec == nullptr)
        return nullptr;
    tq_lo *handle = nullptr;
    // Creating also opens the object. The descriptor is of no use to the callers, who want the
    // handle alone, so it is closed at once.
    const int32_t fd = tq_lo_create(conn, d.spec, COMPAT_CREATE_FLAGS, &handle);
    // A close that fails counts as a failed creation. The handle may already be set by then, which
    // is why it is freed on this path.
    if (fd < 0 || tq_lo_close(conn, fd) != 0) {
        tq_free(handle);
        return nullptr;
    }
    return handle;
}

// Widens a 32-bit number for the tq_lo_ calls. A nonzero result of the runtime is raised as the
// error number itself, and the caller sees only -1.
int32_t itoi8(tq_connection *conn, int32_t v, vlm_int8_t *out)
{
    const int32_t rc = dkw_rt.vlm_int8cvint(v, out);
    if (rc == 0)
        return 0;
    vlm_client_error(conn, TQ_LIB_INTERR, rc);
    return -1;
}

// The way back from itoi8, with the same error rule. When it fails, the callers must not use *out
// as a result.
int32_t i8toi(tq_connection *conn, const vlm_int8_t *v, int32_t *out)
{
    const int32_t rc = dkw_rt.vlm_int8tolong(v, out);
    if (rc == 0)
        return 0;
    vlm_client_error(conn, TQ_LIB_INTERR, rc);
    return -1;
}

// The object's bytes in a new buffer, kept in the value; null on any failure.
void *lobk_pin_data(tq_connection *conn, TQ_MULTIREP_DATA *value)
{
    if (value == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
        return nullptr;
    }
    char *buf = nullptr;
    const int32_t fd = tq_large_object_open(conn, &value->mr_lo_struct.mr_s_lo, TQ_LO_RDONLY);
    if (fd >= 0) {
        tq_lostat *st = tq_large_object_stat(conn, fd);
        if (st != nullptr) {
            // The size is copied out because the record is freed on the next line, before the
            // buffer is requested.
            const uint32_t size = st->tqst_size;
            tq_free(st);
            // An empty object still gets a buffer: tq_alloc turns a length of 0 into one byte, so
            // null keeps its meaning of failure.
            buf = static_cast<char *>(tq_alloc(static_cast<long>(size)));
            // The size is compared with INT32_MAX before it is cast to the signed count of the
            // read. A short read is a failure as well: 900 bytes out of 1000 free the buffer and
            // yield null.
            if (buf == nullptr)
                no_memory(conn);
            else if (size > INT32_MAX ||
                     tq_large_object_read(conn, fd, buf, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
                tq_free(buf);
                buf = nullptr;
            }
        }
        // Reached with or without a buffer, so the descriptor does not stay open after a failed
        // stat, allocation or read.
        tq_large_object_close(conn, fd);
    }
    // Stored on failure too. The null then makes a later lobk_unpin_data report -7520 instead of
    // freeing an address left from an earlier pin.
    value->mr_lo_struct.mr_s_pin_addr = buf;
    return buf;
}

// Expects a value that is not null; tq_large_object_unpin tests it beforehand. A value that is not
// pinned is an error, -7520, and nothing is freed.
int32_t lobk_unpin_data(tq_connection *conn, TQ_MULTIREP_DATA *value)
{
    if (value->mr_lo_struct.mr_s_pin_addr == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
        return -1;
    }
    tq_free(value->mr_lo_struct.mr_s_pin_addr);
    // A second unpin then finds nothing to free.
    value->mr_lo_struct.mr_s_pin_addr = nullptr;
    return 0;
}

} // extern "C"

namespace {

// The connection is tested first because lobk_valid_create_args raises its error on it. The
// options are null when the call came through tq_large_object_create, and null is the only value
// the check accepts.
tq_lo *lobk_create(tq_connection *conn, const char *fname, int32_t flags, int32_t mode, int32_t smgr, int32_t asmgr,
                   const char *smgropts, const char *asmgropts)
{
    if (dkw_bad_conn(conn) ||
        lobk_valid_create_args(conn, "tq_large_object_create", fname, flags, mode, smgr, asmgr, smgropts, asmgropts))
        return nullptr;
    return create_vanilla(conn);
}

// The fields the information record takes from a status record.
void fill_info(tq_lo_info *info, const vlm_lo_stat_t *st)
{
    // The length field holds the size of the record itself, also when the record is the one
    // embedded in a tq_lostat. Both callers pass zeroed memory, so a field not set here reads as
    // 0.
    info->tqnfo_len = static_cast<int32_t>(sizeof(tq_lo_info));
    info->tqnfo_smgr = -1;
    info->tqnfo_asmgr = -1;
    info->tqnfo_cnt = dkw_rt.vlm_lo_stat_refcnt(st);
    info->tqnfo_lastmod = dkw_rt.vlm_lo_stat_mtime_sec(st);
    info->tqnfo_lastmodusec = dkw_rt.vlm_lo_stat_mtime_usec(st);
    info->tqnfo_archcnt = 0;
}

} // namespace

VLM_API tq_lo *tq_large_object_create(tq_connection *conn, const char *fname, int32_t flags, int32_t mode,
                                      int32_t smgr, int32_t asmgr)
{
    return lobk_create(conn, fname, flags, mode, smgr, asmgr, nullptr, nullptr);
}

VLM_API tq_lo *tq_large_object_create_opts(tq_connection *conn, const char *fname, int32_t flags, int32_t mode,
                                           int32_t smgr, int32_t asmgr, const char *smgropts, const char *asmgropts)
{
    return lobk_create(conn, fname, flags, mode, smgr, asmgr, smgropts, asmgropts);
}

VLM_API tq_lo *tq_large_object_copy_opts(tq_connection *conn, tq_lo *src, const char *fname, int32_t flags,
                                         int32_t mode, int32_t smgr, int32_t asmgr, const char *smgropts,
                                         const char *asmgropts)
{
    if (dkw_bad_conn(conn) ||
        lobk_valid_create_args(conn, "tq_large_object_copy", fname, flags, mode, smgr, asmgr, smgropts, asmgropts))
        return nullptr;
    default_spec d(conn);
    if (d.spec == nullptr)
        return nullptr;
    tq_lo *handle = nullptr;
    // As in create_vanilla, the copy comes back open and is closed straight away; the handle is
    // returned only if both steps succeed.
    const int32_t fd = tq_lo_copy(conn, src, d.spec, COMPAT_CREATE_FLAGS, &handle);
    if (fd >= 0 && tq_lo_close(conn, fd) == 0)
        return handle;
    tq_free(handle);
    return nullptr;
}

VLM_API tq_lo *tq_large_object_copy(tq_connection *conn, tq_lo *src, const char *fname, int32_t flags, int32_t mode,
                                    int32_t smgr, int32_t asmgr)
{
    return tq_large_object_copy_opts(conn, src, fname, flags, mode, smgr, asmgr, nullptr, nullptr);
}

VLM_API int32_t tq_large_object_open(tq_connection *conn, tq_lo *handle, int32_t flags)
{
    if (dkw_bad_conn(conn))
        return -1;
    // Just two values pass, read-only and COMPAT_OPEN_MODE. Any other combination is refused
    // before the open is tried.
    if (flags != TQ_LO_RDONLY && flags != COMPAT_OPEN_MODE) {
        bad_arg(conn, "3: flags != readonly or write/append-only");
        return -1;
    }
    return tq_lo_open(conn, handle, flags);
}

VLM_API int32_t tq_large_object_close(tq_connection *conn, int32_t fd) { return tq_lo_close(conn, fd); }

VLM_API int32_t tq_large_object_read(tq_connection *conn, int32_t fd, char *buf, int32_t count)
{
    return tq_lo_read(conn, fd, buf, count);
}

VLM_API int32_t tq_large_object_write(tq_connection *conn, int32_t fd, const char *buf, int32_t count)
{
    return tq_lo_write(conn, fd, buf, count);
}

VLM_API int32_t tq_large_object_readwithseek(tq_connection *conn, int32_t fd, char *buf, int32_t count,
                                             int32_t offset, int32_t whence)
{
    vlm_int8_t off{};
    if (itoi8(conn, offset, &off) != 0)
        return -1;
    return tq_lo_readwithseek(conn, fd, buf, count, &off, whence);
}

VLM_API int32_t tq_large_object_seek(tq_connection *conn, int32_t fd, int32_t offset, int32_t whence)
{
    vlm_int8_t off{};
    vlm_int8_t pos{};
    int32_t result = 0;
    // The three steps run in order and stop at the first failure. If only the last one fails, the
    // seek has already taken place and the descriptor stands at the new position although -1 is
    // returned.
    if (itoi8(conn, offset, &off) != 0 || tq_lo_seek(conn, fd, &off, whence, &pos) != 0 ||
        i8toi(conn, &pos, &result) != 0)
        return -1;
    return result;
}

VLM_API int32_t tq_large_object_tell(tq_connection *conn, int32_t fd)
{
    vlm_int8_t pos{};
    int32_t result = 0;
    if (tq_lo_tell(conn, fd, &pos) != 0 || i8toi(conn, &pos, &result) != 0)
        return -1;
    return result;
}

VLM_API tq_lo_info *tq_large_object_info(tq_connection *conn, tq_lo *handle)
{
    if (dkw_bad_conn(conn))
        return nullptr;
    // Allocated before the object is opened, so that running out of memory leaves no descriptor to
    // close.
    auto *info = static_cast<tq_lo_info *>(tq_zalloc(sizeof(tq_lo_info)));
    if (info == nullptr) {
        no_memory(conn);
        return nullptr;
    }
    const int32_t fd = tq_lo_open(conn, handle, TQ_LO_RDONLY);
    vlm_lo_stat_t *st = nullptr;
    // Covers a failed open and a failed stat together, hence the second test of fd before the
    // close.
    if (fd < 0 || tq_lo_stat(conn, fd, &st) != 0) {
        if (fd >= 0)
            tq_lo_close(conn, fd);
        tq_free(info);
        return nullptr;
    }
    fill_info(info, st);
    tq_lo_stat_free(conn, st);
    tq_lo_close(conn, fd);
    return info;
}

VLM_API tq_lostat *tq_large_object_stat(tq_connection *conn, int32_t fd)
{
    if (dkw_bad_conn(conn))
        return nullptr;
    auto *rec = static_cast<tq_lostat *>(tq_zalloc(sizeof(tq_lostat)));
    if (rec == nullptr) {
        no_memory(conn);
        return nullptr;
    }
    vlm_lo_stat_t *st = nullptr;
    if (tq_lo_stat(conn, fd, &st) != 0) {
        tq_free(rec);
        return nullptr;
    }
    rec->tqst_len = static_cast<int32_t>(sizeof(tq_lostat));
    fill_info(&rec->tqst_loinfo, st);
    vlm_int8_t size{};
    int32_t size32 = 0;
    // The outcome is only noted here and acted on after st has been freed, so one release serves
    // both cases. An object whose size does not convert to 32 bits gets no record at all, which
    // also keeps lobk_pin_data from reading it.
    const bool sized = dkw_rt.vlm_lo_stat_size(st, &size) == 0 && i8toi(conn, &size, &size32) == 0;
    rec->tqst_size = static_cast<uint32_t>(size32);
    rec->tqst_uid = dkw_rt.vlm_lo_stat_uid(st);
    rec->tqst_atime = dkw_rt.vlm_lo_stat_atime(st);
    rec->tqst_mtime = dkw_rt.vlm_lo_stat_mtime_sec(st);
    rec->tqst_ctime = dkw_rt.vlm_lo_stat_ctime(st);
    tq_lo_stat_free(conn, st);
    if (!sized) {
        tq_free(rec);
        return nullptr;
    }
    return rec;
}

VLM_API char *tq_large_object_filename(tq_connection *conn, tq_lo *handle, const char *fname)
{
    return tq_lo_filename(conn, handle, fname);
}

VLM_API char *tq_large_object_to_file(tq_connection *conn, tq_lo *handle, const char *fname, int32_t flags)
{
    if (dkw_bad_conn(conn))
        return nullptr;
    if (!client_or_server(flags)) {
        bad_arg(conn, "4: flags != CLIENT/SERVER");
        return nullptr;
    }
    // tq_lo_to_file needs a place for the size, but this call has no way to hand it on, so it is
    // dropped.
    long size = 0;
    return tq_lo_to_file(conn, handle, fname, flags | TO_FILE_FLAG, &size);
}

VLM_API tq_lo *tq_file_to_large_object(tq_connection *conn, const char *fname, int32_t flags, int32_t smgr,
                                       int32_t asmgr, const char *smgropts, const char *asmgropts)
{
    // The connection is checked before an argument error is raised on it.
    if (dkw_bad_conn(conn) ||
        lobk_valid_create_args(conn, "tq_file_to_large_object", nullptr, 0, 0, smgr, asmgr, smgropts, asmgropts) != 0)
        return nullptr;
    // Tested after the storage arguments, so when both are wrong the storage error is the one
    // reported.
    if (!client_or_server(flags)) {
        bad_arg(conn, "3: flags != CLIENT/SERVER");
        return nullptr;
    }
    default_spec d(conn);
    if (d.spec == nullptr)
        return nullptr;
    tq_lo *handle = nullptr;
    const int32_t fd = tq_lo_from_file(conn, &handle, fname, flags | FROM_FILE_FLAG, 0, -1, d.spec);
    if (fd >= 0) {
        tq_lo_close(conn, fd);
        return handle;
    }
    tq_free(handle);
    return nullptr;
}

VLM_API int32_t tq_large_object_decrefcount(tq_connection *conn, tq_lo *handle)
{
    return tq_lo_decrefcount(conn, handle);
}

VLM_API int32_t tq_large_object_increfcount(tq_connection *conn, tq_lo *handle)
{
    return tq_lo_increfcount(conn, handle);
}

// Nothing is really mapped: the caller gets a private copy of len bytes from the offset, to be
// given back through tq_large_object_unmap. Changes made in the buffer do not reach the object,
// even with MAP_PROT_WRITE.
VLM_API void *tq_large_object_map(tq_connection *conn, int32_t fd, int32_t len, int32_t prot, int32_t offset,
                                  int32_t flags)
{
    if (dkw_bad_conn(conn))
        return nullptr;
    if (prot != MAP_PROT_READ && prot != MAP_PROT_WRITE) {
        bad_arg(conn, "4: prot");
        return nullptr;
    }
    if (flags != MAP_FLAGS) {
        bad_arg(conn, "6: flags");
        return nullptr;
    }
    if (len < 0) {
        bad_arg(conn, "arg too small");
        return nullptr;
    }
    // Zeroed when made, so that the bytes past a short or empty read are known.
    auto *buf = static_cast<char *>(tq_zalloc(len));
    if (buf == nullptr) {
        no_memory(conn);
        return nullptr;
    }
    // Only -1 is a failure. If 100 bytes are asked for and 60 are read, the call succeeds and the
    // last 40 bytes are zero.
    if (tq_large_object_readwithseek(conn, fd, buf, len, offset, 0) == -1) {
        tq_free(buf);
        return nullptr;
    }
    return buf;
}

VLM_API int32_t tq_large_object_unmap(tq_connection *conn, int32_t, void *addr)
{
    if (dkw_bad_conn(conn) || vlm_validp(addr) != 0)
        return -1;
    tq_free(addr);
    return 0;
}

// The TQ_MULTIREP_IS_LO bit of size tells the two forms apart. Without it the data is in the value
// itself, which is returned as it is, with no copy made.
VLM_API void *tq_large_object_pin(tq_connection *conn, int32_t size, TQ_MULTIREP_DATA *value)
{
    if ((size & TQ_MULTIREP_IS_LO) == 0)
        return value;
    return lobk_pin_data(conn, value);
}

// Must be given the size that was used for the pin. With the bit set only the pinned buffer is
// freed and the value remains; without it the value itself is freed and must not be used again.
VLM_API int32_t tq_large_object_unpin(tq_connection *conn, int32_t size, TQ_MULTIREP_DATA *value)
{
    if (dkw_bad_conn(conn) || vlm_validp(value) != 0)
        return -1;
    if ((size & TQ_MULTIREP_IS_LO) != 0)
        return lobk_unpin_data(conn, value);
    tq_free(value);
    return 0;
}

VLM_API tq_lo *tq_large_object_expand(tq_connection *conn, TQ_MULTIREP_DATA *value, int32_t len, int32_t, int32_t,
                                      const char *, const char *)
{
    if (dkw_bad_conn(conn))
        return nullptr;
    // The arguments given are not examined: the defaults are.
    if (lobk_valid_create_args(conn, "tq_large_object_expand", nullptr, 0, 0, TQ_LO_DEFAULT_SMGR, TQ_LO_DEFAULT_SMGR,
                               nullptr, nullptr) != 0)
        return nullptr;
    default_spec d(conn);
    if (d.spec == nullptr)
        return nullptr;
    tq_lo *handle = nullptr;
    tq_lo_expand(conn, &handle, value, len, COMPAT_CREATE_FLAGS, d.spec);
    return nullptr;
}

VLM_API TQ_LVARCHAR *tq_large_object_handles(tq_connection *conn, tq_lo **handles, int32_t count)
{
    if (handles == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
        return nullptr;
    }
    if (count < 0) {
        bad_arg(conn, "arg too small");
        return nullptr;
    }
    // The texts are laid end to end, each with its own terminator, so "ab" and "c" take 5 bytes.
    // The vector also cleans up on the early returns.
    std::vector<char> texts;
    try {
        // The count is widened before the multiplication so that the product is not formed in 32
        // bits. A refused reservation is caught here, since no C++ exception should leave this C
        // interface.
        texts.reserve(static_cast<size_t>(count) * TEXT_SLOT);
    } catch (...) {
        no_memory(conn);
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        char *text = tq_lo_to_string(handles[i]);
        if (text == nullptr)
            return nullptr;
        try {
            // The + 1 takes the terminator along, which is what separates one text from the next.
            // The text is freed whether or not the insert throws.
            texts.insert(texts.end(), text, text + std::strlen(text) + 1);
        } catch (...) {
            tq_free(text);
            no_memory(conn);
            return nullptr;
        }
        tq_free(text);
    }
    TQ_LVARCHAR *v = tq_new_var(static_cast<long>(texts.size()));
    if (v == nullptr)
        return nullptr;
    tq_set_varlen(v, static_cast<long>(texts.size()));
    // With a count of 0 there are no bytes to copy, and the result is a value of length 0.
    if (!texts.empty())
        tq_set_vardata(v, texts.data());
    return v;
}
