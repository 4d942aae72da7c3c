// A private directory for a fuzz target's files, made once per process and removed at its
// end, and the writing of one input into it.
#ifndef KIT_FUZZ_SCRATCH_H
#define KIT_FUZZ_SCRATCH_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kit_fuzz {

class scratch {
public:
    explicit scratch(const char *tag)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / tag).string() + ".XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        dir_ = tmpl;
    }
    ~scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string &dir() const { return dir_; }

    // Writes the bytes to dir/name and returns the full path.
    std::string put(const std::string &name, const uint8_t *data, size_t size) const
    {
        std::string path = dir_ + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            std::abort();
        if (size != 0 && std::fwrite(data, 1, size, f) != size)
            std::abort();
        std::fclose(f);
        return path;
    }

private:
    std::string dir_;
};

} // namespace kit_fuzz

#endif
