// The SQLI dispatcher: reads a connection's client messages one by one and answers them.
// A batch ends with SQ_EOT, which sends the replies gathered for it followed by SQ_EOT
// (or, under the fault rule "drop row", the replies up to the middle of a tuple, and the
// connection closes);
// SQ_INFO asking for the server information (item 1) and SQ_EXIT come without SQ_EOT and
// are answered at once.  A message the dispatcher cannot read leaves the stream at an
// unknown place, so it is answered with SQ_ERR -408 and SQ_EXIT and the session ends.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sql_dblist.h"
#include "sqli_caps.h"
#include "sql_engine.h"
#include "sql_routines.h"
#include "sql_smartlo.h"
#include "sql_triggers.h"
#include "sqlrt/wire/sqli_codec.h"

namespace vs {

int32_t memory_stream::read(char *buf, int32_t n)
{
    if (n <= 0 || at >= in.size())
        return 0;
    size_t k = std::min(in.size() - at, static_cast<size_t>(n));
    std::memcpy(buf, in.data() + at, k);
    at += k;
    return static_cast<int32_t>(k);
}

int32_t memory_stream::write(const char *buf, int32_t n)
{
    out.append(buf, static_cast<size_t>(n));
    return 0;
}

namespace {

constexpr int32_t sql_malformed = -408;
// Item types of SQ_INFO.
constexpr int32_t info_ask = 1, info_number = 2, info_mask3 = 3, info_mask4 = 4, info_env = 6;
// What item 3 of the server information reports: the server takes SQ_INFO.
constexpr int32_t info_caps = 0x1;
// The longest statement text (a 2-byte length) and type name of SQ_RET_TYPE.
constexpr size_t text_max = 0xFFFF;
// The setting that keeps VARCHAR at its declared width, and the version from which a
// client reads it.
constexpr char pad_varchar_name[] = "VLM_PAD_VARCHAR";
constexpr char pad_varchar_version[] = "9.0311";
// The most bytes the values of one SQ_BIND may hold.
constexpr size_t bind_bytes_max = 8u << 20;
// The longest row SQ_PUT may carry.
constexpr int32_t row_max = 32767;

struct session {
    stream *s;
    const dispatch_config &cfg;
    log *lg;
    const std::string &tag;
    wire_in in;
    wire_out out;
    sql_conn &sql;
    const session_setup &setup;
    std::string version;   // the version text a client compares
    routine_calls routines{};
    smart_objects objects{};
    // Test triggers: the session ends after a list sent as SQ_DLEXIT; the next SQ_EXECUTE
    // sends the client to another server, or arms the client-file copy for the batch's end.
    bool list_ended = false;
    std::string moved_db{}, moved_server{};
    std::string copy_src{}, copy_dst{};
    bool copy_armed = false;

    void note(const std::string &what)
    {
        if (lg != nullptr)
            lg->line(tag + " " + what);
    }
};

enum class step { go_on, exit, malformed, eof, io };

// Sends the gathered replies: whole, or, under the fault rule, cut after the first byte of
// their first counted field with the rest after a pause.
int32_t flush(session &ss)
{
    std::string &b = ss.out.bytes();
    if (b.empty())
        return 0;
    if (ss.out.cut() < b.size()) {
        ss.s->write(b.data(), static_cast<int32_t>(ss.out.cut()));
        ss.out.clear();
        ss.note("closed in the middle of a tuple by the fault rules");
        return -1;
    }
    int32_t rc;
    const size_t cut = ss.out.first_counted();
    if (ss.setup.splitfield_ms >= 0 && cut != std::string::npos && cut + 1 < b.size()) {
        rc = ss.s->write(b.data(), static_cast<int32_t>(cut + 1));
        if (rc == 0) {
            if (ss.setup.sleep_ms != nullptr)
                ss.setup.sleep_ms(ss.setup.splitfield_ms);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(ss.setup.splitfield_ms));
            rc = ss.s->write(b.data() + cut + 1, static_cast<int32_t>(b.size() - cut - 1));
        }
    } else {
        rc = ss.s->write(b.data(), static_cast<int32_t>(b.size()));
    }
    ss.out.clear();
    return rc;
}

// The server information: item 2 (the version number and the server's version text), item
// 3 (what the server takes), item 4 (nothing), the end mark.
void info_reply(session &ss)
{
    std::string name = ss.cfg.version_text.substr(0, 80);
    size_t padded = name.size() + (name.size() % 2);
    ss.out.code(SQ_INFO);
    ss.out.short16(info_number);
    ss.out.short16(static_cast<int32_t>(4 + padded));
    ss.out.long32(ss.cfg.version_number);
    ss.out.padded(name);
    ss.out.short16(info_mask3);
    ss.out.short16(4);
    ss.out.long32(info_caps);
    ss.out.short16(info_mask4);
    ss.out.short16(4);
    ss.out.long32(0);
    ss.out.short16(0);
}

// True when the settings of item 6 name VLM_PAD_VARCHAR: its data is two 2-byte lengths,
// then name and value as counted strings until a 2-byte 0.
bool settings_name_pad(const std::string &data)
{
    sqli_rd rd;
    sqli_rd_init(&rd, data.data(), data.size());
    int32_t a, b;
    if (sqli_rd_short(&rd, &a) != SQLI_RD_OK || sqli_rd_short(&rd, &b) != SQLI_RD_OK)
        return false;
    for (;;) {
        const unsigned char *name, *value;
        size_t nn, vn;
        if (sqli_rd_string(&rd, &name, &nn) != SQLI_RD_OK || nn == 0 ||
            sqli_rd_string(&rd, &value, &vn) != SQLI_RD_OK)
            return false;
        if (std::string_view(reinterpret_cast<const char *>(name), nn) == pad_varchar_name)
            return true;
    }
}

step on_info(session &ss)
{
    bool asked = false;
    for (;;) {
        int32_t type, length;
        if (!ss.in.short16(&type))
            return step::eof;
        if (type <= 0)
            break;
        if (!ss.in.ushort16(&length))
            return step::eof;
        std::string data(static_cast<size_t>(length), '\0');
        if (!ss.in.take(reinterpret_cast<unsigned char *>(data.data()), data.size()) ||
            !ss.in.skip(static_cast<size_t>(length & 1)))
            return step::eof;
        if (type == info_ask)
            asked = true;
        if (type == info_env && settings_name_pad(data) && ss.version >= pad_varchar_version)
            ss.sql.set_varchar_actual(false);
    }
    ss.note(asked ? "SQ_INFO server information" : "SQ_INFO settings");
    if (!asked)
        return step::go_on;
    info_reply(ss);
    return flush(ss) == 0 ? step::go_on : step::io;
}

// SQ_COMMAND and SQ_PREPARE: the number of markers, then the text.
step on_text(session &ss, const char *what)
{
    int32_t markers;
    std::string text;
    bool too_long = false;
    if (!ss.in.short16(&markers) || !ss.in.counted(&text, text_max, &too_long))
        return step::eof;
    const int32_t type = statement_type(text);
    ss.note(std::string(what) + " of type " + std::to_string(type));
    ss.moved_db.clear();
    if (type == st_database || type == st_database_exclusive)
        moved_database(ss.cfg, text, false, &ss.moved_db, &ss.moved_server);
    ss.copy_src.clear();
    if (!ss.cfg.client_files.empty() && client_file_statement(text, &ss.copy_src, &ss.copy_dst)) {
        // Runs as a statement that does nothing; the copy follows at the batch's end.
        ss.note("the client-file statement");
        text = "PRAGMA velm_client_file";
    }
    ss.sql.prepare(text, ss.out);
    return step::go_on;
}

// The client-file copy armed by the batch's SQ_EXECUTE: the replies so far go out, then the
// SQ_FILE exchanges.  False when the stream went astray.
bool run_copy(session &ss)
{
    ss.copy_armed = false;
    if (flush(ss) != 0)
        return false;
    file_link link{ss.in, ss.out, [&ss] { return flush(ss) == 0; },
                   (ss.sql.form().caps & 0x2000) != 0};
    int64_t bytes = 0;
    int32_t client_error = 0;
    const file_outcome r = copy_client_file(link, ss.cfg.client_files, ss.copy_src, ss.copy_dst, &bytes,
                                            &client_error);
    ss.note("client-file copy of " + std::to_string(bytes) + " bytes");
    if (r == file_outcome::broken)
        return false;
    if (r == file_outcome::client_error)
        put_error(ss.out, our_error(e_file, "client file error " + std::to_string(client_error)));
    return true;
}

step on_bind(session &ss)
{
    int32_t count;
    if (!ss.in.short16(&count))
        return step::eof;
    if (count < 0) {
        ss.note("SQ_BIND with a negative count");
        return step::malformed;
    }
    std::vector<bind_value> values;
    std::string unsupported;
    size_t held = 0;
    for (int32_t i = 0; i < count; ++i) {
        bind_value v;
        bool malformed = false;
        if (!read_bind(ss.in, ss.sql.form(), &v, &malformed, &unsupported)) {
            if (!malformed)
                return step::eof;
            ss.note("SQ_BIND value " + std::to_string(i + 1) + " cannot be read");
            return step::malformed;
        }
        if (v.too_wide && !ss.routines.pending()) {
            ss.note("SQ_BIND value " + std::to_string(i + 1) + " is an INT8 past 2^63 - 1");
            return step::malformed;
        }
        held += v.s.size();
        if (held > bind_bytes_max) {
            ss.note("SQ_BIND values past " + std::to_string(bind_bytes_max) + " bytes");
            return step::malformed;
        }
        values.push_back(std::move(v));
    }
    if (ss.routines.pending())
        ss.routines.args(std::move(values), unsupported);
    else if (!unsupported.empty())
        ss.sql.bind_refused(unsupported, ss.out);
    else
        ss.sql.bind(std::move(values));
    return step::go_on;
}

// SQ_RET_TYPE: the types a client takes its outputs in, kept with the batch's statement:
// the server sends every column in its described type, save BOOLEAN columns asked for in
// a built-in type (sql_rettype.cpp).  Of the extended types it takes only LVARCHAR and
// BOOLEAN, and for a BLOB or CLOB column the opaque forms a client's binary host asks for
// (variable, fixed, send and receive), in which its handles go as described; asking for
// another one is an error.
step on_ret_type(session &ss)
{
    std::string refused;
    int32_t flag, count;
    if (!ss.in.short16(&flag) || !ss.in.short16(&count))
        return step::eof;
    if (count < 0)
        return step::malformed;
    std::vector<col_type> types;
    for (int32_t i = 0; i < count; ++i) {
        int32_t type, length;
        if (!ss.in.short16(&type))
            return step::eof;
        const int32_t code = type & 0xFF;
        if ((code > 18 && code != 42) || (type & 0x800) != 0) {
            std::string owner, name;
            bool too_long = false;
            if (!ss.in.counted(&owner, text_max, &too_long) || !ss.in.counted(&name, text_max, &too_long))
                return step::eof;
            // SENDRECV (44) is how a client asks for a collection or row in its own image; the
            // opaque forms (40, 41, 44) are how it asks for a smart large object's handle.
            if (refused.empty() && ((type & 0x800) != 0 ||
                                    (code != t_lvarchar && code != t_bool && code != 44 &&
                                     !(opaque_kind(code) && ss.sql.smart_lo_output(types.size())) &&
                                     !nested_kind(code))))
                refused = "the output type " + (name.empty() ? std::to_string(type) : name.substr(0, 128));
        }
        if (!ss.in.long32(&length))
            return step::eof;
        types.push_back({type, length});
    }
    if (!refused.empty())
        ss.sql.ret_type_refused(refused, ss.out);
    else
        ss.sql.ret_types(std::move(types), ss.out);
    return step::go_on;
}

// SQ_PUT: the row size (a long with capability 0x10, else a short), the count, the rows.
step on_put(session &ss)
{
    int32_t size, count;
    const bool long_size = (ss.sql.form().caps & cap_put_long) != 0;
    if (!(long_size ? ss.in.long32(&size) : ss.in.short16(&size)) || !ss.in.short16(&count))
        return step::eof;
    if (size < 0 || size > row_max || count < 0) {
        ss.note("SQ_PUT with rows of " + std::to_string(size) + " bytes, " + std::to_string(count) + " of them");
        return step::malformed;
    }
    return ss.sql.put(ss.in, size, count, ss.out) ? step::go_on : step::eof;
}

// The fast-path messages: a routine's lookup, its execution and the execution's state.
step on_routine(session &ss, int32_t code)
{
    if (code == SQ_GETROUTINE) {
        std::string signature;
        bool too_long = false;
        int32_t describe;
        if (!ss.in.counted(&signature, text_max, &too_long) || !ss.in.short16(&describe))
            return step::eof;
        ss.note("SQ_GETROUTINE");
        ss.routines.lookup(signature, describe != 0, ss.sql.form(), ss.out);
        return step::go_on;
    }
    if (code == SQ_EXFPROUTINE) {
        int32_t handle, nargs, with_state;
        if (!ss.in.long32(&handle) || !ss.in.short16(&nargs) || !ss.in.short16(&with_state))
            return step::eof;
        ss.routines.call(handle, nargs, with_state != 0);
        return step::go_on;
    }
    unsigned char b[SQLI_INT8_SIZE + 4 + 1];
    if (!ss.in.take(b, sizeof b))
        return step::eof;
    vlm_int8_t st{};
    if (sqli_dec_int8(b, &st) != 0 || !ss.routines.pending())
        return step::malformed;
    const uint64_t mag = (static_cast<uint64_t>(st.data[1]) << 32) | st.data[0];
    const int64_t state = st.sign < 0 ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
    ss.routines.state(state, sqli_dec_long(b + SQLI_INT8_SIZE), b[SQLI_INT8_SIZE + 4]);
    return step::go_on;
}

step dispatch(session &ss, int32_t code)
{
    int32_t v;
    // Rows held back from the SQ_PUTs before go in, and are answered, ahead of anything else.
    if (code != SQ_PUT)
        ss.sql.put_run_end(ss.out);
    switch (code) {
    case SQ_EOT:
        if (ss.copy_armed && !run_copy(ss))
            return step::malformed;
        ss.routines.run(ss.sql.form(), ss.out);
        if (ss.objects.broken())
            return step::malformed;
        ss.sql.end_of_batch();
        ss.out.code(SQ_EOT);
        if (flush(ss) != 0)
            return step::io;
        // The client works on the rows sent while the next ones are stepped.
        ss.sql.read_ahead(ss.in.buffered());
        ss.sql.checkpoint_due();
        return step::go_on;
    case SQ_VERSION:
        ss.note("SQ_VERSION");
        ss.out.code(SQ_VERSION);
        ss.out.counted(ss.cfg.version_text);
        return step::go_on;
    case SQ_INFO:
        return on_info(ss);
    case SQ_TXSTATE:
        ss.note("SQ_TXSTATE");
        ss.out.code(SQ_TXSTATE);
        ss.out.short16(ss.sql.in_transaction() ? 1 : 0);
        return step::go_on;
    case SQ_EXIT:
        ss.note("SQ_EXIT");
        if (ss.list_ended)
            put_dlexit_end(ss.out);
        else
            ss.out.code(SQ_EXIT);
        return flush(ss) == 0 ? step::exit : step::io;
    case SQ_COMMAND:
        return on_text(ss, "SQ_COMMAND");
    case SQ_PREPARE:
        return on_text(ss, "SQ_PREPARE");
    case SQ_NDESCRIBE:
    case SQ_NDESC_ID:
        ss.sql.describe(ss.out);
        return step::go_on;
    case SQ_WANTDONE:
        ss.sql.want_done(ss.out);
        return step::go_on;
    case SQ_ID:
        if (!ss.in.short16(&v))
            return step::eof;
        ss.sql.use_id(v, ss.out);
        return step::go_on;
    case SQ_BIND:
        return on_bind(ss);
    case SQ_RET_TYPE:
        return on_ret_type(ss);
    case SQ_EXECUTE:
        ss.sql.execute(ss.out);
        if (!ss.moved_db.empty()) {
            ss.note("SQ_REASSOC to " + ss.moved_server);
            put_reassoc(ss.out, ss.moved_server, ss.moved_db);
            ss.moved_db.clear();
        }
        if (!ss.copy_src.empty())
            ss.copy_armed = true;
        return step::go_on;
    case SQ_DBLIST:
        ss.note(ss.cfg.dblist_exit ? "SQ_DBLIST answered with SQ_DLEXIT" : "SQ_DBLIST");
        if (ss.setup.dblist_split && !ss.cfg.dblist_exit)
            put_dblist_split(ss.out, ss.setup.data_dir);
        else
            put_dblist(ss.out, ss.setup.data_dir, ss.cfg.dblist_exit);
        ss.list_ended = ss.cfg.dblist_exit;
        return step::go_on;
    case SQ_SERVEROWNER:
        ss.note("SQ_SERVEROWNER");
        put_owner(ss.out, ss.cfg.owner);
        return step::go_on;
    case SQ_EXSELECT:
    case SQ_EXPROC:
        ss.sql.exselect(ss.out);
        return step::go_on;
    case SQ_RELEASE:
        ss.sql.release();
        return step::go_on;
    case SQ_CURNAME: {
        std::string name;
        bool too_long = false;
        if (!ss.in.counted(&name, text_max, &too_long))
            return step::eof;
        ss.sql.cursor_name(std::move(name));
        return step::go_on;
    }
    case SQ_SCROLL:
        ss.sql.want_scroll();
        return step::go_on;
    case SQ_HOLD:
        ss.sql.want_hold();
        return step::go_on;
    case SQ_AUTOFREE:
        ss.sql.want_autofree();
        return step::go_on;
    case SQ_OPEN:
    case SQ_REOPTOPEN:
        ss.sql.open(ss.out);
        return step::go_on;
    case SQ_NFETCH: {
        // The buffer size, and the array size with capability 0x80 or 0x100.
        int32_t buffer, array = 0;
        if (!ss.in.short16(&buffer) ||
            ((ss.sql.form().caps & cap_fetch_array) != 0 && !ss.in.short16(&array)))
            return step::eof;
        ss.sql.nfetch(buffer, array, ss.out);
        return step::go_on;
    }
    case SQ_SFETCH: {
        int32_t direction, row, buffer;
        if (!ss.in.short16(&direction) || !ss.in.long32(&row) || !ss.in.short16(&buffer))
            return step::eof;
        ss.sql.sfetch(direction, row, buffer, ss.out);
        return step::go_on;
    }
    case SQ_CLOSE:
        ss.sql.close_cursor(ss.out);
        return step::go_on;
    case SQ_PUT:
        return on_put(ss);
    case SQ_BBIND: {
        bool malformed = false;
        if (!ss.in.short16(&v))
            return step::eof;
        if (v < 0) {
            ss.note("SQ_BBIND with a negative count");
            return step::malformed;
        }
        if (!ss.sql.bbind(ss.in, v, ss.out, &malformed)) {
            if (malformed)
                ss.note("SQ_BBIND values that cannot be read");
            return malformed ? step::malformed : step::eof;
        }
        return step::go_on;
    }
    case SQ_FERR:
        // A value the client cut short after its last chunk (its source failed to close).
        ss.sql.blob_cut(ss.out);
        return step::go_on;
    case SQ_FETARRSIZE:
        // The number of SQ_FETCHBLOB that follow: each is answered as it comes.
        return ss.in.short16(&v) ? step::go_on : step::eof;
    case SQ_FETCHBLOB:
        return ss.sql.fetch_blob(ss.in, ss.out) ? step::go_on : step::eof;
    case SQ_DBOPEN: {
        std::string name;
        bool too_long = false;
        if (!ss.in.counted(&name, text_max, &too_long) || !ss.in.short16(&v))
            return step::eof;
        ss.note("SQ_DBOPEN");
        ss.sql.db_open(too_long ? std::string() : name, v != 0, ss.out);
        if (std::string db, server; !too_long && moved_database(ss.cfg, name, true, &db, &server)) {
            ss.note("SQ_REASSOC to " + server);
            put_reassoc(ss.out, server, db);
        }
        return step::go_on;
    }
    case SQ_GETROUTINE:
    case SQ_EXFPROUTINE:
    case SQ_FPARAM:
        return on_routine(ss, code);
    case SQ_LODATA: {
        bool malformed = false;
        ss.note("SQ_LODATA");
        if (ss.objects.lodata(ss.in, ss.sql.handle(), ss.sql.form(), ss.out, &malformed))
            return step::go_on;
        return malformed ? step::malformed : step::eof;
    }
    case SQ_DBCLOSE:
        ss.note("SQ_DBCLOSE");
        ss.sql.db_close(ss.out);
        return step::go_on;
    case SQ_BEGIN:
    case SQ_BEGIN_NOREPL:
        ss.note("SQ_BEGIN");
        ss.sql.begin(ss.out);
        return step::go_on;
    case SQ_CMMTWORK:
        ss.note("SQ_CMMTWORK");
        ss.sql.commit(ss.out);
        return step::go_on;
    case SQ_RBWORK:
        if (!ss.in.short16(&v))
            return step::eof;
        ss.note("SQ_RBWORK");
        ss.sql.rollback(ss.out);
        return step::go_on;
    case SQ_XOPEN:
    case SQ_XCLOSE:
    case SQ_XSTART:
    case SQ_XEND:
    case SQ_XPREPARE:
    case SQ_XCOMMIT:
    case SQ_XROLLBACK:
    case SQ_XFORGET:
    case SQ_XRECOVER:
    case SQ_XASTATE:
        ss.note("XA message " + std::to_string(code));
        return ss.sql.xa_message(code, ss.in, ss.out) ? step::go_on : step::eof;
    case SQ_RELCOLL:
        // A client lets go of a fetched collection value: nothing is held for it here; the
        // batch's SQ_EOT answers.  With handles of our own each release is logged.
        if (!ss.in.long32(&v))
            return step::eof;
        if (ss.cfg.coll_handles)
            ss.note("SQ_RELCOLL of collection handle " + std::to_string(v));
        return step::go_on;
    default:
        ss.note("unknown message code " + std::to_string(code));
        return step::malformed;
    }
}

// The version text a client derives: from the internal version when one is sent, else
// from the SQ_VERSION text as the client cuts it.
std::string client_version(const dispatch_config &cfg)
{
    if (cfg.version_number != 0) {
        char text[16] = {};
        std::snprintf(text, sizeof text, "9.%04d", static_cast<int>(cfg.version_number));
        return text;
    }
    // A client keeps at most 8 bytes of the text it is told.
    return version_cut(cfg.version_text.substr(0, 8));
}

} // namespace

session_end sqli_session(stream *s, const dispatch_config &cfg, log *lg, const std::string &tag)
{
    return sqli_session(s, cfg, lg, tag, session_setup());
}

session_end sqli_session(stream *s, const dispatch_config &cfg, log *lg, const std::string &tag,
                         session_setup setup)
{
    const std::string version = client_version(cfg);
    wire_form form;
    form.caps = version_caps(version);
    form.varchar_actual = (form.caps & cap_varchar_actual) != 0 &&
                          !(setup.pad_varchar_env && version >= pad_varchar_version);
    form.floats_as_decimal = cfg.floats_as_decimal;
    engine_config ec;
    ec.data_dir = setup.data_dir;
    ec.no_create = setup.no_create;
    ec.ansi = cfg.ansi;
    ec.no_log = cfg.no_log;
    ec.floats_as_decimal = cfg.floats_as_decimal;
    ec.full_engine = cfg.full_engine;
    ec.lg = lg;
    ec.tag = tag;
    ec.statement_ms = cfg.statement_ms;
    ec.scroll_bytes = cfg.scroll_bytes;
    ec.coll_handles = cfg.coll_handles;
    ec.user = setup.user;
    ec.server_name = cfg.server_name;
    sql_conn sql(ec, setup.db, setup.database, form);
    setup.db = nullptr;
    if (setup.badlen)
        sql.arm_badlen(setup.badlen_rows);
    sql.arm_drop_row(setup.drop_row);
    if (setup.badlen_blob)
        sql.arm_badlen_blob();
    sql.arm_tupid_row(setup.tupid_at, setup.tupid_row);
    sql.watch_urgent(setup.urgent_fd);
    sql.allow_read_ahead(!setup.stream_faults && !setup.badlen && !setup.badlen_blob && setup.splitfield_ms < 0 &&
                         setup.drop_row == 0 && setup.tupid_at == 0);
    session ss{s, cfg, lg, tag, wire_in(s), wire_out(), sql, setup, version};
    ss.objects.set_data_dir(setup.data_dir);
    ss.objects.set_write_xactstat(cfg.lo_write_xactstat);
    ss.objects.arm_bad_pieces(setup.lodata_pieces);
    ss.routines.attach(&ss.objects, &ss.sql);
    ss.objects.set_client_files([&ss](bool write, const std::string &name, std::string *data, int32_t *client_error) {
        // The replies gathered so far go out first.
        if (flush(ss) != 0)
            return file_outcome::broken;
        file_link link{ss.in, ss.out, [&ss] { return flush(ss) == 0; }, (ss.sql.form().caps & 0x2000) != 0};
        ss.note(std::string("large-object client file ") + (write ? "written" : "read"));
        return write ? write_client_file(link, name, *data, client_error)
                     : read_client_file(link, name, data, client_error);
    });
    for (;;) {
        int32_t code;
        if (!ss.in.short16(&code)) {
            ss.sql.put_run_end(ss.out);
            return ss.in.failed() ? session_end::io : session_end::eof;
        }
        if (setup.exit_on >= 0 && code == setup.exit_on && --setup.exit_at == 0) {
            // The request is not read: the server leaves as a server that went down would.
            ss.note("request " + std::to_string(code) + " answered with SQ_EXIT");
            ss.out.code(SQ_EXIT);
            flush(ss);
            return session_end::exit;
        }
        step st = dispatch(ss, code);
        if (st != step::go_on)
            ss.sql.put_run_end(ss.out);
        switch (st) {
        case step::go_on:
            continue;
        case step::exit:
            return session_end::exit;
        case step::io:
            return session_end::io;
        case step::eof:
            return ss.in.failed() ? session_end::io : session_end::eof;
        case step::malformed:
            // Whatever the batch had gathered goes first, then the error and the end.
            ss.out.code(SQ_ERR);
            ss.out.short16(sql_malformed);
            ss.out.short16(0);
            ss.out.short16(0);
            ss.out.counted("");
            ss.out.code(SQ_EXIT);
            return flush(ss) == 0 ? session_end::malformed : session_end::io;
        }
    }
}

} // namespace vs
