// Characters and lines on streams through the stream hooks: one character from a byte
// source or a stream, lines into sized buffers (a last line without a newline included),
// and characters and strings written through a writer or the fwrite hook, with the stream
// errors the hooks report.
#include <cstdio>
#include <cstring>

#include "text_test_util.h"
#include "zq_text.h"

namespace {

using text_test::hex;
using text_test::u;

// A stream over bytes in memory; closed at the end.
class mem_in {
public:
    explicit mem_in(std::string bytes) : data_(std::move(bytes))
    {
        // An empty string is opened as a one-byte stream over a buffer of fmemopen's own, because
        // not every C library accepts a size of 0. Reading once then moves past that byte.
        f_ = fmemopen(data_.empty() ? nullptr : data_.data(), data_.empty() ? 1 : data_.size(),
                      "r");
        if (data_.empty() && f_ != nullptr)
            fgetc(f_); // an empty stream starts at its end
    }
    ~mem_in()
    {
        if (f_ != nullptr)
            fclose(f_);
    }
    // A copy would hold the same FILE pointer, and both destructors would close it.
    mem_in(const mem_in &) = delete;
    mem_in &operator=(const mem_in &) = delete;
    FILE *get() const { return f_; }

private:
    std::string data_;
    FILE *f_ = nullptr;
};

// A stream that collects what is written.
class mem_out {
public:
    // open_memstream keeps the addresses of buf_ and size_ and updates them later. Both have to be
    // declared before f_: members are initialized in declaration order, so their initializers
    // would otherwise overwrite what the stream had stored.
    mem_out() : f_(open_memstream(&buf_, &size_)) {}
    ~mem_out()
    {
        if (f_ != nullptr)
            fclose(f_);
        // The buffer is allocated by open_memstream but belongs to the caller, and it may be freed
        // once the stream is closed.
        free(buf_);
    }
    mem_out(const mem_out &) = delete;
    mem_out &operator=(const mem_out &) = delete;
    FILE *get() const { return f_; }
    std::string text()
    {
        // buf_ and size_ are valid only after a flush or close. Building the string from the size
        // keeps any zero bytes in it.
        fflush(f_);
        return std::string(buf_, size_);
    }

private:
    char *buf_ = nullptr;
    size_t size_ = 0;
    FILE *f_;
};

// A byte source over a string.
struct byte_source {
    std::string bytes;
    size_t pos = 0;
    static int next(void *data)
    {
        auto *s = static_cast<byte_source *>(data);
        // The cast to unsigned char keeps the byte FF at 255, distinct from the -1 that marks the
        // end.
        return s->pos < s->bytes.size() ? static_cast<unsigned char>(s->bytes[s->pos++]) : -1;
    }
};

// A byte sink that fails after a number of bytes.
struct byte_sink {
    std::string bytes;
    size_t room = 100;
    static int put(int byte, void *data)
    {
        auto *s = static_cast<byte_sink *>(data);
        // A refused byte is not stored, so bytes holds exactly what was accepted: with a room of
        // 1, the second call fails.
        if (s->bytes.size() >= s->room)
            return -1;
        s->bytes.push_back(static_cast<char>(byte));
        return 0;
    }
};

// These replacements ignore the stream and give fixed answers, so a test can produce combinations
// that a real stream would rarely show, such as EOF with neither the end nor the error flag set.
int fgetc_nothing(FILE *) { return EOF; }
int flag_set(FILE *) { return 1; }
int flag_clear(FILE *) { return 0; }
size_t fwrite_nothing(const void *, size_t, size_t, FILE *) { return 0; }

class TextStreams : public text_test::TextLocales {
protected:
    void TearDown() override
    {
        // The hooks outlive a test, so the four slots used here go back to their defaults even
        // when a test stops early.
        for (int32_t slot : {ZQ_EXT_FGETC, ZQ_EXT_FEOF, ZQ_EXT_FERROR, ZQ_EXT_FWRITE})
            zq_setextfunc(nullptr, slot, nullptr);
        TextLocales::TearDown();
    }
    template <typename F>
    static void hook(int32_t slot, F fn)
    {
        // The cast drops the function's type, so the compiler cannot check it: fn must have the
        // signature that the slot expects.
        ASSERT_EQ(zq_setextfunc(nullptr, slot, reinterpret_cast<zq_ext_func>(fn)), 0);
    }
    static std::string str(const unsigned char *p) { return reinterpret_cast<const char *>(p); }
};

TEST_F(TextStreams, LinesMustFitWithTheirTerminator)
{
    // The line "ab\n" takes 3 bytes and its terminator one more, so 4 is the smallest size that
    // works. A line that does not fit is a failure, not a shortened result.
    struct row {
        const char *why;
        int32_t size;
        const char *line; // null: the call fails with 14
    } rows[] = {
        {"no room for the terminator", 3, nullptr},
        {"room for everything", 4, "ab\n"},
        {"no room for the newline", 2, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        mem_in in("ab\ncd");
        unsigned char buf[8];
        memset(buf, 0xEE, sizeof buf);
        err(latin1) = 0;
        unsigned char *got = zq_fgetmbs(latin1, buf, r.size, in.get());
        if (r.line == nullptr) {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(err(latin1), ZQ_E2BIG);
            EXPECT_EQ(buf[r.size], 0xEE); // nothing past the size
        } else {
            ASSERT_EQ(got, buf);
            EXPECT_EQ(str(buf), r.line);
        }
    }
}

TEST_F(TextStreams, LastLineWithoutNewlineIsKept)
{
    mem_in in("\xC3\xA9\nx\xC3\xA9");
    unsigned char buf[16];
    ASSERT_EQ(zq_fgetmbs(utf8, buf, sizeof buf, in.get()), buf);
    EXPECT_EQ(str(buf), "\xC3\xA9\n");
    ASSERT_EQ(zq_fgetmbs(utf8, buf, sizeof buf, in.get()), buf);
    EXPECT_EQ(str(buf), "x\xC3\xA9");
    // The end of the file is reported when no character was read before it; the unterminated last
    // line above was still a success.
    EXPECT_EQ(zq_fgetmbs(utf8, buf, sizeof buf, in.get()), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EEOF);

    mem_in win("a\xC3\xA9\nb");
    zq_wchar w[8];
    ASSERT_EQ(zq_fgetwcs(utf8, w, 8, win.get()), w);
    EXPECT_EQ(w[0], 0x61u);
    EXPECT_EQ(w[1], 0xC3A9u);
    EXPECT_EQ(w[2], 0x0Au);
    EXPECT_EQ(w[3], 0u);
    // Here the size counts wide characters: 2 is just enough for 'b' and the terminating 0.
    ASSERT_EQ(zq_fgetwcs(utf8, w, 2, win.get()), w);
    EXPECT_EQ(w[0], 0x62u);
    EXPECT_EQ(w[1], 0u);
    err(utf8) = 0;
    EXPECT_EQ(zq_fgetwcs(utf8, w, 8, win.get()), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EEOF);

    mem_in small("ab\n");
    err(utf8) = 0;
    EXPECT_EQ(zq_fgetwcs(utf8, w, 3, small.get()), nullptr); // the 0 does not fit
    EXPECT_EQ(err(utf8), ZQ_E2BIG);

    // In the two-byte code set the newline is 00 0A and the terminator 00 00.
    mem_in two(std::string("\x00\x41\x00\x0A\x00\x42", 6));
    // The search goes by whole characters, so the zero byte that begins 00 41 ends nothing, and
    // reading stops after 00 0A with 00 42 still unread.
    ASSERT_EQ(zq_fgetmbs(twobyte, buf, sizeof buf, two.get()), buf);
    EXPECT_EQ(hex(buf, 6), "00 41 00 0A 00 00");
}

TEST_F(TextStreams, OneCharacterAndItsErrors)
{
    // An end before the first byte is ZQ_EEOF, but an end after part of a character is ZQ_EINVAL.
    // The bytes are a std::string with a length because some rows contain zero bytes.
    struct row {
        const char *why;
        zq_locale *ctx;
        std::string bytes;
        zq_wchar wide;
        int32_t error;
    } rows[] = {
        {"a UTF-8 character", utf8, "\xC3\xA9", 0xC3A9, 0},
        {"a two-byte character", twobyte, std::string("\x00\x41", 2), 0x41, 0},
        {"end of file", utf8, "", ZQ_WEOF, ZQ_EEOF},
        {"end inside a character", utf8, "\xE4\xB8", ZQ_WEOF, ZQ_EINVAL},
        {"end inside a two-byte character", twobyte, std::string("\x00", 1), ZQ_WEOF,
         ZQ_EINVAL},
        {"invalid", utf8, "\xFF", ZQ_WEOF, ZQ_EILSEQ},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        err(r.ctx) = 0;
        mem_in in(r.bytes);
        EXPECT_EQ(zq_full_fgetwc(r.ctx, in.get()), r.wide);
        EXPECT_EQ(err(r.ctx), r.error);
        err(r.ctx) = 0;
        // The first call used up the bytes, so the multibyte reader gets a fresh stream.
        mem_in again(r.bytes);
        unsigned char buf[4];
        EXPECT_EQ(zq_full_fgetmb(r.ctx, buf, again.get()),
                  r.error == 0 ? static_cast<int32_t>(r.bytes.size()) : -1);
        EXPECT_EQ(err(r.ctx), r.error);
    }
}

TEST_F(TextStreams, ByteSourceKeepsWhatItRead)
{
    unsigned char buf[4] = {};
    int32_t len = -1;
    // The literal is split because a hexadecimal escape takes every hexadecimal digit after it,
    // and 'a' is one.
    byte_source good{"\xE4\xB8\x80"
                     "a"};
    EXPECT_EQ(zq_getmb(utf8, buf, byte_source::next, &good, &len), 0);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(hex(buf, 3), "E4 B8 80");
    byte_source cut{"\xE4\xB8"};
    // On failure len still tells how many bytes were taken from the source, here the two before it
    // ran out.
    EXPECT_EQ(zq_getmb(utf8, buf, byte_source::next, &cut, &len), -1);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
    byte_source none{""};
    EXPECT_EQ(zq_getmb(utf8, buf, byte_source::next, &none, &len), -1);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(err(utf8), ZQ_EEOF);
}

TEST_F(TextStreams, StreamErrorsComeFromTheHooks)
{
    mem_in in("abc");
    unsigned char buf[8];
    hook(ZQ_EXT_FGETC, fgetc_nothing);
    hook(ZQ_EXT_FEOF, flag_clear);
    hook(ZQ_EXT_FERROR, flag_set);
    // The hooked fgetc gives EOF without reading "abc". The cause is then decided by the other
    // hooks: a set error flag means ZQ_EIO, and below, with neither flag set, the result is
    // ZQ_ENOCHAR.
    EXPECT_EQ(zq_fgetmbs(utf8, buf, sizeof buf, in.get()), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EIO);
    hook(ZQ_EXT_FERROR, flag_clear);
    EXPECT_EQ(zq_full_fgetwc(utf8, in.get()), ZQ_WEOF);
    EXPECT_EQ(err(utf8), ZQ_ENOCHAR);

    mem_out out;
    hook(ZQ_EXT_FWRITE, fwrite_nothing);
    err(utf8) = 0;
    EXPECT_EQ(zq_fputmbs(utf8, u("abc"), out.get()), -1);
    EXPECT_EQ(err(utf8), ZQ_EIO);
    err(utf8) = 0;
    EXPECT_EQ(zq_fputwc(utf8, 0x61, out.get()), ZQ_WEOF);
    EXPECT_EQ(err(utf8), ZQ_EIO);
}

TEST_F(TextStreams, WritingCharactersAndStrings)
{
    byte_sink sink;
    int32_t count = -1;
    // The terminator is written as a character of two bytes, and count receives the number of
    // bytes the writer accepted.
    EXPECT_EQ(zq_putmb(twobyte, u("\x00\x00"), -1, byte_sink::put, &sink, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sink.bytes, std::string(2, '\0'));
    EXPECT_EQ(_vlm_zq_putmb(utf8, u("\xC3\xA9"), 2, byte_sink::put, &sink, &count), 0);
    EXPECT_EQ(count, 2);

    byte_sink full;
    // The sink takes C3 and refuses A9, so the call fails with a count of 1: a character can be
    // left half written when the writer fails.
    full.room = 1;
    EXPECT_EQ(zq_putmb(utf8, u("\xC3\xA9"), 4, byte_sink::put, &full, &count), -1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(err(utf8), ZQ_EIO);
    err(utf8) = 0;
    // An invalid character is found before the writer is called, so the count is 0.
    EXPECT_EQ(zq_putmb(utf8, u("\xFF"), 4, byte_sink::put, &sink, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    EXPECT_EQ(zq_putmb(utf8, u("\xC3\xA9"), 1, byte_sink::put, &sink, &count), -1);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
    EXPECT_EQ(zq_putmb(utf8, nullptr, 4, byte_sink::put, &sink, &count), -1);

    mem_out out;
    const unsigned char *ch = u("\xE4\xB8\x80");
    // Success returns the pointer that was passed in, in the way fputs-like calls return something
    // other than an error value.
    EXPECT_EQ(zq_fputmb(utf8, ch, out.get()), ch);
    EXPECT_EQ(zq_fputwc(utf8, 0xC3A9, out.get()), 0xC3A9u);
    // The locale decides the bytes, not the stream: latin1 adds the single byte E9 between
    // characters written as UTF-8.
    EXPECT_EQ(zq_fputwc(latin1, 0xE9, out.get()), 0xE9u);
    const zq_wchar w[] = {0x61, 0xC3A9, 0};
    EXPECT_EQ(zq_fputwcs(utf8, w, out.get()), 0);
    EXPECT_EQ(zq_fputmbs(utf8, u("z\xC3\xA9"), out.get()), 0);
    err(utf8) = 0;
    EXPECT_EQ(zq_fputwc(utf8, 0xC0AF, out.get()), ZQ_WEOF);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(utf8) = 0;
    EXPECT_EQ(zq_fputmbs(utf8, u("ok\xFF"), out.get()), -1); // nothing of it is written
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    // The text holds the successful writes in order and nothing from the two failed ones; not even
    // "ok", which came before the bad byte, was written.
    EXPECT_EQ(out.text(), "\xE4\xB8\x80\xC3\xA9\xE9"
                          "a\xC3\xA9z\xC3\xA9");
}

} // namespace
