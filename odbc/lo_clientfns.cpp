// The smart-large-object client functions: the table that the statement engine looks an
// escape's function name up in, and the handlers that run them on the statement's bound
// parameters.  Some only read or fill the specification and status records that the
// application keeps in its buffers; the others execute a server routine through the fast
// path (SQ_GETROUTINE once per connection, then SQ_EXFPROUTINE) or move data with SQ_LODATA.
#include "lo_fns.h"

#include "bind_describe.h"
#include "conv/values.h"
#include "params.h"
#include "proto/proto.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include "int8.h"
#include "vlmlo.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// The routine handles a connection's server gave, by signature: handles belong to the
// connection's session, so the cache is the connection's and ends with its session.
struct cli_routine_cache {
    // Held only around a lookup or an insert in handles, never across the round trip to the
    // server. Two callers may therefore both fetch the same signature; the second insert then
    // leaves the first entry in place.
    std::mutex guard;
    // The key is the text that lofn_cache_key builds, signature and server together, not the
    // signature alone.
    std::unordered_map<std::string, int32_t> handles;
};

namespace {

// The codes that the handlers post: restricted for a C type a function does not take, range for a
// value that does not fit, null_buffer and length for a buffer that is absent or too short, and
// lofn_w_cut for a name cut to the application's room.
constexpr int32_t lofn_e_restricted = 11013;
constexpr int32_t lofn_e_range = 11025;
constexpr int32_t lofn_e_general = 11060;
constexpr int32_t lofn_e_memory = 11061;
constexpr int32_t lofn_e_null_buffer = 11066;
constexpr int32_t lofn_e_length = 11071;
constexpr int32_t lofn_w_cut = 11003;
constexpr int32_t lofn_sec_record = 11330;

// The first word of a record tells what it is. lofn_def_create_spec writes the specification's
// tag, and lofn_tagged_record refuses parameter 1 of the field functions when the expected tag is
// not there.
constexpr uint32_t lofn_spec_tag = 0xdadafeedu;
constexpr uint32_t lofn_stat_tag = 0xfedababeu;
constexpr int32_t lofn_name_size = 128;
// A name slot is the 128 name bytes and one 32-bit word, 132 in all.
constexpr int32_t lofn_slot_size = 132;
// The compact slot keeps 18 name bytes, then 2 bytes of gap, then the same 32-bit word: 18 + 2 + 4
// = 24.
constexpr int32_t lofn_compact_name = 18;
constexpr int32_t lofn_compact_slot = 24;
// With these sizes the client specification is 40 + 4 * 132 + 28 = 596 bytes and its compact form
// 40 + 4 * 24 + 28 = 164. The status record wraps a specification: 40 + 596 + 8 = 644, or 40 + 164
// + 8 = 212 when compact.
constexpr int32_t lofn_lead_words = 40;          // the ten leading 32-bit words
constexpr int32_t lofn_trail_spec = 7 * 4;       // the specification's seven trailing words
constexpr int32_t lofn_trail_stat = 2 * 4;       // the status record's two trailing words
// Set in the default open flags of each specification that goes through lofn_create.
constexpr int32_t lofn_open_flag_bit = 0x10000;

// Offsets in the client form of the specification.
constexpr size_t spec_off_flags = offsetof(vlm_lo_create_spec_t, flags);
constexpr size_t spec_off_open = offsetof(vlm_lo_create_spec_t, def_open_flags);
constexpr size_t spec_off_est = offsetof(vlm_lo_create_spec_t, estbytes);
constexpr size_t spec_off_max = offsetof(vlm_lo_create_spec_t, maxbytes);
constexpr size_t spec_off_extsz = offsetof(vlm_lo_create_spec_t, extsz);
constexpr size_t spec_off_name = offsetof(vlm_lo_create_spec_t, sbspace);
constexpr size_t spec_off_trail = offsetof(vlm_lo_create_spec_t, reserved);
constexpr size_t stat_off_spec = offsetof(vlm_lo_stat_t, cspec);
// The compact and expand functions step through the slots by arithmetic, not by member names, so a
// change in the structure's layout has to stop the build here. The trailing words must start at 40
// + 4 * 132 = 568.
static_assert(spec_off_name == static_cast<size_t>(lofn_lead_words), "the name slots follow the ten words");
static_assert(spec_off_trail == static_cast<size_t>(lofn_lead_words + 4 * lofn_slot_size), "the slots' size");

// Success with information still lets a handler go on. Comparing with CLI_OK alone would drop a
// usable handle or answer because a warning came with it.
bool lofn_good(SQLRETURN rc) { return rc == CLI_OK || rc == CLI_INFO; }

// ---- the statement's parameters -----------------------------------------------------------

cli_descrec *lofn_app(cli_stmt *stmt, int32_t i) { return &stmt->cur_apd->recs[i]; }
// Parameter numbers start at 1 and index recs directly, in both the application's and the
// implementation's records.
cli_descrec *lofn_impl(cli_stmt *stmt, int32_t i) { return &stmt->ipd.recs[i]; }

// The integer types of 16 or 32 bits, which are the ones lofn_int_value can read. Other types must
// be refused by the caller before a value is read.
bool lofn_descriptor_type(int16_t t)
{
    return t == SQL_C_LONG || t == SQL_C_SLONG || t == SQL_C_ULONG || t == SQL_C_SHORT || t == SQL_C_SSHORT ||
           t == SQL_C_USHORT;
}
bool lofn_32bit_type(int16_t t) { return t == SQL_C_LONG || t == SQL_C_SLONG || t == SQL_C_ULONG; }

// A parameter's integer value read by its C type (a descriptor type).
int32_t lofn_int_value(const cli_descrec *app)
{
    // An unbound value reads as 0 and posts nothing; a function that must have a buffer has to
    // check the pointer itself.
    if (app->data_ptr == nullptr)
        return 0;
    const int16_t t = app->concise_type;
    if (lofn_32bit_type(t)) {
        int32_t v = 0;
        std::memcpy(&v, app->data_ptr, sizeof v);
        return v;
    }
    // Unsigned 16-bit values need their own branch: 40000 read as a signed short would come out as
    // -25536 and pass the range check in lofn_descriptor.
    if (t == SQL_C_USHORT) {
        uint16_t v = 0;
        std::memcpy(&v, app->data_ptr, sizeof v);
        return v;
    }
    // Everything not matched above is read as a signed short, which is right only because callers
    // have already limited the type.
    int16_t v = 0;
    std::memcpy(&v, app->data_ptr, sizeof v);
    return v;
}

// The descriptor of parameter i: a descriptor type, within the 16 bits it travels in.
SQLRETURN lofn_descriptor(cli_stmt *stmt, int32_t i, int32_t *fd, int32_t *warn)
{
    const cli_descrec *app = lofn_app(stmt, i);
    if (!lofn_descriptor_type(app->concise_type))
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    const int32_t v = lofn_int_value(app);
    // The message carries the descriptor with sqli_putshort, so a larger value would be cut to
    // another descriptor's number. For example 40000 from an SQL_C_USHORT is refused here.
    if (v < -32768 || v > 32767)
        return cli_post_error(&stmt->h, lofn_e_range, warn);
    *fd = v;
    return CLI_OK;
}

// The length pointer is optional for the application, so the length is dropped when there is none.
void lofn_put_length(cli_descrec *app, SQLLEN n)
{
    if (app->octet_length_ptr != nullptr)
        *app->octet_length_ptr = n;
}

// A record parameter whose buffer is shorter than the record is refused before anything
// is read or written.
SQLRETURN lofn_need_record(cli_stmt *stmt, const cli_descrec *app, int32_t size, int32_t *warn)
{
    // The pointer is tested before the length so that an absent buffer gets its own error whatever
    // length was bound with it.
    if (app->data_ptr == nullptr)
        return cli_post_error(&stmt->h, lofn_e_null_buffer, warn);
    if (app->octet_length < size)
        return cli_post_error(&stmt->h, lofn_e_length, warn);
    return CLI_OK;
}

// The records lie in application buffers that may have any alignment, so words are copied in and
// out and never reached through a cast pointer.
uint32_t lofn_word(const unsigned char *p, size_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}
void lofn_set_word(unsigned char *p, size_t off, uint32_t v) { std::memcpy(p + off, &v, sizeof v); }

// The 64-bit fields are held as the library's vlm_int8_t structure, not as a native integer; they
// need vlm_int8cvlong and vlm_int8tolong to be made or read.
vlm_int8_t lofn_int8(const unsigned char *p, size_t off)
{
    vlm_int8_t v{};
    std::memcpy(&v, p + off, sizeof v);
    return v;
}
void lofn_set_int8(unsigned char *p, size_t off, const vlm_int8_t &v) { std::memcpy(p + off, &v, sizeof v); }

unsigned char *lofn_bytes(const cli_descrec *app) { return static_cast<unsigned char *>(app->data_ptr); }

SQLRETURN lofn_bad_record(cli_stmt *stmt, int32_t *warn)
{
    return cli_post_error_sec(&stmt->h, lofn_e_general, lofn_sec_record, warn);
}

// ---- the cache of routine handles and the fast path ----------------------------------------

std::string lofn_cache_key(const cli_dbc *dbc, const char *signature)
{
    // The server too: a connection that reconnects elsewhere gets new handles.
    const char *server = dbc->conninfo != nullptr && dbc->conninfo->target != nullptr ? dbc->conninfo->target : "";
    // The newline keeps the two parts apart. A connection with no known target uses an empty
    // server part, so the key can still be built.
    return std::string(signature) + '\n' + server;
}

// ---- SQ_LODATA ----------------------------------------------------------------------------

void lofn_put_int8(int32_t v, cli_msgbuf *buf)
{
    // The offset travels as an int8 although the application gives 32 bits, so it is widened with
    // its sign first: -10 stays -10.
    vlm_int8_t w{};
    vlm_int8cvlong(v, &w);
    sqli_putint8(&w, buf);
}

// The offset and whence of a seek form (parameters 3 and 4).
SQLRETURN lofn_seek_args(cli_stmt *stmt, int32_t *offset, int32_t *whence, int32_t *warn)
{
    // The offset must be a signed 32-bit type, as it can be negative; SQL_C_ULONG is refused here
    // although lofn_32bit_type accepts it. The whence may be any of the 16-bit or 32-bit integer
    // types.
    const cli_descrec *off = lofn_app(stmt, 3);
    if (off->concise_type != SQL_C_SLONG && off->concise_type != SQL_C_LONG)
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    *offset = lofn_int_value(off);
    if (!lofn_descriptor_type(lofn_app(stmt, 4)->concise_type))
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    *whence = lofn_int_value(lofn_app(stmt, 4));
    return CLI_OK;
}

// The arguments of a read or write: the descriptor (parameter 1), a text or bytes buffer
// (parameter 2) and, for a seek form, the offset and whence.
struct lofn_lodata_args {
    // Stays the first member: lodata_read and lodata_write set it by position with args{seek}, and
    // the rest start at 0.
    bool seek = false;
    int32_t fd = 0;
    int32_t offset = 0;
    int32_t whence = 0;
};

// Expects args->seek to be set and fills in the rest. Both callers run it before they put anything
// into the message buffer, so a refused argument leaves no half-built message behind.
SQLRETURN lofn_lodata_take(cli_stmt *stmt, lofn_lodata_args *args, int32_t *warn)
{
    if (const SQLRETURN rc = lofn_descriptor(stmt, 1, &args->fd, warn); rc != CLI_OK)
        return rc;
    const cli_descrec *data = lofn_app(stmt, 2);
    if (data->concise_type != SQL_C_BINARY && data->concise_type != SQL_C_CHAR)
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    if (args->seek && lofn_seek_args(stmt, &args->offset, &args->whence, warn) != CLI_OK)
        return CLI_ERROR;
    return CLI_OK;
}

// The head of an SQ_LODATA message: the plain form's code, one more for the seek form.
void lofn_lodata_head(cli_msgbuf *buf, int16_t plain_form, const lofn_lodata_args &args, int32_t length)
{
    // Reads pass 0 and writes pass 2 as the plain form, so the four codes are 0 read, 1 read with
    // seek, 2 write and 3 write with seek. The total length comes before the piece size, and the
    // seek arguments close the head; a write's pieces follow directly after it.
    sqli_putshort(SQ_LODATA, buf);
    sqli_putshort(args.seek ? plain_form + 1 : plain_form, buf);
    sqli_putshort(args.fd, buf);
    sqli_putlong(length, buf);
    sqli_putshort(CLI_LO_PIECE, buf);
    if (args.seek) {
        lofn_put_int8(args.offset, buf);
        sqli_putshort(args.whence, buf);
    }
}

SQLRETURN lodata_read(cli_stmt *stmt, bool seek, int32_t *warn)
{
    lofn_lodata_args args{seek};
    if (const SQLRETURN rc = lofn_lodata_take(stmt, &args, warn); rc != CLI_OK)
        return rc;
    cli_descrec *target = lofn_app(stmt, 2);
    // A missing buffer or one without a positive size asks for 0 bytes, and the target below is
    // then null as well, so the length and the pointer agree.
    const int32_t want = target->data_ptr != nullptr && target->octet_length > 0 ? target->octet_length : 0;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    lofn_lodata_head(buf, 0, args, want);
    // The transfer record is rebuilt for each read and must be complete before cli_read_reply
    // runs, since that call is given the statement and no buffer of its own for the data.
    stmt->lo = cli_lo_transfer{};
    stmt->lo.target = want > 0 ? static_cast<char *>(target->data_ptr) : nullptr;
    stmt->lo.length_ptr = target->octet_length_ptr;
    stmt->lo.buffer_length = want;
    stmt->lo.char_target = target->concise_type == SQL_C_CHAR ? 1 : 0;
    const SQLRETURN rc = cli_read_reply(&stmt->h, stmt->dbc, stmt, buf, 0, warn);
    // The target and length pointer are the application's and good for this call only. They are
    // cleared on failure too, so that a later reply on this statement cannot write through them.
    stmt->lo.target = nullptr;
    stmt->lo.length_ptr = nullptr;
    return rc;
}

// The bytes a write sends: the pieces given to SQLPutData (from the spool file), else the
// value's own length: its length/indicator, or for text without one the text within the
// buffer, for bytes without one the buffer.
struct lofn_write_data {
    // Points either into loaded or at the application's own buffer, so it must not be freed
    // itself.
    const char *bytes = nullptr;
    int32_t length = 0;
    // Memory from cli_spool_load that this object owns. It is released with std::free, so the
    // object has to live until the pieces have been put into the message.
    char *loaded = nullptr;
    ~lofn_write_data() { std::free(loaded); }
};

// The source is chosen in a fixed order: the spool file, then the count of bytes already
// accumulated, then the length/indicator, then what the buffer itself shows. An earlier source
// hides the later ones.
SQLRETURN lofn_write_source(cli_stmt *stmt, cli_descrec *app, cli_descrec *impl, lofn_write_data *out, int32_t *warn)
{
    const int32_t accumulated = app->dae_words[1];
    if (impl->spool_file != nullptr && impl->spool_file[0] != '\0') {
        if (cli_spool_load(stmt, impl->spool_file, accumulated, &out->loaded, &out->length, warn) != CLI_OK)
            return CLI_ERROR;
        out->bytes = out->loaded;
        return CLI_OK;
    }
    out->bytes = static_cast<const char *>(app->data_ptr);
    const int32_t room = app->octet_length > 0 ? app->octet_length : 0;
    // A missing indicator is treated as SQL_NTS, which is negative, so it falls through to the
    // cases that measure the value.
    const SQLLEN given = app->octet_length_ptr != nullptr ? *app->octet_length_ptr : SQL_NTS;
    if (accumulated != 0) {
        out->length = accumulated;
    } else if (given >= 0) {
        // A given length is held to the buffer: 5000 with a room of 4096 sends 4096. When the
        // application stated no buffer size the given length is taken as it is.
        out->length = room > 0 && given > room ? room : static_cast<int32_t>(given);
    } else if (given == SQL_NULL_DATA || out->bytes == nullptr) {
        // NULL and a missing buffer both become an empty write, not an error.
        out->length = 0;
    } else if (app->concise_type == SQL_C_CHAR) {
        // Text without a terminator ends at the buffer's size. With no size stated the scan is
        // capped at the largest 32-bit value, so the cast below cannot overflow.
        const size_t most = room > 0 ? static_cast<size_t>(room) : 0x7fffffff;
        out->length = static_cast<int32_t>(strnlen(out->bytes, most));
    } else {
        out->length = room;
    }
    // Reached with a null pointer when a positive length was given or accumulated: there is
    // nothing to copy the bytes from, so the write stops before a message is begun.
    if (out->length > 0 && out->bytes == nullptr)
        return cli_post_error(&stmt->h, lofn_e_null_buffer, warn);
    return CLI_OK;
}

SQLRETURN lodata_write(cli_stmt *stmt, bool seek, int32_t *warn)
{
    lofn_lodata_args args{seek};
    if (const SQLRETURN rc = lofn_lodata_take(stmt, &args, warn); rc != CLI_OK)
        return rc;
    cli_descrec *source = lofn_app(stmt, 2);
    // Declared outside the loop's scope on purpose, as its destructor frees the spooled bytes that
    // the loop reads.
    lofn_write_data data;
    if (lofn_write_source(stmt, source, lofn_impl(stmt, 2), &data, warn) != CLI_OK)
        return CLI_ERROR;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    lofn_lodata_head(buf, 2, args, data.length);
    // An empty value is one empty piece.
    if (data.length == 0)
        sqli_putshort(0, buf);
    // Each piece is its 16-bit count and then its bytes. A value of CLI_LO_PIECE + 10 bytes goes
    // as one full piece and one of 10, and the counts add up to the length in the head.
    for (int32_t at = 0; at < data.length;) {
        const int32_t n = data.length - at < CLI_LO_PIECE ? data.length - at : CLI_LO_PIECE;
        sqli_putshort(n, buf);
        sqli_putbytes(data.bytes + at, static_cast<size_t>(n), buf);
        at += n;
    }
    // The accumulated count belongs to this execution. Left in place, it would override the
    // indicator in lofn_write_source the next time the statement writes.
    source->dae_words[1] = 0;
    return cli_read_reply(&stmt->h, stmt->dbc, stmt, buf, stmt->attr_2260, warn);
}

// The function table takes handlers with just a statement and a warning argument, so the seek
// choice is fixed in these four wrappers.
SQLRETURN lofn_readwithseek(cli_stmt *s, int32_t *w) { return lodata_read(s, true, w); }
SQLRETURN lofn_read(cli_stmt *s, int32_t *w) { return lodata_read(s, false, w); }
SQLRETURN lofn_writewithseek(cli_stmt *s, int32_t *w) { return lodata_write(s, true, w); }
SQLRETURN lofn_write(cli_stmt *s, int32_t *w) { return lodata_write(s, false, w); }

// ---- forms A and B -----------------------------------------------------------------------

SQLRETURN lofn_form_a(cli_stmt *stmt, int32_t *warn)
{
    // Form A runs the routine with exactly the parameters the application bound. The function's
    // result is one of them, such as parameter 4 of vlm_lo_create or parameter 1 of vlm_lo_open.
    const cli_client_func *f = stmt->sql.client_func;
    int32_t routine = 0;
    if (const SQLRETURN rc = cli_fp_routine(stmt, f->signature, &routine, warn); !lofn_good(rc))
        return rc;
    // Set before cli_fp_exec, which puts the parameter count into the message and sends the
    // values.
    stmt->param_count = f->param_count;
    return cli_fp_exec(stmt, routine, warn);
}

// The routine with one more output parameter that takes its integer result (not passed on:
// failures arrive as the server's errors).
SQLRETURN lofn_form_b(cli_stmt *stmt, int32_t *warn)
{
    const cli_client_func *f = stmt->sql.client_func;
    int32_t routine = 0;
    if (const SQLRETURN rc = cli_fp_routine(stmt, f->signature, &routine, warn); !lofn_good(rc))
        return rc;
    // Lives on this stack frame while a descriptor record points at it, so once the binding is
    // made the function must not return before the pointers are cleared.
    int32_t result = 0;
    // The result goes after the table's own parameters: for vlm_lo_close, which has one, it is
    // parameter 2.
    const int32_t extra = f->param_count + 1;
    if (cli_stmt_bind_param(stmt, extra, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, &result, 4, nullptr, warn) !=
        CLI_OK)
        return CLI_ERROR;
    stmt->param_count = static_cast<int16_t>(extra);
    const SQLRETURN rc = cli_fp_exec(stmt, routine, warn);
    // The result's buffer was the call's: the binding keeps no pointer to it.
    lofn_app(stmt, extra)->data_ptr = nullptr;
    lofn_impl(stmt, extra)->param_app_data = nullptr;
    // Back to the function's own count, so the added parameter does not show after the call.
    stmt->param_count = f->param_count;
    return rc;
}

// A record parameter replaced by its compact copy while the routine runs.
struct lofn_compact_swap {
    // Null while no swap is active, which is what makes end harmless when begin was never called.
    cli_descrec *app = nullptr;
    SQLPOINTER data = nullptr;
    int32_t octet_length = 0;
    SQLLEN *length_ptr = nullptr;
    SQLLEN length = 0;
    // Sized for the compact status record, the larger of the two compact forms (212 bytes against
    // 164), so it serves the specification as well. It starts as zeros, which lofn_filled_record_b
    // relies on when there is no compact function.
    unsigned char image[CLI_LO_STAT_COMPACT] = {};

    // Saves the binding and then points the record at this object's own image and length. The
    // object must therefore stay where it is until end, and the caller must have filled image from
    // the application's record beforehand.
    void begin(cli_descrec *rec, int32_t size)
    {
        app = rec;
        data = rec->data_ptr;
        octet_length = rec->octet_length;
        length_ptr = rec->octet_length_ptr;
        length = size;
        rec->data_ptr = image;
        rec->octet_length = size;
        rec->octet_length_ptr = &length;
    }
    // Puts the binding back and reports the full client size, so the application does not see the
    // compact length. No destructor does this: every path after begin has to call end, or the
    // record keeps pointing at a dead stack object.
    void end(SQLLEN full)
    {
        if (app == nullptr)
            return;
        app->data_ptr = data;
        app->octet_length = octet_length;
        app->octet_length_ptr = length_ptr;
        if (length_ptr != nullptr)
            *length_ptr = full;
        app = nullptr;
    }
};

SQLRETURN lofn_create(cli_stmt *stmt, int32_t *warn)
{
    cli_descrec *spec = lofn_app(stmt, 1);
    cli_descrec *handle = lofn_app(stmt, 3);
    // Both records are checked first, so a bad handle buffer leaves the specification untouched.
    if (lofn_need_record(stmt, spec, CLI_LO_SPEC_SIZE, warn) != CLI_OK ||
        lofn_need_record(stmt, handle, CLI_LO_HANDLE_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    unsigned char *s = lofn_bytes(spec);
    // This changes the application's own specification and stays there after the call; setting the
    // bit again on a second create makes no difference.
    lofn_set_word(s, spec_off_open, lofn_word(s, spec_off_open) | lofn_open_flag_bit);
    // The handle is an input/output parameter, so its old contents would otherwise be sent to the
    // server.
    std::memset(handle->data_ptr, 0, CLI_LO_HANDLE_SIZE);
    lofn_compact_swap swap;
    if (cli_lo_old_server(stmt->dbc)) {
        // The copy is made before begin, because from then on the record's data pointer leads to
        // the image and not to the specification.
        cli_lospec_compact(s, swap.image);
        swap.begin(spec, CLI_LO_SPEC_COMPACT);
    }
    const SQLRETURN rc = lofn_form_a(stmt, warn);
    swap.end(CLI_LO_SPEC_SIZE);
    return rc;
}

SQLRETURN lofn_open(cli_stmt *stmt, int32_t *warn)
{
    // The handle is parameter 2 here, because parameter 1 receives the descriptor that the routine
    // returns.
    if (lofn_need_record(stmt, lofn_app(stmt, 2), CLI_LO_HANDLE_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    return lofn_form_a(stmt, warn);
}

// For functions whose parameters are all plain integers or int8 values, with no record buffer to
// check: close, truncate, lock and unlock.
SQLRETURN lofn_plain_b(cli_stmt *stmt, int32_t *warn) { return lofn_form_b(stmt, warn); }

SQLRETURN lofn_release(cli_stmt *stmt, int32_t *warn)
{
    if (lofn_need_record(stmt, lofn_app(stmt, 1), CLI_LO_HANDLE_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    return lofn_form_b(stmt, warn);
}

// Seek and tell: the new position's output starts at 0.
SQLRETURN lofn_zeroed_b(cli_stmt *stmt, int32_t position, int32_t *warn)
{
    // The position is sent as well as received, so it needs a defined value before the bind. It is
    // written in the application's C type, and a type that cannot take it ends the call before any
    // message.
    if (cli_lofn_zero_output(stmt, lofn_app(stmt, position), lofn_impl(stmt, position), 0, warn) != CLI_OK)
        return CLI_ERROR;
    return lofn_form_b(stmt, warn);
}
// The position is the last parameter of each function in the table: the fourth for seek, the
// second for tell.
SQLRETURN lofn_seek(cli_stmt *s, int32_t *w) { return lofn_zeroed_b(s, 4, w); }
SQLRETURN lofn_tell(cli_stmt *s, int32_t *w) { return lofn_zeroed_b(s, 2, w); }

SQLRETURN lofn_alter(cli_stmt *stmt, int32_t *warn)
{
    cli_descrec *spec = lofn_app(stmt, 2);
    if (lofn_need_record(stmt, lofn_app(stmt, 1), CLI_LO_HANDLE_SIZE, warn) != CLI_OK ||
        lofn_need_record(stmt, spec, CLI_LO_SPEC_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    lofn_compact_swap swap;
    if (cli_lo_old_server(stmt->dbc)) {
        // Must come before begin: afterwards lofn_bytes(spec) would return the image itself, and
        // the copy would read from its own output.
        cli_lospec_compact(lofn_bytes(spec), swap.image);
        swap.begin(spec, CLI_LO_SPEC_COMPACT);
    }
    const SQLRETURN rc = lofn_form_b(stmt, warn);
    swap.end(CLI_LO_SPEC_SIZE);
    return rc;
}

// Form B with parameter 2 a record the routine fills (already checked to be size bytes). An
// older server takes it in its compact form (made by compact, or cleared when there is none)
// and the answer is expanded back into the record when the routine succeeds.
SQLRETURN lofn_filled_record_b(cli_stmt *stmt, cli_descrec *rec, int32_t size, int32_t compact_size,
                               void (*compact)(const unsigned char *, unsigned char *),
                               void (*expand)(const unsigned char *, unsigned char *), int32_t *warn)
{
    // With a current server nothing is swapped and the routine fills the application's record
    // directly.
    lofn_compact_swap swap;
    const bool old = cli_lo_old_server(stmt->dbc);
    if (old) {
        if (compact != nullptr)
            compact(lofn_bytes(rec), swap.image);
        swap.begin(rec, compact_size);
    }
    const SQLRETURN rc = lofn_form_b(stmt, warn);
    if (old) {
        unsigned char answer[sizeof swap.image];
        std::memcpy(answer, swap.image, static_cast<size_t>(compact_size));
        // The binding has to be restored before the expansion, since lofn_bytes(rec) must again
        // give the application's buffer. When the routine fails, the full length is still reported
        // but the record's bytes are left alone.
        swap.end(size);
        if (lofn_good(rc))
            expand(answer, lofn_bytes(rec));
    }
    return rc;
}

SQLRETURN lofn_col_info(cli_stmt *stmt, int32_t *warn)
{
    cli_descrec *spec = lofn_app(stmt, 2);
    if (lofn_need_record(stmt, spec, CLI_LO_SPEC_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    // The specification is an input/output parameter, so its present contents are compacted and
    // sent, unlike the status record in lofn_stat.
    return lofn_filled_record_b(stmt, spec, CLI_LO_SPEC_SIZE, CLI_LO_SPEC_COMPACT, cli_lospec_compact,
                                cli_lospec_expand, warn);
}

SQLRETURN lofn_stat(cli_stmt *stmt, int32_t *warn)
{
    cli_descrec *st = lofn_app(stmt, 2);
    if (lofn_need_record(stmt, st, CLI_LO_STAT_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    // The record is an input/output parameter, so without this the buffer's leftovers would travel
    // to the server. It is also why no compact function is passed below: the compact form of a
    // cleared record is just the zeroed image.
    std::memset(st->data_ptr, 0, CLI_LO_STAT_SIZE);
    // The cleared record goes whole.
    lofn_put_length(st, CLI_LO_STAT_SIZE);
    return lofn_filled_record_b(stmt, st, CLI_LO_STAT_SIZE, CLI_LO_STAT_COMPACT, nullptr, cli_lostat_expand, warn);
}

// ---- client-only functions -----------------------------------------------------------------

SQLRETURN lofn_def_create_spec(cli_stmt *stmt, int32_t *warn)
{
    // Works on the buffer alone, with no server call. The tag is not checked here, as this is the
    // function that first turns a raw buffer into a specification.
    cli_descrec *spec = lofn_app(stmt, 1);
    if (lofn_need_record(stmt, spec, CLI_LO_SPEC_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    unsigned char *s = lofn_bytes(spec);
    std::memset(s, 0, CLI_LO_SPEC_SIZE);
    lofn_set_word(s, 0, lofn_spec_tag);
    vlm_int8_t minus{};
    // vlm_int8_t has its own representation, so -1 is made by the library and not by filling the
    // field with ones.
    vlm_int8cvlong(-1, &minus);
    lofn_set_int8(s, spec_off_est, minus);
    lofn_set_int8(s, spec_off_max, minus);
    lofn_set_word(s, spec_off_extsz, 0xffffffffu);
    // The first two of the seven trailing words are set to all ones; the other five keep the zeros
    // from the memset.
    lofn_set_word(s, spec_off_trail, 0xffffffffu);
    lofn_set_word(s, spec_off_trail + 4, 0xffffffffu);
    lofn_put_length(spec, CLI_LO_SPEC_SIZE);
    return CLI_OK;
}

// A 32-bit result into parameter 2 (a 32-bit type), length 4.
SQLRETURN lofn_store_int32(cli_stmt *stmt, int32_t value, int32_t *warn)
{
    // Checks the type and pointer of parameter 2 itself, so a getter may call it as its last step
    // without having looked at the buffer.
    cli_descrec *out = lofn_app(stmt, 2);
    if (!lofn_32bit_type(out->concise_type))
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    if (out->data_ptr == nullptr)
        return cli_post_error(&stmt->h, lofn_e_null_buffer, warn);
    std::memcpy(out->data_ptr, &value, sizeof value);
    lofn_put_length(out, 4);
    return CLI_OK;
}

// Parameter 1 as a record of the given size that starts with the given tag.
unsigned char *lofn_tagged_record(cli_stmt *stmt, int32_t size, uint32_t tag, int32_t *warn, SQLRETURN *rc)
{
    // Returns null exactly when *rc holds an error; callers test the pointer and pass *rc on.
    const cli_descrec *rec = lofn_app(stmt, 1);
    *rc = lofn_need_record(stmt, rec, size, warn);
    if (*rc != CLI_OK)
        return nullptr;
    // Read only after the size check has shown that the word is there. A buffer that was never
    // made into a record of this kind stops here.
    if (lofn_word(lofn_bytes(rec), 0) != tag) {
        *rc = lofn_bad_record(stmt, warn);
        return nullptr;
    }
    return lofn_bytes(rec);
}

// The status record of parameter 1, when it is one.
unsigned char *lofn_stat_record(cli_stmt *stmt, int32_t *warn, SQLRETURN *rc)
{
    return lofn_tagged_record(stmt, CLI_LO_STAT_SIZE, lofn_stat_tag, warn, rc);
}

// The specification of parameter 1, when it is one.
unsigned char *lofn_spec_record(cli_stmt *stmt, int32_t *warn, SQLRETURN *rc)
{
    return lofn_tagged_record(stmt, CLI_LO_SPEC_SIZE, lofn_spec_tag, warn, rc);
}

using lofn_record_fn = unsigned char *(*)(cli_stmt *, int32_t *, SQLRETURN *);

// The record of parameter 1 for a function whose parameter 2 is a 32-bit integer.
unsigned char *lofn_int_partner_record(cli_stmt *stmt, lofn_record_fn record, int32_t *warn, SQLRETURN *rc)
{
    // The type of parameter 2 is checked before the record is touched, so a setter can safely read
    // its value with lofn_int_value afterwards and a wrong type is the error reported first.
    if (!lofn_32bit_type(lofn_app(stmt, 2)->concise_type)) {
        *rc = cli_post_error(&stmt->h, lofn_e_restricted, warn);
        return nullptr;
    }
    *rc = CLI_OK;
    return record(stmt, warn, rc);
}

// A 32-bit field of a status record or specification into parameter 2.
template <lofn_record_fn Record, size_t Offset>
SQLRETURN lofn_get_word(cli_stmt *stmt, int32_t *warn)
{
    // The record check and the offset are template arguments, so each field gets a handler with
    // the plain signature that the table needs.
    SQLRETURN rc = CLI_OK;
    const unsigned char *rec = lofn_int_partner_record(stmt, Record, warn, &rc);
    if (rec == nullptr)
        return rc;
    // The word is handed over as signed: the 0xffffffff that lofn_def_create_spec stores as extent
    // size reads back as -1.
    return lofn_store_int32(stmt, static_cast<int32_t>(lofn_word(rec, Offset)), warn);
}

// A 64-bit field into parameter 2, refused when it does not fit in 32 bits.
template <lofn_record_fn Record, size_t Offset>
SQLRETURN lofn_get_int8(cli_stmt *stmt, int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    const unsigned char *rec = lofn_int_partner_record(stmt, Record, warn, &rc);
    if (rec == nullptr)
        return rc;
    const vlm_int8_t v = lofn_int8(rec, Offset);
    int32_t narrow = 0;
    // The library reports whether the value fits. The default -1 passes, while a size of
    // 3000000000 exceeds 2147483647 and is refused, not cut.
    if (vlm_int8tolong(&v, &narrow) != 0)
        return cli_post_error(&stmt->h, lofn_e_range, warn);
    return lofn_store_int32(stmt, narrow, warn);
}

SQLRETURN lofn_stat_cspec(cli_stmt *stmt, int32_t *warn)
{
    cli_descrec *out = lofn_app(stmt, 2);
    SQLRETURN rc = CLI_OK;
    const unsigned char *st = lofn_stat_record(stmt, warn, &rc);
    if (st == nullptr)
        return rc;
    if (lofn_need_record(stmt, out, CLI_LO_SPEC_SIZE, warn) != CLI_OK)
        return CLI_ERROR;
    // The status record holds a whole client-form specification, so a plain copy is enough. Its
    // own first word comes with it, and the functions that take a specification check that word as
    // the tag.
    std::memcpy(out->data_ptr, st + stat_off_spec, CLI_LO_SPEC_SIZE);
    lofn_put_length(out, CLI_LO_SPEC_SIZE);
    return CLI_OK;
}

SQLRETURN lofn_specget_sbspace(cli_stmt *stmt, int32_t *warn)
{
    cli_descrec *out = lofn_app(stmt, 2);
    if (out->concise_type != SQL_C_CHAR)
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    SQLRETURN rc = CLI_OK;
    const unsigned char *sp = lofn_spec_record(stmt, warn, &rc);
    if (sp == nullptr)
        return rc;
    // Without a buffer the room is 0, whatever length was bound, so nothing below writes through
    // the null pointer.
    const int32_t room = out->data_ptr != nullptr ? out->octet_length : 0;
    char *text = static_cast<char *>(out->data_ptr);
    rc = CLI_OK;
    // The whole name needs 129 bytes, 128 and a terminator. The slot is copied as it stands,
    // including any blanks that pad the name.
    if (room > lofn_name_size) {
        std::memcpy(text, sp + spec_off_name, lofn_name_size);
        text[lofn_name_size] = '\0';
    } else {
        // A warning, not a failure: what fits is still delivered. With a room of 20 the
        // application gets 19 bytes and a terminator; with a room of 0 it gets only the warning
        // and the length.
        rc = cli_post_error(&stmt->h, lofn_w_cut, warn);
        if (room > 0) {
            std::memcpy(text, sp + spec_off_name, static_cast<size_t>(room));
            text[room - 1] = '\0';
        }
    }
    // Reported as 129 whatever the room was, so after a cut the application can see what size
    // holds the whole name.
    lofn_put_length(out, lofn_name_size + 1);
    return rc;
}

// A 32-bit field of a specification set from parameter 2.
template <size_t Offset>
SQLRETURN lofn_specset_word(cli_stmt *stmt, int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    unsigned char *sp = lofn_int_partner_record(stmt, lofn_spec_record, warn, &rc);
    if (sp == nullptr)
        return rc;
    // Changes the application's record in place; a server sees the new value only when the
    // specification is passed to a later call such as vlm_lo_create.
    lofn_set_word(sp, Offset, static_cast<uint32_t>(lofn_int_value(lofn_app(stmt, 2))));
    return CLI_OK;
}

// A 64-bit field of a specification set from parameter 2.
template <size_t Offset>
SQLRETURN lofn_specset_int8(cli_stmt *stmt, int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    unsigned char *sp = lofn_int_partner_record(stmt, lofn_spec_record, warn, &rc);
    if (sp == nullptr)
        return rc;
    vlm_int8_t v{};
    // The application's value has 32 bits and is widened with its sign, so -1 is stored as a
    // 64-bit -1, the same as the default.
    vlm_int8cvlong(lofn_int_value(lofn_app(stmt, 2)), &v);
    lofn_set_int8(sp, Offset, v);
    return CLI_OK;
}

SQLRETURN lofn_specset_sbspace(cli_stmt *stmt, int32_t *warn)
{
    const cli_descrec *in = lofn_app(stmt, 2);
    if (in->concise_type != SQL_C_CHAR)
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    const char *name = static_cast<const char *>(in->data_ptr);
    // A missing indicator means terminated text; a negative one other than SQL_NTS gives a length
    // that the test below refuses.
    const SQLLEN given = in->octet_length_ptr != nullptr ? *in->octet_length_ptr : SQL_NTS;
    SQLLEN n = 0;
    if (name == nullptr)
        n = 0;
    else if (given == SQL_NTS)
        n = static_cast<SQLLEN>(strnlen(name, lofn_name_size + 1));
    else
        n = given;
    // The scan above stops at 129, one past the limit, so an overlong or unterminated name shows
    // up here as too long. A null or empty name comes out as 0 and is refused by the same test.
    if (n <= 0 || n > lofn_name_size)
        return cli_post_error(&stmt->h, lofn_e_length, warn);
    SQLRETURN rc = CLI_OK;
    unsigned char *sp = lofn_spec_record(stmt, warn, &rc);
    if (sp == nullptr)
        return rc;
    // The name blank-padded to its slot, a terminator in it ending the name.
    const size_t used = strnlen(name, static_cast<size_t>(n));
    // Blanks go in first so that no tail of a longer earlier name survives: a 5-byte name is
    // followed by 123 blanks. Only the first of the four slots is set, and the word after its name
    // stays as it was.
    std::memset(sp + spec_off_name, ' ', lofn_name_size);
    std::memcpy(sp + spec_off_name, name, used);
    return CLI_OK;
}

// A parameter's description: its direction with ODBC's values (1 input, 2 input/output, 4 output),
// the server type number, the record's size or -1, and the type's name or null. The macros exist
// for the table below only and are undefined after it.
#define IN_INT {1, 2, -1, nullptr}
#define OUT_INT {4, 2, -1, nullptr}
#define IN_INT8 {1, 17, -1, nullptr}
#define INOUT_INT8 {2, 17, -1, nullptr}
#define IN_CHAR {1, 0, -1, nullptr}
#define OUT_CHAR {4, 0, -1, nullptr}
// The 596 is the client form's size. An older server is sent the compact form by swapping the
// binding, not by a second description.
#define IN_SPEC {1, 41, 596, "vlm_lo_spec"}
#define INOUT_SPEC {2, 41, 596, "vlm_lo_spec"}
#define OUT_SPEC {4, 41, 596, "vlm_lo_spec"}
#define IN_STAT {1, 41, 644, "vlm_lo_stat"}
#define INOUT_STAT {2, 41, 644, "vlm_lo_stat"}
#define IN_HANDLE {1, 41, 72, "blob"}
#define INOUT_HANDLE {2, 41, 72, "blob"}

// Named constants so that the table can pass the offsets as template arguments.
constexpr size_t lofn_stat_atime = offsetof(vlm_lo_stat_t, atime);
constexpr size_t lofn_stat_ctime = offsetof(vlm_lo_stat_t, ctime);
constexpr size_t lofn_stat_mtime = offsetof(vlm_lo_stat_t, mtime_sec);
constexpr size_t lofn_stat_mtime_usec = offsetof(vlm_lo_stat_t, mtime_usec);
constexpr size_t lofn_stat_refcnt = offsetof(vlm_lo_stat_t, refcnt);
constexpr size_t lofn_stat_size = offsetof(vlm_lo_stat_t, size);

} // namespace

// A name that begins with another stands before it: the lookup takes the first prefix.
const cli_client_func cli_lo_clientfns[] = {
    {"vlm_lo_readwithseek", 19, lofn_readwithseek, 4, nullptr, {IN_INT, OUT_CHAR, IN_INT8, IN_INT}},
    {"vlm_lo_read", 11, lofn_read, 2, nullptr, {IN_INT, OUT_CHAR}},
    {"vlm_lo_writewithseek", 20, lofn_writewithseek, 4, nullptr, {IN_INT, IN_CHAR, IN_INT8, IN_INT}},
    {"vlm_lo_write", 12, lofn_write, 2, nullptr, {IN_INT, IN_CHAR}},
    {"vlm_lo_def_create_spec", 22, lofn_def_create_spec, 1, nullptr, {{2, 41, 596, nullptr}}},
    {"vlm_lo_create", 13, lofn_create, 4, "function velmorta.vlm_lo_create(vlm_lo_spec,integer,blob)",
     {IN_SPEC, IN_INT, INOUT_HANDLE, OUT_INT}},
    {"vlm_lo_open", 11, lofn_open, 3, "function velmorta.vlm_lo_open(blob,integer)", {OUT_INT, IN_HANDLE, IN_INT}},
    {"vlm_lo_close", 12, lofn_plain_b, 1, "function velmorta.vlm_lo_close(integer)", {IN_INT}},
    {"vlm_lo_seek", 11, lofn_seek, 4, "function velmorta.vlm_lo_seek(integer,int8,integer,int8)",
     {IN_INT, IN_INT8, IN_INT, INOUT_INT8}},
    {"vlm_lo_tell", 11, lofn_tell, 2, "function velmorta.vlm_lo_tell(int,int8)", {IN_INT, INOUT_INT8}},
    {"vlm_lo_truncate", 15, lofn_plain_b, 2, "function velmorta.vlm_lo_truncate(integer,int8)", {IN_INT, IN_INT8}},
    {"vlm_lo_alter", 12, lofn_alter, 2, "function velmorta.vlm_lo_alter(blob,vlm_lo_spec)", {IN_HANDLE, IN_SPEC}},
    {"vlm_lo_col_info", 15, lofn_col_info, 2, "function velmorta.vlm_lo_col_sbinfo(lvarchar,vlm_lo_spec)",
     {{1, 43, -1, "lvarchar"}, INOUT_SPEC}},
    {"vlm_lo_stat_atime", 17, lofn_get_word<lofn_stat_record, lofn_stat_atime>, 2, nullptr, {IN_STAT, OUT_INT}},
    {"vlm_lo_stat_ctime", 17, lofn_get_word<lofn_stat_record, lofn_stat_ctime>, 2, nullptr, {IN_STAT, OUT_INT}},
    {"vlm_lo_stat_mtime_sec", 21, lofn_get_word<lofn_stat_record, lofn_stat_mtime>, 2, nullptr, {IN_STAT, OUT_INT}},
    {"vlm_lo_stat_mtime_usec", 22, lofn_get_word<lofn_stat_record, lofn_stat_mtime_usec>, 2, nullptr, {IN_STAT, OUT_INT}},
    {"vlm_lo_stat_refcnt", 18, lofn_get_word<lofn_stat_record, lofn_stat_refcnt>, 2, nullptr, {IN_STAT, OUT_INT}},
    {"vlm_lo_stat_size", 16, lofn_get_int8<lofn_stat_record, lofn_stat_size>, 2, nullptr, {IN_STAT, {4, 17, -1, nullptr}}},
    {"vlm_lo_stat_cspec", 17, lofn_stat_cspec, 2, nullptr, {IN_STAT, OUT_SPEC}},
    {"vlm_lo_stat", 11, lofn_stat, 2, "function velmorta.vlm_lo_stat(int,vlm_lo_stat)", {IN_INT, INOUT_STAT}},
    {"vlm_lo_lock", 11, lofn_plain_b, 5, "function velmorta.vlm_lo_lock(integer,int8,integer,int8,integer)",
     {IN_INT, IN_INT8, IN_INT, IN_INT8, IN_INT}},
    {"vlm_lo_unlock", 13, lofn_plain_b, 4, "function velmorta.vlm_lo_unlock(integer,int8,integer,int8)",
     {IN_INT, IN_INT8, IN_INT, IN_INT8}},
    {"vlm_lo_release", 14, lofn_release, 1, "function velmorta.vlm_lo_release(blob)", {IN_HANDLE}},
    {"vlm_lo_specget_sbspace", 22, lofn_specget_sbspace, 2, nullptr, {IN_SPEC, OUT_CHAR}},
    {"vlm_lo_specget_flags", 20, lofn_get_word<lofn_spec_record, spec_off_flags>, 2, nullptr, {IN_SPEC, OUT_INT}},
    {"vlm_lo_specget_def_open_flags", 29, lofn_get_word<lofn_spec_record, spec_off_open>, 2, nullptr, {IN_SPEC, OUT_INT}},
    {"vlm_lo_specget_estbytes", 23, lofn_get_int8<lofn_spec_record, spec_off_est>, 2, nullptr, {IN_SPEC, OUT_INT}},
    {"vlm_lo_specget_maxbytes", 23, lofn_get_int8<lofn_spec_record, spec_off_max>, 2, nullptr, {IN_SPEC, OUT_INT}},
    {"vlm_lo_specget_extsz", 20, lofn_get_word<lofn_spec_record, spec_off_extsz>, 2, nullptr, {IN_SPEC, OUT_INT}},
    {"vlm_lo_specset_sbspace", 22, lofn_specset_sbspace, 2, nullptr, {IN_SPEC, IN_CHAR}},
    {"vlm_lo_specset_flags", 20, lofn_specset_word<spec_off_flags>, 2, nullptr, {IN_SPEC, IN_INT}},
    {"vlm_lo_specset_def_open_flags", 29, lofn_specset_word<spec_off_open>, 2, nullptr, {IN_SPEC, IN_INT}},
    {"vlm_lo_specset_estbytes", 23, lofn_specset_int8<spec_off_est>, 2, nullptr, {IN_SPEC, IN_INT}},
    {"vlm_lo_specset_maxbytes", 23, lofn_specset_int8<spec_off_max>, 2, nullptr, {IN_SPEC, IN_INT}},
    {"vlm_lo_specset_extsz", 20, lofn_specset_word<spec_off_extsz>, 2, nullptr, {IN_SPEC, IN_INT}},
    {nullptr, 0, nullptr, 0, nullptr, {}},
};

#undef IN_INT
#undef OUT_INT
#undef IN_INT8
#undef INOUT_INT8
#undef IN_CHAR
#undef OUT_CHAR
#undef IN_SPEC
#undef INOUT_SPEC
#undef OUT_SPEC
#undef IN_STAT
#undef INOUT_STAT
#undef IN_HANDLE
#undef INOUT_HANDLE

bool cli_lo_old_server(const cli_dbc *dbc)
{
    // A connection without its information record counts as having no capabilities, and so as an
    // older server that is given the compact records.
    const uint32_t caps = dbc->conninfo != nullptr ? dbc->conninfo->capabilities : 0;
    return dbc->server_version < 900 || (caps & 0x200) == 0;
}

void cli_routine_cache_drop(cli_dbc *dbc)
{
    // Deleting a null cache is harmless, so this may be called for a connection that never ran a
    // routine. The handles are valid only within the session, so the cache must go when the
    // session ends; the null pointer makes cli_fp_routine start a new one.
    delete dbc->routine_cache;
    dbc->routine_cache = nullptr;
}

SQLRETURN cli_fp_routine(cli_stmt *stmt, const char *signature, int32_t *routine, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    // Created on first use, so a connection that runs no such function carries no cache. The
    // nothrow form turns lack of memory into a posted error.
    if (dbc->routine_cache == nullptr) {
        dbc->routine_cache = new (std::nothrow) cli_routine_cache;
        if (dbc->routine_cache == nullptr)
            return cli_post_error(&stmt->h, lofn_e_memory, warn);
    }
    cli_routine_cache *cache = dbc->routine_cache;
    const std::string key = lofn_cache_key(dbc, signature);
    {
        // The inner block ends the lock before the request below, so no thread waits for the mutex
        // through a server round trip.
        std::lock_guard<std::mutex> hold(cache->guard);
        if (auto at = cache->handles.find(key); at != cache->handles.end()) {
            *routine = at->second;
            // A known signature costs no message at all; only the first use on a connection
            // reaches the server.
            return CLI_OK;
        }
    }
    cli_msgbuf *buf = dbc->msgbuf;
    const auto n = static_cast<int32_t>(std::strlen(signature));
    sqli_putshort(SQ_GETROUTINE, buf);
    sqli_putshort(n, buf);
    sqli_putbytes(signature, static_cast<size_t>(n), buf);
    sqli_putshort(0, buf);
    // Cleared before the request so that the handle of an earlier lookup on this statement cannot
    // be taken for this one's.
    stmt->routine_id = -1;
    const SQLRETURN rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
    if (!lofn_good(rc))
        return rc;
    *routine = stmt->routine_id;
    // Building the map entry may throw for lack of memory. The exception is caught here so that it
    // does not leave through the driver's C-style callers.
    try {
        std::lock_guard<std::mutex> hold(cache->guard);
        cache->handles.emplace(key, *routine);
    } catch (...) {
        return cli_post_error(&stmt->h, lofn_e_memory, warn);
    }
    // May be CLI_INFO, not just CLI_OK, which is why the two forms test the result with lofn_good.
    return rc;
}

SQLRETURN cli_fp_exec(cli_stmt *stmt, int32_t routine, int32_t *warn)
{
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    sqli_putshort(SQ_EXFPROUTINE, buf);
    sqli_putlong(routine, buf);
    // The count has to agree with the values that cli_send_bind puts after it, so the statement's
    // param_count must already be right when this function is called.
    sqli_putshort(cli_count_params(stmt, 0), buf);
    sqli_putshort(0, buf);
    if (const SQLRETURN rc = cli_send_bind(stmt, warn); rc != CLI_OK) {
        // The message already holds the routine's head. Unless it is thrown away, the next request
        // on this connection would be appended to a half-built one.
        cli_msg_discard(stmt, warn);
        return rc;
    }
    return cli_read_reply(&stmt->h, stmt->dbc, stmt, buf, 0, warn);
}

SQLRETURN cli_lofn_store_integer(cli_stmt *stmt, cli_descrec *app, cli_descrec *impl, int64_t value, int32_t *warn)
{
    void *p = app->data_ptr;
    const int16_t t = app->concise_type;
    // The text and binary cases make this check themselves, after the size check, so for them a
    // value that is too long is reported before a null pointer.
    if (p == nullptr && t != SQL_C_CHAR && t != SQL_C_BINARY)
        return cli_post_error(&stmt->h, lofn_e_null_buffer, warn);
    SQLLEN length = 0;
    switch (t) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
        // Enough for any 64-bit value: the longest, -9223372036854775808, takes 20 characters and
        // a terminator.
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        // Only text carries a terminator: the value 0 needs 2 bytes as SQL_C_CHAR and 1 as
        // SQL_C_BINARY. The length reported below is 1 in both cases.
        const int need = t == SQL_C_CHAR ? n + 1 : n;
        if (need > impl->precision)
            return cli_post_error(&stmt->h, lofn_e_range, warn);
        if (p == nullptr)
            return cli_post_error(&stmt->h, lofn_e_null_buffer, warn);
        std::memcpy(p, text, static_cast<size_t>(need));
        length = n;
        break;
    }
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: {
        const auto v = static_cast<int32_t>(value);
        std::memcpy(p, &v, sizeof v);
        length = 4;
        break;
    }
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: {
        const auto v = static_cast<int16_t>(value);
        std::memcpy(p, &v, sizeof v);
        length = 2;
        break;
    }
    // Accepted here, while cli_lofn_zero_output refuses the same two types before it gets this
    // far.
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        std::memcpy(p, &value, sizeof value);
        length = 8;
        break;
    }
    case SQL_C_FLOAT: {
        const auto v = static_cast<float>(value);
        std::memcpy(p, &v, sizeof v);
        length = 4;
        break;
    }
    case SQL_C_DOUBLE: {
        const auto v = static_cast<double>(value);
        std::memcpy(p, &v, sizeof v);
        length = 8;
        break;
    }
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: {
        const auto v = static_cast<signed char>(value);
        std::memcpy(p, &v, 1);
        length = 1;
        break;
    }
    case SQL_C_BIT: {
        // Any positive value becomes 1; zero and negative values become 0.
        const unsigned char v = value > 0 ? 1 : 0;
        std::memcpy(p, &v, 1);
        length = 1;
        break;
    }
    default:
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    }
    // Reached only when a value was stored, so a refused call leaves the application's length as
    // it was.
    if (app->octet_length_ptr != nullptr)
        *app->octet_length_ptr = length;
    return CLI_OK;
}

SQLRETURN cli_lofn_zero_output(cli_stmt *stmt, cli_descrec *app, cli_descrec *impl, int32_t value, int32_t *warn)
{
    // The 64-bit C types are refused for a position output; every other type is left to
    // cli_lofn_store_integer, which writes the starting value in the form the application bound.
    if (app->concise_type == SQL_C_SBIGINT || app->concise_type == SQL_C_UBIGINT)
        return cli_post_error(&stmt->h, lofn_e_restricted, warn);
    return cli_lofn_store_integer(stmt, app, impl, value, warn);
}

void cli_lospec_compact(const unsigned char *spec, unsigned char *out)
{
    // Needed for the 2 gap bytes in each slot, which no copy below writes; without it they would
    // carry whatever was in the buffer.
    std::memset(out, 0, CLI_LO_SPEC_COMPACT);
    std::memcpy(out, spec, lofn_lead_words);
    for (int32_t i = 0; i < 4; ++i) {
        // Both sides step by their own slot size: slot 1 starts at 40 + 132 = 172 in the client
        // form and at 40 + 24 = 64 in the compact one.
        const unsigned char *slot = spec + lofn_lead_words + i * lofn_slot_size;
        unsigned char *to = out + lofn_lead_words + i * lofn_compact_slot;
        // Only the first 18 bytes of a name fit, and a longer one is cut without an error, so an
        // older server sees just that beginning.
        std::memcpy(to, slot, lofn_compact_name);
        // The word behind the name moves from byte 128 of the client slot to byte 20 of the
        // compact one.
        std::memcpy(to + lofn_compact_name + 2, slot + lofn_name_size, 4);
    }
    // The trailing words move from offset 568 to 40 + 4 * 24 = 136 and end the compact form at
    // 164, which CLI_LO_SPEC_COMPACT has to match.
    std::memcpy(out + lofn_lead_words + 4 * lofn_compact_slot, spec + spec_off_trail, lofn_trail_spec);
}

void cli_lospec_expand(const unsigned char *compact, unsigned char *out)
{
    // Writes every byte of the 596, so the output needs no clearing first. The two buffers must
    // not overlap, as the compact bytes are still being read while the wider slots are written.
    std::memcpy(out, compact, lofn_lead_words);
    for (int32_t i = 0; i < 4; ++i) {
        unsigned char *slot = out + lofn_lead_words + i * lofn_slot_size;
        const unsigned char *from = compact + lofn_lead_words + i * lofn_compact_slot;
        // The compact form has nothing for name bytes 18 to 127, so they become zeros. A
        // blank-padded name that went through both conversions therefore ends in zeros, not
        // blanks.
        std::memset(slot, 0, lofn_name_size);
        std::memcpy(slot, from, lofn_compact_name);
        std::memcpy(slot + lofn_name_size, from + lofn_compact_name + 2, 4);
    }
    std::memcpy(out + spec_off_trail, compact + lofn_lead_words + 4 * lofn_compact_slot, lofn_trail_spec);
}

void cli_lostat_compact(const unsigned char *stat, unsigned char *out)
{
    // The lead words and the two trailing words keep their form; only the specification between
    // them shrinks, which moves the trailing words to 40 + 164 = 204.
    std::memcpy(out, stat, lofn_lead_words);
    cli_lospec_compact(stat + stat_off_spec, out + lofn_lead_words);
    std::memcpy(out + lofn_lead_words + CLI_LO_SPEC_COMPACT, stat + stat_off_spec + CLI_LO_SPEC_SIZE,
                lofn_trail_stat);
}

void cli_lostat_expand(const unsigned char *compact, unsigned char *out)
{
    // The inverse of cli_lostat_compact, reading the specification at 40 and the trailing words at
    // 204. lofn_stat passes it to lofn_filled_record_b, which calls it only after a successful
    // answer.
    std::memcpy(out, compact, lofn_lead_words);
    cli_lospec_expand(compact + lofn_lead_words, out + stat_off_spec);
    std::memcpy(out + stat_off_spec + CLI_LO_SPEC_SIZE, compact + lofn_lead_words + CLI_LO_SPEC_COMPACT,
                lofn_trail_stat);
}
