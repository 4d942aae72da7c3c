// The locale generator: compiles the C library's locale sources with localedef into a work
// directory, loads them with newlocale and writes the kit's locale objects and character
// maps, and the code-set conversion objects between the shipped code sets.
//   gen_locales <localedef> <work dir> <lvx dir> [<nested copy of the UTF-8 locale>]
// or one locale that the kit does not ship (for tests), with its character map:
//   gen_locales --one <localedef> <work dir> <lvx dir> <lco file> <source> <charmap> <iconv>
//               <code-set name> <cmo file>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gen.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using gen::locale_job;

std::vector<locale_job> jobs()
{
    return {
        {"default.lco", "POSIX", "ISO-8859-1", "ISO-8859-1", "8859-1", "", locale_job::ranked, {}},
        {"en_us/0333.lco", "en_US", "ISO-8859-1", "ISO-8859-1", "8859-1", "0333.cmo",
         locale_job::ranked, {}},
        {"en_us/04e4.lco", "en_US", "CP1252", "CP1252", "cp1252", "04e4.cmo", locale_job::ranked, {}},
        {"en_us/e01c.lco", "en_US", "UTF-8", "UTF-8", "utf8", "e01c.cmo", locale_job::ranked, {}},
        {"ja_jp/e007.lco", "ja_JP", "EUC-JP", "EUC-JP", "ujis", "e007.cmo", locale_job::code_order, {}},
        // The kit's Thai code set has the no-break space at 0xA0, which TIS-620 leaves out.
        {"th_th/e01d.lco", "th_TH", "TIS-620", "TIS-620", "thai620", "e01d.cmo", locale_job::thai,
         {{0xA0, 0x00A0}}},
    };
}

std::string compiled_name(const locale_job &j) { return j.source == "POSIX" ? "C." + j.charmap : j.source + "." + j.charmap; }

// Starts localedef for one job; its process id, or -1.
pid_t start_localedef(const std::string &localedef, const std::string &work, const locale_job &j)
{
    std::string out = work + "/" + compiled_name(j);
    std::vector<std::string> args = {localedef, "-c", "-i", j.source, "-f", j.charmap, out};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Its warnings about categories the kit does not use are noise here.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, localedef.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

struct result {
    bool ok = false;
    std::string err;
};

void generate(const locale_job &j, const std::string &lvx, const std::string &nested, result &r)
{
    std::string name = compiled_name(j);
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (loc == nullptr) {
        r.err = "newlocale " + name + ": " + strerror(errno);
        return;
    }
    gen::charset cs;
    if (gen::load_charset(j.iconv, j.extra, cs, r.err)) {
        std::string lco = lvx + "/lc11/" + j.file;
        std::error_code ec;
        fs::create_directories(fs::path(lco).parent_path(), ec);
        std::string copy = j.file == "en_us/e01c.lco" ? nested : std::string();
        r.ok = gen::write_locale(loc, j, cs, lco, copy, r.err) &&
               (j.cmo.empty() || gen::write_charmap(j, cs, lvx + "/cm3/" + j.cmo, r.err));
    }
    freelocale(loc);
}

// The --one form: localedef and the generator for one job in code order, nothing else.
int generate_one(char **argv)
{
    const std::string localedef = argv[2];
    const std::string work = argv[3];
    const std::string lvx = argv[4];
    const locale_job j{argv[5], argv[6], argv[7], argv[8], argv[9], argv[10],
                       locale_job::code_order, {}};
    std::error_code ec;
    fs::create_directories(work, ec);
    fs::create_directories(lvx + "/cm3", ec);
    const pid_t pid = start_localedef(localedef, work, j);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1 ||
        !fs::exists(work + "/" + compiled_name(j) + "/LC_CTYPE")) {
        fprintf(stderr, "%s: localedef failed for %s\n", argv[0], compiled_name(j).c_str());
        return 1;
    }
    setenv("LOCPATH", work.c_str(), 1);
    result r;
    generate(j, lvx, "", r);
    if (!r.ok) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], j.file.c_str(), r.err.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 11 && std::strcmp(argv[1], "--one") == 0)
        return generate_one(argv);
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: %s <localedef> <work dir> <lvx dir> [<nested copy>]\n", argv[0]);
        return 2;
    }
    std::string localedef = argv[1];
    std::string work = argv[2];
    std::string lvx = argv[3];
    std::string nested = argc == 5 ? argv[4] : "";
    std::error_code ec;
    fs::create_directories(work, ec);
    fs::create_directories(lvx + "/lc11", ec);
    fs::create_directories(lvx + "/cm3", ec);
    if (!nested.empty())
        fs::create_directories(fs::path(nested).parent_path(), ec);

    std::vector<locale_job> all = jobs();
    std::vector<pid_t> pids;
    for (const locale_job &j : all)
        pids.push_back(start_localedef(localedef, work, j));
    bool ok = true;
    for (size_t i = 0; i < all.size(); ++i) {
        int status = 0;
        // localedef -c reports warnings with status 1 and still writes the locale.
        if (pids[i] < 0 || waitpid(pids[i], &status, 0) < 0 || !WIFEXITED(status) ||
            WEXITSTATUS(status) > 1 ||
            !fs::exists(work + "/" + compiled_name(all[i]) + "/LC_CTYPE")) {
            fprintf(stderr, "%s: localedef failed for %s\n", argv[0], compiled_name(all[i]).c_str());
            ok = false;
        }
    }
    if (!ok)
        return 1;
    setenv("LOCPATH", work.c_str(), 1);

    std::vector<result> results(all.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < all.size(); ++i)
        threads.emplace_back(generate, std::cref(all[i]), std::cref(lvx), std::cref(nested),
                             std::ref(results[i]));
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!results[i].ok) {
            fprintf(stderr, "%s: %s: %s\n", argv[0], all[i].file.c_str(), results[i].err.c_str());
            ok = false;
        }
    }
    if (std::string err; ok && !gen::write_conversions(lvx, err)) {
        fprintf(stderr, "%s: conversions: %s\n", argv[0], err.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
