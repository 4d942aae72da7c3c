// The option text of an entry: tokens, brackets and comments, each key's values and the
// errors of malformed texts.
#include "srv_fixture.h"

#include "oslib/crt_vector.h"

#include <optional>

namespace {

using srv_test::Directory;

// The text is copied one short of the field into a zeroed entry, so it stays terminated. The split
// is needed because the parser decides by the transport whether the b key counts.
srv_entry entry_on(const char *protocol, const std::string &options)
{
    srv_entry e{};
    std::strcpy(e.name, "db");
    std::strcpy(e.protocol, protocol);
    std::strncpy(e.options, options.c_str(), sizeof e.options - 1);
    srv_protocol_split(&e);
    return e;
}

// The fields a row expects; unset ones keep their initial value.
struct expect {
    int32_t rc = 0;
    // Both trust bits are set by default, so s=3 gives the same result as no s at all.
    uint8_t trust = SRV_TRUST_HOSTS_FILE | SRV_TRUST_BIT1;
    uint8_t r_flag = 1;
    int32_t keepalive = 1;
    int32_t bufsize = 0;
    uint8_t mux = 0;
    const char *group = "";
    const char *end = "";
    uint8_t random_start = 0;
    int32_t ident = 0;
    // Null means the parse must deliver no module text.
    const char *module = nullptr;
};

class SrvOptions : public Directory {
protected:
    void check(const char *what, const char *protocol, const std::string &text, const expect &x)
    {
        SCOPED_TRACE(std::string(what) + ": " + text);
        srv_entry e = entry_on(protocol, text);
        srv_options o;
        // A non-zero pattern in every byte exposes a field the parser forgets to initialise; zeros
        // could pass for defaults.
        std::memset(&o, 0x5a, sizeof o);
        EXPECT_EQ(srv_options_parse(&e, &o), x.rc);
        if (x.rc != 0) {
            // After an error only this field is defined for the caller: it must be null, so there
            // is nothing to free.
            EXPECT_EQ(o.module, nullptr);
            return;
        }
        EXPECT_EQ(o.trust, x.trust);
        EXPECT_EQ(o.r_flag, x.r_flag);
        EXPECT_EQ(o.keepalive, x.keepalive);
        EXPECT_EQ(o.bufsize, x.bufsize);
        EXPECT_EQ(o.mux, x.mux);
        EXPECT_STREQ(o.group, x.group);
        EXPECT_STREQ(o.end, x.end);
        EXPECT_EQ(o.random_start, x.random_start);
        EXPECT_EQ(o.ident, x.ident);
        if (x.module == nullptr)
            EXPECT_EQ(o.module, nullptr);
        else if (o.module == nullptr)
            ADD_FAILURE() << "no module text";
        else
            EXPECT_STREQ(o.module, x.module);
        // The module text belongs to the caller after a successful parse.
        crtv_free_if(o.module);
    }
};

TEST_F(SrvOptions, TokensCommentsAndBrackets)
{
    // Declared outside the rows because an expected group is only a pointer into this string.
    const std::string g128(128, 'g'), g129(129, 'g');
    struct row {
        const char *what, *protocol;
        std::string text;
        expect x;
    };
    // In the first long text b=100 is raised to 140, k=0 and s=2 apply, and c=1 comes after the
    // mark and is lost. The mark also works in mid-token: in c=1#,k=0 the c counts and k keeps its
    // default 1. Inside brackets c=1 is part of the module text and sets no random start.
    const row rows[] = {
        {"no options", "vksoctcp", "", {}},
        {"the comment mark ends the text", "vksoctcp", "b=100,k=0 s=2 #comment c=1",
         {.trust = SRV_TRUST_BIT1, .keepalive = 0, .bufsize = 140}},
        {"b only on tcp transports, unchecked elsewhere", "vzipcpip", "b=100,k=0 s=2 #comment c=1",
         {.trust = SRV_TRUST_BIT1, .keepalive = 0}},
        {"a mark inside a token", "vksoctcp", "c=1#,k=0", {.random_start = 1}},
        {"brackets hold commas", "vksoctcp", "csm=(pwmod,c=1)", {.module = "pwmod,c=1"}},
        {"brackets nest and hold blanks", "vksoctcp", "csm=(a(b, c)d) k=0", {.keepalive = 0, .module = "a(b, c)d"}},
        {"only the first csm counts", "vksoctcp", "csm=one,csm=two", {.module = "one"}},
        {"csm without brackets", "vksoctcp", "csm=plain", {.module = "plain"}},
        {"tabs and runs of separators", "vksoctcp", "\t,,k=0 ,\t r=0", {.r_flag = 0, .keepalive = 0}},
        {"later keys win", "vksoctcp", "i=5 i=6", {.ident = 6}},
        {"g and e of 128 characters", "vksoctcp", "g=" + g128 + " e=end", {.group = g128.c_str(), .end = "end"}},
        {"g of 129 characters", "vksoctcp", "g=" + g129, {.rc = SRV_ERR_BAD_OPTIONS}},
        {"unknown keys are ignored", "vksoctcp", "x=1 long=zz B=0", {}},
        {"a token without =", "vksoctcp", "k=0 lonely", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"a token without a value", "vksoctcp", "k=", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"a malformed token after a good one sets nothing", "vksoctcp", "k=0 m", {.rc = SRV_ERR_BAD_OPTIONS}},
    };
    for (const auto &r : rows)
        check(r.what, r.protocol, r.text, r.x);
}

TEST_F(SrvOptions, AtMost32Tokens)
{
    std::string text;
    // Unknown keys have no effect but use up the limit, so 31 of them leave room for exactly one
    // more token.
    for (int i = 0; i < 31; ++i)
        text += "x=1 ";
    check("the 32nd token counts", "vksoctcp", text + "k=0", {.keepalive = 0});
    // k=0 is token 32. r=0 is no longer applied, and the malformed lonely no longer raises an
    // error.
    check("the 33rd and later are ignored", "vksoctcp", text + "k=0 r=0 lonely", {.keepalive = 0});
}

TEST_F(SrvOptions, ValuesOfEachKey)
{
    struct row {
        const char *what, *protocol, *text;
        expect x;
    };
    // On soctcp b must be 1 to 32768, and small values become 140; other transports do not even
    // check that it is a number. For i the length counts as well as the value: ten digits with
    // leading zeros are fine, eleven are refused although they also mean 1. A later c=0 does not
    // undo c=1, unlike the keys where the last one wins.
    const row rows[] = {
        {"s=0", "vksoctcp", "s=0", {.trust = 0}},
        {"s=1", "vksoctcp", "s=1", {.trust = SRV_TRUST_HOSTS_FILE}},
        {"s=2", "vksoctcp", "s=2", {.trust = SRV_TRUST_BIT1}},
        {"s=3", "vksoctcp", "s=3", {}},
        {"s=4", "vksoctcp", "s=4", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"b=1 becomes 140", "vksoctcp", "b=1", {.bufsize = 140}},
        {"b=32768", "vksoctcp", "b=32768", {.bufsize = 32768}},
        {"b=0 on soctcp", "vksoctcp", "b=0", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"b=32769 on soctcp", "vksoctcp", "b=32769", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"b=0 on ipcpip", "vzipcpip", "b=0", {}},
        {"b=x on ipcshm", "vkipcshm", "b=x", {}},
        {"k=1", "vksoctcp", "k=1", {}},
        {"k=2", "vksoctcp", "k=2", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"r=2", "vksoctcp", "r=2", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"c=0 leaves the flag", "vksoctcp", "c=1 c=0", {.random_start = 1}},
        {"c=2", "vksoctcp", "c=2", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"i=0", "vksoctcp", "i=0", {}},
        {"i=2147483647", "vksoctcp", "i=2147483647", {.ident = 2147483647}},
        {"i=2147483648", "vksoctcp", "i=2147483648", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"i of 11 digits", "vksoctcp", "i=00000000001", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"i=0000000001", "vksoctcp", "i=0000000001", {.ident = 1}},
        {"i=-1", "vksoctcp", "i=-1", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"i=+1", "vksoctcp", "i=+1", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"m=x", "vksoctcp", "m=x", {.rc = SRV_ERR_BAD_OPTIONS}},
        {"m without VLM_SESSION_MUX", "vksoctcp", "m=3", {}},
    };
    for (const auto &r : rows)
        check(r.what, r.protocol, r.text, r.x);

    // Set only after the rows, whose last one needs m to be ignored: m=3 is checked but not stored
    // without this variable.
    env.set("VLM_SESSION_MUX", "1");
    check("m=3 with VLM_SESSION_MUX", "vksoctcp", "m=3", {.mux = 3});
    // 300 is 256 + 44, and the one-byte field keeps 44.
    check("m=300 keeps its low byte", "vksoctcp", "m=300", {.mux = 44});
    check("m=x with VLM_SESSION_MUX", "vksoctcp", "m=x", {.rc = SRV_ERR_BAD_OPTIONS});
}

TEST_F(SrvOptions, ErrorsFreeTheModuleText)
{
    // The module text has already been taken from csm when s=9 fails, so the parser has to release
    // it and reset the pointer.
    check("a bad value after csm", "vksoctcp", "csm=(mod) s=9", {.rc = SRV_ERR_BAD_OPTIONS});
    srv_entry e = entry_on("vksoctcp", "k=0 csm=(pwmod)");
    // Left uninitialised on purpose of the checks below: the parser must set module itself, even
    // when its allocation fails.
    srv_options o;
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        const int32_t rc = srv_options_parse(&e, &o);
        shot.disarm();
        // Here a failed allocation must always fail the parse; only a run without one may succeed.
        if (shot.fired()) {
            EXPECT_EQ(rc, SRV_ERR_NO_MEMORY);
            EXPECT_EQ(o.module, nullptr);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_NE(o.module, nullptr);
            // Every successful run owns a text, so it is freed before the shared o is used again.
            crtv_free(o.module);
            o.module = nullptr;
        }
    });
    EXPECT_EQ(srv_options_parse(nullptr, &o), -1);
    EXPECT_EQ(srv_options_parse(&e, nullptr), -1);
}

} // namespace
