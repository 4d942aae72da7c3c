// The output primitives of pass two and the code generator: bytes, characters and wide text
// written to the current output stream, and the final copy into the output file with long
// lines spliced.
#include "host_symbols.h"
#include "tarnc.h"

#include "zq_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int p_out_failed = 0;

void p_write(const char *bytes, size_t length)
{
    if (length == 0)
        return;
    if (std::fwrite(bytes, 1, length, p_out_stream) != length) {
        p_error_noloc(-33056, errno);
        p_exit(1);
    }
}

void p_puts(const char *text) { p_write(text, std::strlen(text)); }

void p_putc(int c)
{
    // One byte through putc: fwrite's set-up for a single byte costs several times more.
    if (std::putc(static_cast<unsigned char>(static_cast<char>(c)), p_out_stream) == EOF) {
        p_error_noloc(-33056, errno);
        p_exit(1);
    }
}

void p_put_wtext(const zq_wchar *text, int count)
{
    zq_locale *loc = p_locale();
    if (loc == nullptr || loc->single_byte) {
        // One byte a character: written in runs.
        char run[512];
        for (int i = 0; i < count;) {
            int n = 0;
            while (i < count && n < static_cast<int>(sizeof run)) {
                if (text[i] > 0xff) {
                    p_out_failed = 1;
                    break;
                }
                run[n++] = static_cast<char>(text[i++]);
            }
            if (n > 0 && std::fwrite(run, 1, static_cast<size_t>(n), p_out_stream) !=
                             static_cast<size_t>(n))
                p_out_failed = 1;
            if (p_out_failed != 0)
                return;
        }
        return;
    }
    const bool ascii = p_ascii_clean(loc);
    for (int i = 0; i < count;) {
        if (ascii && text[i] > 0 && text[i] < 128) {
            // A run of ASCII: its own bytes in this code set, written at once.
            char run[512];
            int n = 0;
            while (i < count && n < static_cast<int>(sizeof run) && text[i] > 0 && text[i] < 128)
                run[n++] = static_cast<char>(text[i++]);
            if (std::fwrite(run, 1, static_cast<size_t>(n), p_out_stream) != static_cast<size_t>(n)) {
                p_out_failed = 1;
                return;
            }
            continue;
        }
        if (zq_fputwc(loc, text[i], p_out_stream) == ZQ_WEOF) {
            p_out_failed = 1;
            return;
        }
        ++i;
    }
}

void p_newline()
{
    p_putc('\n');
    p_gen_line();
}

namespace {

// Writes n bytes; a failed write is reported and the copy goes on.
void copy_out(const char *bytes, size_t n, FILE *out)
{
    if (n == 0)
        return;
    std::fwrite(bytes, 1, n, out);
    if (std::ferror(out)) {
        p_error_noloc(-33056, errno);
        std::clearerr(out);
    }
}

} // namespace

int p_final_copy(const char *from, const char *to)
{
    p_in_stream = p_open_reported(from, "r", -33042);
    if (p_in_stream == nullptr)
        return 1;
    p_out_stream = p_open_reported(to, "w", -33041);
    if (p_out_stream == nullptr) {
        std::fclose(p_in_stream);
        p_in_stream = nullptr;
        return 1;
    }
    p_gen_includes();
    p_dump_names();
    p_gen_name_consts();
    const int tab = p_tabstop > 0 ? p_tabstop : 8;
    int column = 0;
    char block[1024];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, p_in_stream)) > 0) {
        size_t start = 0;
        for (size_t i = 0; i < n;) {
            // A run of plain bytes that ends its line within the width needs no look at each
            // byte: it moves the column by its length and the line end sets it back.
            if (const void *nl = std::memchr(block + i, '\n', n - i); nl != nullptr) {
                const size_t len = static_cast<size_t>(static_cast<const char *>(nl) - (block + i));
                if (column + static_cast<long>(len) <= p_linewidth &&
                    std::memchr(block + i, '\t', len) == nullptr &&
                    std::memchr(block + i, '\r', len) == nullptr) {
                    column = 0;
                    i += len + 1;
                    continue;
                }
            }
            const char c = block[i];
            const int before = column;
            if (c == '\t')
                column = (column + tab) / tab * tab;
            else if (c == '\n' || c == '\r')
                column = 0;
            else
                ++column;
            // A byte that passes the width goes on the next piece; a piece of one byte
            // that passes it alone stays, or no line would ever end.
            if (column > p_linewidth && before > 0) {
                copy_out(block + start, i - start, p_out_stream);
                copy_out("\\\r\n", 3, p_out_stream);
                column = 0;
                start = i;
                continue;
            }
            ++i;
        }
        copy_out(block + start, n - start, p_out_stream);
    }
    if (p_diag_line != 0) {
        copy_out("\n", 1, p_out_stream);
        p_gen_line();
    }
    const bool failed = std::fclose(p_out_stream) != 0;
    p_out_stream = nullptr;
    std::fclose(p_in_stream);
    p_in_stream = nullptr;
    if (failed) {
        p_error_noloc(-33056, errno);
        return 1;
    }
    return 0;
}
