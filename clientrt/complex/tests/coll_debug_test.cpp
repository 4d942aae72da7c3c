// The collection trace dumps: hex dumps line by line, and silence while the debug word is 0.
#include <gtest/gtest.h>

#include <cstdio>

#include "coll_model.h"

using namespace coll_test;

namespace {

// What a dump printed, without its first line (which carries an address).
std::string after_first_line(const std::string &out)
{
    // Output with no newline comes back whole, so a dump cut down to one line still shows up in
    // the comparison.
    const size_t nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

// run is a plain function pointer, so the lambdas passed in capture nothing; whatever they need
// travels through arg.
std::string captured(void (*run)(const void *), const void *arg)
{
    // Text already waiting in stdout goes out before the redirect, so the result holds just what
    // run prints.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    run(arg);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST(CollDebug, HexDumpOfFortyBytes)
{
    // Forty bytes make two full lines of 16 and a tail of 8, so the padding of a short hex column
    // is checked as well.
    char bytes[40];
    for (int i = 0; i < 40; ++i)
        bytes[i] = static_cast<char>(0x41 + i);   // 'A' on
    // Byte 3 would be 0x44, 'D'. As a newline it must show as 0a in hex and as a dot in the text,
    // or it would break the line.
    bytes[3] = '\n';
    const std::string out = captured([](const void *b) { coll::hexdump(40, b); }, bytes);
    // The prefix stops at the first 0 of the address, as the rest changes from run to run.
    EXPECT_EQ(out.substr(0, 12), "40 bytes @ 0");
    EXPECT_EQ(after_first_line(out),
              "    0: 41 42 43 0a 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50 ABC.EFG HIJKLMNOP\n"
              "   16: 51 52 53 54 55 56 57 58  59 5a 5b 5c 5d 5e 5f 60 QRSTUVW XYZ[\\]^_`\n"
              "   32: 61 62 63 64 65 66 67 68                          abcdefg h\n"
              "\n");
}

TEST(CollDebug, HexDumpSuppressesRepeatedLines)
{
    // The line at 16 repeats the line at 0 and gives way to the notice of 1 row; the tail at 32 is
    // zeros too but shorter, and still prints.
    const char zeros[40] = {};
    const std::string out = captured([](const void *b) { coll::hexdump(40, b); }, zeros);
    EXPECT_EQ(after_first_line(out),
              "    0: 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 ....... .........\n"
              "\t****** dup output suppressed 1 rows\n"
              "   32: 00 00 00 00 00 00 00 00                          ....... .\n"
              "\n");
}

TEST(CollDebug, NothingPrintedWhileTheWordIsZero)
{
    vlm_coll_set_debug(0);
    const std::string out = captured(
        [](const void *) {
            // Nested elements take insertion, reading, tuple building and the nested put through
            // one capture, so a single stray print in one of them fails the test.
            model_value m(elem_form::nested, {nested_elem(be32(1), 1), nested_elem(be32(2), 2)});
            std::string e = nested_elem(be32(3), 3);
            vlm_coll_insert(&m.c, e.data(), static_cast<int32_t>(e.size()), 0);
            m.read_all();
            vlm_coll_tuple(&m.c);
            aligned_buf env{};
            vlm_coll_set_nested_coll(&m.c, env.bytes);
            vlm_coll_put_coll(&m.c, env.bytes);
        },
        nullptr);
    EXPECT_EQ(out, "");
}

TEST(CollDebug, TracePointsPrintWhenSelected)
{
    vlm_coll_set_debug(0xF);
    const std::string out = captured(
        [](const void *) {
            model_value m(elem_form::fixed_int, {be32(1), be32(2)});
            std::string e = be32(3);
            vlm_coll_insert(&m.c, e.data(), 4, 0);
            m.read_all();
        },
        nullptr);
    // The debug word outlives the test, so it goes back to 0 for whatever runs next.
    vlm_coll_set_debug(0);
    EXPECT_NE(out.find("Dumping collection in vlm_coll_insert\n"), std::string::npos);
    // Two INTEGERs of 4 bytes make the 8: this dump shows the value before the third element goes
    // in.
    EXPECT_NE(out.find("\tLIST cl_len = 8, cl_datalen = 8\n"), std::string::npos);
    EXPECT_NE(out.find("\t\ttype: "), std::string::npos);
    EXPECT_NE(out.find("new_changelog created\n"), std::string::npos);
    EXPECT_NE(out.find("vlm_coll_next returns data:\n"), std::string::npos);
    // Cardinality 3 counts the inserted element, so the read sees the change as well as the
    // original data.
    EXPECT_NE(out.find("cursor_seek( n_elems: 1, CSEEK_SET), cardinality: 3\n"), std::string::npos);
    EXPECT_NE(out.find("\t returns data_elem_run: "), std::string::npos);
}

} // namespace
