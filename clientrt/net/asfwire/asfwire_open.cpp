// asfwire open: an association opened through ASF_Call with the open parameters a CONNECT
// hands down, to a directory entry or the default server; each --send buffer is sent and
// the buffer received for it printed in hex; then the association is released.  Settings
// given with --set go into the program's own record first, as a program would put them.
// The password comes from a file, is never printed and is wiped after use.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asfwire.h"
#include "net/asf.h"
#include "net/asfc.h"
#include "net/asfc_records.h"
#include "net/sl_session.h"
#include "oslib/crt_vector.h"
#include "platform/hex_digit.h"
#include "vlmenv.h"

namespace {

// Exit status when the password file cannot be read; the runtime has not been initialised at that
// point.
constexpr int exit_usage = 2;

// The pointers refer to argv and stay valid for the whole run. A null name selects the default
// server, and a null user or password file leaves that part of the login unset.
struct options {
    const char *name = nullptr;
    const char *user = nullptr;
    const char *password_file = nullptr;
    const char *db = nullptr;
    std::vector<std::string> sets;
    std::vector<std::string> sends;   // the bytes of each buffer
    int sessions = 1;                 // associations opened to the entry, on this thread
};

// Takes two digits per byte, so "4A6F" gives the bytes 4A and 6F and "4A0" is refused for its odd
// length. An empty text succeeds with no bytes. After a failure out may hold the bytes converted
// so far, so the caller must discard it.
bool from_hex(const char *text, std::string *out)
{
    size_t n = std::strlen(text);
    if (n % 2 != 0)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        int hi = plat_hex_value(text[i]), lo = plat_hex_value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

std::string to_hex(const char *data, int32_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<size_t>(n) * 2);
    for (int32_t i = 0; i < n; ++i) {
        // The unsigned type keeps the shift below from producing a negative index: byte 0xE9 gives
        // digits 14 and 9, printed as E9.
        auto b = static_cast<unsigned char>(data[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// Returns 0 when o is filled, or the result of the usage message, which the caller passes on as
// the exit status. A repeated --set or --send adds to its list; the other options keep the last
// value given.
int parse(int argc, char **argv, options *o)
{
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // The value is looked up before the option is known, and its absence is refused once for
        // all options that need one. Each branch below then has to step i over the value, or it
        // would be parsed again as an argument.
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if ((a == "--user" || a == "--password-file" || a == "--db" || a == "--set" ||
             a == "--send" || a == "--sessions") &&
            v == nullptr) {
            std::fprintf(stderr, "asfwire open: %s needs a value\n", a.c_str());
            return asfwire_mode_usage("open");
        }
        if (a == "--user") {
            o->user = argv[++i];
        } else if (a == "--password-file") {
            o->password_file = argv[++i];
        } else if (a == "--db") {
            o->db = argv[++i];
        } else if (a == "--set") {
            ++i;
            // The name before the sign must not be empty, but the value may be: "NAME=" is
            // accepted and "=X" is not.
            if (std::strchr(v, '=') == nullptr || v[0] == '=') {
                std::fprintf(stderr, "asfwire open: --set needs NAME=VALUE: %s\n", v);
                return asfwire_mode_usage("open");
            }
            o->sets.emplace_back(v);
        } else if (a == "--sessions") {
            ++i;
            char *end = nullptr;
            long n = std::strtol(v, &end, 10);
            // The end pointer catches an empty value and trailing characters such as "5x"; a
            // number too large for long is clamped by strtol and fails the upper limit.
            if (end == v || *end != '\0' || n < 1 || n > 200) {
                std::fprintf(stderr, "asfwire open: --sessions needs a number from 1 to 200: %s\n", v);
                return asfwire_mode_usage("open");
            }
            o->sessions = static_cast<int>(n);
        } else if (a == "--send") {
            ++i;
            std::string bytes;
            if (!from_hex(v, &bytes)) {
                std::fprintf(stderr, "asfwire open: not hexadecimal bytes: %s\n", v);
                return asfwire_mode_usage("open");
            }
            o->sends.push_back(bytes);
        } else if (a.compare(0, 2, "--") == 0 || o->name != nullptr) {
            // Reached by an unknown -- option and by a second plain word, since only one entry
            // name is taken.
            std::fprintf(stderr, "asfwire open: unexpected argument: %s\n", a.c_str());
            return asfwire_mode_usage("open");
        } else {
            o->name = argv[i];
        }
    }
    return 0;
}

// Builds a control block for a synchronous call on association a, or on none when a is null, as
// for init, open and shutdown. Apart from the open, calls use the default timeout of -1.
asf_callctl call_block(asf_assoc *a, int32_t timeout = -1)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = timeout;
    c.ascid = a;
    return c;
}

asf_request request(int32_t service)
{
    asf_request r;
    // The whole record is zeroed before the service's own initialisation, so callers set only the
    // union fields they need.
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

// The failure of a call: its codes and text, and the exit status (the code's low byte, so
// that a refusal exits with 7).
int report(const char *what, const asf_callctl &c)
{
    std::printf("failed=%s\nasfcode=%d\noserr=%d\nerrstr=%s\n", what, c.asfcode, c.oserr,
                c.errstr);
    // A nonzero code whose low byte is zero, such as 256, would look like success to the shell, so
    // it becomes 1.
    int status = c.asfcode & 0xFF;
    return status != 0 ? status : 1;
}

// The number a setting holds, as the runtime reads it: 0 when unset.
int32_t setting(const char *name)
{
    const char *v = vlm_getenv(name);
    return v != nullptr ? crtv_atoi(v) : 0;
}

} // namespace

int asfwire_open(int argc, char **argv)
{
    options o;
    if (int rc = parse(argc, argv, &o); rc != 0)
        return rc;
    std::string password;
    if (o.password_file != nullptr && !asfwire_read_password(o.password_file, &password)) {
        std::fprintf(stderr, "asfwire open: cannot read the password file\n");
        return exit_usage;
    }
    // The settings must be in place before ASF_INIT and before setting() reads the retry and
    // timeout values below.
    for (const std::string &s : o.sets)
        vlm_putenv(s.c_str());

    asf_callctl init = call_block(nullptr);
    asf_request ir = request(ASF_INIT);
    ir.u.init.flags = 0x11;
    ir.u.init.config = 0;
    // Nothing has been allocated or opened yet, so a failure here only wipes the password and
    // leaves without the cleanup at the end.
    if (ASF_Call(&init, &ir) != 0) {
        asfwire_wipe(&password);
        return report("init", init);
    }

    // The open parameters of a CONNECT: the entry's server text (or the default server),
    // option kind 11, the SQL service and the user's login.
    std::string text;
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    evlist *env = asfc_evlist_new(1);
    int status = 1;
    std::vector<asf_assoc *> opened;
    // Two status bytes for each association, sized in full before the first open. Growing the
    // vector later could move the bytes that earlier requests were given pointers to.
    std::vector<uint8_t> assoc_status(static_cast<size_t>(o.sessions) * 2);
    // Runs once; a break leaves for the shared cleanup below. The status is still 1 until the
    // records are filled, so a failed allocation ends with 1.
    do {
        if (ci == nullptr || item == nullptr || env == nullptr) {
            std::printf("failed=memory\n");
            break;
        }
        // The service is copied into storage inside the record, while the texts after it are
        // separate duplicates, so the record does not depend on argv or on the local password
        // string.
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 311;
        ci->cred.kind = o.user != nullptr ? 1 : 0;
        ci->cred.user = o.user != nullptr ? asfc_strdup(o.user) : nullptr;
        // Depends on the file option, not on the contents, so an empty password file gives an
        // empty password rather than none.
        ci->cred.password = o.password_file != nullptr ? asfc_strdup(password.c_str()) : nullptr;
        ci->proto.version = -1;
        ci->proto.revision = -1;
        auto *opts = static_cast<asf_connopts *>(item->ptr);
        opts->kind = 11;
        opts->flags = 0x3;
        if (o.name != nullptr)
            opts->server = asfc_strdup(o.name);
        if (o.db != nullptr)
            opts->primary = asfc_strdup(o.db);

        // Every association is opened before any buffer goes out, as a program that keeps
        // several connections to one server does.
        status = 0;
        // All the opens share the same ci, env and item, so these must stay allocated until the
        // loop is done. The first failure ends the loop through the status.
        for (int k = 0; k < o.sessions && status == 0; ++k) {
            asf_request r = request(ASF_ASSOCOPEN);
            if (o.name != nullptr) {
                // Database and entry are joined as "stores@main", or "@main" when no database was
                // given. The request holds a pointer into text, which is therefore declared
                // outside the loop and not changed until the next open.
                text = std::string(o.db != nullptr ? o.db : "") + "@" + o.name;
                r.u.open.address = {3, text.data()};
            } else {
                r.u.open.address = {7, nullptr};
            }
            int32_t attempts = setting("VELMORTACONRETRY");
            // An unset, zero or negative retry setting still gives one attempt.
            r.u.open.attempts = attempts > 0 ? attempts : 1;
            r.u.open.status = &assoc_status[static_cast<size_t>(k) * 2];
            r.u.open.conninfo = ci;
            r.u.open.env = env;
            r.u.open.connitem = item;
            int32_t seconds = setting("VELMORTACONTIME");
            // Multiplied in 64 bits so that the range can be checked before narrowing. 30 seconds
            // becomes 30000; zero, a negative number, or 2147484 seconds, whose 2147484000 ms
            // exceed INT32_MAX, becomes -1, the same value that the other calls use.
            int64_t ms = int64_t{seconds} * 1000;
            asf_callctl c = call_block(nullptr, seconds == 0 || ms < -1 || ms > INT32_MAX
                                                    ? -1
                                                    : static_cast<int32_t>(ms));
            if (ASF_Call(&c, &r) != 0) {
                status = report("open", c);
                // A refusal comes with a reply, whose SQL error is printed before the association
                // is aborted. The abort has to happen here because a refused association is never
                // added to opened, so the release loop would not reach it.
                if (c.asfcode == ASF_REFUSED) {
                    if (const asf_connitem *st = r.u.open.reply_connitem;
                        st != nullptr && st->kind == ASFC_ITEM_STATUS && st->ptr != nullptr)
                        std::printf("sql_error=%d\n",
                                    static_cast<const asf_connstatus *>(st->ptr)->sql_error);
                    asf_callctl ac = call_block(r.u.open.assoc);
                    asf_request ab = request(ASF_ASSOCABORT);
                    ASF_Call(&ac, &ab);
                }
                break;
            }
            // Added as soon as the open succeeds, so that a later failure in this or the next loop
            // still leads to its release.
            opened.push_back(r.u.open.assoc);
            if (o.sessions > 1) {
                // Which physical connection the session travels on: its slot, and the local
                // port of the transport it shares.
                const sl_session *ss = sl_session_of(r.u.open.assoc);
                std::printf("session=%d\nslot=%d\nport=%d\n", k, ss != nullptr ? ss->slot : -1,
                            sl_tool_bound_port(r.u.open.assoc));
            }
            if (r.u.open.peer_conninfo != nullptr)
                std::printf("capability=%d\n", r.u.open.peer_conninfo->capability);
        }
        // Skipped altogether when one of the opens failed. The buffers go to one association after
        // another, and each buffer is answered before the next is sent. A break below leaves only
        // the inner loop; the nonzero status then stops this one.
        for (size_t k = 0; k < opened.size() && status == 0; ++k) {
            if (o.sessions > 1)
                std::printf("session=%zu\n", k);
            for (const std::string &data : o.sends) {
                asf_callctl x = call_block(opened[k]);
                asf_request g = request(ASF_GETBUFFER);
                if (ASF_Call(&x, &g) != 0) {
                    status = report("getbuffer", x);
                    break;
                }
                rscbufctl *b = g.u.getbuffer.buf;
                // On arrival size tells how much room the buffer has, so data that does not fit is
                // refused before the copy. After the copy the same field is set to the number of
                // bytes to send.
                if (static_cast<size_t>(b->size) < data.size()) {
                    std::printf("failed=send\nasfcode=%d\n", ASF_E_BADARG);
                    status = 1;
                    break;
                }
                std::memcpy(b->p, data.data(), data.size());
                b->size = static_cast<int32_t>(data.size());
                asf_request sd = request(ASF_SEND);
                sd.u.send.bufflag = -1;
                sd.u.send.buf = b;
                if (ASF_Call(&x, &sd) != 0) {
                    status = report("send", x);
                    break;
                }
                asf_request rv = request(ASF_RECEIVE);
                if (ASF_Call(&x, &rv) != 0) {
                    status = report("receive", x);
                    break;
                }
                std::printf("received=%s\n",
                            to_hex(rv.u.receive.buf->p, rv.u.receive.buf->size).c_str());
                // The received buffer belongs to the runtime and is handed back only after its
                // bytes have been printed. The result is not checked, so it does not affect the
                // exit status.
                asf_request fr = request(ASF_FREEBUFFER);
                fr.u.freebuffer.buf = rv.u.receive.buf;
                ASF_Call(&x, &fr);
            }
        }
    } while (false);
    // Runs after failures as well, for each association that was opened. One that cannot be
    // released in the orderly way is aborted instead.
    for (asf_assoc *a : opened) {
        asf_callctl rc = call_block(a);
        asf_request rl = request(ASF_ASSOCRELEASE);
        if (ASF_Call(&rc, &rl) != 0) {
            // Only the first failure is reported and sets the exit status, so a release that fails
            // after an earlier error does not hide that error.
            if (status == 0)
                status = report("release", rc);
            asf_callctl ac = call_block(a);
            asf_request ab = request(ASF_ASSOCABORT);
            ASF_Call(&ac, &ab);
        }
    }

    // Freed only now because every open request pointed to these records. They may be null here if
    // the allocation check failed.
    asf_conninfo_free(ci);
    asf_connitem_free(item);
    asfc_evlist_free(env);
    asfwire_wipe(&password);
    // Shutdown pairs with the successful ASF_INIT and comes last, after the associations have been
    // released or aborted.
    asf_callctl sc = call_block(nullptr);
    asf_request sr = request(ASF_SHUTDOWN);
    ASF_Call(&sc, &sr);
    std::fflush(stdout);
    return status;
}
