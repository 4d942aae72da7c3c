// The C text each host type is declared with, against the runtime's view of that type: a
// probe compiled by gcc with the headers generated code includes checks that the written
// type has the size and alignment the runtime reads and writes.
#include "decl_nodes.h"
#include "tarnc_fixture.h"

#include "sqltypes.h"
#include "typed_value.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tarnc_test;

// Builds a C probe from the type texts p_ctype_text gives and the sizes and alignments the runtime
// reports, then lets gcc settle whether they agree. The checks are _Static_assert lines, so a
// mismatch stops the compile and the probe never has to be run. That test is skipped where gcc
// cannot be started; the other compares the texts themselves and needs no compiler.
bool have_gcc() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

std::string trimmed(const char *t)
{
    std::string s = t != nullptr ? t : "";
    return s.substr(s.find_first_not_of(' '));
}

TEST(DeclLayout, WrittenTypesHaveTheRuntimesSizeAndAlignment)
{
    if (!have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    const int codes[] = {CSHORTTYPE,    CINTTYPE,    CLONGTYPE,     CFLOATTYPE,
                         CDOUBLETYPE,   CDECIMALTYPE, CMONEYTYPE,   CDATETYPE,
                         CDATETIMETYPE, CLOCTYPE,    CINTERVALTYPE, CINT8TYPE};
    std::string probe = "#include <sqlhdr.h>\n#include <sqliapi.h>\n";
    for (const int code : codes) {
        const std::string text = trimmed(p_ctype_text(code, 0, nullptr));
        const std::string t = "t_" + std::to_string(code);
        probe += "typedef " + text + " " + t + ";\n";
        // rtypmsize runs here, in the test process; its result goes into the probe as a plain
        // number for gcc to compare with its own sizeof.
        probe += "_Static_assert(sizeof(" + t + ") == " + std::to_string(rtypmsize(code, 0)) +
                 ", \"size of " + text + " for " + std::to_string(code) + "\");\n";
        // Offset 1 moved up to a type's next boundary is the alignment itself: with a boundary of
        // 8, 1 becomes 8.
        probe += "_Static_assert(_Alignof(" + t + ") == " + std::to_string(rtypalign(1, code)) +
                 ", \"alignment of " + text + " for " + std::to_string(code) + "\");\n";
    }
    // The second codes write the same types.
    probe += "_Static_assert(__builtin_types_compatible_p(short int, t_" +
             std::to_string(CSHORTTYPE) + "), \"short int\");\n";
    // The t_ names are the typedefs written by the loop, so a code used here has to stay in codes.
    probe += "_Static_assert(__builtin_types_compatible_p(long int, t_" +
             std::to_string(CLONGTYPE) + "), \"long int\");\n";
    probe += "_Static_assert(__builtin_types_compatible_p(dec_t, t_" +
             std::to_string(CMONEYTYPE) + "), \"money\");\n";
    kit_test::scratch_dir dir;
    FILE *f = std::fopen((dir.path() / "probe.c").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(probe.c_str(), f);
    // Closing flushes the text to the file before gcc, a separate process, reads it.
    std::fclose(f);
    const std::string cmd = "cd " + dir.str() + " && gcc -Wall -Werror -c -I " +
                            std::string(TARNC_INCL_DIR) + " probe.c -o probe.o 2>probe.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << kit_test::slurp(dir.path() / "probe.err") << probe;
}

TEST(DeclLayout, TypeTexts)
{
    EXPECT_STREQ(p_ctype_text(CCHARTYPE, 0, nullptr), "  char");
    EXPECT_STREQ(p_ctype_text(CSHORTTYPE, 85, nullptr), "short int");
    EXPECT_STREQ(p_ctype_text(CLONGTYPE, 86, nullptr), "long int");
    EXPECT_STREQ(p_ctype_text(CCOLLECTIONTYPE, 0, nullptr), "  vlm_collection_t *");
    // For this type code the second argument picks the structure: 82 and 83 give different texts.
    EXPECT_STREQ(p_ctype_text(CFIXEDBINARYTYPE, 82, nullptr), "  vlm_lo_stat_t");
    EXPECT_STREQ(p_ctype_text(CFIXEDBINARYTYPE, 83, nullptr), "  vlm_lo_create_spec_t");
    // A text passed as third argument comes back as it is, leading blanks included.
    EXPECT_STREQ(p_ctype_text(CFIXEDBINARYTYPE, 0, "  my_t"), "  my_t");
    EXPECT_STREQ(p_ctype_text(CVARBINARYTYPE, 95, nullptr), "  void");
    EXPECT_STREQ(p_ctype_text(91, 0, nullptr), "void");
    EXPECT_EQ(p_ctype_text(99, 0, nullptr), nullptr);
}

}   // namespace
