// The command line: the option loop and what follows it (usage, the source name).
#include "tarnc.h"

#include "oslib/crt_vector.h"

#include <cstring>

// Turns the words of the command line into program-wide settings, then hands the source name and
// output directory to p_make_names. p_parse_args owns the loop and take_option picks the setting
// by letter. Helpers that need the following word advance the shared index i, so that word is not
// read again as an option. Macros collect in a linked list and include directories in an array
// that grows. Later options see what earlier ones set: the line width and the tab stop are each
// checked against the other's current value, so their order matters.
p_cmd_macro *p_cmd_macros = nullptr;

namespace {

constexpr int incdir_step = 10;
int g_incdir_slots = 0;
char *g_outdir = nullptr;

[[noreturn]] void bad_option(const char *arg) { p_fatal(2, -33004, arg); }

// A decimal number above 0 that fits an int; false otherwise.
bool decimal(const char *text, int *value)
{
    // An empty text has no digits and is refused here, while "0" passes with the value 0, so a
    // caller that cannot use 0 must test for it.
    if (*text == '\0')
        return false;
    long long v = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v is at most 2147483647 before the next multiplication and v
        // * 10 + 9 still fits a long long. "2147483648" fails on its last digit.
        if (v > 0x7FFFFFFF)
            return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// The copy belongs to the caller, and null means the allocation failed.
char *copy_text(const char *text)
{
    const size_t n = std::strlen(text) + 1;
    auto *c = static_cast<char *>(crtv_malloc(n));
    if (c != nullptr)
        std::memcpy(c, text, n);
    return c;
}

void add_incdir(const char *dir)
{
    // Grows by incdir_step when full: the first directory makes 10 slots and the eleventh makes
    // 20. The result of the reallocation is tested before p_incdirs and the slot count change, so
    // the two stay in step.
    if (p_nincdirs == g_incdir_slots) {
        const int slots = g_incdir_slots + incdir_step;
        auto *grown = static_cast<char **>(
            crtv_realloc(p_incdirs, static_cast<size_t>(slots) * sizeof(char *)));
        if (grown == nullptr)
            p_fatal(2, -33043);
        for (int i = g_incdir_slots; i < slots; ++i)
            grown[i] = nullptr;
        p_incdirs = grown;
        g_incdir_slots = slots;
    }
    char *copy = copy_text(dir);
    if (copy == nullptr)
        p_fatal(2, -33043);
    p_incdirs[p_nincdirs++] = copy;
}

// -ED<name>[=<value>] and -EU<name>: kept for pass one, in command-line order.
void add_macro(const char *arg, bool undefined)
{
    const char *spec = arg + 3;
    // The first '=' splits the text, so -EDA=b=c gives the name A and the value b=c. For -EU no
    // split is made and an '=' stays in the name.
    const char *eq = undefined ? nullptr : std::strchr(spec, '=');
    const size_t name_len = eq != nullptr ? static_cast<size_t>(eq - spec) : std::strlen(spec);
    if (name_len == 0)
        bad_option(arg);
    auto *m = static_cast<p_cmd_macro *>(crtv_malloc(sizeof(p_cmd_macro)));
    if (m == nullptr)
        bad_option(arg);
    // The zero fill leaves next null, which ends the list, and leaves value empty when no '=' was
    // given.
    std::memset(m, 0, sizeof *m);
    std::memcpy(m->name, spec, name_len < P_MACRO_TEXT ? name_len : P_MACRO_TEXT);
    if (eq != nullptr) {
        const size_t value_len = std::strlen(eq + 1);
        std::memcpy(m->value, eq + 1, value_len < P_MACRO_TEXT ? value_len : P_MACRO_TEXT);
    }
    m->undefined = undefined ? 1 : 0;
    // Walking the address of each link lets an empty list and a longer one take the new record by
    // the same assignment, at the tail.
    p_cmd_macro **end = &p_cmd_macros;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = m;
}

// The argument after option i, consumed; fatal when there is none.
const char *option_value(int argc, char **argv, int &i)
{
    // The following word is taken whatever it looks like, even if it begins with a dash.
    if (i + 1 >= argc)
        bad_option(argv[i]);
    return argv[++i];
}

void target_system(int argc, char **argv, int &i)
{
    // A missing name is reported with the text "(null)" in its place. A name that is accepted is
    // consumed but stored nowhere.
    const char *name = i + 1 < argc ? argv[++i] : nullptr;
    if (name == nullptr)
        p_fatal(2, -33028, "C", "(null)");
    if (std::strcmp(name, "dos") != 0 && std::strcmp(name, "unix") != 0 &&
        std::strcmp(name, "vms") != 0)
        p_fatal(2, -33028, "C", name);
}

// One option; i moves past an argument it consumes.
void take_option(int argc, char **argv, int &i)
{
    const char *a = argv[i];
    // Must come before the switch, where the letters Q and q fall to the default and are ignored.
    if (std::strcmp(a, "-QRX") == 0 || std::strcmp(a, "-qrx") == 0) {
        p_linemode = 1;
        return;
    }
    const char *rest = a + 2;
    int n = 0;
    switch (a[1]) {
    case 'E':
        if (a[2] == 'D' || a[2] == 'U')
            add_macro(a, a[2] == 'U');
        else
            bad_option(a);
        return;
    case 'G':
        p_linemode = 1;
        return;
    case 'g':
        p_linemode = 2;
        return;
    case 'I':
        if (std::strcmp(a, "-I") == 0)
            bad_option(a);
        add_incdir(rest);
        return;
    case 'M':
    case 'm':
        if (std::strcmp(rest, "serr") == 0)
            p_mserr = 1;
        return;
    case 'P':
        p_ic_only = 1;
        return;
    case 'a':
        if (std::strcmp(rest, "nsi") != 0)
            bad_option(a);
        p_ansi_warn = 1;
        return;
    case 'i':
        p_icheck = 1;
        return;
    case 'k':
        if (std::strcmp(rest, "eepccomment") != 0)
            bad_option(a);
        p_keepcc = 1;
        return;
    case 'l':
        if (std::strcmp(rest, "ocal") == 0) {
            p_local = 1;
        } else if (std::strncmp(rest, "w:", 2) == 0) {
            // The width must exceed the current tab stop: with a tab stop of 8, -lw:8 is refused
            // and -lw:9 is taken.
            if (!decimal(rest + 2, &n) || p_tabstop >= n)
                bad_option(a);
            p_linewidth = n;
        } else if (std::strcmp(rest, "og") == 0) {
            const char *path = option_value(argc, argv, i);
            // The longest path taken has P_LOGPATH_SIZE - 1 characters, which leaves room for the
            // terminator that strcpy adds.
            if (std::strlen(path) >= P_LOGPATH_SIZE)
                p_fatal(1, -33057, path);
            std::strcpy(p_logpath, path);
        } else {
            bad_option(a);
        }
        return;
    case 'n':
        // Cleared for every option of this letter, so -nln after -nowarn turns warnings back on.
        p_nowarn = 0;
        if (std::strcmp(rest, "ln") == 0)
            p_linemode = 1;
        else if (std::strcmp(rest, "owarn") == 0)
            p_nowarn = 1;
        else
            bad_option(a);
        return;
    case 'p':
        // Keeps a pointer into argv rather than a copy; a later -p replaces it.
        g_outdir = const_cast<char *>(option_value(argc, argv, i));
        return;
    case 't':
        if (std::strncmp(rest, "s:", 2) == 0) {
            // A tab stop of 0 would leave the output column count nothing to round to.
            if (!decimal(rest + 2, &n) || n == 0 || n >= p_linewidth)
                bad_option(a);
            p_tabstop = n;
        } else if (std::strcmp(rest, "hread") == 0) {
            p_thread = 1;
        } else {
            target_system(argc, argv, i);
        }
        return;
    case 'x':
        if (std::strcmp(rest, "open") == 0)
            p_xopen = 1;
        return;
    default:
        return;   // -Q..., -q... and unlisted letters are ignored
    }
}

} // namespace

void p_parse_args(int argc, char **argv)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char *a = argv[i];
        // A word beginning with "/" that holds another "/" is a path, not an option: no
        // option has one, and an absolute source name begins so.
        if (a[0] != '-' && (a[0] != '/' || std::strchr(a + 1, '/') != nullptr))
            break;
        take_option(argc, argv, i);
    }
    // Must precede the test for a missing source name, since with no arguments i is 1 and that
    // test would also hold.
    if (argc <= 1) {
        p_msg_stderr(p_msg(33202));
        p_msg_stderr(p_msg(33000));
        p_exit(0);
    }
    if (i >= argc)
        p_fatal(2, -33029);
    // The first word that is not an option is the source name, and words after it are not looked
    // at.
    p_make_names(argv[i], g_outdir);
}
