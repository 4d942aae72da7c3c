// The command driver run as a program over stand-ins of the programs it starts: a fake
// installation whose lib/tarnc and lib/tarnmf record their arguments (tarnc writes the
// generated file), and a fake `cc` on PATH recording its arguments and the text of the
// response file it is given.  One table of command lines with what each program received,
// the messages and the exit status; the response file's line wrapping; the option lookup.
#include "tools_fixture.h"

#include "tarn.h"

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace {

using namespace tools_test;

// Missing parent folders are made first, so a case can list "out/.keep" just to get the folder
// out. Setting the mode afterwards makes the fake programs executable whatever the umask is.
void write_file(const fs::path &p, const std::string &text, mode_t mode = 0644)
{
    fs::create_directories(p.parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is written out before
    // the mode is set and before a script is started.
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
}

// Each started program appends a line "name [arg] [arg] ..." to $TARN_LOG; `cc` given
// @file adds a line "@file:" and the file's words on one line, each followed by a blank.
constexpr const char *recorder =
    "{ printf '%s' \"$NAME\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } "
    ">>\"$TARN_LOG\"\n";

// The folder inst is passed as VELMORTADIR, and bin comes first on PATH so that its cc is found
// before the system's.
struct fake_kit {
    fs::path inst, bin;
};

fake_kit make_kit(const fs::path &root)
{
    fake_kit k{root / "inst", root / "bin"};
    const std::string stage = KIT_STAGE;
    fs::create_directories(k.inst / "lib");
    // These three are links into the staged kit. The folder lib is a real one, so the fakes are
    // written there without touching the stage.
    for (const char *d : {"msg", "lvx", "etc"})
        fs::create_directory_symlink(fs::path(stage) / d, k.inst / d);
    // The call is recorded first, so a run told to fail still shows in the log. It fails when its
    // arguments contain the text of FAKE_TARNC_FAIL; the -n test matters because an empty text
    // would match every call. Otherwise the last argument names the source: "sub/e.ec" loses its
    // folder, then its suffix, and an empty e.c is made in the current folder.
    write_file(k.inst / "lib" / "tarnc",
               std::string("#!/bin/sh\nNAME=tarnc\n") + recorder +
                   "[ -n \"$FAKE_TARNC_FAIL\" ] && case \"$*\" in *\"$FAKE_TARNC_FAIL\"*) exit 1;; esac\n"
                   "for a; do last=$a; done\nb=${last##*/}\n: >\"${b%.*}.c\"\n",
               0755);
    write_file(k.inst / "lib" / "tarnmf",
               std::string("#!/bin/sh\nNAME=tarnmf\n") + recorder + "exit ${FAKE_TARNMF_STATUS:-0}\n",
               0755);
    // For an argument "@demo.lnk" the script logs "@demo.lnk:" and then the file's text, with line
    // ends turned into blanks and runs of blanks squeezed to one. The expected lines therefore do
    // not depend on where the driver wraps. No object or program is made; the status is 0 unless
    // FAKE_CC_STATUS says otherwise.
    write_file(k.bin / "cc",
               std::string("#!/bin/sh\nNAME=cc\n") + recorder +
                   "for a; do case $a in @*) echo \"$a:\" >>\"$TARN_LOG\"; "
                   "tr -s ' \\n' ' ' <\"${a#@}\" >>\"$TARN_LOG\"; echo >>\"$TARN_LOG\";; esac; done\n"
                   "exit ${FAKE_CC_STATUS:-0}\n",
               0755);
    // A cc that is found but cannot be started: no format the system runs.
    write_file(root / "badbin" / "cc", std::string("\x7f" "ELF not really\n"), 0755);
    return k;
}

// One run of the driver in its own folder. The calls must match the log completely and in order,
// whereas out_has and out_lacks look only for the lines or texts they name.
struct tarn_case {
    const char *what;
    std::vector<std::string> args;
    std::vector<env_change> env;
    std::vector<std::pair<std::string, std::string>> files;   // made in the run's folder
    int status;
    // The programs' lines as recorded; %I is the installation.
    std::vector<std::string> calls;
    std::vector<std::string> out_has;   // lines of standard output
    std::vector<std::string> out_lacks;
};

// The two blanks at the end belong to the text: the tests look for the banner as a whole line, so
// trimming them would break the match.
const char *banner = "VELMORTA-TARN Version 9.51.TC1  ";

std::string cc_compile(const std::string &files, bool pic = false)
{
    return std::string("cc [-c]") + (pic ? " [-fPIC]" : "") +
           " [-I%I/incl/tarn] [-D_X86_] [-D_CONSOLE] " + files;
}

// count copies of word, then the words of tail.
std::vector<std::string> many(const std::string &word, int count, const std::string &tail)
{
    // The table uses this to reach the limit of an argument list: 127 times "-g" and the source
    // make 128 words and pass, while 128 times "-g" and the source are refused. A negative count
    // would turn into a huge size.
    std::vector<std::string> out(static_cast<size_t>(count), word);
    for (const std::string &w : tn_words(tail))
        out.push_back(w);
    return out;
}

std::string repeat(const std::string &s, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += s;
    return out;
}

std::vector<tarn_case> cases()
{
    // The blank at the end is needed, because the driver's file ends with a separator that the
    // fake cc logs as a blank.
    const std::string libs = "-lclientrt -lkitplatform -llanglib -lcfgreg ";
    // "-g demo.ec" has 10 characters, so this is 65,524 blanks and the file comes to exactly
    // 65,534 bytes, the largest size accepted. The next row adds one blank to go over it.
    const std::string big(65534 - std::string("-g demo.ec").size(), ' ');
    // The filter's options follow the level: 0 gives -comm and -all, 1 gives -all, 2 gives none
    // and 7 skips the filter. A link file lists the target, linker options, objects, then
    // libraries, so "a.o libb.a -l -Wl,-z,now c.obj libd.so" becomes "-o a -Wl,-z,now a.o c.obj
    // libb.a libd.so". The order matters since a linker takes from a static library what earlier
    // objects still lack. Without -o the target is named after the first source or object. A row
    // with empty calls asserts that no program was started.
    return {
        {"one embedded-SQL source: preprocessed, filtered at level 2, compiled, linked",
         {"demo.ec"}, {}, {{"demo.ec", ""}}, 0,
         {"tarnc [demo.ec]", "tarnmf [demo.c]",
          cc_compile("[demo.c]"), "cc [@demo.lnk]", "@demo.lnk:",
          "-o demo demo.o \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " + libs},
         {banner}, {}},
        {"-n: no banner; the options before a source reach its preprocessor, those after it "
         "the next",
         {"-n", "-g", "a.ec", "-nowarn", "-G", "b.ec"}, {}, {{"a.ec", ""}, {"b.ec", ""}}, 0,
         {"tarnc [-g] [a.ec]", "tarnmf [a.c]",
          "tarnc [-g] [-nowarn] [-G] [b.ec]",
          // Each generated file is filtered once, with its own source's options.
          "tarnmf [b.c]", cc_compile("[a.c] [b.c]"), "cc [@a.lnk]",
          "@a.lnk:", "-o a a.o b.o \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " + libs},
         {}, {banner}},
        {"-c with an embedded-SQL and a C source: one compiler run, no link",
         {"-n", "-c", "e.ec", "sub/c.c"}, {}, {{"e.ec", ""}, {"sub/c.c", ""}}, 0,
         {"tarnc [e.ec]", "tarnmf [e.c]",
          cc_compile("[e.c] [sub/c.c]")},
         {}, {}},
        {"-e with only a C source", {"-e", "c.c"}, {}, {}, 1, {}, {"-55912: Preprocessing only was asked for, but no embedded-SQL source is given."}, {}},
        {"-c with only a library", {"-c", "libx.a"}, {}, {}, 1, {}, {"-55914: Compiling only was asked for, but nothing is to be compiled."}, {}},
        {"-e without any file", {"-e"}, {}, {}, 1, {}, {"-55931: No file is given."}, {}},
        {"nothing to link: only a module definition", {"x.def"}, {}, {}, 1, {},
         {"-55923: Nothing is to be linked."}, {}},
        {"-P: passed to the preprocessor, preprocess only, no filter", {"-n", "-P", "p.ec"}, {},
         {{"p.ec", ""}}, 0, {"tarnc [-P] [p.ec]"}, {}, {}},
        {"CC8BITLEVEL 0 adds -comm and -all", {"-n", "-e", "p.ec"}, {{"CC8BITLEVEL", "0"}},
         {{"p.ec", ""}}, 0,
         {"tarnc [p.ec]", "tarnmf [-comm] [-all] [p.c]"}, {}, {}},
        {"TARNMF 1 leaves the CC8BITLEVEL level", {"-n", "-e", "p.ec"},
         {{"CC8BITLEVEL", "1"}, {"TARNMF", "1"}}, {{"p.ec", ""}}, 0,
         {"tarnc [p.ec]", "tarnmf [-all] [p.c]"}, {}, {}},
        {"TARNMF 0 turns the filter off", {"-n", "-e", "p.ec"},
         {{"CC8BITLEVEL", "1"}, {"TARNMF", "0"}}, {{"p.ec", ""}}, 0,
         {"tarnc [p.ec]"}, {}, {}},
        {"a level other than 0 to 2 skips the filter", {"-n", "-e", "p.ec"},
         {{"CC8BITLEVEL", "7"}}, {{"p.ec", ""}}, 0, {"tarnc [p.ec]"}, {}, {}},
        {"an -ed value with double quotes reaches the preprocessor as typed",
         {"-n", "-e", "-edNAME=\"a b\"", "-EUX", "p.ec"}, {}, {{"p.ec", ""}}, 0,
         {"tarnc [-edNAME=\"a b\"] [-EUX] [p.ec]", "tarnmf [p.c]"},
         {}, {}},
        {"-I goes to both; -i with text and unknown options go to the compiler",
         {"-n", "-Iinc", "-ifoo", "-Wall", "c.c"}, {}, {}, 0,
         {cc_compile("[-Iinc] [-ifoo] [-Wall] [c.c]"), "cc [@c.lnk]", "@c.lnk:",
          "-o c c.o \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " + libs},
         {}, {}},
        {"a dynamic library: -fPIC, -shared, the target gets .so",
         {"-n", "-wd", "-o", "out/mylib", "c.c"}, {}, {{"out/.keep", ""}}, 0,
         {cc_compile("[c.c]", true), "cc [@out/mylib.lnk]", "@out/mylib.lnk:",
          "-shared -o out/mylib.so c.o \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " + libs},
         {}, {}},
        {"objects and libraries: objects and linker options first, libraries after",
         {"-n", "a.o", "libb.a", "-l", "-Wl,-z,now", "c.obj", "libd.so"}, {}, {}, 0,
         {"cc [@a.lnk]", "@a.lnk:",
          "-o a -Wl,-z,now a.o c.obj libb.a libd.so \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " +
              libs},
         {}, {}},
        {"-cc opens the compiler list: its items and a C source pass; -c in it is compile only",
         {"-n", "-cc", "-O2", "-c", "c.c"}, {}, {}, 0, {cc_compile("[-O2] [c.c]")}, {}, {}},
        {"-cc, an option and an object file", {"-cc", "-O2", "x.o"}, {}, {}, 1, {},
         {"-55902: x.o does not fit the open option list."}, {}},
        {"-cc followed by -l", {"-cc", "-l", "-s", "x.o"}, {}, {}, 1, {},
         {"-55900: An option list (-cc, -l or -r) has no option in it."}, {}},
        {"a list opener without an item at the end", {"x.o", "-l"}, {}, {}, 1, {},
         {"-55900: An option list (-cc, -l or -r) has no option in it."}, {}},
        {"-f in the linker list", {"-l", "-s", "-f", "names"}, {}, {}, 1, {},
         {"-55902: -f does not fit the open option list."}, {}},
        {"-f closes the compiler list and reads a name file (file names only)",
         {"-n", "-cc", "-O2", "-f", "names"}, {}, {{"names", "a.c\n  b.c\tc.o\n"}}, 0,
         {cc_compile("[-O2] [a.c] [b.c]"), "cc [@a.lnk]", "@a.lnk:",
          "-o a a.o b.o c.o \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " + libs},
         {}, {}},
        {"a name file that cannot be opened", {"-f", "nowhere"}, {}, {}, 1, {},
         {"-55925: The file nowhere cannot be created or opened."}, {}},
        {"-f without a file", {"-f"}, {}, {}, 1, {}, {"-55918: The option -f needs a name file."}, {}},
        {"-o without a name", {"c.c", "-o"}, {}, {}, 1, {}, {"-55913: The option -o needs a target name."}, {}},
        {"-log without a file", {"-log", "-n"}, {}, {}, 1, {}, {"-55915: The option -log needs a file name."}, {}},
        {"-log: both words reach the preprocessor; the file is made empty",
         {"-n", "-e", "-log", "errs.txt", "p.ec"}, {}, {{"p.ec", ""}}, 0,
         {"tarnc [-log] [errs.txt] [p.ec]", "tarnmf [p.c]"}, {}, {}},
        {"a -log file that cannot be made", {"-log", "no/such/dir/errs.txt", "p.ec"}, {}, {}, 2,
         {}, {"-55911: The message file of the -log option cannot be created."}, {}},
        {"-lm and -mm warn and go on", {"-n", "-lm", "-mm", "-c", "c.c"}, {}, {}, 0,
         {cc_compile("[c.c]")},
         {"-55910: The option -lm has no effect and is ignored.",
          "-55910: The option -mm has no effect and is ignored."},
         {}},
        {"a bad list value", {"-rt:foo", "c.c"}, {}, {}, 1, {},
         {"-55901: The value of the option -rt:foo is not one it takes."}, {}},
        {"the short runtime t before any compiler", {"-rt:t", "c.c"}, {}, {}, 1, {},
         {"-55906: Two different runtime libraries are given, or one the compiler does not have."}, {}},
        {"-bc then d selects cw32mti: naming cw32mti again is no conflict",
         {"-bc", "-rt:d", "-runtime:cw32mti", "c.c"}, {}, {}, 1, {},
         {"-55926: The compiler cannot be found or started."}, {}},
        {"d then -bc keeps msvcrt: cw32mti then conflicts", {"-rt:d", "-bc", "-rt:cw32mti"}, {}, {}, 1,
         {}, {"-55906: Two different runtime libraries are given, or one the compiler does not have."}, {}},
        {"-cpu:i386 then -pi is one processor", {"-n", "-cpu:I386", "-pi", "-c", "c.c"}, {}, {}, 0,
         {cc_compile("[c.c]")}, {}, {}},
        {"-cpu:i386 then -pm", {"-cpu:i386", "-pm"}, {}, {}, 1, {}, {"-55903: Two different processor types are given."}, {}},
        {"-pa gives the alpha processor's define", {"-n", "-pa", "-c", "c.c"}, {}, {}, 0,
         {"cc [-c] [-I%I/incl/tarn] [-D_ALPHA_] [-D_CONSOLE] [c.c]"}, {}, {}},
        {"CPU is the processor when no option names one", {"-n", "-c", "c.c"}, {{"CPU", "mips"}}, {}, 0,
         {"cc [-c] [-I%I/incl/tarn] [-D_MIPS_] [-D_CONSOLE] [c.c]"}, {}, {}},
        {"-we is a program of subsystem windows", {"-n", "-we", "-c", "c.c"}, {}, {}, 0,
         {"cc [-c] [-I%I/incl/tarn] [-D_X86_] [-D_WINDOWS] [c.c]"}, {}, {}},
        {"two compilers", {"-mc", "-bc"}, {}, {}, 1, {}, {"-55917: Two different compilers are given."}, {}},
        {"two targets", {"-wd", "-target:exe"}, {}, {}, 1, {}, {"-55919: Two different targets are given."}, {}},
        {"two subsystems", {"-Sc", "-ss:w"}, {}, {}, 1, {}, {"-55907: Two different subsystems are given."}, {}},
        {"a file name with *", {"a*.c"}, {}, {}, 1, {},
         {"-55905: The file name a*.c holds a character that a file name may not hold."}, {}},
        {"a file name with a blank passes", {"-n", "-c", "my file.c"}, {}, {}, 0,
         {cc_compile("[my file.c]")}, {}, {}},
        {"a file name with a byte above 127", {"caf\xc3\xa9.c"}, {}, {}, 1, {},
         {"-55905: The file name caf\xc3\xa9.c holds a character that a file name may not hold."}, {}},
        {"a word with '/' first that names an option, and an absolute path",
         {"-n", "/c", "/dev/null/x.c"}, {}, {}, 0, {cc_compile("[/dev/null/x.c]")}, {}, {}},
        {"a response file: its words are arguments; commas and line ends separate them",
         {"@resp"}, {}, {{"resp", "-n,-g\r\ndemo.ec  -c\n"}, {"demo.ec", ""}}, 0,
         {"tarnc [-g] [demo.ec]", "tarnmf [demo.c]",
          cc_compile("[demo.c]")},
         {}, {banner}},
        {"a response file of 65,534 bytes is read", {"-n", "-e", "@resp"}, {},
         {{"resp", "-g demo.ec" + big}, {"demo.ec", ""}}, 0,
         {"tarnc [-g] [demo.ec]", "tarnmf [demo.c]"}, {}, {}},
        {"a response file of 65,535 bytes is refused", {"-n", "-e", "@resp"}, {},
         {{"resp", "-g demo.ec" + big + " "}, {"demo.ec", ""}}, 1, {},
         {"-55932: The response file resp is longer than 65,534 bytes."}, {}},
        {"a response file that cannot be opened", {"@nowhere"}, {}, {}, 1, {},
         {"-55920: The response file nowhere cannot be opened."}, {}},
        {"a response file that cannot be read (a folder)", {"@adir"}, {}, {{"adir/.keep", ""}}, 1,
         {}, {"-55909: The file adir cannot be read or written."}, {}},
        {"@ alone", {"@"}, {}, {}, 1, {}, {"-55929: A response file name must follow the @."}, {}},
        {"a response file that names itself through another", {"@one"}, {},
         {{"one", "-n @two"}, {"two", "x.c @one"}}, 1, {},
         {"-55924: The response file one is already being read (it names itself, or a file that names it)."}, {}},
        {"a failed preprocessor run: later sources are still preprocessed, then the end",
         {"-n", "bad.ec", "good.ec"}, {{"FAKE_TARNC_FAIL", "bad.ec"}}, {{"bad.ec", ""}, {"good.ec", ""}}, 1,
         {"tarnc [bad.ec]", "tarnc [good.ec]",
          "tarnmf [good.c]"},
         {"-55922: The preprocessor failed."}, {}},
        {"a failed filter run", {"-n", "p.ec"}, {{"FAKE_TARNMF_STATUS", "3"}}, {{"p.ec", ""}}, 1,
         {"tarnc [p.ec]", "tarnmf [p.c]"},
         {"-55933: The multibyte filter failed."}, {}},
        {"a failing compiler", {"-n", "c.c"}, {{"FAKE_CC_STATUS", "1"}}, {}, 1,
         {cc_compile("[c.c]")}, {"-55904: A build step failed."}, {}},
        {"no compiler on the search path: no spawn line", {"-n", "c.c"}, {{"PATH", "/nonexistent"}}, {}, 1,
         {}, {"-55926: The compiler cannot be found or started."}, {"'cc' - Executable not found"}},
        {"a resource script has no compiler here", {"-n", "c.c", "-r", "-v"}, {}, {}, 1,
         {cc_compile("[c.c]")}, {"-55928: The resource compiler cannot be found or started."}, {}},
        {"a response file of the link that cannot be made", {"-n", "-o", "no/dir/prog", "c.c"},
         {}, {}, 1, {cc_compile("[c.c]")},
         {"-55925: The file no/dir/prog.lnk cannot be created or opened."}, {}},
        {"only libraries and no -o: no target to link (the linker would write over a library)",
         {"-n", "libx.a", "liby.so"}, {}, {{"libx.a", "keep"}}, 1, {},
         {"-55913: The option -o needs a target name."}, {}},
        {"only libraries and -o", {"-n", "libx.a", "-o", "prog"}, {}, {}, 0,
         {"cc [@prog.lnk]", "@prog.lnk:",
          "-o prog libx.a \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " + libs},
         {}, {}},
        {"-dcmdl prints each command line", {"-n", "-dcmdl", "-c", "c.c"}, {}, {}, 0,
         {cc_compile("[c.c]")}, {"cc -c -I%I/incl/tarn -D_X86_ -D_CONSOLE c.c "}, {}},
        {"-libs lists the libraries, and with nothing to link ends", {"-n", "-libs", "notes.txt"},
         {}, {}, 0, {},
         {"Libraries to be used:", "\tnotes.txt \"-L%I/lib\" \"-Wl,-rpath,%I/lib\" " + libs + " "}, {}},
        {"a compiler found but not startable: the spawn line, no message", {"-n", "c.c"},
         {{"PATH", "%K/badbin"}}, {}, 1, {}, {"'cc' - Invalid file format"},
         {"-55926", "-55904"}},
        {"a full preprocessor list", many("-g", 128, "p.ec"), {}, {}, 1, {},
         {"-55930: An argument list is full."}, {}},
        {"a preprocessor list of 127 options and the source", many("-g", 127, "-n -e p.ec"), {},
         {{"p.ec", ""}}, 0, {"tarnc " + repeat("[-g] ", 127) + "[p.ec]", "tarnmf [p.c]"}, {}, {}},
        {"a full compiler list", many("-Wx", 128, "c.c"), {}, {}, 1, {},
         {"-55930: An argument list is full."}, {}},
        {"-? followed by a file is no usage", {"-?", "c.c"}, {{"PATH", "/nonexistent"}}, {}, 1, {},
         {"-55926: The compiler cannot be found or started."}, {}},
    };
}

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    // The search goes on after the inserted text, so a replacement that contains from is not
    // replaced again and the loop ends. The text from must not be empty: it would be found at
    // every position without end.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

std::vector<std::string> lines_of(const std::string &text)
{
    // A line end closes a line and does not open another: "a\n" gives one line, "a\nb" gives two,
    // "\n" gives one empty line and an empty text gives none.
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

run_spec spec_for(const fake_kit &kit, const fs::path &dir, const std::vector<std::string> &args,
                  const std::vector<env_change> &extra)
{
    run_spec spec;
    spec.args = args;
    spec.env = default_locale();
    // An entry without a value removes the variable, so settings in the environment of whoever
    // runs the tests cannot change the filter level, the processor or the fakes' statuses.
    for (const char *name : {"CC8BITLEVEL", "TARNMF", "CPU", "FAKE_TARNC_FAIL",
                             "FAKE_TARNMF_STATUS", "FAKE_CC_STATUS"})
        spec.env.emplace_back(name, std::nullopt);
    spec.env.emplace_back("VELMORTADIR", kit.inst.string());
    spec.env.emplace_back("TARN_LOG", (dir / ".log").string());
    // The system folders stay on the path because the fake scripts use tools such as tr. A case
    // that must find no compiler replaces the whole value.
    spec.env.emplace_back("PATH", kit.bin.string() + ":/usr/bin:/bin");
    // %K in a value: the folder that holds the fake kit.
    for (const env_change &e : extra)
        spec.env.emplace_back(e.first, e.second ? std::optional<std::string>(replace_all(
                                                      *e.second, "%K", kit.inst.parent_path().string()))
                                                : std::nullopt);
    // The case's own entries come last and so override those above. With the kit at root/inst,
    // "%K/badbin" becomes root/badbin, where the cc that cannot be started lies.
    return spec;
}

TEST(Tarn, CommandLinesAndWhatEachProgramReceives)
{
    kit_test::scratch_dir scratch{"tarn_runs"};
    const fake_kit kit = make_kit(scratch.path());
    const std::string inst = kit.inst.string();
    int n = 0;
    for (const tarn_case &c : cases()) {
        // The number gives each case its own folder and log, so files generated by one run cannot
        // satisfy another. The kit itself is shared, which works because the fakes write only to
        // the current folder and the log.
        const fs::path dir = scratch.path() / ("run" + std::to_string(n++));
        fs::create_directories(dir);
        for (const auto &[name, text] : c.files)
            write_file(dir / name, text);
        const run_result r = run_program(TARN_PROGRAM, spec_for(kit, dir, c.args, c.env), dir);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
        std::vector<std::string> want;
        for (const std::string &l : c.calls)
            want.push_back(replace_all(l, "%I", inst));
        // The whole log is compared, so an extra call, a missing one or a changed order fails, as
        // does a single changed argument.
        EXPECT_EQ(lines_of(read_file(dir / ".log")), want) << c.what;
        const std::vector<std::string> out = lines_of(r.out);
        for (const std::string &l : c.out_has) {
            const std::string line = replace_all(l, "%I", inst);
            // The text must equal a complete line of the output; a message with anything before or
            // after it does not count.
            EXPECT_NE(std::find(out.begin(), out.end(), line), out.end())
                << c.what << ": no line '" << line << "' in\n" << r.out;
        }
        // Here a part of a line is enough to fail, so a row can give just a message number such as
        // "-55926".
        for (const std::string &l : c.out_lacks)
            EXPECT_EQ(r.out.find(l), std::string::npos) << c.what << ": '" << l << "' in\n" << r.out;
        // The driver's messages are expected on standard output, so anything on standard error is
        // a failure in every case, including those that end with status 1.
        EXPECT_EQ(r.err, "") << c.what;
    }
    // The -log file is there and empty.
    for (int i = 0; i < n; ++i) {
        const fs::path log = scratch.path() / ("run" + std::to_string(i)) / "errs.txt";
        // Only the run whose -log file could be made has an errs.txt. The fake tarnc writes
        // nothing to it, so its size shows what the driver itself left there.
        if (fs::exists(log)) {
            EXPECT_EQ(fs::file_size(log), 0u);
        }
    }
}

// The response file keeps lines of at most 78 columns: a word that does not fit starts a new
// line, a quoted word (the libraries of an installation whose path holds a blank) is never
// split.
TEST(Tarn, TheLinkResponseFileWrapsWholeWords)
{
    kit_test::scratch_dir scratch{"tarn_wrap"};
    // The blanks in this folder name force the driver to quote the library options, and its length
    // makes them too wide to follow other words on a line.
    const fake_kit kit = make_kit(scratch.path() / "a kit with a long name for wrapping lines");
    const fs::path dir = scratch.path() / "run";
    fs::create_directories(dir);
    std::vector<std::string> args{"-n"};
    // Ten names of 17 characters and two of 18 make 206 characters without the blanks between
    // them. At 78 columns that needs at least three lines, which is what the assertion on the line
    // count relies on.
    for (int i = 0; i < 12; ++i)
        args.push_back("object_number_" + std::to_string(i) + ".o");
    const run_result r = run_program(TARN_PROGRAM, spec_for(kit, dir, args, {}), dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string lnk = read_file(dir / "object_number_0.lnk");
    const std::string inst = kit.inst.string();
    const std::vector<std::string> lines = lines_of(lnk);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const std::string &l : lines) {
        // A line may be wider than 78 columns only if it is a single word, since such a word has
        // no place where it could be broken.
        const bool one_word = tn_words(l).size() == 1;
        EXPECT_TRUE(l.size() <= 78 || one_word) << "'" << l << "'";
        // A line break inside a quoted word would leave an odd number of quotes on both lines it
        // touches.
        EXPECT_EQ(std::count(l.begin(), l.end(), '"') % 2, 0) << "a quoted word cut: " << l;
        // The lines are joined with nothing between them, so the search below finds the options
        // only if the blank that separates two words is kept at a line break.
        joined += l;
    }
    EXPECT_NE(joined.find("\"-L" + inst + "/lib\" \"-Wl,-rpath," + inst + "/lib\" -lclientrt"),
              std::string::npos)
        << lnk;
    EXPECT_EQ(lnk.back(), '\n');
    // The line that holds the library directory begins with it: it did not fit after the
    // objects.
    bool starts = false;
    // Either of the two quoted options may be the one that was moved to a new line, so one line
    // beginning with either is enough.
    for (const std::string &l : lines)
        starts = starts || l.rfind("\"-L" + inst, 0) == 0 || l.rfind("\"-Wl,-rpath," + inst, 0) == 0;
    EXPECT_TRUE(starts) << lnk;
}

TEST(Tarn, UsageScreen)
{
    kit_test::scratch_dir scratch{"tarn_usage"};
    const fake_kit kit = make_kit(scratch.path());
    // No argument, "-?" and "/?" must give the same screen with status 0. In the table above, "-?"
    // followed by a file is treated as a build instead.
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{}, {"-?"}, {"/?"}}) {
        const run_result r = run_program(TARN_PROGRAM, spec_for(kit, scratch.path(), args, {}),
                                         scratch.path());
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), banner);
        EXPECT_EQ(lines.back(),
                  "   @<cmdfile>      Specifies a text file containing additional TARN commands.");
        for (const char *heading : {"- CMDPROCESSOR OPTIONS -", "- PREPROCESSOR OPTIONS -",
                                    "- COMPILE/LINK OPTIONS -", "- FILE SPECIFICATION -",
                                    "- OPTION LISTS -",
                                    "   <ccargs>        Unrecognized options are passed to the compiler."})
            EXPECT_NE(std::find(lines.begin(), lines.end(), heading), lines.end()) << heading;
        for (const std::string &l : lines)
            EXPECT_LE(l.size(), 80u) << l;
    }
}

// What the terminal shows, from its first output (waited for as long as a loaded machine may
// take) until it has been quiet for a while or the program closed it.
std::string read_quiet(int fd, int quiet_ms)
{
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Until the first byte comes, the wait may last 30 seconds; after it, a pause of quiet_ms
        // ends the reading. A timeout and a failed poll both return what has been collected, which
        // may be empty.
        if (::poll(&p, 1, got.empty() ? 30000 : quiet_ms) <= 0)
            return got;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // On Linux, reading the master side fails once the program has closed the terminal, so a
        // result below zero is the normal end here as well as zero.
        if (n <= 0)
            return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

// On a terminal the screen comes a page at a time: the terminal's rows less one, then the
// prompt; a key shows the next page after blanking the prompt, Ctrl+C ends the listing.
TEST(Tarn, UsagePagedOnATerminal)
{
    kit_test::scratch_dir scratch{"tarn_pages"};
    const fake_kit kit = make_kit(scratch.path());
    const run_spec spec = spec_for(kit, scratch.path(), {}, {});
    int master = -1;
    winsize ws{};
    // Ten rows make pages of nine lines, with the last row left for the prompt. The counts of line
    // ends below depend on this number.
    ws.ws_row = 10;
    ws.ws_col = 80;
    // The child gets the new terminal as its standard input, output and error, which a run through
    // run_program would not give it; without a terminal the listing is not paged.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The entries are applied in order, so a later one for the same name wins, and an entry
        // without a value removes the variable.
        for (const auto &[name, value] : spec.env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // The string has to live until execv, which takes the argument vector as non-const
        // pointers. If the start fails, the child leaves through _exit with 121, so it does not
        // run the test program's own exit handlers or carry on with the tests.
        const std::string program = TARN_PROGRAM;
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(121);
    }
    // Whatever happens, the program does not outlive the test.
    struct reaper {
        pid_t pid;
        int fd;
        ~reaper()
        {
            // With WNOHANG the call returns 0 only while the child is still running, and then it
            // is killed and collected. When the test has already collected it, the call returns -1
            // and no signal is sent to a process number that may belong to another process by
            // then.
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            ::close(fd);
        }
    } guard{pid, master};
    // A key pressed again when nothing answers it (typed before the program waited for it,
    // it was discarded).
    auto press = [&](const char *key) {
        std::string got;
        // A second key is sent only if the first brought no output, because a key sent after an
        // answer would turn one more page. Each try may wait the full 30 seconds of read_quiet.
        for (int tries = 0; tries < 3 && got.empty(); ++tries) {
            EXPECT_EQ(::write(master, key, 1), 1);
            got = read_quiet(master, 1000);
        }
        return got;
    };
    const std::string prompt = "Press any key to continue ... ";
    const std::string first = read_quiet(master, 1000);
    // The prompt must be the very end of the output: the distance from its start to the end has to
    // equal its own length.
    ASSERT_EQ(first.size() - first.find(prompt), prompt.size()) << first;
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 9) << first;
    EXPECT_EQ(first.rfind(banner, 0), 0u) << first;
    // A key (the terminal is read only once the program waits for it).
    const std::string second = press("x");
    // The prompt is blanked by a return, 79 blanks and another return. One column of the 80 stays
    // free, so the cursor does not move on to the next row.
    EXPECT_EQ(second.rfind("\r" + std::string(79, ' ') + "\r", 0), 0u) << second;
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 9) << second;
    ASSERT_NE(second.find(prompt), std::string::npos) << second;
    // The byte 3 is what Ctrl+C sends. The program has to take it as the end of the listing: the
    // status below must be a normal exit with 0, not an end by a signal.
    const std::string rest = press("\x03");
    EXPECT_EQ(rest.find("- OPTION LISTS -"), std::string::npos) << rest;
    int ws_status = 0;
    // This waits without a time limit and collects the child, after which the guard has only the
    // terminal to close.
    ASSERT_EQ(::waitpid(pid, &ws_status, 0), pid);
    EXPECT_TRUE(WIFEXITED(ws_status) && WEXITSTATUS(ws_status) == 0) << ws_status;
}

// The lookup's rules, row by row where they differ: case, prefix rows, dash-only rows,
// list values and their numbering, file operands.
TEST(Tarn, OptionLookup)
{
    // The member next is the argument that follows on the command line, or null at its end; the
    // rows vary it for -f, the option that takes the next word as a file.
    struct lookup_case {
        const char *arg;
        const char *next;
        int code;
        tn_found kind;
    };
    // Code 0 means that no option matched. Some rows match in any case ("-ANSI", "-C"), while
    // others are exact: "-lw:80" is 26 but "-LW:80" is 0, and "-P" and "-p" have different codes.
    // "/bc" is found, but "/cc" and "/l" are not, as the list openers need a dash. A list value
    // selects its own code: "-cpu:A" is 3 and "-cpu:Mips" is 5. An unknown value gives 3 with
    // bad_value, and an empty one is no option.
    const lookup_case cases[] = {
        {"-ANSI", nullptr, 26, tn_found::plain},
        {"/bc", nullptr, 1, tn_found::plain},
        {"-C", nullptr, 20, tn_found::plain},
        {"-cc", nullptr, 23, tn_found::opener},
        {"/cc", nullptr, 0, tn_found::plain},
        {"-cpu:A", nullptr, 3, tn_found::plain},
        {"-cpu:Mips", nullptr, 5, tn_found::plain},
        {"-cpu:x", nullptr, 3, tn_found::bad_value},
        {"-cpu:", nullptr, 0, tn_found::plain},
        {"-ed", nullptr, 0, tn_found::plain},
        {"-EDX=1", nullptr, 26, tn_found::plain},
        {"-f", "names", 9, tn_found::operand},
        {"-f", "-x", 9, tn_found::no_operand},
        {"-f", nullptr, 9, tn_found::no_operand},
        {"-Iinc", nullptr, 27, tn_found::plain},
        {"-I", nullptr, 0, tn_found::plain},
        {"-iinc", nullptr, 0, tn_found::plain},
        {"-L", nullptr, 24, tn_found::opener},
        {"/l", nullptr, 0, tn_found::plain},
        {"-lw:80", nullptr, 26, tn_found::plain},
        {"-LW:80", nullptr, 0, tn_found::plain},
        {"-P", nullptr, 37, tn_found::plain},
        {"-p", nullptr, 28, tn_found::plain},
        {"-rt:S", nullptr, 10, tn_found::plain},
        {"-rt:cw32i", nullptr, 16, tn_found::plain},
        {"-RUNTIME:t", nullptr, 13, tn_found::plain},
        {"-ss:W", nullptr, 32, tn_found::plain},
        {"-Sc", nullptr, 31, tn_found::plain},
        {"-sc", nullptr, 0, tn_found::plain},
        {"-target:E", nullptr, 8, tn_found::plain},
        {"-target:D", nullptr, 7, tn_found::plain},
        {"-ts:4", nullptr, 26, tn_found::plain},
        {"-Ts:4", nullptr, 0, tn_found::plain},
        {"-we", nullptr, 35, tn_found::plain},
        {"-xopen", nullptr, 26, tn_found::plain},
        {"-", nullptr, 0, tn_found::plain},
        {"file.c", nullptr, 0, tn_found::plain},
    };
    for (const lookup_case &c : cases) {
        const tn_lookup_result r = tn_lookup(c.arg, c.next);
        EXPECT_EQ(r.code, c.code) << c.arg;
        EXPECT_EQ(r.kind, c.kind) << c.arg;
    }
    int rows = 0;
    // The table ends with a row of code 0, which is not counted. Without that row the loop would
    // read past the end.
    while (tn_opt_table[rows].code != 0)
        ++rows;
    // The fixed count makes an added or dropped option show up here, as a reminder to extend the
    // lookup cases with it.
    EXPECT_EQ(rows, 45);
}

} // namespace
