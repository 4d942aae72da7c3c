// SQ_EOT round trips on an established association through a one-module chain (the kit's
// test module: every buffer wrapped and unwrapped both ways) against the same association
// without a module.  Both sides run in this process over TCP loopback: a kit listener's
// thread answers each buffer with SQ_EOT.  After the runs the summary gives the module's
// time in units of the plain one's (wall clock; goal: within 1.3).
#include "tree_paths.h"
#include "asf_loopback_bench.h"
#include "bench_ratio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cfgreg.h"
#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asfc.h"
#include "net/asfc_records.h"
#include "net/sl_session.h"
#include "platform/registry.h"

namespace {

// Measures what a module in the communication chain adds to a small request and its reply. An
// endpoint pairs a listener, a thread that serves one association and the client side of that
// association; two global endpoints differ in the options of their registry entry and in the
// listen mode. start brings an endpoint up, round_trip is the timed exchange and stop takes it
// down in whatever state start left it. main prepares the configuration and registry directory
// first, because attaching and initialising come after the environment is set, and shuts the layer
// down after both endpoints have stopped.
std::string g_dir;

// Calls that have no association yet, such as listen, open and init, pass null here.
asf_callctl ctl_of(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

// The whole request is cleared before it is initialised, so fields a caller does not set are zero
// instead of stack contents.
asf_request req_for(int32_t service)
{
    asf_request r;
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

// Called twice for an endpoint: first with port 0, then with the port the listener was given.
bool write_entry(const char *name, int32_t port, const char *options)
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.host, sizeof e.host, "127.0.0.1");
    std::snprintf(e.service, sizeof e.service, "%d", port);
    std::snprintf(e.protocol, sizeof e.protocol, "vxsoctcp");
    std::snprintf(e.options, sizeof e.options, "%s", options);
    return VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e) == 0;
}

// A listener on an entry of its own and the thread that serves one association on it:
// every buffer received is answered with SQ_EOT.
struct endpoint {
    // Both stay null until their call has succeeded, and stop relies on that to decide what there
    // is to end.
    asf_assoc *listener = nullptr;
    asf_assoc *client = nullptr;
    std::thread server;
    // The listen and open requests get pointers to these arrays; as members they last as long as
    // the endpoint.
    uint8_t status[2] = {};
    uint8_t client_status[2] = {};
    bool ok = false;

    // The order matters: the listener must exist before its port is known, the entry must carry
    // that port before the client looks the name up, and the server thread must be running before
    // open, which needs its answer.
    bool start(const char *name, const char *options, int32_t mode)
    {
        // Port 0 lets the system choose a free port, so the two endpoints cannot collide with each
        // other or with another program.
        if (!write_entry(name, 0, options)) {
            std::fprintf(stderr, "cannot write the entry %s\n", name);
            return false;
        }
        std::string text = std::string("@") + name;
        asf_request r = req_for(ASF_LISTEN);
        r.u.listen.status = status;
        r.u.listen.mode = mode;
        r.u.listen.address = {3, text.data()};
        r.u.listen.count = -1;
        r.u.listen.word = -1;
        asf_callctl c = ctl_of(nullptr);
        if (ASF_Call(&c, &r) != 0) {
            std::fprintf(stderr, "listen %s: %d %d %s\n", name, c.asfcode, c.oserr, c.errstr);
            return false;
        }
        listener = r.u.listen.listener;
        if (!write_entry(name, sl_tool_bound_port(listener), options))
            return false;
        // The thread works on this object through the captured pointer, so the endpoint must stay
        // in place until stop has joined it.
        server = std::thread([this, mode] { serve(mode); });
        ok = open(text);
        return ok;
    }
    // Runs on the server thread: accepts one association, verifies it if the mode is not 0,
    // answers the connect request and then echoes an SQ_EOT for each buffer. A failure before the
    // loop ends the thread, and the client's open then has no server to complete it.
    void serve(int32_t mode)
    {
        asf_request a = req_for(ASF_ASSOCACCEPT);
        uint8_t st[2] = {};
        a.u.accept.status = st;
        asf_callctl c = ctl_of(listener);
        if (ASF_Call(&c, &a) != 0)
            return;
        asf_assoc *s = a.u.accept.assoc;
        // The verify step belongs to the endpoint with the module, the one started with a nonzero
        // mode, and comes before the response.
        if (mode != 0) {
            asf_request v = req_for(ASF_VERIFY);
            asf_callctl vc = ctl_of(s);
            if (ASF_Call(&vc, &v) != 0)
                return;
        }
        asf_conninfo *ci = asf_conninfo_new();
        std::strcpy(ci->service, "srvexec");
        asf_connitem *status_item = asf_connitem_new(ASFC_ITEM_STATUS);
        static_cast<asf_connstatus *>(status_item->ptr)->subkind = ASFC_STATUS_ERRORS;
        asf_request rp = req_for(ASF_ASSOCRESPOND);
        rp.u.respond.conninfo = ci;
        rp.u.respond.reply_status = status_item;
        asf_callctl rc = ctl_of(s);
        // The result is kept so that both structures are freed before it is tested, on success and
        // on failure.
        const int32_t answered = ASF_Call(&rc, &rp);
        asf_conninfo_free(ci);
        asf_connitem_free(status_item);
        if (answered != 0)
            return;
        // There is no stop flag: the loop ends when a call fails, which happens once the client
        // has aborted its association.
        for (;;) {
            asf_callctl x = ctl_of(s);
            asf_request rv = req_for(ASF_RECEIVE);
            if (ASF_Call(&x, &rv) != 0)
                break;
            asf_request g = req_for(ASF_GETBUFFER);
            if (ASF_Call(&x, &g) != 0)
                break;
            rscbufctl *b = g.u.getbuffer.buf;
            // The bytes 0 and 12 are the 16-bit word 12, high byte first, which is the SQ_EOT
            // message.
            b->p[0] = 0;
            b->p[1] = 12;
            b->size = 2;
            asf_request sd = req_for(ASF_SEND);
            sd.u.send.bufflag = -1;
            sd.u.send.buf = b;
            if (ASF_Call(&x, &sd) != 0)
                break;
        }
        asf_request ab = req_for(ASF_ASSOCABORT);
        asf_callctl ac = ctl_of(s);
        ASF_Call(&ac, &ab);
    }
    bool open(const std::string &text)
    {
        asf_conninfo *ci = asf_conninfo_new();
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        ci->cred.kind = 1;
        ci->cred.user = asfc_strdup("alice");
        ci->cred.password = asfc_strdup("bench-only");
        ci->proto.version = -1;
        ci->proto.revision = -1;
        asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
        static_cast<asf_connopts *>(item->ptr)->kind = 11;
        evlist *env = asfc_evlist_new(1);
        asf_request r = req_for(ASF_ASSOCOPEN);
        // The request takes a writable character pointer and text is const, hence the local copy,
        // which has to live until ASF_Call returns.
        std::string address = text;
        r.u.open.address = {3, address.data()};
        r.u.open.attempts = 1;
        r.u.open.status = client_status;
        r.u.open.conninfo = ci;
        r.u.open.env = env;
        r.u.open.connitem = item;
        asf_callctl c = ctl_of(nullptr);
        // This call sets a timeout of its own, while the others keep the -1 from ctl_of.
        c.timeout = 20000;
        const int32_t rc = ASF_Call(&c, &r);
        if (rc != 0)
            std::fprintf(stderr, "open %s: %d %d %s\n", text.c_str(), c.asfcode, c.oserr, c.errstr);
        // On failure client stays null, which tells stop that the server thread may still be
        // waiting in accept.
        client = rc == 0 ? r.u.open.assoc : nullptr;
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        asfc_evlist_free(env);
        return client != nullptr;
    }
    // Sends one SQ_EOT and waits for the reply. With the module in the chain the same calls also
    // cover wrapping and unwrapping, so the difference between the two benchmarks is the module's
    // cost.
    bool round_trip()
    {
        asf_callctl x = ctl_of(client);
        asf_request g = req_for(ASF_GETBUFFER);
        if (ASF_Call(&x, &g) != 0)
            return false;
        rscbufctl *b = g.u.getbuffer.buf;
        b->p[0] = 0;
        b->p[1] = 12;
        b->size = 2;
        asf_request s = req_for(ASF_SEND);
        s.u.send.bufflag = -1;
        s.u.send.buf = b;
        if (ASF_Call(&x, &s) != 0)
            return false;
        asf_request rv = req_for(ASF_RECEIVE);
        // The reply must be exactly two bytes long after any unwrapping; its content is not
        // compared.
        if (ASF_Call(&x, &rv) != 0 || rv.u.receive.buf == nullptr || rv.u.receive.buf->size != 2)
            return false;
        asf_request fr = req_for(ASF_FREEBUFFER);
        // The received buffer is given back on every pass, otherwise a long run would pile them
        // up.
        fr.u.freebuffer.buf = rv.u.receive.buf;
        ASF_Call(&x, &fr);
        return true;
    }
    // Ending the client makes the server's receive fail, which lets the thread finish and be
    // joined; the listener goes last. Each step tests its own handle, so this also works after a
    // start that failed early or was never made.
    void stop()
    {
        if (client != nullptr) {
            asf_request ab = req_for(ASF_ASSOCABORT);
            asf_callctl c = ctl_of(client);
            ASF_Call(&c, &ab);
        }
        // Without a client the server may still wait in accept: a bare connection wakes it,
        // and its association ends at the first read.
        if (client == nullptr && listener != nullptr && server.joinable())
            kit_bench::wake_accept(static_cast<uint16_t>(sl_tool_bound_port(listener)));
        // A std::thread destroyed while still joinable terminates the program, so the join must
        // not be skipped.
        if (server.joinable())
            server.join();
        if (listener != nullptr) {
            asf_request ab = req_for(ASF_ASSOCABORT);
            asf_callctl c = ctl_of(listener);
            ASF_Call(&c, &ab);
        }
    }
};

endpoint g_plain, g_modular;

void round_trips(benchmark::State &state, endpoint &e)
{
    // Checked before the timed loop, because round_trip would otherwise run on a null association.
    if (!e.ok) {
        state.SkipWithError("the association did not open");
        return;
    }
    // The association was opened in start, so connecting is not part of the measured time.
    for (auto _ : state)
        if (!e.round_trip()) {
            state.SkipWithError("a round trip failed");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}

void BM_eot_plain(benchmark::State &state) { round_trips(state, g_plain); }
void BM_eot_one_module(benchmark::State &state) { round_trips(state, g_modular); }
BENCHMARK(BM_eot_plain)->MinTime(0.5);
BENCHMARK(BM_eot_one_module)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/csm_chain_bench_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr)
        return 1;
    g_dir = tmpl;
    const std::string cfg = g_dir + "/concsm.cfg";
    // The name T is what the option csm=(T) of the second entry refers to. The temporary stream
    // closes the file at the end of this statement, before its mode is changed.
    std::ofstream(cfg) << "T(\"" << KITCSM_TEST_MODULE << "\", \"\", \"vouch=1\")\n";
    ::chmod(cfg.c_str(), 0600);
    ::setenv("VELMORTACONCSMCFG", cfg.c_str(), 1);
    ::setenv(PLAT_REGISTRY_DIR_ENV, (g_dir + "/registry").c_str(), 1);
    // The server names are read in the client locale of the build.
    ::setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    asf_callctl c = ctl_of(nullptr);
    asf_request init = req_for(ASF_INIT);
    init.u.init.flags = ASF_INIT_FULL;
    // Stays 1 unless both endpoints come up and the benchmarks run.
    int rc = 1;
    // The conditions stop at the first failure, so the modular endpoint may never be started; its
    // handles are then null and stop does nothing with them.
    if (ASF_Call(&c, &init) == 0 && g_plain.start("plain", "", 0) &&
        g_modular.start("modular", "csm=(T)", 0x1000000)) {
        // Here the module's time is on top: 25 microseconds with it and 20 without give 1.25,
        // inside the goal.
        rc = kit_bench::run_with_ratios(
            argc, argv,
            {"SQ_EOT round trip through one module / without a module (goal: at most 1.3):",
             {{"one-module chain vs none", "BM_eot_one_module", "BM_eot_plain"}},
             kit_bench::ratio_form::ours_over_peer, kit_bench::clock_kind::wall});
    } else {
        std::fprintf(stderr, "csm_chain_bench: the associations did not open\n");
    }
    // Both endpoints are stopped before ASF_SHUTDOWN, while their associations and listeners can
    // still be aborted through ASF_Call.
    g_plain.stop();
    g_modular.stop();
    asf_request down = req_for(ASF_SHUTDOWN);
    c = ctl_of(nullptr);
    if (ASF_Call(&c, &down) != 0)
        std::fprintf(stderr, "csm_chain_bench: shutdown: %d %d\n", c.asfcode, c.oserr);
    clientrt_dll_main(RT_PROCESS_DETACH);
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed leaves
    // the exit code as it is.
    std::filesystem::remove_all(g_dir, ec);
    return rc;
}
