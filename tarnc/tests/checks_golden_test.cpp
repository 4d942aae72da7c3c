// Sources through the checked program against golden C files (tests/checks/): every form of
// the connection statements, WHENEVER sequences, the session switches, transactions, the
// database statements, the dynamic-SQL, cursor, descriptor and diagnostics statements (also
// under -local and -icheck), the statements on collection and row variables, the definitions,
// privileges and other statements sent as their own text, stored routines, a declare section
// with typedefs and a structure, and -thread with the SQLCONTEXT brackets.  Each generated
// file compiles with gcc -Wall -Werror against the kit's headers.  TARNC_GOLDEN_UPDATE=1
// rewrites the golden files.
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace cfs = std::filesystem;

const cfs::path checks_fixtures = cfs::path(TARNC_PASS2_FIXTURES).parent_path() / "checks";

bool checks_have_gcc() { return std::system("command -v gcc >/dev/null 2>&1") == 0; }

// Runs the command in dir; its status, with its standard error in *err.
int checks_shell(const cfs::path &dir, const std::string &cmd, std::string *err)
{
    const std::string line = "cd '" + dir.string() + "' && " + cmd + " 2>stderr.txt";
    const int rc = std::system(line.c_str());
    *err = kit_test::slurp(dir / "stderr.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct checks_golden {
    const char *name;     // tests/checks/NAME.ec and NAME.c (NAME_thread.c under -thread)
    const char *args;
    const char *expected;
};

const checks_golden checks_goldens[] = {
    {"connect", "", "connect.c"},
    {"whenever", "", "whenever.c"},
    {"session", "", "session.c"},
    {"declare", "", "declare.c"},
    {"transactions", "", "transactions.c"},
    {"database", "", "database.c"},
    {"transactions", "-thread", "transactions_thread.c"},
    {"database", "-thread", "database_thread.c"},
    {"connect", "-thread", "connect_thread.c"},
    {"threads", "-thread", "threads_thread.c"},
    {"session", "-local", "session_local.c"},
    {"dynamic", "", "dynamic.c"},
    {"dynamic", "-thread", "dynamic_thread.c"},
    {"dynamic", "-local", "dynamic_local.c"},
    {"dynamic", "-icheck", "dynamic_icheck.c"},
    {"descriptors", "", "descriptors.c"},
    {"descriptors", "-thread", "descriptors_thread.c"},
    {"dml", "", "dml.c"},
    {"dml", "-thread", "dml_thread.c"},
    {"coll", "", "coll.c"},
    {"coll", "-thread", "coll_thread.c"},
    {"definitions", "", "definitions.c"},
    {"routines", "", "routines.c"},
};

class ChecksGolden : public ::testing::TestWithParam<checks_golden> {};

TEST_P(ChecksGolden, OutputMatchesAndCompiles)
{
    const checks_golden &c = GetParam();
    kit_test::scratch_dir dir("tarnc_checks");
    const std::string ec = std::string(c.name) + ".ec";
    cfs::copy_file(checks_fixtures / ec, dir.path() / ec);
    std::string err;
    const std::string cmd = std::string("'") + TARNC_CHECKED_PROGRAM + "' -G " +
                            c.args + " " + ec;
    ASSERT_EQ(checks_shell(dir.path(), cmd, &err), 0) << err;
    EXPECT_EQ(err, "");
    const std::string out = kit_test::slurp(dir.path() / (std::string(c.name) + ".c"));
    const cfs::path golden = checks_fixtures / c.expected;
    if (std::getenv("TARNC_GOLDEN_UPDATE") != nullptr) {
        std::ofstream(golden, std::ios::binary) << out;
    }
    EXPECT_EQ(out, kit_test::slurp(golden)) << c.expected;
    if (!checks_have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    const std::string gcc = "gcc -Wall -Werror -c -I '" + std::string(TARNC_INCL_DIR) + "' " +
                            c.name + ".c -o out.o";
    EXPECT_EQ(checks_shell(dir.path(), gcc, &err), 0) << err;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChecksGolden, ::testing::ValuesIn(checks_goldens));

// The C type of a host type code, or null.
const char *c_type_of(int code)
{
    switch (code) {
    case 100: return "char";
    case 101: return "short";
    case 102: return "int";
    case 103: return "long";
    case 104: return "float";
    case 105: return "double";
    default: return nullptr;
    }
}

// Each variable's entry (type, size, dimensions, pointers, as TARNC_DUMP=symbols shows it)
// against gcc: the element after the array dimensions has the entry's type and pointer
// depth, a character array's last dimension is its string length, and a pointer's string
// length is not known (0).
TEST(ChecksProgram, DeclarationsAgainstGcc)
{
    if (!checks_have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    kit_test::scratch_dir dir("tarnc_checks");
    cfs::copy_file(checks_fixtures / "shapes.ec", dir.path() / "shapes.ec");
    std::string err;
    const std::string cmd = std::string("TARNC_DUMP=symbols '") + TARNC_CHECKED_PROGRAM +
                            "' shapes.ec > dump.txt";
    ASSERT_EQ(checks_shell(dir.path(), cmd, &err), 0) << err;
    const std::string dump = kit_test::slurp(dir.path() / "dump.txt");
    const size_t colon = dump.find(": ");
    ASSERT_NE(colon, std::string::npos) << dump;
    std::ofstream probe(dir.path() / "probe.h");
    int vars = 0;
    std::istringstream in(dump.substr(colon + 2));
    std::string item;
    while (in >> item) {
        char name[64] = {};
        int type = 0, size = 0, dims = 0, ptrs = 0;
        ASSERT_EQ(std::sscanf(item.c_str(), "%63[^(](%d", name, &type), 2) << item;
        std::string rest;
        ASSERT_TRUE(static_cast<bool>(in >> size >> dims >> rest)) << item;
        ptrs = std::atoi(rest.c_str());
        const char *base = c_type_of(type);
        ASSERT_NE(base, nullptr) << item;
        const bool string = type == 100 && ptrs == 0 && dims > 0;
        std::string elem = name;
        for (int k = 0; k < dims - (string ? 1 : 0); ++k)
            elem += "[0]";
        std::string want = std::string(base) + std::string(static_cast<size_t>(ptrs), '*');
        if (string)
            want = std::string(base) + " (*)[" + std::to_string(size) + "]";
        else
            want += " *";
        probe << "_Static_assert(_Generic(&(" << elem << "), " << want
              << ": 1, default: 0), \"" << name << ": type and depth\");\n";
        if (type == 100 && !string)
            probe << "_Static_assert(" << size << " == 0, \"" << name
                  << ": no string length\");\n";
        probe << "(void) " << name << ";\n";
        ++vars;
    }
    probe.close();
    EXPECT_EQ(vars, 13) << dump;
    const std::string gcc = "gcc -std=c11 -Wall -Werror -c -I . -I '" +
                            std::string(TARNC_INCL_DIR) + "' shapes.c -o shapes.o";
    EXPECT_EQ(checks_shell(dir.path(), gcc, &err), 0)
        << err << kit_test::slurp(dir.path() / "probe.h");
}

// What the checks refuse stops the run: no output file, each diagnostic at its line.
TEST(ChecksProgram, RefusedStatementsLeaveNoOutput)
{
    kit_test::scratch_dir dir("tarnc_checks");
    {
        std::ofstream src(dir.path() / "bad.ec");
        src << "EXEC SQL BEGIN DECLARE SECTION;\nint n;\nEXEC SQL END DECLARE SECTION;\n"
               "void f(void)\n{\n"
               "    EXEC SQL CONNECT TO :n;\n"
               "    EXEC SQL SELECT a FROM t FOR UPDATE;\n"
               "    EXEC SQL DISCONNECT\n        :missing;\n"
               "    EXEC SQL CREATE TABLE t (a int, rowid int);\n"
               "    EXEC SQL COMMIT WORK;\n}\n";
    }
    std::string err;
    const std::string cmd = std::string("'") + TARNC_CHECKED_PROGRAM + "' bad.ec";
    EXPECT_EQ(checks_shell(dir.path(), cmd, &err), 1);
    EXPECT_EQ(err,
              "tarnc: bad.ec, line 6: error -33006: n is not a host variable of a type this "
              "statement accepts.\n"
              "tarnc: bad.ec, line 7: error -33039: FOR UPDATE is only allowed in a cursor "
              "declaration.\n"
              "tarnc: bad.ec, line 9: error -33040: The host variable missing is not declared.\n"
              "tarnc: bad.ec, line 10: error -227: The name rowid cannot be used here.\n"
              "4 error(s) reported.\n");
    EXPECT_FALSE(cfs::exists(dir.path() / "bad.c"));
}

} // namespace
