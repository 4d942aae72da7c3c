// A driver library of the build tree opened for a test, its entry points looked up by name.
#ifndef ODBC_TESTS_DRIVER_LIBRARY_H
#define ODBC_TESTS_DRIVER_LIBRARY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace odbc_test {

// The build tree's lib/lib<name>.so.
inline std::string driver_path(const char *name)
{
    return std::string(std::getenv("KIT_BUILD_DIR")) + "/lib/lib" + name + ".so";
}

class driver_library {
public:
    explicit driver_library(const char *name)
        : handle_(dlopen(driver_path(name).c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(handle_, nullptr) << dlerror();
    }
    driver_library(const driver_library &) = delete;
    driver_library &operator=(const driver_library &) = delete;
    ~driver_library()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }

    bool loaded() const { return handle_ != nullptr; }
    bool has(const char *symbol) const { return handle_ != nullptr && dlsym(handle_, symbol) != nullptr; }
    // fn becomes the export `symbol`, or null when the library or the export is missing.
    template <typename F> void bind(F &fn, const char *symbol) const
    {
        fn = handle_ != nullptr ? reinterpret_cast<F>(dlsym(handle_, symbol)) : nullptr;
    }

private:
    void *handle_;
};

} // namespace odbc_test

#endif
