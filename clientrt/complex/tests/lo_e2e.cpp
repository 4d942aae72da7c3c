// Smart large objects against the stand-in server, at versions with and without long
// images (0x200) and long piece lengths (0x2000): an object created, 1 MiB written in odd
// sizes, positioned, read with and without a seek, truncated, locked, altered and its status
// read; its handle stored in a BLOB column, fetched and opened again; files copied in by the
// runtime and by the server and out to server and client files; the buffer helpers; the
// server's fault rule for read replies and its transaction status after writes.  Every byte
// is compared.
#include "standin_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "int8.h"
#include "oslib/crt_vector.h"
#include "vlmlo.h"

namespace {

using namespace standin_test;

std::string pattern_of(size_t n, int seed)
{
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 13 + i / 509 + static_cast<size_t>(seed)) & 0xFF);
    return b;
}

std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void spill(const fs::path &p, const std::string &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

vlm_int8_t i8(int32_t v)
{
    vlm_int8_t x{};
    vlm_int8cvint(v, &x);
    return x;
}

int32_t as_int(const vlm_int8_t &v)
{
    int32_t out = -1;
    vlm_int8tolong(&v, &out);
    return out;
}

class LoE2e : public fixture {
protected:
    void begin(const std::vector<std::string> &options, const std::string &faults = {})
    {
        start(options, faults);
        ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    }
    void TearDown() override
    {
        // After a round's end the runtime is detached: its thread blocks are gone with it.
        if (attached && sqli_cur_conn(rt_check_sqli()) != nullptr)
            sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0);
        fixture::TearDown();
    }

    // A new object opened read and write: its descriptor.
    static int32_t fresh(vlm_lo_ts *h)
    {
        vlm_lo_create_spec_t *spec = nullptr;
        EXPECT_EQ(vlm_lo_def_create_spec(&spec), 0);
        int32_t err = -5;
        const int32_t fd = vlm_lo_create(spec, 8, h, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(vlm_lo_specget_def_open_flags(spec) & 0x10000, 0x10000) << "create marks the caller's record";
        vlm_lo_spec_free(spec);
        return fd;
    }

    // The whole object behind an open descriptor, read from its start.
    static std::string read_all(int32_t fd, size_t size)
    {
        std::string back(size + 10, '\0');
        vlm_int8_t zero = i8(0);
        int32_t err = -5;
        const int32_t n = vlm_lo_readwithseek(fd, back.data(), static_cast<int32_t>(back.size()), &zero, 0, &err);
        EXPECT_EQ(err, 0);
        back.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return back;
    }
};

TEST_F(LoE2e, AnObjectThroughEveryOperation)
{
    for (const char *version : {"311", "307", "303"}) {
        SCOPED_TRACE(std::string("version ") + version);
        begin({"--version-number", version});
        ASSERT_EQ(run("CREATE TABLE pics (id INTEGER, pic SMARTBLOB)"), 0) << sqlcode();

        // The column's storage characteristics.
        vlm_lo_create_spec_t *colspec = nullptr;
        ASSERT_EQ(vlm_lo_def_create_spec(&colspec), 0);
        EXPECT_EQ(vlm_lo_col_info("pics.pic", colspec), 0) << sqlcode();
        EXPECT_EQ(vlm_lo_specget_flags(colspec) == -1, false) << "the record is still a specification";
        EXPECT_NE(vlm_lo_col_info("pics.nosuch", colspec), 0);
        vlm_lo_spec_free(colspec);

        vlm_lo_ts h{};
        const int32_t fd = fresh(&h);
        ASSERT_GE(fd, 0) << sqlcode();

        // 1 MiB in odd sizes.
        const std::string data = pattern_of(size_t{1} << 20, 0);
        const size_t sizes[] = {1, 7777, 32001, 12345, 99999, 3, 64000};
        for (size_t at = 0, k = 0; at < data.size(); ++k) {
            const size_t n = std::min(sizes[k % 7], data.size() - at);
            int32_t err = -5;
            ASSERT_EQ(vlm_lo_write(fd, data.data() + at, static_cast<int32_t>(n), &err), static_cast<int32_t>(n));
            ASSERT_EQ(err, 0);
            at += n;
        }
        vlm_int8_t pos = i8(-7);
        ASSERT_EQ(vlm_lo_tell(fd, &pos), 0) << sqlcode();
        EXPECT_EQ(as_int(pos), 1 << 20);

        // A seek, then a read from there; a read after a seek of its own.
        vlm_int8_t off = i8(100);
        ASSERT_EQ(vlm_lo_seek(fd, &off, 0, &pos), 0) << sqlcode();
        EXPECT_EQ(as_int(pos), 100);
        std::string part(1000, '\0');
        int32_t err = -5;
        ASSERT_EQ(vlm_lo_read(fd, part.data(), 1000, &err), 1000);
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(part == data.substr(100, 1000));
        EXPECT_TRUE(read_all(fd, data.size()) == data);
        vlm_int8_t back_off = i8(-10);
        std::string tail(50, '\0');
        EXPECT_EQ(vlm_lo_readwithseek(fd, tail.data(), 50, &back_off, 2, &err), 10);
        EXPECT_TRUE(tail.substr(0, 10) == data.substr(data.size() - 10));

        // Locks, status, truncation, alteration.
        vlm_int8_t lo = i8(0), range = i8(10);
        EXPECT_EQ(vlm_lo_lock(fd, &lo, 0, &range, 2), 0) << sqlcode();
        EXPECT_EQ(vlm_lo_unlock(fd, &lo, 0, &range), 0) << sqlcode();
        vlm_lo_stat_t *st = nullptr;
        ASSERT_EQ(vlm_lo_stat(fd, &st), 0) << sqlcode();
        vlm_int8_t size{};
        EXPECT_EQ(vlm_lo_stat_size(st, &size), 0);
        EXPECT_EQ(as_int(size), 1 << 20);
        EXPECT_GE(vlm_lo_stat_refcnt(st), 0);
        EXPECT_NE(vlm_lo_stat_cspec(st), nullptr);
        vlm_lo_stat_free(st);
        vlm_int8_t cut = i8(500000);
        EXPECT_EQ(vlm_lo_truncate(fd, &cut), 0) << sqlcode();
        ASSERT_EQ(vlm_lo_stat(fd, &st), 0) << sqlcode();
        vlm_lo_stat_size(st, &size);
        EXPECT_EQ(as_int(size), 500000);
        vlm_lo_create_spec_t *alt = vlm_lo_stat_cspec(st);
        EXPECT_EQ(vlm_lo_specset_extsz(alt, 64), 0);
        EXPECT_EQ(vlm_lo_alter(&h, alt), 0) << sqlcode();
        vlm_lo_stat_free(st);
        ASSERT_EQ(vlm_lo_close(fd), 0) << sqlcode();
        const std::string kept = data.substr(0, 500000);

        // The handle in a BLOB column, fetched and opened again.
        vlm_Varlena vl{0, 72, 72, h.loh};
        sqlvar_struct in{};
        in.sqltype = CVARBINARYTYPE;
        in.sqllen = 72;
        in.sqldata = reinterpret_cast<char *>(&vl);
        in.sqltypename = const_cast<char *>("blob");
        in.sqltypelen = 4;
        ASSERT_EQ(run("INSERT INTO pics VALUES (1, ?)", {in}), 0) << sqlcode();
        vlm_lo_ts fetched{};
        sqlvar_struct out{};
        out.sqltype = CFIXEDBINARYTYPE;
        out.sqllen = 72;
        out.sqldata = fetched.loh;
        const char *const sel[] = {"SELECT pic FROM pics WHERE id = 1", nullptr};
        _vlm_cursor block{};
        ASSERT_EQ(sqli_slct(1, &block, sel, 0, nullptr, 1, &out, 0, 0, nullptr, 0), 0) << sqlcode() << " " << fnsqlca()->sqlerrm << " " << rt_check_sqli()->full_msg;
        EXPECT_EQ(std::memcmp(fetched.loh, h.loh, 72), 0);
        const int32_t again = vlm_lo_open(&fetched, 4, &err);
        ASSERT_GE(again, 0) << sqlcode();
        EXPECT_TRUE(read_all(again, kept.size()) == kept);
        EXPECT_EQ(vlm_lo_close(again), 0);

        // Its file name, and copies out to a server file and to a client file.
        char fname[64] = {};
        ASSERT_EQ(vlm_lo_filename(&h, "tmpl", fname, sizeof fname), 0) << sqlcode();
        EXPECT_EQ(std::strlen(fname), 4 + 17u) << fname;
        EXPECT_EQ(std::strncmp(fname, "tmpl.", 5), 0) << fname;
        char result[64] = {};
        ASSERT_EQ(vlm_lo_copy_to_file(&h, "copy.bin", VLM_LO_SERVER_FILE, result), 0) << sqlcode();
        EXPECT_STREQ(result, "copy.bin");
        EXPECT_TRUE(slurp(dir / "data" / "lofiles" / "copy.bin") == kept);
        const std::string client_out = (dir / "client_out.bin").string();
        int32_t word = 0;
        char *written = vlm_lo_copy_to_file_sz(&h, client_out.c_str(), 0, &word);
        ASSERT_NE(written, nullptr) << sqlcode();
        EXPECT_STREQ(written, client_out.c_str());
        crtv_free(written);
        EXPECT_TRUE(slurp(client_out) == kept);

        // Files in: a client file read by the runtime, the same file read by the server
        // through the client, and a server file.
        const std::string in_data = pattern_of(100003, 7);
        const fs::path client_in = dir / "client_in.bin";
        spill(client_in, in_data);
        spill(dir / "data" / "lofiles" / "server_in.bin", in_data.substr(0, 4321));
        struct copy_in {
            const char *what;
            std::string name;
            int way;   // 0 vlm_lo_copy_to_lo, 1 the server through the client, 2 a server file
            std::string expect;
        } copies[] = {
            {"by the runtime", client_in.string(), 0, in_data},
            {"by the server from the client", client_in.string(), 1, in_data},
            {"from a server file", "server_in.bin", 2, in_data.substr(0, 4321)},
        };
        for (const copy_in &c : copies) {
            vlm_lo_ts ch{};
            const int32_t cfd = fresh(&ch);
            ASSERT_GE(cfd, 0) << c.what << ": " << sqlcode();
            const int32_t rc = c.way == 0   ? vlm_lo_copy_to_lo(cfd, c.name.c_str(), 0)
                               : c.way == 1 ? vlm_lo_copywithoffset_from_file(cfd, c.name.c_str(), 0, 0, -1)
                                            : vlm_lo_copy_to_lo(cfd, c.name.c_str(), VLM_LO_SERVER_FILE);
            EXPECT_EQ(rc, 0) << c.what << ": " << sqlcode();
            EXPECT_TRUE(read_all(cfd, c.expect.size()) == c.expect) << c.what;
            EXPECT_EQ(vlm_lo_close(cfd), 0);
            EXPECT_EQ(vlm_lo_release(&ch), 0) << c.what;
        }
        EXPECT_EQ(vlm_lo_copy_to_lo(0, (dir / "missing.bin").string().c_str(), 0), -461);

        // The buffer helpers.
        vlm_lo_ts bh{};
        const std::string buf_data = pattern_of(70001, 3);
        ASSERT_EQ(vlm_lo_from_buffer(&bh, static_cast<int32_t>(buf_data.size()), const_cast<char *>(buf_data.data()),
                                     &err),
                  0)
            << sqlcode();
        char *got = static_cast<char *>(crtv_malloc(5));
        ASSERT_EQ(vlm_lo_to_buffer(&bh, static_cast<int32_t>(buf_data.size()), &got, &err), 0) << sqlcode();
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(std::string(got, buf_data.size()) == buf_data);
        EXPECT_EQ(vlm_lo_to_buffer(&bh, 0, &got, &err), -1);
        EXPECT_EQ(err, -1);
        crtv_free(got);

        // Releases; a released object is gone.
        EXPECT_EQ(vlm_lo_release(&bh), 0) << sqlcode();
        EXPECT_EQ(vlm_lo_open(&bh, 4, &err), -1);
        EXPECT_EQ(err, -9810);
        EXPECT_EQ(fnsqlca()->sqlerrd[1], -9811);

        sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0);
        fixture::TearDown();
        attached = false;
        pid = -1;
    }
}

// The server's rule that makes its first read reply send more bytes than it announces: the
// caller's buffer is not written past the count, the read fails and the connection goes.
TEST_F(LoE2e, AReadReplyPastItsCountIsRefused)
{
    begin({}, "lodata pieces 1\n");
    vlm_lo_ts h{};
    const int32_t fd = fresh(&h);
    ASSERT_GE(fd, 0) << sqlcode();
    const std::string data = pattern_of(5000, 1);
    int32_t err = -5;
    ASSERT_EQ(vlm_lo_write(fd, data.data(), 5000, &err), 5000);
    std::vector<char> buf(5000 + 16, '#');
    vlm_int8_t zero = i8(0);
    EXPECT_EQ(vlm_lo_readwithseek(fd, buf.data(), 5000, &zero, 0, &err), -1);
    EXPECT_EQ(err, -408);
    EXPECT_EQ(std::string(buf.begin() + 5000, buf.end()), std::string(16, '#'));
    vlm_int8_t pos{};
    EXPECT_NE(vlm_lo_tell(fd, &pos), 0) << "the connection is dropped";
}

// With the server's transaction status after each write, a write still returns its count.
TEST_F(LoE2e, AWriteFollowedByTransactionStatus)
{
    begin({"--lo-xactstat"});
    vlm_lo_ts h{};
    const int32_t fd = fresh(&h);
    ASSERT_GE(fd, 0) << sqlcode();
    const std::string data = pattern_of(40000, 2);
    int32_t err = -5;
    EXPECT_EQ(vlm_lo_write(fd, data.data(), 40000, &err), 40000);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(rt_check_sqli()->lo_last_write, 40000);
    EXPECT_TRUE(read_all(fd, data.size()) == data);
}

} // namespace
