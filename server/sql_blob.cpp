// TEXT and BYTE values.  They do not travel in rows: a row carries a 56-byte descriptor, and
// the data moves in runs of SQ_BLOB chunks.  Values the client sends follow SQ_BBIND (after
// a statement's SQ_BIND) or an insert cursor's SQ_PUT, one run for each descriptor not
// marked NULL; they are kept in the SQLite file as blobs.  Values of fetched rows are kept
// in the connection's blob store behind the descriptor's handle (tb_tblspace), and go out
// when the client sends the descriptor back with SQ_FETCHBLOB; SQ_FETARRSIZE before a run
// of those only says how many follow.
#include "sql_engine.h"

#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/sqli_server.h"

#include <algorithm>

namespace vs {

namespace {

constexpr size_t image_size = 56;
constexpr size_t chunk_max = 1024;
// The largest value the server takes (SQLite's own bound on a blob is near 1 GB).
constexpr size_t value_max = 512u << 20;
// Offsets in the descriptor image: tb_tblspace, tb_start, tb_end, tb_size, tb_flags.
constexpr size_t at_handle = 4, at_start = 8, at_end = 12, at_size = 16, at_flags = 38;
constexpr int32_t flag_null = 0x1;

void put32(std::string *row, size_t at, int32_t v)
{
    auto *p = reinterpret_cast<unsigned char *>(row->data() + at);
    sqli_enc_long(v, p);
}

} // namespace

int32_t blob_store::add(int32_t stmt, std::string data)
{
    if (next_ <= 0)
        next_ = 1;   // after 2^31 values the handles start again
    const int32_t h = next_++;
    values_[h] = entry{stmt, fetches_[stmt], std::move(data)};
    return h;
}

const std::string *blob_store::find(int32_t handle) const
{
    auto it = values_.find(handle);
    return it == values_.end() ? nullptr : &it->second.data;
}

void blob_store::next_fetch(int32_t stmt)
{
    const int64_t now = ++fetches_[stmt];
    std::erase_if(values_, [&](const auto &kv) { return kv.second.stmt == stmt && kv.second.fetch < now - 1; });
}

void blob_store::drop(int32_t stmt)
{
    std::erase_if(values_, [&](const auto &kv) { return kv.second.stmt == stmt; });
}

void put_blob_descriptor(std::string *row, bool null, int32_t handle, int64_t size)
{
    const size_t base = row->size();
    row->append(image_size, '\0');
    std::string image(image_size, '\0');
    if (null) {
        image[at_flags + 1] = static_cast<char>(flag_null);
    } else {
        const auto n = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX - 1));
        put32(&image, at_handle, handle);
        put32(&image, at_start, 1);
        put32(&image, at_end, n);
        put32(&image, at_size, n);
    }
    row->replace(base, image_size, image);
}

void read_blob_descriptor(const unsigned char *image, int32_t *handle, bool *null)
{
    *handle = sqli_dec_long(image + at_handle);
    *null = (sqli_dec_short(image + at_flags) & flag_null) != 0;
}

void put_blob_stream(wire_out &out, std::string_view data, bool *longer)
{
    while (!data.empty()) {
        const std::string_view piece = data.substr(0, chunk_max);
        const bool more = longer != nullptr && *longer;
        if (more)
            *longer = false;
        out.code(SQ_BLOB);
        out.short16(static_cast<int32_t>(piece.size()) + (more ? 2 : 0));
        out.padded(piece);
        data.remove_prefix(piece.size());
    }
    out.code(SQ_BLOB);
    out.short16(0);
}

bool read_blob_stream(wire_in &in, std::string *data, bool *cut, bool *malformed)
{
    data->clear();
    *cut = false;
    for (;;) {
        int32_t code, n;
        if (!in.short16(&code))
            return false;
        if (code == SQ_FERR) {
            *cut = true;
            return true;
        }
        if (code != SQ_BLOB || !in.short16(&n)) {
            *malformed = code != SQ_BLOB;
            return false;
        }
        if (n == 0)
            return true;
        if (n < 0 || data->size() + static_cast<size_t>(n) > value_max) {
            *malformed = true;
            return false;
        }
        const size_t at = data->size();
        data->resize(at + static_cast<size_t>(n));
        if (!in.take(reinterpret_cast<unsigned char *>(data->data() + at), static_cast<size_t>(n)) ||
            !in.skip(static_cast<size_t>(n & 1)))
            return false;
    }
}

bool sql_conn::read_streams(wire_in &in, int32_t count, std::vector<bind_value *> &values, wire_out &out,
                            bool *malformed)
{
    bool cut_any = false;
    std::string sink;
    for (int32_t i = 0; i < count; ++i) {
        bind_value *v = static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : nullptr;
        bool cut = false;
        if (!read_blob_stream(in, v != nullptr ? &v->s : &sink, &cut, malformed))
            return false;
        if (v != nullptr) {
            v->stream = false;
            v->kind = bind_value::blob;
        }
        cut_any = cut_any || cut;
    }
    if (!failed_ && static_cast<size_t>(count) != values.size())
        fail(out, our_error(e_failed, std::to_string(count) + " TEXT or BYTE values announced for " +
                                          std::to_string(values.size())));
    else if (cut_any)
        blob_cut(out);
    return true;
}

bool sql_conn::bbind(wire_in &in, int32_t count, wire_out &out, bool *malformed)
{
    std::vector<bind_value *> pending;
    if (cur_ != nullptr && !failed_)
        for (bind_value &v : cur_->binds)
            if (v.stream)
                pending.push_back(&v);
    // After a failure of the batch the values are read and dropped.
    return read_streams(in, count, pending, out, malformed);
}

void sql_conn::blob_cut(wire_out &out)
{
    if (!failed_)
        fail(out, our_error(e_failed, "a TEXT or BYTE value the client could not send whole"));
}

bool sql_conn::fetch_blob(wire_in &in, wire_out &out)
{
    unsigned char image[image_size];
    if (!in.take(image, image_size))
        return false;
    if (failed_)
        return true;
    int32_t handle;
    bool null;
    read_blob_descriptor(image, &handle, &null);
    const std::string *v = null ? nullptr : blobs_.find(handle);
    if (v == nullptr) {
        fail(out, our_error(e_failed, "a TEXT or BYTE value that is not at hand"));
        return true;
    }
    put_blob_stream(out, *v, &badlen_blob_);
    return true;
}

} // namespace vs
