// Large objects through the routine interface against the stand-in server: an object
// created, written, positioned, read, its status read, truncated and altered; the storage
// characteristics of a BLOB column; client and server files in and out; a copy; the older
// calls from create to the text of handles, a map and a pin; a handle stored in a BLOB
// column and fetched back with a query.  Every byte is compared.
#include "dkw_standin_fixture.h"

#include "sqltypes.h"
#include "vlmvar.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Drives the client calls over a live connection and compares what comes back with local copies of
// the bytes. pattern_of makes the data, expect follows each change made to the first object, and
// read_all opens a handle afresh, so the comparison does not depend on the position of the writing
// descriptor. The steps of a test share handles and build on one another, so their order matters.
// Both tests end by requiring standin_seen() to be empty; a refusal provoked on purpose must
// therefore be cleared once it has been checked.
constexpr char lo_user[] = "lotte";
constexpr char lo_password[] = "pw-of-lotte";

// Byte i is i * 31 + i / 251 + seed, modulo 256. The first term alone repeats after 256 bytes; the
// second breaks that, so a block put in the wrong place shows. With seed 1, byte 0 is 1 but byte
// 256 is 0 + 1 + 1 = 2.
std::string pattern_of(size_t n, int seed)
{
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 31 + i / 251 + static_cast<size_t>(seed)) & 0xFF);
    return b;
}

// A file that cannot be opened gives an empty string, so a missing output fails the comparison
// with the expected bytes.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The stream is closed on return, which flushes the data before the library opens the file.
void spill(const fs::path &p, const std::string &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

class DkwLoStandin : public dkw_e2e::connected_fixture {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use conn
        // without checking it.
        ASSERT_NO_FATAL_FAILURE(connect("e2elo", lo_user, lo_password));
    }
    // The whole object from the start through a descriptor of its own.
    std::string read_all(tq_lo *h, size_t expect)
    {
        const int32_t fd = tq_lo_open(conn, h, TQ_LO_RDONLY);
        EXPECT_GE(fd, 0) << events();
        // The ten spare bytes let an object slightly longer than expected show up as a longer
        // string instead of passing as a matching prefix.
        std::string out(expect + 10, '\0');
        size_t at = 0;
        for (int32_t n; at < out.size() && (n = tq_lo_read(conn, fd, out.data() + at, 65536)) > 0;)
            at += static_cast<size_t>(n);
        // Cut to what arrived, so a short object or a read that failed midway differs in length.
        out.resize(at);
        EXPECT_EQ(tq_lo_close(conn, fd), 0);
        return out;
    }
    // The value is kept as a magnitude and a separate sign: -20 becomes data[0] = 20 with sign -1,
    // and 0 gets sign 1. A 32-bit input leaves data[1] at 0.
    static vlm_int8_t i8(int32_t v)
    {
        vlm_int8_t x{};
        x.data[0] = static_cast<uint32_t>(v < 0 ? -v : v);
        x.sign = v < 0 ? -1 : 1;
        return x;
    }
    // data[1] is the high half of the magnitude: data {5, 1} with a positive sign gives
    // 4294967301.
    static int64_t as_i64(const vlm_int8_t &v)
    {
        const int64_t m = (static_cast<int64_t>(v.data[1]) << 32) | v.data[0];
        return v.sign < 0 ? -m : m;
    }
};

TEST_F(DkwLoStandin, AnObjectThroughTheRoutineInterface)
{
    ASSERT_EQ(run("CREATE TABLE pics (id INTEGER, pic SMARTBLOB)"), TQ_RESULT_DDL) << events();

    vlm_lo_create_spec_t *spec = nullptr;
    ASSERT_EQ(tq_lo_spec_init(conn, &spec), 0) << events();
    // Fills the specification from the column; the same specification then serves the create, the
    // alter, the copy and the file import, and is freed at the end.
    ASSERT_EQ(tq_lo_colinfo_by_name(conn, "pics.pic", spec), 0) << events();
    EXPECT_EQ(tq_lo_colinfo_by_name(conn, "pics.nosuch", spec), -1);
    EXPECT_FALSE(dkw_e2e::standin_seen().empty()) << "the server's refusal arrives as an event";
    dkw_e2e::standin_seen().clear();

    // A handle pointer holding null makes the create allocate the handle, which the test frees
    // with tq_free.
    tq_lo *h = nullptr;
    const int32_t fd = tq_lo_create(conn, spec, TQ_LO_RDWR, &h);
    ASSERT_GE(fd, 0) << events();
    ASSERT_NE(h, nullptr);
    const std::string data = pattern_of(300001, 1);
    for (size_t at = 0; at < data.size();) {
        // 300001 bytes go out as four writes of 70001 and a last one of 19997.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(70001, data.size() - at));
        ASSERT_EQ(tq_lo_write(conn, fd, data.data() + at, n), n) << events();
        at += static_cast<size_t>(n);
    }
    vlm_int8_t pos{};
    ASSERT_EQ(tq_lo_tell(conn, fd, &pos), 0) << events();
    EXPECT_EQ(as_i64(pos), 300001);
    vlm_int8_t off = i8(1000);
    ASSERT_EQ(tq_lo_seek(conn, fd, &off, 0, &pos), 0) << events();
    EXPECT_EQ(as_i64(pos), 1000);
    std::string part(500, '\0');
    ASSERT_EQ(tq_lo_read(conn, fd, part.data(), 500), 500);
    EXPECT_TRUE(part == data.substr(1000, 500));
    vlm_int8_t back = i8(-20);
    // Origin 2 counts from the end, so the read starts at 299981 and 20 of the 500 bytes asked for
    // arrive; a short read is no error. The rest of part still holds the earlier read, hence the
    // substr below.
    ASSERT_EQ(tq_lo_readwithseek(conn, fd, part.data(), 500, &back, 2), 20);
    EXPECT_TRUE(part.substr(0, 20) == data.substr(data.size() - 20));
    vlm_int8_t at0 = i8(0);
    // Overwrites in place: the object keeps its length, which the status size below confirms.
    ASSERT_EQ(tq_lo_writewithseek(conn, fd, "HEAD", 4, &at0, 0), 4);
    std::string expect = "HEAD" + data.substr(4);

    vlm_lo_stat_t *st = nullptr;
    ASSERT_EQ(tq_lo_stat(conn, fd, &st), 0) << events();
    vlm_int8_t size{};
    ASSERT_EQ(dkw_rt.vlm_lo_stat_size(st, &size), 0);
    EXPECT_EQ(as_i64(size), 300001);
    EXPECT_EQ(tq_lo_stat_free(conn, st), 0);
    vlm_int8_t cut = i8(200000);
    ASSERT_EQ(tq_lo_truncate(conn, fd, &cut), 0) << events();
    expect.resize(200000);
    // Alter works on the handle, not on a descriptor.
    ASSERT_EQ(tq_lo_alter(conn, h, spec), 0) << events();
    ASSERT_EQ(tq_lo_close(conn, fd), 0);
    EXPECT_TRUE(read_all(h, expect.size()) == expect);

    // A copy holds the same bytes.
    tq_lo *copy = nullptr;
    // The copy comes back open, so its descriptor has to be closed as well as its handle freed.
    const int32_t cfd = tq_lo_copy(conn, h, spec, TQ_LO_RDWR, &copy);
    ASSERT_GE(cfd, 0) << events();
    EXPECT_EQ(tq_lo_close(conn, cfd), 0);
    EXPECT_TRUE(read_all(copy, expect.size()) == expect);

    // Files: out to a client file and a server file, and in from both.
    const fs::path client_out = dir / "client_out.bin";
    long written = -1;
    char *name = tq_lo_to_file(conn, copy, client_out.c_str(), TQ_LO_CLIENT_FILE, &written);
    ASSERT_NE(name, nullptr) << events();
    EXPECT_STREQ(name, client_out.c_str());
    tq_free(name);
    EXPECT_TRUE(slurp(client_out) == expect);
    name = tq_lo_to_file(conn, copy, "srv_out.bin", TQ_LO_SERVER_FILE, &written);
    ASSERT_NE(name, nullptr) << events();
    tq_free(name);
    // The server resolves the plain name inside its own data directory, which the test can read
    // directly.
    EXPECT_TRUE(slurp(dir / "data" / "lofiles" / "srv_out.bin") == expect);
    char *fname = tq_lo_filename(conn, copy, "tmpl");
    ASSERT_NE(fname, nullptr) << events();
    EXPECT_EQ(std::strncmp(fname, "tmpl.", 5), 0) << fname;
    tq_free(fname);

    const std::string in_data = pattern_of(50003, 9);
    spill(dir / "client_in.bin", in_data);
    tq_lo *from = nullptr;
    // Offset 0 and amount -1 take the whole file.
    const int32_t ffd = tq_lo_from_file(conn, &from, (dir / "client_in.bin").c_str(), TQ_LO_CLIENT_FILE, 0, -1, spec);
    ASSERT_GE(ffd, 0) << events();
    EXPECT_EQ(tq_lo_close(conn, ffd), 0);
    EXPECT_TRUE(read_all(from, in_data.size()) == in_data);

    // The truncation flag empties the object at open, without a write.
    ASSERT_GE(tq_lo_open(conn, from, TQ_LO_RDWR | TQ_LO_TRUNC), 0) << events();
    EXPECT_EQ(read_all(from, 0), "");

    // The handle in a BLOB column through the runtime's statement call, fetched back with a
    // query and opened again.
    ASSERT_EQ(tq_make_current_conn(conn), 0);
    // The column receives the 72 bytes of the handle, not the object's data; the type name tells
    // the server to take them as a blob.
    vlm_Varlena vl{0, 72, 72, h->loh};
    sqlvar_struct in{};
    in.sqltype = CVARBINARYTYPE;
    in.sqllen = 72;
    in.sqldata = reinterpret_cast<char *>(&vl);
    in.sqltypename = const_cast<char *>("blob");
    in.sqltypelen = 4;
    const char *stmt[] = {"INSERT INTO pics VALUES (1, ?)", nullptr};
    _vlm_statement r{0, -1};
    auto sqli_stmt = fn<int32_t (*)(int32_t, _vlm_statement *, const char *const *, int32_t, sqlvar_struct *, value *,
                                    void *, void *, void *, void *, void *, int32_t)>("sqli_stmt");
    ASSERT_EQ(sqli_stmt(1, &r, stmt, 1, &in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    tq_make_connection_dormant(conn);
    // Binary results deliver the handle as its 72 raw bytes, so it can be copied straight into a
    // tq_lo.
    ASSERT_EQ(tq_exec(conn, "SELECT pic FROM pics WHERE id = 1", TQ_CTL_BINARY), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << events();
    void *v = nullptr;
    long len = 0;
    ASSERT_EQ(tq_value(row, 0, &v, &len), 0) << events();
    ASSERT_EQ(len, 72);
    tq_lo fetched{};
    // Copied out before the query is finished, so the handle does not depend on the row's memory.
    std::memcpy(&fetched, v, 72);
    EXPECT_EQ(tq_query_finish(conn), 0);
    EXPECT_EQ(tq_lo_ptr_cmp(conn, &fetched, h), 0);
    EXPECT_TRUE(read_all(&fetched, expect.size()) == expect);

    // The release needs the handle, so it comes before tq_free, which gives back just the client's
    // memory.
    EXPECT_EQ(tq_lo_release(conn, from), 0);
    EXPECT_EQ(tq_lo_spec_free(conn, spec), 0);
    for (tq_lo *p : {h, copy, from})
        tq_free(p);
    EXPECT_TRUE(dkw_e2e::standin_seen().empty()) << events();
}

TEST_F(DkwLoStandin, TheOlderCalls)
{
    tq_lo *h = tq_large_object_create(conn, nullptr, 0, 0, 0, TQ_LO_NOSMGR);
    ASSERT_NE(h, nullptr) << events();
    // Written through a write-only descriptor, then read through a read-only one.
    const int32_t wfd = tq_large_object_open(conn, h, 3);
    ASSERT_GE(wfd, 0) << events();
    const std::string data = pattern_of(140, 4);
    ASSERT_EQ(tq_large_object_write(conn, wfd, data.data(), 140), 140) << events();
    char none[4];
    // The refused read raises exactly one event, cleared here so that the final check still holds.
    EXPECT_EQ(tq_large_object_read(conn, wfd, none, 4), -1);
    ASSERT_EQ(dkw_e2e::standin_seen().size(), 1u) << events();
    dkw_e2e::standin_seen().clear();
    EXPECT_EQ(tq_large_object_close(conn, wfd), 0);
    const int32_t fd = tq_large_object_open(conn, h, TQ_LO_RDONLY);
    ASSERT_GE(fd, 0) << events();
    // The older seek and tell return the position itself in 32 bits instead of filling a
    // vlm_int8_t.
    EXPECT_EQ(tq_large_object_seek(conn, fd, 100, 0), 100);
    EXPECT_EQ(tq_large_object_tell(conn, fd), 100);

    tq_lostat *st = tq_large_object_stat(conn, fd);
    ASSERT_NE(st, nullptr) << events();
    EXPECT_EQ(st->tqst_size, 140u);
    EXPECT_EQ(st->tqst_len, static_cast<int32_t>(sizeof(tq_lostat)));
    tq_free(st);

    // 100 bytes from offset 100: the 40 there, then zeros.
    auto *m = static_cast<char *>(tq_large_object_map(conn, fd, 100, 1, 100, 2));
    ASSERT_NE(m, nullptr) << events();
    EXPECT_TRUE(std::string(m, 40) == data.substr(100));
    EXPECT_EQ(std::string(m + 40, 60), std::string(60, '\0'));
    EXPECT_EQ(tq_large_object_unmap(conn, fd, m), 0);
    EXPECT_EQ(tq_large_object_close(conn, fd), 0);

    tq_lo_info *info = tq_large_object_info(conn, h);
    ASSERT_NE(info, nullptr) << events();
    EXPECT_EQ(info->tqnfo_smgr, -1);
    EXPECT_GE(info->tqnfo_cnt, 0);
    tq_free(info);

    tq_lo *copy = tq_large_object_copy(conn, h, nullptr, 0, 0, 0, 0);
    ASSERT_NE(copy, nullptr) << events();
    TQ_MULTIREP_DATA pinned{};
    // The value carries the handle in; pinning reads the whole object into memory and stores its
    // address in the same value, which unpin needs to release it.
    std::memcpy(&pinned.mr_lo_struct.mr_s_lo, copy, sizeof(tq_lo));
    auto *bytes = static_cast<char *>(tq_large_object_pin(conn, TQ_MULTIREP_IS_LO, &pinned));
    ASSERT_NE(bytes, nullptr) << events();
    EXPECT_TRUE(std::string(bytes, 140) == data);
    EXPECT_EQ(tq_large_object_unpin(conn, TQ_MULTIREP_IS_LO, &pinned), 0);

    // The client file in and out again.
    spill(dir / "older_in.bin", data);
    // This older call returns the new handle instead of an open descriptor, so there is nothing to
    // close.
    tq_lo *from = tq_file_to_large_object(conn, (dir / "older_in.bin").c_str(), TQ_LO_CLIENT_FILE, 0, 0, nullptr,
                                          nullptr);
    ASSERT_NE(from, nullptr) << events();
    char *out = tq_large_object_to_file(conn, from, (dir / "older_out.bin").c_str(), TQ_LO_CLIENT_FILE);
    ASSERT_NE(out, nullptr) << events();
    tq_free(out);
    EXPECT_TRUE(slurp(dir / "older_out.bin") == data);

    tq_lo *three[] = {h, copy, from};
    TQ_LVARCHAR *texts = tq_large_object_handles(conn, three, 3);
    ASSERT_NE(texts, nullptr);
    // Each handle gives 144 hex digits and a NUL, so three take 3 * 145 = 435 bytes. The second
    // text starts at 145 and, ending in its own NUL, can be parsed in place; it must give the
    // handle of copy.
    ASSERT_EQ(tq_get_varlen(texts), 435);
    tq_lo *back = tq_lo_from_string(tq_get_vardata(texts) + 145);
    EXPECT_EQ(tq_lo_ptr_cmp(conn, back, copy), 0);
    tq_free(back);
    tq_var_free(texts);

    for (tq_lo *p : {h, copy, from})
        tq_free(p);
    EXPECT_TRUE(dkw_e2e::standin_seen().empty()) << events();
}

} // namespace
