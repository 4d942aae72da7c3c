// Collection images for the server's tests: the golden images of fixtures/coll_*.hex, with
// the type ids of another database put in, changed fields, and images as SQ_BIND sends them.
#ifndef SERVER_TESTS_COLL_BATCH_H
#define SERVER_TESTS_COLL_BATCH_H

#include <vector>

#include "sqli_batch.h"
#include "velmsrv.h"

namespace srv_coll {

using srv_test::be16;
using srv_test::counted;
using srv_test::hex;
using bytes = std::string;

// The golden image fixtures/NAME_narrow.hex or NAME_wide.hex.
inline bytes image(const std::string &name, bool wide)
{
    return srv_test::load_fixture(name + (wide ? "_wide" : "_narrow")).data;
}

// A copy of b with its big-endian field of width bytes at `at` set to v.
inline bytes with(bytes b, size_t at, size_t width, int64_t v)
{
    for (size_t k = 0; k < width; ++k)
        b[at + k] = static_cast<char>((v >> (8 * (width - 1 - k))) & 0xFF);
    return b;
}

// The image with the type id ids[0] and, for row k, the extended id ids[k] where ids has
// one (0 leaves it).
inline bytes retyped(bytes img, bool wide, const std::vector<int32_t> &ids)
{
    const size_t n = wide ? 128 : 18, row = 30 + 3 * n, rows_at = 12 + n;
    img = with(img, 4, 4, ids[0]);
    for (size_t k = 0; k < ids.size(); ++k)
        if (ids[k] != 0)
            img = with(img, rows_at + k * row + 14 + n, 4, ids[k]);
    return img;
}

// A collection value as SQ_BIND writes it on an object-relational connection: type word,
// owner and type name, indicator, precision, the image and a pad byte when it is odd.
inline bytes bind_image(int code, const bytes &name, const bytes &img)
{
    return be16(code) + counted("") + counted(name) + hex("0000 0000") + img + (img.size() % 2 ? bytes(1, '\0') : "");
}

// Statements as one batch each: run once, a singleton SELECT, a text described.
inline bytes stmt(const bytes &text, const bytes &bind = "")
{
    return hex("0001 0000") + counted(text) + hex("0016") + bind + hex("0007 000B 000C");
}
inline bytes select1(const bytes &text) { return hex("0001 0000") + counted(text) + hex("0016 0010 000B 000C"); }
inline bytes describe_of(const bytes &text) { return hex("0002 0000") + counted(text) + hex("0016 000B 000C"); }

// The batches as one session over bytes in memory on the database "stores" of dir, of a
// client of version 9.0311 (wide identifiers) or 9.0303 (capability word 0xbd, narrow),
// logged in as user.
inline bytes run_session(const std::string &dir, const bytes &in, bool wide, const std::string &user = "alice")
{
    sqlite3 *db = nullptr;
    std::string why;
    EXPECT_EQ(vs::db_open(dir, "stores", false, &db, &why), 0) << why;
    vs::session_setup setup;
    setup.db = db;
    setup.database = "stores";
    setup.data_dir = dir;
    setup.user = user;
    vs::dispatch_config cfg;
    if (!wide) {
        cfg.version_number = 0;
        cfg.version_text = "9.0303";
    }
    vs::memory_stream m;
    m.in = in;
    vs::sqli_session(&m, cfg, nullptr, "", std::move(setup));
    return m.out;
}

} // namespace srv_coll

#endif
