// The direct matchers on bytes and on wide strings, and rwildmatch.  A run of any-string
// characters keeps only its last position to return to: each element between two of them
// consumes exactly one character, so the leftmost place where such a segment matches is the
// only one worth keeping, and the work stays within pattern length x subject length.
#include "genlib/wildmatch.h"

#include "core/gentcb.h"
#include "core/lvx_env.h"
#include "core/lvx_ready.h"
#include "core/tcb.h"
#include "core/tcb_ready.h"
#include "core/text_helpers.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_chars.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>

namespace {

thread_local uint64_t step_count = 0;

// Whether c lies between lo and hi in the client locale's collation order; the locale is
// looked up at the first range a match meets, so that matches without one never do.
class range_order {
public:
    bool holds(uint32_t c, uint32_t lo, uint32_t hi)
    {
        if (!known_) {
            lvx_context *ctx = lvx_env_current();
            loc_ = static_cast<zq_locale *>(ctx != nullptr ? ctx->locale : lvx_env.locale);
            known_ = true;
            rank_ = wm_byte_ranks(loc_);
        }
        if (loc_ == nullptr || loc_->code_order)
            return lo <= c && c <= hi;
        if (rank_ != nullptr && c < 256 && lo < 256 && hi < 256)
            return rank_[lo] <= rank_[c] && rank_[c] <= rank_[hi];
        return lvx_wcinrange(c, lo, hi) != 0;
    }

private:
    bool known_ = false;
    zq_locale *loc_ = nullptr;
    const uint16_t *rank_ = nullptr;
};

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

    bool in_range(uint32_t c, uint32_t lo, uint32_t hi) { return ranges_.holds(c, lo, hi); }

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
    range_order ranges_;
};

// What the byte matcher's common case gives when the pattern's escape character comes up.
constexpr int32_t escape_met = -2;

// A class of the pattern tested against one character: where the pattern goes on after it
// (0 when it does not admit the character or has no members, -1 when it admits it but the
// pattern ends inside it), and the members compared, for the step count.
struct class_outcome {
    int32_t end;
    int32_t members;
};
constexpr int32_t class_fails = 0;
constexpr int32_t class_open_admits = -1;

// The class at p[i] == '[' of a pattern of m bytes (ending also at a NUL; Terminated: at the
// NUL alone) against c.
template <bool Terminated>
[[gnu::always_inline]] inline class_outcome byte_class_in_line(const unsigned char *p,
                                                               int32_t m, int32_t i, uint32_t c)
{
    auto at = [p, m](int32_t k) -> uint32_t {
        if constexpr (Terminated)
            return p[k];
        else
            return k < m ? p[k] : 0;
    };
    int32_t j = i + 1;
    uint32_t x = at(j);
    const bool neg = x == '^';
    if (neg)
        x = at(++j);
    else if (x == 0 || x == ']')
        return {class_fails, 0};
    bool found = false;
    int32_t members = 0;
    range_order ranges;
    while (x != 0 && x != ']') {
        ++members;
        const uint32_t after = at(j + 1);
        const uint32_t hi = after == '-' ? at(j + 2) : 0;
        if (hi == 0 || hi == ']') {
            found = found || x == c;
            ++j;
            x = after;
            continue;
        }
        j += 3;
        if (!found)
            found = ranges.holds(c, x, hi);
        x = at(j);
    }
    if (neg == found)
        return {class_fails, members};
    return {x != 0 ? j + 1 : class_open_admits, members};
}

// byte_class_in_line out of line: the matching loop keeps its registers for the texts.
template <bool Terminated>
[[gnu::noinline]] class_outcome byte_class(const unsigned char *p, int32_t m, int32_t i,
                                           uint32_t c)
{
    return byte_class_in_line<Terminated>(p, m, i, c);
}

// The wildcard and escape characters as the caller gave them.
class given_marks {
public:
    given_marks(unsigned char any, unsigned char one, unsigned char esc)
        : any_(any), one_(one), esc_(esc), classes_(any == '*')
    {
    }
    uint32_t any() const { return any_; }
    uint32_t one() const { return one_; }
    uint32_t esc() const { return esc_; }
    bool classes() const { return classes_; }
    // Whether c (not 0) in the pattern goes on where the subject holds the same character.
    bool same_goes_on(uint32_t c) const
    {
        return c != any_ && c != esc_ && !(classes_ && c == '[');
    }
    // Whether c stands for itself in the pattern (NUL does not), and may be searched for
    // after an any-string run.
    bool plain(uint32_t c) const { return c != 0 && same_goes_on(c) && c != one_; }

private:
    uint32_t any_, one_, esc_;
    bool classes_;
};

// MATCHES with its own wildcards and the escape '\\', as nearly every caller gives them: the
// characters are constants, and one table lookup tells a plain character.
class matches_marks {
public:
    static constexpr uint32_t any() { return '*'; }
    static constexpr uint32_t one() { return '?'; }
    static constexpr uint32_t esc() { return '\\'; }
    static constexpr bool classes() { return true; }
    static bool same_goes_on(uint32_t c) { return kinds[c] != wildcard; }
    static bool plain(uint32_t c) { return kinds[c] == 0; }

private:
    // 0 for a character that stands for itself, wildcard for the any-string, the escape and
    // the class; the one-character wildcard and the NUL are neither.
    static constexpr unsigned char wildcard = 1;
    static constexpr std::array<unsigned char, 256> kinds = [] {
        std::array<unsigned char, 256> t{};
        t['*'] = t['\\'] = t['['] = wildcard;
        t['?'] = t[0] = 2;
        return t;
    }();
};

// Where the byte matcher's search goes on: the places in the pattern and the subject, the
// last any-string run's (star_p < 0: none yet) with the character looked for after it, and
// the steps taken.
struct search_start {
    int32_t pi = 0;
    int32_t si = 0;
    int32_t star_p = -1;
    int32_t star_s = -1;
    uint32_t star_lit = 0;
    uint64_t steps = 0;
};

// The byte matcher's common case: a pattern whose escape character never comes up.  Either
// text ends at its length or at a NUL byte (Terminated: at the NUL alone), read as 0 here,
// so that one comparison of the two characters also tells that neither text has ended.  It
// answers as direct_match does, or escape_met when the escape character is reached: the
// escape rules, with their flag and their error under ANSI mode, are direct_match's alone,
// and it then answers from the start.
template <bool Terminated, class Marks>
class common_bytes {
public:
    common_bytes(const unsigned char *s, int32_t n, const unsigned char *p, int32_t m,
                 Marks marks)
        : s_(s), p_(p), n_(n), m_(m), marks_(marks)
    {
    }

    // From the start, or from where the search's first step, taken by the caller, goes on.
    int32_t run(const search_start &from)
    {
        int32_t pi = from.pi;
        int32_t si = from.si;
        int32_t star_p = from.star_p;
        int32_t star_s = from.star_s;
        uint32_t star_lit = from.star_lit;
        steps_ = from.steps;
        for (;;) {
            ++steps_;
            const uint32_t sc = s_at(si);
            const uint32_t pc = p_at(pi);
            if (pc == sc && sc != 0 && marks_.same_goes_on(pc)) [[likely]] {
                ++pi;
                ++si;
                continue;
            }
            if (sc == 0) {
                const int32_t t = tail(pi);
                if (t != 0)
                    return t;
            } else if (pc == 0) {
                // Nothing left of the pattern for the rest of the subject.
            } else if (pc == marks_.esc()) {
                return escape_met;
            } else if (pc == marks_.any()) {
                uint32_t next;
                do
                    next = p_at(++pi);
                while (next == marks_.any());
                if (next == 0)
                    return 1;
                star_p = pi;
                star_s = si;
                star_lit = marks_.plain(next) ? next : 0;
                if (!seek(star_s, star_lit))
                    return 0;
                pi = star_p;
                si = star_s;
                continue;
            } else if (marks_.classes() && pc == '[') {
                const class_outcome k = byte_class<Terminated>(p_, m_, pi, sc);
                steps_ += static_cast<uint64_t>(k.members);
                if (k.end > 0) {
                    pi = k.end;
                    ++si;
                    continue;
                }
                if (k.end == class_open_admits && s_at(si + 1) == 0)
                    return 1;
            } else if (pc == marks_.one()) {
                ++pi;
                ++si;
                continue;
            }
            // Back to the last any-string run, one character further on.
            if (star_p < 0)
                return 0;
            ++star_s;
            if (!seek(star_s, star_lit))
                return 0;
            pi = star_p;
            si = star_s;
        }
    }

    uint64_t steps() const { return steps_; }

private:
    uint32_t s_at(int32_t i) const
    {
        if constexpr (Terminated)
            return s_[i];
        else
            return i < n_ ? s_[i] : 0;
    }
    uint32_t p_at(int32_t i) const
    {
        if constexpr (Terminated)
            return p_[i];
        else
            return i < m_ ? p_[i] : 0;
    }

    // The first place from at on where the subject holds lit (any place when lit is 0) into
    // at; false when the subject ends first.
    bool seek(int32_t &at, uint32_t lit) const
    {
        if (lit == 0)
            return s_at(at) != 0;
        if constexpr (!Terminated && std::endian::native == std::endian::little) {
            // Eight bytes at a time while they lie within the length: the first that is
            // lit or a NUL is the lowest byte where either difference leaves a borrow.
            const uint64_t ones = 0x0101010101010101ull;
            const uint64_t highs = 0x8080808080808080ull;
            const uint64_t pattern = ones * lit;
            while (n_ - at >= 8) {
                uint64_t w = 0;
                std::memcpy(&w, s_ + at, sizeof w);
                const uint64_t x = w ^ pattern;
                const uint64_t hit = (((x - ones) & ~x) | ((w - ones) & ~w)) & highs;
                if (hit != 0) {
                    at += std::countr_zero(hit) / 8;
                    return s_[at] != 0;
                }
                at += 8;
            }
        }
        if constexpr (Terminated) {
            // A near place is found in line; past the first few bytes the library's search
            // goes on, stopping at the character or at the terminator.
            for (int32_t k = 0; k < 4; ++k, ++at) {
                const uint32_t c = s_[at];
                if (c == lit)
                    return true;
                if (c == 0)
                    return false;
            }
            const auto *text = reinterpret_cast<const char *>(s_);
            const char *found = std::strchr(text + at, static_cast<int>(lit));
            if (found == nullptr)
                return false;
            at = static_cast<int32_t>(found - text);
            return true;
        }
        for (;;) {
            const uint32_t c = s_at(at);
            if (c == lit)
                return true;
            if (c == 0)
                return false;
            ++at;
        }
    }

    // Whether the pattern from pi matches the end of the subject: 1, 0, or escape_met.
    int32_t tail(int32_t pi)
    {
        for (;;) {
            const uint32_t c = p_at(pi);
            if (c == 0)
                return 1;
            ++steps_;
            if (c == marks_.esc())
                return escape_met;
            if (c == marks_.any() || c == ' ') {
                ++pi;
            } else if (marks_.classes() && c == '[') {
                const class_outcome k = byte_class<Terminated>(p_, m_, pi, ' ');
                steps_ += static_cast<uint64_t>(k.members);
                if (k.end == class_fails)
                    return 0;
                if (k.end == class_open_admits)
                    return 1;
                pi = k.end;
            } else {
                return 0;
            }
        }
    }

    const unsigned char *s_;
    const unsigned char *p_;
    int32_t n_;
    int32_t m_;
    Marks marks_;
    uint64_t steps_ = 0;
};

// The byte matcher on a pattern whose escape character comes up.
[[gnu::noinline, gnu::cold]] int32_t escaped_bytes(const unsigned char *subject,
                                                   int32_t subject_len,
                                                   const unsigned char *pattern,
                                                   int32_t pattern_len, unsigned char any,
                                                   unsigned char one, unsigned char escape,
                                                   alltcb *root)
{
    direct_match<unsigned char> m(subject, subject_len, pattern, pattern_len, any, one, escape,
                                  root);
    return m.run();
}

// The common case's search, out of line from the checks before it (a pattern whose first
// character is an ordinary one that the subject does not start with has its answer there);
// a pattern whose escape character comes up is matched again from the start by the general
// matcher.
template <bool Terminated, class Marks>
[[gnu::noinline]] int32_t common_search(const unsigned char *subject, int32_t subject_len,
                                        const unsigned char *pattern, int32_t pattern_len,
                                        Marks marks, alltcb *root,
                                        const search_start &from = search_start{})
{
    common_bytes<Terminated, Marks> m(subject, subject_len, pattern, pattern_len, marks);
    const int32_t r = m.run(from);
    step_count += m.steps();
    if (r != escape_met) [[likely]]
        return r;
    return escaped_bytes(subject, Terminated ? INT32_MAX : subject_len, pattern,
                         Terminated ? INT32_MAX : pattern_len,
                         static_cast<unsigned char>(marks.any()),
                         static_cast<unsigned char>(marks.one()),
                         static_cast<unsigned char>(marks.esc()), root);
}

// The first place in s[0..n) that holds c or a NUL, or -1.
inline int32_t first_of_or_nul(const unsigned char *s, int32_t n, uint32_t c)
{
    int32_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // The first byte that is c or a NUL.
        const uint64_t pattern = wm_byte_copies(c);
        for (; n - at >= 8; at += 8) {
            uint64_t w = 0;
            std::memcpy(&w, s + at, sizeof w);
            if (const uint64_t hit = wm_zero_bytes(w ^ pattern) | wm_zero_bytes(w); hit != 0)
                return at + std::countr_zero(hit) / 8;
        }
    }
    for (; at < n; ++at)
        if (s[at] == c || s[at] == 0)
            return at;
    return -1;
}

// A pattern that starts with an any-string run (the subject not empty): followed by an
// ordinary character that the subject lacks, it fails in the search's first step, where the
// search looks for the character; the library's search finds that without setting it up.
template <bool Terminated, class Marks>
[[gnu::noinline]] int32_t lead_any_search(const unsigned char *subject, int32_t subject_len,
                                          const unsigned char *pattern, int32_t pattern_len,
                                          Marks marks, alltcb *root)
{
    const uint32_t p1 = Terminated || pattern_len > 1 ? pattern[1] : 0;
    if (!marks.plain(p1))
        return common_search<Terminated>(subject, subject_len, pattern, pattern_len, marks,
                                         root);
    int32_t at = 0;
    if constexpr (Terminated) {
        // The library's search stops at the character or at the terminator.
        const auto *text = reinterpret_cast<const char *>(subject);
        const char *found = std::strchr(text, static_cast<int>(p1));
        at = found != nullptr ? static_cast<int32_t>(found - text) : -1;
    } else {
        // The first byte that is the character or a NUL, eight at a time while they lie
        // within the length.
        at = first_of_or_nul(subject, subject_len, p1);
        if (at >= 0 && subject[at] == 0)
            at = -1;
    }
    if (at < 0) {
        step_count += 1;
        return 0;
    }
    // The run's first step found the character at at.
    search_start from;
    from.pi = from.star_p = 1;
    from.si = from.star_s = at;
    from.star_lit = p1;
    from.steps = 1;
    return common_search<Terminated>(subject, subject_len, pattern, pattern_len, marks, root,
                                     from);
}

// A pattern that starts with a class, tested on the subject's first character (not a NUL)
// before the search is set up: the search's first step.  A class that does not admit it
// has the answer there, and so does one followed by any-string characters alone.
template <bool Terminated, class Marks>
[[gnu::noinline]] int32_t lead_class_search(const unsigned char *subject, int32_t subject_len,
                                            const unsigned char *pattern, int32_t pattern_len,
                                            Marks marks, alltcb *root)
{
    const class_outcome k = byte_class_in_line<Terminated>(pattern, pattern_len, 0, subject[0]);
    const uint64_t steps = 1 + static_cast<uint64_t>(k.members);
    if (k.end <= 0) {
        // Admitted with the pattern ending inside the class: a match when the subject ends
        // after the character; else nothing to go back to.
        const bool one_char = Terminated || subject_len > 1 ? subject[1] == 0 : true;
        step_count += steps;
        return k.end == class_open_admits && one_char ? 1 : 0;
    }
    int32_t pi = k.end;
    auto p_at = [pattern, pattern_len](int32_t i) -> uint32_t {
        return Terminated || i < pattern_len ? pattern[i] : 0;
    };
    if (p_at(pi) == marks.any()) {
        while (p_at(pi) == marks.any())
            ++pi;
        if (p_at(pi) == 0) {
            step_count += steps + 1;
            return 1;
        }
    }
    search_start from;
    from.pi = k.end;
    from.si = 1;
    from.steps = steps;
    return common_search<Terminated>(subject, subject_len, pattern, pattern_len, marks, root,
                                     from);
}

int32_t wide_match_on(const zq_wchar *subject, const zq_wchar *pattern, zq_wchar any,
                      zq_wchar one, zq_wchar escape, alltcb *root)
{
    // Wide texts end only at their terminators.
    direct_match<zq_wchar> m(subject, INT32_MAX, pattern, INT32_MAX, any, one, escape, root);
    return m.run();
}

// A first pattern character that stands for itself and differs from the subject's first
// has the answer at once, in the one step of the search.
template <bool Terminated, class Marks>
[[gnu::always_inline]] inline int32_t first_then_search(const unsigned char *subject,
                                                        int32_t subject_len,
                                                        const unsigned char *pattern,
                                                        int32_t pattern_len, Marks marks,
                                                        alltcb *root)
{
    const uint32_t p0 = Terminated || pattern_len > 0 ? pattern[0] : 0;
    const uint32_t s0 = Terminated || subject_len > 0 ? subject[0] : 0;
    if (p0 != s0 && s0 != 0 && marks.plain(p0)) {
        step_count += 1;
        return 0;
    }
    // (A caller may give the any-string character as the escape, which then comes first.)
    if (p0 == marks.any() && marks.any() != marks.esc() && s0 != 0)
        return lead_any_search<Terminated>(subject, subject_len, pattern, pattern_len, marks,
                                           root);
    if (p0 == '[' && marks.classes() && marks.esc() != '[' && marks.esc() != marks.any() &&
        s0 != 0)
        return lead_class_search<Terminated>(subject, subject_len, pattern, pattern_len, marks,
                                             root);
    return common_search<Terminated>(subject, subject_len, pattern, pattern_len, marks, root);
}

// The byte matcher with other wildcards or another escape than MATCHES's: out of line from
// the common case, whose frame it would otherwise widen.
template <bool Terminated>
[[gnu::noinline]] int32_t given_marks_match(const unsigned char *subject, int32_t subject_len,
                                            const unsigned char *pattern, int32_t pattern_len,
                                            unsigned char any, unsigned char one,
                                            unsigned char escape, alltcb *root)
{
    return first_then_search<Terminated>(subject, subject_len, pattern, pattern_len,
                                         given_marks(any, one, escape), root);
}

// The byte matcher, its first checks compiled in line into each of its two callers.
template <bool Terminated>
[[gnu::always_inline]] inline int32_t byte_match_on(const unsigned char *subject,
                                                    int32_t subject_len,
                                                    const unsigned char *pattern,
                                                    int32_t pattern_len, unsigned char any,
                                                    unsigned char one, unsigned char escape,
                                                    alltcb *root)
{
    if (any == '*' && one == '?' && escape == '\\') [[likely]]
        return first_then_search<Terminated>(subject, subject_len, pattern, pattern_len,
                                             matches_marks{}, root);
    return given_marks_match<Terminated>(subject, subject_len, pattern, pattern_len, any, one,
                                         escape, root);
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
    return byte_match_on<false>(subject, subject != nullptr && subject_len > 0 ? subject_len : 0,
                                pattern, pattern != nullptr && pattern_len > 0 ? pattern_len : 0,
                                static_cast<unsigned char>(any), static_cast<unsigned char>(one),
                                static_cast<unsigned char>(escape), nullptr);
}

int32_t wm_widematch(const zq_wchar *subject, const zq_wchar *pattern, zq_wchar any,
                     zq_wchar one, zq_wchar escape)
{
    return wide_match_on(subject, pattern, any, one, escape, nullptr);
}

namespace {

// rwildmatch on the given thread block.
[[gnu::noinline]] int32_t rwildmatch_on(const char *subject, const char *pattern, int32_t any,
                                        int32_t one, alltcb *root)
{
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
        return byte_match_on<true>(reinterpret_cast<const unsigned char *>(subject), INT32_MAX,
                                   reinterpret_cast<const unsigned char *>(pattern), INT32_MAX,
                                   static_cast<unsigned char>(any),
                                   static_cast<unsigned char>(one), '\\', root);
    }
    return wide_route(loc, subject, pattern, any, one, root);
}

} // namespace

int32_t rwildmatch_tcb(const char *subject, const char *pattern, int32_t any, int32_t one,
                       alltcb *root)
{
    return rwildmatch_on(subject, pattern, any, one, root);
}

extern "C" VLM_API int32_t rwildmatch(const char *subject, const char *pattern, int32_t any,
                                      int32_t one)
{
    // The thread bound and loaded, in a locale whose wide forms are the bytes: the byte route
    // at once, without the checks of rwildmatch_on made again.
    alltcb *root = rt_check_alltcb_in_line();
    if (root != nullptr && subject != nullptr && pattern != nullptr && lvx_tcb_ready(root))
        [[likely]] {
        if (auto *loc = static_cast<zq_locale *>(root->lvx->locale); widens_to_bytes(loc))
            [[likely]]
            return byte_match_on<true>(reinterpret_cast<const unsigned char *>(subject),
                                       INT32_MAX,
                                       reinterpret_cast<const unsigned char *>(pattern),
                                       INT32_MAX, static_cast<unsigned char>(any),
                                       static_cast<unsigned char>(one), '\\', root);
    }
    return rwildmatch_on(subject, pattern, any, one, root);
}
