// Reading physical lines: the pending lines first, then the file, character by character in
// the client locale, with the read errors reported and long lines cut.
#include "tarnc.h"

#include "zq_api.h"
#include "zq_text.h"

#include <cstdio>
#include <sys/types.h>

uint16_t p_lineno = 0;
p_lines p_pending = {nullptr, nullptr, nullptr, 0};

namespace {

// Takes the first pending line into line; false when there is none.
bool take_pending(p_line *line)
{
    p_line *first = p_pending.first;
    if (first == nullptr)
        return false;
    p_line_set(line, first->text, first->length, first->lineno);
    line->continued = 0;
    p_diag_line = first->lineno;
    p_pending.first = first->next;
    if (p_pending.first != nullptr)
        p_pending.first->previous = nullptr;
    else
        p_pending.last = nullptr;
    first->next = nullptr;
    p_lines one{first, first, first, 0};
    p_lines_release(&one);
    return true;
}

// The next character: a byte in a single-byte locale, else a wide character; -1 at the end or
// after a read error (reported; *stop when it ends the line).
long next_char(zq_locale *loc, FILE *stream, bool ascii, bool *stop)
{
    *stop = false;
    if (loc == nullptr || loc->single_byte) {
        const int c = _zq_ext_fgetc(stream);
        return c == EOF ? -1 : c;
    }
    if (ascii) {
        // An ASCII byte is its own character in this code set: taken without the wide
        // reader (the stream is the program's own, read by one thread).
        const int b = getc_unlocked(stream);
        if (b > 0 && b < 128)
            return b;
        if (b != EOF)
            ungetc(b, stream);
    }
    int32_t *err = _zq_ext_errno(loc);
    for (;;) {
        if (err != nullptr)
            *err = 0;
        const zq_wchar wc = zq_full_fgetwc(loc, stream);
        if (wc != ZQ_WEOF)
            return static_cast<long>(wc);
        const int32_t e = err != nullptr ? *err : 16;
        if (e == 16)
            return -1;
        if (e == 1) {
            p_error(-33076);   // an invalid sequence: reading goes on
            continue;
        }
        if (e == 7)
            p_error(-33077);
        else if (e == 13 || e == 17)
            p_error(-33078);
        else
            p_error(-33079, e);
        *stop = true;
        return -1;
    }
}

} // namespace

int p_read_line(FILE *stream, p_line *line)
{
    p_sqlcomment = 0;
    if (take_pending(line))
        return 0;
    ++p_lineno;
    line->lineno = p_lineno;
    line->continued = 0;
    p_diag_line = p_lineno;
    zq_locale *loc = p_locale();
    // In a single-byte locale every character is a byte, read without the wide reader.
    const bool bytes = loc == nullptr || loc->single_byte;
    const bool ascii = !bytes && p_ascii_clean(loc);
    int n = 0;
    bool any = false;
    bool reported = false;
    // A character kept while the line has room; a line too long, or a tab that would take
    // it past its room, reported once.
    auto take = [&](long c) {
        if (c == '\t' && (n / 8 + 1) * 8 > P_LINE_MAX - 1 && !reported) {
            p_error(-33020);
            reported = true;
        }
        if (n < P_LINE_MAX) {
            line->text[n++] = static_cast<zq_wchar>(c);
            if (n == P_LINE_MAX && !reported) {
                p_error(-33020);
                reported = true;
            }
        }
    };
    if (bytes) {
        // The stream is the program's own (opened by its C library, read by one thread): the
        // line is taken whole from its buffer, then widened byte by byte.
        static char *raw = nullptr;
        static size_t raw_size = 0;
        const ssize_t got = getdelim(&raw, &raw_size, '\n', stream);
        for (ssize_t i = 0; i < got; ++i) {
            const int c = static_cast<unsigned char>(raw[i]);
            any = true;
            if (c == '\n')
                break;
            if (n < P_LINE_MAX - 1 && c != '\t') {
                line->text[n++] = static_cast<zq_wchar>(c);
                continue;
            }
            take(c);
        }
    }
    while (!bytes) {
        bool stop = false;
        const long c = next_char(loc, stream, ascii, &stop);
        if (c < 0)
            break;
        any = true;
        if (c == '\n')
            break;
        take(c);
    }
    // A line end written as carriage return and line feed is one line end.
    if (n > 0 && line->text[n - 1] == '\r')
        --n;
    line->text[n] = 0;
    line->length = static_cast<int16_t>(n);
    return any ? 0 : 1;
}
