// The hand-written fixtures against the codecs both ways: every writer produces the
// fixture's bytes exactly, and every reader takes from them what the tables say.
#include "asfc_fixture.h"

namespace asfc_test {
namespace {

// The server's records of the two fixture replies.
struct server_reply {
    // The records are held as raw pointers and released in the destructor, so a reply is built
    // once per test and passed on by pointer, never copied.
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);

    // Without a message the status keeps no entries, as the accepting reply needs. With one it
    // gets a single entry whose length leaves out the terminator, so "no such user" counts 12.
    server_reply(int32_t sql_error, const char *message)
    {
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.40");
        ci->stamp = asfc_strdup("stubsrv-0.1");
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 7;
        std::strcpy(ci->proto.family, "vx");
        ci->proto.version = 61;
        std::strcpy(ci->proto.transport, "soctcp");
        ci->proto.revision = 1;
        auto &s = *static_cast<asf_connstatus *>(status->ptr);
        s.subkind = ASFC_STATUS_ERRORS;
        s.sql_error = sql_error;
        if (message != nullptr) {
            s.entries = static_cast<asf_errentry *>(asfc_alloc(sizeof(asf_errentry)));
            s.entries[0].message = asfc_strdup(message);
            s.entries[0].length = int32_t(std::strlen(message));
            s.nentries = 1;
        }
    }
    ~server_reply()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(status);
    }
    asf_connstatus &st() { return *static_cast<asf_connstatus *>(status->ptr); }
};

using Golden = Codec;

// The fixtures are requests as the connect sends them: with the protocol information's
// defaults (version 61, transport revision 1) in place of the caller's -1.
void defaults_applied(request &r)
{
    // These tests call the writer directly and so bypass the connect that would replace the -1
    // values; without this step the bytes could not match the fixtures.
    r.ci->proto.version = 61;
    r.ci->proto.revision = 1;
}

TEST_F(Golden, UsualRequestIsWrittenAsTheTextFixture)
{
    request r;
    defaults_applied(r);
    int32_t form = 0;
    bytes got = write_request(r, &form);
    EXPECT_EQ(form, ASFC_FORM_TEXT);
    EXPECT_EQ(got, load_fixture("text_request"));
    std::string text(got.begin(), got.end());
    // The exact comparison above already covers these bytes, but this search names the cause when
    // it fails: the password's place stays empty between the user and the version, which leaves
    // two blanks side by side.
    EXPECT_NE(text.find("alice  9.250"), std::string::npos) << "no password: two blanks";
    EXPECT_NE(text.find(" :AG0AAAA9"), std::string::npos);
}

TEST_F(Golden, PasswordWithBlankIsWrittenAsTheBinaryTwin)
{
    request r;
    defaults_applied(r);
    // The blank is the only difference from the usual request, and no form is asked for. The
    // writer itself has to see that the text form cannot carry this password and report the binary
    // form through form.
    r.ci->cred.password = asfc_strdup("a b");
    int32_t form = 0;
    EXPECT_EQ(write_request(r, &form), load_fixture("binary_request"));
    EXPECT_EQ(form, ASFC_FORM_BINARY);
}

// Reads the fixture rather than the writer's output, so an error shared by writer and reader
// cannot cancel itself out.
TEST_F(Golden, TextFixtureIsReadByTheListener)
{
    decoded d;
    int32_t form = 0;
    ASSERT_EQ(read_request(load_fixture("text_request"), d, &form), 0) << ctl.asfcode;
    EXPECT_EQ(form, ASFC_FORM_TEXT);
    EXPECT_EQ(d.version, 61);
    EXPECT_STREQ(d.ci->service, "srvexec");
    EXPECT_EQ(d.ci->cred.kind, 1);
    EXPECT_EQ(str(d.ci->cred.user), "alice");
    EXPECT_EQ(d.ci->cred.password, nullptr) << "no -p word";
    EXPECT_EQ(str(d.ci->version), "9.250");
    EXPECT_EQ(str(d.ci->stamp), ASFC_PRODUCT_STAMP);
    EXPECT_EQ(str(d.ci->protocol), "sqli");
    EXPECT_EQ(d.ci->capability, 1);
    EXPECT_STREQ(d.ci->proto.family, "vx");
    EXPECT_EQ(d.ci->proto.version, 61);
    EXPECT_STREQ(d.ci->proto.transport, "soctcp");
    EXPECT_EQ(d.ci->proto.revision, 1);
    EXPECT_EQ(d.opts().kind, 2);
    EXPECT_EQ(d.opts().flags, 0u) << "from the binary section";
    EXPECT_EQ(str(d.opts().server), "srv");
    EXPECT_EQ(str(d.opts().primary), "stores");
    // An ASSERT, because the lines after it follow the pointer and would crash the whole test
    // program instead of failing one test.
    ASSERT_NE(d.env, nullptr);
    ASSERT_EQ(d.env->count, 1);
    EXPECT_EQ(d.env_at(0), "DBPATH=//srv");
    EXPECT_EQ(d.info.words[1], 0x1234);
    EXPECT_EQ(d.info.tail[0], 0);
    EXPECT_EQ(d.df.float_code, 0);
    EXPECT_EQ(d.df.text_code, 0);
    EXPECT_EQ(d.df.format[0], 16);
}

TEST_F(Golden, BinaryFixtureIsReadByTheListener)
{
    decoded d;
    int32_t form = 0;
    ASSERT_EQ(read_request(load_fixture("binary_request"), d, &form), 0) << ctl.asfcode;
    EXPECT_EQ(form, ASFC_FORM_BINARY);
    EXPECT_EQ(d.version, 61);
    EXPECT_EQ(str(d.ci->cred.user), "alice");
    // The blank comes back intact, which is what the binary form was chosen for.
    EXPECT_EQ(str(d.ci->cred.password), "a b");
    EXPECT_EQ(str(d.ci->stamp), ASFC_PRODUCT_STAMP);
    EXPECT_EQ(d.opts().kind, 2);
    EXPECT_EQ(str(d.opts().primary), "stores");
    // A name that the request does not carry stays null rather than becoming an empty string, so
    // callers can tell the two apart.
    EXPECT_EQ(d.opts().second, nullptr);
    EXPECT_EQ(d.ci->proto.version, 61);
    EXPECT_EQ(d.ci->proto.revision, 1);
    ASSERT_NE(d.env, nullptr);
    EXPECT_EQ(d.env_at(0), "DBPATH=//srv");
    EXPECT_EQ(d.info.words[1], 0x1234);
    EXPECT_EQ(d.df.float_code, 0);
    EXPECT_EQ(d.df.text_code, 0);
}

TEST_F(Golden, AcceptingReplyBothWays)
{
    server_reply s(0, nullptr);
    bytes out(512);
    rscbufctl buf = view(out);
    ASSERT_EQ(asfc_reply_write(&ctl, ASFC_MARK_ONE_STEP, 0, 61, 2, 61, s.ci, s.status, nullptr,
                               nullptr, &buf), 0);
    // The writer leaves the length used in buf.size; trimming the 512 bytes of room to it makes
    // the vector comparison cover the length as well as the content.
    out.resize(size_t(buf.size));
    EXPECT_EQ(out, load_fixture("reply_accept"));

    // The reading half starts again from the fixture, not from out, so it stands on its own when
    // the writing half fails.
    decoded d;
    int32_t marker = 0;
    ASSERT_EQ(read_reply(load_fixture("reply_accept"), d, 2, &marker), 0) << ctl.asfcode;
    EXPECT_EQ(marker, ASFC_MARK_ONE_STEP);
    EXPECT_EQ(d.version, 61);
    EXPECT_EQ(str(d.ci->version), "9.40");
    // A reply says nothing about a user, so the credentials stay at kind 0 with no name.
    EXPECT_EQ(d.ci->cred.kind, 0);
    EXPECT_EQ(d.ci->cred.user, nullptr);
    EXPECT_EQ(d.ci->capability, 7);
    EXPECT_EQ(d.status().subkind, ASFC_STATUS_ERRORS);
    EXPECT_EQ(d.status().sql_error, 0);
    EXPECT_EQ(d.status().nentries, 0);
    EXPECT_EQ(d.info.words[1], -1) << "no client information: decoder defaults";
    EXPECT_EQ(d.info.tail[1], -1);
}

TEST_F(Golden, RefusalBothWays)
{
    server_reply s(-951, "no such user");
    bytes out(512);
    rscbufctl buf = view(out);
    ASSERT_EQ(asfc_reply_write(&ctl, ASFC_MARK_ONE_STEP, 0, 61, 2, 61, s.ci, s.status, nullptr,
                               nullptr, &buf), 0);
    out.resize(size_t(buf.size));
    EXPECT_EQ(out, load_fixture("reply_refused"));

    decoded d;
    // A well-formed refusal is still a failure to the caller: the reader returns -1 with
    // ASF_REFUSED and puts the SQL error into oserr, yet it delivers the decoded status item too.
    // The checks below depend on that item.
    EXPECT_EQ(read_reply(load_fixture("reply_refused"), d), -1);
    EXPECT_EQ(ctl.asfcode, ASF_REFUSED);
    EXPECT_EQ(ctl.oserr, -951);
    EXPECT_STREQ(ctl.errstr, "");
    ASSERT_NE(d.item, nullptr);
    EXPECT_EQ(d.status().sql_error, -951);
    ASSERT_EQ(d.status().nentries, 1);
    EXPECT_EQ(d.status().entries[0].offset, 0);
    // The string is built from the entry's own length, so a wrong length fails here even if the
    // text itself is right.
    EXPECT_EQ(std::string(d.status().entries[0].message, size_t(d.status().entries[0].length)),
              "no such user");
}

// Checks the writer on two of the older fixtures and the reader on three. In the first loop the
// null message is cast so that both tuples have the same type, which the braced list needs.
TEST_F(Golden, OlderRepliesBothWays)
{
    // The server's side writes SQ_DONE and SQ_ERR as the fixtures have them.
    for (auto [name, sql, isam, message] :
         {std::tuple{"old_done", 0, 0, (const char *)nullptr}, std::tuple{"old_err", -951, -111, "no such user"}}) {
        SCOPED_TRACE(name);
        server_reply s(sql, message);
        s.st().isam_error = isam;
        bytes out(256);
        rscbufctl buf = view(out);
        // The newer replies pass 61 twice in this call; here 50 and 0 stand in those places and
        // the writer has to produce the older layout from the same records.
        ASSERT_EQ(asfc_reply_write(&ctl, ASFC_MARK_ONE_STEP, 0, 50, 2, 0, s.ci, s.status, nullptr,
                                   nullptr, &buf), 0);
        out.resize(size_t(buf.size));
        EXPECT_EQ(out, load_fixture(name));
    }

    // The two failures are reported differently: old_cost_exit gives ASF_REFUSED with no SQL
    // error, while old_err gives -408 with the SQL error -951 in oserr as well as in the status.
    struct row {
        const char *fixture;
        int32_t rc, asfcode, oserr, sql, isam;
        const char *message;
    } rows[] = {
        {"old_done", 0, 0, 0, 0, 0, nullptr},
        {"old_cost_exit", -1, ASF_REFUSED, 0, 0, 0, nullptr},
        {"old_err", -1, -408, -951, -951, -111, "no such user"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.fixture);
        // Cleared for each row so that codes left by the row before cannot satisfy the comparison.
        ctl = asf_callctl{};
        decoded d;
        int32_t marker = -1;
        EXPECT_EQ(read_reply(load_fixture(r.fixture), d, 2, &marker), r.rc);
        // The marker has to be stored as 0 for all three older replies; the -1 it starts with
        // would fail here.
        EXPECT_EQ(marker, 0);
        EXPECT_EQ(ctl.asfcode, r.asfcode);
        EXPECT_EQ(ctl.oserr, r.oserr);
        ASSERT_NE(d.ci, nullptr);
        // These values are the same for all three rows, the two failures included, so the reader
        // must fill in the records before it returns -1.
        EXPECT_STREQ(d.ci->service, "srvvelm");
        EXPECT_EQ(str(d.ci->version), "");
        EXPECT_EQ(d.ci->proto.revision, 1);
        EXPECT_EQ(d.version, 0);
        EXPECT_EQ(d.df.float_code, 1);
        EXPECT_EQ(d.df.format[2], 16);
        ASSERT_NE(d.item, nullptr);
        EXPECT_EQ(d.status().subkind, ASFC_STATUS_ERRORS);
        EXPECT_EQ(d.status().sql_error, r.sql);
        EXPECT_EQ(d.status().isam_error, r.isam);
        if (r.message != nullptr) {
            ASSERT_EQ(d.status().nentries, 1);
            // Read as a C string without the length, so this also needs the reader to terminate
            // the message.
            EXPECT_EQ(std::string(d.status().entries[0].message), r.message);
        } else {
            EXPECT_EQ(d.status().nentries, 0);
        }
    }
}

} // namespace
} // namespace asfc_test
