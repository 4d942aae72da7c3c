// The module session of an association over a scripted session layer and scripted modules:
// an interrupted send resumed with the same buffer and refused with another, data the
// handshake left delivered without a read, ending and aborting a failed session, and the
// two-step states of the connection establishment with the final reply through the modules.
#include "asfc_fake_lower.h"
#include "csm_chain_fixture.h"

#include <deque>

namespace {

using asfc_fake::the;
using asfc_test::bytes;
using namespace csm_chain_test;

// The session layer below: sends are recorded (and cut off after `interrupt_after` bytes
// once), receives hand out queued chunks.
struct wire_t {
    // Bytes the session handed down, appended in order across calls; tests clear it to look at one
    // phase alone.
    std::string sent;
    // At -1 sends go through whole. A value of 0 or more cuts the next send to at most that many
    // bytes, and w_send then puts -1 back.
    int32_t interrupt_after = -1;
    // One entry answers one w_receive. An empty queue makes the receive fail, which tests use to
    // provoke a read error.
    std::deque<std::string> chunks;
    // Owns the bytes that view points into. The popped chunk has to outlive w_receive, so it stays
    // here until the next successful receive replaces it.
    std::string current;
    rscbufctl view{};
    // Counts the calls, failed ones included, so a test can tell whether data came from the wire
    // or from what the session already held.
    int32_t receives = 0;
};
wire_t wire;

// Stands in for the lower layer's send. A cut-off send reports ASF_TIMEDOUT and leaves the buffer
// describing the unsent rest, so that a repeated call can carry on from there.
int32_t w_send(asf_callctl *ctl, rscbufctl *buf)
{
    if (wire.interrupt_after >= 0) {
        const int32_t n = std::min(wire.interrupt_after, buf->size);
        wire.sent.append(buf->p, static_cast<size_t>(n));
        // Moving p and shrinking size is what makes resuming work. Of the 8 bytes "A[hello]" a cut
        // at 3 sends "A[h", and the repeat sends the 5 left, so sent ends as the whole text
        // without a repeated part.
        buf->p += n;
        buf->size -= n;
        // Without this reset the resumed send would be cut off as well.
        wire.interrupt_after = -1;
        ctl->asfcode = ASF_TIMEDOUT;
        return -1;
    }
    wire.sent.append(buf->p, static_cast<size_t>(buf->size));
    return 0;
}

int32_t w_receive(asf_callctl *ctl, rscbufctl **out)
{
    ++wire.receives;
    if (wire.chunks.empty()) {
        ctl->asfcode = -25582;
        return -1;
    }
    wire.current = wire.chunks.front();
    wire.chunks.pop_front();
    // Cleared first so that no field of the previous chunk's view carries over.
    wire.view = rscbufctl{};
    wire.view.p = wire.current.data();
    wire.view.size = static_cast<int32_t>(wire.current.size());
    *out = &wire.view;
    return 0;
}

// Puts the framing of the scripted module around raw bytes, so a queued chunk looks like data its
// peer module had wrapped.
std::string wrapped(const std::string &tag, const bytes &b)
{
    return tag + "[" + std::string(b.begin(), b.end()) + "]";
}

// Fixture for sessions over the scripted wire. SetUp installs the lower table and a send buffer,
// in_state makes an association without a real connect, begin starts the module session on it, and
// TearDown undoes all of this for the associations recorded in made.
class CsmSession : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        asf_callctl c{};
        ASSERT_EQ(asfc_init(&c), 0);
        // Starts from the fake layer's table and replaces just send and receive; the other
        // operations stay those of the fake.
        table = asfc_fake::table;
        table.send = w_send;
        table.receive = w_receive;
        asfc_lower_set(&table);
        // The script and the wire are globals, so what an earlier test left in them has to go.
        the = asfc_fake::script{};
        wire = wire_t{};
        // p starts SL_HEADER_SIZE bytes into the area, which leaves room for a header in front of
        // the payload. p_offset records that distance, and size is what remains behind it.
        send_buf.p = send_area + SL_HEADER_SIZE;
        send_buf.buff = send_area;
        send_buf.lbuff = sizeof send_area;
        send_buf.p_offset = SL_HEADER_SIZE;
        send_buf.size = sizeof send_area - SL_HEADER_SIZE;
    }
    void TearDown() override
    {
        // The order matters: the session is aborted while its association still exists, and the
        // lower table is taken away only after the loop.
        for (asf_assoc *a : made) {
            asf_callctl c = ctl(a);
            asfcsm_abort(&c);
            // The send slot holds send_buf, a member of this fixture and not a heap object, so the
            // slots are emptied before the association is freed.
            for (rscbufctl *&b : a->bufs)
                b = nullptr;
            asf_assoc_free(a);
        }
        csm_session_modules_set(nullptr);
        asfc_lower_set(nullptr);
        the = asfc_fake::script{};
        asf_conn_layout_set(0, 0, 0);
        rt_test::Runtime::TearDown();
    }
    // A fresh block starts with asfcode 0, so a code read from it later was set by a call made
    // with it.
    static asf_callctl ctl(asf_assoc *a)
    {
        asf_callctl c{};
        c.flags = ASF_CALL_SYNC;
        c.timeout = -1;
        c.ascid = a;
        return c;
    }
    // Makes a client association and writes the state and the negotiated values straight into it,
    // in place of a connect exchange. The server rows of the two-step test use the same kind of
    // association and differ just in the state number.
    asf_assoc *in_state(int32_t state)
    {
        asf_callctl c{};
        asf_assoc *a = asf_assoc_new(&c, ASF_KIND_CLIENT, nullptr);
        EXPECT_NE(a, nullptr);
        // Recorded before the checks that follow, so TearDown frees it even if one of them fails.
        made.push_back(a);
        c = ctl(a);
        EXPECT_EQ(asf_assoc_conn_init(&c, 1, "vx", "soctcp"), 0);
        asfc_state *st = asfc_state_of(a);
        st->state = state;
        st->peer_version = 61;
        st->option_kind = 2;
        std::strcpy(st->proto.family, "vx");
        std::strcpy(st->proto.transport, "soctcp");
        st->proto.version = 61;
        st->proto.revision = 1;
        // Lent by the fixture; the two-step test checks that the same pointer is back in the slot
        // after a response.
        a->bufs[ASF_SLOT_SEND] = &send_buf;
        return a;
    }
    // Starts the client session of a with module A's script.
    int32_t begin(asf_assoc *a, asf_callctl *c, const char *text = "A")
    {
        *c = ctl(a);
        asf_credential cred{};
        return asfcsm_begin_client(c, &cred, nullptr, nullptr, nullptr, nullptr, nullptr, "srv",
                                   nullptr, nullptr, text, 0, nullptr);
    }
    // Builds the bytes of a server's reply with the library's own writer, so the client side
    // parses real output and not a hand-made copy.
    static bytes reply(int32_t marker, int32_t refused, int32_t sql_error)
    {
        asf_callctl c{};
        asf_conninfo *ci = asf_conninfo_new();
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.40");
        ci->stamp = asfc_strdup("stubsrv-0.1");
        ci->protocol = asfc_strdup("sqli");
        asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
        auto *s = static_cast<asf_connstatus *>(status->ptr);
        s->subkind = ASFC_STATUS_ERRORS;
        s->sql_error = sql_error;
        asf_clientinfo info{};
        bytes out(ASFC_REQUEST_MAX);
        rscbufctl buf{};
        buf.p = reinterpret_cast<char *>(out.data());
        // size goes in as the room available and comes back as the length written; out is then cut
        // to that length.
        buf.size = ASFC_REQUEST_MAX;
        EXPECT_EQ(asfc_reply_write(&c, marker, refused, 61, 2, 61, ci, status, nullptr, &info, &buf), 0);
        out.resize(static_cast<size_t>(buf.size));
        asf_conninfo_free(ci);
        asf_connitem_free(status);
        return out;
    }

    asfc_lower table{};
    char send_area[4096] = {};
    rscbufctl send_buf{};
    std::vector<asf_assoc *> made;
};

TEST_F(CsmSession, InterruptedSendResumesOnlyWithTheSameBuffer)
{
    fake_module a{"A", {{3, "a1"}, {1, ""}}};
    modules mods("A(\"/x/a.so\")", {{"A", &a}});
    csm_session_modules_set(mods.list());
    asf_assoc *as = in_state(20);
    wire.chunks = {"A1"};
    asf_callctl c;
    ASSERT_EQ(begin(as, &c), 0) << c.asfcode << " " << c.errstr;
    EXPECT_EQ(wire.sent, "a1");
    EXPECT_EQ(asfcsm_active(&c), 1);
    EXPECT_EQ(asfcsm_wraps_send(&c), 1);
    EXPECT_EQ(asfcsm_wraps_receive(&c), 1);
    // A session exists already.
    asf_callctl again;
    EXPECT_EQ(begin(as, &again), -1);
    EXPECT_EQ(again.asfcode, CSM_E_HAVE_SESSION);

    std::string hello = "hello";
    rscbufctl buf{};
    buf.p = hello.data();
    buf.size = 5;
    // Drops the handshake token "a1", so what follows in sent is data alone.
    wire.sent.clear();
    wire.interrupt_after = 3;
    c = ctl(as);
    EXPECT_EQ(asfcsm_send(&c, &buf), -1);
    EXPECT_EQ(c.asfcode, ASF_TIMEDOUT);
    EXPECT_EQ(wire.sent, "A[h");
    // A new control block with the same buffer resumes the send: what has to match is the buffer,
    // not the control block.
    c = ctl(as);
    ASSERT_EQ(asfcsm_send(&c, &buf), 0) << c.asfcode;
    EXPECT_EQ(wire.sent, "A[hello]");

    // Interrupted again, then repeated with another buffer: refused, the session failed.
    wire.interrupt_after = 2;
    c = ctl(as);
    EXPECT_EQ(asfcsm_send(&c, &buf), -1);
    // The same five characters in a different buffer, which shows that the refusal goes by the
    // buffer's identity and not by its content.
    std::string other = "hello";
    rscbufctl buf2{};
    buf2.p = other.data();
    buf2.size = 5;
    c = ctl(as);
    EXPECT_EQ(asfcsm_send(&c, &buf2), -1);
    EXPECT_EQ(c.asfcode, CSM_E_OTHER_BUFFER);
    EXPECT_EQ(asfcsm_of(&c)->state, CSM_SS_FAILED);
    // Once the session has failed, even the buffer that was first interrupted is refused, now for
    // the state.
    c = ctl(as);
    EXPECT_EQ(asfcsm_send(&c, &buf), -1);
    EXPECT_EQ(c.asfcode, CSM_E_SESSION_STATE);
    // A failed session does not end in order; its abort succeeds and removes it.
    c = ctl(as);
    EXPECT_EQ(asfcsm_end(&c), -1);
    EXPECT_EQ(c.asfcode, CSM_E_SESSION_STATE);
    c = ctl(as);
    EXPECT_EQ(asfcsm_abort(&c), 0);
    EXPECT_EQ(asfcsm_active(&c), 0);
    EXPECT_EQ(a.frees, 1);
    EXPECT_EQ(a.made, a.freed);
    // With the session removed the code changes from CSM_E_SESSION_STATE to CSM_E_NO_SESSION.
    c = ctl(as);
    EXPECT_EQ(asfcsm_send(&c, &buf), -1);
    EXPECT_EQ(c.asfcode, CSM_E_NO_SESSION);
}

TEST_F(CsmSession, DataTheHandshakeLeftComesWithoutARead)
{
    fake_module a{"A", {{3, "a1"}, {2, ""}}};
    // Already wrapped data the module holds when the handshake is done, as if it had arrived
    // together with the last token.
    a.pending = "A[early]";
    modules mods("A(\"/x/a.so\")", {{"A", &a}});
    csm_session_modules_set(mods.list());
    asf_assoc *as = in_state(20);
    // The handshake consumes "A1"; "A[late]" stays queued for the second receive.
    wire.chunks = {"A1", "A[late]"};
    asf_callctl c;
    ASSERT_EQ(begin(as, &c), 0) << c.asfcode;
    EXPECT_EQ(wire.receives, 1);
    rscbufctl *got = nullptr;
    c = ctl(as);
    ASSERT_EQ(asfcsm_receive(&c, &got), 0) << c.asfcode;
    EXPECT_EQ(std::string(got->p, static_cast<size_t>(got->size)), "early");
    // Still 1, so "early" came out of the leftover and the wire was not asked.
    EXPECT_EQ(wire.receives, 1);
    c = ctl(as);
    ASSERT_EQ(asfcsm_receive(&c, &got), 0) << c.asfcode;
    EXPECT_EQ(std::string(got->p, static_cast<size_t>(got->size)), "late");
    EXPECT_EQ(wire.receives, 2);
    // A read that fails leaves the session usable; ending it runs each delete once.
    c = ctl(as);
    // The queue is empty by now, so w_receive fails; the orderly end below still has to succeed.
    EXPECT_EQ(asfcsm_receive(&c, &got), -1);
    c = ctl(as);
    EXPECT_EQ(asfcsm_end(&c), 0) << c.asfcode;
    EXPECT_EQ(a.deletes, 1);
    EXPECT_EQ(a.made, a.freed);
    EXPECT_EQ(asfcsm_active(&c), 0);
}

TEST_F(CsmSession, BeginChecksItsArguments)
{
    asf_assoc *as = in_state(11);
    asf_credential cred{};
    // The first three rows leave out one argument. The last is complete, but no module list was
    // set. The earlier rows lack the list too and yet report their own codes, so the arguments are
    // checked before the list.
    struct row {
        const char *what;
        asf_assoc *assoc;
        const asf_credential *cred;
        const char *text;
        int32_t code;
    } rows[] = {
        {"no association", nullptr, &cred, "A", ASF_E_NOASSOC},
        {"no credential", as, nullptr, "A", ASF_E_BADARG},
        {"no module text", as, &cred, nullptr, CSM_E_NOTEXT},
        {"no module list", as, &cred, "A", CSM_E_NOLIST},
    };
    for (const row &r : rows) {
        asf_callctl c = ctl(r.assoc);
        EXPECT_EQ(asfcsm_begin_client(&c, r.cred, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, r.text, 0, nullptr),
                  -1)
            << r.what;
        EXPECT_EQ(c.asfcode, r.code) << r.what;
        EXPECT_EQ(asfcsm_active(&c), 0) << r.what;
    }
    asf_callctl c = ctl(as);
    rscbufctl *got = nullptr;
    EXPECT_EQ(asfcsm_receive(&c, &got), -1);
    EXPECT_EQ(c.asfcode, CSM_E_NO_SESSION);
    // No session exists here either, yet the code is ASF_E_BADARG: the missing out pointer is
    // noticed first.
    EXPECT_EQ(asfcsm_receive(&c, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);
    EXPECT_EQ(asfcsm_end(&c), -1);
    EXPECT_EQ(c.asfcode, CSM_E_NO_SESSION);
    // Abort succeeds without a session where end fails. TearDown relies on this, since it also
    // aborts associations whose session is already gone.
    EXPECT_EQ(asfcsm_abort(&c), 0);
}

// The two-step open with the modules: the client's final reply and the server's final
// response travel through the session, and the states follow.
TEST_F(CsmSession, TwoStepStatesThroughTheModules)
{
    // Client rows run asfc_connect_finish, server rows asfc_respond. Sending a refusal is itself a
    // success, so the last row expects rc 0 together with state 100. In the third row the state is
    // not 11, so the call fails and the state stays 20.
    struct row {
        const char *what;
        bool client;
        int32_t start;
        int32_t refused;   // the final reply's word, or the response's refusal
        int32_t rc, asfcode, oserr, state;
    } rows[] = {
        {"client: accepted by 111", true, 11, 0, 0, 0, 0, 20},
        {"client: refused by 111", true, 11, 1, -1, ASF_REFUSED, -951, 100},
        {"client: not in state 11", true, 20, 0, -1, ASF_E_NOASSOC, 0, 20},
        {"server: final response", false, 15, 0, 0, 0, 0, 20},
        {"server: final refusal", false, 15, 1, 0, 0, 0, 100},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A module and list made anew for each row, so the made and freed counts start from
        // nothing.
        fake_module a{"A", {{3, "a1"}, {1, ""}}};
        modules mods("A(\"/x/a.so\")", {{"A", &a}});
        csm_session_modules_set(mods.list());
        asf_assoc *as = in_state(r.start);
        wire = wire_t{};
        wire.chunks = {"A1"};
        asf_callctl c;
        ASSERT_EQ(begin(as, &c), 0) << c.asfcode;
        wire.sent.clear();
        if (r.client) {
            // The -951 written into the reply's status is what the refused row expects back in
            // c.oserr.
            wire.chunks = {wrapped("A", reply(ASFC_MARK_FINAL, r.refused, r.refused != 0 ? -951 : 0))};
            asfc_test::request req;
            asf_connitem *status = nullptr;
            evlist *env = nullptr;
            c = ctl(as);
            EXPECT_EQ(asfc_connect_finish(&c, &status, &env, nullptr, &req.open), r.rc);
            EXPECT_EQ(c.asfcode, r.asfcode);
            EXPECT_EQ(c.oserr, r.oserr);
            asf_connitem_free(status);
            asfc_evlist_free(env);
            asf_conninfo_free(req.open.peer_conninfo);
            req.open.peer_conninfo = nullptr;
        } else {
            asf_conninfo *ci = asf_conninfo_new();
            asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
            static_cast<asf_connstatus *>(status->ptr)->subkind = ASFC_STATUS_ERRORS;
            asfc_respond_params p{r.refused != 0 ? ASF_REFUSED : 0, -1, -1, ci, status, nullptr};
            c = ctl(as);
            EXPECT_EQ(asfc_respond(&c, &p, nullptr), r.rc) << c.asfcode;
            // The response went out wrapped, and the send buffer is back in its slot.
            ASSERT_GE(wire.sent.size(), 6u);
            // After "A[" come two-byte values, high byte first: the marker in bytes 2 and 3, the
            // refusal word in 4 and 5. Their low bytes are compared, which is why at least 6 bytes
            // are demanded above.
            EXPECT_EQ(wire.sent.substr(0, 2), "A[");
            EXPECT_EQ(static_cast<unsigned char>(wire.sent[3]), ASFC_MARK_FINAL);
            EXPECT_EQ(wire.sent[5], r.refused);
            EXPECT_EQ(as->bufs[ASF_SLOT_SEND], &send_buf);
            asf_conninfo_free(ci);
            asf_connitem_free(status);
        }
        EXPECT_EQ(asfc_state_of(as)->state, r.state);
        c = ctl(as);
        // The module and its list are locals of this loop body, so the session has to be gone
        // before the row ends, and the two counts can be compared only after that.
        asfcsm_abort(&c);
        EXPECT_EQ(a.made, a.freed);
    }
}

} // namespace
