// The line grammar of the communication-support configuration and the token readers of a
// connection's module text.  A line holds module definitions, name("library", "global
// options", "connection options"), and group definitions, a name followed by its members;
// definitions on one line are separated by ','.  '#' starts a comment.
#include "net/csm.h"

#include <cstring>

#include "net/srv_candidate.h"

namespace {

enum token_kind { TOK_NONE, TOK_NAME, TOK_STRING };

bool is_token_blank(char c) { return c == ' ' || c == '\t'; }

constexpr struct name_chars {
    bool of[256] = {};
    constexpr name_chars()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_';
    }
} name_char_table;

bool is_name_char(char c) { return name_char_table.of[static_cast<unsigned char>(c)]; }

// Blanks and a comment are skipped; *p then points at the next character that matters
// ('\0' at the end of the line or at a comment).
const char *skip_to_token(const char *p)
{
    while (is_token_blank(*p))
        ++p;
    if (*p == '#')
        p += std::strlen(p);
    return p;
}

// Reads one token at *pos into out (CSM_TOKEN_SIZE bytes).  A name keeps its first 31
// characters, a quoted text its first 1023 (it ends at the next quote or at the end of the
// line); an empty quoted text is no token.  Without a token *pos is left at the character
// that follows the blanks, which the caller looks at.  *length: the characters kept.
token_kind read_token(const char **pos, char *out, size_t *length)
{
    const char *p = skip_to_token(*pos);
    out[0] = '\0';
    *length = 0;
    if (is_name_char(*p)) {
        const char *start = p;
        while (is_name_char(*p))
            ++p;
        size_t n = static_cast<size_t>(p - start);
        if (n > CSM_NAME_MAX)
            n = CSM_NAME_MAX;
        std::memcpy(out, start, n);
        out[n] = '\0';
        *length = n;
        *pos = p;
        return TOK_NAME;
    }
    if (*p == '"') {
        const char *start = p + 1;
        const char *end = std::strchr(start, '"');
        const size_t len = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
        const size_t n = len < CSM_STRING_MAX ? len : CSM_STRING_MAX;
        std::memcpy(out, start, n);
        out[n] = '\0';
        *length = n;
        *pos = start + len + (end != nullptr ? 1 : 0);
        return n > 0 ? TOK_STRING : TOK_NONE;
    }
    *pos = p;
    return TOK_NONE;
}

token_kind read_token(const char **pos, char *out)
{
    size_t length;
    return read_token(pos, out, &length);
}

// The built-in modules: none are linked into this runtime.
struct builtin_module {
    const char *name;
    csm_init_fn init;
};
constexpr builtin_module builtin_modules[] = {{nullptr, nullptr}};

csm_init_fn builtin_init(const char *name)
{
    for (const builtin_module &m : builtin_modules)
        if (m.name != nullptr && csm_name_cmp(m.name, name) == 0)
            return m.init;
    return nullptr;
}

// The texts of a module definition's argument list; null where none was given.
struct arguments {
    const char *text[3];      // library (after the side choice), global and connection options
    size_t length[3];
    char store[3][CSM_TOKEN_SIZE];
};

// A new entry in one block with its name (name_len characters) and texts, appended to the
// list.
csm_entry *entry_new(csm_list *list, const char *name, size_t name_len, const arguments *args)
{
    size_t len[4] = {name_len, 0, 0, 0};
    size_t size = sizeof(csm_entry) + len[0] + 1;
    for (int i = 0; args != nullptr && i < 3; ++i)
        if (args->text[i] != nullptr) {
            len[i + 1] = args->length[i];
            size += len[i + 1] + 1;
        }
    auto *e = static_cast<csm_entry *>(csm_services_get()->memory->mem_alloc(size));
    if (e == nullptr)
        return nullptr;
    e->block_size = size;
    char *at = reinterpret_cast<char *>(e + 1);
    auto place = [&](const char *text, size_t n) {
        std::memcpy(at, text, n);
        at[n] = '\0';
        char *placed = at;
        at += n + 1;
        return placed;
    };
    e->name = place(name, len[0]);
    char **fields[3] = {&e->library, &e->global_options, &e->conn_options};
    for (int i = 0; args != nullptr && i < 3; ++i)
        if (args->text[i] != nullptr)
            *fields[i] = place(args->text[i], len[i + 1]);
    if (csm_entry_append(list, e) != 0) {
        csm_entry_free(e);
        return nullptr;
    }
    return e;
}

int32_t add_member(csm_entry *group, csm_entry *member)
{
    if (group->members == nullptr && (group->members = csm_list_new()) == nullptr)
        return CSM_PARSE_NOMEM;
    csm_ref *r = csm_ref_new(member);
    if (r == nullptr)
        return CSM_PARSE_NOMEM;
    if (csm_list_append(group->members, r) != 0) {
        csm_ref_free(r);
        return CSM_PARSE_NOMEM;
    }
    return 0;
}

// The argument list after '(': up to three quoted texts separated by ',' and the closing
// ')'.  *pos is after the '(' on entry and after the ')' on success.
int32_t read_arguments(const char **pos, arguments *args, char *token)
{
    int index = 0;
    bool filled = false;   // the current slot already has its text
    for (;;) {
        // The options go straight to their slots; the library text is chosen from.
        char *into = index == 0 || filled ? token : args->store[index];
        size_t length;
        token_kind k = read_token(pos, into, &length);
        if (k == TOK_NAME)
            return CSM_PARSE_SYNTAX;
        if (k == TOK_STRING) {
            if (filled)
                return CSM_PARSE_SYNTAX;
            char *slot = args->store[index];
            if (index == 0) {
                char side[16];
                csm_side_name(side, sizeof side);
                int32_t rc = csm_select_side(token, side, slot, CSM_TOKEN_SIZE);
                if (rc != 0)
                    return rc == -2 ? CSM_PARSE_NOMEM : CSM_PARSE_SYNTAX;
                length = std::strlen(slot);
            }
            args->text[index] = slot;
            args->length[index] = length;
            filled = true;
            continue;
        }
        const char c = **pos;
        if (c == ')') {
            ++*pos;
            return 0;
        }
        if (c != ',' || index == 2)
            return CSM_PARSE_SYNTAX;
        ++*pos;
        ++index;
        filled = false;
    }
}

} // namespace

int32_t csm_select_side(const char *text, const char *side, char *out, size_t size)
{
    if (text == nullptr || side == nullptr || out == nullptr || size == 0)
        return -1;
    out[0] = '\0';
    const char *pair_name;
    if (csm_name_cmp(side, "corekit") == 0)
        pair_name = "client";
    else if (csm_name_cmp(side, "server") == 0)
        pair_name = "server";
    else
        return -2;
    const size_t pair_len = std::strlen(pair_name);
    const char *from = text;
    size_t len = std::strlen(text);
    if (std::strchr(text, '=') != nullptr) {
        // side=path pairs: each pair's name is compared whole, so that a side's name inside
        // another pair's path is never taken for it.
        from = nullptr;
        len = 0;
        for (const char *p = text; *p != '\0';) {
            while (is_token_blank(*p) || *p == ',')
                ++p;
            const char *name = p;
            p += std::strcspn(p, "=,");
            const char *name_end = p;
            while (name_end > name && is_token_blank(name_end[-1]))
                --name_end;
            if (*p != '=')
                continue;
            const char *path = ++p;
            const char *comma = std::strchr(p, ',');
            p = comma != nullptr ? comma : p + std::strlen(p);
            const size_t name_len = static_cast<size_t>(name_end - name);
            char word[16];
            // Names of different lengths are never equal.
            if (name_len == pair_len) {
                std::memcpy(word, name, name_len);
                word[name_len] = '\0';
                if (csm_name_cmp(word, pair_name) == 0) {
                    while (is_token_blank(*path))
                        ++path;
                    const char *end = p;
                    while (end > path && is_token_blank(end[-1]))
                        --end;
                    from = path;
                    len = static_cast<size_t>(end - path);
                    break;
                }
            }
        }
        if (from == nullptr)
            return 0;
    }
    if (len >= size)
        return -1;
    std::memcpy(out, from, len);
    out[len] = '\0';
    return 0;
}

int32_t csm_parse_line(csm_list *list, const char *text, char *token)
{
    if (list == nullptr || text == nullptr || token == nullptr)
        return CSM_PARSE_SYNTAX;
    const char *pos = text;
    csm_entry *group = nullptr;   // the group whose members the line lists
    for (;;) {
        size_t token_len;
        token_kind k = read_token(&pos, token, &token_len);
        if (k == TOK_NONE) {
            if (*pos == '\0')
                return 0;
            if (*pos != ',')
                return CSM_PARSE_SYNTAX;
            ++pos;
            continue;
        }
        if (k != TOK_NAME)
            return CSM_PARSE_SYNTAX;
        csm_entry *known = csm_entry_find(list, token);
        if (known == nullptr) {
            char name[CSM_NAME_MAX + 1];
            std::memcpy(name, token, token_len + 1);
            pos = skip_to_token(pos);
            if (*pos == '(') {
                ++pos;
                arguments args;
                args.text[0] = args.text[1] = args.text[2] = nullptr;
                if (int32_t rc = read_arguments(&pos, &args, token); rc != 0)
                    return rc;
                csm_entry *e = entry_new(list, name, token_len, &args);
                if (e == nullptr)
                    return CSM_PARSE_NOMEM;
                if (e->library == nullptr && (e->init = builtin_init(e->name)) == nullptr)
                    return CSM_PARSE_NOLIBRARY;
                if (group != nullptr)
                    if (int32_t rc = add_member(group, e); rc != 0)
                        return rc;
            } else if (is_name_char(*pos)) {
                if ((group = entry_new(list, name, token_len, nullptr)) == nullptr)
                    return CSM_PARSE_NOMEM;
            } else if (*pos == ',' || *pos == '\0') {
                return CSM_PARSE_UNDEFINED;
            } else {
                return CSM_PARSE_SYNTAX;
            }
            continue;
        }
        pos = skip_to_token(pos);
        if (group == nullptr || (*pos != ',' && *pos != '\0'))
            return CSM_PARSE_TWICE;
        if (int32_t rc = add_member(group, known); rc != 0)
            return rc;
    }
}

int32_t csm_read_name(const char **pos, char *out)
{
    if (pos == nullptr || *pos == nullptr || out == nullptr)
        return -1;
    token_kind k = read_token(pos, out);
    if (k == TOK_NONE && **pos == '\0')
        return 1;
    if (k != TOK_NAME)
        return -1;
    *pos = skip_to_token(*pos);
    if (**pos == ',')
        ++*pos;
    return 0;
}

int32_t csm_read_string(const char **pos, char *out)
{
    if (pos == nullptr || *pos == nullptr || out == nullptr)
        return -1;
    token_kind k = read_token(pos, out);
    if (k == TOK_NAME)
        return -1;
    if (k == TOK_NONE && **pos != '\0' && **pos != ',')
        return -1;
    *pos = skip_to_token(*pos);
    if (**pos == ',')
        ++*pos;
    return 0;
}
