// End to end: generated C whose statement texts hold Shift-JIS characters, some ending in a
// backslash byte, goes through the multibyte filter, compiles with gcc -Wall -Werror, and the
// program prints its texts byte for byte as they were written.
#include "tools_fixture.h"

namespace {

using namespace tools_test;

const std::string so = "\x83\x5C";    // KATAKANA SO: its second byte is a backslash
const std::string hyo = "\x95\x5C";   // the kanji for "table": likewise
const std::string a_kana = "\x83\x41";

// The form in which the preprocessor writes statement texts: static character arrays that
// the generated calls take.
std::string generated_source(const std::vector<std::string> &texts)
{
    std::string src = "#include <stdio.h>\n#include <string.h>\n\n";
    for (size_t i = 0; i < texts.size(); ++i)
        src += "static const char _Cn" + std::to_string(i) + "[] = \"" + texts[i] + "\";\n";
    src += "\n/* " + so + " and " + hyo + " in a comment */\nint main(void)\n{\n";
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string n = "_Cn" + std::to_string(i);
        src += "    fwrite(" + n + ", 1, strlen(" + n + "), stdout);\n    putchar('\\n');\n";
    }
    src += "    return 0;\n}\n";
    return src;
}

run_result shell(const std::string &command, const fs::path &dir)
{
    return run_program("/bin/sh", {{"-c", command}, {}, "", {}, {}, ""}, dir);
}

TEST(TarnmfEndToEnd, FilteredLiteralsCompileAndPrintAsWritten)
{
    const std::vector<std::string> texts = {
        "select name from t where n = '" + so + hyo + a_kana + "'",
        so,
        "update t set n = '" + a_kana + "%" + so + "' where k = 1",
    };
    std::string expected;
    for (const std::string &t : texts)
        expected += t + "\n";
    for (const std::vector<std::string> &switches :
         {std::vector<std::string>{}, {"-all"}, {"-comm", "-all"}}) {
        SCOPED_TRACE(switches.empty() ? std::string("no switch") : switches.back());
        kit_test::scratch_dir dir("tarnmf_e2e");
        dir.write("demo.c", generated_source(texts));
        // Unfiltered, a backslash byte escapes the closing quote.
        EXPECT_NE(shell("gcc -Wall -Werror -c -o raw.o demo.c", dir.path()).status, 0);
        run_spec spec{switches, sjis_locale(), "", {}, {}, ""};
        spec.args.push_back("demo.c");
        const run_result f = run_program(TARNMF_PROGRAM, spec, dir.path());
        ASSERT_EQ(f.status, 0) << f.err;
        const run_result cc = shell("gcc -Wall -Werror -o demo demo.c", dir.path());
        ASSERT_EQ(cc.status, 0) << cc.err;
        const run_result p = run_program((dir.path() / "demo").string(), {}, dir.path());
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.out, expected);
    }
}

} // namespace
