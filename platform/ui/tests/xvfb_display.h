// A private X server for one test: Xvfb started on the first free display from :90, with no
// TCP listener, waited for until its socket is there and its lock names it, and ended when
// the object goes.  A machine without Xvfb, or where it does not start, gives no display and
// a reason, and the test that asked for it is skipped.
#ifndef PLATFORM_UI_TESTS_XVFB_DISPLAY_H
#define PLATFORM_UI_TESTS_XVFB_DISPLAY_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char **environ;

namespace ui_test {

class xvfb_display {
public:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    xvfb_display()
    {
        for (int n = 90; n < 130 && pid_ == 0; ++n)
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
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char *argv[] = {"Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              "-noreset", nullptr};
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char *const *>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            why_ = "Xvfb cannot be started (is the xvfb package installed?)";
            return;
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                why_ = "Xvfb ended at once on " + display;   // another server took it first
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
    std::string name_;
    std::string why_;
};

} // namespace ui_test

#endif
