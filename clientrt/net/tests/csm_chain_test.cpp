// The module chain over scripted modules and a tail in memory: the order of a group's
// objects and handshakes, wrapping through the established modules, modules passed over,
// the continuation codes that fail a handshake, an ended context, giving buffers back once,
// the diagnostic text, and a library that fails once and is not tried again.
#include "core/tests/rt_fixture.h"
#include "csm_chain_fixture.h"
#include "csm_fixture.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace csm_chain_test;

class CsmChain : public rt_test::Runtime {};

// The kind is looked at before the entry, so the entry is followed only for objects that are
// neither head nor tail. The names come out in list order, which for a group of A and B gives
// HEAD, A, B, TAIL.
std::vector<std::string> object_names(const csm_chain *c)
{
    std::vector<std::string> out;
    for (csm_node *n = c->objects->first; n != nullptr; n = n->next) {
        auto *o = static_cast<csm_obj *>(n->item);
        out.push_back(o->kind == CSM_OBJ_HEAD ? "HEAD" : o->kind == CSM_OBJ_TAIL ? "TAIL" : o->entry->name);
    }
    return out;
}

// A group of two: A completes its handshake before B starts, and B's tokens, and all data
// afterwards, pass through A.
TEST_F(CsmChain, GroupOfTwoHandshakesInOrderAndWrapsThroughTheFirst)
{
    // A script step is a continuation code and its token. Code 3 sends the token and waits for an
    // answer, code 1 ends the module's handshake. So A writes a1, takes one answer and is done,
    // while B writes b1 and b2 and needs an answer to each.
    fake_module a{"A", {{3, "a1"}, {1, ""}}};
    fake_module b{"B", {{3, "b1"}, {3, "b2"}, {1, ""}}};
    modules mods("A(\"/x/a.so\"), B(\"/x/b.so\"), G A, B", {{"A", &a}, {"B", &b}});
    memory_tail tail;
    // The first answer is bare, as no module is established yet when A reads it. The other two
    // carry A's wrapping, because A is done by then and has to take it off before B sees B1 and
    // B2.
    tail.to_read = {"A1", "A[B1]", "A[B2]"};
    csm_sessargs args{};
    csm_chain *chain = nullptr;
    int32_t transform = -1;
    csm_error err{};
    ASSERT_EQ(csm_chain_init(&chain, mods.list(), &tail.io, &args, "G", 0, &transform, &err), 0)
        << err.code << " " << err.text;
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(object_names(chain), (std::vector<std::string>{"HEAD", "A", "B", "TAIL"}));
    EXPECT_EQ(tail.written, (std::vector<std::string>{"a1", "A[b1]", "A[b2]"}));
    EXPECT_EQ(a.inputs, (std::vector<std::string>{"-", "A1"}));
    EXPECT_EQ(b.inputs, (std::vector<std::string>{"-", "B1", "B2"}));
    EXPECT_EQ(transform, 3);
    EXPECT_EQ(err.result, 0);

    // Data: wrapped by B, then by A; unwrapped the other way.
    std::string data = "select 1";
    csm_buffer in{data.data(), static_cast<uint32_t>(data.size())};
    csm_buffer *out = nullptr;
    ASSERT_EQ(csm_chain_send(chain, &in, &out, &err), 0) << err.code;
    EXPECT_EQ(text_of(out), "A[B[select 1]]");
    EXPECT_EQ(err.result, 0);
    // The third argument gives the direction of the buffer: 1 for one that came from
    // csm_chain_send, 0 for one from csm_chain_receive. Each delivered buffer is owed one such
    // call.
    ASSERT_EQ(csm_chain_release_buffer(chain, out, 1, &err), 0);
    std::string wire = "A[B[row]]";
    csm_buffer rin{wire.data(), static_cast<uint32_t>(wire.size())};
    ASSERT_EQ(csm_chain_receive(chain, &rin, &out, &err), 0) << err.code;
    EXPECT_EQ(text_of(out), "row");
    // A send before the received buffer goes back loses neither of them.
    csm_buffer *sent = nullptr;
    csm_buffer in2{data.data(), static_cast<uint32_t>(data.size())};
    ASSERT_EQ(csm_chain_send(chain, &in2, &sent, &err), 0);
    ASSERT_EQ(csm_chain_release_buffer(chain, sent, 1, &err), 0);
    ASSERT_EQ(csm_chain_release_buffer(chain, out, 0, &err), 0);
    // The lent list holds delivered buffers until they are released. Zero means that both are
    // back, although the received one was delivered first and released last.
    EXPECT_EQ(chain->lent->count, 0);
    // A delivered buffer goes back once only.
    EXPECT_EQ(csm_chain_release_buffer(chain, out, 0, &err), -1);
    EXPECT_EQ(err.code, CSM_E_NOGIVER);

    // Deleting calls each module's delete once and sets the caller's pointer to null. The made and
    // freed counts are compared only after it, when the chain can hold no buffer any longer.
    ASSERT_EQ(csm_chain_delete(&chain, &err), 0) << err.code;
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(a.deletes, 1);
    EXPECT_EQ(b.deletes, 1);
    EXPECT_EQ(a.made, a.freed);
    EXPECT_EQ(b.made, b.freed);
}

// A module without csm_wrap is passed over on the way out; one whose service flags lack
// bit 1 is passed over on the way in.
TEST_F(CsmChain, ModulesThatDoNotTransformArePassedOver)
{
    // The wire texts of the two directions may differ in their wrapping. In the last row A still
    // wraps what is sent, giving A[B[x]], but the text to receive is B[y], because A would not
    // take a layer of its own off.
    struct row {
        const char *what;
        bool a_wraps;
        int32_t a_flags;
        std::string sent, received_wire, received;
        // The value covers the chain as a whole: B transforms both ways in each row, so it stays 3
        // even where A lacks one direction.
        int32_t transform;
    } rows[] = {
        {"both transform", true, 3, "A[B[x]]", "A[B[y]]", "y", 3},
        {"A has no csm_wrap", false, 3, "B[x]", "A[B[y]]", "y", 3},
        {"A does not unwrap", true, 1, "A[B[x]]", "B[y]", "y", 3},
    };
    for (const row &r : rows) {
        // A single code 1 with an empty token ends the handshake without an answer, so the tail
        // below needs nothing to read.
        fake_module a{"A", {{1, ""}}};
        a.wraps = r.a_wraps;
        a.flags = r.a_flags;
        fake_module b{"B", {{1, ""}}};
        modules mods("A(\"/x/a.so\"), B(\"/x/b.so\"), G A, B", {{"A", &a}, {"B", &b}});
        memory_tail tail;
        csm_sessargs args{};
        csm_chain *chain = nullptr;
        int32_t transform = 0;
        csm_error err{};
        ASSERT_EQ(csm_chain_init(&chain, mods.list(), &tail.io, &args, "G", 0, &transform, &err), 0) << r.what;
        EXPECT_EQ(transform, r.transform) << r.what;
        std::string data = "x";
        csm_buffer in{data.data(), 1};
        csm_buffer *out = nullptr;
        ASSERT_EQ(csm_chain_send(chain, &in, &out, &err), 0) << r.what;
        EXPECT_EQ(text_of(out), r.sent) << r.what;
        csm_chain_release_buffer(chain, out, 1, &err);
        std::string wire = r.received_wire;
        csm_buffer rin{wire.data(), static_cast<uint32_t>(wire.size())};
        ASSERT_EQ(csm_chain_receive(chain, &rin, &out, &err), 0) << r.what << " " << err.code;
        EXPECT_EQ(text_of(out), r.received) << r.what;
        csm_chain_release_buffer(chain, out, 0, &err);
        if (!r.a_wraps) {
            EXPECT_EQ(a.wrap_calls, 0) << r.what;
        }
        // The value 2 is bit 1 of the flags. With flags of 1 it is clear and A's unwrap must not
        // even be called, which the received text alone would not prove.
        if ((r.a_flags & 2) == 0) {
            EXPECT_EQ(a.unwrap_calls, 0) << r.what;
        }
        csm_chain_free(&chain, nullptr, &err);
        EXPECT_EQ(a.made, a.freed) << r.what;
        EXPECT_EQ(b.made, b.freed) << r.what;
    }
}

// The continuation codes that end a handshake, on both sides; the chain is gone after.
TEST_F(CsmChain, HandshakeFailuresFreeTheChain)
{
    struct row {
        const char *what;
        int32_t side;
        std::vector<step> script;
        int32_t code;
        std::string text;
    } rows[] = {
        {"code 5 before any token", CSM_SIDE_CLIENT, {{5, ""}}, CSM_E_EARLY_CALL, ""},
        {"code 6", CSM_SIDE_CLIENT, {{6, ""}}, CSM_E_CONTINUATION, "A : 6"},
        {"code 6 after a token", CSM_SIDE_CLIENT, {{3, "a1"}, {6, ""}}, CSM_E_CONTINUATION, "A : 6"},
        {"code 0 on the server", CSM_SIDE_SERVER, {{0, ""}}, CSM_E_CONTINUATION, "A : 0"},
        {"no answer to read", CSM_SIDE_CLIENT, {{3, "a1"}, {3, "a2"}}, CSM_E_READ, ""},
    };
    for (const row &r : rows) {
        fake_module a{"A", r.script};
        modules mods("A(\"/x/a.so\")", {{"A", &a}});
        memory_tail tail;
        // One answer serves the rows that send a1. In the last row A1 answers a1, and the read
        // after a2 finds the tail empty, which gives CSM_E_READ. In the server row A1 is the token
        // that the peer opens with.
        tail.to_read = {"A1"};
        csm_sessargs args{};
        csm_chain *chain = nullptr;
        int32_t transform = 0;
        csm_error err{};
        int32_t rc = r.side == CSM_SIDE_CLIENT
                         ? csm_chain_init(&chain, mods.list(), &tail.io, &args, "A", 0, &transform, &err)
                         : csm_chain_accept(&chain, mods.list(), &tail.io, &args, "A", &transform, &err);
        EXPECT_EQ(rc, -1) << r.what;
        EXPECT_EQ(err.code, r.code) << r.what;
        EXPECT_EQ(std::string(err.text), r.text) << r.what;
        EXPECT_EQ(chain, nullptr) << r.what;
        EXPECT_EQ(a.made, a.freed) << r.what;
        EXPECT_EQ(a.frees, 1) << r.what;   // the context is discarded
    }
}

TEST_F(CsmChain, ServerHandshakeAnswersEachTokenAndTakesTheLastWithCode4)
{
    // C gets code 5, so nothing is written and C1 is read. C1 gets code 3, so S1 is written and C2
    // is read. Code 4 writes S2 and calls again with C2, and code 2 then ends the handshake. Three
    // reads thus feed four calls.
    fake_module a{"A", {{5, ""}, {3, "S1"}, {4, "S2"}, {2, ""}}};
    modules mods("A(\"/x/a.so\")", {{"A", &a}});
    memory_tail tail;
    tail.to_read = {"C", "C1", "C2"};
    csm_sessargs args{};
    csm_chain *chain = nullptr;
    int32_t transform = 0;
    csm_error err{};
    ASSERT_EQ(csm_chain_accept(&chain, mods.list(), &tail.io, &args, "A", &transform, &err), 0)
        << err.code;
    EXPECT_EQ(tail.written, (std::vector<std::string>{"S1", "S2"}));
    // Code 5 takes the next read; code 4 calls again with the same input.
    EXPECT_EQ(a.inputs, (std::vector<std::string>{"C", "C1", "C2", "C2"}));
    EXPECT_EQ(err.result, CSM_RESULT_MORE_OUTPUT);   // code 2 at the end
    csm_chain_free(&chain, nullptr, &err);
    EXPECT_EQ(a.made, a.freed);
}

TEST_F(CsmChain, ReceiveAfterEveryContextEndedFails)
{
    // A reports an ended context at its first unwrap in both rows, and the code then depends on B.
    // With flags of 0 no other module unwraps, so the peer has ended; with flags of 3 B would
    // still have to unwrap, and the error is CSM_E_PEER_FLAGS.
    struct row {
        const char *what;
        int32_t b_flags;
        int32_t code;
    } rows[] = {
        {"the only transforming module ends", 0, CSM_E_PEER_ENDED},
        {"a module beyond it still transforms", 3, CSM_E_PEER_FLAGS},
    };
    for (const row &r : rows) {
        fake_module a{"A", {{1, ""}}};
        a.unwrap_error = CSM_E_CONTEXT_ENDED;
        fake_module b{"B", {{1, ""}}};
        b.flags = r.b_flags;
        modules mods("A(\"/x/a.so\"), B(\"/x/b.so\"), G A, B", {{"A", &a}, {"B", &b}});
        memory_tail tail;
        csm_sessargs args{};
        csm_chain *chain = nullptr;
        int32_t transform = 0;
        csm_error err{};
        ASSERT_EQ(csm_chain_init(&chain, mods.list(), &tail.io, &args, "G", 0, &transform, &err), 0);
        std::string wire = "A[x]";
        csm_buffer rin{wire.data(), 4};
        csm_buffer *out = nullptr;
        EXPECT_EQ(csm_chain_receive(chain, &rin, &out, &err), -1) << r.what;
        EXPECT_EQ(err.code, r.code) << r.what;
        // A failed receive leaves the chain with the caller, unlike a failed handshake, so it
        // still has to be freed.
        csm_chain_free(&chain, nullptr, &err);
    }
}

// A wrap that needs more input (code 5) asks for it; the buffer it made anyway, and every
// delivered one, goes back to it once.
TEST_F(CsmChain, SendResultWordsFollowTheContinuationCodes)
{
    fake_module a{"A", {{1, ""}}};
    // The script serves the handshake and these codes serve the sends, one for each: 5 gives no
    // output, 1 gives output and is finished, 2 gives output with more to come, and the last 1
    // finishes that.
    a.wrap_codes = {5, 1, 2, 1};
    modules mods("A(\"/x/a.so\")", {{"A", &a}});
    memory_tail tail;
    csm_sessargs args{};
    csm_chain *chain = nullptr;
    int32_t transform = 0;
    csm_error err{};
    ASSERT_EQ(csm_chain_init(&chain, mods.list(), &tail.io, &args, "A", 0, &transform, &err), 0);
    std::string data = "d";
    csm_buffer in{data.data(), 1};
    csm_buffer *out = nullptr;
    ASSERT_EQ(csm_chain_send(chain, &in, &out, &err), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(err.result, CSM_RESULT_MORE_INPUT);
    csm_buffer in2{data.data(), 1};
    ASSERT_EQ(csm_chain_send(chain, &in2, &out, &err), 0);
    EXPECT_EQ(text_of(out), "A[d]");
    EXPECT_EQ(err.result, CSM_RESULT_DONE);
    EXPECT_EQ(csm_chain_release_buffer(chain, out, 1, &err), 0);
    // A direction of 2 gets a code of its own, CSM_E_LOCKED, and not the CSM_E_NOGIVER that a
    // repeated release with a valid direction gets.
    EXPECT_EQ(csm_chain_release_buffer(chain, out, 2, &err), -1);
    EXPECT_EQ(err.code, CSM_E_LOCKED);
    // Code 2: output, and more from the same input.
    csm_buffer in3{data.data(), 1};
    ASSERT_EQ(csm_chain_send(chain, &in3, &out, &err), 0);
    EXPECT_EQ(text_of(out), "A[d]");
    EXPECT_EQ(err.result, CSM_RESULT_MORE_OUTPUT);
    EXPECT_EQ(csm_chain_release_buffer(chain, out, 1, &err), 0);
    ASSERT_EQ(csm_chain_send(chain, &in3, &out, &err), 0);
    EXPECT_EQ(err.result, CSM_RESULT_DONE);
    EXPECT_EQ(csm_chain_release_buffer(chain, out, 1, &err), 0);
    csm_chain_free(&chain, nullptr, &err);
    EXPECT_EQ(a.made, a.freed);
}

TEST_F(CsmChain, BuildErrors)
{
    fake_module a{"A", {{1, ""}}};
    modules mods("A(\"/x/a.so\"), G A", {{"A", &a}});
    memory_tail tail;
    // A module text is a name and then, after a comma, quoted options. In the last row A is the
    // name and the bare B stands where the options belong, hence CSM_E_CONNOPTS. Z reads well as a
    // name but has no entry, and the error's text names it.
    struct row {
        const char *what;
        csm_list *list;
        csm_tailio *io;
        const char *text;
        int32_t side;
        int32_t code;
        std::string param;
    } rows[] = {
        {"no module list", nullptr, &tail.io, "A", 0, CSM_E_NOLIST, ""},
        {"server without tail", mods.list(), nullptr, "A", 1, CSM_E_NOTAIL, ""},
        {"no name in the text", mods.list(), &tail.io, "", 0, CSM_E_NONAME_TEXT, ""},
        {"a quoted text first", mods.list(), &tail.io, "\"x\"", 0, CSM_E_NOMEM, ""},
        {"unknown entry", mods.list(), &tail.io, "Z", 0, CSM_E_NOENTRY, "Z"},
        {"options that are a name", mods.list(), &tail.io, "A, B", 0, CSM_E_CONNOPTS, ""},
    };
    for (const row &r : rows) {
        // The pointer is never followed. It only has to differ from null, so that the check below
        // proves that a failed csm_chain_new clears the caller's pointer.
        csm_chain *c = reinterpret_cast<csm_chain *>(1);
        csm_error err{};
        EXPECT_EQ(csm_chain_new(&c, r.list, r.io, r.text, r.side, &err), -1) << r.what;
        EXPECT_EQ(c, nullptr) << r.what;
        EXPECT_EQ(err.code, r.code) << r.what;
        EXPECT_EQ(std::string(err.text), r.param) << r.what;
    }
    // Options in the text go to the object; the diagnostic text shows them.
    csm_chain *c = nullptr;
    csm_error err{};
    ASSERT_EQ(csm_chain_new(&c, mods.list(), &tail.io, "G, \"k=1\"", 0, &err), 0);
    char text[512];
    // The first object is the head, so the next one is A, the only member of G. The options
    // written after the group's name have reached it.
    auto *obj = static_cast<csm_obj *>(c->objects->first->next->item);
    csm_obj_print("after build", obj, text, sizeof text);
    EXPECT_EQ(std::string(text), "after build\nCSM: A \"k=1\" (1 states)\nobj: DONE out: NO in: NO\n");
    csm_obj_print("head", c->head, text, sizeof text);
    EXPECT_EQ(std::string(text), "head\nCSM: VIRTUAL (HEAD)\nobj: DONE out: NO in: NO\n");
    csm_obj_print("none", nullptr, text, sizeof text);
    EXPECT_EQ(std::string(text), "none\nCSM: null\n");
    csm_chain_destroy(c);
}

// A library that cannot be loaded fails the first chain with -14503; a later chain fails at
// once, even when the library could be loaded now.
TEST_F(CsmChain, AnUnloadableLibraryIsNotTriedAgain)
{
    csm_test::config_dir dir;
    const std::string lib = dir.str() + "/copy.so";
    std::filesystem::copy_file(KITCSM_TEST_MODULE, lib);
    ::chmod(lib.c_str(), 0666);   // writable by others: refused
    const std::string cfg = dir.write("c.cfg", "T(\"" + lib + "\")\n");
    csm_list *list = nullptr;
    csm_error err{};
    // The list stores only the path of the library, which is not opened before a chain is built,
    // so the refused file does not fail this call.
    ASSERT_EQ(csm_chain_load(&list, cfg.c_str(), &err), 0);
    memory_tail tail;
    // Both attempts build a chain from the same list. The first leaves CSM_LOAD_FAILED on the
    // entry. The mode then becomes 0644, but the second attempt goes by the state on the entry and
    // fails with the same code and text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        csm_chain *c = nullptr;
        EXPECT_EQ(csm_chain_new(&c, list, &tail.io, "T", 0, &err), -1) << attempt;
        EXPECT_EQ(err.code, CSM_E_LOAD) << attempt;
        EXPECT_EQ(std::string(err.text), lib) << attempt;
        EXPECT_EQ(csm_entry_find(list, "T")->load_state, CSM_LOAD_FAILED);
        ::chmod(lib.c_str(), 0644);
    }
    EXPECT_EQ(csm_entry_find(list, "T")->iface, nullptr);
    csm_chain_unload(&list, &err);
}

} // namespace
