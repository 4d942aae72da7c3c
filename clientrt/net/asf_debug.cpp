// The debug dump of the association layer: the parse of VELMORTAASFDBG, the dump header and
// the record writer.  Write errors on the dump stream are ignored: the dump never changes
// what the layer does.
#include "net/asf_debug.h"

#include <cstdio>
#include <cstring>

#include "core/cfg_getenv.h"
#include "net/asf_assoc.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "platform/inherit.h"

namespace {

// One of these hangs off the debug member of the process block, and every routine of the dump
// reads it there. asf_dbg_init allocates and fills it, asf_dbg_record tests cats before writing,
// and asf_dbg_term frees it. The own flag is set just when out came from the parse, so the
// standard error stream is never closed here.
struct dbg_settings {
    uint32_t cats;
    uint32_t opts;
    FILE *out;      // null: the standard error stream
    int32_t own;    // out is the dump file
};

void system_clock(std::tm *out)
{
    std::time_t now = std::time(nullptr);
    localtime_r(&now, out);
}

// Read through the pointer by time_line, so one replacement changes both the creation line of the
// dump file and the time line of each record.
asf_dbg_clock_fn dump_clock = system_clock;

FILE *err_stream() { return crtv_stdstreams(2); }

// Null both without a process block and before asf_dbg_init has stored its settings; callers that
// must tell the two apart test the process block themselves.
dbg_settings *settings()
{
    asf_global *g = asf_global_get();
    return g != nullptr ? static_cast<dbg_settings *>(g->debug) : nullptr;
}

// The result can still be null when the process has no standard error stream, so callers check it
// before printing.
FILE *out_of(const dbg_settings *s) { return s->out != nullptr ? s->out : err_stream(); }

// The 24-character local time with its newline.
void time_line(FILE *f)
{
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    dump_clock(&t);
    // An out-of-range weekday or month from a replaced clock falls back to index 0, which keeps
    // both table reads inside their arrays.
    const int wd = t.tm_wday >= 0 && t.tm_wday < 7 ? t.tm_wday : 0;
    const int mo = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    // The day is padded to three places and so supplies its own separating blank: day 5 of month 0
    // in year 124, a Friday, at 9:07:03 prints "Fri Jan  5 09:07:03 2024".
    std::fprintf(f, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[wd], months[mo], t.tm_mday,
                 t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
}

// Gives pointers the type that the 0x%-8lx formats expect.
unsigned long addr(const void *p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

void hex_lines(FILE *f, const char *data, int32_t n)
{
    if (data == nullptr) {
        std::fputs("(null)\n\n", f);
        std::fflush(f);
        return;
    }
    // Sixteen bytes go on a line. A count of zero prints no bytes, just the closing newline, and a
    // count of exactly 16 ends with an empty line because both newlines are written.
    for (int32_t i = 0; i < n; ++i) {
        // The cast to unsigned char stops sign extension: a byte of 0xff prints as "ff" and not as
        // "ffffffff". Small values are padded with a blank, so 0x0a prints as " a".
        std::fprintf(f, "  %2x", static_cast<unsigned char>(data[i]));
        if ((i + 1) % 16 == 0)
            std::fputc('\n', f);
    }
    std::fputc('\n', f);
    std::fflush(f);
}

void buffer_body(FILE *f, const rscbufctl *b)
{
    if (b == nullptr) {
        std::fputs("(null)\n", f);
        return;
    }
    // The control fields are printed before any check of them, so a record with inconsistent
    // pointers still shows what it holds.
    std::fprintf(f, "rscbufctl: 0x%-8lx   p: 0x%-8lx    size: %-6d    type: %-4d    next: 0x%-8lx\n",
                 addr(b), addr(b->p), b->size, b->type, addr(b->next));
    std::fprintf(f, "                      buff: 0x%-8lx    lbuff: %-6d    p_offset: %-4d\n",
                 addr(b->buff), b->lbuff, b->p_offset);
    std::fflush(f);
    // Only bytes inside the buffer's own area are read.
    const bool inside = b->buff != nullptr && b->p != nullptr && b->p >= b->buff &&
                        b->size >= 0 && b->p - b->buff <= b->lbuff &&
                        b->size <= b->lbuff - (b->p - b->buff);
    // The bytes between buff and p are the header area and the size bytes from p are the data.
    // With lbuff 100 and p at buff + 20, a size of 80 passes the check above and 81 does not; a
    // failed check makes hex_lines print "(null)" instead of reading memory.
    if (b->p == b->buff) {
        std::fputs("Entire rscbufctl buffer is data.\n", f);
    } else {
        std::fputs("rscbufctl buffer header:\n", f);
        hex_lines(f, inside ? b->buff : nullptr, inside ? static_cast<int32_t>(b->p - b->buff) : 0);
    }
    std::fputs("rscbufctl buffer data:\n", f);
    hex_lines(f, inside ? b->p : nullptr, inside ? b->size : 0);
}

void callctl_body(FILE *f, const asf_callctl *c)
{
    if (c == nullptr) {
        std::fputs("(null)\n", f);
        return;
    }
    // One byte longer than the field and zeroed, so text that fills all ASF_ERRSTR_SIZE bytes
    // without a terminator still ends properly for %s.
    char errstr[ASF_ERRSTR_SIZE + 1] = {};
    std::memcpy(errstr, c->errstr, ASF_ERRSTR_SIZE);
    std::fprintf(f, "  asfcode: %-10d    oserr: %-10d      errstr: %s\n", c->asfcode, c->oserr,
                 errstr[0] != '\0' ? errstr : "null");
    std::fprintf(f, "  ascid: 0x%-8lx      flags: %-10d      timeout: %-10d\n", addr(c->ascid),
                 static_cast<int32_t>(c->flags), c->timeout);
    std::fprintf(f, "  asyncfunc: 0x%-8lx  asyncid: 0x%-8lx\n",
                 addr(reinterpret_cast<const void *>(c->asyncfunc)),
                 static_cast<unsigned long>(c->asyncid));
}

// Settles the parse: an invalid value leaves an empty mask on the standard error stream.
int32_t settle(dbg_settings *s, bool valid, uint32_t cats, uint32_t opts, FILE *file)
{
    if (!valid) {
        if (file != nullptr)
            std::fclose(file);
        *s = dbg_settings{0, 0, nullptr, 0};
        return -1;
    }
    *s = dbg_settings{cats, opts, file, file != nullptr ? 1 : 0};
    return 0;
}

} // namespace

// Takes effect from the next time line on; the dump need not be initialised first.
void asf_dbg_clock_set(asf_dbg_clock_fn fn) { dump_clock = fn != nullptr ? fn : system_clock; }

// May be called again to reread the variable: the settings block is reused and a dump file from
// the earlier call is closed first. The settings are cleared before the parse, so an unset
// variable leaves an empty mask and no records.
int32_t asf_dbg_init()
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return -1;
    auto *s = static_cast<dbg_settings *>(g->debug);
    if (s == nullptr) {
        s = static_cast<dbg_settings *>(vlmOS_alloc(nullptr, sizeof(dbg_settings)));
        if (s == nullptr)
            return -2;
        g->debug = s;
    } else if (s->own != 0 && s->out != nullptr) {
        // Must come before the settings are cleared, since they hold the sole pointer to the open
        // stream.
        std::fclose(s->out);
    }
    *s = dbg_settings{0, 0, nullptr, 0};
    const char *value = vlm_getenv("VELMORTAASFDBG");
    if (value == nullptr)
        return 0;
    uint32_t cats = 0, opts = 0;
    FILE *file = nullptr;
    // Letters add up in any order until a colon or the end. "CEt:dump.txt" gives cats 0x02 | 0x01
    // = 0x03, opts 0x04 and the file dump.txt.
    for (const char *c = value; *c != '\0'; ++c) {
        switch (*c) {
        case 'A': cats |= ASF_DBG_ALL; continue;
        case 'C': cats |= ASF_DBG_C; continue;
        case 'E': cats |= ASF_DBG_E; continue;
        case 'O': cats |= ASF_DBG_O; continue;
        case 'S': cats |= ASF_DBG_S; continue;
        case 'l': opts |= ASF_DBG_OPT_LINE; continue;
        case 't': opts |= ASF_DBG_OPT_TIME; continue;
        case ':':
            // Everything after the first colon is the file name, further colons included, so the
            // parse ends here. A colon with nothing after it keeps the letters already read and
            // writes to the standard error stream.
            if (c[1] != '\0') {
                file = plat_fopen_trunc_private(c + 1);
                if (file == nullptr) {
                    if (FILE *e = err_stream(); e != nullptr) {
                        std::fprintf(e, "Error: can't open file - %s\n", c + 1);
                        std::fflush(e);
                    }
                    return settle(s, false, 0, 0, nullptr);
                }
                std::fprintf(file, "%s  %s\n", "ASF Debug Dump", "version 6.0");
                std::fputs("Dump created on: ", file);
                time_line(file);
                std::fprintf(file, "VELMORTAASFDBG = %s\n\n", value);
                std::fflush(file);
            }
            return settle(s, true, cats, opts, file);
        default:
            if (FILE *e = err_stream(); e != nullptr) {
                std::fprintf(e, "Error: invalid option or category - %c \n", *c);
                std::fflush(e);
            }
            // One bad letter discards the categories and options read before it, so a mistyped
            // value turns the dump off instead of running it in part.
            return settle(s, false, 0, 0, nullptr);
        }
    }
    return settle(s, true, cats, opts, nullptr);
}

void asf_dbg_term()
{
    asf_global *g = asf_global_get();
    if (g == nullptr || g->debug == nullptr)
        return;
    auto *s = static_cast<dbg_settings *>(g->debug);
    if (s->own != 0 && s->out != nullptr)
        std::fclose(s->out);
    // The file is closed before this, while s is still readable. The pointer is then cleared so
    // that settings() reports no settings and a later asf_dbg_init allocates afresh.
    vlmOS_free(nullptr, s);
    g->debug = nullptr;
}

// Returns -1 and leaves *out untouched when there are no settings.
int32_t asf_dbg_settings(asf_dbg_view *out)
{
    const dbg_settings *s = settings();
    if (s == nullptr || out == nullptr)
        return -1;
    *out = asf_dbg_view{s->cats, s->opts, s->own};
    return 0;
}

// The same mask test as in asf_dbg_record; sharing a single bit with the mask is enough.
int32_t asf_dbg_enabled(uint32_t cats)
{
    const dbg_settings *s = settings();
    return s != nullptr && (cats & s->cats) != 0 ? 1 : 0;
}

int32_t asf_dbg_record(uint32_t cats, const asf_assoc *a, int32_t direction, int32_t type,
                       const void *data, const char *file, int32_t line)
{
    // Checked apart from settings(), which returns null in this case too: a missing process block
    // is -1, whereas a dump that was never set up is a plain 0.
    if (asf_global_get() == nullptr)
        return -1;
    const dbg_settings *s = settings();
    if (s == nullptr || (cats & s->cats) == 0)
        return 0;
    // Decided before anything is printed, so a suppressed buffer leaves no header behind. A null
    // buffer passes, as it has no contents to show and prints as "(null)".
    if (type == ASF_DBG_BUFFER && data != nullptr &&
        (!asf_assoc_valid(a) || a->st.state.load() != ASF_ST_ESTABLISHED))
        return 0;
    FILE *f = out_of(s);
    if (f == nullptr)
        return 0;
    if ((s->opts & ASF_DBG_OPT_TIME) != 0)
        time_line(f);
    if ((s->opts & ASF_DBG_OPT_LINE) != 0)
        std::fprintf(f, "file: %-24s    line#: %-10d\n", file != nullptr ? file : "", line);
    const char *dir = direction == ASF_DBG_IN    ? "I"
                      : direction == ASF_DBG_OUT ? "O"
                      : direction == ASF_DBG_NA  ? "N/A"
                                                 : "?";
    // Room for four letters and the terminator. They come from the caller's cats, not from the
    // mask: ASF_DBG_C | ASF_DBG_E shows "CE" even if just E is switched on.
    char letters[5] = {};
    int n = 0;
    if ((cats & ASF_DBG_C) != 0)
        letters[n++] = 'C';
    if ((cats & ASF_DBG_O) != 0)
        letters[n++] = 'O';
    if ((cats & ASF_DBG_S) != 0)
        letters[n++] = 'S';
    if ((cats & ASF_DBG_E) != 0)
        letters[n++] = 'E';
    static const char *const names[4] = {"comment", "buffer", "svcexec", "error"};
    const char *name = type >= 0 && type < 4 ? names[type] : "?";
    int32_t len = 0;
    // The length counts what the record stands for, not what is printed: the comment "abc" counts
    // 4 with its terminator, and an error counts 8 for its two words. Null data or an unknown type
    // stays 0.
    if (data != nullptr) {
        switch (type) {
        case ASF_DBG_COMMENT: len = static_cast<int32_t>(std::strlen(static_cast<const char *>(data))) + 1; break;
        case ASF_DBG_BUFFER: len = static_cast<const rscbufctl *>(data)->size; break;
        case ASF_DBG_SVCEXEC: len = ASF_DBG_CALLCTL_LEN; break;
        case ASF_DBG_ERROR: len = 8; break;
        default: break;
        }
    }
    std::fprintf(f, "ascid: 0x%-8lx    i/o: %-4s    cat: %-4s    type: %-8.8s    len: %-10d\n",
                 addr(a), dir, letters, name, len);
    // Flushed before the body, so the header is already out if reading the caller's data stops the
    // process.
    std::fflush(f);
    switch (type) {
    case ASF_DBG_COMMENT:
        std::fprintf(f, "  %s\n", data != nullptr ? static_cast<const char *>(data) : "(null)");
        break;
    case ASF_DBG_BUFFER:
        buffer_body(f, static_cast<const rscbufctl *>(data));
        break;
    case ASF_DBG_SVCEXEC:
        callctl_body(f, static_cast<const asf_callctl *>(data));
        break;
    case ASF_DBG_ERROR:
        if (data != nullptr) {
            int32_t w[2];
            // Copied out because data is an untyped pointer that need not be aligned for 32-bit
            // reads.
            std::memcpy(w, data, sizeof w);
            std::fprintf(f, "  asfcode: %-10d    oserr: %-10d\n", w[0], w[1]);
        }
        break;
    default:
        break;
    }
    std::fputc('\n', f);
    std::fflush(f);
    return 0;
}

// Goes straight to the standard error stream, whatever the category mask and even when no settings
// exist.
void asf_buf_fail_msg(int32_t which)
{
    FILE *f = err_stream();
    if (f == nullptr)
        return;
    std::fprintf(f, "buf%s  Failed!...\n", which != 0 ? "Reg" : "Get");
    std::fflush(f);
}
