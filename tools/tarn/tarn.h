// tarn, the command driver: from embedded-SQL C sources to a program or dynamic library in
// one command.  Each source is preprocessed by tarnc and filtered by tarnmf (both from lib/
// of the installation) when its argument is read; afterwards one compiler run over every C
// source and one link driven by a response file, both by `cc` along the search path.
#ifndef TOOLS_TARN_TARN_H
#define TOOLS_TARN_TARN_H

#include <cstdint>
#include <string>
#include <vector>

// ---- the option table --------------------------------------------------------------------

constexpr uint8_t TN_F_TYPE = 0x0F;
constexpr uint8_t TN_F_TWO = 1;     // opens an option list
constexpr uint8_t TN_F_LONG = 2;    // a value attached to the name
constexpr uint8_t TN_F_FILE = 5;    // the next argument is the option's operand
constexpr uint8_t TN_F_LIST = 10;   // a value of a fixed list attached
constexpr uint8_t TN_PREFIX = 0x02; // in kinds 2 and 10: only the name's length is compared
constexpr uint8_t TN_UPPER = 0x10;  // a nameless row matching only the upper-case letter
constexpr uint8_t TN_ICASE = 0x20;  // the name compared ignoring case
constexpr uint8_t TN_EXACT = 0x40;  // the name compared exactly
constexpr uint8_t TN_DASH = 0x80;   // only after '-', never after '/'

struct tn_row {
    char letter;                 // first letter, lower case
    uint8_t length;              // characters of the name as typed after '-' or '/'
    uint8_t code;                // never 0 but in the end row
    uint8_t flags;
    const char *name;            // null for a single-letter row
    const char *const *values;   // F_LIST rows: the value texts, null-terminated
};

// The 45 rows in their order, then the all-zero end row.
extern const tn_row tn_opt_table[];

enum class tn_found { plain, opener, operand, no_operand, bad_value };

struct tn_lookup_result {
    int code = 0;   // 0: no row matched (the argument goes to the compiler)
    tn_found kind = tn_found::plain;
    const tn_row *row = nullptr;
};

// Looks one argument up; next is the following argument (null at the end).
tn_lookup_result tn_lookup(const char *arg, const char *next);
bool tn_is_option(const char *arg);

// ---- the run -----------------------------------------------------------------------------

enum class tn_kind { c_source, module_def, esql, library, object, resource, other };
tn_kind tn_file_kind(const std::string &name);
std::string tn_base_name(const std::string &name);
// The name without the suffix its last dot starts (a dot before a slash is no suffix).
std::string tn_strip_suffix(const std::string &name);
bool tn_has_suffix(const std::string &name);

enum class tn_list { none, compiler, linker, resource };

// Arguments a list takes after its program's name (the compiler list also after the
// expanded compile template); one more is -55930.
constexpr size_t TN_LIST_ROOM = 128;
constexpr size_t TN_COMPILER_ROOM = 127;

struct tn_state {
    // Run settings (0: unset).
    int compiler = 0;   // 1, 2
    int target = 0;     // 1 dynamic library, 2 program
    int processor = 0;  // 3 alpha, 4 i386, 5 mips
    int runtime = 0;    // 10 to 16
    int subsystem = 0;  // 31 console, 32 windows
    std::string processor_text;
    std::string module_def, resource_file, target_name;
    bool file_named = false, source_preprocessed = false, compile_wanted = false,
         link_wanted = false, resources_wanted = false, print_commands = false,
         compile_only = false, preprocess_only = false, filter_off = false,
         no_banner = false, list_libraries = false, preprocess_failed = false,
         filter_failed = false, banner_shown = false;

    std::string install_dir, tarnc_path, tarnmf_path;
    std::string level_text;     // CC8BITLEVEL
    bool level_set = false;
    std::string filter_switch;  // TARNMF
    bool filter_switch_set = false;

    std::vector<std::string> preprocessor;   // the options, in the order met
    std::vector<std::string> compiler_list, link_list, library_list, resource_list;

    tn_list open = tn_list::none;
    bool open_has_item = false;
    std::vector<std::string> reading;        // the response files being read, outermost first
};

// Messages -55900 to -55933: the text by number, formatted with the number and the argument,
// on standard output.
void tn_msg(int32_t number, const char *arg = nullptr);
// The message, then the end with the status.
[[noreturn]] void tn_fail(int32_t number, const char *arg, int status);

void tn_usage();
void tn_banner();

void tn_parse(tn_state &st, const std::vector<std::string> &args);
void tn_finish_parse(tn_state &st);
// Every step after parsing: the exit status.
int tn_build(tn_state &st);
// An embedded-SQL source at the moment its argument is read.
void tn_preprocess(tn_state &st, const std::string &source);

// The program runner: the result of the program (0 success), reporting what failed.
int tn_run(const tn_state &st, const std::vector<std::string> &argv, int32_t msg);

// A template's words (a word in double quotes kept whole, quotes included) with the %-codes
// expanded; words that expand to nothing are dropped.
std::vector<std::string> tn_expand_words(const tn_state &st, const char *templ);
// A template expanded as one text.
std::string tn_expand(const tn_state &st, const char *templ);
// The words of a text of the response file: cut at blanks and tabs, a word that begins with a
// double quote running to the next one.
std::vector<std::string> tn_words(const std::string &text);

int tn_main(int argc, char **argv);

#endif
