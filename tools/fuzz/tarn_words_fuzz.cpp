// The command driver's readers of outside text: the words of a response file's line and the
// lookup of each word as an option, a file kind and a suffix.  A word is never empty, holds a
// blank or tab only inside the quotes it begins with, and the words together are no longer
// than the text; a lookup gives no code, or a row's code with the row, or a
// value code of the row's list.
#include "tarn.h"

#include "fuzz_check.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string rest;
    for (const std::string &w : tn_words(text)) {
        FUZZ_CHECK(!w.empty());
        if (w[0] != '"')
            FUZZ_CHECK(w.find_first_of(" \t") == std::string::npos);
        rest += w;
        const std::string word = w.c_str();   // as a command-line argument, to its first zero
        const tn_lookup_result r = tn_lookup(word.c_str(), "next");
        if (r.code == 0) {
            FUZZ_CHECK(r.kind == tn_found::plain);
        } else {
            FUZZ_CHECK(r.row != nullptr);
            FUZZ_CHECK(tn_is_option(word.c_str()));
            if ((r.row->flags & TN_F_TYPE) != TN_F_LIST)
                FUZZ_CHECK(r.code == r.row->code);
            else if (r.kind != tn_found::bad_value)
                FUZZ_CHECK(r.code >= r.row->code && r.code < r.row->code + 7);
        }
        (void)tn_file_kind(word);
        const std::string stem = tn_strip_suffix(word);
        FUZZ_CHECK(word.compare(0, stem.size(), stem) == 0);
        const std::string base = tn_base_name(word);
        FUZZ_CHECK(base.find_first_of("\\/") == std::string::npos);
    }
    FUZZ_CHECK(rest.size() <= text.size());
    return 0;
}
