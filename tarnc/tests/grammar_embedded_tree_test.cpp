// TARNC_DUMP=tree,srvtext golden files of the embedded-SQL statements: one fixture of
// embedded_tree/ per statement group through the whole program, and the statements of
// embedded_tree/statements.sql (those refused among them) each parsed alone.
// TARNC_GOLDEN_UPDATE=1 rewrites the golden files.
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
namespace fs = std::filesystem;

fs::path et_fixtures()
{
    return fs::path(TARNC_PASS2_FIXTURES).parent_path() / "embedded_tree";
}

// The golden file's text, or (TARNC_GOLDEN_UPDATE=1) the file rewritten with got.
std::string et_golden(const fs::path &file, const std::string &got)
{
    const char *update = std::getenv("TARNC_GOLDEN_UPDATE");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        std::ofstream(file, std::ios::binary) << got;
        return got;
    }
    return kit_test::slurp(file);
}

// The dump without the host declarations (the declaration family's records): a statement of
// kind 134 goes with all its lines, and the server text of a list holding nothing else.
std::string et_without_declarations(const std::string &dump)
{
    std::istringstream lines(dump);
    std::string got;
    bool skipping = false;
    bool kept = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("srvtext ", 0) == 0) {
            if (kept)
                got += l + "\n";
            skipping = kept = false;
            continue;
        }
        if (l.rfind("tree stmt kind=", 0) == 0) {
            skipping = l.rfind("tree stmt kind=134(", 0) == 0;
            kept = kept || !skipping;
        }
        if (!skipping)
            got += l + "\n";
    }
    return got;
}

// ---- One fixture per statement group, through the program ------------------------------------

class EmbeddedTreeOfSources : public ::testing::TestWithParam<const char *> {};

TEST_P(EmbeddedTreeOfSources, TreeAndServerTextsMatchTheGoldenFile)
{
    const std::string name = GetParam();
    kit_test::scratch_dir dir;
    fs::copy_file(et_fixtures() / (name + ".ec"), dir.path() / (name + ".ec"));
    const run_result r = run_tarnc({name + ".ec"}, {{"TARNC_DUMP", "tree,srvtext"}}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string got = et_without_declarations(r.out);
    EXPECT_EQ(got, et_golden(et_fixtures() / (name + ".tree"), got));
}

INSTANTIATE_TEST_SUITE_P(Groups, EmbeddedTreeOfSources,
                         ::testing::Values("cursors", "dynamic", "descriptors", "diagnostics",
                                           "whenever", "connections"));

// ---- Statements parsed alone ------------------------------------------------------------------

// The statements of a .sql file, separated by lines ";;", each parsed in a child of its own
// with TARNC_DUMP=tree,srvtext: a line "== " and the statement's first line that is not a
// comment, the dump, "rc N" and a "diag " line per diagnostic.  A statement holding
// "-- inliteral" is parsed as the text of a PREPARE literal.
class EmbeddedTreeOfStatements : public SqlLexOutput {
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
        for (const std::string &chunk : chunks) {
            // The statement without its comment lines, which the server text would keep.
            std::istringstream lines(chunk);
            std::string text;
            for (std::string l; std::getline(lines, l);)
                if (l.rfind("--", 0) != 0)
                    text += l + "\n";
            const run_result r = run_child(
                [&] {
                    std::FILE *diag = std::tmpfile();
                    p_diag_stream = diag;
                    lex_modes m;
                    m.inliteral = chunk.find("-- inliteral") != std::string::npos;
                    install(text, m);
                    const int rc = p_sqlparse();
                    std::printf("rc %d\n", rc);
                    char line[512];
                    std::rewind(diag);
                    while (std::fgets(line, sizeof line, diag) != nullptr)
                        std::printf("diag %s", line);
                    std::fclose(diag);
                },
                dir_.path(), {{"TARNC_DUMP", "tree,srvtext"}});
            EXPECT_EQ(r.status, 0) << text << r.err;
            got += "== " + text.substr(0, text.find('\n')) + "\n" + et_without_declarations(r.out);
        }
        return got;
    }

    kit_test::scratch_dir dir_{"tarnc_embedded_tree"};
};

TEST_F(EmbeddedTreeOfStatements, TreeAndServerTextsMatchTheGoldenFile)
{
    const std::string got = dump_of(et_fixtures() / "statements.sql");
    EXPECT_EQ(got, et_golden(et_fixtures() / "statements.sql.tree", got));
}

} // namespace
