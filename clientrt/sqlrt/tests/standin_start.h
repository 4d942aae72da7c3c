// Starts the stand-in server for an end-to-end test through server/standin-env and takes
// its export lines into this process's environment (the registry relocation, the server's
// name, its port and process id).
#ifndef CLIENTRT_SQLRT_TESTS_STANDIN_START_H
#define CLIENTRT_SQLRT_TESTS_STANDIN_START_H

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace standin_test {

// COMMAND runs standin-env; the server's process id, or -1 when it did not start.
inline int start_standin(const std::string &command)
{
    FILE *p = ::popen(command.c_str(), "r");
    if (p == nullptr)
        return -1;
    int pid = -1;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string l(line);
        if (l.rfind("export ", 0) != 0)
            continue;
        const size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = l.substr(7, eq - 7);
        std::string value = l.substr(eq + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\''))
            value.pop_back();
        if (!value.empty() && value.front() == '\'')
            value.erase(0, 1);
        ::setenv(name.c_str(), value.c_str(), 1);
        if (name == "STANDIN_PID")
            pid = std::atoi(value.c_str());
    }
    if (::pclose(p) != 0)
        return -1;
    return pid;
}

// The command that runs the script STANDIN_ENV_PATH on the folder DIR for the login USER and
// PASSWORD with the server program VELMSRV_PROGRAM.  Fault rules FAULTS, when given, go to
// DIR/faults and are named to the server; each of OPTIONS is passed on as it is.
inline std::string standin_command(const std::string &velmsrv_program, const std::string &standin_env_path,
                                   const std::string &dir, const char *user, const char *password,
                                   const std::string &faults = {},
                                   const std::vector<std::string> &options = {})
{
    std::string cmd = std::string("STANDIN_USER=") + user + " STANDIN_PASSWORD=" + password + " VELMSRV='" +
                      velmsrv_program + "' '" + standin_env_path + "' '" + dir + "'";
    if (!faults.empty()) {
        std::ofstream(dir + "/faults") << faults;
        cmd += " --fault '" + dir + "/faults'";
    }
    for (const std::string &o : options)
        cmd += " '" + o + "'";
    return cmd;
}

// Stops the server PID by SIGTERM and gives it up to WAITS times 10 ms to end.
inline void stop_standin(int pid, int waits = 200)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < waits && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Runs COMMAND through the shell; what it wrote to its output, and in *STATUS its exit
// status (-1 when it did not exit).  Empty, with *STATUS untouched, when it did not start.
inline std::string run_command(const std::string &command, int *status)
{
    FILE *p = ::popen(command.c_str(), "r");
    std::string out;
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int st = ::pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

} // namespace standin_test

#endif
