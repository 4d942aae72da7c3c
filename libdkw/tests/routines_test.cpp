// Function parameter descriptors, the routine cache, casts and the reader of the server's
// packed type data, over the recording double of the runtime (whose fast path knows the
// routines a test lists and answers an INTEGER result with the sum of the INTEGER
// arguments).
#include "dkw_fixture.h"

#include "sqltypes.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dkw_test;

// The server routine behind the casts in these tests. The double finds routines by this exact text
// and lookups are counted by it, so it must match what the library sends, character for character.
constexpr char CAST_SIG[] = "function velmorta.tq_cast_datum(clientbinval, int, int, int, int)";

class DkwRoutines : public dkw_fixture {
protected:
    void SetUp() override
    {
        // The base part comes first because the double behind rt is used right after it. The
        // messages are registered so that a test can find the signature that replaces %s in an
        // error's text.
        dkw_fixture::SetUp();
        rt->messages[-208] = "Out of memory.\n";
        rt->messages[-674] = "Routine (%s) can not be resolved.\n";
        rt->messages[-7546] = "The cast argument cannot be packed.\n";
        ASSERT_NO_FATAL_FAILURE(open_session(&conn));
        // An entry lists the result types, the argument types and the routine's number. The number
        // is what appears in fastpath_calls when the routine is run.
        rt->routines["function fp_add(integer,integer)"] = {{{2, 0}}, {{2, 0}, {2, 0}}, 1001};
        rt->routines[CAST_SIG] = {{{40, 2}}, {{40, 2}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}, 1002};
        // Drops whatever opening the session raised, so that a test may treat a non-empty list as
        // its own doing.
        seen().clear();
    }
    void TearDown() override
    {
        // The type data source is set without naming a connection, so one left in place would also
        // answer in later tests. The connection is closed before the base class takes down what it
        // runs on.
        dkw_set_type_data_source(nullptr);
        tq_close(conn);
        dkw_fixture::TearDown();
    }
    // Counts how often the double was asked for exactly this signature. A request answered from
    // the connection's cache adds nothing.
    int32_t lookups_of(const std::string &sig) const
    {
        int32_t n = 0;
        for (const std::string &s : rt->lookups)
            n += s == sig ? 1 : 0;
        return n;
    }
    tq_connection *conn = nullptr;
};

// ---- function parameter descriptors ---------------------------------------------------

TEST_F(DkwRoutines, FunctionParameterDescriptors)
{
    struct step {
        const char *what;
        long code;            // the error the step raises (0: none)
        const char *param;    // and its parameter text
    };
    tq_fparam *fp = tq_fparam_allocate(2);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(tq_fp_nargs(fp), 2);
    EXPECT_EQ(tq_fp_nrets(fp), 1);
    // 1 marks a descriptor allocated by the application, which may free it. A descriptor that
    // belongs to a routine has 0 here, as checked at the end of this test.
    EXPECT_EQ(tq_fp_usr_fparam(fp), 1);
    tq_typeid integer{2, 0}, text{13, 0};
    tq_fp_setargtype(fp, 0, &integer);
    tq_fp_setargtype(fp, 1, &text);
    tq_fp_setarglen(fp, 1, 20);
    // A value wider than the stored flag: just the low byte of 0x101 is kept, so it reads back as
    // 1.
    tq_fp_setargisnull(fp, 1, 0x101);
    // The scale is kept in 16 bits: 70000 is 65536 + 4464, so it reads back as 4464.
    tq_fp_setargscale(fp, 0, 70000);
    tq_fp_setretprec(fp, 0, 12);

    // Checks the event of the step before it and then empties the list, so every step starts
    // clean. A code of 0 demands that nothing was raised. Since it looks at the last event, it has
    // to follow directly after the call it describes.
    auto expect_event = [&](const step &s) {
        SCOPED_TRACE(s.what);
        if (s.code == 0) {
            EXPECT_TRUE(seen().empty()) << seen().back().text;
        } else {
            ASSERT_FALSE(seen().empty());
            EXPECT_EQ(seen().back().code, s.code);
            EXPECT_EQ(seen().back().level, TQ_LIB_BADARG);
            if (s.param != nullptr) {
                EXPECT_NE(seen().back().text.find(s.param), std::string::npos) << seen().back().text;
            }
        }
        seen().clear();
    };
    const tq_typeid *last = tq_fp_argtype(fp, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->tid, 13);
    expect_event({"index count - 1", 0, nullptr});
    EXPECT_EQ(tq_fp_argtype(fp, 2), nullptr);
    expect_event({"index = count", -7400, "arg out of range"});
    EXPECT_EQ(tq_fp_argtype(fp, -1), nullptr);
    expect_event({"index -1", -7400, "arg out of range"});
    // There is one return value, so index 1 is already out of range. Accessors that give a number
    // answer 0 and those that give a pointer answer null, so the event is what separates an error
    // from a stored 0.
    EXPECT_EQ(tq_fp_retlen(fp, 1), 0);
    expect_event({"return index = count", -7400, "arg out of range"});
    EXPECT_EQ(tq_fp_argscale(fp, 0), static_cast<int16_t>(70000 & 0xffff));
    EXPECT_EQ(tq_fp_argisnull(fp, 1), 1) << "the low byte";
    EXPECT_EQ(tq_fp_retprec(fp, 0), 12);

    // Growing keeps the entries and zeroes the new ones; shrinking only lowers the count;
    // growing again makes new arrays from what the count covers.
    tq_fp_setnargs(fp, 4);
    EXPECT_EQ(tq_fp_nargs(fp), 4);
    EXPECT_EQ(tq_fp_argtype(fp, 0)->tid, 2);
    EXPECT_EQ(tq_fp_arglen(fp, 1), 20);
    EXPECT_EQ(tq_fp_argisnull(fp, 1), 1);
    EXPECT_EQ(tq_fp_argtype(fp, 2)->tid, 0);
    EXPECT_EQ(tq_fp_arglen(fp, 3), 0);
    EXPECT_EQ(tq_fp_argisnull(fp, 3), 0);
    // Entry 1 was set to type 13, length 20 and null. Lowering the count to 1 gives it up, and
    // raising the count to 3 brings back a zeroed entry instead of the old one.
    tq_fp_setnargs(fp, 1);
    EXPECT_EQ(tq_fp_nargs(fp), 1);
    EXPECT_EQ(tq_fp_argtype(fp, 1), nullptr);
    expect_event({"beyond the lowered count", -7400, "arg out of range"});
    tq_fp_setnargs(fp, 3);
    EXPECT_EQ(tq_fp_argtype(fp, 0)->tid, 2);
    EXPECT_EQ(tq_fp_argtype(fp, 1)->tid, 0) << "dropped when the count went to 1";
    EXPECT_EQ(tq_fp_arglen(fp, 1), 0);
    EXPECT_EQ(tq_fp_argisnull(fp, 1), 0);
    expect_event({"growing again", 0, nullptr});
    tq_fp_setnargs(fp, -1);
    expect_event({"a negative count", -7400, "arg too small"});
    // The refused call leaves the count at its previous value of 3.
    EXPECT_EQ(tq_fp_nargs(fp), 3);

    // A copy is deep and the application's.
    tq_fp_setfuncid(fp, 77);
    tq_fp_setcolid(fp, 5);
    tq_fparam *copy = tq_fparam_copy(fp);
    ASSERT_NE(copy, nullptr);
    // The copy has its own arrays, so freeing either descriptor leaves the other intact. The
    // routine id and column id are carried over too.
    EXPECT_NE(copy->argType, fp->argType);
    EXPECT_EQ(tq_fp_argtype(copy, 0)->tid, 2);
    EXPECT_EQ(copy->id, 77);
    EXPECT_EQ(tq_fp_getcolid(copy), 5);
    EXPECT_EQ(tq_fp_usr_fparam(copy), 1);
    EXPECT_EQ(tq_fparam_free(copy), 0);
    EXPECT_EQ(tq_fparam_free(fp), 0);

    EXPECT_EQ(tq_fparam_allocate(-1), nullptr);
    expect_event({"allocate -1", -7400, "arg too small"});

    // A routine's own descriptor is not the application's to free.
    tq_func_desc *fd = tq_routine_get(conn, 0, "function fp_add(integer,integer)");
    ASSERT_NE(fd, nullptr);
    tq_fparam *own = tq_fparam_get(conn, fd);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(tq_fp_usr_fparam(own), 0);
    // The refusal returns 1 and leaves the descriptor usable. It goes away with its routine,
    // through tq_routine_end.
    EXPECT_EQ(tq_fparam_free(own), 1);
    expect_event({"freeing a routine's descriptor", -7400, nullptr});
    EXPECT_EQ(tq_fp_nargs(own), 2) << "still there";
    EXPECT_EQ(tq_routine_end(conn, fd), 0);
}

// ---- the routine cache ------------------------------------------------------------------

TEST_F(DkwRoutines, TheCacheSharesADescriptorUntilItsLastEnd)
{
    const char *sig = "function fp_add(integer,integer)";
    tq_func_desc *a = tq_routine_get(conn, 0, sig);
    tq_func_desc *b = tq_routine_get(conn, 0, sig);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Two requests but one question to the server: the second is answered from the list on the
    // connection.
    EXPECT_EQ(lookups_of(sig), 1);
    long err = 5;
    void *sum = tq_routine_exec(conn, a, &err, reinterpret_cast<void *>(40), reinterpret_cast<void *>(2));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(sum), 42);
    EXPECT_EQ(rt->fastpath_calls, std::vector<int32_t>{1001});

    void *v = nullptr;
    // flags starts at a value no call here should give, so the 0 checked after the successful call
    // must have been stored by it.
    long len = 0, flags = 9;
    void *one[] = {reinterpret_cast<void *>(1)};
    // The count must equal the number of arguments the routine takes. One argument for a routine
    // of two is refused with -1 and an error that names nargs.
    EXPECT_EQ(tq_routine_value(conn, a, &v, &len, &flags, 1, one), -1);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().code, -7400);
    EXPECT_NE(seen().back().text.find("nargs"), std::string::npos);
    seen().clear();
    void *two[] = {reinterpret_cast<void *>(3), reinterpret_cast<void *>(4)};
    // The double adds the arguments, 3 + 4 = 7. Length 4 and no flags describe an INTEGER held in
    // the pointer itself, in contrast to a varying-length result.
    EXPECT_EQ(tq_routine_value(conn, a, &v, &len, &flags, 2, two), TQ_VALUE_NORMAL);
    EXPECT_EQ(reinterpret_cast<intptr_t>(v), 7);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(flags, 0);

    // Each end gives back one of the two references. The descriptor stays in the connection's list
    // after the first and leaves it with the second, after which neither a nor b may be used.
    EXPECT_EQ(tq_routine_end(conn, a), 0);
    EXPECT_EQ(conn->func_desc_list, a) << "one reference left";
    EXPECT_EQ(tq_routine_end(conn, b), 0);
    EXPECT_EQ(conn->func_desc_list, nullptr);
    tq_func_desc *c = tq_routine_get(conn, 0, sig);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(lookups_of(sig), 2) << "looked up at the server again";
    EXPECT_EQ(tq_routine_end(conn, c), 0);
    EXPECT_TRUE(seen().empty());
}

TEST_F(DkwRoutines, FailedLookupsRaiseTheirErrorWithTheSignature)
{
    struct case_ {
        const char *what;
        const char *sig;
        long code;
        int32_t level;
    };
    // A routine whose argument type has no descriptor on the connection.
    rt->routines["function odd(thing)"] = {{}, {{40 | SQLNAMED, 9999}}, 1003};
    // The first signature fails at the lookup. The second is found by the double, but its argument
    // type cannot be described, so the error comes after the lookup has succeeded and the
    // unfinished descriptor must still be dropped.
    const case_ cases[] = {
        {"unknown to the server", "function nope(integer)", -674, TQ_LIB_INTERR},
        {"an argument type without descriptor", "function odd(thing)", -7402, TQ_LIB_INTERR},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_EQ(tq_routine_get(conn, 0, c.sig), nullptr);
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back().code, c.code);
        EXPECT_EQ(seen().back().level, c.level);
        EXPECT_NE(seen().back().text.find(c.sig), std::string::npos) << seen().back().text;
        EXPECT_EQ(conn->func_desc_list, nullptr) << "no descriptor stays";
    }
    seen().clear();
    // A missing signature is refused with an error of its own, not with the -674 of an unknown
    // routine.
    EXPECT_EQ(tq_routine_get(conn, 0, nullptr), nullptr);
    EXPECT_EQ(last_code(), -7520);
    // Looking a routine up by type ids is not supported: the call gives null and an error of level
    // TQ_LIB_NOIMP.
    EXPECT_EQ(tq_routine_get_by_typeid(conn, 1, "f", "o", 0, nullptr), nullptr);
    EXPECT_EQ(last_code(), -7568);
    EXPECT_EQ(seen().back().level, TQ_LIB_NOIMP);
}

// ---- casts ------------------------------------------------------------------------------

TEST_F(DkwRoutines, ACastIsOneDescriptorPerTypePair)
{
    tq_typeid integer{2, 0};
    tq_type_desc *src = tq_type_typedesc(conn, &integer);
    ASSERT_NE(src, nullptr);
    // Builds the distinct type by hand in place of server data. It gets its identity first, then
    // takes over the properties of its source, and is registered on the connection last, when it
    // is complete.
    tq_type_desc *dist = dkw_new_type_desc();
    dist->tyid = {2 | SQLDISTINCT, 2100};
    dist->name = vlm_strdup("euro");
    dist->parent_conn = conn;
    dkw_clone_distinct_type_desc(dist, src);
    vlm_remember_typedesc(conn, dist);

    // Starts at 7 so that the 0 below must have been written by the call.
    uint8_t status = 7;
    tq_func_desc *a = tq_td_cast_get(conn, src, dist, &status);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(status, 0);
    tq_func_desc *b = tq_td_cast_get(conn, src, dist, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a->signature, "cast integer as euro");
    // The conversion routine itself was looked up once, although the cast was requested twice.
    EXPECT_EQ(lookups_of(CAST_SIG), 1);
    tq_fparam *fp = tq_fparam_get(conn, a);
    // The cast's parameters hold the two types of the pair and not the types of the conversion
    // routine's signature. The xid of 2100 is what tells this distinct type from others over
    // INTEGER.
    EXPECT_EQ(tq_fp_argtype(fp, 0)->tid, 2);
    EXPECT_EQ(tq_fp_rettype(fp, 0)->tid, 2 | SQLDISTINCT);
    EXPECT_EQ(tq_fp_rettype(fp, 0)->xid, 2100);
    // The other way round is another cast over the same conversion routine.
    tq_func_desc *back = tq_td_cast_get(conn, dist, src, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, a);
    // Both directions share one conversion routine, so a second type pair costs no further lookup.
    // Ending one cast must therefore leave the routine in place for the other.
    EXPECT_EQ(back->castfunc, a->castfunc);
    EXPECT_EQ(lookups_of(CAST_SIG), 1);
    EXPECT_EQ(tq_routine_end(conn, back), 0);
    EXPECT_EQ(tq_routine_end(conn, a), 0);
    EXPECT_EQ(tq_routine_end(conn, b), 0);
    EXPECT_TRUE(seen().empty()) << seen().back().text;
}

TEST_F(DkwRoutines, ACastWhoseValueCannotBePackedFails)
{
    // A ROW type without row description has no runtime description to pack into.
    tq_type_desc *row = dkw_new_type_desc();
    row->tyid = {22, 2200};
    row->name = vlm_strdup("pt");
    row->parent_conn = conn;
    vlm_remember_typedesc(conn, row);
    tq_typeid integer{2, 0};
    tq_type_desc *target = tq_type_typedesc(conn, &integer);
    tq_func_desc *cast = tq_td_cast_get(conn, row, target, nullptr);
    // Getting the cast succeeds even for this type. The missing description matters just when a
    // value has to be packed, so the failure appears at the call below.
    ASSERT_NE(cast, nullptr);
    seen().clear();
    long err = 0;
    EXPECT_EQ(tq_routine_exec(conn, cast, &err, nullptr), nullptr);
    // The null result alone could be taken for a NULL value; the error value of -1 marks it as a
    // failure.
    EXPECT_EQ(err, -1);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().code, -7546);
    EXPECT_TRUE(rt->fastpath_calls.empty()) << "nothing reached the server";
    EXPECT_EQ(tq_routine_end(conn, cast), 0);
}

// ---- packed type data -------------------------------------------------------------------

// Type data as the server packs it.
struct packer {
    std::string bytes;
    // Appends the raw bytes of the value in the machine's byte order, with no padding between
    // fields. The width comes from the argument's type, so a literal must be written with the
    // exact type, such as int16_t{4}.
    template <typename T> packer &put(T v)
    {
        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
        return *this;
    }
    // A packed type identifier is 27 bytes long: 2 + 4 + 4 + 4 + 4 + 2 + 2 + 1 + 4. The order and
    // the widths are the format, so a field cannot be left out even when it is 0.
    packer &qid(int16_t code, int32_t xid, int32_t length = 0, int32_t maxlength = 0)
    {
        return put(code).put(xid).put(int32_t{0}).put(length).put(maxlength).put(int16_t{0}).put(int16_t{0})
            .put(uint8_t{1}).put(int32_t{0});
    }
    packer &str(const std::string &s)
    {
        // A string is a 4-byte count followed by that many bytes, without a terminator.
        put(static_cast<int32_t>(s.size()));
        bytes += s;
        return *this;
    }
    // Fields 2 to 8: owner, name, alignment, by-value, kind, a byte, distinct flag.
    packer &head(const std::string &owner, const std::string &name, uint8_t distinct = 0, uint8_t byvalue = 0)
    {
        // After the two strings come 2 + 1 + 1 + 1 + 1 = 6 fixed bytes. The distinct flag is the
        // last of them and decides whether more data is read.
        return str(owner).str(name).put(int16_t{4}).put(byvalue).put(uint8_t{0}).put(uint8_t{0}).put(distinct);
    }
};

TEST_F(DkwRoutines, GoldenTypeData)
{
    tq_typeid integer_id{2, 0};
    tq_type_desc *integer = tq_type_typedesc(conn, &integer_id);
    ASSERT_NE(integer, nullptr);

    // For a SET, the count of 1 is followed by the identifier of its element, which here also has
    // the not-null flag in its code.
    const std::string set_int = packer().qid(19, 2001).head("velmorta", "set(integer not null)").put(int32_t{1})
                                    .qid(2 | SQLNOTNULLABLE, 0, 4, 4).bytes;
    // A ROW holds its field count, then the identifiers of all fields, then all their names. Type
    // and name of a field are therefore not next to each other.
    const std::string row2 = packer().qid(22, 2002).head("zed", "pt").put(int32_t{2}).qid(2, 0, 4, 4)
                                 .qid(13, 0, 20, 20).str("x").str("label").bytes;
    // A distinct INTEGER ends after field 8: what follows is not read.
    const std::string dist = packer().qid(2 | SQLDISTINCT, 2003, 4, 4).head("zed", "euro", 1).bytes + "\x7f\x7f";
    struct case_ {
        const char *what;
        std::string data;
        int32_t result;
    };
    // The broken entries each fail at a different read. One claims a 100-byte name with 3 bytes
    // left; the cut one lacks the last 3 of an identifier's 27 bytes. A ROW count of 1 << 30 must
    // be checked against the bytes left before it is used as a size.
    const case_ cases[] = {
        {"SET(INTEGER)", set_int, 0},
        {"a two-field ROW", row2, 0},
        {"a distinct INTEGER", dist, 0},
        {"-1: no such type", std::string("\xff\xff", 2) + set_int.substr(2), -1},
        {"a name running past the end", packer().qid(19, 2001).str("velmorta").put(int32_t{100}).bytes + "abc", -1},
        {"a negative string length", packer().qid(19, 2001).put(int32_t{-2}).bytes, -1},
        {"cut inside an identifier", set_int.substr(0, set_int.size() - 3), -1},
        {"a ROW count beyond the bytes left", packer().qid(22, 2002).head("zed", "pt").put(int32_t{1 << 30}).bytes, -1},
        {"empty", std::string(), -1},
        {"a distinct ROW: no built-in source", packer().qid(22, 2002).head("zed", "pt", 1).bytes, -1},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.what);
        tq_type_desc *td = dkw_new_type_desc();
        td->parent_conn = conn;
        // The name and id are filled in beforehand so the test can tell whether the reader
        // replaced them.
        td->name = vlm_strdup("before");
        td->tyid = {19, 2001};
        EXPECT_EQ(dkw_read_type_data(conn, td, c.data.data(), static_cast<int32_t>(c.data.size())), c.result);
        // After a failure no element or source may remain, so a caller does not meet a partly
        // filled type.
        if (c.result != 0) {
            EXPECT_EQ(td->element, nullptr);
            EXPECT_EQ(td->source, nullptr);
        }
        // Just the "no such type" answer has to leave the old name alone. The other failures may
        // happen after the name was read, so nothing is claimed for them.
        if (c.data.size() >= 2 && c.data[0] == '\xff' && c.data[1] == '\xff') {
            EXPECT_STREQ(td->name, "before") << "untouched";
        }
        // The detailed checks are chosen by the text of the case. Renaming a case in the table
        // without changing it here would skip its checks without a failure.
        if (std::string(c.what) == "SET(INTEGER)") {
            EXPECT_EQ(td->tyid.tid, 19);
            EXPECT_EQ(td->tyid.xid, 2001);
            EXPECT_STREQ(td->owner, "velmorta");
            EXPECT_STREQ(td->name, "set(integer not null)");
            ASSERT_NE(td->element, nullptr);
            EXPECT_EQ(td->element->tyid.tid & 0xff, 2);
        } else if (std::string(c.what) == "a two-field ROW") {
            ASSERT_NE(td->row_desc, nullptr);
            EXPECT_EQ(td->row_desc->colcnt, 2);
            EXPECT_STREQ(td->row_desc->column_names[1], "label");
            // Compared by pointer: a built-in field type is the connection's own descriptor, not
            // one made from the packed data.
            EXPECT_EQ(td->row_desc->column_types[0], integer);
            EXPECT_EQ(td->row_desc->column_types[1]->tyid.tid, 13);
            EXPECT_EQ(td->align, 4);
        } else if (std::string(c.what) == "a distinct INTEGER") {
            EXPECT_EQ(td->tyid.tid, 2 | SQLDISTINCT);
            EXPECT_EQ(td->source, integer);
            // The packed by-value byte is 0 in this case, so agreement with INTEGER shows that a
            // distinct type takes this property from its source.
            EXPECT_EQ(td->byvalue, integer->byvalue);
            EXPECT_EQ(td->length, 4);
        }
        // The id is set back to the plain SET first, because the reader may have changed it, and
        // then the descriptor of this round is given up.
        td->tyid = {19, 2001};
        vlm_ref_type_desc(td);
        vlm_release_typedesc(td);
    }
}

// Answers every fetch with a SET whose element is the extended type the test names.
int32_t fetches = 0;
int32_t element_step = 0;   // 0: the element is the type itself; else the next id
// Plays the server's part. Step 0 makes 3000 its own element; step 1 makes 4000 lead to 4001, then
// 4002 and so on. The element is an extended type too, so reading one answer causes the next
// fetch.
int32_t chained_type_data(tq_connection *, tq_typeid *id, TQ_LVARCHAR **out)
{
    ++fetches;
    const std::string data = packer().qid(19, id->xid).head("velmorta", "s").put(int32_t{1})
                                 .qid(19, id->xid + element_step).bytes;
    *out = tq_new_var(static_cast<long>(data.size()));
    // Copied as counted bytes because packed data contains zeros, at which a conversion from a C
    // string would stop. The size is set to match.
    std::memcpy((*out)->ptr, data.data(), data.size());
    (*out)->size = static_cast<int32_t>(data.size());
    return 0;
}

TEST_F(DkwRoutines, NestedFetchesEndAtACycleOrTheDepthLimit)
{
    // Installed for all connections; TearDown removes it again.
    dkw_set_type_data_source(&chained_type_data);
    struct case_ {
        const char *what;
        int32_t step;
        int32_t first_xid;
    };
    // The first chain can be recognised because the same id comes back. In the second every id is
    // new, so nothing but a limit on the depth can end it.
    const case_ cases[] = {
        {"a type that is its own element", 0, 3000},
        {"a chain of ever new element types", 1, 4000},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.what);
        fetches = 0;
        // Set before the lookup, because the callback reads it during the nested fetches.
        element_step = c.step;
        seen().clear();
        tq_typeid id{19, c.first_xid};
        // The failure at the innermost type has to travel outwards through every level, so the
        // type that was asked for is null as well.
        EXPECT_EQ(tq_type_typedesc(conn, &id), nullptr);
        EXPECT_EQ(last_code(), -7402);
        EXPECT_GT(fetches, 0);
        EXPECT_LE(fetches, 64) << "the chain ended";
        EXPECT_EQ(vlm_lookup_typedesc(conn, &id), nullptr) << "nothing half-read is cached";
    }
}

} // namespace
