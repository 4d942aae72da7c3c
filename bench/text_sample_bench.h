// Shared by the code-set benchmarks: a sample text of about 64 KiB and its recoding through
// the C library's iconv, the peer they are measured against.
#ifndef BENCH_TEXT_SAMPLE_BENCH_H
#define BENCH_TEXT_SAMPLE_BENCH_H

#include <iconv.h>

#include <string>

namespace kit_bench {

// line repeated until the text holds at least 64 KiB.
inline std::string sample_text(const std::string &line)
{
    std::string s;
    while (s.size() < 65536)
        s += line;
    return s;
}

// The text in another code set, through the C library.
inline std::string iconv_recode(const std::string &text, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4, '\0');
    char *in = const_cast<char *>(text.data());
    size_t il = text.size();
    char *op = out.data();
    size_t ol = out.size();
    iconv(cd, &in, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

} // namespace kit_bench

#endif
