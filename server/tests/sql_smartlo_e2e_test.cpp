// Smart large objects against the program over raw sockets, at capability words with and
// without 0x200 and 0x2000: an object created through the routine, 1 MiB written in odd
// sizes and read back, its status, its handle stored in a BLOB column and fetched again, and
// copies to a server file and, through SQ_FILE, to a client file, every byte compared.
#include "server_fixture.h"
#include "smartlo_batch.h"

namespace {

using namespace srv_lo;
using srv_test::long_at;
using srv_test::short_at;
using srv_test::to_hex;

class SmartLoServer : public srv_test::Server {
protected:
    int open_session(int32_t version) { return open_stores({"--version-number", std::to_string(version)}); }
    static bytes take(int fd, size_t n) { return srv_test::raw_recv(fd, n, 30000); }
};

// Reads a statement's reply, which ends with tail.
bytes read_until(int fd, const bytes &tail)
{
    bytes got;
    while (got.size() < tail.size() || got.compare(got.size() - tail.size(), tail.size(), tail) != 0) {
        const bytes b = srv_test::raw_recv(fd, 1, 30000);
        if (b.empty())
            break;
        got += b;
    }
    return got;
}

// Reads an SQ_LODATA read reply: its count and its pieces' bytes; false when it is not one.
bool read_lodata(int fd, bool wide, bytes *data)
{
    const bytes head = srv_test::raw_recv(fd, 8, 30000);
    if (head.size() != 8 || short_at(head, 0) != SQ_LODATA || long_at(head, 4) < 0)
        return false;
    const auto count = static_cast<size_t>(long_at(head, 4));
    do {
        const bytes l = srv_test::raw_recv(fd, wide ? 4 : 2, 30000);
        const auto n = static_cast<size_t>(wide ? long_at(l, 0) : static_cast<uint16_t>(short_at(l, 0)));
        if (n == 0)
            break;
        *data += srv_test::raw_recv(fd, n + n % 2, 30000).substr(0, n);
    } while (data->size() < count);
    return data->size() == count && srv_test::raw_recv(fd, 2, 30000) == srv_test::eot;
}

// Answers the SQ_FILE exchanges of a copy to a client file: open, the write's chunks, close.
bool serve_client_file(int fd, bool wide, const bytes &name, bytes *data)
{
    const bytes open_head = srv_test::raw_recv(fd, 4, 30000);
    const bytes open_rest = srv_test::raw_recv(fd, counted(name).size() + 8 + (wide ? 10 : 4) + 2, 30000);
    if (open_head != hex("0062 0000") || open_rest.substr(0, counted(name).size()) != counted(name) ||
        !srv_test::raw_send(fd, srv_test::eot))
        return false;
    if (srv_test::raw_recv(fd, 4, 30000) != hex("0062 0003"))
        return false;
    for (;;) {
        const bytes code = srv_test::raw_recv(fd, 2, 30000);
        if (code == srv_test::eot)
            break;
        if (code != hex("006B"))
            return false;
        const bytes l = srv_test::raw_recv(fd, wide ? 4 : 2, 30000);
        const auto n = static_cast<size_t>(wide ? long_at(l, 0) : static_cast<uint16_t>(short_at(l, 0)));
        *data += srv_test::raw_recv(fd, n + n % 2, 30000).substr(0, n);
    }
    if (!srv_test::raw_send(fd, hex("006B") + bytes(wide ? 10 : 4, '\0') + srv_test::eot))
        return false;
    return srv_test::raw_recv(fd, 6, 30000) == hex("0062 0001 000C") && srv_test::raw_send(fd, srv_test::eot);
}

TEST_F(SmartLoServer, AnObjectWrittenReadStoredAndCopied)
{
    struct peer {
        int32_t version;
        bool long_images, wide;
    };
    for (const peer p : {peer{311, true, true}, peer{307, true, false}, peer{303, false, false}}) {
        SCOPED_TRACE("version " + std::to_string(p.version));
        const int fd = open_session(p.version);
        ASSERT_GE(fd, 0);
        int32_t h = 1001;
        for (int r : {fn_create, fn_stat, fn_to_file, fn_close}) {
            ASSERT_TRUE(srv_test::raw_send(fd, lookup(r)));
            ASSERT_EQ(to_hex(take(fd, 8)), to_hex(lookup_reply(h++)));
        }
        ASSERT_TRUE(srv_test::raw_send(
            fd, exec(1001, {b_bin("vlm_lo_spec", spec_image(p.long_images)), b_int(8), b_bin("blob", bytes(72, '\0'))})));
        const bytes created = take(fd, 4 + 14 + 72 + 10 + 2);
        ASSERT_EQ(to_hex(created.substr(0, 18)), to_hex(hex("0067 0002") + r_bin("").substr(0, 10) + be32(72)));
        const bytes handle = created.substr(18, 72);
        ASSERT_EQ(to_hex(created.substr(90)), to_hex(r_int(0) + srv_test::eot));

        // 1 MiB in odd sizes.
        const bytes data = pattern(size_t{1} << 20);
        const size_t sizes[] = {1, 7777, 32001, 12345, 99999, 3};
        for (size_t at = 0, k = 0; at < data.size(); ++k) {
            const bytes part = data.substr(at, sizes[k % 6]);
            ASSERT_TRUE(srv_test::raw_send(fd, lo_write(0, part)));
            ASSERT_EQ(to_hex(take(fd, 10)), to_hex(write_reply(static_cast<int32_t>(part.size()))));
            at += part.size();
        }
        ASSERT_TRUE(srv_test::raw_send(fd, lo_read_seek(0, static_cast<int32_t>(data.size()) + 100, 0, 0)));
        bytes back;
        ASSERT_TRUE(read_lodata(fd, p.wide, &back));
        EXPECT_TRUE(back == data);

        // The status: its size.
        const size_t stat_n = p.long_images ? vs::lo_stat_long : vs::lo_stat_short;
        ASSERT_TRUE(srv_test::raw_send(fd, exec(1002, {b_int(0), b_bin("vlm_lo_stat", bytes(stat_n, '\0'))})));
        const bytes st = take(fd, 4 + 14 + stat_n + 10 + 2);
        EXPECT_EQ(long_at(st, 14), static_cast<int32_t>(stat_n));
        EXPECT_EQ(to_hex(st.substr(18 + 4, 12)), to_hex(le32(1u << 20) + le32(0) + hex("0100 0000")));

        // The handle in a BLOB column, fetched again.
        ASSERT_TRUE(srv_test::raw_send(fd, srv_test::run("CREATE TABLE pics (id INTEGER, pic SMARTBLOB)")));
        EXPECT_EQ(srv_test::read_reply(fd).error(), 0);
        const bytes inserted = hex("000F 0000 00000001 00000001 00000000 000C");
        ASSERT_TRUE(srv_test::raw_send(fd, hex("0001 0000") + counted("INSERT INTO pics VALUES (1, ?)") +
                                               hex("0016 0005 0001") + b_bin("blob", handle) + hex("0007 000B") +
                                               srv_test::eot));
        EXPECT_EQ(read_until(fd, inserted).find(hex("000D")), std::string::npos);
        ASSERT_TRUE(srv_test::raw_send(fd, hex("0001 0000") + counted("SELECT pic FROM pics WHERE id = 1") +
                                               hex("0016 0010 000B") + srv_test::eot));
        // Its description, its row, SQ_DONE of one row.
        const bytes sel = read_until(fd, hex("000F 0000 00000001 00000000 00000000 000C"));
        EXPECT_NE(sel.find(hex("00 00000048") + handle), std::string::npos) << to_hex(sel);
        EXPECT_NE(sel.find(hex("0029 0000000A 0000 0004") + "blob"), std::string::npos) << to_hex(sel);

        // A copy to a server file and one to a client file.
        ASSERT_TRUE(srv_test::raw_send(
            fd, exec(1003, {b_bin("blob", handle), b_text("copy.bin"), b_int(vs::lo_server_file), b_int(0)})));
        EXPECT_EQ(to_hex(take(fd, 36)), to_hex(results({r_int(0), r_text("copy.bin")})));
        std::ifstream f(dir + "/data/lofiles/copy.bin", std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(f), {}) == data);
        ASSERT_TRUE(srv_test::raw_send(fd, exec(1003, {b_bin("blob", handle), b_text("client.bin"), b_int(0), b_int(0)})));
        bytes copied;
        ASSERT_TRUE(serve_client_file(fd, p.wide, "client.bin", &copied));
        EXPECT_TRUE(copied == data);
        EXPECT_EQ(to_hex(take(fd, 38)), to_hex(results({r_int(0), r_text("client.bin")})));

        ASSERT_TRUE(srv_test::raw_send(fd, exec(1004, {b_int(0)})));
        EXPECT_EQ(to_hex(take(fd, 16)), to_hex(results({r_int(0)})));
        Server::TearDown();
        pids.clear();
        fds.clear();
        SetUp();
    }
}

} // namespace
