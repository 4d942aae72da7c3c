// The server's test triggers: SQ_REASSOC for a database that lives elsewhere, and the
// SQ_FILE exchanges of the client-file statement.
#include "sql_triggers.h"

#include "genlib/int8_service.h"
#include "sqlrt/wire/sqli_codec.h"

#include <cctype>

namespace vs {

namespace {

// The sub-code that follows SQ_FILE in each request and picks what the client does. The values go
// out on the wire, so they cannot be renumbered here alone.
enum : int32_t { sub_open = 0, sub_close = 1, sub_read = 2, sub_write = 3 };
// Open modes: read only; write only, created when missing, truncated.
constexpr int32_t mode_read = 0x10;
constexpr int32_t mode_write_new = 0x20 | 0x4;
// The permission bits asked for a file the client creates.
constexpr int32_t created_mode = 0600;
// Option kind and flags of the connection a client is sent to.
constexpr int32_t reassoc_kind = 2;
constexpr int32_t reassoc_flags = 0x3;
// The chunks asked for and sent, and the most bytes one copy takes.
constexpr int32_t chunk_bytes = 4096;
// 16777216 bytes. read_file holds the client's announced count against this before it stores
// anything, because a whole file is kept in memory.
constexpr int64_t copy_max = 16 << 20;
constexpr size_t name_max = 128;

bool plain_word(std::string_view w)
{
    if (w.empty() || w.size() > name_max)
        return false;
    // The loop takes each byte as unsigned char because std::isalnum is undefined for negative
    // values, which a plain char above 0x7F can give.
    for (unsigned char c : w)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// Only a is folded to upper case, so b must be given in upper case: "Copy" matches "COPY", while
// "COP" runs out first and fails the length test at the end.
bool same_word(std::string_view a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return i == a.size() && b[i] == '\0';
}

// The width must follow l.large, or the client would read the fields after it from the wrong
// place. The short form keeps only the low 32 bits of pos.
void put_position(file_link &l, int64_t pos)
{
    if (!l.large) {
        l.out.long32(static_cast<int32_t>(pos));
        return;
    }
    vlm_int8_t v{};
    vlm_int8cvint64(pos, &v);
    unsigned char b[SQLI_INT8_SIZE];
    sqli_enc_int8(&v, b);
    l.out.raw(std::string_view(reinterpret_cast<const char *>(b), sizeof b));
}

// The rest of an SQ_ERR answer after its code: the number, three zeros, then SQ_EOT.
file_outcome read_error(file_link &l, int32_t *client_error)
{
    int32_t e, end;
    // *client_error is set only after the whole answer, SQ_EOT included, has been read. The reader
    // then stands at the start of the next answer, so a close can still follow an error.
    if (!l.in.short16(&e) || !l.in.skip(6) || !l.in.short16(&end) || end != SQ_EOT)
        return file_outcome::broken;
    *client_error = e;
    return file_outcome::client_error;
}

// An answer of nothing but SQ_EOT, or SQ_ERR.
file_outcome read_status(file_link &l, int32_t *client_error)
{
    int32_t code;
    if (!l.in.short16(&code))
        return file_outcome::broken;
    if (code == SQ_EOT)
        return file_outcome::done;
    return code == SQ_ERR ? read_error(l, client_error) : file_outcome::broken;
}

// Permission bits go out only with a mode that may create the file; a read sends 0 in their place.
// Nothing may be sent after this until the status answer has been read.
file_outcome open_file(file_link &l, const std::string &path, int32_t mode, int32_t *client_error)
{
    l.out.code(SQ_FILE);
    l.out.short16(sub_open);
    l.out.counted(path);
    l.out.long32(mode == mode_read ? 0 : created_mode);
    l.out.long32(mode);
    put_position(l, 0);
    l.out.code(SQ_EOT);
    if (!l.send())
        return file_outcome::broken;
    return read_status(l, client_error);
}

// The answer is a total count, then chunks that each have their own SQ_FILE_READ and length, up to
// SQ_EOT. A 5000-byte file may come as 4096 and 904 bytes. *data must be empty on entry, since its
// size is what is measured against the count.
file_outcome read_file(file_link &l, std::string *data, int32_t *client_error)
{
    l.out.code(SQ_FILE);
    l.out.short16(sub_read);
    if (l.large)
        l.out.long32(chunk_bytes);
    else
        l.out.short16(chunk_bytes);
    l.out.long32(-1);
    l.out.code(SQ_EOT);
    if (!l.send())
        return file_outcome::broken;
    int32_t code, count;
    if (!l.in.short16(&code))
        return file_outcome::broken;
    if (code == SQ_ERR)
        return read_error(l, client_error);
    if (code != SQ_FILE_READ || !l.in.long32(&count) || count < 0 || count > copy_max)
        return file_outcome::broken;
    for (;;) {
        if (!l.in.short16(&code))
            return file_outcome::broken;
        if (code == SQ_EOT)
            return file_outcome::done;
        if (code == SQ_ERR)
            return read_error(l, client_error);
        int32_t len;
        // The short form reads its length unsigned, so 40000 does not turn negative. A negative
        // 32-bit length is refused before the cast to size_t would make it huge, and the sum is
        // checked before the buffer grows.
        if (code != SQ_FILE_READ || !(l.large ? l.in.long32(&len) : l.in.ushort16(&len)) || len < 0 ||
            data->size() + static_cast<size_t>(len) > static_cast<size_t>(count))
            return file_outcome::broken;
        const size_t at = data->size();
        data->resize(at + static_cast<size_t>(len));
        // A chunk of odd length is followed by one fill byte: for len 5, five bytes are taken and
        // one skipped. Without the skip the next code would be read one byte off.
        if (!l.in.take(reinterpret_cast<unsigned char *>(data->data() + at), static_cast<size_t>(len)) ||
            !l.in.skip(static_cast<size_t>(len & 1)))
            return file_outcome::broken;
    }
}

// All chunks go into the reply buffer and leave with one send: 5000 bytes make slices of 4096 and
// 904. Empty data makes no chunk, only the sub-code and SQ_EOT.
file_outcome write_file(file_link &l, const std::string &data, int32_t *client_error)
{
    l.out.code(SQ_FILE);
    l.out.short16(sub_write);
    for (size_t at = 0; at < data.size(); at += chunk_bytes) {
        const std::string_view slice = std::string_view(data).substr(at, chunk_bytes);
        l.out.code(SQ_FILE_WRITE);
        if (l.large)
            l.out.long32(static_cast<int32_t>(slice.size()));
        else
            l.out.short16(static_cast<int32_t>(slice.size()));
        l.out.padded(slice);
    }
    l.out.code(SQ_EOT);
    if (!l.send())
        return file_outcome::broken;
    int32_t code;
    if (!l.in.short16(&code))
        return file_outcome::broken;
    if (code == SQ_ERR)
        return read_error(l, client_error);
    // The number after the code is passed over by its width, which depends on l.large, so that the
    // next read lands on SQ_EOT.
    if (code != SQ_FILE_WRITE || !l.in.skip(l.large ? SQLI_INT8_SIZE : 4) || !l.in.short16(&code) ||
        code != SQ_EOT)
        return file_outcome::broken;
    return file_outcome::done;
}

file_outcome close_file(file_link &l, int32_t *client_error)
{
    l.out.code(SQ_FILE);
    l.out.short16(sub_close);
    l.out.code(SQ_EOT);
    if (!l.send())
        return file_outcome::broken;
    return read_status(l, client_error);
}

} // namespace

// Only appends to out: the caller adds whatever ends the reply and sends it.
void put_reassoc(wire_out &out, const std::string &server, const std::string &database)
{
    out.code(SQ_REASSOC);
    out.counted(server);
    out.counted(database);
    out.short16(reassoc_kind);
    out.long32(reassoc_flags);
    out.counted("");
    out.counted("");
}

bool moved_database(const dispatch_config &cfg, std::string_view text, bool is_name,
                    std::string *database, std::string *server)
{
    std::string_view name = text;
    if (!is_name) {
        // The word after DATABASE.
        size_t at = 0;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        // Steps over the eight letters of DATABASE without comparing them, so the caller must pass
        // a statement that starts with that word. For a bare "DATABASE" at becomes 8, the text's
        // end, and name stays empty.
        at += 8;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ';')
            ++end;
        name = at < text.size() ? text.substr(at, end - at) : std::string_view();
    }
    // Names are compared exactly, case included, and the first match wins. An empty name matches
    // nothing, even an empty entry.
    for (const auto &[db, srv] : cfg.moved)
        if (!name.empty() && db == name) {
            *database = db;
            *server = srv;
            return true;
        }
    return false;
}

bool client_file_statement(std::string_view text, std::string *src, std::string *dst)
{
    std::string_view words[6];
    size_t n = 0, at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == text.size())
            break;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        // A seventh word refuses the statement before it could be stored past the end of words.
        if (n == 6)
            return false;
        words[n++] = text.substr(at, end - at);
        at = end;
    }
    // A semicolon stuck to the last name, as in "b.txt;", fails plain_word, so the statement does
    // not match. *src and *dst are written only on a full match.
    if (n != 6 || !same_word(words[0], "COPY") || !same_word(words[1], "CLIENT") ||
        !same_word(words[2], "FILE") || !same_word(words[4], "TO") || !plain_word(words[3]) ||
        !plain_word(words[5]))
        return false;
    *src = std::string(words[3]);
    *dst = std::string(words[5]);
    return true;
}

bool client_file_path(const std::string &dir, const std::string &name, std::string *path)
{
    // plain_word lets dots through, so ".." is looked for separately; this also refuses a harmless
    // "a..b". An empty dir refuses every name.
    if (dir.empty() || !plain_word(name) || name.find("..") != std::string::npos)
        return false;
    *path = dir + "/" + name;
    return true;
}

namespace {

// The close after an exchange that did not break: a failing close fails an exchange done.
file_outcome closed_after(file_link &l, file_outcome r, int32_t *client_error)
{
    // After a broken exchange the place in the stream is unknown, so no further request is sent.
    if (r == file_outcome::broken)
        return r;
    int32_t close_error = 0;
    const file_outcome c = close_file(l, &close_error);
    if (c == file_outcome::broken)
        return c;
    // The close's error number is kept apart in close_error so that it cannot replace the number
    // of an earlier, more telling failure.
    if (r == file_outcome::done && c == file_outcome::client_error) {
        *client_error = close_error;
        return c;
    }
    return r;
}

} // namespace

// The name is sent as given; a caller that must stay inside a folder builds it with
// client_file_path first. The close is sent even when the open was answered with an error.
file_outcome read_client_file(file_link &l, const std::string &name, std::string *data, int32_t *client_error)
{
    file_outcome r = open_file(l, name, mode_read, client_error);
    if (r == file_outcome::done)
        r = read_file(l, data, client_error);
    return closed_after(l, r, client_error);
}

file_outcome write_client_file(file_link &l, const std::string &name, const std::string &data,
                               int32_t *client_error)
{
    file_outcome r = open_file(l, name, mode_write_new, client_error);
    if (r == file_outcome::done)
        r = write_file(l, data, client_error);
    return closed_after(l, r, client_error);
}

file_outcome copy_client_file(file_link &l, const std::string &dir, const std::string &src,
                              const std::string &dst, int64_t *bytes, int32_t *client_error)
{
    std::string from, to;
    // Both names are checked before the first request, so a refused dst leaves the client
    // untouched. The result is then broken, with *bytes not set.
    if (!client_file_path(dir, src, &from) || !client_file_path(dir, dst, &to))
        return file_outcome::broken;
    std::string data;
    file_outcome r = open_file(l, from, mode_read, client_error);
    if (r == file_outcome::done)
        r = read_file(l, &data, client_error);
    // The open of the copy closes the file read on the client's side.
    if (r == file_outcome::done)
        r = open_file(l, to, mode_write_new, client_error);
    if (r == file_outcome::done)
        r = write_file(l, data, client_error);
    // One close serves whichever step the chain stopped at. When it does not break, *bytes gets
    // the count read, even if the write failed, so the outcome must be checked before *bytes is
    // used.
    if (r != file_outcome::broken) {
        int32_t close_error = 0;
        const file_outcome c = close_file(l, &close_error);
        if (c == file_outcome::broken)
            return c;
        if (r == file_outcome::done && c == file_outcome::client_error) {
            *client_error = close_error;
            r = c;
        }
    }
    *bytes = static_cast<int64_t>(data.size());
    return r;
}

} // namespace vs
