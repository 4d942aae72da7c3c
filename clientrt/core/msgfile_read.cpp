// Reading a message: opening its file, the binary search over the sorted index in blocks
// of eight entries, the text, and the failure texts.  Every length and offset read from a
// file is checked against the file before it is used.  A small file is read whole when it
// is opened and the blocks of its index come from that copy (msg_state::image); the texts
// are read from the file itself, as it is when they are asked for.
#include "core/msgfile.h"

#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "platform/crt.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int seek_set = 0;
constexpr int seek_end = 2;
constexpr size_t template_size = 1024;
constexpr char builtin_unknown[] = "Unknown error message number '%d'\n";
constexpr char builtin_cannot_open[] = "Cannot open file '%s'\n";

struct failure_text {
    int32_t code;
    const char *text;
};

constexpr int32_t MSG_NO_LOCALE = -23101;

constexpr failure_text locale_failures[] = {
    {-1211, "Out of memory."},
    {-1212, "Date conversion format must contain a month, day, and year component."},
    {-23101, "Unable to load locale categories."},
    {-23102, "Memory allocation failed during locale processing."},
    {-23104, "Error opening required code-set conversion object file."},
    {-23108, "An error occurred during locale structure creation."},
    {-23110, "An error occurred during environment variable processing."},
    {-23111, "Internal error.  Illegal argument for locale initialization."},
    {-23115, "Code sets of the locale categories are not the same."},
};

// Copies a text into buf, cut to size - 1 and terminated; nothing when size < 1.
void put_text(char *buf, int32_t size, const char *text)
{
    if (buf == nullptr || size < 1)
        return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// The decimal text of a number (out: at least 12 bytes).
void decimal_text(int32_t number, char *out)
{
    char digits[12];
    int n = 0;
    int64_t v = number < 0 ? -static_cast<int64_t>(number) : number;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int at = 0;
    if (number < 0)
        out[at++] = '-';
    while (n > 0)
        out[at++] = digits[--n];
    out[at] = '\0';
}

// Reads n bytes at offset; the count read (short at the end of the file or on an error).
int32_t read_at(int fd, uint32_t offset, void *buf, int32_t n)
{
    if (offset > INT32_MAX || crtv_lseek(fd, static_cast<int32_t>(offset), seek_set) !=
                                  static_cast<int32_t>(offset))
        return 0;
    auto *p = static_cast<char *>(buf);
    int32_t got = 0;
    while (got < n) {
        int r = crtv_read(fd, p + got, static_cast<unsigned int>(n - got));
        if (r <= 0)
            break;
        got += r;
    }
    return got;
}

// Reads n bytes at offset of the open file fd, from its whole copy when it has been read
// so; the count read, as read_at gives it.
int32_t read_open_fd(int fd, const msg_state *st, uint32_t offset, void *buf, int32_t n)
{
    if (st->image_size == 0)
        return read_at(fd, offset, buf, n);
    const auto size = static_cast<uint32_t>(st->image_size);
    if (n <= 0 || offset >= size)
        return 0;
    const uint32_t got = size - offset < static_cast<uint32_t>(n) ? size - offset
                                                                    : static_cast<uint32_t>(n);
    std::memcpy(buf, st->image + offset, got);
    return static_cast<int32_t>(got);
}

int32_t read_open(const gentcb *g, const msg_state *st, uint32_t offset, void *buf, int32_t n)
{
    return read_open_fd(g->msg_fd, st, offset, buf, n);
}

// Opens the file of a lookup and reads its header into the state.
int32_t open_file(gentcb *g, msg_state *st, const char *name, const char *locale,
                  bool explicit_path)
{
    msg_forget_file(g, st);
    char found[MSG_PATH_SIZE];
    const char *path = name;
    if (!explicit_path) {
        if (int32_t rc = msg_search(st, name, locale, found); rc != 0)
            return rc;
        path = found;
    }
    if (path[0] == '\0')
        return MSG_ENOOPEN;
    int fd = crtv_open(path, PLAT_O_RDONLY | PLAT_O_BINARY, 0);
    if (fd < 0)
        return MSG_ENOOPEN;
    constexpr auto head_size = static_cast<int32_t>(MSGF_HEADER_SIZE);
    unsigned char head[MSGF_HEADER_SIZE];
    int32_t size = crtv_lseek(fd, 0, seek_end);
    // A small file is read whole; its header then comes from the copy.
    if (size >= head_size && static_cast<size_t>(size) <= sizeof st->image &&
        read_at(fd, 0, st->image, size) == size)
        st->image_size = size;
    if (size < head_size || read_open_fd(fd, st, 0, head, head_size) != head_size) {
        st->image_size = 0;
        crtv_close(fd);
        return MSG_EMAGIC;
    }
    const uint32_t magic = msgf_get(head, 2);
    if (magic != MSGF_MAGIC_SHORT && magic != MSGF_MAGIC_LONG) {
        st->image_size = 0;
        crtv_close(fd);
        return MSG_EMAGIC;
    }
    g->msg_fd = fd;
    st->long_entries = magic == MSGF_MAGIC_LONG;
    st->entry_size = static_cast<int32_t>(st->long_entries ? MSGF_LONG_ENTRY : MSGF_SHORT_ENTRY);
    st->count = static_cast<int32_t>(msgf_get(head + 2, 2));
    st->file_size = size;
    st->cache_count = 0;
    std::strcpy(g->msg_curfile, name);
    std::strcpy(st->path, path);
    return 0;
}

// Reads the block of up to eight entries starting at entry `first` into the cache, clipped
// at the end of the index.  The number of entries, or MSG_ESHORT when the file holds fewer
// whole entries.
int32_t read_block(gentcb *g, msg_state *st, int32_t first)
{
    int32_t n = st->count - first < MSG_CACHE_ENTRIES ? st->count - first : MSG_CACHE_ENTRIES;
    const uint32_t at = MSGF_HEADER_SIZE + static_cast<uint32_t>(first * st->entry_size);
    int32_t got = read_open(g, st, at, g->msg_buf80, n * st->entry_size);
    st->cache_count = 0;
    if (got / st->entry_size < n)
        return MSG_ESHORT;
    st->cache_first = first;
    st->cache_count = n;
    return n;
}

msgf_entry cached(const gentcb *g, const msg_state *st, int32_t i)
{
    return msgf_decode(reinterpret_cast<const unsigned char *>(g->msg_buf80) + i * st->entry_size,
                       st->long_entries);
}

bool scan_cache(const gentcb *g, const msg_state *st, int32_t number, msgf_entry &out)
{
    for (int32_t i = 0; i < st->cache_count; ++i) {
        msgf_entry e = cached(g, st, i);
        if (e.number == number) {
            out = e;
            return true;
        }
    }
    return false;
}

bool free_fd_wanted()
{
    const char *v = vlm_getenv("VLM_FREE_FD");
    return v != nullptr;
}

// Looks the number up and reads its text into buf.
int32_t lookup_and_read(gentcb *g, msg_state *st, int32_t number, char *buf, int32_t size,
                        int32_t *len, const char *locale)
{
    uint16_t length = 0;
    uint32_t offset = 0;
    if (int32_t rc = msg_lookup(g, st, number, locale, &length, &offset); rc != 0)
        return rc;
    int32_t want = size < 1 ? 0 : (length < size ? length : size - 1);
    if (want > 0 && read_at(g->msg_fd, offset, buf, want) != want) {
        msg_forget_file(g, st);
        return MSG_ESHORT;
    }
    if (size >= 1)
        buf[want] = '\0';
    if (len != nullptr)
        *len = length;
    if (free_fd_wanted() && g->msg_fd != -1) {
        crtv_close(g->msg_fd);
        g->msg_fd = -1;
    }
    return length < size ? 0 : MSG_ETOOSMALL;
}

bool is_retry_locale(const char *v)
{
    return v != nullptr && std::strcmp(v, MSG_RETRY_LOCALE) == 0;
}

// The text of a failure, from the message file or built in.
void failure_text(alltcb *root, int32_t rc, int32_t number, const char *fname, char *buf,
                  int32_t size)
{
    const bool cannot_open = rc == MSG_ENOOPEN;
    char tmpl[template_size];
    int32_t tlen = 0;
    if (msg_read_tcb(root, cannot_open ? MSG_CANNOT_OPEN : MSG_UNKNOWN_NUMBER, tmpl,
                     sizeof tmpl, &tlen, nullptr) != 0)
        std::strcpy(tmpl, cannot_open ? builtin_cannot_open : builtin_unknown);
    char value[MSG_OVERRIDE_SIZE];
    if (cannot_open)
        put_text(value, sizeof value, fname != nullptr ? fname : "");
    else
        decimal_text(number, value);
    if (buf != nullptr && size >= 1)
        msg_substitute(tmpl, cannot_open ? "%s" : "%d", value, buf, static_cast<size_t>(size));
}

} // namespace

msg_state *msg_state_of(gentcb *g)
{
    if (g == nullptr)
        return nullptr;
    if (g->msg_curfile == nullptr) {
        g->msg_curfile = static_cast<char *>(crtv_zalloc(MSG_OVERRIDE_SIZE));
        if (g->msg_curfile == nullptr)
            return nullptr;
    }
    if (g->msg_buf80 == nullptr) {
        g->msg_buf80 = static_cast<char *>(crtv_zalloc(MSG_CACHE_SIZE));
        if (g->msg_buf80 == nullptr)
            return nullptr;
    }
    if (g->msg_index == nullptr)
        g->msg_index = crtv_zalloc(sizeof(msg_state));
    return static_cast<msg_state *>(g->msg_index);
}

void msg_forget_file(gentcb *g, msg_state *st)
{
    if (g->msg_fd != -1) {
        crtv_close(g->msg_fd);
        g->msg_fd = -1;
    }
    if (g->msg_curfile != nullptr)
        g->msg_curfile[0] = '\0';
    st->cache_count = 0;
    st->count = 0;
    st->image_size = 0;
    st->path[0] = '\0';
}

int32_t msg_lookup(gentcb *g, msg_state *st, int32_t number, const char *locale,
                   uint16_t *length, uint32_t *offset)
{
    const bool explicit_path = g->msg_override != nullptr && g->msg_override[0] != '\0';
    const char *name = explicit_path ? g->msg_override : msg_range_file(number, nullptr);
    msgf_entry hit{};
    bool found = false;
    if (g->msg_fd == -1 || std::strcmp(g->msg_curfile, name) != 0) {
        if (int32_t rc = open_file(g, st, name, locale, explicit_path); rc != 0)
            return rc;
    } else {
        found = scan_cache(g, st, number, hit);
    }
    int32_t low = 0;
    int32_t high = st->count - 1;
    while (!found && high >= low) {
        const int32_t middle = (low + high) / 2;
        const int32_t n = read_block(g, st, middle);
        if (n < 0)
            return n;
        if (number < cached(g, st, 0).number) {
            high = middle - 1;
            continue;
        }
        found = scan_cache(g, st, number, hit);
        low = middle + n;
    }
    if (!found)
        return MSG_ENOTFOUND;
    if (static_cast<uint64_t>(hit.offset) + hit.length > static_cast<uint64_t>(st->file_size))
        return MSG_ESHORT;
    *length = hit.length;
    *offset = hit.offset;
    return 0;
}

int32_t msg_read_tcb(alltcb *root, int32_t number, char *buf, int32_t size, int32_t *len,
                     const char *locale)
{
    if (len != nullptr)
        *len = 0;
    if (buf == nullptr)
        size = 0;
    gentcb *g = root != nullptr ? root->gen : nullptr;
    if (g == nullptr)
        return MSG_ENOTCB;
    if (int32_t rc = lvx_init_tcb(root); rc != 0) {
        if (rc == MSG_NO_LOCALE) {
            // Without the locale files no message file is read either: this text says
            // where they were looked for and which setting moves that place.
            const char *v = vlm_getenv("VELMORTADIR");
            const bool unset = v == nullptr || v[0] == '\0';
            char text[template_size];
            std::snprintf(text, sizeof text,
                          "%s  None were found under %s/lvx: VELMORTADIR%s names the kit's "
                          "installation folder.",
                          msg_locale_failure_text(rc),
                          unset ? MSG_DEFAULT_BASE : v, unset ? ", not set," : "");
            put_text(buf, size, text);
        } else if (const char *text = msg_locale_failure_text(rc)) {
            put_text(buf, size, text);
        }
        return rc;
    }
    msg_state *st = msg_state_of(g);
    if (st == nullptr)
        return MSG_ENOTCB;

    int32_t rc = lookup_and_read(g, st, number, buf, size, len, locale);
    if (rc == 0 || rc == MSG_ETOOSMALL)
        return rc;
    if (!is_retry_locale(locale) && !is_retry_locale(vlm_getenv("DBLANG"))) {
        msg_forget_file(g, st);
        rc = lookup_and_read(g, st, number, buf, size, len, MSG_RETRY_LOCALE);
        msg_forget_file(g, st);
        st->mmsg_valid = false;
        if (rc == 0 || rc == MSG_ETOOSMALL)
            return rc;
    }
    // The failure texts are messages themselves; their own failure ends here.
    if ((rc == MSG_ENOOPEN && number == MSG_CANNOT_OPEN) ||
        (rc != MSG_ENOOPEN && number == MSG_UNKNOWN_NUMBER)) {
        put_text(buf, size, "");
        return -1;
    }
    const bool explicit_path = g->msg_override != nullptr && g->msg_override[0] != '\0';
    char fname[MSG_OVERRIDE_SIZE];
    std::strcpy(fname, explicit_path ? g->msg_override : msg_range_file(number, nullptr));
    failure_text(root, rc, number, fname, buf, size);
    return rc;
}

const char *msg_locale_failure_text(int32_t code)
{
    for (const auto &f : locale_failures)
        if (f.code == code)
            return f.text;
    return nullptr;
}

void msg_substitute(const char *tmpl, const char *placeholder, const char *value, char *out,
                    size_t size)
{
    if (out == nullptr || size == 0)
        return;
    size_t at = 0;
    auto put = [&](const char *s, size_t n) {
        size_t room = size - 1 - at;
        if (n > room)
            n = room;
        std::memcpy(out + at, s, n);
        at += n;
    };
    const char *hole = std::strstr(tmpl, placeholder);
    if (hole == nullptr) {
        put(tmpl, std::strlen(tmpl));
    } else {
        put(tmpl, static_cast<size_t>(hole - tmpl));
        put(value, std::strlen(value));
        const char *rest = hole + std::strlen(placeholder);
        put(rest, std::strlen(rest));
    }
    out[at] = '\0';
}
