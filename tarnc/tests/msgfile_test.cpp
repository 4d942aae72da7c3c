// Start-up against message files that lack a text: the run stops before it reads its
// command line, with the unknown-number text for the first number missing on standard
// output and status 1.
#include "tarnc_fixture.h"

#include <fstream>
#include <sstream>

namespace {

using namespace tarnc_test;

// An installation of its own: the build's locales and settings, and message files written
// from the build's lists with the preprocessor's list changed.
class MessageFiles : public ::testing::Test {
protected:
    kit_test::scratch_dir inst{"tarnc_inst"};
    kit_test::scratch_dir work{"tarnc_work"};

    void SetUp() override
    {
        const fs::path build = std::getenv("KIT_BUILD_DIR");
        for (const char *d : {"lvx", "etc", "lib", "bin"})
            fs::create_directory_symlink(build / d, inst.path() / d);
        work.write("p.ec", "x\n");
    }

    // Writes the message files with the preprocessor's list filtered by keep.
    void write_messages(const std::function<bool(const std::string &)> &keep)
    {
        const fs::path src = TARNC_MSG_SOURCE;
        const fs::path out = inst.path() / "msg" / "en_us" / "04e4";
        fs::create_directories(out);
        std::vector<std::string> lists;
        for (const auto &e : fs::directory_iterator(src)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".txt" || name == "ranges.txt")
                continue;
            if (name != "tarnc.txt") {
                lists.push_back(e.path().string());
                continue;
            }
            std::ifstream in(e.path());
            std::ostringstream kept;
            for (std::string line; std::getline(in, line);)
                if (keep(line))
                    kept << line << "\n";
            lists.push_back(work.write("tarnc.txt", kept.str()).string());
        }
        std::string cmd = std::string(TARNC_MSGGEN) + " --ranges " + (src / "ranges.txt").string() +
                          " --out " + out.string() + " --table " +
                          (work.path() / "table.cpp").string();
        for (const std::string &l : lists)
            cmd += " " + l;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        fs::remove(work.path() / "tarnc.txt");
        fs::remove(work.path() / "table.cpp");
    }

    run_result run(const std::vector<std::string> &args)
    {
        // The installation made here holds message files only: no predefined types.
        return run_tarnc(args,
                         {{"VELMORTADIR", inst.str()}, {"TMP", work.str()}, {"VLM_NOPREDEFTYPES", "1"}},
                         work.path());
    }
};

TEST_F(MessageFiles, AllTextsPresentRunsNormally)
{
    write_messages([](const std::string &) { return true; });
    const run_result r = run({"p.ec"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(MessageFiles, AMissingNumberStopsTheRun)
{
    const struct {
        const char *line_start;   // the line dropped from the list
        const char *out;
    } rows[] = {
        {"33003\t", "Unknown error message number '33003'\n"},
        {"-33050\t", "Unknown error message number '-33050'\n"},
        {"33200\t", "Unknown error message number '33200'\n"},
        {"-33211\t", "Unknown error message number '-33211'\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line_start);
        write_messages([&](const std::string &line) { return line.rfind(row.line_start, 0) != 0; });
        // Even a usage request or a bad option: the messages come first.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"p.ec"}, {}, {"-kx", "p.ec"}}) {
            const run_result r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, row.out);
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(entries(work.path()), std::set<std::string>{"p.ec"});
    }
}

TEST_F(MessageFiles, NoMessageFilesAtAll)
{
    fs::create_directories(inst.path() / "msg");
    const run_result r = run({"p.ec"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unknown error message number '32766'\n");
    EXPECT_EQ(entries(work.path()), std::set<std::string>{"p.ec"});
}

} // namespace
