// The request writers.  Statement texts leave the client by one of three paths: through the
// byte translation when it is on (DBAPICODE), else converted into the database code set
// when the thread's locale context has that conversion, else unchanged.  Names of cursors
// and databases never go through the byte translation.
#include "sqlrt/wire/sqli_requests.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_xlat.h"
#include "zq_chars.h"

#include <fcntl.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

// Appends client messages to the send buffer of the thread's current connection, which each writer
// looks up afresh through sqli_cur_iobuf. Texts pass through outgoing, which picks the bytes to
// send and leaves them in a buffer that the writer must copy from before it goes on. Writers that
// can fail mostly measure and convert first and put the message code last, because bytes once
// appended are not taken back here. The name list is different: it writes name by name, so a late
// failure leaves the earlier names in the buffer. The three settings below are shared by the whole
// process.
int16_t OptMsg = 0;
int16_t FetBufSize = 4096;
int16_t FetArrSize = 0;

namespace {

enum : int32_t {
    E_BADCHAR = -202,
    E_NOMEM = -406,
    E_TOOLONG = -460,
    E_PROCFILE = -461,
    E_PROCCLOSE = -462,
    E_PROCREAD = -463
};

// Either bit is enough, since _sqs_fetch tests the mask for non-zero.
constexpr uint32_t cap_fetch_array = 0x80 | 0x100;
constexpr size_t procfile_name_max = 260;
// One more than SQLI_TEXT_MAX, so a file of exactly 65536 bytes passes the size test and is then
// judged by the length of the text that would be sent.
constexpr int64_t procfile_size_max = 65536;

void rq_record(int32_t code, sqlitcb *s) { sqli_seterr_code(code, s); }

void put_code(int32_t code, sqlitcb *s)
{
    if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr)
        sqli_putshort(code, io);
}

// A conversion buffer owned for the length of one writer.
struct conv_buffer {
    // Starts without memory; the conversion grows it. Pointers handed out by outgoing may lead
    // into it, so the conv_buffer must outlive their use. Copying is deleted because two owners
    // would free the same data.
    lvx_growbuf buf{0, nullptr};
    conv_buffer() = default;
    conv_buffer(const conv_buffer &) = delete;
    conv_buffer &operator=(const conv_buffer &) = delete;
    ~conv_buffer() { crtv_free_if(buf.data); }
};

// The bytes that leave the client for a text of n bytes: *out and *outlen, which point
// into the thread's scratch buffer, into conv, or at the text itself.  0, or the error
// recorded: -406, or the locale error of a text that does not convert.
int32_t outgoing(const char *text, size_t n, bool translate, conv_buffer &conv, const char **out,
                 size_t *outlen, sqlitcb *s)
{
    *out = text;
    *outlen = n;
    // Nothing to convert: the outputs already describe the empty text.
    if (n == 0)
        return 0;
    const sqli_xlat *x = sqli_xlat_get();
    // With the byte translation on, the code set conversion is never tried, even for a text that
    // is not to be translated; such a text leaves unchanged.
    if (x->on != 0) {
        if (!translate || x->out == nullptr)
            return 0;
        // The length is tested first, so no scratch space is reserved for a text whose size would
        // not fit the translator's int32_t argument.
        if (n > static_cast<size_t>(INT32_MAX) || sqli_scratch_reserve(n, s) != 0) {
            if (n > static_cast<size_t>(INT32_MAX))
                rq_record(E_TOOLONG, s);
            return n > static_cast<size_t>(INT32_MAX) ? E_TOOLONG : E_NOMEM;
        }
        // Translation maps the text byte for byte as far as the length goes: *outlen stays n. The
        // result lies in the thread's one scratch buffer, so the next translated text may
        // overwrite it; the caller appends it before calling again.
        x->out(text, s->scratch, static_cast<int32_t>(n));
        *out = s->scratch;
        return 0;
    }
    zq_cv_handle *cv = sqli_conv_to_db();
    if (cv == nullptr)
        return 0;
    if (n > static_cast<size_t>(INT32_MAX)) {
        rq_record(E_TOOLONG, s);
        return E_TOOLONG;
    }
    const int32_t len = static_cast<int32_t>(n);
    const int32_t got = lvx_conv_tobuf(cv, text, &len, &conv.buf);
    if (got < 0) {
        // The locale error is kept in the thread block behind s; without that block the failure is
        // reported as -406.
        const int32_t err = s->back != nullptr ? get_lvxerrno_tcb(s->back) : E_NOMEM;
        rq_record(err, s);
        return err;
    }
    // A converted length of 0 sends the text as it stands.
    if (got > 0) {
        *out = conv.buf.data;
        *outlen = static_cast<size_t>(got);
    }
    return 0;
}

// A name or text as a string, through paths 2 and 3 (or all three with translate).
int32_t put_text_string(const char *text, size_t n, bool translate, sqlitcb *s)
{
    // Returns -1 with no error recorded when there is no connection. The string is put only after
    // conversion and the length test, so a failing text adds nothing to the buffer.
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    conv_buffer conv;
    const char *p = nullptr;
    size_t len = 0;
    if (int32_t rc = outgoing(text, n, translate, conv, &p, &len, s); rc != 0)
        return rc;
    // Tested on the converted length, which can differ from n and is the one that goes into the
    // 2-byte field.
    if (len > static_cast<size_t>(SQLI_TEXT_MAX)) {
        rq_record(E_TOOLONG, s);
        return E_TOOLONG;
    }
    sqli_putstring(p, len, io);
    return 0;
}

// The length of text without its trailing blanks.
size_t unblanked_length(const char *text)
{
    // Only the blank character is cut, not tabs or line ends: "ab  " gives 2, and a text of blanks
    // alone gives 0.
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return n;
}

// The '?' characters of a text, stepping over each character whole in the client locale;
// -1 for a byte sequence the locale cannot step over.
int64_t count_markers(const unsigned char *p, size_t n)
{
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    int64_t count = 0;
    size_t at = 0;
    while (at < n) {
        // A byte below 0x80 at a character boundary is a whole character. Trail bytes never get
        // here, because the step below passes them with their lead byte: in a two-byte character
        // 0x81 0x3F, the 0x3F is not counted as '?'. Without a locale each byte stands for itself.
        if (p[at] < 0x80 || loc == nullptr) {
            count += p[at] == '?' ? 1 : 0;
            ++at;
            continue;
        }
        const size_t left = n - at;
        const int32_t step = zq_full_mblen(loc, p + at, left > INT32_MAX ? INT32_MAX
                                                                           : static_cast<int32_t>(left));
        // A step of 0 must end the count as well, or the loop would stay at the same byte for
        // ever.
        if (step <= 0)
            return -1;
        at += static_cast<size_t>(step);
    }
    return count;
}

// An open file descriptor closed on every way out unless released.
struct proc_file {
    // -1 means that no file is held, and the destructor then closes nothing.
    int fd = -1;
    proc_file() = default;
    proc_file(const proc_file &) = delete;
    proc_file &operator=(const proc_file &) = delete;
    ~proc_file()
    {
        if (fd >= 0)
            vlmOS_close(fd);
    }
};

} // namespace

void _sqs_scroll(sqlitcb *s) { put_code(SQ_SCROLL, s); }
void _sqs_hold(sqlitcb *s) { put_code(SQ_HOLD, s); }
void _sqs_autofree(sqlitcb *s) { put_code(SQ_AUTOFREE, s); }
void _sqs_open(sqlitcb *s) { put_code(SQ_OPEN, s); }
void _sqs_reoptopen(sqlitcb *s) { put_code(SQ_REOPTOPEN, s); }
void _sqs_ndescribe(sqlitcb *s) { put_code(SQ_NDESCRIBE, s); }
void _sqs_ndesc_id(sqlitcb *s) { put_code(SQ_NDESC_ID, s); }
void _sqs_wantdone(sqlitcb *s) { put_code(SQ_WANTDONE, s); }
void _sqs_dblist(sqlitcb *s) { put_code(SQ_DBLIST, s); }
void _sqs_execute(sqlitcb *s) { put_code(SQ_EXECUTE, s); }
void _sqs_release(sqlitcb *s) { put_code(SQ_RELEASE, s); }
void _sqs_exselect(sqlitcb *s) { put_code(SQ_EXSELECT, s); }
void _sqs_dbclose(sqlitcb *s) { put_code(SQ_DBCLOSE, s); }
void _sqs_close(sqlitcb *s) { put_code(SQ_CLOSE, s); }
void _sqs_begin(sqlitcb *s) { put_code(SQ_BEGIN, s); }
void _sqs_begin_norepl(sqlitcb *s) { put_code(SQ_BEGIN_NOREPL, s); }
void _sqs_cmmtwork(sqlitcb *s) { put_code(SQ_CMMTWORK, s); }
void _sqs_exproc(sqlitcb *s) { put_code(SQ_EXPROC, s); }

void _sqs_curname(const _vlm_cursor *cursor, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    // A null block is treated like a null name: both give an empty string, so the message keeps
    // its form.
    const char *name = cursor != nullptr && cursor->_SQCname != nullptr ? cursor->_SQCname : "";
    const size_t n = std::strlen(name);
    sqli_putshort(SQ_CURNAME, io);
    // A name that does not convert goes as it stands.
    zq_cv_handle *cv = sqli_xlat_get()->on == 0 ? sqli_conv_to_db() : nullptr;
    if (cv != nullptr && n > 0) {
        // 128 bytes of name and a terminator. The zero fill lets the length be measured when the
        // conversion returns 0.
        char converted[129] = {};
        // Only the first 128 bytes are offered for conversion; the unconverted path below allows
        // up to SQLI_TEXT_MAX.
        const int32_t len = static_cast<int32_t>(n > 128 ? 128 : n);
        const int32_t got = lvx_conv_into(cv, name, &len, converted, 128, nullptr);
        if (got >= 0) {
            const size_t m = got > 0 ? static_cast<size_t>(got) : strnlen(converted, 128);
            sqli_putstring(converted, m, io);
            return;
        }
    }
    sqli_putstring(name, n > SQLI_TEXT_MAX ? SQLI_TEXT_MAX : n, io);
}

int32_t _sqs_command(const char *const *pieces, int32_t nparams, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    // True when no code set conversion applies. The pieces then need not be stored: the second
    // pass translates them one at a time, and since translation keeps the length, the total
    // measured here still holds.
    const bool plain = sqli_xlat_get()->on != 0 || sqli_conv_to_db() == nullptr;
    // Every piece is measured (and converted) before the first byte is written, so that a
    // piece that fails leaves the send buffer as it was.
    std::vector<std::string> converted;
    size_t total = 0;
    try {
        for (const char *const *p = pieces; p != nullptr && *p != nullptr; ++p) {
            size_t n = std::strlen(*p);
            if (!plain) {
                conv_buffer conv;
                const char *out = nullptr;
                if (int32_t rc = outgoing(*p, n, false, conv, &out, &n, s); rc != 0)
                    return rc;
                // Copied, because conv is freed at the end of each round while the bytes are
                // needed in the second pass.
                converted.emplace_back(out, n);
            }
            if (n > static_cast<size_t>(SQLI_TEXT_MAX)) {
                rq_record(E_TOOLONG, s);
                return E_TOOLONG;
            }
            total += n;
        }
    } catch (const std::bad_alloc &) {
        rq_record(E_NOMEM, s);
        return E_NOMEM;
    }
    // Pieces that fit singly can be too long together: 40000 and 30000 bytes pass the test above,
    // but their sum of 70000 is refused here.
    if (total > static_cast<size_t>(SQLI_TEXT_MAX)) {
        rq_record(E_TOOLONG, s);
        return E_TOOLONG;
    }
    sqli_putshort(SQ_COMMAND, io);
    sqli_putshort(nparams, io);
    // The one length field covers all the pieces, so it must equal the bytes appended below.
    sqli_putushort(static_cast<int32_t>(total), io);
    // k walks converted in step with the list; both passes visit the pieces in the same order.
    size_t k = 0;
    for (const char *const *p = pieces; p != nullptr && *p != nullptr; ++p, ++k) {
        if (!plain) {
            sqli_putrawbytes(converted[k].data(), converted[k].size(), io);
            continue;
        }
        const size_t n = std::strlen(*p);
        conv_buffer conv;
        const char *out = nullptr;
        size_t len = 0;
        if (int32_t rc = outgoing(*p, n, true, conv, &out, &len, s); rc != 0)
            return rc;
        // Appended at once, before the next piece reuses the scratch buffer.
        sqli_putrawbytes(out, len, io);
    }
    // The pieces are put raw and the padding comes once, after the last. Pieces of 3 and 4 bytes
    // make 7, so one pad follows; padding each odd piece would put a foreign byte inside the text.
    if ((total & 1) != 0)
        sqli_putpad(io);
    return 0;
}

int32_t _sqs_prepare(const char *text, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (text == nullptr)
        text = "";
    const size_t n = unblanked_length(text);
    // Counted on the text as the client wrote it, before conversion, because the steps follow the
    // client locale. The SQL is not parsed, so a '?' inside a quoted literal counts too.
    const int64_t markers = count_markers(reinterpret_cast<const unsigned char *>(text), n);
    if (markers < 0) {
        rq_record(E_BADCHAR, s);
        return -1;
    }
    conv_buffer conv;
    const char *out = nullptr;
    size_t len = 0;
    // The caller gets only -1; the reason is in the recorded error.
    if (outgoing(text, n, true, conv, &out, &len, s) != 0)
        return -1;
    if (len > static_cast<size_t>(SQLI_TEXT_MAX)) {
        rq_record(E_TOOLONG, s);
        return -1;
    }
    // All steps that can fail lie behind, so the message is written whole or not at all.
    sqli_putshort(SQ_PREPARE, io);
    // The count field is a short; a text of 65535 bytes holds no more markers than that.
    sqli_putshort(static_cast<int32_t>(markers), io);
    sqli_putstring(out, len, io);
    return 0;
}

int32_t _sqs_dbopen(const char *name, int32_t exclusive, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (name == nullptr)
        name = "";
    const size_t n = std::strlen(name);
    conv_buffer conv;
    const char *out = nullptr;
    size_t len = 0;
    // translate is false: a database name is converted to the database code set or sent as it
    // stands.
    if (int32_t rc = outgoing(name, n, false, conv, &out, &len, s); rc != 0)
        return rc;
    if (len > static_cast<size_t>(SQLI_TEXT_MAX)) {
        rq_record(E_TOOLONG, s);
        return E_TOOLONG;
    }
    sqli_putshort(SQ_DBOPEN, io);
    sqli_putstring(out, len, io);
    sqli_putshort(exclusive, io);
    return 0;
}

void _sqs_rbwork(sqlitcb *s)
{
    if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr) {
        sqli_putshort(SQ_RBWORK, io);
        sqli_putshort(0, io);
    }
}

void _sqs_relcoll(int32_t handle, sqlitcb *s)
{
    if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr) {
        sqli_putshort(SQ_RELCOLL, io);
        sqli_putlong(handle, io);
    }
}

int32_t _sqs_procfile(const char *filename, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    // The limit is tested with trailing blanks included and before the copy, so at most 260 bytes
    // and the terminator go into the 261 bytes of name.
    if (filename == nullptr || std::strlen(filename) > procfile_name_max) {
        rq_record(E_PROCFILE, s);
        return E_PROCFILE;
    }
    char name[procfile_name_max + 1];
    const size_t nlen = unblanked_length(filename);
    std::memcpy(name, filename, nlen);
    name[nlen] = '\0';
    proc_file f;
    // Not left waiting on a pipe: a file is what the statement names.
    f.fd = vlmOS_open(name, O_RDONLY | O_NONBLOCK, 0);
    // The size is the offset of the file's end. A failed open gives -1 too, so one test covers
    // both, and it stops before the second seek, which returns to the start for reading.
    const int32_t size = f.fd >= 0 ? vlmOS_lseek(f.fd, 0, SEEK_END) : -1;
    if (size < 0 || size > procfile_size_max || vlmOS_lseek(f.fd, 0, SEEK_SET) != 0) {
        rq_record(E_PROCFILE, s);
        return E_PROCFILE;
    }
    std::vector<char> bytes;
    try {
        // The extra byte keeps the vector from being empty for an empty file, so data() is a
        // usable pointer; it is not sent.
        bytes.resize(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc &) {
        rq_record(E_NOMEM, s);
        return E_NOMEM;
    }
    // Read to the end (a file that grows meanwhile is cut at the size it had).
    size_t got = 0;
    while (got < static_cast<size_t>(size)) {
        // A read may deliver less than asked, so each one continues at got. A read of 0 means the
        // file has become shorter, and the bytes held so far are the text.
        const int r = vlmOS_read(f.fd, bytes.data() + got, static_cast<unsigned>(size - static_cast<int32_t>(got)));
        if (r < 0) {
            rq_record(E_PROCREAD, s);
            return E_PROCREAD;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    conv_buffer conv;
    const char *out = bytes.data();
    size_t len = got;
    // File contents are never byte-translated: with the translation on, or without a converter,
    // they go out as read.
    if (sqli_xlat_get()->on == 0 && sqli_conv_to_db() != nullptr && got > 0) {
        if (outgoing(bytes.data(), got, false, conv, &out, &len, s) != 0) {
            // The command has not been started at this point, so SQ_FERR goes out in its place.
            // The caller gets -463 whatever error the conversion met.
            sqli_putshort(SQ_FERR, io);
            rq_record(E_PROCREAD, s);
            return E_PROCREAD;
        }
    }
    if (len > static_cast<size_t>(SQLI_TEXT_MAX)) {
        rq_record(E_PROCFILE, s);
        return E_PROCFILE;
    }
    sqli_putshort(SQ_COMMAND, io);
    sqli_putshort(0, io);
    sqli_putstring(out, len, io);
    // Taken out of f before the close, so that the destructor does not close the descriptor a
    // second time and the result of the close can be checked. The command is already in the buffer
    // by then, so on failure SQ_FERR follows it.
    const int fd = f.fd;
    f.fd = -1;
    if (vlmOS_close(fd) != 0) {
        sqli_putshort(SQ_FERR, io);
        rq_record(E_PROCCLOSE, s);
        return E_PROCCLOSE;
    }
    return 0;
}

int32_t _sqs_namelist(const char *const *names, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    // The first failure returns without the closing 0. A null list writes the closing 0 alone.
    for (const char *const *p = names; p != nullptr && *p != nullptr; ++p)
        if (int32_t rc = put_text_string(*p, std::strlen(*p), true, s); rc != 0)
            return rc;
    sqli_putshort(0, io);
    return 0;
}

int32_t _sqs_pupdate(int32_t id, const char *const *names, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    sqli_putshort(SQ_PUPDATE, io);
    sqli_putshort(id, io);
    return _sqs_namelist(names, s);
}

int32_t _sqs_textlist(const char *const *texts, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (texts == nullptr || texts[0] == nullptr) {
        sqli_putshort(0, io);
        return 0;
    }
    std::string joined;
    try {
        // The blank goes between texts only: "a" and "b" give "a b", 3 bytes.
        for (const char *const *p = texts; *p != nullptr; ++p) {
            if (p != texts)
                joined += ' ';
            joined += *p;
            if (joined.size() > static_cast<size_t>(SQLI_TEXT_MAX))
                break;
        }
    } catch (const std::bad_alloc &) {
        rq_record(E_NOMEM, s);
        return E_NOMEM;
    }
    return put_text_string(joined.data(), joined.size(), true, s);
}

extern "C" {

VLM_API void _sqs_id(int32_t id, sqlitcb *s)
{
    if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr) {
        sqli_putshort(SQ_ID, io);
        sqli_putshort(id, io);
    }
}

VLM_API void _sqs_fetch(int32_t bufsize, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    sqli_putshort(SQ_NFETCH, io);
    sqli_putshort(bufsize, io);
    const sqli_connection *c = sqli_cur_conn(s);
    // The message carries no length of its own, so the third short may be sent only to a server
    // that reads it; otherwise the server would be out of step with what follows.
    if (c != nullptr && (c->caps & cap_fetch_array) != 0)
        sqli_putshort(sqli_fetarr_size(), io);
}

// The position goes as a long, the scroll type and buffer size as shorts. Unlike _sqs_fetch, no
// array size is sent.
VLM_API void _sqs_sfetch(int32_t scrolltype, int32_t position, int32_t bufsize, sqlitcb *s)
{
    if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr) {
        sqli_putshort(SQ_SFETCH, io);
        sqli_putshort(scrolltype, io);
        sqli_putlong(position, io);
        sqli_putshort(bufsize, io);
    }
}

// These hand out the variables themselves, so a store through the pointer changes the setting for
// every thread.
VLM_API int16_t *fnOptMsg(void) { return &OptMsg; }
VLM_API int16_t *fnFetBufSize(void) { return &FetBufSize; }
VLM_API int16_t *fnFetArrSize(void) { return &FetArrSize; }

} // extern "C"
