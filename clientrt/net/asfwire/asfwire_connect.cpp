// asfwire connect and asfwire listen: one connect exchange over the network.  connect sends
// the bytes of a file as they stand, or builds the request from its field options through
// the connect layer and prints the decoded reply; listen accepts one request through the
// connect layer, prints it decoded and answers it (accepting, or refusing with an SQL
// error).  The password is read from a file, never printed, and wiped after use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include "asfwire.h"
#include "net/asf_assoc.h"
#include "net/asfc.h"
#include "net/asfc_state.h"
#include "net/sl_session.h"
#include "oslib/crt_vector.h"
#include "platform/sockets.h"

namespace {

// Runs one side of a connect exchange from the command line. parse sorts the arguments for both
// modes into one options value, and for connect the presence of field options decides between
// sending a file unchanged and building a request. The built request and the listening side create
// associations, drive them through the connect layer, print what the peer sent and release
// everything in one cleanup at the end. Exit statuses separate usage errors, failures and, for
// connect, a refusal by the peer.
constexpr int exit_usage = 2;
constexpr int exit_failed = 1;

// The pointers, those in rest included, refer to argv and are not owned. Null means the option was
// not given, which connect_fields keeps apart from an empty value.
struct options {
    const char *user = nullptr;
    const char *password_file = nullptr;
    const char *db = nullptr;
    const char *server = nullptr;
    std::vector<std::string> env;
    bool binary = false;
    bool refuse = false;
    int32_t refuse_code = 0;
    std::vector<const char *> rest;
    bool fields = false;   // any field option given
};

bool parse_number(const char *text, int32_t *out)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Refuses an empty text, trailing characters as in "12x", and values outside 16 signed bits.
    // The range test also catches numbers too large for long, which strtol returns as its limits.
    if (end == text || *end != '\0' || v < -32768 || v > 32767)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// 0, or the usage status with a message.
int parse(const char *mode, int argc, char **argv, bool listen, options *o)
{
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it. It runs only after the option's name has
        // matched, so no argument is lost on a failed comparison.
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (!listen && a == "--user" && (v = value()) != nullptr) {
            o->user = v;
        } else if (!listen && a == "--password-file" && (v = value()) != nullptr) {
            o->password_file = v;
        } else if (!listen && a == "--db" && (v = value()) != nullptr) {
            o->db = v;
        } else if (!listen && a == "--server" && (v = value()) != nullptr) {
            o->server = v;
        } else if (!listen && a == "--env" && (v = value()) != nullptr) {
            // The name must not be empty and '=' must be present; connect_fields relies on this
            // when it splits the text at the first '='.
            if (std::strchr(v, '=') == nullptr || v[0] == '=') {
                std::fprintf(stderr, "asfwire %s: --env needs NAME=VALUE: %s\n", mode, v);
                return asfwire_mode_usage(mode);
            }
            o->env.emplace_back(v);
        } else if (!listen && a == "--binary") {
            o->binary = true;
        } else if (listen && a == "--refuse" && (v = value()) != nullptr) {
            // Zero is not accepted, because asfwire_listen sends the SQL error 0 when it accepts.
            if (!parse_number(v, &o->refuse_code) || o->refuse_code == 0) {
                std::fprintf(stderr, "asfwire %s: not an SQL error number: %s\n", mode, v);
                return asfwire_mode_usage(mode);
            }
            // Reached by a known option without its value, since value() gave null, and by options
            // of the other mode. A lone "--" has size 2 and counts as a plain argument.
            o->refuse = true;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "asfwire %s: unknown option or missing value: %s\n", mode,
                         a.c_str());
            return asfwire_mode_usage(mode);
        } else {
            // argv[i] is kept and not a, which ends with this pass. The continue skips the line
            // that marks a field option as given.
            o->rest.push_back(argv[i]);
            continue;
        }
        o->fields = true;
    }
    return 0;
}

std::string hex(const char *data, int32_t n)
{
    std::string out;
    // Two digits and the NUL that snprintf writes.
    char two[3];
    for (int32_t i = 0; i < n; ++i) {
        // Without the cast a byte such as FF could be negative and print as eight digits.
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(data[i]));
        out += two;
    }
    return out;
}

// One byte of the header carries two values: the level in its low seven bits and the mux mark in
// SL_MUX_BIT. The value field is printed only for a reply.
void print_header(const sl_header &h, bool response)
{
    std::printf("type=%d\nlevel=%d\nmux=%d\n", h.type, h.byte3 & 0x7F,
                (h.byte3 & SL_MUX_BIT) != 0 ? 1 : 0);
    if (response)
        std::printf("sendbuf=%d\n", h.value);
}

// Each block starts zeroed, so no error code of an earlier call remains in it.
asf_callctl call_block(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

// Takes down whatever part of the association exists, from the connect layer down to the
// transport, and frees the association last because both steps still need it. Null is accepted.
void close_and_free(asf_assoc *a)
{
    if (a == nullptr)
        return;
    asf_callctl c = call_block(a);
    if (asfc_state_of(a) != nullptr)
        asfc_close(&c, 10, nullptr);
    asf_callctl d = call_block(a);
    // Asked again after the close above, so the transport is closed only if it is still attached.
    if (sl_transport_of(a) != nullptr)
        sl_drv_close(&d, 0);
    asf_assoc_free(a);
}

// "host|service|tcp" gives "tcp", and an address without '|' gives an empty text. The result
// points into the address and lives as long as it does.
const char *transport_of(const char *address)
{
    const char *bar = std::strrchr(address, '|');
    return bar != nullptr ? bar + 1 : "";
}

// The file's bytes sent as the connect request through the session layer.
int connect_raw(const char *address, const char *file)
{
    FILE *f = std::fopen(file, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "asfwire connect: cannot read %s\n", file);
        return exit_usage;
    }
    std::vector<char> request;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        request.insert(request.end(), chunk, chunk + n);
    std::fclose(f);
    sl_tool_packet out;
    int32_t rc = sl_tool_connect(address, request.data(), static_cast<int32_t>(request.size()),
                                 &out);
    // A refusal carries a reply as well, so it is printed like an acceptance and only the exit
    // status differs.
    if (rc == 0 || rc == ASF_REFUSED) {
        std::printf("type=%d\nlevel=%d\nmux=%d\nsendbuf=%d\nreply=%s\n", out.type, out.level,
                    out.mux, out.value, hex(out.payload.data, out.payload.length).c_str());
    } else {
        std::printf("error=%d\n", out.ctl.asfcode);
    }
    sl_tool_packet_free(&out);
    return rc == 0 ? 0 : rc == ASF_REFUSED ? ASF_REFUSED : exit_failed;
}

// The request built from the field options and sent through the connect layer.
int connect_fields(const char *address, const options &o)
{
    // Read before any association exists, so an unreadable file ends the run with nothing to undo.
    // Each return after this point must wipe it.
    std::string password;
    if (o.password_file != nullptr && !asfwire_read_password(o.password_file, &password)) {
        std::fprintf(stderr, "asfwire connect: cannot read the password file\n");
        return exit_usage;
    }
    asf_callctl ctl = call_block(nullptr);
    asfc_init(&ctl);
    asf_assoc *a = asf_assoc_new(&ctl, ASF_KIND_CLIENT, nullptr);
    if (a == nullptr) {
        asfwire_wipe(&password);
        std::printf("error=%d\n", ctl.asfcode);
        return exit_failed;
    }
    ctl.ascid = a;

    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    // One more than the options given, so the list has a size of at least 1 even without any
    // --env.
    evlist *env = asfc_evlist_new(static_cast<int32_t>(o.env.size()) + 1);
    int status = exit_failed;
    if (ci != nullptr && item != nullptr && env != nullptr) {
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 1;
        ci->proto.version = -1;
        ci->proto.revision = -1;
        static_cast<asf_connopts *>(item->ptr)->kind = 2;
        for (const std::string &e : o.env) {
            size_t eq = e.find('=');
            env->names[env->count] = asfc_strdup(e.substr(0, eq).c_str());
            env->values[env->count] = asfc_strdup(e.substr(eq + 1).c_str());
            ++env->count;
        }
        // The structure borrows ci, item and env, which are freed separately at the end; it also
        // receives the peer's answer in peer_conninfo and reply_connitem.
        asf_open_params open{};
        open.conninfo = ci;
        open.connitem = item;
        open.env = env;
        asfc_target t{};
        std::strcpy(t.family, "vx");
        // The copy is cut to leave the last byte alone, and t starts zeroed, so the name ends in a
        // NUL even when it is cut.
        std::strncpy(t.transport, transport_of(address), ASFC_NAME_SIZE - 1);
        t.server = o.server != nullptr ? o.server : "";
        t.database = o.db != nullptr ? o.db : "";
        t.address = address;
        t.login_kind = o.user != nullptr ? 1 : 0;
        t.user = o.user;
        // Points into the local string, which must therefore not change or be wiped until
        // asfc_connect returns. Without a password file it is null, not empty.
        t.password = o.password_file != nullptr ? password.c_str() : nullptr;
        t.form = o.binary ? ASFC_FORM_BINARY : 0;
        asf_clientinfo info{};
        info.words[1] = static_cast<int32_t>(crtv_getpid());
        asf_clientinfo received{};
        asf_clientinfo_defaults(&received);
        int32_t rc = asfc_connect(&ctl, &t, &open, &info, &received, nullptr);
        const asfc_state *st = asfc_state_of(a);
        // A refusing peer has sent a reply too, so its fields are printed before the error line.
        if (rc == 0 || ctl.asfcode == ASF_REFUSED) {
            if (const sl_session *s = sl_session_of(a); s != nullptr)
                print_header(s->peer, true);
            // The state after the call names the form of the reply: a first reply is "reply110", a
            // peer version below ASFC_OLD_REPLY_BELOW is "older", and the rest, including no state
            // at all, is "reply100".
            const char *form = st != nullptr && st->state == ASFC_ST_FIRST_REPLY ? "reply110"
                               : st != nullptr && st->peer_version < ASFC_OLD_REPLY_BELOW
                                   ? "older"
                                   : "reply100";
            asfwire_print_fields(form, open.peer_conninfo, open.reply_connitem, nullptr);
        }
        if (rc != 0)
            std::printf("error=%d\n", ctl.asfcode);
        status = rc == 0 ? 0 : ctl.asfcode == ASF_REFUSED ? ASF_REFUSED : exit_failed;
        asf_conninfo_free(open.peer_conninfo);
        asf_connitem_free(open.reply_connitem);
        asf_clientinfo_free(&received);
    } else {
        std::printf("error=%d\n", ASF_E_NOMEM);
    }
    asf_conninfo_free(ci);
    asf_connitem_free(item);
    asfc_evlist_free(env);
    asfwire_wipe(&password);
    // Comes last, as st and the session printed above belong to the association.
    close_and_free(a);
    return status;
}

} // namespace

int asfwire_connect(int argc, char **argv)
{
    options o;
    if (int rc = parse("connect", argc, argv, false, &o); rc != 0)
        return rc;
    // Two plain arguments without field options mean ADDRESS FILE. Given "--db shop" as well, the
    // same two fail the next test and end as a usage error.
    if (o.rest.size() == 2 && !o.fields)
        return connect_raw(o.rest[0], o.rest[1]);
    if (o.rest.size() != 1) {
        std::fprintf(stderr, "asfwire connect: ADDRESS FILE, or field options and ADDRESS\n");
        return asfwire_mode_usage("connect");
    }
    return connect_fields(o.rest[0], o);
}

int asfwire_listen(int argc, char **argv)
{
    options o;
    if (int rc = parse("listen", argc, argv, true, &o); rc != 0)
        return rc;
    if (o.rest.size() != 1) {
        std::fprintf(stderr, "asfwire listen: [--refuse NUMBER] ADDRESS\n");
        return asfwire_mode_usage("listen");
    }
    const char *address = o.rest[0];
    asf_callctl lc = call_block(nullptr);
    asfc_init(&lc);
    asf_assoc *l = asf_assoc_new(&lc, ASF_KIND_LISTENER, nullptr);
    asf_assoc *s = asf_assoc_new(&lc, ASF_KIND_SERVER, nullptr);
    // Stays at failure until the answer has been sent, so each break below leaves with status 1.
    // Refusing as asked counts as success and gives 0.
    int status = exit_failed;
    asfc_accept_params ap{};
    asf_clientinfo peer{};
    asf_clientinfo_defaults(&peer);
    asf_conninfo *server = asf_conninfo_new();
    asf_connitem *reply = asf_connitem_new(ASFC_ITEM_STATUS);
    // The loop body runs once; it lets every failure break to the one cleanup after it.
    do {
        if (l == nullptr || s == nullptr || server == nullptr || reply == nullptr) {
            std::printf("error=%d\n", ASF_E_NOMEM);
            break;
        }
        lc.ascid = l;
        asfc_listen_entry entry{};
        std::strcpy(entry.family, "vx");
        std::strncpy(entry.transport, transport_of(address), ASFC_NAME_SIZE - 1);
        entry.address = address;
        asf_listen_params lp{};
        lp.count = -1;
        lp.word = -1;
        if (asfc_listen(&lc, &entry, &lp) != 0) {
            std::printf("error=%d\n", lc.asfcode);
            break;
        }
        std::printf("port=%d\n", sl_tool_bound_port(l));
        // Flushed before the wait in asfc_accept, so that a script reading the output through a
        // pipe learns the port in time to connect.
        std::fflush(stdout);
        // The listener stays on l while the accepted connection is set up on s, which the header
        // and the answer below use.
        if (asfc_accept(&lc, s, &ap, &peer) != 0) {
            std::printf("error=%d\n", lc.asfcode);
            break;
        }
        if (const sl_session *ss = sl_session_of(s); ss != nullptr)
            print_header(ss->peer, false);
        asfwire_print_fields(ap.form == ASFC_FORM_TEXT ? "text" : "binary", ap.conninfo,
                             ap.connitem, ap.env);
        // The decoded request is out before the answer is sent, even if answering fails.
        std::fflush(stdout);

        // The answer carries back the service name the client asked for.
        std::memcpy(server->service, ap.conninfo->service, ASFC_SERVICE_SIZE);
        server->version = asfc_strdup("9.250");
        server->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        server->protocol = asfc_strdup("sqli");
        server->capability = 1;
        auto *st = static_cast<asf_connstatus *>(reply->ptr);
        st->subkind = ASFC_STATUS_ERRORS;
        // The refusal is stated twice, by the SQL error in the status item and by the response
        // code; both follow o.refuse and have to agree.
        st->sql_error = o.refuse ? o.refuse_code : 0;
        asfc_respond_params rp{};
        rp.code = o.refuse ? ASF_REFUSED : 0;
        rp.version = -1;
        rp.second = -1;
        rp.conninfo = server;
        rp.status = reply;
        asf_clientinfo mine{};
        mine.words[1] = static_cast<int32_t>(crtv_getpid());
        // A new block, because the answer goes out on the server association and lc is tied to the
        // listener.
        asf_callctl sc = call_block(s);
        if (asfc_respond(&sc, &rp, &mine) != 0) {
            std::printf("error=%d\n", sc.asfcode);
            break;
        }
        status = 0;
    } while (false);
    // ap was zeroed at the start, so these hold what the accept delivered, or null if the run
    // ended before it.
    asf_conninfo_free(ap.conninfo);
    asf_connitem_free(ap.connitem);
    asfc_evlist_free(ap.env);
    asf_clientinfo_free(&peer);
    asf_conninfo_free(server);
    asf_connitem_free(reply);
    close_and_free(s);
    close_and_free(l);
    return status;
}

// Appends to *out, so the caller passes an empty string. Stopping at '\r' as well gives the same
// password from files with either line ending, and an empty file succeeds with an empty password.
bool asfwire_read_password(const char *path, std::string *out)
{
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    // An int, because a char could not tell the byte FF from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n' && c != '\r')
        out->push_back(static_cast<char>(c));
    std::fclose(f);
    return true;
}

void asfwire_wipe(std::string *s)
{
    // Writing through a volatile pointer keeps the compiler from dropping the stores as dead,
    // since the text is not read again.
    volatile char *p = s->data();
    for (size_t i = 0; i < s->size(); ++i)
        p[i] = '\0';
    // Cleared only after the loop, which needs the old size to reach every byte.
    s->clear();
}
