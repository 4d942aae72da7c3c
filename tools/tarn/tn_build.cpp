// The build: each embedded-SQL source through the preprocessor and the multibyte filter as
// its argument is read, then the checks and defaults, one compile and one link by `cc`.
#include "tarn.h"

#include "platform/pipes.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The program of every outside step: the C compiler driver, which compiles and links.
constexpr const char *cc_program = "cc";

// The templates by target (1 dynamic library, 2 program).
const char *compile_template(int target)
{
    // The words this yields with %i as /opt/t, no processor chosen, the CPU variable unset and the
    // default subsystem are -c -I/opt/t/incl/tarn -D_X86_ -D_CONSOLE. Only a dynamic library adds
    // -fPIC.
    return target == 1 ? "-c -fPIC -I%i/incl/tarn -D_%P_ -D_%S"
                       : "-c -I%i/incl/tarn -D_%P_ -D_%S";
}
const char *link_template(int target)
{
    return target == 1 ? "-shared %d -o %t" : "%d -o %t";
}
// The libraries: the runtime and the kit libraries it needs, found at run time where they
// were found at link time.
constexpr const char *import_template =
    "\"-L%i/lib\" \"-Wl,-rpath,%i/lib\" -lclientrt -lkitplatform -llanglib -lcfgreg %l";

// Indexed by the runtime setting less 10, so 12 gives msvcrt and 15 gives cw32mti. The order here
// must stay in step with those numbers.
const char *const runtime_texts[] = {"libc", "libcmt", "msvcrt", "cw32", "cw32mt", "cw32mti",
                                     "cw32i"};

std::string runtime_text(const tn_state &st)
{
    return st.runtime >= 10 && st.runtime <= 16 ? runtime_texts[st.runtime - 10] : "";
}

// Every setting but 32 reads as console, the unset 0 included.
std::string subsystem_text(const tn_state &st) { return st.subsystem == 32 ? "windows" : "console"; }

// Expands one %-code letter. A letter it doesn't know gives an empty text rather than an error, so
// a template may hold codes that mean nothing on this system.
std::string expand_code(const tn_state &st, char code)
{
    switch (code) {
    case 'i':
        return st.install_dir;
    case 't':
        return st.target_name;
    case 'b':
        return tn_strip_suffix(st.target_name);
    case 'r':
        return runtime_text(st);
    case 'P':
        // Compared ignoring case because the text may come from the CPU environment variable as
        // the user wrote it. Whatever is neither alpha nor mips, i386 included, becomes X86.
        if (strcasecmp(st.processor_text.c_str(), "alpha") == 0)
            return "ALPHA";
        if (strcasecmp(st.processor_text.c_str(), "mips") == 0)
            return "MIPS";
        return "X86";
    case 'S': {
        const std::string s = subsystem_text(st);
        // The form depends on the compiler: for compiler 1 console gives ap and windows gives aa,
        // for the other the name goes out in upper case, as in CONSOLE.
        if (st.compiler == 1)
            return strcasecmp(s.c_str(), "console") == 0 ? "ap" : "aa";
        std::string up;
        for (char c : s)
            up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return up;
    }
    case 'c':
        return subsystem_text(st) == "console" ? "C" : "";
    case 'o':
        return subsystem_text(st) == "console" ? "x" : "w";
    default:
        // %T, %w, %f, %l and %d name options and files of other systems' tools.
        return "";
    }
}

// The length test comes first, so the pointer never starts before the text when the name is
// shorter than the suffix.
bool has_suffix_ci(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// Options first, then the files, each group in its order.
std::vector<std::string> options_first(const std::vector<std::string> &list)
{
    std::vector<std::string> out;
    for (const std::string &a : list)
        if (tn_is_option(a.c_str()))
            out.push_back(a);
    for (const std::string &a : list)
        if (!tn_is_option(a.c_str()))
            out.push_back(a);
    return out;
}

void print_libraries(const tn_state &st)
{
    std::fputs("\nLibraries to be used:\n\t", stdout);
    for (const std::string &l : st.library_list)
        std::printf("%s ", l.c_str());
    std::printf("%s \n", tn_expand(st, import_template).c_str());
    std::fflush(stdout);
}

// Template words come first, then the compiler list in the order it was filled. The list's entries
// are passed whole, without being cut at blanks.
int compile_step(const tn_state &st)
{
    if (st.compiler == 1) {
        // The other tool set is known to the options but has no programs here.
        tn_msg(-55926);
        return 1;
    }
    std::vector<std::string> argv{cc_program};
    for (const std::string &w : tn_expand_words(st, compile_template(st.target)))
        argv.push_back(w);
    for (const std::string &a : st.compiler_list)
        argv.push_back(a);
    return tn_run(st, argv, -55926);
}

// The response file's text: words cut at blanks (a quoted word whole), lines of at most 78
// columns.
class response_writer {
public:
    explicit response_writer(FILE *f, bool plus) : f_(f), plus_(plus) {}
    void text(const std::string &t)
    {
        for (const std::string &w : tn_words(t))
            word(w);
    }
    void word(const std::string &w)
    {
        // The trailing blank counts as a column: with 70 columns used, a word of 7 characters ends
        // at 78 and stays, one of 8 starts a new line. A word too long for any line is still
        // written whole, and the test for a used line keeps an empty line from going before it.
        if (line_ > 0 && line_ + w.size() + 1 > 78) {
            // With plus set, a broken line ends in a plus sign as the mark that the text goes on.
            put(plus_ ? "+\n" : "\n");
            line_ = 0;
        }
        put(w);
        put(" ");
        line_ += w.size() + 1;
    }
    void end() { put("\n"); }
    bool ok() const { return ok_; }

private:
    void put(const std::string &s)
    {
        // A short write is only remembered here; link_step asks ok() once after the last word, so
        // a failure anywhere in the file is still noticed.
        if (std::fwrite(s.data(), 1, s.size(), f_) != s.size())
            ok_ = false;
    }
    FILE *f_;
    bool plus_;
    size_t line_ = 0;
    bool ok_ = true;
};

int link_step(const tn_state &st)
{
    // The response file is named after the target and replaces a file of that name: libx.so gives
    // libx.lnk. The target name must be set and final before this point, which tn_build sees to.
    const std::string lnk = tn_strip_suffix(st.target_name) + ".lnk";
    FILE *f = std::fopen(lnk.c_str(), "w");
    if (f == nullptr)
        tn_fail(-55925, lnk.c_str(), 1);
    response_writer w(f, st.compiler == 1);
    w.text(tn_expand(st, link_template(st.target)));
    // Each entry is a copy, so the renaming below leaves the link list as it was. Sources stand in
    // that list under their own names and become the objects the compile step produced: foo.cpp
    // turns into foo.o.
    for (std::string entry : options_first(st.link_list)) {
        if (has_suffix_ci(entry, ".cpp"))
            entry = entry.substr(0, entry.size() - 4) + ".o";
        else if (has_suffix_ci(entry, ".c"))
            entry = entry.substr(0, entry.size() - 2) + ".o";
        w.text(entry);
    }
    for (const std::string &l : st.library_list)
        w.text(l);
    w.text(tn_expand(st, import_template));
    w.end();
    // The flush brings out write errors still held back by buffering. The close on the next line
    // is evaluated first, so the file is closed whether or not the writing went well.
    const bool written = w.ok() && std::fflush(f) == 0;
    if (std::fclose(f) != 0 || !written)
        tn_fail(-55909, lnk.c_str(), 1);
    if (st.compiler == 1) {
        tn_msg(-55927);
        return 1;
    }
    // The at sign makes cc read its arguments from the response file, so the command itself stays
    // short however many files are linked.
    return tn_run(st, {cc_program, "@" + lnk}, -55927);
}

// Resource scripts have no compiler here: a script means nothing to an ELF program.
int resource_step()
{
    tn_msg(-55928);
    return 1;
}

} // namespace

// Quotes count only at the start of a word. The closing quote ends the word even when no blank
// follows, so "b c"d gives two words, and an unclosed quote runs to the end of the text. Empty or
// blank text gives no words.
std::vector<std::string> tn_words(const std::string &text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        size_t end;
        if (text[i] == '"') {
            end = text.find('"', i + 1);
            end = end == std::string::npos ? text.size() : end + 1;
        } else {
            end = text.find_first_of(" \t", i);
            if (end == std::string::npos)
                end = text.size();
        }
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string tn_expand(const tn_state &st, const char *templ)
{
    std::string out;
    for (const char *p = templ; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // A percent sign at the very end is dropped. Two in a row also give nothing, as the second
        // is looked up as a code, so a template can't produce a literal percent sign.
        if (p[1] == '\0')
            break;
        out += expand_code(st, *++p);
    }
    return out;
}

std::vector<std::string> tn_expand_words(const tn_state &st, const char *templ)
{
    std::vector<std::string> out;
    // The template is cut before it is expanded, so an install directory with a blank in its name
    // stays inside one argument.
    for (const std::string &w : tn_words(templ)) {
        std::string e = tn_expand(st, w.c_str());
        if (!e.empty())
            out.push_back(e);
    }
    return out;
}

// Uses the options collected so far: an option read after this source does not reach it.
void tn_preprocess(tn_state &st, const std::string &source)
{
    st.source_preprocessed = st.compile_wanted = st.link_wanted = true;
    if (!st.no_banner && !st.banner_shown) {
        tn_banner();
        st.banner_shown = true;
    }
    std::vector<std::string> argv{st.tarnc_path};
    argv.insert(argv.end(), st.preprocessor.begin(), st.preprocessor.end());
    argv.push_back(source);
    // After a failure the generated name joins neither list, so this source is not handed to the
    // compiler or linker.
    if (tn_run(st, argv, 0) != 0) {
        st.preprocess_failed = true;
        return;
    }
    // The directory is taken off as well as the suffix: src/a.ec gives a.c, looked for in the
    // current directory.
    const std::string generated = tn_base_name(tn_strip_suffix(source) + ".c");
    std::string level = st.level_set ? st.level_text : "";
    bool have_level = st.level_set;
    // A switch that is set but doesn't begin with 1, an empty one included, turns the filter off
    // just as the option does, and overrides the level text.
    if ((st.filter_switch_set && st.filter_switch.compare(0, 1, "1") != 0) || st.filter_off) {
        level = "3";
        have_level = true;
    }
    if (!have_level)
        level = "2";
    // Each generated file is filtered once, with the options of its own source.
    std::vector<std::string> filter{st.tarnmf_path};
    bool run_filter = true;
    // Only the first character counts. Level 2, the default, filters without extra options, 1 adds
    // -all, and 0 adds -comm too. Anything else, an empty level included, skips the filter.
    switch (level.empty() ? '\0' : level[0]) {
    case '0':
        filter.push_back("-comm");
        filter.push_back("-all");
        break;
    case '1':
        filter.push_back("-all");
        break;
    case '2':
        break;
    default:
        run_filter = false;
        break;
    }
    if (run_filter) {
        filter.push_back(generated);
        if (tn_run(st, filter, 0) != 0)
            st.filter_failed = true;
    }
    // Both lists are tested before either grows, so they never get out of step. The compiler list
    // takes its 127th entry here and the next one ends the run.
    if (st.compiler_list.size() >= TN_COMPILER_ROOM || st.link_list.size() >= TN_LIST_ROOM)
        tn_fail(-55930, nullptr, 1);
    st.compiler_list.push_back(generated);
    st.link_list.push_back(generated);
}

// Returns 0 on success, otherwise the program's exit status, 128 plus the signal number, a system
// error number or -1. The argument list must not be empty. A zero msg leaves out the numbered
// messages, which suits callers that only look at the result.
int tn_run(const tn_state &st, const std::vector<std::string> &args, int32_t msg)
{
    if (st.print_commands) {
        for (const std::string &a : args)
            std::printf("%s ", a.c_str());
        std::printf("\n");
    }
    // What is still buffered goes out first, so the driver's own lines appear ahead of the started
    // program's output.
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<const char *> argv;
    // The pointers refer to the caller's strings, which must stay unchanged until the program has
    // been started.
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const std::string &name = args[0];
    int32_t pid = -1;
    int result;
    // Cleared so that an older error isn't taken for the reason of a failed start. If the start
    // fails without setting it, -1 stands in, so a failure never looks like 0.
    errno = 0;
    if (name.find('/') != std::string::npos) {
        // A program named by its path is started as it is; the system's error number when
        // it cannot be.
        if (plat_spawn(argv.data(), 0, 1, 2, 0, &pid) != 0)
            result = errno != 0 ? errno : -1;
        else
            result = 0;
    } else {
        char found[4096];
        if (plat_find_program(name.c_str(), found, sizeof found) != 0) {
            if (msg != 0)
                tn_msg(msg);
            return -1;
        }
        argv[0] = found;
        if (plat_spawn(argv.data(), 0, 1, 2, 0, &pid) != 0) {
            const char *what = errno == ENOENT    ? "'%s' - Executable not found\n"
                               : errno == E2BIG   ? "'%s' - Arg list or environment too big\n"
                               : errno == ENOEXEC ? "'%s' - Invalid file format\n"
                               : errno == ENOMEM  ? "'%s' - Not enough memory to execute\n"
                                                  : "'%s' - Unknown Spawn error\n";
            // Printed even when msg is 0. The direct return skips the wait, as there is no
            // process, and also message -55904.
            std::printf(what, name.c_str());
            std::fflush(stdout);
            return -1;
        }
        result = 0;
    }
    if (result == 0) {
        int code = 0;
        const int how = plat_wait(pid, &code);
        // A program that a signal ended failed.
        result = how == 0 ? code : how == 1 ? 128 + code : -1;
    }
    if (result != 0 && msg != 0)
        tn_msg(-55904);
    return result;
}

int tn_build(tn_state &st)
{
    // Defaults are filled in before anything is expanded, since the templates depend on them.
    if (st.target == 0)
        st.target = 2;
    if (st.compiler == 0)
        st.compiler = 2;
    if (st.runtime == 0)
        st.runtime = st.compiler == 2 ? 12 : 15;
    if (st.subsystem == 0)
        st.subsystem = 31;
    if (st.processor != 0) {
        static const char *const names[] = {"alpha", "i386", "mips"};
        // The settings 3 to 5 index the names from 0, so 4 gives i386. Any other nonzero value
        // would read outside the table.
        st.processor_text = names[st.processor - 3];
    } else {
        const char *cpu = std::getenv("CPU");
        st.processor_text = cpu != nullptr ? cpu : "i386";
    }
    if (st.list_libraries) {
        print_libraries(st);
        // With nothing to link, listing the libraries was the whole request and the run succeeds.
        if (!st.link_wanted)
            return 0;
    }
    // The sources were already preprocessed while the arguments were read, so this mode only
    // checks that there was one. The message tells a run with the wrong kind of file from a run
    // with no file at all.
    if (st.preprocess_only && !st.source_preprocessed)
        tn_fail(st.file_named ? -55912 : -55931, nullptr, 1);
    if (st.compile_only && !st.compile_wanted)
        tn_fail(st.file_named ? -55914 : -55931, nullptr, 1);
    if (!st.link_wanted)
        tn_fail(-55923, nullptr, 1);
    if (st.preprocess_only)
        return 0;
    if (st.compile_wanted && compile_step(st) != 0)
        return 1;
    if (st.compile_only)
        return 0;
    // Only libraries name no target: `-o` followed by nothing would make the linker write
    // over the first library.
    if (st.target_name.empty())
        tn_fail(-55913, nullptr, 1);
    // Must come before link_step, which puts the name into the response file. The suffix is looked
    // for in the base name alone, so a dot in a directory name doesn't count.
    if (st.target == 1 && !tn_has_suffix(tn_base_name(st.target_name)))
        st.target_name += ".so";
    if (st.compiler == 2) {
        // resource_step always reports failure, so a run that wants resources stops here with
        // status 1 and no link.
        if (st.resources_wanted && resource_step() != 0)
            return 1;
        return link_step(st) != 0 ? 1 : 0;
    }
    if (link_step(st) != 0)
        return 1;
    if (st.resources_wanted && resource_step() != 0)
        return 1;
    return 0;
}
