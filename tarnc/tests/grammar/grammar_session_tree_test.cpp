// TARNC_DUMP=tree golden files of the database, session, routine and extension statements:
// the statements of session_tree/*.sql, each parsed alone in a child process that has the
// dump switched on, and the fixtures session_tree/*.ec through the whole program.
#include "sql_lex_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

// ---- Golden trees ------------------------------------------------------------------------

namespace fs = std::filesystem;

fs::path sess_fixtures()
{
    return fs::path(TARNC_PASS2_FIXTURES).parent_path() / "session_tree";
}

// The golden file's text, or (TARNC_GOLDEN_UPDATE=1) the file rewritten with got.
std::string sess_golden(const fs::path &file, const std::string &got)
{
    const char *update = std::getenv("TARNC_GOLDEN_UPDATE");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        std::ofstream(file, std::ios::binary) << got;
        return got;
    }
    return kit_test::slurp(file);
}

// The statements of a .sql file of session_tree/, separated by lines ";;", each parsed in a
// child of its own with TARNC_DUMP=tree: a line "== " and the statement's first line, the
// tree, "rc N" and a "diag " line per diagnostic.  A statement holding "-- delimident" is
// read with delimited identifiers on.
class SessionTree : public SqlLexOutput {
protected:
    std::string dump_of(const fs::path &file)
    {
        std::ifstream in(file);
        std::vector<std::string> chunks(1);
        for (std::string l; std::getline(in, l);) {
            if (l == ";;")
                chunks.emplace_back();
            else
                chunks.back() += l + "\n";
        }
        std::string got;
        for (const std::string &text : chunks) {
            const run_result r = run_child(
                [&] {
                    std::FILE *diag = std::tmpfile();
                    p_diag_stream = diag;
                    lex_modes m;
                    m.delimident = text.find("-- delimident") != std::string::npos;
                    install(text, m);
                    const int rc = p_sqlparse();
                    std::printf("rc %d\n", rc);
                    char line[512];
                    std::rewind(diag);
                    while (std::fgets(line, sizeof line, diag) != nullptr)
                        std::printf("diag %s", line);
                    std::fclose(diag);
                },
                dir_.path(), {{"TARNC_DUMP", "tree"}});
            EXPECT_EQ(r.status, 0) << text << r.err;
            // The heading: the statement's first line that is not a comment.
            std::istringstream lines(text);
            std::string head;
            while (std::getline(lines, head) && head.rfind("--", 0) == 0) {
            }
            got += "== " + head + "\n" + r.out;
        }
        return got;
    }

    kit_test::scratch_dir dir_{"tarnc_session_tree"};
};

class SessionTreeOfStatements : public SessionTree,
                                public ::testing::WithParamInterface<const char *> {};

TEST_P(SessionTreeOfStatements, TreeDumpMatchesItsGoldenFile)
{
    const std::string name = GetParam();
    const std::string got = dump_of(sess_fixtures() / (name + ".sql"));
    EXPECT_EQ(got, sess_golden(sess_fixtures() / (name + ".sql.tree"), got));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SessionTreeOfStatements,
                         ::testing::Values("session", "routines", "extensions"));

// The .ec fixtures of session_tree/ through the whole program.
class SessionTreeOfSources : public ::testing::TestWithParam<const char *> {};

TEST_P(SessionTreeOfSources, TreeDumpMatchesItsGoldenFile)
{
    const std::string name = GetParam();
    kit_test::scratch_dir dir;
    const std::string got = tree_dump_of(sess_fixtures(), name, dir.path());
    EXPECT_EQ(got, sess_golden(sess_fixtures() / (name + ".tree"), got));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SessionTreeOfSources,
                         ::testing::Values("session", "routines", "extensions"));

} // namespace
