// A private X server for one test: Xvfb started on the first free display from :90, with no
// TCP listener, waited for until its socket is there and its lock names it, and ended when
// the object goes, or with the test program when that dies first (a sanitizer's report ends
// it without running destructors).  A machine without Xvfb, or where it does not start, gives no display and
// a reason, and the test that asked for it is skipped.
#ifndef PLATFORM_UI_TESTS_XVFB_DISPLAY_H
#define PLATFORM_UI_TESTS_XVFB_DISPLAY_H

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace ui_test {

class xvfb_display {
public:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    xvfb_display()
    {
        for (int n = 90; n < 130 && pid_ == 0 && !missing_; ++n)
            if (!exists("/tmp/.X" + std::to_string(n) + "-lock"))
                start(n);
        if (pid_ == 0 && why_.empty())
            why_ = "no free display from :90 to :129";
    }
    ~xvfb_display()
    {
        if (pid_ != 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    xvfb_display(const xvfb_display &) = delete;
    xvfb_display &operator=(const xvfb_display &) = delete;

    bool running() const { return pid_ != 0; }
    const std::string &name() const { return name_; }   // ":90"
    const std::string &why() const { return why_; }

private:
    static bool exists(const std::string &path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    // The pid the server's lock file names, or 0.
    static pid_t lock_owner(int n)
    {
        std::ifstream in("/tmp/.X" + std::to_string(n) + "-lock");
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    }

    void start(int n)
    {
        const std::string display = ":" + std::to_string(n);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const char *argv[] = {"Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              "-noreset", nullptr};
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            why_ = "Xvfb cannot be started: no process";
            return;
        }
        if (pid == 0) {
            // The server ends with the test program, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execvp("Xvfb", const_cast<char *const *>(argv));
            ::_exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // Another server took the display first, or there is no Xvfb to run.
                why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                           ? "Xvfb cannot be started (is the xvfb package installed?)"
                           : "Xvfb ended at once on " + display;
                missing_ = WIFEXITED(status) && WEXITSTATUS(status) == 127;
                return;
            }
            if (exists(socket) && lock_owner(n) == pid) {
                pid_ = pid;
                name_ = display;
                why_.clear();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        why_ = "Xvfb on " + display + " did not come up";
    }

    pid_t pid_ = 0;
    bool missing_ = false;   // no Xvfb program at all
    std::string name_;
    std::string why_;
};

} // namespace ui_test

#endif
