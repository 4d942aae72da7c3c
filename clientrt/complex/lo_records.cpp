// The create specification and the status record: their accessors, and their images in the
// long and the short form, written and read field by field in little-endian order.
#include "complex/lo_records.h"

#include <cstring>

#include "oslib/crt_vector.h"

namespace vlm_lo {

namespace {

// Shifts instead of a memory copy fix the byte order whatever the host's, and p needs no
// alignment: 0x2000 is stored as 00 20 00 00.
void put32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Each byte is widened to uint32_t before its shift, since a top byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t get32(const unsigned char *p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
int32_t gets32(const unsigned char *p) { return static_cast<int32_t>(get32(p)); }

// An INT8 record: low and high magnitude words, the 16-bit sign, two zero bytes.
void put_int8(unsigned char *p, const vlm_int8_t &v)
{
    put32(p, v.data[0]);
    put32(p + 4, v.data[1]);
    const auto sign = static_cast<uint16_t>(v.sign);
    p[8] = static_cast<unsigned char>(sign & 0xFF);
    p[9] = static_cast<unsigned char>(sign >> 8);
    p[10] = 0;
    p[11] = 0;
}
// Into the fields of *v only: the record's pad bytes stay as they are (zero in a record that
// was cleared), so a record read back from its image is the record that was written.
void get_int8(const unsigned char *p, vlm_int8_t *v)
{
    v->data[0] = get32(p);
    v->data[1] = get32(p + 4);
    // The two bytes are joined as an unsigned pattern and then narrowed, which restores a negative
    // sign: FF FF gives 65535, stored as -1.
    v->sign = static_cast<int16_t>(p[8] | (p[9] << 8));
}

// Where the four names and their words lie: in the long form after each 128-byte name, in
// the short form in 24-byte slots of an 18-byte name, 2 pad bytes and the word.
constexpr size_t long_name_at[4] = {40, 172, 304, 436};
// Each word follows its 128-byte name directly and the next name follows the word: 40 + 128 = 168,
// then 168 + 4 = 172.
constexpr size_t long_word_at[4] = {168, 300, 432, 564};
constexpr size_t short_slot_at[4] = {40, 64, 88, 112};
// The seven reserved words start where the fourth name's word ends: 564 + 4 = 568 in the long
// form, 112 + 24 = 136 in the short.
constexpr size_t long_words_at = 568, short_words_at = 136;

struct name_and_word {
    char *name;
    int32_t *word;
};
struct const_name_and_word {
    const char *name;
    const int32_t *word;
};

// Pairs each name with its word in image order, so that one loop serves both directions. The
// entries point into *s, so writing through them changes the record itself.
void names_of(vlm_lo_create_spec_t *s, name_and_word (&out)[4])
{
    out[0] = {s->sbspace, &s->reserved_word1};
    out[1] = {s->reserved_name2, &s->reserved_word2};
    out[2] = {s->reserved_name3, &s->reserved_word3};
    out[3] = {s->reserved_name4, &s->reserved_word4};
}

// The status record's own fields fill the first 40 bytes: tag 4, size 12, six words 24. The
// specification's image follows in the same form, then two reserved words, at 40 + 568 + 28 = 636
// in the long form and 40 + 136 + 28 = 204 in the short.
constexpr size_t stat_spec_at = 40;
constexpr size_t stat_words_long = 636, stat_words_short = 204;

// The tag is the only sign that a record is usable, and it is read through the pointer, so a
// non-null pointer must lead to readable memory.
bool spec_valid(const vlm_lo_create_spec_t *s) { return s != nullptr && s->tag == VLM_LO_SPEC_TAG; }
bool stat_valid(const vlm_lo_stat_t *s) { return s != nullptr && s->tag == VLM_LO_STAT_TAG; }

} // namespace

void spec_to_image(const vlm_lo_create_spec_t *spec, bool wide, unsigned char *out)
{
    // Clearing first gives the bytes that no field covers, such as the 2 pad bytes of each short
    // slot, a fixed value. The caller's buffer must hold the full size of the chosen form.
    std::memset(out, 0, wide ? spec_long : spec_short);
    put32(out, spec->tag);
    put32(out + 4, static_cast<uint32_t>(spec->flags));
    put32(out + 8, static_cast<uint32_t>(spec->def_open_flags));
    put_int8(out + 12, spec->estbytes);
    put_int8(out + 24, spec->maxbytes);
    put32(out + 36, static_cast<uint32_t>(spec->extsz));
    name_and_word f[4];
    // names_of hands out writable pointers, hence the cast; this function only reads through them.
    names_of(const_cast<vlm_lo_create_spec_t *>(spec), f);
    for (int i = 0; i < 4; ++i) {
        if (wide) {
            std::memcpy(out + long_name_at[i], f[i].name, VLM_LO_NAME_SIZE);
            put32(out + long_word_at[i], static_cast<uint32_t>(*f[i].word));
        } else {
            // The short form keeps just the first 18 bytes of a name. Anything beyond them is
            // lost, so a long image turned short and back matches only if its names fit.
            std::memcpy(out + short_slot_at[i], f[i].name, short_name);
            put32(out + short_slot_at[i] + 20, static_cast<uint32_t>(*f[i].word));
        }
    }
    const size_t words = wide ? long_words_at : short_words_at;
    for (int i = 0; i < 7; ++i)
        put32(out + words + 4 * i, static_cast<uint32_t>(spec->reserved[i]));
}

void spec_from_image(const unsigned char *in, bool wide, vlm_lo_create_spec_t *spec)
{
    // Needed for the short form, which fills 18 bytes of each name and leaves the rest to this
    // clearing, and for the INT8 pad bytes, which get_int8 does not touch.
    std::memset(spec, 0, sizeof *spec);
    // The tag is taken as the image has it and not checked here; a wrong one makes the accessors
    // refuse the record later.
    spec->tag = get32(in);
    spec->flags = gets32(in + 4);
    spec->def_open_flags = gets32(in + 8);
    get_int8(in + 12, &spec->estbytes);
    get_int8(in + 24, &spec->maxbytes);
    spec->extsz = gets32(in + 36);
    name_and_word f[4];
    names_of(spec, f);
    for (int i = 0; i < 4; ++i) {
        if (wide) {
            std::memcpy(f[i].name, in + long_name_at[i], VLM_LO_NAME_SIZE);
            *f[i].word = gets32(in + long_word_at[i]);
        } else {
            std::memcpy(f[i].name, in + short_slot_at[i], short_name);
            *f[i].word = gets32(in + short_slot_at[i] + 20);
        }
    }
    const size_t words = wide ? long_words_at : short_words_at;
    for (int i = 0; i < 7; ++i)
        spec->reserved[i] = gets32(in + words + 4 * i);
}

void stat_to_image(const vlm_lo_stat_t *st, bool wide, unsigned char *out)
{
    std::memset(out, 0, wide ? stat_long : stat_short);
    put32(out, st->tag);
    put_int8(out + 4, st->size);
    // The order of this list is the image order, uid at 16 up to refcnt at 36, and must match the
    // list in stat_from_image.
    const int32_t words[] = {st->uid, st->atime, st->mtime_sec, st->mtime_usec, st->ctime, st->refcnt};
    for (size_t i = 0; i < 6; ++i)
        put32(out + 16 + 4 * i, static_cast<uint32_t>(words[i]));
    // This call clears and fills its own part of the image, so the reserved words behind it are
    // written afterwards.
    spec_to_image(&st->cspec, wide, out + stat_spec_at);
    const size_t at = wide ? stat_words_long : stat_words_short;
    put32(out + at, static_cast<uint32_t>(st->reserved[0]));
    put32(out + at + 4, static_cast<uint32_t>(st->reserved[1]));
}

void stat_from_image(const unsigned char *in, bool wide, vlm_lo_stat_t *st)
{
    std::memset(st, 0, sizeof *st);
    st->tag = get32(in);
    get_int8(in + 4, &st->size);
    int32_t *words[] = {&st->uid, &st->atime, &st->mtime_sec, &st->mtime_usec, &st->ctime, &st->refcnt};
    for (size_t i = 0; i < 6; ++i)
        *words[i] = gets32(in + 16 + 4 * i);
    spec_from_image(in + stat_spec_at, wide, &st->cspec);
    const size_t at = wide ? stat_words_long : stat_words_short;
    st->reserved[0] = gets32(in + at);
    st->reserved[1] = gets32(in + at + 4);
}

namespace {

// An image read in one form and written in the other.
template <typename R>
void reform(const unsigned char *in, bool from_wide, unsigned char *out, void (*read)(const unsigned char *, bool, R *),
            void (*write)(const R *, bool, unsigned char *))
{
    // Left uninitialised because both readers clear the whole record first. The record holds
    // everything before the write starts, so in and out may be the same buffer if it has room for
    // the larger form.
    R r;
    read(in, from_wide, &r);
    write(&r, !from_wide, out);
}

} // namespace

void spec_long_to_short(const unsigned char *in, unsigned char *out) { reform(in, true, out, spec_from_image, spec_to_image); }
void spec_short_to_long(const unsigned char *in, unsigned char *out) { reform(in, false, out, spec_from_image, spec_to_image); }
void stat_long_to_short(const unsigned char *in, unsigned char *out) { reform(in, true, out, stat_from_image, stat_to_image); }
void stat_short_to_long(const unsigned char *in, unsigned char *out) { reform(in, false, out, stat_from_image, stat_to_image); }

} // namespace vlm_lo

using namespace vlm_lo;

extern "C" {

// On success the caller owns the new record and releases it with vlm_lo_spec_free. On failure
// *spec is left untouched and the error is returned.
VLM_API int32_t vlm_lo_def_create_spec(vlm_lo_create_spec_t **spec)
{
    int32_t rc = 0;
    sqlitcb *s = op_begin(&rc);
    if (s == nullptr)
        return rc;
    if (spec == nullptr)
        return record(e_arg, s);
    auto *p = static_cast<vlm_lo_create_spec_t *>(crtv_zalloc(sizeof(vlm_lo_create_spec_t)));
    if (p == nullptr)
        return record(e_nomem, s);
    p->tag = VLM_LO_SPEC_TAG;
    // The sizes and the extent size start at -1, not 0, as do two of the reserved words.
    vlm_int8cvint(-1, &p->estbytes);
    vlm_int8cvint(-1, &p->maxbytes);
    p->extsz = -1;
    p->reserved[1] = -1;
    p->reserved[2] = -1;
    *spec = p;
    return 0;
}

// Only for a record that stands by itself, as vlm_lo_def_create_spec makes it. The pointer from
// vlm_lo_stat_cspec lies inside a status record and is released with that record.
VLM_API int32_t vlm_lo_spec_free(vlm_lo_create_spec_t *spec)
{
    if (spec == nullptr)
        return -1;
    spec->tag = VLM_LO_SPEC_FREED;
    crtv_free(spec);
    return 0;
}

VLM_API int32_t vlm_lo_specset_flags(vlm_lo_create_spec_t *spec, int32_t flags)
{
    if (!spec_valid(spec))
        return -1;
    spec->flags = flags;
    return 0;
}

VLM_API int32_t vlm_lo_specset_def_open_flags(vlm_lo_create_spec_t *spec, int32_t flags)
{
    if (!spec_valid(spec))
        return -1;
    spec->def_open_flags = flags;
    return 0;
}

VLM_API int32_t vlm_lo_specset_extsz(vlm_lo_create_spec_t *spec, int32_t n)
{
    if (!spec_valid(spec))
        return -1;
    spec->extsz = n;
    return 0;
}

VLM_API int32_t vlm_lo_specget_flags(const vlm_lo_create_spec_t *spec) { return spec_valid(spec) ? spec->flags : -1; }

VLM_API int32_t vlm_lo_specget_def_open_flags(const vlm_lo_create_spec_t *spec)
{
    return spec_valid(spec) ? spec->def_open_flags : -1;
}

// A result of -1 does not prove a bad record: it is also the value a new specification starts
// with.
VLM_API int32_t vlm_lo_specget_extsz(const vlm_lo_create_spec_t *spec) { return spec_valid(spec) ? spec->extsz : -1; }

VLM_API int32_t vlm_lo_specset_estbytes(vlm_lo_create_spec_t *spec, const vlm_int8_t *n)
{
    if (!spec_valid(spec) || n == nullptr)
        return -1;
    // The number is copied, so the caller's record need not outlive the call.
    spec->estbytes = *n;
    return 0;
}

VLM_API int32_t vlm_lo_specset_maxbytes(vlm_lo_create_spec_t *spec, const vlm_int8_t *n)
{
    if (!spec_valid(spec) || n == nullptr)
        return -1;
    spec->maxbytes = *n;
    return 0;
}

VLM_API int32_t vlm_lo_specget_estbytes(const vlm_lo_create_spec_t *spec, vlm_int8_t *n)
{
    if (!spec_valid(spec) || n == nullptr)
        return -1;
    *n = spec->estbytes;
    return 0;
}

VLM_API int32_t vlm_lo_specget_maxbytes(const vlm_lo_create_spec_t *spec, vlm_int8_t *n)
{
    if (!spec_valid(spec) || n == nullptr)
        return -1;
    *n = spec->maxbytes;
    return 0;
}

VLM_API int32_t vlm_lo_specset_sbspace(vlm_lo_create_spec_t *spec, const char *name)
{
    if (!spec_valid(spec) || name == nullptr)
        return -1;
    // The count stops at the field size, so a name of 128 bytes or more fills the field with no
    // terminator. A shorter one is padded with blanks: 4 characters are followed by 124 blanks.
    const size_t n = strnlen(name, VLM_LO_NAME_SIZE);
    std::memcpy(spec->sbspace, name, n);
    std::memset(spec->sbspace + n, ' ', VLM_LO_NAME_SIZE - n);
    return 0;
}

// Gives at most n - 1 characters and a terminator, and keeps the blank padding: a 4-character name
// read with n = 10 comes back with 5 blanks behind it.
VLM_API int32_t vlm_lo_specget_sbspace(const vlm_lo_create_spec_t *spec, char *buf, int32_t n)
{
    if (n < 1 || !spec_valid(spec) || buf == nullptr)
        return -1;
    // n is known to be at least 1 here, so the cast is sound and k - 1 below is a valid index.
    // With n of 128 or more, the field's last byte gives way to the terminator.
    const size_t k = n < VLM_LO_NAME_SIZE ? static_cast<size_t>(n) : VLM_LO_NAME_SIZE;
    std::memcpy(buf, spec->sbspace, k);
    buf[k - 1] = '\0';
    return 0;
}

VLM_API int32_t vlm_lo_stat_free(vlm_lo_stat_t *st)
{
    if (st == nullptr)
        return -1;
    st->tag = VLM_LO_STAT_FREED;
    crtv_free(st);
    return 0;
}

VLM_API int32_t vlm_lo_stat_size(const vlm_lo_stat_t *st, vlm_int8_t *size)
{
    if (!stat_valid(st) || size == nullptr)
        return -1;
    *size = st->size;
    return 0;
}

VLM_API int32_t vlm_lo_stat_uid(const vlm_lo_stat_t *st) { return stat_valid(st) ? st->uid : -1; }
VLM_API int32_t vlm_lo_stat_atime(const vlm_lo_stat_t *st) { return stat_valid(st) ? st->atime : -1; }
VLM_API int32_t vlm_lo_stat_mtime_sec(const vlm_lo_stat_t *st) { return stat_valid(st) ? st->mtime_sec : -1; }
VLM_API int32_t vlm_lo_stat_mtime_usec(const vlm_lo_stat_t *st) { return stat_valid(st) ? st->mtime_usec : -1; }
VLM_API int32_t vlm_lo_stat_ctime(const vlm_lo_stat_t *st) { return stat_valid(st) ? st->ctime : -1; }
VLM_API int32_t vlm_lo_stat_refcnt(const vlm_lo_stat_t *st) { return stat_valid(st) ? st->refcnt : -1; }

// The result points into the status record and is valid only until vlm_lo_stat_free. The
// specification carries a tag of its own, which the specset and specget calls check separately.
VLM_API vlm_lo_create_spec_t *vlm_lo_stat_cspec(vlm_lo_stat_t *st) { return stat_valid(st) ? &st->cspec : nullptr; }

} // extern "C"
