// libpq's large objects as the peer of the large-object benchmarks: one object written and
// read whole in calls of a fixed size, each pass inside a transaction of its own, as large
// objects need.  Included only where the build found libpq.
#ifndef BENCH_PG_LO_PEER_H
#define BENCH_PG_LO_PEER_H

#include "pg_peer.h"

#include <libpq/libpq-fs.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kit_bench {

class pg_lo_peer {
public:
    // A new object holding `data`, written and read back once in calls of `call_size`
    // bytes; false, with a line that says why, when there is no server or the bytes do not
    // come back whole.
    bool setup(const char *bench, const std::string &data, int32_t call_size)
    {
        data_ = &data;
        call_size_ = call_size;
        pg_ = pg_connect(bench);
        if (pg_ == nullptr)
            return false;
        oid_ = lo_creat(pg_, INV_READ | INV_WRITE);
        std::vector<char> back(data.size());
        if (oid_ == 0 || !write() || !read(back) || std::memcmp(back.data(), data.data(), back.size()) != 0) {
            std::printf("libpq's large object did not come back whole: %s\n", PQerrorMessage(pg_));
            PQfinish(pg_);
            pg_ = nullptr;
            return false;
        }
        return true;
    }
    ~pg_lo_peer()
    {
        if (pg_ != nullptr) {
            lo_unlink(pg_, oid_);
            PQfinish(pg_);
        }
    }
    bool ready() const { return pg_ != nullptr; }

    bool write()
    {
        return with_object(INV_WRITE, [this](int fd) {
            for (size_t at = 0; at < data_->size(); at += static_cast<size_t>(call_size_))
                if (lo_write(pg_, fd, data_->data() + at, static_cast<size_t>(call_size_)) != call_size_)
                    return false;
            return true;
        });
    }
    bool read(std::vector<char> &buf)
    {
        return with_object(INV_READ, [this, &buf](int fd) {
            for (size_t at = 0; at < buf.size(); at += static_cast<size_t>(call_size_))
                if (lo_read(pg_, fd, buf.data() + at, static_cast<size_t>(call_size_)) != call_size_)
                    return false;
            return true;
        });
    }

private:
    template <typename F> bool with_object(int mode, F body)
    {
        if (!pg_command(pg_, "begin"))
            return false;
        const int fd = lo_open(pg_, oid_, mode);
        bool ok = fd >= 0 && body(fd);
        if (fd >= 0)
            ok = lo_close(pg_, fd) == 0 && ok;
        return pg_command(pg_, "commit") && ok;
    }

    PGconn *pg_ = nullptr;
    Oid oid_ = 0;
    const std::string *data_ = nullptr;
    int32_t call_size_ = 0;
};

} // namespace kit_bench

#endif
