// The run settings that the command line and the environment leave for the passes: each row
// runs the driver in a child process with a pass one that prints them (and reports one
// warning, so that -nowarn shows).
#include "tarnc_fixture.h"

#include <sstream>

namespace {

using namespace tarnc_test;

// Takes the place of pass one and writes the settings as a single line of name=value fields, in
// which ReachThePasses looks for fragments. Fields after the first begin with a space, so a
// fragment that ends in a space, such as "log=run.log ", also fixes where the value ends.
int report_settings()
{
    std::ostringstream s;
    s << "linemode=" << p_linemode << " nowarn=" << p_nowarn << " mserr=" << p_mserr
      << " ansi=" << p_ansi_warn << " xopen=" << p_xopen << " keepcc=" << p_keepcc
      << " local=" << p_local << " icheck=" << p_icheck << " thread=" << p_thread
      << " lw=" << p_linewidth << " ts=" << p_tabstop << " delim=" << p_delimident;
    s << " inc=";
    for (int i = 0; i < p_nincdirs; ++i)
        s << (i > 0 ? "," : "") << p_incdirs[i];
    s << " macros=";
    // Prints in list order, so the order of the options shows: -EDN=1 -EUM -EDE gives
    // "+N=1;-M;+E=;". The value is streamed for an undefined macro too, so it has to be an empty
    // string there, not null.
    for (p_cmd_macro *m = p_cmd_macros; m != nullptr; m = m->next)
        s << (m->undefined ? "-" : "+") << m->name << (m->undefined ? "" : "=") << m->value << ";";
    // The prefix, the installation directory and the delimiter setting may be null, and streaming
    // a null char pointer is undefined, hence the tests. A null sc_delimident prints as "(none)"
    // so that it differs from an empty one.
    s << " pfx=" << (p_localpfx != nullptr ? p_localpfx : "") << " log=" << p_logpath
      << " instdir=" << (p_instdir != nullptr ? p_instdir : "")
      << " sc_delim=" << (p_sqscb->sc_delimident != nullptr ? p_sqscb->sc_delimident : "(none)")
      << " phase=" << p_phase;
    std::printf("%s\n", s.str().c_str());
    // The number comes back as "warning -33036" in the error output, which the test searches for.
    // The pass still returns 0, and the test expects status 0 from the run even with a warning
    // reported.
    p_warning(-33036);
    return 0;
}

int no_pass(const char *) { return 0; }
int no_copy(const char *, const char *) { return 0; }
int no_ic() { return 0; }

// Only the first entry does any work; the stubs report success so that the driver runs through
// with nothing compiled or copied.
const p_pass_table reporting = {&report_settings, &no_ic, &no_pass, &no_copy, nullptr};

struct settings_case {
    const char *why;
    std::vector<std::string> args;
    std::vector<env_change> env;
    std::vector<std::string> expect;   // fragments of the printed settings
    bool warned;                       // the warning line and its count line were printed
};

// Ends in a space so that nothing can follow d12 in the printed list. It is defined before the
// table because the table copies it during static initialization, which runs in order of
// definition within a file.
const std::string twelve_dirs = "inc=d1,d2,d3,d4,d5,d6,d7,d8,d9,d10,d11,d12 ";

// In the -ED row, names and values of 140 characters are expected back cut to 132. The VELMORTADIR
// row leaves its value empty because the path is known only once the scratch directory exists; the
// test fills it in.
const std::vector<settings_case> cases = {
    {"defaults", {"s.ec"}, {}, {"linemode=0 nowarn=0 mserr=0 ansi=0 xopen=0 keepcc=0 local=0 "
                                "icheck=0 thread=0 lw=32767 ts=8 delim=0 inc= macros= pfx= log= ",
                                "sc_delim=(none) phase=1"}, true},
    {"-nowarn then -nln: warnings on again", {"-nowarn", "-nln", "s.ec"}, {},
     {"linemode=1 nowarn=0"}, true},
    {"-nln then -nowarn: warnings off", {"-nln", "-nowarn", "s.ec"}, {}, {"linemode=1 nowarn=1"},
     false},
    {"-G then -g", {"-G", "-g", "s.ec"}, {}, {"linemode=2"}, true},
    {"-QRX", {"-QRX", "s.ec"}, {}, {"linemode=1"}, true},
    {"-qrx", {"-qrx", "s.ec"}, {}, {"linemode=1"}, true},
    {"/QRX is ignored", {"/QRX", "s.ec"}, {}, {"linemode=0"}, true},
    {"-mserr and -Mserr", {"-Mserr", "s.ec"}, {}, {"mserr=1"}, true},
    {"other -m forms", {"-mfoo", "s.ec"}, {}, {"mserr=0"}, true},
    {"the switches", {"/ansi", "-xopen", "-keepccomment", "-icheck", "-thread", "s.ec"}, {},
     {"ansi=1 xopen=1 keepcc=1 local=0 icheck=1 thread=1"}, true},
    {"-local: the prefix", {"-local", "Dir/Prog.ec"}, {}, {"local=1", "pfx=prog_ "}, true},
    {"-lw and -ts", {"-lw:80", "-ts:4", "s.ec"}, {}, {"lw=80 ts=4"}, true},
    {"include directories in order, past the first ten slots",
     {"-Id1", "-Id2", "-Id3", "-Id4", "-Id5", "-Id6", "-Id7", "-Id8", "-Id9", "-Id10", "-Id11",
      "-Id12", "s.ec"}, {}, {twelve_dirs}, true},
    {"-ED and -EU in order, 132 characters kept",
     {"-EDN=1", "-EUM", "-EDE", std::string("-ED") + std::string(140, 'a') + "=" + std::string(140, 'b'),
      "s.ec"}, {},
     {"macros=+N=1;-M;+E=;+" + std::string(132, 'a') + "=" + std::string(132, 'b') + "; "}, true},
    {"-log takes the next argument", {"-log", "run.log", "s.ec"}, {}, {"log=run.log "}, false},
    {"DBANSIWARN switches ANSI warnings on", {"s.ec"}, {{"DBANSIWARN", "y"}}, {"ansi=1"}, true},
    {"DELIMIDENT reaches the scanner block", {"s.ec"}, {{"DELIMIDENT", "y"}},
     {"delim=1", "sc_delim=y "}, true},
    {"VELMORTADIR with slashes", {"s.ec"}, {{"VELMORTADIR", ""}}, {"/k/inst "}, true},
};

class Settings : public ::testing::TestWithParam<settings_case> {
protected:
    static void SetUpTestSuite() { clientrt_dll_main(RT_PROCESS_ATTACH); }
};

TEST_P(Settings, ReachThePasses)
{
    const settings_case &c = GetParam();
    // The generated test names carry only the row's index, so a failure message needs this text to
    // tell which row it belongs to.
    SCOPED_TRACE(c.why);
    kit_test::scratch_dir dir("tarnc_settings");
    kit_test::scratch_dir tmp("tarnc_tmp");
    dir.write("s.ec", "x\n");
    dir.write("Dir/Prog.ec", "x\n");
    std::vector<env_change> env = {{"TMP", tmp.str()}};
    // Gives both variables an entry without a value, so that a setting in the developer's own
    // environment does not upset rows such as "defaults", which expects ansi=0 and
    // sc_delim=(none).
    for (const char *name : {"DBANSIWARN", "DELIMIDENT"})
        env.push_back({name, std::nullopt});
    // The row's entries have to come after the ones above: the DBANSIWARN row leaves both a
    // nullopt and "y" in the list, and its ansi=1 needs the later one to count.
    env.insert(env.end(), c.env.begin(), c.env.end());
    // An installation whose name holds a backslash: the run reads it as named, the passes
    // get the name with a slash.
    for (env_change &e : env)
        if (e.first == "VELMORTADIR") {
            // The link is really named k\inst, a backslash being an ordinary character in a POSIX
            // file name, and it leads to the build's installation. KIT_BUILD_DIR must be set for
            // this row. The pass is then expected to print the path with "/k/inst" at its end.
            fs::create_directory_symlink(std::getenv("KIT_BUILD_DIR"), dir.path() / "k\\inst");
            e.second = dir.str() + "/k\\inst";
        }
    const p_pass_table passes = reporting;
    const run_result r = run_driver(c.args, passes, dir.path(), env);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string &f : c.expect)
        EXPECT_NE(r.out.find(f), std::string::npos) << "wanted: " << f << "\nprinted: " << r.out;
    // Both the warning and its count line must be in the error output for this to be true. The
    // rows that expect false are the one where -nowarn comes last and the one with -log.
    const bool warned = r.err.find("warning -33036") != std::string::npos &&
                        r.err.find("1 warning(s)") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, Settings, ::testing::ValuesIn(cases));

} // namespace
