// A benchmark that stops making progress (a peer that never answers, a thread that never
// returns) ends its program with a message instead of holding the run.  Every finished
// benchmark moves the limit on; a limit that passes ends the program with status 3.
#ifndef BENCH_STALL_GUARD_H
#define BENCH_STALL_GUARD_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kit_bench {

class stall_guard {
public:
    // Long enough for the slowest benchmark here with its setup and repetitions.
    static constexpr std::chrono::seconds default_limit{240};

    explicit stall_guard(std::chrono::seconds limit = default_limit)
        : limit_(limit), deadline_(std::chrono::steady_clock::now() + limit),
          watcher_([this] { watch(); })
    {
    }
    stall_guard(const stall_guard &) = delete;
    stall_guard &operator=(const stall_guard &) = delete;
    ~stall_guard()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            done_ = true;
        }
        wake_.notify_one();
        watcher_.join();
    }

    // A benchmark has finished: the next one has the whole limit again.
    void progress(const std::string &finished)
    {
        std::lock_guard<std::mutex> g(lock_);
        last_ = finished;
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> g(lock_);
        while (!done_) {
            if (wake_.wait_until(g, deadline_) == std::cv_status::timeout && !done_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr,
                             "\nbenchmark stalled: nothing finished within %lld s (%s); "
                             "stopped\n",
                             static_cast<long long>(limit_.count()),
                             last_.empty() ? "before the first benchmark"
                                           : ("the last to finish: " + last_).c_str());
                std::fflush(nullptr);
                std::_Exit(3);
            }
        }
    }

    const std::chrono::seconds limit_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_;
    std::string last_;
    bool done_ = false;
    std::thread watcher_;
};

} // namespace kit_bench

#endif
