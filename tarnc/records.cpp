// The intermediate file's records: a header of kind, last-of-unit mark, line number and data
// length, then the data (three prefix bytes and the text).  Read back with every length
// checked against the file.
#include "tarnc.h"

#include "oslib/crt_vector.h"

#include <cerrno>
#include <cstring>

// Packs the header field by field into a byte array and writes it ahead of the data, so padding
// inside p_rec_header cannot reach the file. p_rec_write_text turns wide text into bytes and ends
// in p_rec_write, while p_rec_read takes the fields back from the same offsets, 0, 2, 4 and 6, in
// the machine's own byte order. Both writers return 0, or 1 on failure, and the reader has three
// results.
int p_rec_write(const p_rec_header *h, const char *data, size_t length, FILE *stream)
{
    unsigned char head[P_REC_HEADER];
    std::memcpy(head, &h->kind, 2);
    std::memcpy(head + 2, &h->last, 2);
    std::memcpy(head + 4, &h->lineno, 2);
    std::memcpy(head + 6, &h->length, 2);
    if (std::fwrite(head, 1, sizeof head, stream) != sizeof head ||
        (length > 0 && std::fwrite(data, 1, length, stream) != length)) {
        p_error_noloc(-33056, errno);
        return 1;
    }
    return 0;
}

int p_rec_write_text(const zq_wchar *text, int count, int kind, int last, int lineno,
                     FILE *stream)
{
    // An ASCII line needs no conversion: its bytes are written from a buffer of the stack.
    zq_locale *loc = p_locale();
    constexpr int short_line = 1024;
    if (text != nullptr && count >= 0 && count <= short_line && p_ascii_clean(loc)) {
        char line[short_line];
        int k = 0;
        while (k < count && text[k] > 0 && text[k] < 128) {
            line[k] = static_cast<char>(text[k]);
            ++k;
        }
        // A zero ends the text early: a count of 40 with a zero at index 5 writes 5 bytes. A
        // character outside 1 to 127 fails both tests, and the whole text is then converted from
        // its start.
        if (k == count || text[k] == 0) {
            const p_rec_header h{static_cast<int16_t>(kind), static_cast<int16_t>(last),
                                 static_cast<int16_t>(lineno), static_cast<uint16_t>(k)};
            return p_rec_write(&h, line, static_cast<size_t>(k), stream);
        }
    }
    char *data = nullptr;
    const int n = p_wcs_to_mbs_alloc(loc, &data, text, count);
    if (n < 0) {
        p_error(-33076);
        return 1;
    }
    // Converted text longer than P_REC_DATA_MAX is cut, not refused.
    const size_t length = static_cast<size_t>(n) < P_REC_DATA_MAX ? static_cast<size_t>(n)
                                                                   : P_REC_DATA_MAX;
    const p_rec_header h{static_cast<int16_t>(kind), static_cast<int16_t>(last),
                         static_cast<int16_t>(lineno), static_cast<uint16_t>(length)};
    const int rc = p_rec_write(&h, data, length, stream);
    crtv_free(data);
    return rc;
}

int p_rec_read(p_rec_header *h, char *buffer, FILE *stream)
{
    unsigned char head[P_REC_HEADER];
    const size_t got = std::fread(head, 1, sizeof head, stream);
    // Only an end of file before the first header byte counts as the normal end; a partial header
    // gives -1.
    if (got == 0 && std::feof(stream))
        return 1;
    if (got != sizeof head)
        return -1;
    std::memcpy(&h->kind, head, 2);
    std::memcpy(&h->last, head + 2, 2);
    std::memcpy(&h->lineno, head + 4, 2);
    std::memcpy(&h->length, head + 6, 2);
    if (h->length > 0 && std::fread(buffer, 1, h->length, stream) != h->length)
        return -1;
    // The buffer needs room for the length plus this zero.
    buffer[h->length] = '\0';
    return 0;
}
