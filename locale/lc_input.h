// The bytes of an object file, read through the stream hooks in one pass and then parsed
// from memory: the loaders of locale objects, character maps and conversion objects read
// every field through this cursor instead of calling a hook for each character.
#ifndef LOCALE_LC_INPUT_H
#define LOCALE_LC_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

class zq_in {
public:
    zq_in() = default;
    zq_in(const zq_in &) = delete;
    zq_in &operator=(const zq_in &) = delete;
    ~zq_in();

    // Reads everything that remains of the stream (through the fgets hook, a line or a
    // buffer-full at a time, or in a few large reads when that hook is the default; zero
    // bytes in the file are kept).  The stream is left at its end.  False when memory runs
    // out; a stream that fails part way gives what it gave.
    bool load(FILE *stream);
    // Parses bytes held elsewhere (not copied; they must outlive the cursor).
    void view(const unsigned char *data, size_t size);

    // The next byte, or EOF at the end (which, as on a stream, sets the end flag).
    int get()
    {
        if (p_ < end_)
            return *p_++;
        eof_ = true;
        return EOF;
    }
    // Gives back the byte get() just returned (EOF is ignored).
    void unget(int c)
    {
        if (c != EOF && p_ > begin_)
            --p_;
    }
    // The next byte without taking it, or EOF.
    int peek() const { return p_ < end_ ? *p_ : EOF; }
    // fgets over the bytes: up to size - 1 bytes, through the first newline; null at the
    // end (or for a size below 1).
    char *gets(char *buf, int size);
    // Drops bytes up to and including the next newline (or to the end).
    void skip_line();
    // Back to the first byte, to parse the same bytes again.
    void rewind()
    {
        p_ = begin_;
        eof_ = false;
    }
    // Set once a read met the end, as feof.
    bool eof() const { return eof_; }
    // Bytes not yet read: whatever a count in the file claims must fit in them.
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }
    const unsigned char *pos() const { return p_; }
    void advance(size_t n) { p_ = n < remaining() ? p_ + n : end_; }
    // As advance, for n already known to be at most remaining().
    void skip(size_t n) { p_ += n; }
    // The first '#' at or after from (a place in the bytes), or null.  One scan of all the
    // bytes finds the places on first use, so the section markers of a file parsed once
    // for each of several categories are not searched for again.
    const unsigned char *next_hash(const unsigned char *from);

private:
    unsigned char *owned_ = nullptr;
    const unsigned char *begin_ = nullptr;
    const unsigned char *p_ = nullptr;
    const unsigned char *end_ = nullptr;
    bool eof_ = false;
    // The places of '#' from the first scan: the first hash_count_ of them (-1: not
    // scanned yet); past the last, a file with more is searched again.
    static constexpr int hash_slots = 32;
    int hash_count_ = -1;
    bool hashes_all_ = false;
    const unsigned char *hashes_[hash_slots] = {};
};

#endif
