// The drivers as the driver manager uses them: loaded, called and unloaded again and again,
// with a thread that called into the driver alive across the unload.  Nothing of a load
// outlives its unload: no thread-local slot, no mutex, and no end-of-thread call into the
// unmapped library.
#include "platform/threads.h"

#include <sql.h>
#include <sqlext.h>

#include "driver_library.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>

namespace {

using odbc_test::driver_path;

struct entry_points {
    SQLRETURN (*alloc)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
    SQLRETURN (*free)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*set_env)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    char *(*msgfname)(const char *);
};

entry_points resolve(void *lib)
{
    entry_points e{};
    e.alloc = reinterpret_cast<decltype(e.alloc)>(dlsym(lib, "SQLAllocHandle"));
    e.free = reinterpret_cast<decltype(e.free)>(dlsym(lib, "SQLFreeHandle"));
    e.set_env = reinterpret_cast<decltype(e.set_env)>(dlsym(lib, "SQLSetEnvAttr"));
    e.msgfname = reinterpret_cast<decltype(e.msgfname)>(dlsym(lib, "rmsgfname"));
    return e;
}

// One round of what the manager does on a connect: environment, version, connection, and
// back.  The thread builds its runtime block in the driver (the message path needs it).
void manager_round(const entry_points &e)
{
    SQLHANDLE env = nullptr, dbc = nullptr;
    ASSERT_EQ(e.alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(e.set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(e.alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    EXPECT_NE(e.msgfname("runtime.iem"), nullptr);
    EXPECT_EQ(e.free(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(e.free(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

// A thread that runs work on request and stays alive until told to end.
class worker {
public:
    worker() : thread_([this] { loop(); }) {}
    ~worker()
    {
        post(nullptr);
        thread_.join();
    }
    void run(std::function<void()> job)
    {
        post(std::move(job));
        std::unique_lock<std::mutex> hold(mu_);
        cv_.wait(hold, [this] { return !pending_; });
    }

private:
    void post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> hold(mu_);
        job_ = std::move(job);
        stop_ = job_ == nullptr;
        pending_ = true;
        cv_.notify_all();
    }
    void loop()
    {
        for (;;) {
            std::unique_lock<std::mutex> hold(mu_);
            cv_.wait(hold, [this] { return pending_; });
            if (stop_)
                return;
            auto job = std::move(job_);
            hold.unlock();
            job();
            hold.lock();
            pending_ = false;
            cv_.notify_all();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::function<void()> job_;
    bool pending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

class LoadUnload : public ::testing::TestWithParam<const char *> {};

TEST_P(LoadUnload, RepeatedWithAThreadAliveAcrossIt)
{
    const std::string path = driver_path(GetParam());
    const int slots_before = plat_tls_live_count();
    const int mutexes_before = plat_mutex_live_count();
    {
        worker alive;
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(lib, nullptr) << dlerror();
            entry_points e = resolve(lib);
            ASSERT_NE(e.alloc, nullptr);
            ASSERT_NE(e.msgfname, nullptr);
            manager_round(e);
            alive.run([&] { manager_round(e); });
            // A thread that ends while the driver is loaded leaves through its slot.
            std::thread brief([&] { manager_round(e); });
            brief.join();
            ASSERT_EQ(dlclose(lib), 0);
            void *still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
            EXPECT_EQ(still, nullptr) << "the driver is unmapped";
            if (still != nullptr)
                dlclose(still);
            EXPECT_EQ(plat_tls_live_count(), slots_before);
            EXPECT_EQ(plat_mutex_live_count(), mutexes_before);
        }
        // The worker ends here, after the last unload: its slot went with the driver.
    }
    EXPECT_EQ(plat_tls_live_count(), slots_before);
}

TEST_P(LoadUnload, LoadsBesideTheOtherDriver)
{
    const std::string mine = driver_path(GetParam());
    const std::string other = driver_path(std::string(GetParam()) == "odbcdrvw" ? "odbcdrv" : "odbcdrvw");
    void *a = dlopen(mine.c_str(), RTLD_NOW | RTLD_LOCAL);
    void *b = dlopen(other.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    entry_points ea = resolve(a), eb = resolve(b);
    EXPECT_NE(reinterpret_cast<void *>(ea.alloc), reinterpret_cast<void *>(eb.alloc));
    SQLHANDLE env_a = nullptr, env_b = nullptr;
    ASSERT_EQ(ea.alloc(SQL_HANDLE_ENV, nullptr, &env_a), SQL_SUCCESS);
    ASSERT_EQ(eb.alloc(SQL_HANDLE_ENV, nullptr, &env_b), SQL_SUCCESS);
    // Each driver knows only its own handles.
    SQLHANDLE dbc = nullptr;
    EXPECT_EQ(ea.alloc(SQL_HANDLE_DBC, env_b, &dbc), SQL_INVALID_HANDLE);
    EXPECT_EQ(eb.free(SQL_HANDLE_ENV, env_a), SQL_INVALID_HANDLE);
    EXPECT_EQ(ea.free(SQL_HANDLE_ENV, env_a), SQL_SUCCESS);
    EXPECT_EQ(eb.free(SQL_HANDLE_ENV, env_b), SQL_SUCCESS);
    dlclose(b);
    dlclose(a);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LoadUnload, ::testing::Values("odbcdrvw", "odbcdrv"));

} // namespace
