// The password module through its interface table, as the network layer drives it: the
// module's options and entry, both handshakes against each other in one process (their edge
// cases as one table), messages a hostile peer could send, key renewal, a host of the first
// interface version, a fixed vector checked against the openssl command, allocation
// failures and server contexts from several threads.
#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pwcsm_host.h"

using namespace pwtest;

namespace {

// libcrypto keeps its own allocator in this program, so that the allocation sweeps below
// fail the module's allocations only.
const bool crypto_allocated = [] {
    // Runs while the program's globals are set up, before a test can call csm_init. One allocation
    // is enough for CRYPTO_set_mem_functions to refuse the module's wrappers later.
    BN_free(BN_new());
    return true;
}();

// Two lower-case digits a byte without separators, the same form the od and tr pipeline of the
// fixed vector test prints, so both can be compared as strings.
std::string hex(const bytes &b)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

bytes unhex(const std::string &h)
{
    bytes b;
    // Takes whole pairs: the condition i + 1 < size drops an odd last digit, and std::stoi throws
    // on a pair that does not start with a hex digit.
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// Builds the frame by hand instead of calling message_append, so the tests do not check the
// module's framing against itself. The type 3 with the payload 01 gives 00 03 00 01 01; a payload
// above 65535 bytes would have its length cut to 16 bits.
bytes message(uint16_t type, const bytes &payload)
{
    bytes m{static_cast<unsigned char>(type >> 8), static_cast<unsigned char>(type),
            static_cast<unsigned char>(payload.size() >> 8), static_cast<unsigned char>(payload.size())};
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

// The test host keeps its switches in globals that outlive a test, so each test starts here. The
// fixed private values are taken back as well; left in place, they would give later tests the same
// keys again. The renewal interval needs no reset, since csm_init sets it.
void reset_host()
{
    checks.clear();
    host_texts = false;
    fail_at = -1;
    alloc_count = 0;
    failed_once = false;
    pwcsm::set_fixed_private(0, nullptr, 0);
    pwcsm::set_fixed_private(1, nullptr, 0);
}

TEST(PwcsmInit, OptionsAndTheInterfaceTable)
{
    // Each refused row expects the first letter of the failing item as text and a renewal of 100.
    // For "r=5,d=abcd" the 5 was already read, but parse_module_options hands its result over only
    // when the whole text is good.
    struct row {
        const char *options;
        int32_t rc, code;
        const char *text;
        int32_t renewal;
    } rows[] = {
        {nullptr, 0, 0, "", 100},
        {"", 0, 0, "", 100},
        {"r=1", 0, 0, "", 1},
        {"r=999999,d=abc,s=0123456789012345678901234567890", 0, 0, "", 999999},
        {"r=0", -1, -5006, "r", 100},
        {"r=1000000", -1, -5006, "r", 100},
        {"r=", -1, -5006, "r", 100},
        {"r=12x", -1, -5006, "r", 100},
        {"x=1", -1, -5006, "x", 100},
        {"r=5,d=abcd", -1, -5006, "d", 100},
        {"s=01234567890123456789012345678901", -1, -5006, "s", 100},
        {"d=1,d=1,d=1,d=1,d=1,d=1,d=1", -1, -5006, "d", 100},
        {"rr=1", -1, -5006, "r", 100},
        {"p=1", -1, -5006, "p", 100},
    };
    for (const row &w : rows) {
        reset_host();
        // A new module for each row, because the options are read once, in csm_init.
        module m(w.options);
        EXPECT_EQ(m.rc, w.rc) << (w.options ? w.options : "null");
        EXPECT_EQ(m.status.code, w.code) << (w.options ? w.options : "null");
        EXPECT_STREQ(m.status.text, w.text) << (w.options ? w.options : "null");
        EXPECT_EQ(pwcsm::renewal_interval(), w.renewal) << (w.options ? w.options : "null");
        EXPECT_EQ(m.ctx != nullptr, w.rc == 0);
    }
    // A text of 256 characters is reported whole.
    std::string long_text = "r=1," + std::string(252, 'd');
    // Four characters and 252 more make 256, the first length that is refused before the text is
    // split into items. The report is the text itself, with the last character giving way to the
    // terminator, hence 255 below.
    module m(long_text.c_str());
    EXPECT_EQ(m.status.code, -5006);
    EXPECT_EQ(std::string(m.status.text), long_text.substr(0, 255));
}

TEST(PwcsmInit, VersionWordSlotsAndInquiry)
{
    reset_host();
    // Version 1 is below 2, so csm_init writes 100 into the table; the second host passes 3 and
    // must find it unchanged.
    module old_host(nullptr, 1);
    ASSERT_EQ(old_host.rc, 0);
    EXPECT_EQ(old_host.iface.version, 100);
    module host(nullptr, 3);
    ASSERT_EQ(host.rc, 0);
    EXPECT_EQ(host.iface.version, 3);
    EXPECT_NE(host.iface.csm_terminate, nullptr);
    EXPECT_NE(host.iface.csm_inquire_context, nullptr);
    EXPECT_NE(host.iface.csm_init_sec_context, nullptr);
    EXPECT_NE(host.iface.csm_accept_sec_context, nullptr);
    EXPECT_NE(host.iface.csm_wrap, nullptr);
    EXPECT_NE(host.iface.csm_unwrap, nullptr);
    EXPECT_NE(host.iface.csm_delete_sec_context, nullptr);
    EXPECT_NE(host.iface.csm_free_sec_context, nullptr);
    EXPECT_NE(host.iface.csm_free_buffer, nullptr);

    csm_status st{};
    int32_t flags = 0;
    EXPECT_EQ(host.iface.csm_inquire_context(nullptr, &flags, &st), -1);
    EXPECT_EQ(st.code, -5004);
    EXPECT_STREQ(st.text, "CSM: invalid csm context.");

    // One module serves as client and server here; the two sides differ by their contexts.
    session s(&host, &host, "alice", "s3cret");
    s.run();
    ASSERT_TRUE(s.client.done);
    st = csm_status{};
    EXPECT_EQ(host.iface.csm_inquire_context(s.client.sec, &flags, &st), 0);
    EXPECT_EQ(flags, 0x30000);
    // Ending a context: the pointer goes, the state is 1; a null one is left alone.
    csm_buffer *out = reinterpret_cast<csm_buffer *>(1);
    st = csm_status{};
    EXPECT_EQ(host.iface.csm_delete_sec_context(&s.client.sec, nullptr, &out, &st), 0);
    EXPECT_EQ(s.client.sec, nullptr);
    // The pointer was given a value that is not null before the call, so this shows that the slot
    // clears it itself.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(st.state, 1);
    // The status is zeroed again so that a state of 0 afterwards proves the second call did not
    // write to it.
    st = csm_status{};
    EXPECT_EQ(host.iface.csm_free_sec_context(&s.client.sec, nullptr, &st), 0);
    EXPECT_EQ(st.state, 0);
}

// Both handshakes against each other: what each side ends with and what the login check saw.
TEST(PwcsmExchange, EdgeCasesThroughBothHandshakes)
{
    // The lengths lie around the edges of the 8-byte blocks: 120 bytes fill 15 blocks exactly, 121
    // and 127 both need a 16th, and 128 is the first length the client itself refuses.
    const std::string p120(120, 'x'), p121(121, 'x'), p127(127, 'x'), p128(128, 'x');
    // A row can have a finished client and a failed server: the client is done once its password
    // is sent, so a refused login, as in "wrong password", shows on the server's side alone. The
    // last field lists the calls the login check must have seen, and an empty list means that the
    // handshake ended before the check.
    struct row {
        const char *what;
        const char *password;
        int32_t kind;
        const char *server_name;
        const char *client_options, *server_options;
        size_t split_to_server, split_to_client;
        int32_t client_code;   // 0: finished
        const char *client_text;
        int32_t server_code;   // 0: finished, 1: never finished (waits)
        std::vector<std::string> checks;
    } rows[] = {
        {"right password", "s3cret", 1, "velmsrv", nullptr, nullptr, 0, 0, 0, "", 0, {"alice|s3cret|localhost|0"}},
        {"wrong password", "wrong", 1, "velmsrv", nullptr, nullptr, 0, 0, 0, "", -5009, {"alice|wrong|localhost|0"}},
        {"key message split to the server", "s3cret", 1, "velmsrv", nullptr, nullptr, 30, 0, 0, "", 0,
         {"alice|s3cret|localhost|0"}},
        {"key message split to the client", "s3cret", 1, "velmsrv", nullptr, nullptr, 0, 7, 0, "", 0,
         {"alice|s3cret|localhost|0"}},
        {"7 bytes: one block", "1234567", 1, "velmsrv", nullptr, nullptr, 0, 0, 0, "", -5009,
         {"alice|1234567|localhost|0"}},
        {"8 bytes: one block", "12345678", 1, "velmsrv", nullptr, nullptr, 0, 0, 0, "", -5009,
         {"alice|12345678|localhost|0"}},
        {"120 bytes: 15 blocks", p120.c_str(), 1, "velmsrv", nullptr, nullptr, 0, 0, 0, "", -5009,
         {"alice|" + p120 + "|localhost|0"}},
        {"121 bytes: 16 blocks, refused", p121.c_str(), 1, "velmsrv", nullptr, nullptr, 0, 0, 0, "", -5011, {}},
        {"127 bytes: 16 blocks, refused", p127.c_str(), 1, "velmsrv", nullptr, nullptr, 0, 0, 0, "", -5011, {}},
        {"128 bytes: too long", p128.c_str(), 1, "velmsrv", nullptr, nullptr, 0, 0, -5000, "CSM: password too long.",
         1, {}},
        {"none, kind 17", "", 17, "velmsrv", nullptr, nullptr, 0, 0, 0, "", -5009, {"alice|<none>|localhost|0"}},
        {"none for srvvelm", nullptr, 1, "srvvelm", nullptr, nullptr, 0, 0, 0, "", -5009,
         {"alice|<none>|localhost|0"}},
        {"none, server needs one (p=1)", "", 17, "velmsrv", nullptr, "p=1", 0, 0, 0, "", -5009, {}},
        {"none, client needs one (p=1)", "", 17, "velmsrv", "p=1", nullptr, 0, 0, -5013, "", -5013, {}},
        {"none, kind 1: -5013 sent, then reported", "", 1, "velmsrv", nullptr, nullptr, 0, 0, -5013, "", -5013, {}},
        {"p=0 is no requirement", "s3cret", 1, "velmsrv", "p=0", "p=2", 0, 0, 0, "", 0,
         {"alice|s3cret|localhost|0"}},
        {"client option q=1", "s3cret", 1, "velmsrv", "q=1", nullptr, 0, 0, -5006, "q", 1, {}},
        {"server option r=1", "s3cret", 1, "velmsrv", nullptr, "r=1", 0, 0, 1, "", -5006, {}},
    };
    for (const row &w : rows) {
        reset_host();
        // Both modules are made anew for each row, so that no server key pair or context count is
        // carried from one case into the next.
        module cm(nullptr), sm(nullptr);
        session s(&cm, &sm, "alice", w.password, w.kind, w.server_name);
        s.client_options = w.client_options;
        s.server_options = w.server_options;
        // A split of 0 passes the tokens whole. The values 30 and 7 cut inside the key message, so
        // the receiving side has to keep the first part in its input record until the rest is
        // there.
        s.split_to_server = w.split_to_server;
        s.split_to_client = w.split_to_client;
        s.run();
        if (w.client_code == 0) {
            EXPECT_TRUE(s.client.done) << w.what << " client failed with " << s.client.code;
        } else if (w.client_code == 1) {
            // Code 1 stands for a side left waiting: neither done nor failed, as the server is
            // when the client gave up before sending anything.
            EXPECT_FALSE(s.client.done || s.client.failed) << w.what;
        } else {
            EXPECT_TRUE(s.client.failed) << w.what;
            EXPECT_EQ(s.client.code, w.client_code) << w.what;
            EXPECT_EQ(s.client.text, w.client_text) << w.what;
        }
        if (w.server_code == 0) {
            EXPECT_TRUE(s.server.done) << w.what << " server failed with " << s.server.code;
            EXPECT_EQ(s.sargs.verified, 1) << w.what;
            EXPECT_STREQ(s.sargs.user, "alice") << w.what;
            EXPECT_EQ(s.sargs.words[0], 1001) << w.what;
        } else if (w.server_code == 1) {
            EXPECT_FALSE(s.server.done || s.server.failed) << w.what;
        } else {
            EXPECT_TRUE(s.server.failed) << w.what;
            EXPECT_EQ(s.server.code, w.server_code) << w.what;
            // A refusal must not leave the session marked as verified, whichever step it came
            // from.
            EXPECT_EQ(s.sargs.verified, 0) << w.what;
        }
        // Compares the number and order of the login checks too, so a check made twice or made
        // after a refusal fails the row.
        EXPECT_EQ(checks, w.checks) << w.what;
        // The password never travels as it is.
        if (w.password != nullptr && std::strlen(w.password) >= 4) {
            // The length condition above also keeps out the empty password, which find would
            // report at position 0 of each token.
            for (const bytes &t : s.client.sent)
                EXPECT_EQ(std::string(t.begin(), t.end()).find(w.password), std::string::npos) << w.what;
        }
    }
}

// The server's first input as a hostile client could make it: each is refused, through an
// error message to the client where the module's error path applies.
TEST(PwcsmExchange, HostileFirstMessagesToTheServer)
{
    reset_host();
    module probe(nullptr);
    // A well-formed key message to start from: the client's own first token.
    bytes good;
    {
        // A client step without input produces the key message, and the session is dropped once
        // its token is copied. The rows below alter copies of this token.
        session s(&probe, &probe, "alice", "s3cret");
        ASSERT_FALSE(s.step(s.client, s.server, nullptr));
        ASSERT_EQ(s.client.sent.size(), 1u);
        good = s.client.sent[0];
    }
    // Makes a key message whose inner lengths agree, so that the value's length alone is wrong. 60
    // and 69 lie one outside the 61 to 68 bytes key_value takes, and 0x11 has its high bit clear,
    // so no zero byte is needed in front.
    auto key_of_length = [](size_t n) {
        bytes v(n, 0x11);
        bytes p{0x03, static_cast<unsigned char>(n + 3), 0x00, 0x02, static_cast<unsigned char>(n)};
        p.insert(p.end(), v.begin(), v.end());
        return message(1, p);
    };
    // The value goes in without a zero byte in front. For the value 1 the first of its 64 bytes is
    // zero and key_value takes it as the padding, leaving 63 bytes; that is within its range, so
    // the refusal has to come from a check of the number.
    auto key_of_value = [](const std::string &hex_value) {
        bytes v = unhex(hex_value);
        bytes p{0x03, static_cast<unsigned char>(v.size() + 3), 0x00, 0x02, static_cast<unsigned char>(v.size())};
        p.insert(p.end(), v.begin(), v.end());
        return message(1, p);
    };
    bytes bad_header = good;
    // Byte 4 is the first after the message header and has to be 0x03 for key_value.
    bad_header[4] = 0x04;
    bytes bad_length = good;
    // The frame's length and the token both lose one byte, so message_peek still finds a whole
    // message. The inner count is now one too large, and key_value refuses it at n != head + vlen.
    bad_length[3] = static_cast<unsigned char>(bad_length[3] - 1);
    bad_length.pop_back();
    bytes trailing = good;
    // The frame's length is not changed, so the key message itself is whole and good and one byte
    // is left over behind it.
    trailing.push_back(0x00);
    // The last hex digit is the one that changes: ending in 6 this is p - 1, and the row for p
    // puts a 7 in its place. Both are 64 bytes starting with 0xB9, so key_value accepts their
    // form.
    const std::string p_minus_1 =
        "B9335680C43C31215526F617A2E94EE6E104F6598FF9C62F82A10EC986DEB95F"
        "DFBAA75BD435023D7D7247F53A7A23B4FE13BFB27B995EFAF0FBF9F6E5349946";
    // The error codes travel as 16-bit two's complement: 0xEC6B is 60523, and less 65536 that is
    // -5013. A payload of one byte has no code and gives -5011, while a text without its zero byte
    // loses the text and keeps the code.
    struct row {
        const char *what;
        bytes input;
        int32_t sent_code;   // in the error message, 0 when none is sent
        int32_t code;
        const char *text;
    } rows[] = {
        {"value of 60 bytes", key_of_length(60), -5011, -5011, ""},
        {"value of 69 bytes", key_of_length(69), -5011, -5011, ""},
        {"bad header byte", bad_header, -5011, -5011, ""},
        {"payload shorter than its value", bad_length, -5011, -5011, ""},
        {"bytes after the key message", trailing, -5011, -5011, ""},
        {"peer value 1", key_of_value(std::string(126, '0') + "01"), -5011, -5011, ""},
        {"peer value p - 1", key_of_value(p_minus_1), -5011, -5011, ""},
        {"peer value p", key_of_value(p_minus_1.substr(0, 127) + "7"), -5011, -5011, ""},
        {"type 4", message(4, {}), 0, -5008, ""},
        {"type 6", message(6, {1, 2}), 0, -5000, "CSM: received message of unexpected type."},
        {"password before the key", message(2, {0, 0, 0, 0}), 0, -5022, ""},
        {"error message", message(5, {0xEC, 0x6B, 'n', 'o', 0}), 0, -5013, "no"},
        {"error message without its code", message(5, {0xEC}), 0, -5011, ""},
        {"error text without its end", message(5, {0xEC, 0x6B, 'n', 'o'}), 0, -5013, ""},
    };
    for (const row &w : rows) {
        reset_host();
        module sm(nullptr);
        session s(&probe, &sm, "alice", "s3cret");
        // A refusal that tells the client takes two calls: the first makes the error message and
        // asks to be called again, the second reports the failure. Without a message the first
        // call fails at once.
        bool again = s.step(s.server, s.client, &w.input);
        if (w.sent_code != 0) {
            ASSERT_TRUE(again) << w.what;
            const bytes &t = s.server.sent.back();
            // Seven bytes are the smallest error message with a text: four of header, two of code
            // and the terminator of an empty text.
            ASSERT_GE(t.size(), 7u) << w.what;
            EXPECT_EQ(t[0] << 8 | t[1], 5) << w.what;
            EXPECT_EQ(static_cast<int16_t>(t[4] << 8 | t[5]), w.sent_code) << w.what;
            EXPECT_FALSE(s.step(s.server, s.client, &w.input)) << w.what;
        } else {
            EXPECT_FALSE(again) << w.what;
        }
        EXPECT_TRUE(s.server.failed) << w.what;
        EXPECT_EQ(s.server.code, w.code) << w.what;
        EXPECT_EQ(s.server.text, w.text) << w.what;
        // The module ends a failed context itself and clears the host's pointer, so the host has
        // nothing left to free.
        EXPECT_EQ(s.server.sec, nullptr) << w.what;
    }
}

// Password messages after a good key exchange, made by the test with the agreed key.
TEST(PwcsmExchange, PasswordMessagesTheServerRefuses)
{
    // The client's private value is fixed so that the test can build the same key pair, derive the
    // agreed key and write password messages the server can decrypt.
    const bytes client_priv = unhex("0102030405060708090a0b0c0d0e0f10");
    struct row {
        const char *what;
        const char *server_name;
        bytes plain;       // blocks to encrypt as the password (whole blocks)
        size_t l_claim;    // the L written
        bytes second;      // plain second item, encrypted when 8 bytes
        // When set, the host's rgetmsg supplies the text, so the row expects "host text -5011" in
        // place of the module's fallback.
        bool host_text;
        int32_t code;
        const char *text;
    } rows[] = {
        {"L not a multiple of 8", "velmsrv", bytes(16, 'a'), 12, {}, false, -5011, "CSM: received bad password token"},
        {"L beyond the payload", "velmsrv", bytes(8, 'a'), 24, {}, false, -5011, "CSM: received bad password token"},
        {"L of 4", "velmsrv", bytes(8, 'a'), 4, {}, true, -5011, "host text -5011"},
        {"M of 3", "velmsrv", bytes(8, 'a'), 8, {'a', 'b', 'c'}, false, -5011, "CSM: received bad password token"},
        {"second item names another user", "srvvelm", {'s', '3', 'c', 'r', 'e', 't', 0, 0}, 8,
         {'m', 'a', 'l', 'l', 'o', 'r', 'y', 0}, false, -5009, ""},
        {"second item names the user", "srvvelm", {'s', '3', 'c', 'r', 'e', 't', 0, 0}, 8,
         {'a', 'l', 'i', 'c', 'e', 0, 0, 0}, false, 0, ""},
    };
    for (const row &w : rows) {
        reset_host();
        host_texts = w.host_text;
        // Has to be set before the session runs, because the client's key pair is made in its
        // first step.
        pwcsm::set_fixed_private(0, client_priv.data(), client_priv.size());
        module cm(nullptr), sm(nullptr);
        session s(&cm, &sm, "alice", "s3cret", 1, w.server_name);
        // The client's key message, the server's answer, and the key the client derives.
        ASSERT_FALSE(s.step(s.client, s.server, nullptr));
        // Taken out of the inbox by hand, since this test drives each step itself instead of
        // calling run, which would also send the client's real password message.
        bytes first = s.server.inbox.front();
        s.server.inbox.pop_front();
        ASSERT_FALSE(s.step(s.server, s.client, &first)) << w.what;
        // State 3 after the key message means the server has answered and waits for the password.
        ASSERT_EQ(s.server.states.back(), 3) << w.what;
        auto *m = static_cast<pwcsm::module_context *>(cm.ctx);
        EVP_PKEY *own = pwcsm::keypair_from_private(&m->lib, client_priv.data(), client_priv.size());
        const bytes &reply = s.client.inbox.front();
        const unsigned char *value = nullptr;
        size_t vlen = 0;
        // The first four bytes are the message header; key_value then strips the inner header and
        // a zero byte in front, so vlen is the length of the bare number.
        ASSERT_TRUE(pwcsm::key_value(reply.data() + 4, reply.size() - 4, &value, &vlen));
        unsigned char secret[128];
        size_t sn = pwcsm::shared_secret(&m->lib, own, value, vlen, secret, sizeof secret);
        pwcsm::keypair_free(own);
        ASSERT_GT(sn, 0u);
        unsigned char key[8];
        pwcsm::des_key_from_secret(secret, sn, key);
        bytes cipher(w.plain.size());
        ASSERT_TRUE(pwcsm::des_blocks(&m->lib, key, true, w.plain.data(), w.plain.size(), cipher.data()));
        // L is written as the row claims it, not as the cipher's size. With 8 bytes of cipher and
        // L = 24 the payload is 12 bytes and password_fields stops at 24 > 10. The row with M = 3
        // passes password_fields, since its lengths add up, and is refused afterwards for the 3.
        bytes payload{static_cast<unsigned char>(w.l_claim >> 8), static_cast<unsigned char>(w.l_claim)};
        payload.insert(payload.end(), cipher.begin(), cipher.end());
        payload.push_back(0);
        payload.push_back(static_cast<unsigned char>(w.second.size()));
        // A second item of 8 bytes is one whole block and is encrypted like the password. The
        // 3-byte one cannot be and goes in as it is; the empty one adds nothing after its length.
        if (w.second.size() == 8) {
            bytes c2(8);
            ASSERT_TRUE(pwcsm::des_blocks(&m->lib, key, true, w.second.data(), 8, c2.data()));
            payload.insert(payload.end(), c2.begin(), c2.end());
        } else {
            payload.insert(payload.end(), w.second.begin(), w.second.end());
        }
        bytes pw = message(2, payload);
        s.step(s.server, s.client, &pw);
        if (w.code == 0) {
            EXPECT_TRUE(s.server.done) << w.what << " " << s.server.code;
            EXPECT_EQ(s.sargs.verified, 1) << w.what;
        } else {
            EXPECT_TRUE(s.server.failed) << w.what;
            EXPECT_EQ(s.server.code, w.code) << w.what;
            EXPECT_EQ(s.server.text, w.text) << w.what;
            EXPECT_EQ(s.sargs.verified, 0) << w.what;
        }
        // A refused token sends the client nothing.
        EXPECT_EQ(s.server.sent.size(), 1u) << w.what;
    }
    // Takes the fixed private value back, so that it does not reach the tests that follow.
    reset_host();
}

// With r = 2 the server makes new key pairs for its 1st, 3rd and 5th contexts.
TEST(PwcsmExchange, KeyRenewalEveryRthServerContext)
{
    reset_host();
    // The interval goes to the server's module, but it is held for the process; cm is made first,
    // since its csm_init would put the default back over r=2.
    module cm(nullptr), sm("r=2");
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) {
        session s(&cm, &sm, "alice", "s3cret");
        s.run();
        ASSERT_TRUE(s.server.done) << i;
        ASSERT_FALSE(s.server.sent.empty());
        // The server's first token carries its public value, so equal tokens mean the same key
        // pair. Counting from 0, new pairs come at i = 0, 2 and 4.
        keys.push_back(hex(s.server.sent[0]));
    }
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]);
    EXPECT_EQ(keys[2], keys[3]);
    EXPECT_NE(keys[3], keys[4]);
    EXPECT_EQ(keys[4], keys[5]);
    EXPECT_NE(keys[0], keys[2]);
}

// A host of the first interface version: state 4 after the key message, then 5, and the
// failures reported as -5000 with the host's texts.
TEST(PwcsmExchange, FirstVersionHosts)
{
    // client_states is the full list of states the client's successful calls gave. On the error
    // path one such call, with state 4, comes before the failure.
    struct row {
        const char *what;
        const char *password;
        bool host_texts;
        std::vector<int32_t> client_states;
        int32_t client_code;
        const char *client_text;
    } rows[] = {
        {"finished", "s3cret", false, {4, 5, 4, 1}, 0, ""},
        {"error path, no host text", "", false, {4}, -5000, "CSM: authentication error."},
        {"error path, host text", "", true, {4}, -5000, "host text -5009"},
    };
    for (const row &w : rows) {
        reset_host();
        host_texts = w.host_texts;
        // Passing 1 as the version selects this behaviour: the module keeps the number in
        // iface_version, although the table then shows 100.
        module cm(nullptr, 1), sm(nullptr, 1);
        session s(&cm, &sm, "alice", w.password);
        s.run();
        EXPECT_EQ(s.client.states, w.client_states) << w.what;
        if (w.client_code == 0) {
            EXPECT_TRUE(s.client.done) << w.what;
            EXPECT_TRUE(s.server.done) << w.what;
        } else {
            EXPECT_TRUE(s.client.failed) << w.what;
            // The code is -5000 in both failing rows; what went wrong shows in the text alone,
            // which the host was asked for with -5009.
            EXPECT_EQ(s.client.code, w.client_code) << w.what;
            EXPECT_EQ(s.client.text, w.client_text) << w.what;
        }
    }
    // An unexpected message: -5000 with the text for -5022.
    reset_host();
    module cm(nullptr, 1);
    session s(&cm, &cm, "alice", "s3cret");
    // Two calls without input take the client through states 4 and 5, as in the first row above,
    // so that it is waiting for the server when the wrong message comes.
    s.step(s.client, s.server, nullptr);
    s.step(s.client, s.server, nullptr);
    // Type 3 is data, as csm_wrap makes it, and has no place before the handshake is over.
    bytes data = message(3, {1});
    EXPECT_FALSE(s.step(s.client, s.server, &data));
    EXPECT_EQ(s.client.code, -5000);
    EXPECT_EQ(s.client.text, "CSM: received message of unexpected type.");
}

// Fixed private values: the key messages, a secret whose first byte is zero (taken
// without it), the parity key and the password blocks, checked by the openssl command.
TEST(PwcsmExchange, FixedVectorAgainstTheOpensslCommand)
{
    reset_host();
    // Each private value is 64 bytes, the same 32 bytes written twice.
    const std::string a = "948fe603f61dc036b5c596dc09fe3ce3f3d30dc90f024c85f3c82db2ccab679d"
                          "948fe603f61dc036b5c596dc09fe3ce3f3d30dc90f024c85f3c82db2ccab679d";
    const std::string b = "582eebd2f4e93d82be8f0e9ea94c2e0a3b0b9c9f44b57cd422f3df88d0538a11"
                          "582eebd2f4e93d82be8f0e9ea94c2e0a3b0b9c9f44b57cd422f3df88d0538a11";
    const bytes pa = unhex(a), pb = unhex(b);
    // Set before the sessions run, with index 0 for the client and 1 for the server.
    pwcsm::set_fixed_private(0, pa.data(), pa.size());
    pwcsm::set_fixed_private(1, pb.data(), pb.size());
    module cm(nullptr), sm(nullptr);
    session s(&cm, &sm, "alice", "s3cret");
    s.run();
    ASSERT_TRUE(s.client.done);
    ASSERT_TRUE(s.server.done);
    // g^a: 510 bits, no zero byte; g^b: 512 bits, a zero byte before it.
    EXPECT_EQ(hex(s.client.sent[0]),
              "000100450343000240"
              "3f84860cabacf5e82ad9e3e9ee775abbd54cae3263997a26fbc60a5f8331d232"
              "193a0a4746b2af221b519b630898f968136deda68460580c5089071ba21b533e");
    // Here the first byte is 0xa1 with its high bit set, so a zero byte goes in front and each of
    // the three lengths is one larger: 0x41, 0x44 and 0x46.
    EXPECT_EQ(hex(s.server.sent[0]),
              "00010046034400024100"
              "a1eecc0a6287bd3da01bd6ff64a4e0128ec03c2efc1b8508aa255d747d8760e7"
              "f5023997823b3f1ae1f75f65f37367271f231490be83ca93ae058c6c0422b3f5");
    // The secret is 63 bytes, 465d2bf1f4f5909a... ; its key with odd parity:
    auto *sc = static_cast<pwcsm::sec_context *>(s.server.sec);
    // The low bit of a byte is flipped where its count of one bits is even: 2b has four and
    // becomes 2a, f5 becomes f4, 90 becomes 91 and 9a becomes 9b. The bytes 46, 5d, f1 and f4 are
    // odd already and stay.
    EXPECT_EQ(hex(bytes(sc->key, sc->key + 8)), "465d2af1f4f4919b");
    // The password message: L = 8, one block, M = 0.
    const bytes &pw = s.client.sent.back();
    // Header, L, one block and M make 16 bytes. The header's length leaves out its own four, so it
    // reads 12, or 000c in the next check.
    ASSERT_EQ(pw.size(), 4u + 2 + 8 + 2);
    EXPECT_EQ(hex(bytes(pw.begin(), pw.begin() + 6)), "0002000c0008");
    EXPECT_EQ(hex(bytes(pw.end() - 2, pw.end())), "0000");
    const std::string block = hex(bytes(pw.begin() + 6, pw.begin() + 14));
    // printf adds two zero bytes to make one full block, and -nopad keeps openssl from adding a
    // second. Single DES is in OpenSSL's legacy provider, so that is loaded beside the default
    // one. Errors go to /dev/null, so where the command cannot run the output is empty and the
    // comparison fails.
    const std::string cmd = "printf '" + std::string("s3cret\\000\\000") +
                            "' | openssl enc -des-ecb -provider legacy -provider default -nopad "
                            "-K 465d2af1f4f4919b 2>/dev/null | od -An -tx1 | tr -d ' \\n'";
    FILE *p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[64] = {};
    size_t n = std::fread(out, 1, sizeof out - 1, p);
    ::pclose(p);
    EXPECT_EQ(std::string(out, n), block);
    EXPECT_EQ(checks, std::vector<std::string>{"alice|s3cret|localhost|0"});
    reset_host();
}

// Each allocation of a whole exchange fails in turn: the side that meets it fails with
// -5001 (or the handshake does not finish), nothing leaks, and a run with no failure finishes.
TEST(PwcsmExchange, AllocationFailuresSwept)
{
    reset_host();
    // Made outside the loop and before fail_at is set, so that the sweep counts the allocations of
    // the handshakes and not those of csm_init.
    module cm(nullptr), sm(nullptr);
    // n is the number, from 0, of the allocation that fails. The loop ends at the first n that is
    // past the last allocation, where failed_once stays false and the exchange has to finish.
    for (long n = 0;; ++n) {
        checks.clear();
        alloc_count = 0;
        failed_once = false;
        fail_at = n;
        bool finished = false;
        {
            session s(&cm, &sm, "alice", "s3cret");
            s.run();
            // Copied out here because the session ends with this block. The block also makes its
            // clean-up run while fail_at is still set.
            finished = s.client.done && s.server.done;
            if (failed_once) {
                EXPECT_FALSE(finished) << n;
                EXPECT_TRUE((s.client.failed && s.client.code == -5001) ||
                            (s.server.failed && s.server.code == -5001) ||
                            (!s.client.done || !s.server.done))
                    << n;
            }
        }
        fail_at = -1;
        if (!failed_once) {
            EXPECT_TRUE(finished);
            break;
        }
        // A bound, so that an exchange that keeps on allocating fails the test instead of looping
        // without end.
        ASSERT_LT(n, 1000);
    }
    // csm_init itself.
    alloc_count = 0;
    // The first allocation of csm_init is the module context itself, so this takes its E_NOMEM
    // path. fail_at goes back right after the constructor, before anything else allocates.
    fail_at = 0;
    module m(nullptr);
    fail_at = -1;
    EXPECT_EQ(m.rc, -1);
    EXPECT_EQ(m.status.code, -5001);
}

// Server contexts of one module from eight threads at once, renewing keys as they go.
TEST(PwcsmExchange, ServerContextsFromEightThreads)
{
    reset_host();
    // With r=3 and 40 contexts, key pairs are replaced while other threads are using them, which
    // is what the module's lock has to cover.
    module cm(nullptr), sm("r=3");
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                // Credentials, arguments and statuses are local to each round, so the threads
                // share nothing but the two modules, the test host and the counter.
                csm_credential cred{1, const_cast<char *>("alice"), const_cast<char *>("s3cret"), {0, 0}};
                csm_sessargs cargs{};
                cargs.local_cred = &cred;
                cargs.server_name = "velmsrv";
                void *client = nullptr;
                csm_buffer *out = nullptr;
                csm_status st{};
                // A round that fails here is skipped without a message; it shows as a count below
                // 40 at the end.
                if (cm.iface.csm_init_sec_context(&client, cm.ctx, &cargs, nullptr, &out, 0, nullptr, &st) != 0)
                    continue;
                // The server's answer to the key message; the login check is not reached.
                csm_sessargs sargs{};
                void *server = nullptr;
                csm_buffer *reply = nullptr;
                csm_status ss{};
                if (sm.iface.csm_accept_sec_context(&server, sm.ctx, &sargs, out, &reply, nullptr, &ss) == 0 &&
                    ss.state == 3 && reply != nullptr)
                    finished.fetch_add(1);
                // The tokens go back before their contexts, since csm_free_buffer takes the
                // services from the context it is given. A reply that is still null is accepted.
                sm.iface.csm_free_buffer(server, reply, &ss);
                cm.iface.csm_free_buffer(client, out, &st);
                sm.iface.csm_free_sec_context(&server, nullptr, &ss);
                cm.iface.csm_free_sec_context(&client, nullptr, &st);
            }
        });
    for (auto &t : threads)
        t.join();
    // Eight threads of five rounds make 40. It is read after the joins, so no thread is still
    // counting.
    EXPECT_EQ(finished.load(), 40);
    // The module's own count must match exactly, so an increment lost between two threads would
    // show here.
    EXPECT_EQ(static_cast<pwcsm::module_context *>(sm.ctx)->server_contexts, 40);
}

// Data after the handshake: framed, not encrypted; messages are taken one at a time.
TEST(PwcsmExchange, WrapAndUnwrap)
{
    reset_host();
    module m(nullptr);
    session s(&m, &m, "alice", "s3cret");
    s.run();
    ASSERT_TRUE(s.client.done);
    csm_buffer data{const_cast<char *>("abc"), 3};
    csm_buffer *out = nullptr;
    csm_status st{};
    ASSERT_EQ(m.iface.csm_wrap(s.client.sec, &data, &out, &st), 0);
    ASSERT_NE(out, nullptr);
    // Type 0003, length 0003, then 61 62 63, which is "abc" unchanged.
    EXPECT_EQ(hex(bytes(static_cast<unsigned char *>(out->data), static_cast<unsigned char *>(out->data) + out->length)),
              "00030003616263");
    m.iface.csm_free_buffer(s.client.sec, out, &st);

    // State 2 says another whole message is waiting, 5 that more bytes are needed, and 1 that
    // nothing is left. In the split row the first call brings two bytes, less than a header, so it
    // gives 5 and no data; the second completes 00 03 00 01 41.
    struct row {
        const char *what;
        std::vector<std::string> inputs;   // hex, one call each (an empty one repeats the last)
        std::vector<int32_t> states;
        std::vector<std::string> data;
        int32_t code;
    } rows[] = {
        {"two in one token", {"00030001410001000142", ""}, {2, 1}, {"41", "42"}, 0},
        {"split header", {"0003", "000141"}, {5, 1}, {"", "41"}, 0},
        {"type 4", {"00040000"}, {}, {}, -5008},
        {"type 9", {"00090000"}, {}, {}, -5000},
    };
    for (const row &w : rows) {
        // A new session for each row, because bytes left in a context's input record would come in
        // front of the next row's token.
        session u(&m, &m, "alice", "s3cret");
        u.run();
        ASSERT_TRUE(u.server.done);
        std::vector<int32_t> states;
        std::vector<std::string> got;
        int32_t code = 0;
        bytes last;
        for (const std::string &h : w.inputs) {
            // An empty text hands in the same token once more. The first call gave 41 from 00 03
            // 00 01 41, and the repeated one must go on with the bytes already kept and give 42,
            // not start again at 41.
            if (!h.empty())
                last = unhex(h);
            csm_buffer in{last.data(), static_cast<uint32_t>(last.size())};
            csm_buffer *d = nullptr;
            csm_status us{};
            if (m.iface.csm_unwrap(u.server.sec, &in, &d, &us) != 0) {
                code = us.code;
                break;
            }
            states.push_back(us.state);
            got.push_back(d != nullptr ? hex(bytes(static_cast<unsigned char *>(d->data),
                                                   static_cast<unsigned char *>(d->data) + d->length))
                                       : "");
            if (d != nullptr)
                b_free(d);
        }
        EXPECT_EQ(code, w.code) << w.what;
        // Rows that expect a failure are judged by their code alone, since the loop stops at the
        // failing call.
        if (w.code == 0) {
            EXPECT_EQ(states, w.states) << w.what;
            EXPECT_EQ(got, w.data) << w.what;
        }
    }
}

} // namespace
