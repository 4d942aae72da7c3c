// Large objects over the recording double of the runtime: the argument checks and the
// errors they raise (and that the runtime is then not called), the connection bracket of
// every call on success and on failure, the text forms of handles, and the older calls
// (creation arguments, information and status records, mapping, pinning, many handles).
#include "dkw_fixture.h"

#include <algorithm>
#include <functional>

namespace {

using namespace dkw_test;

class DkwLargeObjects : public dkw_fixture {
protected:
    void SetUp() override
    {
        dkw_fixture::SetUp();
        rt->messages[-208] = "Memory allocation failed.\n";
        rt->messages[-1284] = "Value does not fit.\n";
        rt->messages[-9810] = "The smart large object call failed.\n";
        ASSERT_NO_FATAL_FAILURE(open_session(&conn));
        name = conn->conn_var;
        ASSERT_TRUE(rt->current.empty());
        seen().clear();
    }
    void TearDown() override
    {
        tq_close(conn);
        EXPECT_EQ(rt->lo.specs_live, 0) << "a specification was not freed";
        EXPECT_EQ(rt->lo.stats_live, 0) << "a status record was not freed";
        dkw_fixture::TearDown();
    }
    // A new object holding the bytes, open for reading and writing; its handle in h.
    int32_t make_object(const std::string &bytes, tq_lo **h)
    {
        vlm_lo_create_spec_t *spec = nullptr;
        EXPECT_EQ(tq_lo_spec_init(conn, &spec), 0);
        const int32_t fd = tq_lo_create(conn, spec, TQ_LO_RDWR, h);
        EXPECT_GE(fd, 0);
        if (!bytes.empty()) {
            EXPECT_EQ(tq_lo_write(conn, fd, bytes.data(), static_cast<int32_t>(bytes.size())),
                      static_cast<int32_t>(bytes.size()));
        }
        tq_lo_spec_free(conn, spec);
        return fd;
    }
    const std::string &contents(const tq_lo *h) { return rt->lo.objects[std::string(h->loh, sizeof h->loh)]; }
    // Whether the runtime call was made.
    bool called(const std::string &what) const
    {
        return std::any_of(rt->lo.calls.begin(), rt->lo.calls.end(),
                           [&](const std::string &c) { return c.rfind(what + " ", 0) == 0; });
    }
    // The call fails with a server diagnostic from here on.
    void fail(const char *call) { rt->lo.fail = call; }

    tq_connection *conn = nullptr;
    std::string name;
};

// Each bad argument: its result, the one error it raises (none for a negative descriptor to
// tq_lo_stat) with its level and text, and that no runtime call was made for it.
TEST_F(DkwLargeObjects, BadArgumentsRaiseTheirErrorBeforeAnyRuntimeCall)
{
    char buf[8] = {};
    vlm_int8_t off{};
    vlm_lo_stat_t *st = nullptr;
    vlm_lo_create_spec_t spec{};
    tq_lo h{};
    tq_lo *hp = &h;
    struct bad_case {
        const char *what;
        std::function<intptr_t()> call;
        intptr_t result;
        long code;          // 0: no event
        int32_t level;
        const char *text;   // in the event's message
    };
    const bad_case cases[] = {
        {"read of -1 bytes", [&] { return tq_lo_read(conn, 0, buf, -1); }, -1, -7400, TQ_LIB_BADARG, "arg too small"},
        {"read on descriptor -1", [&] { return tq_lo_read(conn, -1, buf, 1); }, -1, -7400, TQ_LIB_BADARG,
         "arg too small"},
        {"read into a null buffer", [&] { return tq_lo_read(conn, 0, nullptr, 1); }, -1, -7520, TQ_LIB_USAGE, ""},
        {"write of -5 bytes", [&] { return tq_lo_write(conn, 0, buf, -5); }, -1, -7400, TQ_LIB_BADARG,
         "arg too small"},
        {"write from null", [&] { return tq_lo_write(conn, 0, nullptr, 1); }, -1, -7520, TQ_LIB_USAGE, ""},
        {"read with seek of -1 bytes", [&] { return tq_lo_readwithseek(conn, 0, buf, -1, &off, 0); }, -1, -7400,
         TQ_LIB_BADARG, "arg too small"},
        {"write with seek on -2", [&] { return tq_lo_writewithseek(conn, -2, buf, 1, &off, 0); }, -1, -7400,
         TQ_LIB_BADARG, "arg too small"},
        {"seek without a position", [&] { return tq_lo_seek(conn, 0, &off, 0, nullptr); }, -1, -7520, TQ_LIB_USAGE,
         ""},
        {"tell without a position", [&] { return tq_lo_tell(conn, 0, nullptr); }, -1, -7520, TQ_LIB_USAGE, ""},
        {"stat of descriptor -1", [&] { return tq_lo_stat(conn, -1, &st); }, -1, 0, 0, ""},
        {"stat without a place for the record", [&] { return tq_lo_stat(conn, 0, nullptr); }, -1, -7520,
         TQ_LIB_USAGE, ""},
        {"create without a specification", [&] { return tq_lo_create(conn, nullptr, 8, &hp); }, -1, -7520,
         TQ_LIB_USAGE, ""},
        {"create without a handle pointer", [&] { return tq_lo_create(conn, &spec, 8, nullptr); }, -1, -7520,
         TQ_LIB_USAGE, ""},
        {"open of a null handle", [&] { return tq_lo_open(conn, nullptr, 4); }, -1, -7520, TQ_LIB_USAGE, ""},
        {"read on no connection", [&] { return tq_lo_read(nullptr, 0, buf, 1); }, -1, -7520, TQ_LIB_USAGE, ""},
        {"colinfo without a column", [&] { return tq_lo_colinfo_by_name(conn, nullptr, &spec); }, -1, -7520,
         TQ_LIB_USAGE, ""},
        {"to_file without a size", [&] { return reinterpret_cast<intptr_t>(tq_lo_to_file(conn, &h, "f", 0, nullptr)); },
         0, -7520, TQ_LIB_USAGE, ""},
        {"older open with flags 2", [&] { return tq_large_object_open(conn, &h, 2); }, -1, -7400, TQ_LIB_BADARG,
         "3: flags != readonly or write/append-only"},
        {"older to_file with flags 1",
         [&] { return reinterpret_cast<intptr_t>(tq_large_object_to_file(conn, &h, "f", 1)); }, 0, -7400,
         TQ_LIB_BADARG, "4: flags != CLIENT/SERVER"},
        {"file to object with flags 2",
         [&] { return reinterpret_cast<intptr_t>(tq_file_to_large_object(conn, "f", 2, 0, 0, nullptr, nullptr)); }, 0,
         -7400, TQ_LIB_BADARG, "3: flags != CLIENT/SERVER"},
        {"map with prot 3 (tested before the flags)",
         [&] { return reinterpret_cast<intptr_t>(tq_large_object_map(conn, 0, 10, 3, 0, 9)); }, 0, -7400,
         TQ_LIB_BADARG, "4: prot"},
        {"map with flags 1", [&] { return reinterpret_cast<intptr_t>(tq_large_object_map(conn, 0, 10, 1, 0, 1)); }, 0,
         -7400, TQ_LIB_BADARG, "6: flags"},
        {"unmap of null", [&] { return tq_large_object_unmap(conn, 0, nullptr); }, -1, -7520, TQ_LIB_USAGE, ""},
        {"unpin of a null value", [&] { return tq_large_object_unpin(conn, 1, nullptr); }, -1, -7520, TQ_LIB_USAGE,
         ""},
        {"pin of a null large-object value",
         [&] { return reinterpret_cast<intptr_t>(tq_large_object_pin(conn, 1, nullptr)); }, 0, -7520, TQ_LIB_USAGE,
         ""},
        {"handles of a null array",
         [&] { return reinterpret_cast<intptr_t>(tq_large_object_handles(conn, nullptr, 1)); }, 0, -7520,
         TQ_LIB_USAGE, ""},
        {"text of a null handle", [&] { return reinterpret_cast<intptr_t>(tq_lo_to_string(nullptr)); }, 0, -7520,
         TQ_LIB_USAGE, ""},
        {"handle of a null text", [&] { return reinterpret_cast<intptr_t>(tq_lo_from_string(nullptr)); }, 0, -7520,
         TQ_LIB_USAGE, ""},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        rt->lo.calls.clear();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_TRUE(rt->lo.calls.empty()) << rt->lo.calls.front();
        EXPECT_TRUE(rt->current.empty());
        if (c.code == 0) {
            EXPECT_TRUE(seen().empty());
            continue;
        }
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, c.code);
        EXPECT_EQ(seen()[0].level, c.level);
        EXPECT_NE(seen()[0].text.find(c.text), std::string::npos) << seen()[0].text;
    }
}

// The entry points without an implementation raise -7568 at level 8 once their checks pass;
// a failed check raises its own error instead.
TEST_F(DkwLargeObjects, EntryPointsWithoutAnImplementation)
{
    tq_lo h{};
    tq_lo *hp = nullptr;
    TQ_MULTIREP_DATA v{};
    vlm_lo_create_spec_t spec{};
    char *buf = nullptr;
    struct noimp_case {
        const char *what;
        std::function<intptr_t()> call;
        intptr_t result;
        long code;
    };
    const noimp_case cases[] = {
        {"decrefcount", [&] { return tq_lo_decrefcount(conn, &h); }, -1, -7568},
        {"increfcount", [&] { return tq_lo_increfcount(conn, &h); }, -1, -7568},
        {"increfcount of a null handle", [&] { return tq_lo_increfcount(conn, nullptr); }, -1, -7520},
        {"older decrefcount", [&] { return tq_large_object_decrefcount(conn, &h); }, -1, -7568},
        {"colinfo by ids", [&] { return tq_lo_colinfo_by_ids(conn, nullptr, 1, &spec); }, -1, -7568},
        {"to buffer", [&] { return tq_lo_to_buffer(conn, &h, 10, &buf); }, -1, -7568},
        {"from buffer", [&] { return tq_lo_from_buffer(conn, &h, 10, buf); }, -1, -7568},
        {"from file by descriptor", [&] { return tq_lo_from_file_by_lofd(conn, 0, "f", 0, 0, -1); }, -1, -7568},
        {"expand", [&] { return tq_lo_expand(conn, &hp, &v, 10, 2, &spec); }, -1, -7568},
        {"expand without a value", [&] { return tq_lo_expand(conn, &hp, nullptr, 10, 2, &spec); }, -1, -7520},
        {"file to file", [&] { return reinterpret_cast<intptr_t>(tq_file_to_file(conn, "a", 0, "b", 0)); }, 0, -7568},
        {"older expand", [&] { return reinterpret_cast<intptr_t>(tq_large_object_expand(conn, &v, 10, 1, 1, "x", "y")); },
         0, -7568},
    };
    for (const noimp_case &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_EQ(c.call(), c.result);
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, c.code);
        EXPECT_EQ(seen()[0].level, c.code == -7568 ? TQ_LIB_NOIMP : TQ_LIB_USAGE);
    }
}

// Every call that reaches the runtime makes the connection current for the call and dormant
// again after it, whether the call succeeds or fails; a failure's diagnostics arrive as a
// server event (but not those of a release).
TEST_F(DkwLargeObjects, EveryRuntimeCallIsBracketedOnSuccessAndOnFailure)
{
    tq_lo *h = nullptr;
    const int32_t fd = make_object("0123456789", &h);
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    vlm_int8_t off{};
    vlm_int8_t pos{};
    struct pass_case {
        const char *runtime_call;
        std::function<int32_t()> call;
        bool raises;        // a failure is delivered as an event
    };
    const pass_case cases[] = {
        {"vlm_lo_open", [&] { return tq_lo_open(conn, h, 4) >= 0 ? 0 : -1; }, true},
        {"vlm_lo_read", [&] { return tq_lo_read(conn, fd, buf, 4) >= 0 ? 0 : -1; }, true},
        {"vlm_lo_write", [&] { return tq_lo_write(conn, fd, "ab", 2) == 2 ? 0 : -1; }, true},
        {"vlm_lo_seek", [&] { return tq_lo_seek(conn, fd, &off, 0, &pos); }, true},
        {"vlm_lo_tell", [&] { return tq_lo_tell(conn, fd, &pos); }, true},
        {"vlm_lo_truncate", [&] { return tq_lo_truncate(conn, fd, &off); }, true},
        {"vlm_lo_alter",
         [&] {
             vlm_lo_create_spec_t spec{};
             return tq_lo_alter(conn, h, &spec);
         },
         true},
        {"vlm_lo_col_info",
         [&] {
             vlm_lo_create_spec_t spec{};
             return tq_lo_colinfo_by_name(conn, "t.c", &spec);
         },
         true},
        {"vlm_lo_stat",
         [&] {
             vlm_lo_stat_t *st = nullptr;
             const int32_t rc = tq_lo_stat(conn, fd, &st);
             tq_lo_stat_free(conn, st);
             return rc;
         },
         true},
        {"vlm_lo_filename",
         [&] {
             char *n = tq_lo_filename(conn, h, "/tmp/x");
             tq_free(n);
             return n != nullptr ? 0 : -1;
         },
         true},
        {"vlm_lo_release", [&] { return tq_lo_release(conn, h); }, false},
        {"vlm_lo_close", [&] { return tq_lo_close(conn, tq_lo_open(conn, h, 4)); }, true},
    };
    for (const pass_case &c : cases) {
        for (const bool failing : {false, true}) {
            SCOPED_TRACE(std::string(c.runtime_call) + (failing ? " failing" : ""));
            seen().clear();
            rt->lo.calls.clear();
            rt->lo.fail.clear();
            if (failing)
                fail(c.runtime_call);
            EXPECT_EQ(c.call(), failing ? -1 : 0);
            ASSERT_TRUE(called(c.runtime_call));
            for (const std::string &made : rt->lo.calls)
                EXPECT_EQ(made.substr(made.find(' ') + 1), name) << made;
            EXPECT_TRUE(rt->current.empty()) << "left current: " << rt->current;
            if (failing && c.raises) {
                ASSERT_EQ(seen().size(), 1u);
                EXPECT_EQ(seen()[0].type, TQ_EVENT_SERVER_ERROR);
                EXPECT_EQ(seen()[0].code, -9810);
            } else {
                EXPECT_TRUE(seen().empty());
            }
        }
    }
    rt->lo.fail.clear();
    tq_free(h);
}

// Creating, opening with truncation, file transfers, file names and copies: what reaches the
// runtime and what the caller gets back.
TEST_F(DkwLargeObjects, CreateOpenFilesAndCopies)
{
    vlm_lo_create_spec_t *spec = nullptr;
    ASSERT_EQ(tq_lo_spec_init(conn, &spec), 0);

    // A handle pointer holding null gets a new handle; the specification keeps the bit the
    // runtime sets.
    tq_lo *h = nullptr;
    const int32_t fd = tq_lo_create(conn, spec, TQ_LO_RDWR, &h);
    ASSERT_GE(fd, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(spec->def_open_flags & 0x10000, 0);
    ASSERT_EQ(tq_lo_write(conn, fd, "twenty bytes of data", 20), 20);

    // A failed create leaves the caller's handle as it was.
    tq_lo kept{};
    std::memset(&kept, 'k', sizeof kept);
    tq_lo *kp = &kept;
    fail("vlm_lo_create");
    EXPECT_EQ(tq_lo_create(conn, spec, TQ_LO_RDWR, &kp), -1);
    EXPECT_EQ(kept.loh[0], 'k');
    EXPECT_EQ(kept.loh[71], 'k');
    rt->lo.fail.clear();

    // Opened with the truncation flag, the object is left empty.
    ASSERT_GE(tq_lo_open(conn, h, TQ_LO_RDWR | TQ_LO_TRUNC), 0);
    EXPECT_EQ(contents(h), "");

    // A file into a new object: created with open flags 8, the file's arguments passed on,
    // the descriptor left open.
    tq_lo *from = nullptr;
    const int32_t ffd = tq_lo_from_file(conn, &from, "/data/in.bin", 0, 5, 100, spec);
    ASSERT_GE(ffd, 0);
    EXPECT_EQ(rt->lo.open_flags, 8);
    EXPECT_EQ(rt->lo.last_file, "/data/in.bin");
    EXPECT_EQ(rt->lo.last_offset, 5);
    EXPECT_EQ(rt->lo.last_amount, 100);
    EXPECT_EQ(contents(from), "from /data/in.bin");

    // An object into a file: the name in memory of the caller's and the runtime's count.
    long size = -1;
    char *written = tq_lo_to_file(conn, from, "/tmp/out?", 0, &size);
    ASSERT_NE(written, nullptr);
    EXPECT_STREQ(written, "/tmp/out?.written");
    EXPECT_EQ(size, 17);
    tq_free(written);
    fail("vlm_lo_copy_to_file_sz");
    size = -1;
    EXPECT_EQ(tq_lo_to_file(conn, from, "/tmp/out", 0, &size), nullptr);
    EXPECT_EQ(size, -1);
    rt->lo.fail.clear();

    // The room a file name gets: the template and 1 with a "?", and 18 without one.
    struct name_case {
        const char *tmpl;
        int32_t room;
    };
    for (const name_case &c : {name_case{"/tmp/a?b", 9}, name_case{"/tmp/ab", 25}}) {
        char *n = tq_lo_filename(conn, h, c.tmpl);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(rt->lo.filename_len, c.room) << c.tmpl;
        tq_free(n);
    }

    // A copy moves the bytes through 8192-byte pieces and leaves the new object open.
    const std::string big(20000, 'z');
    tq_lo *src = nullptr;
    const int32_t sfd = make_object(big, &src);
    tq_lo_close(conn, sfd);
    rt->lo.calls.clear();
    tq_lo *dest = nullptr;
    const int32_t dfd = tq_lo_copy(conn, src, spec, TQ_LO_RDWR, &dest);
    ASSERT_GE(dfd, 0);
    EXPECT_EQ(contents(dest), big);
    EXPECT_EQ(std::count_if(rt->lo.calls.begin(), rt->lo.calls.end(),
                            [](const std::string &c) { return c.rfind("vlm_lo_read ", 0) == 0; }),
              4);
    EXPECT_TRUE(rt->lo.fds[static_cast<size_t>(dfd)].open);
    // A failing write ends the copy with both descriptors closed.
    fail("vlm_lo_write");
    tq_lo *dest2 = nullptr;
    const size_t before = rt->lo.fds.size();
    EXPECT_EQ(tq_lo_copy(conn, src, spec, TQ_LO_RDWR, &dest2), -1);
    for (size_t i = before; i < rt->lo.fds.size(); ++i)
        EXPECT_FALSE(rt->lo.fds[i].open) << "descriptor " << i;
    rt->lo.fail.clear();

    tq_lo_spec_free(conn, spec);
    for (tq_lo *p : {h, from, src, dest, dest2})
        tq_free(p);
}

// The text form of a handle and a handle from a text.
TEST_F(DkwLargeObjects, HandleTexts)
{
    tq_lo zero{};
    char *text = tq_lo_to_string(&zero);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(144, '0'));
    tq_free(text);

    struct text_case {
        const char *text;
        std::vector<unsigned char> first;   // the leading bytes; the rest are 0
    };
    const text_case cases[] = {
        {"ABz", {0xab}},
        {"abc", {0xab}},
        {"0fF0zz12", {0x0f, 0xf0}},
        {"", {}},
        {"g0", {}},
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.text);
        tq_lo *h = tq_lo_from_string(c.text);
        ASSERT_NE(h, nullptr);
        const auto *b = reinterpret_cast<const unsigned char *>(h);
        for (size_t i = 0; i < sizeof(tq_lo); ++i)
            EXPECT_EQ(b[i], i < c.first.size() ? c.first[i] : 0) << "byte " << i;
        tq_free(h);
    }

    // A handle and the handle made from its text compare equal; a changed byte does not.
    tq_lo h{};
    for (size_t i = 0; i < sizeof h; ++i)
        h.loh[i] = static_cast<char>(i * 37 + 1);
    char *t = tq_lo_to_string(&h);
    ASSERT_EQ(std::strlen(t), 144u);
    EXPECT_EQ(std::string(t, 6), "01264b");
    tq_lo *back = tq_lo_from_string(t);
    EXPECT_EQ(tq_lo_ptr_cmp(conn, &h, back), 0);
    back->loh[71] ^= 1;
    EXPECT_EQ(tq_lo_ptr_cmp(conn, &h, back), 1);
    EXPECT_EQ(tq_lo_ptr_cmp(conn, &h, nullptr), -1);
    tq_free(back);
    tq_free(t);
}

// The older calls' creation arguments: only the first failing test is reported.
TEST_F(DkwLargeObjects, OlderCreationArgumentsAcceptOnlyTheDefaults)
{
    struct arg_case {
        const char *fname;
        int32_t flags, mode, smgr, asmgr;
        const char *smgropts;
        const char *asmgropts;
        const char *message;   // null: accepted
    };
    const arg_case cases[] = {
        {"file", 1, 1, 1, 1, "s", "a", "2: filename != NULL"},
        {nullptr, 1, 1, 1, 1, "s", "a", "3: flags != TQ_LO_INTERNAL_LO"},
        {nullptr, 0, 1, 1, 1, "s", "a", "4: mode != 0"},
        {nullptr, 0, 0, 1, 1, "s", "a", "5: smgr != TQ_LO_DEFAULT_SMGR"},
        {nullptr, 0, 0, 0, 1, "s", "a", "6: asmgr != TQ_LO_DEFAULT_SMGR or TQ_LO_NOSMGR"},
        {nullptr, 0, 0, 0, -1, "s", "a", "7: smgropts != NULL"},
        {nullptr, 0, 0, 0, -1, nullptr, "a", "8: asmgropts != NULL"},
        {nullptr, 0, 0, 0, -1, nullptr, nullptr, nullptr},
        {nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    for (const arg_case &c : cases) {
        SCOPED_TRACE(c.message != nullptr ? c.message : "accepted");
        seen().clear();
        tq_lo *h = tq_large_object_create_opts(conn, c.fname, c.flags, c.mode, c.smgr, c.asmgr, c.smgropts,
                                               c.asmgropts);
        if (c.message == nullptr) {
            ASSERT_NE(h, nullptr);
            EXPECT_TRUE(seen().empty());
            // The object is made empty and its descriptor closed again.
            EXPECT_EQ(contents(h), "");
            EXPECT_FALSE(rt->lo.fds.back().open);
            EXPECT_EQ(rt->lo.open_flags, TQ_LO_WRONLY);
            tq_free(h);
            continue;
        }
        EXPECT_EQ(h, nullptr);
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, -7400);
        EXPECT_EQ(seen()[0].level, TQ_LIB_BADARG);
        EXPECT_NE(seen()[0].text.find(c.message), std::string::npos) << seen()[0].text;
        // The copy tests the same arguments.
        seen().clear();
        tq_lo src{};
        EXPECT_EQ(tq_large_object_copy_opts(conn, &src, c.fname, c.flags, c.mode, c.smgr, c.asmgr, c.smgropts,
                                            c.asmgropts),
                  nullptr);
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_NE(seen()[0].text.find(c.message), std::string::npos);
    }
    // A create whose close fails gives nothing.
    fail("vlm_lo_close");
    EXPECT_EQ(tq_large_object_create(conn, nullptr, 0, 0, 0, 0), nullptr);
    rt->lo.fail.clear();
}

// The older calls over an object: copy, seek and tell in 32 bits, information and status
// records, files, mapping, pinning and the text of many handles.
TEST_F(DkwLargeObjects, OlderCallsOverAnObject)
{
    tq_lo *h = nullptr;
    const int32_t fd = make_object(std::string(100, 'a') + std::string(40, 'b'), &h);
    ASSERT_GE(fd, 0);

    tq_lo *copy = tq_large_object_copy(conn, h, nullptr, 0, 0, 0, -1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(contents(copy), contents(h));

    EXPECT_EQ(tq_large_object_seek(conn, fd, 10, 0), 10);
    EXPECT_EQ(tq_large_object_tell(conn, fd), 10);
    // A position beyond 32 bits: -1284 at level 7.
    rt->lo.end_extra = 3000000000LL;
    seen().clear();
    EXPECT_EQ(tq_large_object_seek(conn, fd, 0, 2), -1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -1284);
    EXPECT_EQ(seen()[0].level, TQ_LIB_INTERR);
    // ... and a size beyond them gives no status record.
    seen().clear();
    EXPECT_EQ(tq_large_object_stat(conn, fd), nullptr);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -1284);
    rt->lo.end_extra = 0;

    tq_lo_info *info = tq_large_object_info(conn, h);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->tqnfo_len, static_cast<int32_t>(sizeof(tq_lo_info)));
    EXPECT_EQ(info->tqnfo_smgr, -1);
    EXPECT_EQ(info->tqnfo_asmgr, -1);
    EXPECT_EQ(info->tqnfo_cnt, 5);
    EXPECT_EQ(info->tqnfo_lastmod, 1700000002);
    EXPECT_EQ(info->tqnfo_lastmodusec, 3);
    EXPECT_EQ(info->tqnfo_archcnt, 0);
    EXPECT_EQ(info->tqnfo_dummy1, nullptr);
    EXPECT_FALSE(rt->lo.fds.back().open) << "the information record's descriptor stays open";
    tq_free(info);

    tq_lostat *st = tq_large_object_stat(conn, fd);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->tqst_len, static_cast<int32_t>(sizeof(tq_lostat)));
    EXPECT_EQ(st->tqst_size, 140u);
    EXPECT_EQ(st->tqst_sizehigh, 0u);
    EXPECT_EQ(st->tqst_uid, 1001);
    EXPECT_EQ(st->tqst_atime, 1700000001);
    EXPECT_EQ(st->tqst_mtime, 1700000002);
    EXPECT_EQ(st->tqst_ctime, 1700000004);
    EXPECT_EQ(st->tqst_loinfo.tqnfo_cnt, 5);
    EXPECT_EQ(st->tqst_ino, 0);
    tq_free(st);

    // Files: the flags the older calls add.
    char *out = tq_large_object_to_file(conn, h, "/tmp/o", TQ_LO_SERVER_FILE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(rt->lo.last_flags, TQ_LO_SERVER_FILE | 0x20);
    tq_free(out);
    tq_lo *in = tq_file_to_large_object(conn, "/tmp/i", 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(rt->lo.last_flags, 0x10);
    EXPECT_EQ(rt->lo.last_offset, 0);
    EXPECT_EQ(rt->lo.last_amount, -1);
    EXPECT_FALSE(rt->lo.fds.back().open);
    tq_free(in);

    // A map of 100 bytes from offset 100, where 40 remain: the 40 bytes, then 60 zeros.
    auto *m = static_cast<char *>(tq_large_object_map(conn, fd, 100, 1, 100, 2));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m, 40), std::string(40, 'b'));
    EXPECT_EQ(std::string(m + 40, 60), std::string(60, '\0'));
    EXPECT_EQ(tq_large_object_unmap(conn, fd, m), 0);

    // Pinning a plain value gives it back, and unpinning it releases the record.
    auto *plain = static_cast<TQ_MULTIREP_DATA *>(tq_zalloc(sizeof(TQ_MULTIREP_DATA)));
    EXPECT_EQ(tq_large_object_pin(conn, 0x10, plain), plain);
    EXPECT_EQ(tq_large_object_unpin(conn, 0x10, plain), 0);
    // Pinning a large object reads it whole; unpinning releases the copy once.
    TQ_MULTIREP_DATA lo{};
    std::memcpy(&lo.mr_lo_struct.mr_s_lo, h, sizeof(tq_lo));
    auto *bytes = static_cast<char *>(tq_large_object_pin(conn, 0x11, &lo));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(lo.mr_lo_struct.mr_s_pin_addr, bytes);
    EXPECT_EQ(std::string(bytes, 140), contents(h));
    EXPECT_EQ(tq_large_object_unpin(conn, 0x11, &lo), 0);
    EXPECT_EQ(lo.mr_lo_struct.mr_s_pin_addr, nullptr);
    seen().clear();
    EXPECT_EQ(tq_large_object_unpin(conn, 0x11, &lo), -1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -7520);
    // A failing read pins nothing and stores null.
    fail("vlm_lo_read");
    lo.mr_lo_struct.mr_s_pin_addr = &lo;
    EXPECT_EQ(tq_large_object_pin(conn, 1, &lo), nullptr);
    EXPECT_EQ(lo.mr_lo_struct.mr_s_pin_addr, nullptr);
    rt->lo.fail.clear();

    // Three handles: three texts of 144 characters, each with its NUL; a null entry: nothing.
    tq_lo *three[] = {h, copy, h};
    TQ_LVARCHAR *v = tq_large_object_handles(conn, three, 3);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(tq_get_varlen(v), 435);
    char *text = tq_lo_to_string(copy);
    EXPECT_EQ(std::string(tq_get_vardata(v) + 145, 145), std::string(text, 145));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tq_get_vardata(v)[145 * i + 144], '\0');
    tq_free(text);
    tq_var_free(v);
    tq_lo *with_null[] = {h, nullptr};
    EXPECT_EQ(tq_large_object_handles(conn, with_null, 2), nullptr);

    tq_free(copy);
    tq_free(h);
}

} // namespace
