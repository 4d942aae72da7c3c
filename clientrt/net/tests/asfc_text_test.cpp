// The text form of the request: writer to listener round trips over the option kinds,
// flags, modifiers and groups, the listener's option parse table on requests without a
// binary section, the choice of form and the limits of both sides.
#include "asfc_fixture.h"

namespace asfc_test {
namespace {

using Text = Codec;

// The option words of a written text request: what lies between the stamp and "-f".
std::string option_words(const bytes &req)
{
    // The whole buffer becomes the string, closing NUL and section included, so the cut rests on
    // the two searches below and not on a length.
    std::string t(req.begin(), req.end());
    size_t start = t.find(ASFC_PRODUCT_STAMP);
    size_t end = t.find(" -fIEEEI");
    if (start == std::string::npos || end == std::string::npos)
        return "<none>";
    // sizeof counts the stamp's closing NUL, so this one step passes the stamp and the single
    // blank that follows it.
    start += sizeof ASFC_PRODUCT_STAMP;
    return t.substr(start, end - start);
}

// One request and what both ends make of it: the values set on the options, the words the writer
// must produce and the strings the listener must give back. Group and member have no got_ columns
// because the test derives them from the inputs.
struct opt_row {
    const char *why;
    int32_t kind;
    uint32_t flags;
    const char *primary, *second, *argument, *group, *member;
    const char *words;
    // What the listener rebuilds from the words (kind and flags come from the section).
    const char *got_primary, *got_second, *got_argument;
};

// A missing second value of a connect is written as "-" to hold its place and reads back as null.
// One modifier is written even when two flags are set, -b before -a and -l before -n. An empty
// argument adds nothing to the modifier and comes back as null.
const opt_row option_rows[] = {
    {"connect with a plain second value", 1, 0x1, "db", "host", nullptr, nullptr, nullptr,
     "-cdb host", "db", "host", nullptr},
    {"connect without second value, -l with argument", 1, 0x3 | ASFC_OPT_L, "db", nullptr, "x",
     nullptr, nullptr, "-cdb - -lx", "db", nullptr, "x"},
    {"connect with a path, -b wins over -a", 1, 0x2 | ASFC_OPT_B | ASFC_OPT_A, "db", "/a/b", "y",
     nullptr, nullptr, "-cdb /a/b -by", "db", "/a/b", "y"},
    {"connect -a without argument", 1, 0x1 | ASFC_OPT_A, "db", "host", "", nullptr, nullptr,
     "-cdb host -a", "db", "host", nullptr},
    {"database exclusive", 2, ASFC_OPT_EXCL, "stores", nullptr, nullptr, nullptr, nullptr,
     "-dstores -e", "stores", nullptr, nullptr},
    {"service with -a and argument", 3, 0x2 | ASFC_OPT_A, "svc", nullptr, "q", nullptr, nullptr,
     "-ssvc - -aq", "svc", nullptr, "q"},
    {"name with -n", 4, ASFC_OPT_N, "nm", nullptr, nullptr, nullptr, nullptr, "-nnm -n", "nm",
     nullptr, nullptr},
    {"name: -l before -n", 4, ASFC_OPT_L | ASFC_OPT_N, "nm", nullptr, nullptr, nullptr, nullptr,
     "-nnm -l", "nm", nullptr, nullptr},
    {"remote", 5, 0, "rem", nullptr, nullptr, nullptr, nullptr, "-rrem", "rem", nullptr, nullptr},
    {"ping", 6, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "-p", nullptr, nullptr, nullptr},
    {"list", 7, 0, nullptr, "lst", nullptr, nullptr, nullptr, "-llst", nullptr, "lst", nullptr},
    {"kind 10", 10, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "-x", nullptr, nullptr, nullptr},
    {"kind 11 with a database", 11, 0, "db", nullptr, nullptr, nullptr, nullptr, "-ddb", "db",
     nullptr, nullptr},
    {"kind 11 without", 11, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "-p", nullptr, nullptr,
     nullptr},
    {"group r with member", 2, ASFC_OPT_GROUP_R, "stores", nullptr, nullptr, "grp", "mem",
     "-dstores -gr grp mem", "stores", nullptr, nullptr},
    {"group without member", 5, 0, "rem", nullptr, nullptr, "grp", nullptr, "-rrem -g grp", "rem",
     nullptr, nullptr},
    {"member without group is not written", 5, 0, "rem", nullptr, nullptr, "", "mem", "-rrem",
     "rem", nullptr, nullptr},
};

// Kind and flags must survive even where the words could not carry them. Kind 11 is written as
// "-ddb" or "-p", forms that the parse table below reads as kinds 2 and 6, and "-by" shows nothing
// of the -a flag; the section restores them.
TEST_F(Text, WriterToListenerRoundTrips)
{
    for (const opt_row &r : option_rows) {
        SCOPED_TRACE(r.why);
        request q;
        asf_connopts &o = q.opts();
        o.kind = r.kind;
        o.flags = r.flags;
        request::set(o.primary, r.primary);
        request::set(o.second, r.second);
        request::set(o.argument, r.argument);
        request::set(o.group, r.group);
        request::set(o.member, r.member);
        int32_t form = 0;
        bytes req = write_request(q, &form);
        // The form is asserted first because the cut made by option_words fits the text form
        // alone.
        ASSERT_EQ(form, ASFC_FORM_TEXT) << ctl.asfcode;
        EXPECT_EQ(option_words(req), r.words);
        decoded d;
        ASSERT_EQ(read_request(req, d), 0) << ctl.asfcode;
        EXPECT_EQ(d.opts().kind, r.kind);
        EXPECT_EQ(d.opts().flags, r.flags);
        EXPECT_EQ(str(d.opts().server), "srv");
        EXPECT_EQ(str(d.opts().primary), str(r.got_primary));
        EXPECT_EQ(str(d.opts().second), str(r.got_second));
        EXPECT_EQ(str(d.opts().argument), str(r.got_argument));
        // An empty group counts as no group, and the member is dropped with it: the last row sets
        // "" and "mem", writes "-rrem" and must read both back as absent.
        bool grouped = r.group != nullptr && *r.group != '\0';
        EXPECT_EQ(str(d.opts().group), grouped ? r.group : "<absent>");
        EXPECT_EQ(str(d.opts().member), grouped && r.member != nullptr ? r.member : "<absent>");
        ASSERT_NE(d.env, nullptr);
        EXPECT_EQ(d.env_at(0), "DBPATH=//srv");
    }
}

// A request line without binary section, as an older client sends it.
bytes line(const std::string &options)
{
    // The two blanks stand where a password word could go. They do not make an empty word: the
    // options still follow as the fifth word, after program, user, version and stamp.
    std::string t = "srvexec u  9.1 stamp " + options;
    bytes b(t.begin(), t.end());
    // The listener refuses a text without its closing NUL, so the helper adds it.
    b.push_back(0);
    return b;
}

// With no section, the listener works out kind and flags from the words. The letter gives the kind
// and its surroundings the low flag bits. For kind 1, "host" or "-" gives 0x1 and a path gives
// 0x2; "-lx" turns the 0x1 of "host" into 0x2, while a bare modifier leaves it. Kinds 2, 4 and 5
// give 0x3, kind 3 gives 0x2, and "-e" adds 0x4 to make 0x7.
TEST_F(Text, ListenerOptionParseTable)
{
    // A null string column means that the listener must leave the field null. In the two "-t" rows
    // "-g grp" loses the group, while "-gr grp" keeps it and sets its flag.
    struct row {
        const char *options;
        int32_t kind;
        uint32_t flags;
        const char *primary, *second, *argument, *group, *member;
    } rows[] = {
        {"-cdb host -fIEEEI", 1, 0x1, "db", "host", nullptr, nullptr, nullptr},
        {"-cdb - -fIEEEI", 1, 0x1, "db", nullptr, nullptr, nullptr, nullptr},
        {"-cdb /x/y -fIEEEI", 1, 0x2, "db", "/x/y", nullptr, nullptr, nullptr},
        {"-cdb host -lx -fIEEEI", 1, 0x2 | ASFC_OPT_L, "db", "host", "x", nullptr, nullptr},
        {"-cdb - -l -fIEEEI", 1, 0x1 | ASFC_OPT_L, "db", nullptr, nullptr, nullptr, nullptr},
        {"-cdb /p -l -fIEEEI", 1, 0x2 | ASFC_OPT_L, "db", "/p", nullptr, nullptr, nullptr},
        {"-cdb host -a -fIEEEI", 1, 0x1 | ASFC_OPT_A, "db", "host", nullptr, nullptr, nullptr},
        {"-cdb host -b -fIEEEI", 1, 0x1 | ASFC_OPT_B, "db", "host", nullptr, nullptr, nullptr},
        {"-dstores -e -fIEEEI", 2, 0x7, "stores", nullptr, nullptr, nullptr, nullptr},
        {"-dstores -fIEEEI", 2, 0x3, "stores", nullptr, nullptr, nullptr, nullptr},
        {"-nnm -a -fIEEEI", 4, 0x3 | ASFC_OPT_A, "nm", nullptr, nullptr, nullptr, nullptr},
        {"-nnm -n -fIEEEI", 4, 0x3 | ASFC_OPT_N, "nm", nullptr, nullptr, nullptr, nullptr},
        {"-rrem -fIEEEI", 5, 0x3, "rem", nullptr, nullptr, nullptr, nullptr},
        {"-ssvc - -fIEEEI", 3, 0x2, "svc", nullptr, nullptr, nullptr, nullptr},
        {"-ssvc - -lq -fIEEEI", 3, 0x2 | ASFC_OPT_L, "svc", nullptr, "q", nullptr, nullptr},
        {"-rrem -gr grp mem -fIEEEI", 5, 0x3 | ASFC_OPT_GROUP_R, "rem", nullptr, nullptr, "grp", "mem"},
        {"-rrem -g grp -fIEEEI", 5, 0x3, "rem", nullptr, nullptr, "grp", nullptr},
        {"-V -fIEEEI", 9, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-t -g grp -fIEEEI", 8, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-t -gr grp -fIEEEI", 8, ASFC_OPT_GROUP_R, nullptr, nullptr, nullptr, "grp", nullptr},
        {"-p -fIEEEI", 6, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-Xdb -fIEEEI", 11, 0, "db", nullptr, nullptr, nullptr, nullptr},
        {"-llst -fIEEEI", 7, 0, nullptr, "lst", nullptr, nullptr, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.options);
        decoded d;
        ASSERT_EQ(read_request(line(r.options), d), 0) << ctl.asfcode;
        EXPECT_EQ(d.opts().kind, r.kind);
        EXPECT_EQ(d.opts().flags, r.flags);
        EXPECT_EQ(str(d.opts().primary), str(r.primary));
        EXPECT_EQ(str(d.opts().second), str(r.second));
        EXPECT_EQ(str(d.opts().argument), str(r.argument));
        EXPECT_EQ(str(d.opts().group), str(r.group));
        EXPECT_EQ(str(d.opts().member), str(r.member));
        // No word of these lines carries the server name, so it stays null here; in the round
        // trips it came from the section.
        EXPECT_EQ(d.opts().server, nullptr);
        // Without a binary section: version 0, the defaults of the protocol information.
        EXPECT_EQ(d.version, 0);
        EXPECT_STREQ(d.ci->service, "srvexec");
        EXPECT_EQ(d.ci->proto.version, 50);
        EXPECT_EQ(d.ci->proto.revision, 1);
        EXPECT_EQ(d.info.words[1], -1);
        // None of the rows has a NAME=value word, and then the listener gives no environment list
        // at all, not an empty one.
        EXPECT_EQ(d.env, nullptr);
    }
}

TEST_F(Text, ListenerWordsAndFloatFormat)
{
    decoded d;
    ASSERT_EQ(read_request(line("-psecret -dstores -fIEEEM A=1 B=x=y -x=z"), d), 0) << ctl.asfcode;
    // "-psecret" stands where the password goes only as the third word.
    EXPECT_EQ(d.ci->cred.password, nullptr);
    // The same holder takes a second result, so the first is cleared before the next read.
    d.clear();
    std::string t = "srvexec u -psecret 9.1 stamp -dstores -fIEEEM A=1 B=x=y -x=z";
    bytes b(t.begin(), t.end());
    b.push_back(0);
    ASSERT_EQ(read_request(b, d), 0) << ctl.asfcode;
    EXPECT_EQ(str(d.ci->cred.password), "secret");
    EXPECT_EQ(str(d.ci->version), "9.1");
    EXPECT_EQ(str(d.ci->stamp), "stamp");
    // "-fIEEEM" sets both codes to 16, the text code as well as the float code.
    EXPECT_EQ(d.df.float_code, 16);
    EXPECT_EQ(d.df.text_code, 16);
    ASSERT_NE(d.env, nullptr);
    // A word starting with "-" is no environment entry even when it holds "=", so "-x=z" is left
    // out and two remain. "B=x=y" is kept whole with its second "=".
    ASSERT_EQ(d.env->count, 2);
    EXPECT_EQ(d.env_at(0), "A=1");
    EXPECT_EQ(d.env_at(1), "B=x=y");

    // The float code tells a missing word from a bare one: no "-f" gives 1, "-f" alone gives 16
    // like "-fIEEEM", and "-fIEEEI" gives 0.
    struct row {
        const char *options;
        int32_t code;
    } rows[] = {{"-dstores -fIEEEI", 0}, {"-dstores -f", 16}, {"-dstores -fIEEEM", 16}, {"-dstores", 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.options);
        decoded e;
        ASSERT_EQ(read_request(line(r.options), e), 0);
        EXPECT_EQ(e.df.float_code, r.code);
    }
}

TEST_F(Text, ListenerRefusesMalformedText)
{
    // Five fixed words, then one entry for i from 5 to 49, which is 45 more and exactly 50 in
    // total. One further word makes the 51 of the first refused row.
    std::string fifty = "srvexec u 9 s -dstores";
    for (int i = 5; i < 50; ++i)
        fifty += " W" + std::to_string(i) + "=1";
    auto with_nul = [](std::string t) {
        bytes b(t.begin(), t.end());
        b.push_back(0);
        return b;
    };
    {
        decoded d;
        EXPECT_EQ(read_request(with_nul(fifty), d), 0) << "50 words fit the table";
        EXPECT_EQ(d.env->count, 45);
    }
    // The two section rows differ in one character. "AGwA" decodes to 00 6C 00, whose tag is 108,
    // and is refused for it. "AG0A" decodes to 00 6D 00, tag 109, so it passes that check and
    // fails because the section ends after six bytes.
    struct row {
        const char *why;
        bytes in;
    } rows[] = {
        {"51 words", with_nul(fifty + " W=2")},
        {"no closing NUL", text_bytes("srvexec u 9 s -dstores")},
        {"an unknown option word", line("-qstores -fIEEEI")},
        {"no option word", line("stores -fIEEEI")},
        {"-s without the word after it", with_nul("srvexec u 9 s -ssvc")},
        {"too few words", with_nul("srvexec u 9")},
        {"a section starting with neither 101 nor 109", line("-dstores -fIEEEI :AGwAAAA9")},
        {"a section ending inside a field", line("-dstores -fIEEEI :AG0AAAA9")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        decoded d;
        // Cleared per row, so a -408 left by the row before cannot satisfy the check.
        ctl = asf_callctl{};
        EXPECT_EQ(read_request(r.in, d), -1);
        EXPECT_EQ(ctl.asfcode, -408);
    }
}

TEST_F(Text, SectionMayCarryATag101Block)
{
    // The binary request's block, after its marker, encoded as the section.
    bytes bin = load_fixture("binary_request");
    // b64v_encode is given no output size, so the string must have its full length beforehand. The
    // two bytes left out of the count are the binary request's marker.
    std::string coded(size_t(b64v_encoded_len(int32_t(bin.size() - 2))), '?');
    b64v_encode(bin.data() + 2, coded.data(), int32_t(bin.size() - 2));
    decoded d;
    // The words name another database and float format than the block, so the checks below tell
    // which source won: the block gives "stores" and float code 0, where the words would give
    // "other" and 16.
    ASSERT_EQ(read_request(line("-dother -fIEEEM :" + coded), d), 0) << ctl.asfcode;
    EXPECT_EQ(d.version, 61);
    EXPECT_EQ(str(d.ci->cred.password), "a b");
    EXPECT_EQ(str(d.opts().primary), "stores") << "the block, not the words";
    EXPECT_EQ(d.df.float_code, 0);
}

TEST_F(Text, SectionLengths)
{
    // The section's size follows the server name: 104 bytes and the name's length.
    for (const char *server : {"sv", "srv", "srvx"}) {
        SCOPED_TRACE(server);
        request q;
        request::set(q.opts().server, server);
        bytes req = write_request(q);
        ASSERT_FALSE(req.empty());
        std::string t(req.begin(), req.end());
        size_t colon = t.find(" :");
        ASSERT_NE(colon, std::string::npos);
        size_t chars = t.size() - colon - 3;   // without " :" and the closing NUL
        // Names of two, three and four characters give 106, 107 and 108 bytes, which leave 1, 2
        // and 0 over a multiple of three. The section then has 142, 143 and 144 characters, so the
        // three possible group ends are covered.
        int32_t n = 104 + int32_t(std::strlen(server));
        EXPECT_EQ(chars, size_t(b64v_encoded_len(n)));
        if (n % 3 == 1) {
            EXPECT_EQ(chars, size_t(n / 3 * 4 + 2)) << "3k+1 bytes give 4k+2 characters";
        }
        EXPECT_EQ(t.find_first_of(" \n", colon + 2), std::string::npos) << "the section ends the text";
        EXPECT_EQ(req.back(), 0);
    }
}

// Text is chosen if the listener can take the words apart again. A blank would shift the word
// positions, an "=" would blur the border between name and value, and an empty user would let the
// version slide into the user's place. Such requests go in binary, with nothing shortened.
TEST_F(Text, FormChoice)
{
    // 29 characters is the longest password here that goes as text and 30 already goes in binary,
    // while 600 is well past the 511 characters of the option words.
    std::string long30(30, 'p'), long29(29, 'p'), long600(600, 'd');
    struct row {
        const char *why;
        const char *service, *user, *password, *env_name, *env_value, *primary;
        int32_t opt_kind, form;
    } rows[] = {
        {"the usual request", "srvexec", "alice", nullptr, "A", "1", "stores", 2, ASFC_FORM_TEXT},
        {"the server-information service", "srvvelm", "alice", nullptr, "A", "1", "stores", 2, ASFC_FORM_TEXT},
        {"another service", "vktape", "alice", nullptr, "A", "1", "stores", 2, ASFC_FORM_BINARY},
        {"an environment value with =", "srvexec", "alice", nullptr, "A", "x=y", "stores", 2, ASFC_FORM_BINARY},
        {"an environment value with a blank", "srvexec", "alice", nullptr, "A", "x y", "stores", 2, ASFC_FORM_BINARY},
        {"an environment name with =", "srvexec", "alice", nullptr, "A=", "1", "stores", 2, ASFC_FORM_BINARY},
        {"a user with a blank", "srvexec", "al ice", nullptr, "A", "1", "stores", 2, ASFC_FORM_BINARY},
        {"a password with a blank", "srvexec", "alice", "a b", "A", "1", "stores", 2, ASFC_FORM_BINARY},
        {"a password of 29 characters", "srvexec", "alice", long29.c_str(), "A", "1", "stores", 2, ASFC_FORM_TEXT},
        {"a password of 30 characters: nothing is cut", "srvexec", "alice", long30.c_str(), "A", "1", "stores", 2, ASFC_FORM_BINARY},
        {"option words over 511 characters", "srvexec", "alice", nullptr, "A", "1", long600.c_str(), 2, ASFC_FORM_BINARY},
        {"no user: the listener finds the words by place", "srvexec", "", nullptr, "A", "1", "stores", 2, ASFC_FORM_BINARY},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        request q;
        std::strcpy(q.ci->service, r.service);
        request::set(q.ci->cred.user, r.user);
        request::set(q.ci->cred.password, r.password);
        // The list holds its names as const pointers, hence the cast. Entry 0 has to exist already
        // in the request's list, as it is replaced and not added.
        request::set(const_cast<char *&>(q.env->names[0]), r.env_name);
        request::set(q.env->values[0], r.env_value);
        request::set(q.opts().primary, r.primary);
        q.opts().kind = r.opt_kind;
        // The choice asked for in advance must agree with the form the writer then really uses,
        // which is compared with the same column below.
        EXPECT_EQ(asfc_request_form(&ctl, &q.open), r.form);
        int32_t form = 0;
        bytes req = write_request(q, &form);
        ASSERT_FALSE(req.empty()) << ctl.asfcode;
        EXPECT_EQ(form, r.form);
        decoded d;
        // Both forms have to give back the same strings. "srvvelm" comes back too although its
        // text begins with "srvexec", so the listener does not take the service from the first
        // word when a section is there.
        ASSERT_EQ(read_request(req, d), 0) << ctl.asfcode;
        EXPECT_EQ(str(d.ci->cred.password), str(r.password));
        EXPECT_STREQ(d.ci->service, r.service) << "the text's first word is always srvexec";
        if (form == ASFC_FORM_TEXT) {
            EXPECT_EQ(std::string(req.begin(), req.begin() + 8), "srvexec ");
        }
        EXPECT_EQ(str(d.opts().primary), str(r.primary));
        EXPECT_EQ(d.env_at(0), std::string(r.env_name) + "=" + r.env_value);
    }
    // A null request is accepted and does not ask for the binary form.
    EXPECT_EQ(asfc_needs_binary(nullptr), 0);

    // Words: the program word, user, version, stamp, the option words, "-f", the
    // environment entries and the section; a listener reads at most 50.
    for (auto [entries, form] : {std::pair{41, ASFC_FORM_TEXT}, std::pair{42, ASFC_FORM_BINARY}}) {
        // Program word, user, version, stamp, "-f" and section make six words, and the option with
        // "-g grp" makes three. With 41 entries that is 50, the most a listener reads; with 42 it
        // is 51, so the request must go in binary.
        SCOPED_TRACE(entries);
        request q;
        asfc_evlist_free(q.env);
        // The open block keeps its own pointer to the environment, so both are set together;
        // otherwise the writer would still see the list just freed.
        q.env = q.open.env = asfc_evlist_new(entries);
        for (int i = 0; i < entries; ++i)
            q.add_env(("V" + std::to_string(i)).c_str(), "1");
        request::set(q.opts().group, "grp");
        int32_t got = 0;
        bytes req = write_request(q, &got);
        EXPECT_EQ(got, form);
        decoded d;
        ASSERT_EQ(read_request(req, d), 0) << ctl.asfcode;
        EXPECT_EQ(d.env->count, entries);
    }
}

// A failed write leaves no partial request: the result is empty and asfcode tells the reason.
// Kinds 8 and 9 are refused here although the listener reads them, as "-t" and "-V".
TEST_F(Text, WriterErrors)
{
    struct row {
        const char *why;
        int32_t item_kind, opt_kind;
        bool conninfo;
        int32_t asfcode;
    } rows[] = {
        {"option kind 8 has no text words", 1, 8, true, -25563},
        {"option kind 9", 1, 9, true, -25563},
        {"option kind 12", 1, 12, true, -25563},
        {"an item of kind 2", 2, 2, true, -25563},
        {"no connection information", 1, 2, false, -25563},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        request q;
        q.opts().kind = r.opt_kind;
        q.item->kind = static_cast<int16_t>(r.item_kind);
        // The pointer in the open block is cleared, while q.ci still refers to the record.
        if (!r.conninfo)
            q.open.conninfo = nullptr;
        ctl = asf_callctl{};
        EXPECT_TRUE(write_request(q).empty());
        EXPECT_EQ(ctl.asfcode, r.asfcode);
        // The kind is put back before q goes out of scope, so the request does not end with a kind
        // its item does not have.
        q.item->kind = ASFC_ITEM_OPTIONS;
    }
    // A request over its buffer, in either form: -406, nothing cut.
    for (const char *password : {(const char *)nullptr, "a b"}) {
        // The password picks the form: null leaves the request in text, and the blank in "a b"
        // sends it to binary, so both writers meet the limit.
        request q;
        request::set(q.ci->cred.password, password);
        std::string value(300, 'v');
        asfc_evlist_free(q.env);
        q.env = q.open.env = asfc_evlist_new(8);
        for (int i = 0; i < 8; ++i)
            q.add_env(("V" + std::to_string(i)).c_str(), value.c_str());
        ctl = asf_callctl{};
        EXPECT_TRUE(write_request(q, nullptr, 4096).empty());
        EXPECT_EQ(ctl.asfcode, -406);
        EXPECT_STREQ(ctl.errstr, "");
    }
    // The text writer itself refuses a long password rather than cut it.
    request q;
    // The codec is called directly because write_request would avoid the case: with 30 characters
    // the form choice goes to binary and the text writer is not reached.
    request::set(q.ci->cred.password, std::string(30, 'p').c_str());
    // The buffer has the full request size, so the refusal comes from the password and not from a
    // lack of room.
    bytes out(ASFC_REQUEST_MAX);
    rscbufctl buf = view(out);
    int32_t version = 0;
    EXPECT_EQ(asfc_text_codec(&ctl, ASFC_WRITE, &buf, &version, &q.ci, &q.item, &q.env, &q.info, nullptr), -1);
    EXPECT_EQ(ctl.asfcode, -406);
    // The error text must not repeat the password, not even a piece of it.
    EXPECT_EQ(std::string(ctl.errstr).find("ppp"), std::string::npos);
}

} // namespace
} // namespace asfc_test
