// Environment variables a test sets or unsets, each put back as it was when the guard goes.
#ifndef PLATFORM_TESTS_SUPPORT_ENV_GUARD_H
#define PLATFORM_TESTS_SUPPORT_ENV_GUARD_H

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kit_test {

class env_guard {
public:
    env_guard() = default;
    env_guard(const env_guard &) = delete;
    env_guard &operator=(const env_guard &) = delete;
    ~env_guard() { restore(); }

    void set(const std::string &name, const std::string &value)
    {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string &name)
    {
        remember(name);
        unsetenv(name.c_str());
    }
    // Puts the variable back too when it is changed by a helper that sets it by hand (the
    // environment a started server leaves for its clients).
    void keep(const std::string &name) { remember(name); }
    // Puts every variable back now (the guard can be used again afterwards).
    void restore()
    {
        for (auto &[name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        saved_.clear();
    }

private:
    void remember(const std::string &name)
    {
        if (saved_.count(name) != 0)
            return;
        const char *v = std::getenv(name.c_str());
        saved_[name] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace kit_test

#endif
