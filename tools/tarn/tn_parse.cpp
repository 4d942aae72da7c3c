// Reading the arguments: options by their codes, the three option lists, file arguments by
// their kinds, name files and response files.
#include "tarn.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Walks the argument words in order and records in one tn_state what the later steps are to do.
// tn_parse takes each word as a response file, a file name, a list opener, a list item or a plain
// option, and a response file's words go through tn_parse again with the same state. Order
// matters: an esql file is handed to tn_preprocess as soon as it is met, with the settings read up
// to then. tn_finish_parse belongs after the last word. The code behind each tn_fail relies on
// that call not returning.
constexpr size_t list_room = TN_LIST_ROOM;
constexpr size_t compiler_room = TN_COMPILER_ROOM;
constexpr long response_limit = 65534;   // bytes

void add(std::vector<std::string> &list, const std::string &arg, size_t room)
{
    if (list.size() >= room)
        tn_fail(-55930, nullptr, 1);
    list.push_back(arg);
}

void add_pre(tn_state &st, const std::string &arg)
{
    // The source takes the slot behind the last option.
    add(st.preprocessor, arg, list_room - 1);
}

void close_list(tn_state &st) { st.open = tn_list::none; }

// A setting that may be given again only with the same value.
void set_once(int &setting, int value, int32_t conflict)
{
    // Zero stands for not yet set, so the values passed in must be nonzero. -bc followed by -mc
    // would change 1 to 2 and fails; a second -bc is accepted.
    if (setting != 0 && setting != value)
        tn_fail(conflict, nullptr, 1);
    setting = value;
}

void set_runtime(tn_state &st, int code)
{
    // With compiler 1 the codes 10 to 12 move to 13 to 15, so -bc -rt:libcmt stores 11 + 3 = 14.
    // Codes above 12 are refused unless compiler is already 1, so -bc has to stand before
    // -rt:cw32.
    if (st.compiler == 1 && code >= 10 && code <= 12)
        code += 3;
    else if (st.compiler != 1 && code > 12)
        tn_fail(-55906, nullptr, 1);
    set_once(st.runtime, code, -55906);
}

bool bad_name_char(unsigned char c)
{
    // Control characters and bytes from 0x80 up are refused, but a blank is allowed. A blank can
    // only come from the command line, since name files and response files split their text at
    // blanks.
    if (c >= 0x80 || (c < 0x21 && c != ' '))
        return true;
    return std::strchr("*+,;<=>?[]|", c) != nullptr && c != '\0';
}

void read_name_file(tn_state &st, const std::string &name);

// A file argument (the open list already checked and closed).
void file_argument(tn_state &st, const std::string &name)
{
    for (unsigned char c : name)
        if (bad_name_char(c))
            tn_fail(-55905, name.c_str(), 1);
    st.file_named = true;
    const tn_kind kind = tn_file_kind(name);
    const std::string base = tn_base_name(name);
    switch (kind) {
    case tn_kind::c_source:
        st.compile_wanted = st.link_wanted = true;
        // The compiler gets the name with its directory, the linker list only the base name:
        // src/a.c is stored as src/a.c and as a.c.
        add(st.compiler_list, name, compiler_room);
        add(st.link_list, base, list_room);
        break;
    case tn_kind::esql:
        tn_preprocess(st, name);
        break;
    case tn_kind::module_def:
        st.module_def = name;
        break;
    case tn_kind::library:
        st.link_wanted = true;
        add(st.library_list, name, list_room);
        break;
    case tn_kind::object:
        st.link_wanted = true;
        add(st.link_list, name, list_room);
        break;
    case tn_kind::resource:
        st.resources_wanted = true;
        st.resource_file = name;
        break;
    case tn_kind::other:
        add(st.library_list, name, list_room);
        break;
    }
    // The first source or object names the target unless -o did so earlier: src/a.c gives a.
    // Libraries, .def and .rc files never do.
    if ((kind == tn_kind::c_source || kind == tn_kind::esql || kind == tn_kind::object) &&
        st.target_name.empty())
        st.target_name = tn_strip_suffix(base);
}

void read_name_file(tn_state &st, const std::string &name)
{
    FILE *f = std::fopen(name.c_str(), "r");
    if (f == nullptr)
        tn_fail(-55925, name.c_str(), 1);
    std::string word;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        // Only white space separates names here, unlike in a response file, where a comma does
        // too; a.c,b.c is one word and fails on its comma. Words are not looked up as options,
        // each goes straight to file_argument.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!word.empty())
                file_argument(st, word);
            word.clear();
        } else {
            word += static_cast<char>(c);
        }
    }
    std::fclose(f);
    if (!word.empty())
        file_argument(st, word);
}

void read_response_file(tn_state &st, const std::string &name)
{
    for (const std::string &r : st.reading)
        if (r == name)
            tn_fail(-55924, name.c_str(), 1);   // a file that names itself would never end
    FILE *f = std::fopen(name.c_str(), "rb");
    if (f == nullptr)
        tn_fail(-55920, name.c_str(), 1);
    std::string text;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
        text.append(block, n);
        // Tested after each block, so an oversized file is given up early; 65534 bytes still pass,
        // 65535 do not.
        if (static_cast<long>(text.size()) > response_limit) {
            std::fclose(f);
            tn_fail(-55932, name.c_str(), 1);
        }
    }
    // fread returns 0 at the end and on an error alike, so the stream has to be asked, and before
    // it is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        tn_fail(-55909, name.c_str(), 1);
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    // reading holds the files whose words are being parsed at this moment. Popping the name
    // afterwards lets the same file be named again later, while a file that leads back to itself
    // through another is caught. The words form a vector of their own, so an option at the file's
    // end finds no operand in the outer arguments.
    st.reading.push_back(name);
    tn_parse(st, words);
    st.reading.pop_back();
}

void open_list(tn_state &st, int code)
{
    // An opener directly behind another opener leaves the first list empty and fails; the same
    // test for the last list is in tn_finish_parse.
    if (st.open != tn_list::none && !st.open_has_item)
        tn_fail(-55900, nullptr, 1);
    st.open = code == 23 ? tn_list::compiler : code == 24 ? tn_list::linker : tn_list::resource;
    st.open_has_item = false;
}

// An option while a list is open: true when it was taken as an item (or closed the list).
// *consumed tells whether the following argument went with it.
bool list_item(tn_state &st, const tn_lookup_result &r, const std::string &arg, bool *consumed)
{
    *consumed = r.kind == tn_found::operand;
    // -f ends the compiler list and goes back to the caller as a plain option, which then reads
    // the name file and skips its operand.
    if (r.code == 9) {   // -f
        if (st.open != tn_list::compiler)
            tn_fail(-55902, arg.c_str(), 1);
        close_list(st);
        *consumed = false;
        return false;   // acts as -f
    }
    st.open_has_item = true;
    switch (st.open) {
    case tn_list::compiler:
        // Items are stored by their text and do not touch the driver's own settings: -mc in a list
        // leaves st.compiler alone. -c in the compiler list is the exception, setting compile_only
        // and not being stored.
        if (r.code == 20)
            st.compile_only = true;
        else
            add(st.compiler_list, arg, compiler_room);
        break;
    case tn_list::linker:
        add(st.link_list, arg, list_room);
        break;
    case tn_list::resource:
        st.resources_wanted = true;
        add(st.resource_list, arg, list_room);
        break;
    case tn_list::none:
        break;
    }
    return true;
}

void option(tn_state &st, const tn_lookup_result &r, const std::string &arg, const char *next)
{
    if (r.kind == tn_found::bad_value)
        tn_fail(-55901, arg.c_str(), 1);
    switch (r.code) {
    // An option that fits no row is passed on to the compiler as it stands.
    case 0:
        add(st.compiler_list, arg, compiler_room);
        break;
    case 1:
    case 2:
        set_once(st.compiler, r.code, -55917);
        break;
    case 3:
    case 4:
    case 5:
        set_once(st.processor, r.code, -55903);
        break;
    case 6:
        st.print_commands = true;
        break;
    case 7:
    case 8:
        set_once(st.target, r.code == 7 ? 1 : 2, -55919);
        break;
    case 9:
        if (r.kind != tn_found::operand)
            tn_fail(-55918, nullptr, 1);
        read_name_file(st, next);
        break;
    case 10: case 11: case 12: case 13: case 14: case 15: case 16:
        set_runtime(st, r.code);
        break;
    case 17:
    case 19:
        tn_msg(-55910, arg.c_str());
        break;
    case 18: {
        if (r.kind != tn_found::operand)
            tn_fail(-55915, nullptr, 1);
        add_pre(st, arg);
        add_pre(st, next);
        // Opening for writing creates the log or empties an old one, and shows at once whether it
        // can be written, before any later file is preprocessed.
        FILE *f = std::fopen(next, "w");
        if (f == nullptr)
            tn_fail(-55911, nullptr, 2);
        std::fclose(f);
        break;
    }
    case 20:
        st.compile_only = true;
        break;
    case 21:
        st.no_banner = true;
        break;
    case 22:
        if (r.kind != tn_found::operand)
            tn_fail(-55913, nullptr, 1);
        st.target_name = next;
        break;
    case 26:
        add_pre(st, arg);
        break;
    case 27:
        add_pre(st, arg);
        add(st.compiler_list, arg, compiler_room);
        break;
    case 28:
        st.preprocess_only = true;
        break;
    case 31:
    case 32:
        set_once(st.subsystem, r.code, -55907);
        break;
    case 35:
        // -we stands for two settings, so it conflicts with an earlier -wd (target 1) as well as
        // with -Sc (subsystem 31).
        set_once(st.target, 2, -55919);
        set_once(st.subsystem, 32, -55907);
        break;
    case 36:
        st.list_libraries = true;
        break;
    case 37:
        add_pre(st, arg);
        st.preprocess_only = true;
        st.filter_off = true;
        break;
    // Codes 23 to 25 do not get here: tn_parse gives openers to open_list first.
    default:
        break;
    }
}

} // namespace

void tn_parse(tn_state &st, const std::vector<std::string> &args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const char *next = i + 1 < args.size() ? args[i + 1].c_str() : nullptr;
        if (!arg.empty() && arg[0] == '@') {
            if (arg.size() == 1)
                tn_fail(-55929, nullptr, 1);
            // The list is closed before the file is read, but an opener at the end of the response
            // file stays in force for the arguments behind it.
            close_list(st);
            read_response_file(st, arg.substr(1));
            continue;
        }
        if (!tn_is_option(arg.c_str())) {
            const tn_kind kind = tn_file_kind(arg);
            const bool source = kind == tn_kind::c_source || kind == tn_kind::esql;
            // With a list open only its own kind of file may follow: -cc a.c is accepted, -cc
            // a.obj fails. The file then closes the list, so options behind it are plain ones
            // again.
            const bool fits = st.open == tn_list::none ||
                              (st.open == tn_list::compiler && source) ||
                              (st.open == tn_list::resource && kind == tn_kind::resource) ||
                              (st.open == tn_list::linker && !source &&
                               kind != tn_kind::resource);
            if (!fits)
                tn_fail(-55902, arg.c_str(), 1);
            close_list(st);
            file_argument(st, arg);
            continue;
        }
        const tn_lookup_result r = tn_lookup(arg.c_str(), next);
        if (r.kind == tn_found::opener) {
            open_list(st, r.code);
            continue;
        }
        if (st.open != tn_list::none) {
            bool consumed = false;
            if (list_item(st, r, arg, &consumed)) {
                if (consumed)
                    ++i;
                continue;
            }
        }
        option(st, r, arg, next);
        if (r.kind == tn_found::operand)
            ++i;
    }
}

void tn_finish_parse(tn_state &st)
{
    if (st.open != tn_list::none && !st.open_has_item)
        tn_fail(-55900, nullptr, 1);
    // Both failures are kept as flags and looked at only here, so the remaining arguments are
    // still read and both messages can appear before the exit.
    if (st.preprocess_failed || st.filter_failed) {
        if (st.preprocess_failed)
            tn_msg(-55922);
        if (st.filter_failed)
            tn_msg(-55933);
        std::exit(1);
    }
}
