// Opening code-set conversion handles: by file name, by code-set names, by the code sets of
// locale specifications and by code-set numbers; reading the conversion object file; the
// static handles of failed opens; release.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lc_conv.h"
#include "lc_files.h"
#include "lc_readers.h"
#include "lc_support.h"
#include "lc_trie.h"
#include "zq_api.h"

namespace {

constexpr zq_cv_handle cv_static_init(int32_t err)
{
    return zq_cv_handle{err, nullptr, 0, 0, {}, {}, 1.0f, {}, nullptr, nullptr, nullptr};
}

zq_cv_handle nomem_handle = cv_static_init(ZQ_ENOMEM);
zq_cv_handle nofile_handle = cv_static_init(ZQ_ENOFILE);
zq_cv_handle nocodeset_handle = cv_static_init(ZQ_EINVAL);

// Longest file name the opens build from names.
constexpr size_t cv_name_max = 1023;

// A conversion value: byte 0 with its flags and target count, then that many target bytes;
// a count above the target's longest character is malformed.
int cv_read_value(zq_in &stream, void *dest, uint32_t value_size)
{
    int32_t err = 0;
    auto *v = static_cast<unsigned char *>(dest);
    v[0] = zq_read_hexbyte(stream, &err);
    uint32_t count = v[0] & ZQ_CV_LEN_MASK;
    if (err != 0 || count + 1 > value_size)
        return -1;
    for (uint32_t i = 1; i <= count; ++i)
        v[i] = zq_read_hexbyte(stream, &err);
    return err != 0 ? -1 : 0;
}

// Reads one trie of the file into *slot; false with the trie's status (21 or 3) in the
// handle.
bool cv_read_trie(zq_cv_handle *cv, zq_in &stream, zq_mbtree **slot)
{
    *slot = zq_mbtree_create(static_cast<uint32_t>(cv->n[1] + 1), 0, nullptr);
    if (*slot == nullptr) {
        cv->cv_errno = ZQ_ENOMEM;
        return false;
    }
    if (zq_mbtree_read(stream, *slot, ZQ_MB_MAX, cv_read_value) != 0) {
        cv->cv_errno = (*slot)->status != 0 ? static_cast<int32_t>((*slot)->status) : ZQ_ENOMEM;
        return false;
    }
    return true;
}

// The cheapest converter for the handle's code sets.
zq_cv_converter cv_choose_converter(const zq_cv_handle *cv)
{
    int32_t a = cv->source_shifts;
    int32_t b = cv->target_shifts;
    const int32_t *n = cv->n;
    if (a == 0 && n[4] == 2 && n[5] == 2)
        return zq_cv_convert_units16;
    if (b == 0 && n[0] == 2 && n[1] == 2)
        return zq_cv_convert_swapped16;
    if (a == 0 && b == 0 && n[5] == 1 && n[1] == 1)
        return zq_cv_convert_single;
    return zq_cv_convert_general;
}

// The byte table of a conversion between single-byte code sets.  Made only when every byte
// converts: a table with holes would hand out bytes that are no conversion at all.
bool cv_make_byte_table(zq_cv_handle *cv)
{
    unsigned char table[256];
    for (int32_t b = 0; b < 256; ++b) {
        const unsigned char *v = zq_cv_root_value(cv->trie, static_cast<unsigned char>(b));
        if (v[0] < ZQ_CV_TERMINATOR)
            return true;
        table[b] = v[1];
    }
    cv->sb_table = static_cast<unsigned char *>(zq_mem_alloc(sizeof table));
    if (cv->sb_table == nullptr) {
        cv->cv_errno = ZQ_ENOMEM;
        return false;
    }
    memcpy(cv->sb_table, table, sizeof table);
    return true;
}

// The body of a conversion object after its header.  False with the error in the handle.
bool cv_read_body(zq_cv_handle *cv, zq_in &stream)
{
    int32_t err = 0;
    cv->source_shifts = zq_read_int(stream, &err);
    cv->target_shifts = zq_read_int(stream, &err);
    zq_skip_space(stream);
    for (int32_t i = 0; i < 4 && err == 0; ++i) {
        auto n = static_cast<int32_t>(zq_read_hex(stream, 1, &err));
        if (n > 4)
            err = ZQ_ENOFILE;
        for (int32_t j = 0; j < n && err == 0; ++j)
            cv->shift_seq[i][j] = zq_read_hexbyte(stream, &err);
        cv->shift_len[i] = err == 0 ? n : 0;
    }
    for (int32_t i = 0; i < 7 && err == 0; ++i)
        cv->n[i] = zq_read_int(stream, &err);
    double factor = err == 0 ? zq_read_double(stream, &err) : 0.0;
    // Buffers are sized from the factor: one that cannot size anything is malformed.
    if (err != 0 || !std::isfinite(factor) || factor < 0.0 || factor > 1e6) {
        cv->cv_errno = ZQ_ENOFILE;
        return false;
    }
    cv->expansion = static_cast<float>(factor);
    if (cv->n[1] < 1 || cv->n[1] > 4) {
        zq_diag_log("cv->target_max_len should be in range 1..4");
        cv->cv_errno = ZQ_ENOFILE;
        return false;
    }
    if (!cv_read_trie(cv, stream, &cv->trie))
        return false;
    if (cv->source_shifts != 0 && !cv_read_trie(cv, stream, &cv->second_trie))
        return false;
    cv->convert = cv_choose_converter(cv);
    if (cv->convert == zq_cv_convert_single && cv->n[6] == 0)
        return cv_make_byte_table(cv);
    return true;
}

// Reads an opened conversion object into the handle and closes it.  0, or -1 with the
// error in the handle.
int32_t cv_load_stream(zq_cv_handle *cv, FILE *stream)
{
    int32_t err = 0;
    zq_in in;
    bool ok = in.load(stream);
    _zq_ext_fclose(stream);
    if (!ok)
        cv->cv_errno = ZQ_ENOMEM;
    else if (!(ok = zq_cv_read_header(in, &err) == 1))
        cv->cv_errno = err != 0 ? err : ZQ_ENOFILE;
    else
        ok = cv_read_body(cv, in);
    if (!ok) {
        // A failed handle converts nothing.
        cv->convert = nullptr;
        return -1;
    }
    zq_diag_log("CVO file loaded successfully.");
    return 0;
}

zq_cv_handle *cv_new_handle()
{
    auto *cv = static_cast<zq_cv_handle *>(zq_mem_alloc(sizeof(zq_cv_handle)));
    if (cv != nullptr)
        *cv = cv_static_init(0);
    return cv;
}

// ASCII letters compared without case; code-set names are.
bool cv_same_name(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

// The code-set part of a locale specification: after its first '.', up to a blank, the
// modifier's '@' or the end.  False when it does not fit out (cv_name_max + 1 bytes).
bool cv_codeset_part(const char *spec, char *out)
{
    out[0] = '\0';
    const char *dot = spec != nullptr ? strchr(spec, '.') : nullptr;
    if (dot == nullptr)
        return true;
    size_t n = strcspn(dot + 1, " @");
    if (n > cv_name_max)
        return false;
    memcpy(out, dot + 1, n);
    out[n] = '\0';
    return true;
}

} // namespace

zq_cv_handle *zq_cv_static_handle(int32_t err)
{
    switch (err) {
    case ZQ_ENOMEM: return &nomem_handle;
    case ZQ_EINVAL: return &nocodeset_handle;
    default: return &nofile_handle;
    }
}

bool zq_cv_is_static(const zq_cv_handle *cv)
{
    return cv == &nomem_handle || cv == &nofile_handle || cv == &nocodeset_handle;
}

extern "C" {

VLM_API int32_t zq_iconv_open1(zq_cv_handle **cv, const char *file)
{
    if (cv == nullptr)
        return -1;
    zq_cv_handle *h = cv_new_handle();
    if (h == nullptr) {
        *cv = &nomem_handle;
        return -1;
    }
    *cv = h;
    if (file == nullptr) {
        h->cv_errno = ZQ_ENOFILE;
        return -1;
    }
    FILE *stream = zq_open_object(nullptr, file, ZQ_CV_DIRWORD, ZQ_CV_VERSION);
    if (stream == nullptr) {
        h->cv_errno = ZQ_ENOFILE;
        return -1;
    }
    return cv_load_stream(h, stream);
}

VLM_API int32_t zq_iconv_open(zq_cv_handle **cv, const char *target, const char *source)
{
    if (cv == nullptr)
        return -1;
    char name[cv_name_max + 1];
    int n = target != nullptr && source != nullptr && !cv_same_name(target, source)
                ? snprintf(name, sizeof name, "%s_%s.cvo", source, target)
                : -1;
    if (n < 0 || static_cast<size_t>(n) > cv_name_max) {
        *cv = &nofile_handle;
        return -1;
    }
    return zq_iconv_open1(cv, name);
}

VLM_API int32_t zq_cv_open(zq_cv_handle **cv, const char *target_spec, const char *source_spec)
{
    if (cv == nullptr)
        return -1;
    char target[cv_name_max + 1];
    char source[cv_name_max + 1];
    if (!cv_codeset_part(target_spec, target) || !cv_codeset_part(source_spec, source) ||
        target[0] == '\0' || source[0] == '\0') {
        *cv = &nofile_handle;
        return -1;
    }
    if (cv_same_name(target, source)) {
        *cv = nullptr;
        return 0;
    }
    return zq_iconv_open(cv, target, source) == 0 ? 1 : -1;
}

VLM_API int32_t zq_cv_load(zq_cv_handle **cv, const char *target_spec, const char *source_spec,
                           const char *registry, const char *dir)
{
    if (cv == nullptr)
        return -1;
    uint16_t target = target_spec != nullptr ? zq_lc_spec2cs_num(nullptr, target_spec, registry)
                                             : ZQ_CS_NONE;
    uint16_t source = source_spec != nullptr ? zq_lc_spec2cs_num(nullptr, source_spec, registry)
                                             : ZQ_CS_NONE;
    if (target == ZQ_CS_NONE || source == ZQ_CS_NONE) {
        *cv = &nocodeset_handle;
        return -1;
    }
    if (target == source) {
        *cv = nullptr;
        return 0;
    }
    char name[16];
    snprintf(name, sizeof name, "%04x%04x.cvo", source, target);
    zq_cv_handle *h = cv_new_handle();
    if (h == nullptr) {
        *cv = &nomem_handle;
        return -1;
    }
    *cv = h;
    FILE *stream = dir != nullptr ? zq_open_in_dir(nullptr, dir, name, 0)
                                  : zq_open_object(nullptr, name, ZQ_CV_DIRWORD, ZQ_CV_VERSION);
    if (stream == nullptr) {
        h->cv_errno = ZQ_ENOFILE;
        return -1;
    }
    return cv_load_stream(h, stream) == 0 ? 1 : -1;
}

VLM_API int32_t zq_cv_unload(zq_cv_handle *cv)
{
    if (cv == nullptr)
        return -1;
    if (zq_cv_is_static(cv))
        return 0;
    zq_mbtree_free(cv->trie);
    zq_mbtree_free(cv->second_trie);
    zq_mem_free(cv);
    return 0;
}

} // extern "C"
