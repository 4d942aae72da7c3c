// ITString: shared text with the locale's comparison, measuring, trimming and tokens, its
// stream operators and the parameter-marker counter.
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cxx_internal.h"
#include "irawstr.h"
#include "zq_api.h"

// Holds text in a counted ITSSString that copies share; a null storage pointer is the null string,
// which stays distinct from the empty one. Changing methods put a new storage in place of the
// shared one, or first take a private copy with own(), so other holders never see the change.
// Comparisons settle what they can from equal bytes and the context's cache and ask the locale's
// collation only for the rest. Trimming, tokens and the marker counter step by MCharLen, because a
// byte may be part of a longer character; a length below 1 ends the walk.
const ITString ITString::Null;

namespace {

// A null text gives no storage at all, while "" gives a storage of size 0; the null tests in the
// methods below rest on that difference.
ITSSString *make_storage(const char *text)
{
    return text == nullptr ? nullptr : ITSSString::Make(text, std::strlen(text));
}

// The storage converted from the client code set to the database code set when the two
// locales are set and differ; else a plain copy.
ITSSString *make_converted(const char *text)
{
    if (text == nullptr)
        return nullptr;
    it_locale_use loc;
    const char *client = loc->LocaleName();
    const char *db = _zq_ext_getenv("DB_LOCALE");
    if (client != nullptr && db != nullptr && loc->NeedToConvertCodeset(client, db) == 1) {
        const int n = static_cast<int>(std::strlen(text));
        const int room = loc->SizeForCodesetConversion(db, client, n);
        // A negative size or a failed conversion is not reported: control falls through to the
        // plain copy of the unconverted text.
        if (room >= 0) {
            // The extra zeroed byte keeps the result terminated, which make_storage needs because
            // it measures with strlen.
            std::vector<char> buf(static_cast<size_t>(room) + 1, '\0');
            if (loc->ConvertCodeset(buf.data(), text, db, client) >= 0)
                return make_storage(buf.data());
        }
    }
    return make_storage(text);
}

// One character of at most 4 bytes lowered into a zeroed buffer; the bytes written.
int lower_char(zq_locale *loc, const char *c, int n, char (&out)[4])
{
    std::memset(out, 0, sizeof out);
    unsigned short taken = 0;
    return it_ctx_tolower(loc, out, c, taken, n);
}

// The lengths are compared first, so memcmp runs only over a count that holds for both sides.
bool same_bytes(const char *a, int na, const char *b, int nb)
{
    return na == nb && std::memcmp(a, b, static_cast<size_t>(na)) == 0;
}

// Equal of two texts of different bytes.  Two different strings of characters that the
// locale always tells apart need no collation.
int collate_equal(const char *a, int na, bool a_ascii, const char *b, int nb, bool b_ascii)
{
    it_locale_ctx loc;
    const it_str_cache *cache = it_str_cache_of(loc.get());
    // For a text known to be ASCII, the context's ascii_distinct flag can answer without looking
    // at the string; otherwise it_str_distinct examines its bytes.
    auto distinct = [cache](const char *s, int n, bool ascii) {
        return ascii && cache != nullptr ? cache->ascii_distinct || it_str_distinct(cache, s, n)
                                         : it_str_distinct(cache, s, n);
    };
    // Both texts must pass. If only one does, the other may still hold characters that collate
    // equal to different ones, so the collation has to decide.
    if (distinct(a, na, a_ascii) && distinct(b, nb, b_ascii))
        return 0;
    return it_ctx_collate(loc.get(), a, b, -1, -1) == 0 ? 1 : 0;
}

// Only the sign of the result has meaning to the caller. No byte counts are given, so both texts
// must be zero terminated.
int collate(const char *a, const char *b)
{
    it_locale_ctx loc;
    return it_ctx_collate(loc.get(), a, b, -1, -1);
}

// The kept answer for the characters at a and b: the ASCII table's for two ASCII bytes,
// else the pair's (asked of the library the first time), with the characters' lengths in
// *ca and *cb; it_step_library when the library must walk them.
inline it_case_step kept_step(it_str_cache *cache, zq_locale *loc, const char *a, int na, const char *b, int nb,
                              int *ca, int *cb)
{
    // The OR of the two bytes stays below 0x80 only if both are ASCII: 0x41 | 0x62 is 0x63, but
    // 0x41 | 0xC3 is 0xC3. This path does not write *ca and *cb, so callers must set both to 1
    // beforehand.
    if (cache != nullptr && (static_cast<unsigned char>(*a) | static_cast<unsigned char>(*b)) < 0x80)
        if (const it_case_step st =
                it_str_ascii_step(cache, static_cast<unsigned char>(*a), static_cast<unsigned char>(*b));
            st != it_step_library)
            return st;
    return it_str_case_step(cache, loc, a, na, b, nb, ca, cb);
}

// The bytes at the start of a and b (at most n) that are the same and below 128: where each
// such byte is a character whose lowering succeeds, the walk steps over them unchanged.
int same_ascii_run(const it_str_cache *cache, const char *a, const char *b, int n)
{
    if (cache == nullptr || !cache->ascii_plain)
        return 0;
    int i = 0;
    // Eight bytes are compared at a time, and the byte loop below finds the exact end. With n = 12
    // and the first 10 bytes equal, one block passes, a second would not fit, and the byte loop
    // moves i from 8 to 10.
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        uint64_t y;
        // Copying into integers allows the texts to start at any address, where a direct 8-byte
        // load would need alignment.
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        // The mask picks the top bit of each of the eight bytes. As x equals y at that point,
        // testing x covers both texts.
        if (x != y || (x & 0x8080808080808080u) != 0)
            break;
    }
    while (i < n && a[i] == b[i] && static_cast<unsigned char>(a[i]) < 0x80)
        ++i;
    return i;
}

// The walk over the start of two terminated texts while both are plain ASCII, where the
// context ranks those bytes: -1, 0 or 1 once decided, else 2 with *done the bytes passed.
int ranked_run(const it_str_cache *cache, const char *a, const char *b, int *done)
{
    *done = 0;
    if (cache == nullptr || !cache->ranked)
        return 2;
    const uint8_t *rank = cache->rank;
    // No length bounds this loop. It relies on both texts being terminated and on the zero byte
    // sharing its rank with no other byte, so that the shorter text decides the order before
    // either is read past its end.
    for (int i = 0;; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        // The pair at i is left unread by the ranking. All pairs before it had equal ranks and one
        // byte each, so the caller can move both texts on by the same count.
        if ((x | y) >= 0x80) {
            *done = i;
            return 2;
        }
        if (rank[x] != rank[y])
            return rank[x] < rank[y] ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// The case-blind walks go character by character: both lengths, both lowered forms, and the
// collation of two different forms.  A pair of short characters takes its outcome from the
// context's cache (the library's own answer for that pair, kept).  Like the answer for
// identical bytes, an answer that calls no library routine leaves the locale's error word
// as it was.
int equal_no_case(const char *a, int na, const char *b, int nb)
{
    // Texts of different byte size are unequal at once, without asking the locale. This also lets
    // the single counter left serve both texts in the walk.
    if (na != nb)
        return 0;
    it_locale_ctx ctx;
    zq_locale *loc = ctx.get();
    it_str_cache *cache = it_str_cache_of(loc);
    int done = 0;
    if (const int r = ranked_run(cache, a, b, &done); r != 2)
        return r == 0 ? 1 : 0;
    a += done;
    b += done;
    int left = na - done;
    while (left > 0) {
        if (const int same = same_ascii_run(cache, a, b, left); same > 0) {
            a += same;
            b += same;
            left -= same;
            continue;
        }
        // One byte each is the right length when the ASCII table answers, since kept_step then
        // leaves these as they are.
        int ca = 1;
        int cb = 1;
        it_case_step st = kept_step(cache, loc, a, left, b, left, &ca, &cb);
        if (st != it_step_library) {
            // Only it_step_go_on means that the pair matches; either order, before or after, is
            // simply unequal here.
            if (ca != cb || st != it_step_go_on)
                return 0;
            a += ca;
            b += cb;
            left -= ca;
            continue;
        }
        ca = it_ctx_charlen(loc, a, left);
        cb = it_ctx_charlen(loc, b, left);
        // Characters of different length would put the two texts out of step with the shared
        // counter.
        if (ca != cb)
            return 0;
        // The upper bound of 4 also protects the lowering buffers la and lb, which have four bytes
        // each.
        if (ca < 1 || ca > 4)   // not a character: the rest must agree byte for byte
            return std::memcmp(a, b, static_cast<size_t>(left)) == 0 ? 1 : 0;
        char la[4], lb[4];
        const int wa = lower_char(loc, a, ca, la);
        const int wb = lower_char(loc, b, cb, lb);
        // Equal lowered bytes need no collation; different ones may still match if the locale
        // collates them as equal.
        if (!same_bytes(la, wa, lb, wb) && it_ctx_collate(loc, la, lb, wa, wb) != 0)
            return 0;
        a += ca;
        b += cb;
        left -= ca;
    }
    return 1;
}

// Negative, zero or positive as the first text orders before, with or after the second.
int order_no_case(const char *a, int na, const char *b, int nb)
{
    it_locale_ctx ctx;
    zq_locale *loc = ctx.get();
    it_str_cache *cache = it_str_cache_of(loc);
    int done = 0;
    // A decided result is already -1, 0 or 1 and is returned as it is; 2 means that the walk must
    // go on from done.
    if (const int r = ranked_run(cache, a, b, &done); r != 2)
        return r;
    a += done;
    na -= done;
    b += done;
    nb -= done;
    while (na > 0 && nb > 0) {
        // The run is limited to the shorter remainder, so neither text is read beyond its end.
        if (const int same = same_ascii_run(cache, a, b, na < nb ? na : nb); same > 0) {
            a += same;
            na -= same;
            b += same;
            nb -= same;
            continue;
        }
        int ca = 1;
        int cb = 1;
        it_case_step st = kept_step(cache, loc, a, na, b, nb, &ca, &cb);
        if (st != it_step_library) {
            if (st != it_step_go_on)
                return st == it_step_before ? -1 : 1;
        } else {
            ca = it_ctx_charlen(loc, a, na);
            cb = it_ctx_charlen(loc, b, nb);
            // Here the two lengths may differ, so each is tested. If either is not a usable
            // character, the remainders are ordered by their bytes.
            if (ca < 1 || ca > 4 || cb < 1 || cb > 4)
                return std::strcmp(a, b);
            char la[4], lb[4];
            const int wa = lower_char(loc, a, ca, la);
            const int wb = lower_char(loc, b, cb, lb);
            // The same bytes collate equal: only different characters need the collation.
            if (!same_bytes(la, wa, lb, wb)) {
                if (const int r = it_ctx_collate(loc, la, lb, wa, wb); r != 0)
                    return r;
            }
        }
        // The characters may differ in byte length, so each text advances and counts down by its
        // own.
        a += ca;
        na -= ca;
        b += cb;
        nb -= cb;
    }
    // One text ran out with no difference found, so the shorter orders first: "ab" against "abc"
    // ends with na = 0 and nb = 1 and gives -1.
    return nb > 0 ? -1 : (na > 0 ? 1 : 0);
}

} // namespace

ITString::ITString() : storage_(nullptr) {}

ITString::ITString(const char *text) : storage_(make_storage(text)) {}

ITString::ITString(const char *text, int convert)
    : storage_(convert != 0 ? make_converted(text) : make_storage(text))
{
}

// Copying shares the storage and adds a reference, which the destructor later gives back; no text
// is copied.
ITString::ITString(const ITString &other) : storage_(other.storage_)
{
    if (storage_ != nullptr)
        storage_->AddRef();
}

ITString::~ITString()
{
    if (storage_ != nullptr)
        storage_->Release();
}

const char *ITString::Data() const
{
    return storage_ == nullptr ? nullptr : storage_->data();
}

ITString &ITString::operator=(const ITString &other)
{
    // The new reference is taken before the old one is released. On self-assignment with a count
    // of 1 this goes 1, 2, 1; the other order would reach 0 and lose the storage.
    if (other.storage_ != nullptr)
        other.storage_->AddRef();
    if (storage_ != nullptr)
        storage_->Release();
    storage_ = other.storage_;
    return *this;
}

ITString &ITString::operator=(const char *text)
{
    // The new storage is made first because text may point into the old one, as in s = s.Data().
    ITSSString *fresh = make_storage(text);
    if (storage_ != nullptr)
        storage_->Release();
    storage_ = fresh;
    return *this;
}

int ITString::Equal(const ITString &other) const
{
    // Two null strings are equal, but a null string and an empty one are not.
    if (storage_ == nullptr || other.storage_ == nullptr)
        return storage_ == nullptr && other.storage_ == nullptr ? 1 : 0;
    const ITSSString &a = *storage_;
    const ITSSString &b = *other.storage_;
    // Shared storage or identical bytes decide without a locale; only texts with different bytes
    // reach the collation.
    if (&a == &b || (a.size() == b.size() && std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0))
        return 1;
    return collate_equal(a.data(), a.size(), a.ascii(), b.data(), b.size(), b.ascii());
}

int ITString::Equal(const char *other) const
{
    if (storage_ == nullptr || other == nullptr)
        return storage_ == nullptr && other == nullptr ? 1 : 0;
    // The same bytes collate equal in every locale; only different ones need the collation.
    if (std::strcmp(storage_->data(), other) == 0)
        return 1;
    // Nothing is known about the bytes of a plain pointer, so its ASCII flag is passed as false
    // and it_str_distinct has to examine them.
    return collate_equal(storage_->data(), storage_->size(), storage_->ascii(), other,
                         static_cast<int>(std::strlen(other)), false);
}

int ITString::EqualNoCase(const ITString &other) const
{
    if (storage_ == nullptr || other.storage_ == nullptr)
        return storage_ == nullptr && other.storage_ == nullptr ? 1 : 0;
    return equal_no_case(storage_->data(), storage_->size(), other.storage_->data(), other.storage_->size());
}

int ITString::EqualNoCase(const char *other) const
{
    if (storage_ == nullptr || other == nullptr)
        return storage_ == nullptr && other == nullptr ? 1 : 0;
    return equal_no_case(storage_->data(), storage_->size(), other, static_cast<int>(std::strlen(other)));
}

int ITString::LessThan(const ITString &other) const
{
    // Data() is null for a null string, so the overload below applies its null rules to both
    // operands.
    return LessThan(other.Data());
}

int ITString::LessThan(const char *other) const
{
    // Null orders before every non-null text, even the empty one, and two nulls are not less than
    // each other. LessThanNoCase keeps the same rule.
    if (storage_ == nullptr)
        return other != nullptr ? 1 : 0;
    if (other == nullptr)
        return 0;
    return collate(storage_->data(), other) < 0 ? 1 : 0;
}

int ITString::LessThanNoCase(const ITString &other) const
{
    if (storage_ == nullptr)
        return other.storage_ != nullptr ? 1 : 0;
    if (other.storage_ == nullptr)
        return 0;
    return order_no_case(storage_->data(), storage_->size(), other.storage_->data(), other.storage_->size()) < 0
               ? 1
               : 0;
}

int ITString::LessThanNoCase(const char *other) const
{
    if (storage_ == nullptr)
        return other != nullptr ? 1 : 0;
    if (other == nullptr)
        return 0;
    return order_no_case(storage_->data(), storage_->size(), other, static_cast<int>(std::strlen(other))) < 0
               ? 1
               : 0;
}

// The locale's MLength does the measuring, so the result can differ from Size(), which is the byte
// count. A null string measures 0, like an empty one.
int ITString::Length() const
{
    if (storage_ == nullptr)
        return 0;
    it_locale_use loc;
    return loc->MLength(storage_->data(), storage_->size());
}

int ITString::Size() const
{
    return storage_ == nullptr ? 0 : storage_->size();
}

ITString &ITString::Append(const char *text)
{
    // Appending null changes nothing, so a null string stays null, whereas appending "" turns it
    // into an empty one.
    if (text == nullptr)
        return *this;
    if (storage_ == nullptr) {
        storage_ = make_storage(text);
        return *this;
    }
    // The joined storage is complete before the old one is released, since text may point into the
    // old one: s.Append(s) arrives here with its own data.
    ITSSString *joined = ITSSString::Make(storage_->data(), static_cast<size_t>(storage_->size()), text,
                                        std::strlen(text));
    storage_->Release();
    storage_ = joined;
    return *this;
}

ITString &ITString::Append(const ITString &other)
{
    if (other.storage_ == nullptr)
        return *this;
    // A null string takes a share of the other's storage instead of copying its text.
    if (storage_ == nullptr)
        return *this = other;
    return Append(other.storage_->data());
}

namespace {
// A private copy of the storage, to change in place.
ITSSString *own(ITSSString *s)
{
    ITSSString *copy = ITSSString::Make(s->data(), static_cast<size_t>(s->size()));
    s->Release();
    return copy;
}
} // namespace

ITString &ITString::Trim(const char *chars)
{
    if (storage_ == nullptr)
        return *this;
    // The private copy must come before the write below, which would otherwise show in every
    // string sharing the storage.
    storage_ = own(storage_);
    if (chars == nullptr || *chars == '\0')
        return *this;
    it_locale_use loc;
    // Only the first character of chars is searched for; cl is its length in bytes and whatever
    // follows it is ignored.
    const int cl = loc->MCharLen(chars, static_cast<int>(std::strlen(chars)));
    if (cl < 1)
        return *this;
    // The text is cut at the place MRScan returns, and the character found there goes too.
    if (char *at = loc->MRScan(storage_->data(), chars, storage_->size(), cl); at != nullptr) {
        *at = '\0';
        // The bytes were changed directly, so the storage has to bring what it keeps about them,
        // such as the size, up to date.
        storage_->resync();
    }
    return *this;
}

ITString &ITString::TrimWhite()
{
    if (storage_ == nullptr)
        return *this;
    storage_ = own(storage_);
    it_locale_use loc;
    char *p = storage_->mutable_data();
    int left = storage_->size();
    // Start of the current unbroken run of white space, reset by each other character. For "a b"
    // followed by two blanks it is set at 1, cleared at b and set again at 3, so the final cut
    // leaves "a b".
    char *run = nullptr;
    while (left > 0) {
        const int n = loc->MCharLen(p, left);
        if (n < 1)
            return *this;   // not a character: the walk ends, nothing is cut
        if (loc->IsSpace(p, n) != 0) {
            if (run == nullptr)
                run = p;
        } else {
            run = nullptr;
        }
        p += n;
        left -= n;
    }
    if (run != nullptr) {
        // p has reached the end, so this clears the whole trailing run. A text of nothing but
        // white space becomes empty, not null.
        std::memset(run, 0, static_cast<size_t>(p - run));
        storage_->resync();
    }
    return *this;
}

long ITString::Hash() const
{
    if (storage_ == nullptr)
        return 0;
    return static_cast<long>(storage_->hash());
}

// Returns the token at or after the byte offset position and moves position past it; a null result
// means there is none. From "ab_1, 'x''y'" successive calls starting at 0 give ab_1 (position 4),
// the comma (5) and 'x'y' (12), and then null.
ITString ITString::GetToken(int &position) const
{
    if (storage_ == nullptr)
        return ITString();
    const int n = storage_->size();
    // An offset outside the text is left unchanged, so calling again after the last token keeps
    // returning null.
    if (position < 0 || position >= n)
        return ITString();
    it_locale_use loc;
    const char *text = storage_->data();
    const char *end = text + n;
    const char *p = text + position;
    // White space before the token.
    int cl = 0;
    while (p < end) {
        cl = loc->MCharLen(p, static_cast<int>(end - p));
        if (cl < 1) {
            // position stops on the bytes that form no character, so a further call ends at the
            // same place.
            position = static_cast<int>(p - text);
            return ITString();
        }
        if (loc->IsSpace(p, cl) == 0)
            break;
        p += cl;
    }
    if (p >= end) {
        // Only white space was left; moving to the end makes the next call stop at the range test.
        position = n;
        return ITString();
    }
    std::string token;
    auto take = [&](int bytes) {
        token.append(p, static_cast<size_t>(bytes));
        p += bytes;
    };
    // Gives 0 at the end of the text, which ends the loops below in the same way as a bad
    // character does.
    auto next_len = [&]() { return p < end ? loc->MCharLen(p, static_cast<int>(end - p)) : 0; };
    if (cl == 1 && (*p == '\'' || *p == '"')) {
        const char quote = *p;
        take(1);
        // Set when a quote has been read that may close the token or be the first of a doubled
        // pair; the next character decides. The outer quotes stay in the token and a doubled quote
        // inside becomes one.
        bool pending = false;
        bool ended = false;
        while (p < end) {
            const int c = next_len();
            if (c < 1)
                break;
            if (c == 1 && *p == quote) {
                if (pending)
                    token += quote;
                pending = !pending;
                ++p;
                continue;
            }
            // Another character follows the pending quote, so that quote closed the token. p is
            // not advanced, and the next call starts at this character.
            if (pending) {
                token += quote;
                pending = false;
                ended = true;
                break;
            }
            take(c);
        }
        // The text ended, or a bad character came, right after a possible closing quote, so it is
        // added here. A token with no closing quote is returned as far as it was read.
        if (pending && !ended)
            token += quote;
    } else if (loc->IsDigit(p, cl) != 0 || (cl == 1 && *p == '.')) {
        // last holds the byte length of the previous character, as a dot is taken only after a
        // one-byte one. The number of dots is not limited: 1.2.3 is one token.
        int last = cl;
        take(cl);
        for (int c; (c = next_len()) >= 1;) {
            if (!(loc->IsDigit(p, c) != 0 || (last == 1 && c == 1 && *p == '.')))
                break;
            last = c;
            take(c);
        }
    } else if (loc->IsAlpha(p, cl) != 0) {
        // Digits and underscores may continue a word but do not open this branch; an underscore is
        // taken only after a one-byte character.
        int last = cl;
        take(cl);
        for (int c; (c = next_len()) >= 1;) {
            if (!(loc->IsAlpha(p, c) != 0 || loc->IsDigit(p, c) != 0 || (last == 1 && c == 1 && *p == '_')))
                break;
            last = c;
            take(c);
        }
    } else {
        take(cl);
    }
    position = static_cast<int>(p - text);
    return ITString(token.c_str());
}

int ITString::IsQuoted() const
{
    if (storage_ == nullptr || storage_->size() == 0)
        return 0;
    const char *t = storage_->data();
    const char q = t[0];
    if (q != '\'' && q != '"')
        return 0;
    // The last occurrence of the opening quote must be the final byte; quotes in between do not
    // matter. A lone quote is both first and last and counts as quoted.
    return std::strrchr(t, q) == t + storage_->size() - 1 ? 1 : 0;
}

int ITString::Unquote()
{
    if (IsQuoted() == 0)
        return 0;
    const int n = storage_->size();
    // For 'ab' with n = 4 this takes 2 bytes from offset 1. A lone quote has n = 1 and gives an
    // empty string, where n - 2 would be negative.
    ITSSString *inner = ITSSString::Make(storage_->data() + (n > 1 ? 1 : 0), static_cast<size_t>(n > 1 ? n - 2 : 0));
    storage_->Release();
    storage_ = inner;
    return 1;
}

const char *ITString::Scan(const char *chars) const
{
    if (storage_ == nullptr || chars == nullptr || *chars == '\0')
        return nullptr;
    it_locale_use loc;
    // As in Trim, only the first character of chars is looked for.
    const int cl = loc->MCharLen(chars, static_cast<int>(std::strlen(chars)));
    if (cl < 1)
        return nullptr;
    return loc->MScan(storage_->data(), chars, storage_->size(), cl);
}

std::ostream &operator<<(std::ostream &out, const ITString &s)
{
    // A null string has no data to print, so the word null stands in; the output does not tell it
    // from a string holding that word.
    return out << (s.IsNull() != 0 ? "null" : s.Data());
}

std::istream &operator>>(std::istream &in, ITString &s)
{
    // The stream is read to its end and getline drops the line breaks, so the lines "a" and "b"
    // become "ab". If no line can be read, s stays null.
    s = ITString::Null;
    // Whole lines: a line longer than any fixed buffer is still read entire.
    for (std::string line; std::getline(in, line);)
        s.Append(line.c_str());
    return in;
}

int itCountQuestionMarks(const char *sql)
{
    if (sql == nullptr)
        return 0;
    // after_dash means one dash was seen outside quotes and the next character decides: a second
    // dash starts a comment that lasts to the line end, others return to normal or open a quote.
    enum { normal, in_single, in_double, after_dash, in_comment } state = normal;
    // The number of quotes now open. It tells a closing quote whether to return to the other kind
    // or to normal: in 'a"b?"c' it goes 1, 2, 1, 0 and the marker is not counted.
    int depth = 0;
    int count = 0;
    it_locale_use loc;
    int left = static_cast<int>(std::strlen(sql));
    const char *p = sql;
    while (left > 0) {
        const int n = loc->MCharLen(p, left);
        if (n < 1)
            break;
        // A longer character cannot be a quote, dash or marker, so its bytes are not examined; it
        // only cancels a waiting dash.
        if (n > 1) {
            if (state == after_dash)
                state = normal;
        } else {
            switch (*p) {
            case '\n':
                if (state == after_dash || state == in_comment)
                    state = normal;
                break;
            case '"':
                if (state == in_double) {
                    --depth;
                    state = depth > 0 ? in_single : normal;
                } else if (state != in_comment) {
                    ++depth;
                    state = in_double;
                }
                break;
            case '\'':
                // A doubled quote needs no case of its own: in 'it''s ?' the second quote closes,
                // the third opens again, and the marker is still inside.
                if (state == in_single) {
                    --depth;
                    state = depth > 0 ? in_double : normal;
                } else if (state != in_comment) {
                    ++depth;
                    state = in_single;
                }
                break;
            case '-':
                if (state == after_dash)
                    state = in_comment;
                else if (state == normal)
                    state = after_dash;
                break;
            case '?':
                // A marker directly after a single dash counts, as in 5-?, while those in quotes
                // or comments are passed over.
                if (state == normal || state == after_dash) {
                    ++count;
                    state = normal;
                }
                break;
            default:
                if (state == after_dash)
                    state = normal;
                break;
            }
        }
        p += n;
        left -= n;
    }
    return count;
}
