// The option text of a server entry: tokens "key=value" separated by blanks and commas,
// cut at "#", with bracketed parts that may hold separators.
#include "net/srvdir.h"

#include "core/cfg_getenv.h"
#include "oslib/crt_vector.h"

#include <cstring>
#include <string_view>

namespace {

// Turns the option text of a server entry into a filled srv_options. srv_options_parse sets the
// starting values, splits the text into views over the entry's own array, requires "=" and a value
// in each token, and then passes the tokens to apply in text order. The splitting copies nothing,
// so the entry must not change during the parse. apply checks a value before it stores it, and the
// first failure ends the parse: the module string is freed, while the fields set by earlier tokens
// keep their new values.
constexpr int max_tokens = 32;
constexpr size_t max_text_value = 128;

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Splits the text into at most max_tokens tokens; returns their number.
int split_tokens(std::string_view text, std::string_view (&tokens)[max_tokens])
{
    // Without a "#", find gives npos and the whole text stays. The cut comes before brackets are
    // looked at, so a "#" inside them ends the text too.
    text = text.substr(0, text.find('#'));
    int n = 0;
    size_t i = 0;
    while (i < text.size() && n < max_tokens) {
        while (i < text.size() && is_separator(text[i]))
            ++i;
        if (i >= text.size())
            break;
        size_t start = i;
        int depth = 0;
        // Separators end a token only at depth 0: "csm=(a b),k=0" gives "csm=(a b)" and "k=0". An
        // unclosed "(" takes in the rest of the text.
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            else if (depth == 0 && is_separator(c))
                break;
        }
        tokens[n++] = text.substr(start, i - start);
    }
    return n;
}

// A number: 1 to 10 decimal digits, at most 2147483647; -1 for anything else.
int64_t number_of(std::string_view v)
{
    // Ten digits at most keep n far from overflowing 64 bits, so the limit can wait until the end:
    // "2147483648" passes the loop and is refused there.
    if (v.empty() || v.size() > 10)
        return -1;
    int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n <= 2147483647 ? n : -1;
}

// The number of a key whose value must lie in [low, high]; -1 when it does not.
int64_t ranged(std::string_view v, int64_t low, int64_t high)
{
    int64_t n = number_of(v);
    return (n < low || n > high) ? -1 : n;
}

template <size_t N> bool put_text(char (&field)[N], std::string_view v)
{
    // At least one zero byte must remain after the longest value, 128 characters in 129.
    static_assert(N > max_text_value);
    if (v.size() > max_text_value)
        return false;
    std::memset(field, 0, N);
    if (!v.empty())
        std::memcpy(field, v.data(), v.size());
    return true;
}

void set_initial(srv_options *o)
{
    std::memset(o, 0, sizeof *o);
    o->trust = SRV_TRUST_HOSTS_FILE | SRV_TRUST_BIT1;
    o->r_flag = 1;
    o->keepalive = 1;
    o->module = nullptr;
}

// The buffer-size key counts only on transports whose name reads "tcp" from its fourth
// character on.
bool takes_buffer_size(const srv_entry *e)
{
    const char *t = e->transport;
    size_t n = strnlen(t, sizeof e->transport);
    // "abctcp" qualifies; "tcp" alone does not, since n is then 3.
    return n > 3 && std::string_view(t + 3, n - 3) == "tcp";
}

// Applies one key; 0, SRV_ERR_BAD_OPTIONS or SRV_ERR_NO_MEMORY.
int32_t apply(const srv_entry *e, srv_options *o, std::string_view key, std::string_view v, bool &module_seen)
{
    if (key == "csm") {
        if (module_seen)
            return 0;
        // The first csm wins. A second copy would overwrite the pointer to the first, which
        // nothing could free afterwards.
        module_seen = true;
        if (v.starts_with('('))
            v.remove_prefix(1);
        if (v.ends_with(')'))
            v.remove_suffix(1);
        auto *copy = static_cast<char *>(crtv_malloc(v.size() + 1));
        if (copy == nullptr)
            return SRV_ERR_NO_MEMORY;
        if (!v.empty())
            std::memcpy(copy, v.data(), v.size());
        copy[v.size()] = '\0';
        o->module = copy;
        return 0;
    }
    // Unknown keys are skipped without an error, here and in the default case.
    if (key.size() != 1)
        return 0;
    int64_t n = 0;
    switch (key[0]) {
    case 'b':
        if (!takes_buffer_size(e))
            return 0;
        if ((n = ranged(v, 1, 32768)) < 0)
            return SRV_ERR_BAD_OPTIONS;
        // Values 1 to 139 are raised to 140; 0 and 32769 were refused above.
        o->bufsize = n < 140 ? 140 : static_cast<int32_t>(n);
        return 0;
    case 'c':
        if ((n = ranged(v, 0, 1)) < 0)
            return SRV_ERR_BAD_OPTIONS;
        if (n == 1)
            o->random_start = 1;
        return 0;
    case 'e':
        return put_text(o->end, v) ? 0 : SRV_ERR_BAD_OPTIONS;
    case 'g':
        return put_text(o->group, v) ? 0 : SRV_ERR_BAD_OPTIONS;
    case 'i':
        if ((n = number_of(v)) < 0)
            return SRV_ERR_BAD_OPTIONS;
        o->ident = static_cast<int32_t>(n);
        return 0;
    case 'k':
        if ((n = ranged(v, 0, 1)) < 0)
            return SRV_ERR_BAD_OPTIONS;
        if (n == 0)
            o->keepalive = 0;
        return 0;
    case 'm': {
        if ((n = number_of(v)) < 0)
            return SRV_ERR_BAD_OPTIONS;
        const char *mux = vlm_getenv("VLM_SESSION_MUX");
        o->mux = (mux == nullptr || mux[0] == '\0') ? 0 : static_cast<uint8_t>(n & 0xff);
        return 0;
    }
    case 'r':
        if ((n = ranged(v, 0, 1)) < 0)
            return SRV_ERR_BAD_OPTIONS;
        if (n == 0)
            o->r_flag = 0;
        return 0;
    case 's':
        if ((n = ranged(v, 0, 3)) < 0)
            return SRV_ERR_BAD_OPTIONS;
        // Bits are only cleared: from 3, "s=1" leaves 1, "s=2" leaves 2, and both together leave
        // 0.
        if (n == 0)
            o->trust = 0;
        else if (n == 1)
            o->trust &= static_cast<uint8_t>(~SRV_TRUST_BIT1);
        else if (n == 2)
            o->trust &= static_cast<uint8_t>(~SRV_TRUST_HOSTS_FILE);
        return 0;
    default:
        return 0;
    }
}

} // namespace

int32_t srv_options_parse(const srv_entry *entry, srv_options *opts)
{
    if (opts == nullptr)
        return -1;
    // Done before the entry is tested, so that a null entry still leaves starting values and a
    // null module.
    set_initial(opts);
    if (entry == nullptr)
        return -1;
    std::string_view text(entry->options, strnlen(entry->options, sizeof entry->options));
    std::string_view tokens[max_tokens];
    int n = split_tokens(text, tokens);
    // Every token is checked before any applies, so that a malformed text sets nothing.
    for (int i = 0; i < n; ++i) {
        size_t eq = tokens[i].find('=');
        if (eq == std::string_view::npos || eq + 1 >= tokens[i].size())
            return SRV_ERR_BAD_OPTIONS;
    }
    bool module_seen = false;
    for (int i = 0; i < n; ++i) {
        size_t eq = tokens[i].find('=');
        int32_t rc = apply(entry, opts, tokens[i].substr(0, eq), tokens[i].substr(eq + 1), module_seen);
        if (rc != 0) {
            crtv_free_if(opts->module);
            opts->module = nullptr;
            return rc;
        }
    }
    return 0;
}
