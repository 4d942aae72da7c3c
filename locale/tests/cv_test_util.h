// Conversion object fixtures for the tests: a small base file built in text, with fields
// that a case replaces, and tries given as a list of source characters and their values.
#ifndef LOCALE_TESTS_CV_TEST_UTIL_H
#define LOCALE_TESTS_CV_TEST_UTIL_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_conv.h"

namespace cv_test {

// One source character (its bytes) and its conversion value as hexadecimal text: byte 0
// (flags and count) and the target bytes, e.g. "1161" for one target byte 'a'.
struct entry {
    std::string source;
    std::string value;
};

// The stored form of a trie of these characters, nested layout.
inline std::string trie_text(const std::vector<entry> &entries)
{
    struct node {
        std::map<int, std::string> values;
        std::map<int, int> states;
        std::map<int, std::unique_ptr<node>> kids;
    };
    node root;
    size_t max_len = 0;
    size_t min_len = 4;
    for (const entry &e : entries) {
        node *n = &root;
        for (size_t i = 0; i < e.source.size(); ++i) {
            int b = static_cast<unsigned char>(e.source[i]);
            if (i + 1 == e.source.size()) {
                n->states[b] = 4;
                n->values[b] = e.value;
            } else {
                n->states[b] = 1;
                auto &k = n->kids[b];
                if (!k)
                    k = std::make_unique<node>();
                n = k.get();
            }
        }
        max_len = std::max(max_len, e.source.size());
        min_len = std::min(min_len, e.source.size());
    }
    auto runs = [](const auto &items) {
        std::string s;
        char head[16];
        for (const auto &[index, item] : items) {
            snprintf(head, sizeof head, "%02X%03X%03X", index, 1, 1);
            s += head;
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, int>) {
                char v[4];
                snprintf(v, sizeof v, "%02X", item);
                s += v;
            } else {
                s += item;
            }
            s += " ";
        }
        return s + "00000000";
    };
    std::string out = std::to_string(max_len) + " " + std::to_string(min_len) + " 1\n00\n";
    auto write = [&](auto &self, const node &n) -> void {
        out += "1 " + std::string(n.values.empty() ? "0" : "1") + "\n" + runs(n.states);
        if (!n.values.empty())
            out += runs(n.values);
        out += "\n";
        for (const auto &[b, k] : n.kids)
            self(self, *k);
    };
    write(write, root);
    return out;
}

// A conversion object in text; each field is one piece of the file, replaced by a case.
struct fixture {
    std::string type = "FILE_TYPE=codeset_conversion_object";
    std::string version = "COMPILER_VERSION=9";
    std::string header = "HEADER_LENGTH=4\nSOURCE=fixture";
    std::string shifts = "0 0";
    std::string sequences = "0000";
    // Target shortest and longest, two numbers of no effect, source shortest and longest,
    // and the single-byte table switch.
    std::string numbers = "1 2 0 0 1 2 1";
    std::string factor = "2";
    std::vector<entry> chars = {
        {"A", "1161"},          // exact
        {"B", "0142"},          // a character without conversion
        {std::string(1, '\0'), "1900"}, // the terminator
        {"\x81\x40", "12C1C2"}, // two source bytes to two target bytes
        {"S", "3173"},          // a substitute
        {"W", "125757"},        // one source byte to two target bytes
        {"Q", "1171"},          // bit 4 alone marks a conversion
    };
    std::vector<entry> second; // the second source state's trie, when shifts says so
    std::string tries;         // when not empty: the tries' text as it stands

    std::string text() const
    {
        std::string s = type + "\n" + version + "\n" + header + "\n" + shifts + "\n" + sequences +
                        "\n" + numbers + "\n" + factor + "\n";
        if (!tries.empty())
            return s + tries;
        s += trie_text(chars);
        if (!second.empty())
            s += trie_text(second);
        return s;
    }
};

inline int32_t error_of(zq_cv_handle *cv)
{
    return *_zq_ext_errno(reinterpret_cast<zq_locale *>(cv));
}

// The outcome of converting a whole text (len: counted, else terminated) into a buffer.
struct result {
    int32_t rc;
    std::string out;
    size_t consumed;
    int32_t left; // bytes not converted (counted input)
    int32_t room; // room left
    int32_t substituted;
    int32_t err;
};

inline result convert(zq_cv_handle *cv, const std::string &text, bool counted = true,
                      int32_t room = 64, conv_state *state = nullptr)
{
    std::vector<unsigned char> buf(static_cast<size_t>(room) + 1, 0xEE);
    const unsigned char *in = reinterpret_cast<const unsigned char *>(text.c_str());
    const unsigned char *start = in;
    unsigned char *out = buf.data();
    int32_t len = static_cast<int32_t>(text.size());
    int32_t free_room = room;
    int32_t sub = -1;
    cv->cv_errno = 0;
    int32_t rc = zq_cv_mconv(cv, state, &in, counted ? &len : nullptr, &out, &free_room, &sub);
    // Nothing may be written past the room.
    EXPECT_EQ(buf[static_cast<size_t>(room)], 0xEE);
    return result{rc,
                  std::string(reinterpret_cast<char *>(buf.data()),
                              static_cast<size_t>(out - buf.data())),
                  static_cast<size_t>(in - start),
                  len,
                  free_room,
                  sub,
                  error_of(cv)};
}

// A handle from a fixture file written into a temporary directory; released at the end.
class loaded {
public:
    explicit loaded(const fixture &f, const std::string &name = "fixture.cvo")
    {
        dir_.write(name, f.text());
        rc = zq_iconv_open1(&cv, (dir_.path() / name).c_str());
    }
    ~loaded()
    {
        if (cv != nullptr && cv->sb_table != nullptr)
            zq_destroystring(cv->sb_table);
        zq_cv_unload(cv);
    }
    loaded(const loaded &) = delete;
    loaded &operator=(const loaded &) = delete;

    zq_cv_handle *cv = nullptr;
    int32_t rc = -2;

private:
    lc_test::temp_dir dir_;
};

} // namespace cv_test

#endif
