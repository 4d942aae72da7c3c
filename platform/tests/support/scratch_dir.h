// A private scratch directory for one test, removed with everything in it when the object
// goes, and the whole content of a file read back.
#ifndef PLATFORM_TESTS_SUPPORT_SCRATCH_DIR_H
#define PLATFORM_TESTS_SUPPORT_SCRATCH_DIR_H

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace kit_test {

namespace fs = std::filesystem;

class scratch_dir {
public:
    // Makes <temporary directory>/<prefix>_XXXXXX; throws when it cannot, which fails the
    // test that asked for it.
    explicit scratch_dir(const char *prefix = "kit_test")
    {
        std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
        path_ = tmpl;
    }
    ~scratch_dir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const fs::path &path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Writes content to rel below the directory, making its directories; its full path.
    fs::path write(const std::string &rel, const std::string &content) const
    {
        fs::path p = path_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    fs::path path_;
};

// The bytes of the file at p; empty when it cannot be read.
inline std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace kit_test

#endif
