// Reading an object file into memory in one pass through the stream hooks, and the line
// reads of the cursor over it.
#include <cstring>

#include "lc_input.h"
#include "lc_support.h"
#include "zq_api.h"

namespace {

constexpr size_t first_capacity = 64 * 1024;

// The bytes from the current position to the end when the stream can tell (seek to the end
// and back), else 0.  Only a first guess: the read below grows past it when the file does.
size_t size_hint(FILE *stream)
{
    int32_t here = _zq_ext_ftell(stream);
    if (here < 0 || _zq_ext_fseek(stream, 0, SEEK_END) != 0)
        return 0;
    int32_t end = _zq_ext_ftell(stream);
    if (_zq_ext_fseek(stream, here, SEEK_SET) != 0)
        return 0;
    return end > here ? static_cast<size_t>(end - here) : 0;
}

// The bytes one fgets call stored at buf, found without strlen so that zero bytes in the
// file survive: the free room was filled with newlines before the call, fgets stores bytes
// up to and including at most one newline and then a zero, so the first newline from buf
// is either the line's own end (a zero follows it) or the first untouched byte (the zero
// is just before it).
size_t stored_by_fgets(const unsigned char *buf, size_t room)
{
    const auto *nl = static_cast<const unsigned char *>(memchr(buf, '\n', room));
    if (nl == nullptr)
        return room - 1; // every byte written, the zero last
    size_t at = static_cast<size_t>(nl - buf);
    if (at + 1 < room && nl[1] == '\0')
        return at + 1;
    return at > 0 ? at - 1 : 0;
}

// Reads the rest of the stream into buf (of cap bytes, grown as needed) with the default
// fgets hook's bulk reads.  False when memory runs out, or with nothing read when an fgets
// hook is installed (*hooked is then set).
bool bulk_load(FILE *stream, unsigned char *&buf, size_t &cap, size_t &len, bool *hooked)
{
    for (;;) {
        if (len == cap) {
            size_t grown_cap = cap * 2;
            auto *grown = static_cast<unsigned char *>(zq_mem_alloc(grown_cap));
            if (grown == nullptr)
                return false;
            memcpy(grown, buf, len);
            zq_mem_free(buf);
            buf = grown;
            cap = grown_cap;
        }
        ptrdiff_t got = zq_default_bulk_read(buf + len, cap - len, stream);
        if (got < 0) {
            *hooked = true;
            return false;
        }
        len += static_cast<size_t>(got);
        // A short read is the end of the stream (or its failure).
        if (len < cap)
            return true;
    }
}

// The same through the fgets hook, a line or a buffer-full at a time.
bool line_load(FILE *stream, unsigned char *&buf, size_t &cap, size_t &len)
{
    memset(buf + len, '\n', cap - len);
    for (;;) {
        if (cap - len < 2) {
            size_t grown_cap = cap * 2;
            auto *grown = static_cast<unsigned char *>(zq_mem_alloc(grown_cap));
            if (grown == nullptr)
                return false;
            memcpy(grown, buf, len);
            memset(grown + len, '\n', grown_cap - len);
            zq_mem_free(buf);
            buf = grown;
            cap = grown_cap;
        }
        size_t room = cap - len;
        int ask = room > 0x40000000 ? 0x40000000 : static_cast<int>(room);
        if (_zq_ext_fgets(reinterpret_cast<char *>(buf + len), ask, stream) == nullptr)
            return true;
        size_t got = stored_by_fgets(buf + len, static_cast<size_t>(ask));
        // The zero fgets stored goes back to the filler the next call relies on.
        buf[len + got] = '\n';
        len += got;
    }
}

} // namespace

zq_in::~zq_in() { zq_mem_free(owned_); }

bool zq_in::load(FILE *stream)
{
    zq_mem_free(owned_);
    owned_ = nullptr;
    begin_ = p_ = end_ = nullptr;
    eof_ = false;
    hash_count_ = -1;
    if (stream == nullptr)
        return true;
    // Room for the file, the zero fgets ends with and one byte more, so a read that fills
    // the guess still asks for more and sees the end.
    size_t hint = size_hint(stream);
    size_t cap = hint > 0 ? hint + 2 : first_capacity;
    auto *buf = static_cast<unsigned char *>(zq_mem_alloc(cap));
    if (buf == nullptr)
        return false;
    size_t len = 0;
    // With the default fgets the whole file comes in a few reads of the C runtime, straight
    // into the buffer; an fgets hook is called as often as the lines need.
    bool hooked = false;
    bool ok = bulk_load(stream, buf, cap, len, &hooked);
    if (hooked)
        ok = line_load(stream, buf, cap, len);
    if (!ok) {
        zq_mem_free(buf);
        return false;
    }
    owned_ = buf;
    begin_ = p_ = buf;
    end_ = buf + len;
    return true;
}

void zq_in::view(const unsigned char *data, size_t size)
{
    zq_mem_free(owned_);
    owned_ = nullptr;
    begin_ = p_ = data;
    end_ = data + size;
    eof_ = false;
    hash_count_ = -1;
}

const unsigned char *zq_in::next_hash(const unsigned char *from)
{
    if (hash_count_ < 0) {
        hash_count_ = 0;
        hashes_all_ = true;
        for (const unsigned char *at = begin_; at < end_; ++at) {
            at = static_cast<const unsigned char *>(memchr(at, '#', static_cast<size_t>(end_ - at)));
            if (at == nullptr)
                break;
            if (hash_count_ == hash_slots) {
                hashes_all_ = false;
                break;
            }
            hashes_[hash_count_++] = at;
        }
    }
    for (int i = 0; i < hash_count_; ++i)
        if (hashes_[i] >= from)
            return hashes_[i];
    if (hashes_all_ || from >= end_)
        return nullptr;
    return static_cast<const unsigned char *>(memchr(from, '#', static_cast<size_t>(end_ - from)));
}

char *zq_in::gets(char *buf, int size)
{
    if (buf == nullptr || size < 1)
        return nullptr;
    if (p_ >= end_) {
        eof_ = true;
        return nullptr;
    }
    size_t limit = static_cast<size_t>(size - 1);
    size_t avail = remaining();
    size_t n = limit < avail ? limit : avail;
    const auto *nl = static_cast<const unsigned char *>(memchr(p_, '\n', n));
    if (nl != nullptr)
        n = static_cast<size_t>(nl - p_) + 1;
    else if (n == avail && n < limit)
        eof_ = true; // fgets tried for one more byte and met the end
    memcpy(buf, p_, n);
    buf[n] = '\0';
    p_ += n;
    return buf;
}

void zq_in::skip_line()
{
    const auto *nl = static_cast<const unsigned char *>(memchr(p_, '\n', remaining()));
    if (nl == nullptr) {
        p_ = end_;
        eof_ = true;
    } else {
        p_ = nl + 1;
    }
}
