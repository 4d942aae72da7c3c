// The command line: options (an argument of at least two characters that begins with '-' or
// '+'; the letter is its second character) up to the first other argument, then at most an
// input and an output name, "-" naming the standard stream.
#include "kwshield.h"

#include <cstring>

namespace {

[[noreturn]] void usage_end()
{
    kw_usage();
    kw_exit(0);
}

// Every character a letter, digit or underscore of the locale; bytes above 127 never are.
bool prefix_is_name(zq_locale *loc, const char *p)
{
    for (; *p != '\0'; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b > 127 || !kw_word_char(loc, b, true))
            return false;
    }
    return true;
}

bool is_option(const char *arg) { return (arg[0] == '-' || arg[0] == '+') && arg[1] != '\0'; }

} // namespace

kw_options kw_parse_args(zq_locale *loc, int argc, char **argv)
{
    kw_options o;
    int i = 1;
    for (; i < argc && is_option(argv[i]); ++i) {
        const char *arg = argv[i];
        switch (arg[1]) {
        case '?':
        case 'h':
            usage_end();
        case 'n':
            o.copy_only = true;
            break;
        case 'u':
            o.reverse = true;
            break;
        case 's': {
            const char *prefix = arg + 2;
            if (*prefix == '\0' && i + 1 < argc)
                prefix = argv[++i];
            if (*prefix == '\0') {
                kw_cmdline_msg(-33004, arg);
                usage_end();
            }
            // A prefix over KW_PREFIX_MAX characters is refused as one that is no name.
            if (std::strlen(prefix) > KW_PREFIX_MAX || !prefix_is_name(loc, prefix)) {
                kw_cmdline_msg(-33211, "-s", prefix);
                usage_end();
            }
            o.prefix = prefix;
            break;
        }
        default:
            kw_cmdline_msg(-33004, arg);
            usage_end();
        }
    }
    if (i < argc) {
        if (std::strcmp(argv[i], "-") != 0)
            o.input = argv[i];
        ++i;
    }
    if (i < argc) {
        if (std::strcmp(argv[i], "-") != 0)
            o.output = argv[i];
        ++i;
    }
    if (i < argc)
        usage_end();
    return o;
}
