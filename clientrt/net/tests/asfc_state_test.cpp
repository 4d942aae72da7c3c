// The connection establishment over a scripted session layer: both sides' states as one
// table, the client's request bytes against the hand-written fixtures, the replies of every
// kind, the listener's responses, the direct family, the hand-over, and the exchange buffer
// wiped before it is freed.
#include "asfc_fake_lower.h"

#include <algorithm>

namespace {

using asfc_fake::the;
using asfc_test::bytes;
using asfc_test::load_fixture;

// The exchange buffer and whether it was all zero when it was freed.
const void *watched = nullptr;
// The number of bytes checking_free looks at. It fits the client's exchange buffer; the listener
// part of the wipe test sets it to the length of the accepted request and puts it back afterwards.
size_t watched_size = ASFC_EXCHANGE_SIZE;
bool watched_freed = false;
bool watched_zero = false;

// Stands in for the runtime's free while the wipe test runs. The content is checked before the
// block is passed on, as it may not be read once it is freed, and counting_free still does the
// release so that the count of live blocks stays right.
void checking_free(void *p)
{
    if (p != nullptr && p == watched) {
        watched_freed = true;
        const auto *b = static_cast<const unsigned char *>(p);
        watched_zero = true;
        for (size_t i = 0; i < watched_size; ++i)
            watched_zero = watched_zero && b[i] == 0;
        // The address may be handed out again by a later allocation, so the watch ends with the
        // first free of it.
        watched = nullptr;
    }
    rt_test::counting_free(p);
}

// Each test sets the inputs in the script "the" (reply, accepted, to_receive, connect_rc and so
// on), calls the asfc functions, and then reads from the same script what reached the session
// layer (request, response, sent, calls, closes). The script is global, so SetUp and TearDown both
// replace it.
class Establish : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        asf_callctl c{};
        ASSERT_EQ(asfc_init(&c), 0);
        asfc_lower_set(&asfc_fake::table);
        the = asfc_fake::script{};
        // An acceptance is the default, so a test that says nothing about the reply gets a connect
        // that succeeds.
        the.reply = load_fixture("reply_accept");
        // The data starts SL_HEADER_SIZE bytes into the area, which leaves room for the header in
        // front of it; size counts only what is left behind the header, while lbuff counts the
        // whole area.
        send_buf.p = send_area + SL_HEADER_SIZE;
        send_buf.buff = send_area;
        send_buf.lbuff = sizeof send_area;
        send_buf.p_offset = SL_HEADER_SIZE;
        send_buf.size = sizeof send_area - SL_HEADER_SIZE;
    }
    void TearDown() override
    {
        for (asf_assoc *a : made) {
            // The slots point at buffers the association does not own: send_buf of the fixture, or
            // a local of a test that has already returned. They are emptied before the association
            // is freed.
            for (rscbufctl *&b : a->bufs)
                b = nullptr;
            asf_assoc_free(a);
        }
        asfc_lower_set(nullptr);
        the = asfc_fake::script{};
        asf_conn_layout_set(0, 0, 0);
        asf_drv_header_reserve_set(0);
        rt_test::Runtime::TearDown();
    }

    // Makes an association without connect state. The fixture keeps it in made and frees it in
    // TearDown, so tests must not free it themselves.
    asf_assoc *assoc(int32_t kind = ASF_KIND_CLIENT)
    {
        asf_callctl c{};
        asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
        EXPECT_NE(a, nullptr);
        made.push_back(a);
        return a;
    }
    // A fresh call control with no error in it, synchronous and with timeout -1. Tests take a new
    // one before a call whose code they check, so that an earlier code cannot be mistaken for the
    // new one.
    static asf_callctl ctl(asf_assoc *a)
    {
        asf_callctl c{};
        c.flags = ASF_CALL_SYNC;
        c.timeout = -1;
        c.ascid = a;
        return c;
    }
    // An association with a connect state in the given state (peer version 61, kind 2).
    asf_assoc *in_state(int32_t state, int32_t kind = ASF_KIND_CLIENT)
    {
        asf_assoc *a = assoc(kind);
        // State 0 stands for an association that was never bound, so it is returned before
        // asf_assoc_conn_init gives it a connect state.
        if (state == 0)
            return a;
        asf_callctl c = ctl(a);
        EXPECT_EQ(asf_assoc_conn_init(&c, 1, "vx", "soctcp"), 0);
        asfc_state *st = asfc_state_of(a);
        // The state is written straight into the record instead of being reached by an exchange.
        // The fields after it are therefore filled by hand with what a finished exchange at
        // version 61 would hold.
        st->state = state;
        st->peer_version = 61;
        st->option_kind = 2;
        std::strcpy(st->proto.family, "vx");
        std::strcpy(st->proto.transport, "soctcp");
        st->proto.version = 61;
        st->proto.revision = 1;
        st->negotiated = 61;
        a->bufs[ASF_SLOT_SEND] = &send_buf;
        return a;
    }
    // Gives 0 when there is no connect state, which is also how in_state and the state table name
    // that case.
    static int32_t state_of(asf_assoc *a)
    {
        const asfc_state *st = asfc_state_of(a);
        return st != nullptr ? st->state : 0;
    }

    // The address has three parts, host, service and transport, separated by '|'. The strings are
    // literals or the caller's, so a target owns nothing. The password decides the form of the
    // request in these tests: none gives the text form, one with a blank the binary form.
    static asfc_target target(const char *password = nullptr, const char *family = "vx")
    {
        asfc_target t{};
        std::strcpy(t.family, family);
        std::strcpy(t.transport, "soctcp");
        t.server = "srv";
        t.database = "stores";
        t.address = "db.example|9088|soctcp";
        t.login_kind = 1;
        t.user = "alice";
        t.password = password;
        return t;
    }

    // The usual request through the layer on a.
    int32_t connect(asf_assoc *a, asfc_test::request &r, asf_callctl *c,
                    const char *password = nullptr, const char *family = "vx")
    {
        *c = ctl(a);
        asfc_target t = target(password, family);
        if (std::strcmp(family, "vx") != 0)
            r.ci->proto.family[0] = '\0';   // the target's family then counts
        asf_clientinfo got{};
        asf_clientinfo_defaults(&got);
        int32_t rc = asfc_connect(c, &t, &r.open, &r.info, &got, nullptr);
        asf_clientinfo_free(&got);
        return rc;
    }
    // Frees what a connect or finish handed out through open. The pointers are cleared because one
    // request may go through several calls: TwoStepsEndWithTheFinalReply calls this twice on the
    // same request.
    static void free_out(asfc_test::request &r)
    {
        asf_conninfo_free(r.open.peer_conninfo);
        asf_connitem_free(r.open.reply_connitem);
        r.open.peer_conninfo = nullptr;
        r.open.reply_connitem = nullptr;
    }

    // A reply of the binary form with the marker, refusal word and status.
    static bytes reply(int32_t marker, int32_t refused, int32_t sql_error, const char *message)
    {
        // Built with the server's own writer, so these replies show that both sides agree; the
        // fixtures are what fixes the bytes independently.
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
        // Without a message the status still carries sql_error but has no entries.
        if (message != nullptr) {
            s->nentries = 1;
            s->entries = static_cast<asf_errentry *>(asfc_alloc(sizeof(asf_errentry)));
            s->entries[0].length = static_cast<int32_t>(std::strlen(message));
            s->entries[0].message = asfc_strdup(message);
        }
        asf_clientinfo info{};
        bytes out(ASFC_REQUEST_MAX);
        rscbufctl buf{};
        buf.p = reinterpret_cast<char *>(out.data());
        buf.size = ASFC_REQUEST_MAX;
        // A first reply carries no status, as the outcome is not settled until the final one. The
        // 61s are versions and the 2 is the option kind, the same values in_state uses.
        EXPECT_EQ(asfc_reply_write(&c, marker, refused, 61, 2, 61, ci, marker == ASFC_MARK_FIRST ? nullptr : status,
                                   nullptr, &info, &buf),
                  0)
            << c.asfcode;
        // The writer leaves the number of bytes used in buf.size; the rest of the ASFC_REQUEST_MAX
        // bytes must not be taken for part of the reply.
        out.resize(static_cast<size_t>(buf.size));
        asf_conninfo_free(ci);
        asf_connitem_free(status);
        return out;
    }

    // The server's records of a response.
    struct response {
        // The holder owns ci and status and frees them in its destructor; p only points at them.
        // It must therefore outlive the respond call.
        asf_conninfo *ci = asf_conninfo_new();
        asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
        asfc_respond_params p{};
        response(int32_t code = 0, int32_t sql_error = 0)
        {
            std::strcpy(ci->service, "srvexec");
            ci->version = asfc_strdup("9.40");
            ci->stamp = asfc_strdup("stubsrv-0.1");
            ci->protocol = asfc_strdup("sqli");
            auto *s = static_cast<asf_connstatus *>(status->ptr);
            s->subkind = ASFC_STATUS_ERRORS;
            s->sql_error = sql_error;
            p.code = code;
            // -1 leaves the version to the layer, which stores the negotiated one back into p: 61
            // or 60 in TheListenerAnswersInOneOrTwoSteps.
            p.version = -1;
            p.second = -1;
            p.conninfo = ci;
            p.status = status;
        }
        ~response()
        {
            asf_conninfo_free(ci);
            asf_connitem_free(status);
        }
        // A copy would free the same records a second time.
        response(const response &) = delete;
        response &operator=(const response &) = delete;
    };

    // Accepts the scripted request on a new listener into a new association.
    asf_assoc *accepted(asfc_accept_params *ap, asf_clientinfo *got, int32_t version = -1,
                        asf_callctl *out = nullptr)
    {
        // A listener is made for each call, so a test can accept several times with different
        // scripts or versions. A caller that expects a failure passes out and gets the listener's
        // call control; without it the accept has to succeed.
        asf_assoc *l = assoc(ASF_KIND_LISTENER);
        asf_callctl lc = ctl(l);
        asfc_listen_entry e{};
        std::strcpy(e.family, "vx");
        std::strcpy(e.transport, "soctcp");
        e.address = "0.0.0.0|9088|soctcp";
        asf_listen_params lp{};
        // The count field carries the listener's version: -1 gives the default 61, with which an
        // accept ends in state 13, and 60 allows one step only and ends in state 17.
        lp.count = version;
        lp.word = -1;
        EXPECT_EQ(asfc_listen(&lc, &e, &lp), 0) << lc.asfcode;
        asf_assoc *s = assoc(ASF_KIND_SERVER);
        *ap = asfc_accept_params{};
        int32_t rc = asfc_accept(&lc, s, ap, got);
        if (out != nullptr)
            *out = lc;
        else
            EXPECT_EQ(rc, 0) << lc.asfcode;
        s->bufs[ASF_SLOT_SEND] = &send_buf;
        return s;
    }
    // Releases the records an accept hands out. It is also called after a failed accept, where the
    // records start out zeroed and may still be empty.
    static void free_accepted(asfc_accept_params *ap, asf_clientinfo *got)
    {
        asf_conninfo_free(ap->conninfo);
        asf_connitem_free(ap->connitem);
        asfc_evlist_free(ap->env);
        asf_clientinfo_free(got);
    }

    std::vector<asf_assoc *> made;
    char send_area[4096]{};
    rscbufctl send_buf{};
};

// Operation x state: the state left after success, or the error.  0 in a cell that is not an
// error: no connect state afterwards (closed and destroyed).
TEST_F(Establish, StatesAsOneTable)
{
    // The order is that of the columns in the table below and of names, since op indexes both;
    // NOPS must stay last as the count.
    enum { FINISH, RESPOND_FIRST, RESPOND, CLOSE, ABORT, SEND, RECEIVE, INTERRUPT, SAVE, NOPS };
    const char *names[NOPS] = {"finish", "respond_first", "respond", "close", "abort",
                               "send", "receive", "interrupt", "save"};
    const int32_t N = ASF_E_NOASSOC;
    struct row {
        int32_t state;
        // A cell holds either a state or an error code, told apart by value. In the row for state
        // 11, finish gives 20 (connected), respond gives ASF_E_NOASSOC, close gives ASF_E_BADARG
        // and abort gives 0, the connect state being gone.
        int32_t out[NOPS];
    } rows[] = {
        //        finish  first   respond close   abort send recv intr save
        {0,   {N, N, N, ASF_E_LOCK, 0, N, N, N, N}},
        {1,   {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {10,  {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {11,  {20, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {12,  {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {13,  {N, 15, 20, ASF_E_BADARG, 0, N, N, N, 60}},
        {14,  {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {15,  {N, N, 20, ASF_E_BADARG, 0, N, N, N, 60}},
        {16,  {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {17,  {N, ASFC_E_ONE_STEP, 20, ASF_E_BADARG, 0, N, N, N, 60}},
        {18,  {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {20,  {N, N, N, 0, 0, 20, 20, 20, 60}},
        {50,  {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {60,  {N, N, N, ASF_E_BADARG, 0, N, N, N, 60}},
        {100, {N, N, N, ASF_ABORTED, 0, N, N, N, 60}},
    };
    // What a finish in state 11 receives. It is an acceptance, so that the one allowed cell of the
    // finish column ends in state 20.
    const bytes final_ok = reply(ASFC_MARK_FINAL, 0, 0, nullptr);
    for (const row &r : rows) {
        for (int op = 0; op < NOPS; ++op) {
            SCOPED_TRACE(std::string(names[op]) + " in state " + std::to_string(r.state));
            // Each cell gets its own association, because an operation that succeeds moves the
            // state or destroys it and would spoil the next column.
            asf_assoc *a = in_state(r.state);
            asf_callctl c = ctl(a);
            the.to_receive = final_ok;
            int32_t rc = -1;
            response resp;
            char payload[] = "data";
            rscbufctl data{};
            data.p = payload;
            // Four characters, without the terminating zero.
            data.size = 4;
            switch (op) {
            case FINISH: {
                asfc_test::request req;
                asf_connitem *status = nullptr;
                evlist *env = nullptr;
                rc = asfc_connect_finish(&c, &status, &env, nullptr, &req.open);
                asf_connitem_free(status);
                asfc_evlist_free(env);
                free_out(req);
                break;
            }
            case RESPOND_FIRST:
                rc = asfc_respond_first(&c, &resp.p, nullptr);
                break;
            case RESPOND:
                rc = asfc_respond(&c, &resp.p, nullptr);
                break;
            case CLOSE:
                // Kind 1 is the orderly close, which succeeds in state 20 alone. Kind 10 below is
                // the abort, which succeeds in every row, even where there is no connect state.
                rc = asfc_close(&c, 1, nullptr);
                break;
            case ABORT:
                rc = asfc_close(&c, 10, nullptr);
                break;
            case SEND: {
                asf_send_params sp{-1, &data};
                rc = asfc_send(&c, &sp);
                break;
            }
            case RECEIVE: {
                asf_receive_params rp{};
                rc = asfc_receive(&c, &rp);
                break;
            }
            case INTERRUPT:
                rc = asfc_interrupt(&c, nullptr);
                break;
            case SAVE: {
                // One saved state takes 64 bytes, as SaveAndRestoreCarryTheState checks, so 128 is
                // enough and a save is refused for its state, not for lack of room.
                alignas(8) char area[128];
                asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
                rc = asfc_save(&c, pk);
                asf_pack_free(pk);
                break;
            }
            }
            // Brings both outcomes into the one number the table holds: the state after success,
            // the error code after a failure.
            int32_t got = rc == 0 ? state_of(a) : c.asfcode;
            EXPECT_EQ(got, r.out[op]);
            // State 0 has no connect state to compare, and an operation that failed the
            // association has moved it to 100. In the other cases a refusal must change nothing: a
            // first response in state 17 gives ASFC_E_ONE_STEP and the state is still 17.
            if (rc != 0 && r.state != 0 && state_of(a) != 100) {
                EXPECT_EQ(state_of(a), r.state) << "a refused operation leaves the state";
            }
        }
    }
    // Listen and connect bind a fresh connect state whatever was there.
    for (int32_t s : {0, 20, 50, 100}) {
        asf_assoc *a = in_state(s);
        asfc_test::request req;
        asf_callctl c;
        EXPECT_EQ(connect(a, req, &c), 0) << c.asfcode;
        EXPECT_EQ(state_of(a), 20);
        free_out(req);
    }
}

TEST_F(Establish, ConnectSendsTheFixtureAndReadsTheAcceptance)
{
    struct row {
        const char *why;
        const char *password;
        const char *fixture;
        // The low byte is the kind of open, 1 for an ordinary one, and the form of the request is
        // or-ed in above it.
        int32_t kind;
    } rows[] = {
        {"text form", nullptr, "text_request", 1 | ASFC_FORM_TEXT},
        {"binary form: the password holds a blank", "a b", "binary_request", 1 | ASFC_FORM_BINARY},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        the.calls.clear();
        asf_assoc *a = assoc();
        // The values set next differ from the target's on purpose. The request must carry the
        // target's, as the fixture does, and the record must hold the caller's again after the
        // call, which the checks on "bob", "mine" and "other" show.
        asfc_test::request req;
        // The caller's own login and names are the exchange's only for its length.
        asfc_test::request::set(req.ci->cred.user, "bob");
        asfc_test::request::set(req.opts().server, "mine");
        asfc_test::request::set(req.opts().primary, "other");
        asf_callctl c;
        ASSERT_EQ(connect(a, req, &c, w.password), 0) << c.asfcode;
        // Compared byte for byte with a fixture written by hand, so a mistake made alike in the
        // writer and the reader would still be found.
        EXPECT_EQ(the.request, load_fixture(w.fixture));
        EXPECT_EQ(the.kind, w.kind);
        EXPECT_EQ(the.level, 61);
        EXPECT_EQ(the.address, "db.example|9088|soctcp");
        const asfc_state *st = asfc_state_of(a);
        EXPECT_EQ(st->state, 20);
        EXPECT_EQ(st->option_kind, 2);
        EXPECT_EQ(st->proto.version, 61);
        EXPECT_EQ(st->proto.revision, 1);
        EXPECT_EQ(st->df.format[0], 16);
        ASSERT_NE(req.open.peer_conninfo, nullptr);
        EXPECT_STREQ(req.open.peer_conninfo->stamp, "stubsrv-0.1");
        ASSERT_NE(req.open.reply_connitem, nullptr);
        EXPECT_STREQ(req.open.server_family, "vx");
        EXPECT_STREQ(req.ci->cred.user, "bob");
        EXPECT_EQ(req.ci->cred.password, nullptr);
        EXPECT_STREQ(req.opts().server, "mine");
        EXPECT_STREQ(req.opts().primary, "other");
        // The wire and the connect state carry 61, yet the caller's -1 is back, so the same record
        // can be used for another connect with the default.
        EXPECT_EQ(req.ci->proto.version, -1);
        void *pi = nullptr;
        EXPECT_EQ(asfc_inquire(&c, 2, &pi), 0);
        // Inquiry 2 gives a pointer into the connect state, not a copy: the caller must not free
        // it, and it is good only as long as the connect state is.
        EXPECT_EQ(pi, &asfc_state_of(a)->proto);
        EXPECT_EQ(asfc_inquire(&c, 258, nullptr), 0);
        free_out(req);
    }
}

// The protocol information's version and transport revision on the wire: -1 in the caller's
// record is the default (61, 1), sent as such in both forms, and the caller's own values are
// put back afterwards.
TEST_F(Establish, TheRequestCarriesTheDefaultedVersionAndRevision)
{
    struct row {
        const char *why;
        int32_t version, revision;    // the caller's
        int32_t sent_version, sent_revision;
    } rows[] = {
        {"both default", -1, -1, 61, 1},
        {"a version of the caller's", 60, -1, 60, 1},
        {"a revision of the caller's", -1, 3, 61, 3},
        {"both the caller's", 62, 2, 62, 2},
    };
    // The password is used here to choose the form: the same four rows go out as text without one
    // and as binary with "a b".
    for (const char *password : {static_cast<const char *>(nullptr), "a b"}) {
        for (const row &w : rows) {
            SCOPED_TRACE(std::string(w.why) + (password == nullptr ? ", text form" : ", binary form"));
            asf_assoc *a = assoc();
            asfc_test::request req;
            req.ci->proto.version = w.version;
            req.ci->proto.revision = w.revision;
            asf_callctl c;
            ASSERT_EQ(connect(a, req, &c, password), 0) << c.asfcode;
            EXPECT_EQ(req.ci->proto.version, w.version) << "the caller's value put back";
            EXPECT_EQ(req.ci->proto.revision, w.revision);
            EXPECT_EQ(asfc_state_of(a)->proto.version, w.sent_version);
            EXPECT_EQ(asfc_state_of(a)->proto.revision, w.sent_revision);

            // The request as a listener reads it.
            bytes sent = the.request;
            rscbufctl in{};
            in.p = reinterpret_cast<char *>(sent.data());
            in.size = static_cast<int32_t>(sent.size());
            asf_callctl rc{};
            int32_t version = 0, form = 0;
            asf_conninfo *ci = nullptr;
            asf_connitem *item = nullptr;
            evlist *env = nullptr;
            asf_clientinfo info{};
            asf_clientinfo_defaults(&info);
            asf_dataformat df{};
            ASSERT_EQ(asfc_request_read(&rc, &in, &version, &ci, &item, &env, &info, &df, &form), 0)
                << rc.asfcode;
            EXPECT_EQ(form, password == nullptr ? ASFC_FORM_TEXT : ASFC_FORM_BINARY);
            ASSERT_NE(ci, nullptr);
            // Reading the request back shows what a listener would see; the client's own state,
            // checked above, could be right while the bytes were wrong.
            EXPECT_EQ(ci->proto.version, w.sent_version);
            EXPECT_EQ(ci->proto.revision, w.sent_revision);
            // The version travels outside the protocol information too, and both places must
            // agree: the row with 60 has to give 60 here and in ci.
            EXPECT_EQ(version, w.sent_version) << "the request's own version";
            asf_conninfo_free(ci);
            asf_connitem_free(item);
            asfc_evlist_free(env);
            asf_clientinfo_free(&info);
            free_out(req);
        }
    }
}

TEST_F(Establish, RepliesOfEveryKind)
{
    struct row {
        const char *why;
        bytes reply;
        // 0 means that the session layer reports success. The same refusal bytes are tried with
        // ASF_REFUSED and with 0, and both must end alike, so the layer has to find a refusal in
        // the reply itself.
        int32_t connect_code;   // the session layer's outcome
        int32_t rc, asfcode, oserr, state;
        int32_t messages;       // entries of the status handed out, -1 none handed out
    } rows[] = {
        {"accepted", load_fixture("reply_accept"), 0, 0, 0, 0, 20, 0},
        {"refused with -951 and one message", load_fixture("reply_refused"), ASF_REFUSED, -1,
         ASF_REFUSED, -951, 100, 1},
        {"refusal the session layer did not see", load_fixture("reply_refused"), 0, -1,
         ASF_REFUSED, -951, 100, 1},
        {"first reply of two steps", reply(ASFC_MARK_FIRST, 0, 0, nullptr), 0, 0, 0, 0, 11, -1},
        {"older reply: done", load_fixture("old_done"), 0, 0, 0, 0, 20, 0},
        {"older reply: error", load_fixture("old_err"), 0, -1, ASFC_E_MALFORMED, -951, 100, -1},
        {"older reply: exit", load_fixture("old_cost_exit"), 0, -1, ASF_REFUSED, 0, 100, 0},
        {"malformed", bytes{0, 100, 0, 7}, 0, -1, ASFC_E_MALFORMED, 0, 100, -1},
        {"empty refusal", bytes{}, ASF_REFUSED, -1, ASF_REFUSED, 0, 100, -1},
        {"empty acceptance", bytes{}, 0, -1, ASFC_E_MALFORMED, 0, 100, -1},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        the.reply = w.reply;
        // The fake returns -1 whenever a code is set, the way a failing session layer reports one.
        the.connect_rc = w.connect_code != 0 ? -1 : 0;
        the.connect_code = w.connect_code;
        asf_assoc *a = assoc();
        asfc_test::request req;
        asf_callctl c;
        EXPECT_EQ(connect(a, req, &c), w.rc);
        EXPECT_EQ(c.asfcode, w.asfcode);
        EXPECT_EQ(c.oserr, w.oserr);
        EXPECT_EQ(state_of(a), w.state);
        // A row with -1 makes no check here. A row with 0 demands a status without entries, which
        // is not the same as having no status.
        if (w.messages >= 0) {
            ASSERT_NE(req.open.reply_connitem, nullptr);
            EXPECT_EQ(static_cast<asf_connstatus *>(req.open.reply_connitem->ptr)->nentries,
                      w.messages);
        }
        free_out(req);
    }
}

TEST_F(Establish, TwoStepsEndWithTheFinalReply)
{
    struct row {
        const char *why;
        bytes final_reply;
        int32_t rc, asfcode, oserr, state;
    } rows[] = {
        {"word 0", reply(ASFC_MARK_FINAL, 0, 0, nullptr), 0, 0, 0, 20},
        {"word 1", reply(ASFC_MARK_FINAL, 1, -951, "no such user"), -1, ASF_REFUSED, -951, 100},
        {"not 111", reply(ASFC_MARK_ONE_STEP, 0, 0, nullptr), -1, ASFC_E_MALFORMED, 0, 100},
        {"one byte", bytes{0}, -1, ASFC_E_MALFORMED, 0, 100},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        // The first reply leaves the client in state 11, from which the finish is allowed. It
        // carries no status, so there is no verdict until the final reply.
        the.reply = reply(ASFC_MARK_FIRST, 0, 0, nullptr);
        asf_assoc *a = assoc();
        asfc_test::request req;
        asf_callctl c;
        ASSERT_EQ(connect(a, req, &c), 0) << c.asfcode;
        ASSERT_EQ(state_of(a), 11);
        free_out(req);
        // The final reply comes in through a receive on the session, not as the answer to the
        // connect, hence a different field of the script.
        the.to_receive = w.final_reply;
        asf_connitem *status = nullptr;
        evlist *env = nullptr;
        c = ctl(a);
        EXPECT_EQ(asfc_connect_finish(&c, &status, &env, nullptr, &req.open), w.rc);
        EXPECT_EQ(c.asfcode, w.asfcode);
        EXPECT_EQ(c.oserr, w.oserr);
        // A finish that fails puts the association into state 100, whether the server refused or
        // the bytes were malformed; neither leaves it in 11 for another try.
        EXPECT_EQ(state_of(a), w.state);
        asf_connitem_free(status);
        asfc_evlist_free(env);
        free_out(req);
    }
}

TEST_F(Establish, FailuresBelowTheExchange)
{
    // The server could not be reached: its name in errstr, the state kept until the close.
    the.connect_rc = -1;
    // The state stays at 10 because no reply was ever judged. The orderly close is refused there
    // with ASF_E_BADARG, and the abort is what removes the connect state.
    the.connect_code = ASFC_E_UNREACHABLE;
    asf_assoc *a = assoc();
    asfc_test::request req;
    asf_callctl c;
    EXPECT_EQ(connect(a, req, &c, "secret"), -1);
    EXPECT_EQ(c.asfcode, ASFC_E_UNREACHABLE);
    EXPECT_STREQ(c.errstr, "srv");
    EXPECT_EQ(state_of(a), 10);
    c = ctl(a);
    EXPECT_EQ(asfc_close(&c, 1, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);
    EXPECT_EQ(asfc_close(&c, 10, nullptr), 0);
    EXPECT_EQ(asfc_state_of(a), nullptr);

    // Another failure leaves errstr alone.
    the.connect_code = -25595;
    asf_assoc *b = assoc();
    EXPECT_EQ(connect(b, req, &c, "secret"), -1);
    EXPECT_EQ(c.asfcode, -25595);
    EXPECT_STREQ(c.errstr, "");

    // An address without its two '|'.
    the = asfc_fake::script{};
    asf_assoc *d = assoc();
    c = ctl(d);
    asfc_target t = target();
    t.address = "db.example|9088";
    EXPECT_EQ(asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASFC_E_ADDRESS);
    EXPECT_TRUE(the.calls.empty());

    // No connection information.
    asf_open_params empty{};
    // The open parameters are all zero here, so there is no connection information to build a
    // request from. The target is the one with the bad address, and the missing information is
    // what gets reported.
    EXPECT_EQ(asfc_connect(&c, &t, &empty, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);

    // Close of a failed association.
    asf_assoc *f = in_state(100);
    c = ctl(f);
    EXPECT_EQ(asfc_close(&c, 1, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_ABORTED);
}

TEST_F(Establish, TheTransportNameOfTheProtocolInformationWins)
{
    asf_assoc *a = assoc();
    asfc_test::request req;
    asf_callctl c = ctl(a);
    asfc_target t = target();
    t.address = "db.example|9088|soclong9";
    ASSERT_EQ(asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr), 0) << c.asfcode;
    // Host and service come from the target's address, but its third part, soclong9, is replaced
    // by soctcp.
    EXPECT_EQ(the.address, "db.example|9088|soctcp");
    free_out(req);
}

TEST_F(Establish, OpenKindsByOptionKind)
{
    struct row {
        int32_t option_kind;
        const char *primary;
        // Options 6 and 7 decide the kind of open by themselves, 4 and 2. Option 11 depends on the
        // database: 4 when its name is empty, 1 when there is one. The remaining options tried
        // here, 2 and 1, give 1.
        int32_t open_kind;
    } rows[] = {{6, "db", 4}, {7, "db", 2}, {11, "", 4}, {11, "db", 1}, {2, "db", 1}, {1, "db", 1}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.option_kind);
        asf_assoc *a = assoc();
        asfc_test::request req;
        req.opts().kind = w.option_kind;
        asf_callctl c = ctl(a);
        asfc_target t = target();
        t.database = w.primary;
        // The result is left unchecked because only the kind passed to the session layer matters
        // here.
        asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr);
        // The mask removes the form, which the layer puts above the low byte.
        EXPECT_EQ(the.kind & 0xFF, w.open_kind);
        free_out(req);
    }
    // Without an option record.
    asf_assoc *a = assoc();
    asfc_test::request req;
    // The request's own option record is replaced by an opaque item. Both req.item and
    // open.connitem have to be changed, as each would otherwise point at the freed one.
    asf_connitem_free(req.item);
    req.item = asf_connitem_new(ASFC_ITEM_OPAQUE);
    req.open.connitem = req.item;
    asf_callctl c = ctl(a);
    asfc_target t = target();
    asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr);
    // Without an option record the request goes out in the binary form although there is no
    // password, and the option kind is kept as -1, unknown.
    EXPECT_EQ(the.kind, 1 | ASFC_FORM_BINARY);
    EXPECT_EQ(asfc_state_of(a)->option_kind, -1);
    free_out(req);
}

TEST_F(Establish, ADirectTargetSendsNothing)
{
    asf_assoc *a = assoc();
    asfc_test::request req;
    asf_callctl c;
    // The family "dr" leads to the driver's functions (drv_connect and so on). No request is
    // exchanged, so the state goes straight to 20, while the peer's version stays -1 and no peer
    // information is handed out.
    ASSERT_EQ(connect(a, req, &c, "pw", "dr"), 0) << c.asfcode;
    EXPECT_EQ(the.calls, std::vector<std::string>{"drv_connect"});
    EXPECT_TRUE(the.request.empty());
    const asfc_state *st = asfc_state_of(a);
    EXPECT_EQ(st->state, 20);
    EXPECT_EQ(st->peer_version, -1);
    EXPECT_EQ(req.open.peer_conninfo, nullptr);

    char payload[] = "abc";
    rscbufctl data{};
    data.p = payload;
    data.size = 3;
    asf_send_params sp{-1, &data};
    c = ctl(a);
    EXPECT_EQ(asfc_send(&c, &sp), 0);
    // On a direct connection a send takes the flag -1 only. The 0 is refused before the driver is
    // called, which is why the list of calls at the end has a single drv_send.
    sp.bufflag = 0;
    EXPECT_EQ(asfc_send(&c, &sp), -1);
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);
    rscbufctl recv{};
    // The receive hands back the buffer of this slot, so the test puts one there. It is a local,
    // and TearDown clears the slot before it frees the association.
    a->bufs[ASF_SLOT_RECV] = &recv;
    asf_receive_params rp{};
    c = ctl(a);
    EXPECT_EQ(asfc_receive(&c, &rp), 0);
    EXPECT_EQ(rp.bufflag, -1);
    EXPECT_EQ(rp.buf, &recv);
    c = ctl(a);
    EXPECT_EQ(asfc_close(&c, 1, nullptr), 0);
    EXPECT_EQ(the.calls, (std::vector<std::string>{"drv_connect", "drv_send", "drv_receive",
                                                   "drv_close"}));
    EXPECT_EQ(asfc_state_of(a), nullptr);
}

TEST_F(Establish, TheExchangeBufferIsWipedBeforeItIsFreed)
{
    // Puts checking_free in place of the free that the runtime calls. The counting allocator is
    // installed again at the end of the test, so the hook does not reach into later tests.
    _velmcexp(21, reinterpret_cast<void *>(&checking_free), 0);
    struct row {
        const char *why;
        // The three ways out of a connect: the buffer has to be wiped when the connect succeeds,
        // when the server refuses and when the session layer fails.
        int32_t connect_code;
    } rows[] = {{"accepted", 0}, {"refused", ASF_REFUSED}, {"unreachable", ASFC_E_UNREACHABLE}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        the.connect_rc = w.connect_code != 0 ? -1 : 0;
        the.connect_code = w.connect_code;
        the.reply = w.connect_code == ASF_REFUSED ? load_fixture("reply_refused")
                                                  : load_fixture("reply_accept");
        asf_assoc *a = assoc();
        asfc_test::request req;
        asf_callctl c = ctl(a);
        asfc_target t = target("a b");
        watched_freed = false;
        // The fake's connect records where the request lay; the free that follows is watched.
        struct peek {
            // A static member, since the table takes a plain function pointer. It notes the
            // address of the request bytes and then lets the fake do its usual work, so the
            // exchange itself is unchanged.
            static int32_t connect(asf_callctl *ctl, int32_t kind, asf_conn_request *tg,
                                   int32_t level, const sl_bytes *rq, sl_bytes *rp, asf_assoc *s)
            {
                watched = rq->data;
                return asfc_fake::f_connect(ctl, kind, tg, level, rq, rp, s);
            }
        };
        // A copy of the fake's table with one entry replaced. It lives only as long as this pass,
        // so the fake's own table is set again right after the connect.
        asfc_lower low = asfc_fake::table;
        low.connect = peek::connect;
        asfc_lower_set(&low);
        asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr);
        asfc_lower_set(&asfc_fake::table);
        // Without this the wipe check would prove little: a buffer that had never held the
        // password could be all zero as well.
        EXPECT_NE(std::search(the.request.begin(), the.request.end(), "a b", "a b" + 3),
                  the.request.end())
            << "the password was in the request";
        EXPECT_TRUE(watched_freed);
        EXPECT_TRUE(watched_zero);
        free_out(req);
    }
    // The listener's copy of a request that carries a password.
    struct peek_accept {
        static int32_t accept(asf_callctl *ctl, asf_assoc *a, sl_bytes *rq, asf_addr_desc **d)
        {
            // The fake has to run first, as it is what fills rq. The block is as long as the
            // request and not as the client's exchange buffer, so the size watched changes with
            // it.
            int32_t rc = asfc_fake::f_accept(ctl, a, rq, d);
            watched = rq->data;
            watched_size = static_cast<size_t>(rq->length);
            return rc;
        }
    };
    {
        asfc_lower low = asfc_fake::table;
        low.accept = peek_accept::accept;
        asfc_lower_set(&low);
        the.accepted = load_fixture("binary_request");
        watched_freed = false;
        asfc_accept_params ap;
        asf_clientinfo got{};
        accepted(&ap, &got);
        EXPECT_TRUE(watched_freed);
        EXPECT_TRUE(watched_zero);
        // Only the raw copy is wiped; the password read from it lives on in the connection
        // information, which the caller owns and frees.
        EXPECT_STREQ(ap.conninfo->cred.password, "a b");
        free_accepted(&ap, &got);
        asfc_lower_set(&asfc_fake::table);
        // Back to the client's size, as the variable is global and a later use of checking_free
        // would look at the wrong number of bytes.
        watched_size = ASFC_EXCHANGE_SIZE;
    }
    // A request written but refused by the form check before it is sent.
    asf_assoc *a = assoc();
    asfc_test::request req;
    req.opts().kind = 9;
    asf_callctl c = ctl(a);
    asfc_target t = target("pw");
    EXPECT_EQ(asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);
    rt_test::install_counting_allocator();
}

TEST_F(Establish, TheListenerAnswersInOneOrTwoSteps)
{
    // Version 61: the request waits for the first or the only response (state 13).
    the.accepted = load_fixture("binary_request");
    // Kind 8 with a host name in its first part; the accept puts that name into texts[0] of the
    // client information.
    the.desc_kind = 8;
    the.desc_text = "client.example|10.0.0.9|4711";
    asfc_accept_params ap;
    asf_clientinfo got{};
    asf_assoc *s = accepted(&ap, &got);
    EXPECT_EQ(state_of(s), 13);
    EXPECT_EQ(the.level, 61);
    EXPECT_EQ(ap.option_kind, 2);
    EXPECT_EQ(ap.form, ASFC_FORM_BINARY);
    EXPECT_STREQ(got.texts[0], "client.example");
    ASSERT_NE(ap.conninfo, nullptr);
    EXPECT_STREQ(ap.conninfo->cred.user, "alice");
    EXPECT_EQ(ap.proto.version, 61);
    {
        response r;
        asf_callctl c = ctl(s);
        ASSERT_EQ(asfc_respond_first(&c, &r.p, nullptr), 0) << c.asfcode;
        EXPECT_EQ(state_of(s), 15);
        EXPECT_EQ(the.session_kind, 1);
        EXPECT_EQ(the.refuse, 0);
        ASSERT_GE(the.response.size(), 2u);
        // The marker is a big-endian 16-bit word, so its value is in the second byte. In the final
        // reply below, the refusal word follows it and has its value in byte 3.
        EXPECT_EQ(the.response[1], ASFC_MARK_FIRST);
        EXPECT_EQ(r.p.version, 61) << "the negotiated version stored back";
        EXPECT_STREQ(r.ci->proto.transport, "soctcp");
    }
    {
        // Refusing in the second step is still a successful call: asfc_respond returns 0 because
        // the refusal was delivered, and the state 100 shows what became of the association.
        response r(ASF_REFUSED, -951);
        asf_callctl c = ctl(s);
        ASSERT_EQ(asfc_respond(&c, &r.p, nullptr), 0) << c.asfcode;
        EXPECT_EQ(state_of(s), 100);
        ASSERT_GE(the.sent.size(), 4u);
        EXPECT_EQ(the.sent[1], ASFC_MARK_FINAL);
        EXPECT_EQ(the.sent[3], 1) << "the refusal word";
        // A refusal in the second step waits first and then aborts the session (close kind 10). An
        // acceptance, as in the version 60 part below, does not wait.
        EXPECT_EQ(the.paused_ms, ASFC_REFUSAL_DELAY_MS);
        EXPECT_EQ(the.closes, std::vector<int32_t>{10});
        // What the client makes of it.
        asf_assoc *a = assoc();
        the.reply = reply(ASFC_MARK_FIRST, 0, 0, nullptr);
        asfc_test::request req;
        asf_callctl cc;
        ASSERT_EQ(connect(a, req, &cc), 0);
        free_out(req);
        // The server's real output is fed to a client in state 11, so the two sides are checked
        // against each other and not only against fixed bytes.
        the.to_receive = the.sent;
        asf_connitem *status = nullptr;
        evlist *env = nullptr;
        cc = ctl(a);
        EXPECT_EQ(asfc_connect_finish(&cc, &status, &env, nullptr, &req.open), -1);
        EXPECT_EQ(cc.asfcode, ASF_REFUSED);
        EXPECT_EQ(cc.oserr, -951);
        asf_connitem_free(status);
        asfc_evlist_free(env);
        free_out(req);
    }
    free_accepted(&ap, &got);

    // Version 60: one step only, marker 100.
    the = asfc_fake::script{};
    the.accepted = load_fixture("binary_request");
    s = accepted(&ap, &got, 60);
    EXPECT_EQ(the.level, 60);
    EXPECT_EQ(state_of(s), 17);
    EXPECT_STREQ(got.texts[0], ASFC_UNKNOWN_HOST);
    {
        response r;
        asf_callctl c = ctl(s);
        // The refused first step costs nothing: the state is still 17, and the one-step response
        // that follows with the same records succeeds.
        EXPECT_EQ(asfc_respond_first(&c, &r.p, nullptr), -1);
        EXPECT_EQ(c.asfcode, ASFC_E_ONE_STEP);
        EXPECT_EQ(state_of(s), 17);
        ASSERT_EQ(asfc_respond(&c, &r.p, nullptr), 0) << c.asfcode;
        EXPECT_EQ(state_of(s), 20);
        EXPECT_EQ(the.session_kind, 1);
        ASSERT_GE(the.response.size(), 2u);
        EXPECT_EQ(the.response[1], ASFC_MARK_ONE_STEP);
        EXPECT_EQ(r.p.version, 60);
        EXPECT_EQ(the.paused_ms, 0);
        // The client reads it as an acceptance.
        asf_assoc *a = assoc();
        // The one-step reply comes as the answer to the connect, so it goes into reply and not
        // into to_receive, and the client is connected without a finish.
        the.reply = the.response;
        asfc_test::request req;
        asf_callctl cc;
        EXPECT_EQ(connect(a, req, &cc), 0) << cc.asfcode;
        // The client asked with 61 and learns from the reply that the peer speaks 60.
        EXPECT_EQ(asfc_state_of(a)->peer_version, 60);
        free_out(req);
    }
    free_accepted(&ap, &got);
}

TEST_F(Establish, OlderPeersGetTheOlderReply)
{
    // A text request without its binary section is an older peer's (version 0).
    const std::string text = "srvexec alice  9.1 stamp -dstores -fIEEEI DBPATH=//srv";
    struct row {
        const char *why;
        // The value 7 swaps "-dstores" for "-lsecond", which has the same 8 characters, and so
        // turns the request into one of option kind 7.
        int32_t option_kind_word;   // 0: "-d", 7: "-l" (option kind 7)
        int32_t code, sql_error;
        const char *fixture;        // the reply bytes, or null
        // Option kind 2 hands the refusal to the session layer through refuse, with no pause and
        // no close. Option kind 7 has the session accepted (refuse 0) with session kind 2, then
        // waits 3000 ms and closes it. Both end in state 100.
        int32_t session_kind, refuse, paused, state;
    } rows[] = {
        {"done", 0, 0, 0, "old_done", 1, 0, 0, 20},
        {"refused kind 2", 0, ASF_REFUSED, -951, nullptr, 1, ASF_REFUSED, 0, 100},
        {"refused kind 7: delayed close", 7, ASF_REFUSED, -951, nullptr, 2, 0, 3000, 100},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        the = asfc_fake::script{};
        std::string t = text;
        if (w.option_kind_word == 7)
            t.replace(t.find("-dstores"), 8, "-lsecond");
        the.accepted.assign(t.begin(), t.end());
        // The text form ends with a zero byte, which the std::string assignment above does not
        // copy.
        the.accepted.push_back(0);
        asfc_accept_params ap;
        asf_clientinfo got{};
        asf_assoc *s = accepted(&ap, &got);
        ASSERT_EQ(asfc_state_of(s)->peer_version, 0);
        response r(w.code, w.sql_error);
        asf_callctl c = ctl(s);
        ASSERT_EQ(asfc_respond(&c, &r.p, nullptr), 0) << c.asfcode;
        if (w.fixture != nullptr) {
            EXPECT_EQ(the.response, load_fixture(w.fixture));
        }
        EXPECT_EQ(the.session_kind, w.session_kind);
        EXPECT_EQ(the.refuse, w.refuse);
        EXPECT_EQ(the.paused_ms, w.paused);
        EXPECT_EQ(the.closes.size(), w.paused != 0 ? 1u : 0u);
        EXPECT_EQ(state_of(s), w.state);
        free_accepted(&ap, &got);
    }
    // The older reply needs a status of kind 2.
    the = asfc_fake::script{};
    the.accepted.assign(text.begin(), text.end());
    the.accepted.push_back(0);
    asfc_accept_params ap;
    asf_clientinfo got{};
    asf_assoc *s = accepted(&ap, &got);
    response r;
    // The older reply is written from the status alone, so without one there is nothing to send.
    // The call fails before the state changes, and the request is still waiting in state 13.
    r.p.status = nullptr;
    asf_callctl c = ctl(s);
    EXPECT_EQ(asfc_respond(&c, &r.p, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASFC_E_OLD_STATUS);
    EXPECT_EQ(state_of(s), 13);
    free_accepted(&ap, &got);
}

TEST_F(Establish, ThePeerHostComesFromItsAddressValue)
{
    struct row {
        int32_t kind;
        const char *text;
        const char *host;
    } rows[] = {
        {8, "client.example|10.0.0.9|4711", "client.example"},
        {8, "|10.0.0.9|4711", "10.0.0.9"},
        {8, "||4711", ASFC_UNKNOWN_HOST},
        {2, "0A000009|4711", "0A000009"},
        {2, "|4711", ASFC_UNKNOWN_HOST},
        {5, "client.example|x", ASFC_UNKNOWN_HOST},
        {0, "", ASFC_UNKNOWN_HOST},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.text);
        the = asfc_fake::script{};
        the.accepted = load_fixture("text_request");
        the.desc_kind = w.kind;
        the.desc_text = w.text;
        asfc_accept_params ap;
        asf_clientinfo got{};
        accepted(&ap, &got);
        EXPECT_STREQ(got.texts[0], w.host);
        EXPECT_EQ(ap.form, ASFC_FORM_TEXT);
        free_accepted(&ap, &got);
    }
}

TEST_F(Establish, BadRequestsAndListens)
{
    struct row {
        const char *why;
        bytes request;
    } rows[] = {
        {"neither form", asfc_test::text_bytes("hello")},
        {"marker 100 without block", bytes{0, 100, 0, 102}},
        {"one byte", bytes{0}},
        {"cut block", bytes{0, 100, 0, 101, 0, 0}},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        the = asfc_fake::script{};
        the.accepted = w.request;
        asfc_accept_params ap;
        asf_clientinfo got{};
        asf_callctl lc;
        // Passing lc tells accepted not to expect success and brings back the listener's code. The
        // failure is reported on the listener's call, but it is the new association that ends in
        // state 100.
        asf_assoc *s = accepted(&ap, &got, -1, &lc);
        EXPECT_EQ(lc.asfcode, ASFC_E_MALFORMED);
        EXPECT_EQ(state_of(s), 100);
        free_accepted(&ap, &got);
    }
    // The listen's kind and address.
    struct lrow {
        int32_t kind;
        const char *address;
        // 0 stands for a listen that succeeds and leaves state 1; a failed one leaves 100. "h|s"
        // has a single '|' and is refused as an address, whereas kind 5 is refused although its
        // address is good.
        int32_t asfcode;
    } lrows[] = {{5, "h|s|soctcp", ASF_E_NOTINIT}, {0, "h|s", ASFC_E_ADDRESS},
                 {0x10, "h|s|soctcp", 0},        {3, "h|s|soctcp", 0}};
    for (const lrow &w : lrows) {
        SCOPED_TRACE(w.kind);
        asf_assoc *l = assoc(ASF_KIND_LISTENER);
        asf_callctl c = ctl(l);
        asfc_listen_entry e{};
        std::strcpy(e.family, "vx");
        std::strcpy(e.transport, "soctcp");
        e.address = w.address;
        asf_listen_params lp{};
        lp.kind = w.kind;
        lp.count = -1;
        lp.word = -1;
        EXPECT_EQ(asfc_listen(&c, &e, &lp), w.asfcode == 0 ? 0 : -1);
        EXPECT_EQ(c.asfcode, w.asfcode);
        EXPECT_EQ(state_of(l), w.asfcode == 0 ? 1 : 100);
    }
    // An accept on a listener without connect state.
    asf_assoc *l = assoc(ASF_KIND_LISTENER);
    asf_assoc *s = assoc(ASF_KIND_SERVER);
    asfc_accept_params ap{};
    asf_callctl c = ctl(l);
    EXPECT_EQ(asfc_accept(&c, s, &ap, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOASSOC);
}

TEST_F(Establish, ADirectListenerAcceptsWithoutARequest)
{
    asf_assoc *l = assoc(ASF_KIND_LISTENER);
    asf_callctl lc = ctl(l);
    asfc_listen_entry e{};
    // A family handled by the driver, like "dr" on the client's side.
    std::strcpy(e.family, "raw");
    std::strcpy(e.transport, "soctcp");
    e.address = "h|s|soctcp";
    asf_listen_params lp{};
    lp.count = -1;
    lp.word = -1;
    ASSERT_EQ(asfc_listen(&lc, &e, &lp), 0);
    asf_assoc *s = assoc(ASF_KIND_SERVER);
    asfc_accept_params ap{};
    asf_clientinfo got{};
    ASSERT_EQ(asfc_accept(&lc, s, &ap, &got), 0) << lc.asfcode;
    // No request tells the version, so the state follows from the listener's alone: count -1 means
    // 61, which allows two steps.
    EXPECT_EQ(state_of(s), 13) << "the listener's version 61";
    EXPECT_EQ(asfc_state_of(s)->peer_version, -1);
    // Connection information is made even though nothing was read, so callers need not test for
    // it, but its credentials are of kind 0 and there is no option item.
    ASSERT_NE(ap.conninfo, nullptr);
    EXPECT_EQ(ap.conninfo->cred.kind, 0);
    EXPECT_EQ(ap.connitem, nullptr);
    EXPECT_EQ(ap.option_kind, -1);
    response r;
    asf_callctl c = ctl(s);
    ASSERT_EQ(asfc_respond(&c, &r.p, nullptr), 0);
    EXPECT_EQ(state_of(s), 20);
    // The response appears nowhere in the list: on a direct association it only moves the state
    // from 13 to 20.
    EXPECT_EQ(the.calls, (std::vector<std::string>{"drv_listen", "drv_accept"}));
    free_accepted(&ap, &got);
}

// Every allocation of a connect and of an accept with its response fails in turn: each run
// fails with -406 (-408 when it was the scripted layer's copy of the bytes) and leaves nothing
// allocated, until a run needs no more allocations than were allowed.
TEST_F(Establish, EveryAllocationMayFail)
{
    struct row {
        const char *why;
        bool listener;
        const char *password;
    } rows[] = {{"connect, text form", false, nullptr},
                {"connect, binary form", false, "a b"},
                {"accept and respond", true, nullptr}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            // Everything up to arm() is set up again for each run, because the run before has
            // consumed or changed it, and it is kept ahead of arm() so that its allocations are
            // not the ones made to fail.
            the = asfc_fake::script{};
            the.reply = load_fixture("reply_accept");
            the.accepted = load_fixture("binary_request");
            asf_assoc *a = assoc(w.listener ? ASF_KIND_LISTENER : ASF_KIND_CLIENT);
            asf_assoc *s = assoc(ASF_KIND_SERVER);
            asfc_test::request req;
            asfc_target t = target(w.password);
            response resp;
            asfc_accept_params ap{};
            asf_clientinfo got{};
            asf_clientinfo_defaults(&got);
            asf_callctl c = ctl(a);
            asfc_listen_entry e{};
            std::strcpy(e.family, "vx");
            std::strcpy(e.transport, "soctcp");
            e.address = "h|s|soctcp";
            asf_listen_params lp{};
            lp.count = -1;
            lp.word = -1;
            // Taken after the set-up, so the request, the response records and the two
            // associations are part of the count and only what the calls leave behind can show.
            long before = rt_test::live.load();
            shot.arm();
            int32_t rc;
            if (w.listener) {
                rc = asfc_listen(&c, &e, &lp);
                // Each step runs only after the one before succeeded. c then passes from the
                // listener to the server's association, so at the end it holds the code of the
                // call that failed.
                if (rc == 0)
                    rc = asfc_accept(&c, s, &ap, &got);
                if (rc == 0) {
                    c = ctl(s);
                    rc = asfc_respond(&c, &resp.p, nullptr);
                }
            } else {
                rc = asfc_connect(&c, &t, &req.open, &req.info, &got, nullptr);
            }
            shot.disarm();
            free_accepted(&ap, &got);
            free_out(req);
            // The connect states have to go before the count is compared, as they are allocated by
            // the calls. The abort works from whatever state the failure left, including no
            // connect state at all.
            for (asf_assoc *x : {a, s}) {
                asf_callctl k = ctl(x);
                asfc_close(&k, 10, nullptr);
            }
            EXPECT_EQ(rt_test::live.load(), before) << "left allocated";
            // A run in which no allocation failed has had enough of them: it must succeed, and it
            // is the last one of the sweep.
            if (!shot.fired()) {
                EXPECT_EQ(rc, 0) << c.asfcode;
                return;
            }
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(c.asfcode == ASF_E_NOMEM || c.asfcode == ASFC_E_MALFORMED) << c.asfcode;
        }, 200);
    }
}

TEST_F(Establish, SaveAndRestoreCarryTheState)
{
    asf_assoc *a = assoc();
    asfc_test::request req;
    asf_callctl c;
    ASSERT_EQ(connect(a, req, &c), 0);
    free_out(req);
    // A copy, because the save changes the state to 60 and the values from before it are needed
    // for the comparison.
    asfc_state before = *asfc_state_of(a);
    // Room for one state of 64 bytes and 8 more, so that the second save, which would need 128,
    // fails for lack of space.
    alignas(8) char area[64 + 8];
    asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
    c = ctl(a);
    ASSERT_EQ(asfc_save(&c, pk), 0) << c.asfcode;
    EXPECT_EQ(state_of(a), 60);
    EXPECT_EQ(pk->used, 64);
    EXPECT_EQ(asfc_save(&c, pk), -1) << "no room for a second state";
    EXPECT_EQ(c.asfcode, ASF_E_NOTINIT);
    asf_pack_free(pk);

    asf_assoc *b = assoc();
    // A new pack over the same memory starts reading at its beginning. The bytes are still there
    // after asf_pack_free because the area belongs to the test.
    pk = asf_pack_new(0, 0, area, sizeof area);
    c = ctl(b);
    ASSERT_EQ(asfc_restore(&c, pk), 0) << c.asfcode;
    asf_pack_free(pk);
    const asfc_state *st = asfc_state_of(b);
    // The restored state is 20 and not 60: what was saved is the state from before the association
    // was marked as handed over.
    EXPECT_EQ(st->state, before.state);
    EXPECT_EQ(st->peer_version, before.peer_version);
    EXPECT_EQ(st->option_kind, before.option_kind);
    EXPECT_EQ(std::memcmp(&st->proto, &before.proto, sizeof before.proto), 0);
    EXPECT_EQ(std::memcmp(&st->df, &before.df, sizeof before.df), 0);
    EXPECT_STREQ(b->family, "vx");

    // The session layer's part failing.
    the.lower_rc = -1;
    pk = asf_pack_new(0, 0, area, sizeof area);
    asf_assoc *d = assoc();
    c = ctl(d);
    EXPECT_EQ(asfc_restore(&c, pk), -1);
    EXPECT_EQ(state_of(d), 100);
    asf_pack_free(pk);
    asf_assoc *e = assoc();
    c = ctl(e);
    EXPECT_EQ(asfc_restore(&c, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOTINIT);
}

} // namespace
