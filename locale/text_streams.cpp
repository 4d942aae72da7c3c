// Characters and lines on streams, through the stream hooks only: reading one character
// from a byte source or a stream, reading lines, and writing characters and strings.
#include <cstring>

#include "lc_text.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_text.h"

namespace {

// Adapts the stream hook to the zq_mb_reader contract used by tstream_get_char: a byte as 0..255,
// or -1. The -1 covers both end of file and a read error, so the caller must ask
// tstream_stream_stop_error afterwards which one it was.
int tstream_stream_reader(void *data)
{
    int c = _zq_ext_fgetc(static_cast<FILE *>(data));
    return c == EOF ? -1 : c & 0xFF;
}

// Returns exactly -1 when the byte is not accepted, because tstream_put_bytes tests for that value
// and not for any non-zero result.
int tstream_stream_writer(int byte, void *data)
{
    auto b = static_cast<unsigned char>(byte);
    return _zq_ext_fwrite(&b, 1, 1, static_cast<FILE *>(data)) == 1 ? 0 : -1;
}

// After a source gave no byte: end of file, a stream error, or neither.
int32_t tstream_stream_stop_error(FILE *stream, int32_t at_eof)
{
    // The error flag is tested before the end-of-file flag, so a failed read is reported as ZQ_EIO
    // even if the stream also stands at its end. Only a real end of file yields the code passed in
    // at_eof.
    if (_zq_ext_ferror(stream))
        return ZQ_EIO;
    return _zq_ext_feof(stream) ? at_eof : ZQ_ENOCHAR;
}

// Reads one character byte by byte along the class trie: its byte count in *len and 0, or
// the error number with the bytes read so far in *len (16 nothing read, 7 the source ended
// inside the character, 1 invalid).
int32_t tstream_get_char(const zq_locale *ctx, unsigned char *buf, zq_mb_reader reader,
                         void *data, int32_t *len)
{
    const zq_mbtree *t = ctx != nullptr ? ctx->ctype_map : nullptr;
    const zq_mbtree_node *node = t != nullptr ? t->root : nullptr;
    for (int32_t i = 0; i < ZQ_MB_MAX; ++i) {
        int c = reader(data);
        if (c < 0)
            return i == 0 ? ZQ_EEOF : ZQ_EINVAL;
        // The byte is stored and counted before it is judged, so after a failure buf and *len
        // still show what was consumed. Nothing is pushed back to the source.
        buf[i] = static_cast<unsigned char>(c);
        *len = i + 1;
        // In a single-byte locale the first byte is the whole character, and the trie is not
        // consulted.
        if (zq_text_single(ctx))
            return 0;
        unsigned char st = node != nullptr && node->state != nullptr ? node->state[buf[i]] : 0;
        if (st == ZQ_ST_CHAR)
            return 0;
        if (st != ZQ_ST_PREFIX)
            break;
        // A prefix byte selects the child node that classifies the next byte. For a two-byte
        // character the first byte moves to the child, the second is found there as ZQ_ST_CHAR,
        // and the function returns 0 with *len at 2.
        node = node->children[node->index[buf[i]]];
    }
    // Reached when a byte neither ends nor continues a character, and also when ZQ_MB_MAX bytes
    // were all prefixes.
    return ZQ_EILSEQ;
}

// One character from a stream: its byte count, or -1 with *err (16 at the end of the
// stream, 7 when it ends inside the character, 13, 17 or 1).
int32_t tstream_read_stream_char(const zq_locale *ctx, unsigned char *buf, FILE *stream,
                                 int32_t *err)
{
    int32_t len = 0;
    *err = tstream_get_char(ctx, buf, tstream_stream_reader, stream, &len);
    if (*err == 0)
        return len;
    // Only these two codes come from the reader's -1, so only they need the stream's own flags to
    // explain them. An invalid sequence keeps its code. A read error in the middle of a character
    // becomes ZQ_EIO instead of ZQ_EINVAL.
    if (*err == ZQ_EEOF || *err == ZQ_EINVAL)
        *err = tstream_stream_stop_error(stream, *err);
    return -1;
}

// A newline is 0x0A padded with leading zeros to the width of the terminator: 0A for width 1, 00
// 0A for width 2. A character of any other length is not a newline.
bool tstream_is_newline(const zq_locale *ctx, const unsigned char *c, int32_t len)
{
    int32_t m = zq_text_term_size(ctx);
    if (len != m)
        return false;
    for (int32_t i = 0; i + 1 < m; ++i)
        if (c[i] != 0)
            return false;
    return c[m - 1] == 0x0A;
}

// Writes the character at ch of len bytes, or the terminator for len 0.
int32_t tstream_put_bytes(zq_locale *ctx, const unsigned char *ch, int32_t len,
                          zq_mb_writer writer, void *data, int32_t *count)
{
    static const unsigned char zeros[ZQ_MB_MAX] = {};
    const unsigned char *bytes = ch;
    if (len == 0) {
        bytes = zeros;
        len = zq_text_term_size(ctx);
    }
    for (int32_t i = 0; i < len; ++i) {
        // *count receives the number of bytes accepted before the failure. Those bytes stay
        // written, so a multibyte character can be left incomplete in the output.
        if (writer(bytes[i], data) == -1) {
            *count = i;
            return zq_fail(ctx, ZQ_EIO);
        }
    }
    *count = len;
    return 0;
}

int32_t tstream_put_char(zq_locale *ctx, const unsigned char *ch, int32_t n,
                         zq_mb_writer writer, void *data, int32_t *count,
                         bool terminator_as_zeros)
{
    int32_t scratch = 0;
    // The reference lets callers pass a null count. It is cleared before the checks, so a call
    // that fails before writing reports 0 bytes.
    int32_t &out = count != nullptr ? *count : scratch;
    out = 0;
    if (ch == nullptr || writer == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // A negative n stands for the locale's longest character. Zero is not replaced, and in a
    // single-byte locale it fails with ZQ_EINVAL.
    if (n < 0)
        n = zq_text_max_len(ctx);
    int32_t len = 0;
    // A length of 0 tells tstream_put_bytes to write the whole terminator. With
    // terminator_as_zeros unset, a zero byte in a single-byte locale is an ordinary character of
    // length 1.
    if (zq_text_single(ctx))
        len = n <= 0 ? zq_fail(ctx, ZQ_EINVAL) : terminator_as_zeros && ch[0] == 0 ? 0 : 1;
    else
        len = terminator_as_zeros ? zq_full_mblen(ctx, ch, n) : _vlm_zq_full_mblen(ctx, ch, n);
    if (len < 0)
        return -1;
    return tstream_put_bytes(ctx, ch, len, writer, data, &out);
}

} // namespace

extern "C" {

VLM_API int32_t zq_getmb(zq_locale *ctx, unsigned char *buf, zq_mb_reader reader, void *data,
                         int32_t *len)
{
    int32_t scratch = 0;
    int32_t &got = len != nullptr ? *len : scratch;
    got = 0;
    if (buf == nullptr || reader == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // The reader's -1 is reported as ZQ_EEOF or ZQ_EINVAL as it stands, since a caller's reader
    // has no stream flags to consult. On failure *len still holds the number of bytes consumed.
    int32_t err = tstream_get_char(ctx, buf, reader, data, &got);
    return err == 0 ? 0 : zq_fail(ctx, err);
}

VLM_API int32_t zq_full_fgetmb(zq_locale *ctx, unsigned char *buf, FILE *stream)
{
    if (buf == nullptr || stream == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t err = 0;
    int32_t n = tstream_read_stream_char(ctx, buf, stream, &err);
    return n < 0 ? zq_fail(ctx, err) : n;
}

VLM_API zq_wchar zq_full_fgetwc(zq_locale *ctx, FILE *stream)
{
    if (stream == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return ZQ_WEOF;
    }
    unsigned char buf[ZQ_MB_MAX];
    int32_t err = 0;
    int32_t n = tstream_read_stream_char(ctx, buf, stream, &err);
    if (n < 0) {
        zq_set_error(ctx, err);
        return ZQ_WEOF;
    }
    // The wide value is the character's bytes packed with the first byte highest, so 0x81 0x40
    // gives 0x8140.
    zq_wchar wc = 0;
    for (int32_t i = 0; i < n; ++i)
        wc = (wc << 8) | buf[i];
    return wc;
}

// Size counts bytes and must cover the newline, which is kept, and the terminator. On failure buf
// may already hold part of the line without a terminator.
VLM_API unsigned char *zq_fgetmbs(zq_locale *ctx, unsigned char *buf, int32_t size,
                                  FILE *stream)
{
    if (buf == nullptr || stream == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    int32_t m = zq_text_term_size(ctx);
    int32_t pos = 0;
    for (;;) {
        unsigned char c[ZQ_MB_MAX];
        int32_t err = 0;
        int32_t n = tstream_read_stream_char(ctx, c, stream, &err);
        if (n < 0) {
            // A last line without a newline is a line; the next call reports the end.
            if (pos == 0 || err != ZQ_EEOF)
                return zq_text_fail_null<unsigned char>(ctx, err);
            break;
        }
        // The character has already left the stream when it is found not to fit, so it is lost to
        // the next read.
        if (pos + n > size)
            return zq_text_fail_null<unsigned char>(ctx, ZQ_E2BIG);
        memcpy(buf + pos, c, static_cast<size_t>(n));
        pos += n;
        if (tstream_is_newline(ctx, c, n))
            break;
    }
    // The terminator's room is checked only after the line is complete. With a one-byte terminator
    // and size 4, "abc" plus newline fills the buffer, then 4 + 1 > 4 fails although the whole
    // line was consumed.
    if (pos + m > size)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_E2BIG);
    zq_mbsterm(ctx, buf + pos);
    return buf;
}

// Works like zq_fgetmbs, but size counts zq_wchar elements, one of them for the closing zero.
VLM_API zq_wchar *zq_fgetwcs(zq_locale *ctx, zq_wchar *buf, int32_t size, FILE *stream)
{
    if (buf == nullptr || stream == nullptr)
        return zq_text_fail_null<zq_wchar>(ctx, ZQ_ENULL);
    int32_t pos = 0;
    for (;;) {
        unsigned char c[ZQ_MB_MAX];
        int32_t err = 0;
        int32_t n = tstream_read_stream_char(ctx, c, stream, &err);
        if (n < 0) {
            if (pos == 0 || err != ZQ_EEOF)
                return zq_text_fail_null<zq_wchar>(ctx, err);
            break;
        }
        zq_wchar wc = 0;
        for (int32_t i = 0; i < n; ++i)
            wc = (wc << 8) | c[i];
        if (pos + 1 > size)
            return zq_text_fail_null<zq_wchar>(ctx, ZQ_E2BIG);
        buf[pos++] = wc;
        // Packing drops leading zeros, so 0A and 00 0A both arrive here as 0x0A and one test
        // serves every character width.
        if (wc == 0x0A)
            break;
    }
    if (pos + 1 > size)
        return zq_text_fail_null<zq_wchar>(ctx, ZQ_E2BIG);
    buf[pos] = 0;
    return buf;
}

VLM_API int32_t zq_putmb(zq_locale *ctx, const unsigned char *ch, int32_t n,
                         zq_mb_writer writer, void *data, int32_t *count)
{
    return tstream_put_char(ctx, ch, n, writer, data, count, true);
}

VLM_API int32_t _vlm_zq_putmb(zq_locale *ctx, const unsigned char *ch, int32_t n,
                              zq_mb_writer writer, void *data, int32_t *count)
{
    return tstream_put_char(ctx, ch, n, writer, data, count, false);
}

VLM_API const unsigned char *zq_fputmb(zq_locale *ctx, const unsigned char *ch, FILE *stream)
{
    if (stream == nullptr)
        return zq_text_fail_null<const unsigned char>(ctx, ZQ_ENULL);
    // Only the stream is checked here; a null ch is caught in tstream_put_char and also comes back
    // as null.
    int32_t count = 0;
    return zq_putmb(ctx, ch, ZQ_MB_MAX, tstream_stream_writer, stream, &count) == 0 ? ch
                                                                                    : nullptr;
}

VLM_API zq_wchar zq_fputwc(zq_locale *ctx, zq_wchar wc, FILE *stream)
{
    unsigned char bytes[ZQ_MB_MAX] = {};
    if (zq_text_wide_to_mb(ctx, bytes, wc) < 0)
        return ZQ_WEOF;
    return zq_fputmb(ctx, bytes, stream) != nullptr ? wc : ZQ_WEOF;
}

// Writes the text without its terminator and adds no newline. An empty string writes nothing and
// succeeds, while a short write fails with ZQ_EIO and leaves the accepted bytes in the stream.
VLM_API int32_t zq_fputmbs(zq_locale *ctx, const unsigned char *s, FILE *stream)
{
    if (s == nullptr || stream == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t n = zq_text_bytes_before_term(ctx, s);
    if (n < 0)
        return -1;
    if (n > 0 && _zq_ext_fwrite(s, 1, static_cast<size_t>(n), stream) != static_cast<size_t>(n))
        return zq_fail(ctx, ZQ_EIO);
    return 0;
}

VLM_API int32_t zq_fputwcs(zq_locale *ctx, const zq_wchar *w, FILE *stream)
{
    if (w == nullptr || stream == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // Stops at the first character that cannot be converted or written; those before it stay
    // written. The closing zero is not sent.
    for (; *w != 0; ++w)
        if (zq_fputwc(ctx, *w, stream) == ZQ_WEOF)
            return -1;
    return 0;
}

} // extern "C"
