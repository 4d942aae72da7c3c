// Message files written for a test: an installation directory of its own (VELMORTADIR) in
// which a test places message files built byte by byte, and the runtime attached with its
// counting allocator.
#ifndef CLIENTRT_TESTS_MSG_FIXTURE_H
#define CLIENTRT_TESTS_MSG_FIXTURE_H

#include "core/msgfile.h"
#include "core/msgfile_format.h"
#include "core/msgtext.h"
#include "rt_fixture.h"
#include "scratch_dir.h"
#include "zq_api.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace msg_test {

namespace fs = std::filesystem;

struct text {
    int32_t number;
    std::string body;
};

// The bytes of a message file: header, index sorted as given, then `filler` bytes, then the
// texts.
inline std::vector<unsigned char> build(const std::vector<text> &texts, bool long_entries,
                                        uint32_t filler = 0)
{
    const uint32_t esize = long_entries ? MSGF_LONG_ENTRY : MSGF_SHORT_ENTRY;
    std::vector<unsigned char> out(MSGF_HEADER_SIZE + esize * texts.size() + filler, '.');
    unsigned char head[MSGF_HEADER_SIZE];
    msgf_put(head, long_entries ? MSGF_MAGIC_LONG : MSGF_MAGIC_SHORT, 2);
    msgf_put(head + 2, static_cast<uint32_t>(texts.size()), 2);
    std::copy(head, head + MSGF_HEADER_SIZE, out.begin());
    for (size_t i = 0; i < texts.size(); ++i) {
        msgf_entry e{texts[i].number, static_cast<uint16_t>(texts[i].body.size()),
                     static_cast<uint32_t>(out.size())};
        msgf_encode(out.data() + MSGF_HEADER_SIZE + esize * i, e, long_entries);
        out.insert(out.end(), texts[i].body.begin(), texts[i].body.end());
    }
    return out;
}

class MsgFiles : public rt_test::Runtime {
protected:
    kit_test::scratch_dir scratch{"msgfiles"};
    const fs::path &base = scratch.path();

    void SetUp() override
    {
        env.set("VELMORTADIR", base.string());
        // The client locale is bound from the installation's locale files: the ones the
        // build made.
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            fs::create_directory_symlink(fs::path(build) / "lvx", base / "lvx");
        for (const char *v : {"DBLANG", "CLIENT_LOCALE", "DBNLS", "VLM_FREE_FD"})
            env.unset(v);
        msg_language_forget();
        // Locale names resolve through the language library's built-in code sets, as they
        // do once the client locale is bound (the installation here has no registry).
        zq_cache_registry(nullptr, (base / "no-registry").c_str());
        rt_test::Runtime::SetUp();
        // Bound now, while the locale files are in place: a test may empty the directory.
        rt_check_alltcb();
    }

    void TearDown() override
    {
        rt_test::fail_at.store(0);
        clientrt_dll_main(RT_PROCESS_DETACH);
        msgtext_pools_free();
        plat_fault_clear_all();
        EXPECT_EQ(rt_test::live.load(), 0) << "allocations left after process detach";
        env.restore();
        msg_language_forget();
        zq_free_registry_cache();
    }

    // Writes bytes to base/rel (directories made) and returns the full path.
    std::string put(const std::string &rel, const std::vector<unsigned char> &bytes)
    {
        return scratch.write(rel, std::string(bytes.begin(), bytes.end()));
    }

    // A message file in the default language directory.
    std::string install(const std::string &name, const std::vector<text> &texts,
                        bool long_entries = false)
    {
        return put("msg/en_us/04e4/" + name, build(texts, long_entries));
    }

    // The fallback texts of the reader, in our own wording so that a test can tell them
    // from the built-in ones.
    void install_os()
    {
        install("os.iem", {{32765, "No file '%s' here\n"}, {32766, "No text for %d\n"}});
    }

    static std::string read(int32_t number, int32_t *rc = nullptr, int32_t size = 512)
    {
        std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 0) + 1, '#');
        buf.back() = '\0';
        int32_t r = rgetmsg(number, buf.data(), size);
        if (rc != nullptr)
            *rc = r;
        return std::string(buf.data());
    }
};

} // namespace msg_test

#endif
