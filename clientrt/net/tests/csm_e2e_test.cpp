// The communication-support configuration end to end: "asfwire open" as the client of a
// kit listener, through a directory entry that names a module.  The open reads the
// configuration after the connect exchange; a broken one fails it with its number, a good
// one lets it go on to the module exchange, which needs the module chain.
#include "asf_svc_fixture.h"
#include "csm_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace asf_svc_test;

std::string run_open(const std::string &args, int *status)
{
    std::string cmd = std::string(ASFWIRE_PATH) + " open " + args + " 2>&1";
    std::string out;
    FILE *p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = ::pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string line_of(const std::string &text, const std::string &prefix)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return "<none>";
}

class CsmE2e : public Services {};

TEST_F(CsmE2e, AsfwireOpenReadsTheConfigurationOfAModuleEntry)
{
    kit_test::scratch_dir scratch{"csme2e"};
    const std::string pw = scratch.str() + "/pw";
    std::ofstream(pw) << "secret\n";
    csm_test::config_dir modules;
    const std::string path = modules.str() + "/concsm.cfg";
    env.set("VELMORTACONCSMCFG", path);
    // The server side checks no login: the module would have done it.
    asf_assoc *l = listen_on("plain", 0x1000000);
    ASSERT_NE(l, nullptr);
    add_server("modular", "127.0.0.1", std::to_string(port_of(l)), "vxsoctcp", "csm=(T)");
    struct row {
        const char *what;
        const char *text;   // null: no file
        std::string asfcode, errstr;
    } rows[] = {
        {"a good file", "T(\"/opt/csm/t.so\")\n", "-25590", ""},
        {"a name without definition", "T  # alone\n", "-14583", ""},
        {"a syntax error on the second line", "S(\"/s.so\")\nT(\"/t.so\"\n", "-14581", ""},
        {"no file", nullptr, "-14574", path},
    };
    for (const row &r : rows) {
        std::filesystem::remove(path);
        if (r.text != nullptr)
            modules.write("concsm.cfg", r.text);
        server_run run;
        std::thread server(serve_one, l, &run, 0, true);
        int status = -1;
        std::string out = run_open("modular --user alice --password-file " + pw, &status);
        server.join();
        EXPECT_EQ(run.accept_rc, 0) << r.what;
        EXPECT_EQ(line_of(out, "asfcode="), r.asfcode) << r.what << "\n" << out;
        EXPECT_EQ(line_of(out, "errstr="), r.errstr) << r.what;
        EXPECT_NE(status, 0) << r.what;
        EXPECT_EQ(out.find("secret"), std::string::npos);
    }
}

} // namespace
