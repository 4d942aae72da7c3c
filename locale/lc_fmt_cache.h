// Date and time formats kept in their prepared form: the wide text of a multibyte format
// with its directives read once, per thread, for each context and format text.  A context
// change of any kind (a category loaded, copied or freed, a context released) makes every
// prepared form older than it stale, so a context freed and another allocated at the same
// address never meets the old one's forms.
#ifndef LOCALE_LC_FMT_CACHE_H
#define LOCALE_LC_FMT_CACHE_H

#include <cstddef>
#include <cstdint>

#include "fmt_directive.h"
#include "zq_locale.h"

// Marks every prepared form made so far stale; called wherever a context's data changes
// or a context is freed.
void zq_lc_changed();
// The count zq_lc_changed raises: what a per-thread store keeps beside what it derived from
// a context, to know it current.
uint64_t zq_lc_change_count();

// One directive of a prepared format: where its '%' stands in the wide text, the parsed
// directive and the offset after it, or the error its parse gave.
struct zq_tf_step {
    uint32_t at;
    uint32_t next;
    int32_t err;
    zq_fmt_directive d;
};

struct zq_tf_prepared {
    const zq_wchar *wide; // terminated by 0
    size_t length;
    const zq_tf_step *steps;
    size_t count;
};

// The directives of a wide format in the order a walk from its start meets them: after a
// directive the walk goes on at its end, and the first directive that fails to parse ends
// the list.
class zq_tf_cursor {
public:
    zq_tf_cursor() = default;
    explicit zq_tf_cursor(const zq_tf_prepared *p) : p_(p) {}
    // The directive at the '%' percent: true with *d and *next (or *err) from the prepared
    // form when it has one there, false when the caller parses it itself.
    bool take(const zq_wchar *percent, zq_fmt_directive *d, const zq_wchar **next, int32_t *err)
    {
        if (p_ == nullptr || i_ >= p_->count)
            return false;
        const zq_tf_step &s = p_->steps[i_];
        if (percent != p_->wide + s.at)
            return false;
        ++i_;
        *err = s.err;
        if (s.err == 0) {
            *d = s.d;
            *next = p_->wide + s.next;
        }
        return true;
    }

private:
    const zq_tf_prepared *p_ = nullptr;
    size_t i_ = 0;
};

// Holds the prepared form of the multibyte format fmt in ctx for as long as it lives, or
// nothing: when the format does not widen (the caller's own widening then reports it), when
// memory runs out, or in a call made while another holds a prepared form on this thread.
class zq_tf_lease {
public:
    zq_tf_lease(zq_locale *ctx, const char *fmt);
    ~zq_tf_lease();
    zq_tf_lease(const zq_tf_lease &) = delete;
    zq_tf_lease &operator=(const zq_tf_lease &) = delete;
    const zq_tf_prepared *get() const { return held_ ? &form_ : nullptr; }

private:
    zq_tf_prepared form_{};
    bool held_ = false;
};

#endif
