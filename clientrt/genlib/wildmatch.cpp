// The direct matchers on bytes and on wide strings, and rwildmatch.  A run of any-string
// characters keeps only its last position to return to: each element between two of them
// consumes exactly one character, so the leftmost place where such a segment matches is the
// only one worth keeping, and the work stays within pattern length x subject length.
#include "genlib/wildmatch.h"

#include "core/gentcb.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/text_helpers.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_chars.h"

#include <climits>
#include <cstring>
#include <iterator>

namespace {

thread_local uint64_t step_count = 0;

// Reports a bad escape: -1278 under ANSI mode (the comparison then ends), else the flag.
bool bad_escape_ends(alltcb *root)
{
    if (root == nullptr)
        root = rt_check_alltcb();
    if (get_ansimode() != 0) {
        if (root != nullptr)
            set_toerrno_tcb(WM_BAD_ESCAPE, root);
        return true;
    }
    if (root != nullptr && root->gen != nullptr)
        root->gen->match_badesc = 1;
    return false;
}

// A NUL character ends either text as its length does.  The ends are found while matching
// rather than measured first: most matches decide within the first few characters, and
// every read is at most one past a character already known not to end its text.
template <class C>
class direct_match {
public:
    direct_match(const C *s, int32_t n, const C *p, int32_t m, uint32_t any, uint32_t one,
                 uint32_t esc, alltcb *root)
        : s_(s), n_(s != nullptr && n > 0 ? n : 0), p_(p), m_(p != nullptr && m > 0 ? m : 0),
          any_(any), one_(one), esc_(esc), root_(root), classes_(any == '*')
    {
    }

    // The steps go to the thread's counter once per match: a thread-local access in the loop
    // would cost as much as the comparison it counts.
    ~direct_match() { step_count += steps_; }

    [[gnu::always_inline]] int32_t run()
    {
        int32_t pi = 0;
        int32_t si = 0;
        // A failed branch returns to the last any-string run at the next non-empty
        // remainder; none left means no match.
        int32_t star_p = -1;
        int32_t star_s = -1;
        // When the run is followed by an ordinary character, only the places where the
        // subject holds that character can go on (0: any place).
        uint32_t star_lit = 0;
        auto seek = [&]() {
            if (star_lit != 0) {
                if constexpr (sizeof(C) == 1) {
                    // A terminated subject (its end not found yet): the library's search
                    // stops at the character or at the terminator, whichever comes first.
                    if (n_ == INT32_MAX) {
                        const auto *text = reinterpret_cast<const char *>(s_);
                        const char *at_lit =
                            std::strchr(text + star_s, static_cast<int>(star_lit));
                        if (at_lit == nullptr)
                            return false;
                        star_s = static_cast<int32_t>(at_lit - text);
                        pi = star_p;
                        si = star_s;
                        return true;
                    }
                }
                for (;;) {
                    if (star_s >= n_)
                        return false;
                    const uint32_t c = at(s_, star_s);
                    if (c == star_lit)
                        break;
                    if (c == 0) {
                        n_ = star_s;
                        return false;
                    }
                    ++star_s;
                }
            } else if (s_end(star_s)) {
                return false;
            }
            pi = star_p;
            si = star_s;
            return true;
        };
        auto retry = [&]() {
            if (star_p < 0)
                return false;
            ++star_s;
            return seek();
        };
        for (;;) {
            ++steps_;
            if (s_end(si)) {
                if (tail(pi))
                    return 1;
                if (!retry())
                    return 0;
                continue;
            }
            if (p_end(pi)) {
                if (!retry())
                    return 0;
                continue;
            }
            const uint32_t pc = at(p_, pi);
            const uint32_t sc = at(s_, si);
            // The common step first: an ordinary pattern character equal to the subject's.
            // Otherwise the escape is tested before the wildcards, should a caller give a
            // wildcard as its escape.
            if (pc == sc && pc != any_ && pc != esc_ && !(classes_ && pc == '[')) {
                ++pi;
                ++si;
                continue;
            }
            if (pc == esc_) {
                if (p_end(pi + 1)) {
                    bad_escape_ends(root_);
                    return 1;
                }
                const uint32_t e = at(p_, pi + 1);
                if (!valid_escape(e) && bad_escape_ends(root_))
                    return 1;
                if (e == sc) {
                    pi += 2;
                    ++si;
                    continue;
                }
                if (!retry())
                    return 0;
                continue;
            }
            if (pc == any_) {
                do
                    ++pi;
                while (!p_end(pi) && at(p_, pi) == any_);
                if (p_end(pi))
                    return 1;
                star_p = pi;
                star_s = si;
                const uint32_t next = at(p_, pi);
                star_lit = next == esc_ || next == one_ || (classes_ && next == '[') ? 0 : next;
                if (!seek())
                    return 0;
                continue;
            }
            if (classes_ && pc == '[') {
                const klass k = scan(pi, sc);
                if (!k.empty && k.admits && !k.terminated && s_end(si + 1))
                    return 1;
                if (k.empty || !k.admits || !k.terminated) {
                    if (!retry())
                        return 0;
                    continue;
                }
                pi = k.end;
                ++si;
                continue;
            }
            if (pc == one_) {
                ++pi;
                ++si;
                continue;
            }
            if (!retry())
                return 0;
        }
    }

private:
    struct klass {
        bool empty;
        bool admits;
        bool terminated;
        int32_t end;
    };

    static uint32_t at(const C *t, int32_t i) { return static_cast<uint32_t>(t[i]); }

    // Whether the subject (the pattern) ends at i; a NUL there becomes its length.
    bool s_end(int32_t i)
    {
        if (i >= n_)
            return true;
        if (s_[i] != 0)
            return false;
        n_ = i;
        return true;
    }
    bool p_end(int32_t i)
    {
        if (i >= m_)
            return true;
        if (p_[i] != 0)
            return false;
        m_ = i;
        return true;
    }

    bool valid_escape(uint32_t c) const
    {
        return c == esc_ || c == any_ || c == one_ || (one_ == '?' && (c == '[' || c == ']'));
    }

    bool in_range(uint32_t c, uint32_t lo, uint32_t hi)
    {
        // Only a range needs the locale: the lookup stays off the common path.
        if (!loc_known_) {
            lvx_context *ctx = lvx_env_current();
            loc_ = static_cast<zq_locale *>(ctx != nullptr ? ctx->locale : lvx_env.locale);
            loc_known_ = true;
            rank_ = wm_byte_ranks(loc_);
        }
        if (loc_ == nullptr || loc_->code_order)
            return lo <= c && c <= hi;
        if (rank_ != nullptr && c < 256 && lo < 256 && hi < 256)
            return rank_[lo] <= rank_[c] && rank_[c] <= rank_[hi];
        return lvx_wcinrange(c, lo, hi) != 0;
    }

    // The class at p[i] == '[' tested against c.
    klass scan(int32_t i, uint32_t c)
    {
        int32_t j = i + 1;
        bool neg = false;
        if (!p_end(j) && at(p_, j) == '^') {
            neg = true;
            ++j;
        }
        klass k{};
        k.empty = !neg && (p_end(j) || at(p_, j) == ']');
        if (k.empty)
            return k;
        bool found = false;
        while (!p_end(j) && at(p_, j) != ']') {
            ++steps_;
            const uint32_t x = at(p_, j);
            if (!p_end(j + 1) && at(p_, j + 1) == '-' && !p_end(j + 2) && at(p_, j + 2) != ']') {
                found = found || in_range(c, x, at(p_, j + 2));
                j += 3;
            } else {
                found = found || x == c;
                ++j;
            }
        }
        k.terminated = !p_end(j);
        k.end = k.terminated ? j + 1 : m_;
        k.admits = neg ? !found : found;
        return k;
    }

    // Whether the pattern from pi matches the end of the subject.
    bool tail(int32_t pi)
    {
        while (!p_end(pi)) {
            ++steps_;
            const uint32_t c = at(p_, pi);
            if (c == esc_) {
                if (p_end(pi + 1)) {
                    bad_escape_ends(root_);
                    return true;
                }
                if (at(p_, pi + 1) != ' ')
                    return false;
                pi += 2;
            } else if (c == any_ || c == ' ') {
                ++pi;
            } else if (classes_ && c == '[') {
                const klass k = scan(pi, ' ');
                if (k.empty || !k.admits)
                    return false;
                pi = k.end;
            } else {
                return false;
            }
        }
        return true;
    }

    const C *s_;
    int32_t n_;
    const C *p_;
    int32_t m_;
    uint32_t any_, one_, esc_;
    alltcb *root_;
    bool classes_;
    uint64_t steps_ = 0;
    bool loc_known_ = false;
    zq_locale *loc_ = nullptr;
    const uint16_t *rank_ = nullptr;
};

int32_t wide_match_on(const zq_wchar *subject, const zq_wchar *pattern, zq_wchar any,
                      zq_wchar one, zq_wchar escape, alltcb *root)
{
    // Wide texts end only at their terminators.
    direct_match<zq_wchar> m(subject, INT32_MAX, pattern, INT32_MAX, any, one, escape, root);
    return m.run();
}

// The byte matcher, compiled in line into each of its two callers (left to itself the
// compiler would make the matching loop a call of its own from both).
[[gnu::always_inline]] inline int32_t byte_match_on(const unsigned char *subject, int32_t subject_len,
                      const unsigned char *pattern, int32_t pattern_len, unsigned char any,
                      unsigned char one, unsigned char escape, alltcb *root)
{
    direct_match<unsigned char> m(subject, subject_len, pattern, pattern_len, any, one, escape,
                                  root);
    return m.run();
}

// Whether the locale's wide form of a text is its bytes, one value each, as in a single-byte
// code set: no conversion can fail there.
bool widens_to_bytes(const zq_locale *loc)
{
    return loc == nullptr || loc->to_wcs_fn == nullptr || loc->to_wcs_fn == _zq_is_mbstowcs;
}

// A text's wide form: in the inline room when it fits, else in a buffer of its own of
// (bytes + 1) values.
class wide_text {
public:
    ~wide_text()
    {
        if (heap_ != nullptr)
            crtv_free(heap_);
    }
    // false when the text does not convert or memory runs out.
    bool convert(zq_locale *loc, const char *text)
    {
        size_t bytes = std::strlen(text);
        if (bytes > INT32_MAX - 1)
            return false;
        zq_wchar *out = room_;
        if (bytes + 1 > std::size(room_)) {
            heap_ = static_cast<zq_wchar *>(crtv_malloc((bytes + 1) * sizeof(zq_wchar)));
            if (heap_ == nullptr)
                return false;
            out = heap_;
        }
        data_ = out;
        const auto *b = reinterpret_cast<const unsigned char *>(text);
        if (loc == nullptr || loc->to_wcs_fn == nullptr) {
            for (size_t i = 0; i <= bytes; ++i)
                out[i] = b[i];
            return true;
        }
        int32_t *word = _zq_ext_errno(loc);
        if (word != nullptr)
            *word = 0;
        int32_t r = loc->to_wcs_fn(loc, out, b, static_cast<int32_t>(bytes + 1));
        if (r < 0 || (word != nullptr && *word != 0))
            return false;
        out[r < static_cast<int32_t>(bytes) ? r : static_cast<int32_t>(bytes)] = 0;
        return true;
    }
    const zq_wchar *data() const { return data_; }

private:
    zq_wchar room_[128];
    zq_wchar *heap_ = nullptr;
    zq_wchar *data_ = room_;
};

// rwildmatch in a multibyte locale: both texts in their wide forms.  Apart from the byte
// route, whose frame stays free of the two texts' rooms.
[[gnu::noinline]] int32_t wide_route(zq_locale *loc, const char *subject, const char *pattern,
                                     int32_t any, int32_t one, alltcb *root)
{
    wide_text ws;
    wide_text wp;
    if (!ws.convert(loc, subject) || !wp.convert(loc, pattern))
        return -1;
    return wide_match_on(ws.data(), wp.data(), static_cast<unsigned char>(any),
                         static_cast<unsigned char>(one), '\\', root);
}

} // namespace

uint64_t wm_steps() { return step_count + wm_compiled_steps; }

int32_t wm_bytematch(const unsigned char *subject, int32_t subject_len,
                     const unsigned char *pattern, int32_t pattern_len, int32_t any, int32_t one,
                     int32_t escape)
{
    return byte_match_on(subject, subject_len, pattern, pattern_len,
                         static_cast<unsigned char>(any), static_cast<unsigned char>(one),
                         static_cast<unsigned char>(escape), nullptr);
}

int32_t wm_widematch(const zq_wchar *subject, const zq_wchar *pattern, zq_wchar any,
                     zq_wchar one, zq_wchar escape)
{
    return wide_match_on(subject, pattern, any, one, escape, nullptr);
}

namespace {

// rwildmatch on the given thread block, or on the calling thread's when look_up is set: the
// lookup made here, where the arguments are kept anyway, rather than in a frame around it.
[[gnu::noinline]] int32_t rwildmatch_on(const char *subject, const char *pattern, int32_t any,
                                        int32_t one, alltcb *root, bool look_up)
{
    if (look_up)
        root = rt_check_alltcb();
    if (root == nullptr)
        return WM_NO_MEMORY;
    if (subject == nullptr || pattern == nullptr)
        return -1;
    if (lvx_init_tcb(root) != 0)
        return -1;
    auto *loc = static_cast<zq_locale *>(root->lvx != nullptr ? root->lvx->locale : nullptr);
    if (widens_to_bytes(loc)) {
        // The wide forms would hold the bytes themselves: the bytes are matched as they are,
        // each text ending at its terminator (found while matching, not measured first).
        return byte_match_on(reinterpret_cast<const unsigned char *>(subject), INT32_MAX,
                             reinterpret_cast<const unsigned char *>(pattern), INT32_MAX,
                             static_cast<unsigned char>(any), static_cast<unsigned char>(one),
                             '\\', root);
    }
    return wide_route(loc, subject, pattern, any, one, root);
}

} // namespace

int32_t rwildmatch_tcb(const char *subject, const char *pattern, int32_t any, int32_t one,
                       alltcb *root)
{
    return rwildmatch_on(subject, pattern, any, one, root, false);
}

extern "C" VLM_API int32_t rwildmatch(const char *subject, const char *pattern, int32_t any,
                                      int32_t one)
{
    return rwildmatch_on(subject, pattern, any, one, nullptr, true);
}
