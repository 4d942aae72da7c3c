// The text form of the connect request, listener side: the words of the request line, the
// option parse table, the environment words and the binary section after ':'.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "net/asfc_internal.h"
#include "net/b64v.h"

namespace {

using std::string_view;

// Word positions (0-based) once the password word is taken out: the program word, the user,
// the version, the stamp, then the option word and what follows it.
constexpr size_t w_user = 1, w_version = 2, w_stamp = 3, w_option = 4;

// Turns a connect request in text form into the connect info, the option item, the environment
// list and the data format. asfc_text_parse splits the buffer into words, which are views into
// that buffer, and takes out the password word so that the rest stand at fixed positions. A word
// starting with ':' is decoded next: a block ends the parse with its own result, while a section
// is held aside and laid over what the words give. option_parse and parse_env then read the same
// words from w_option on. What the caller already holds in item or env is kept.
struct words {
    string_view at[ASFC_TEXT_WORDS_MAX];
    size_t n = 0;

    // Past the last word this gives an empty view, so the parsers can look one or two words ahead
    // without testing n first; an empty view starts with no option prefix.
    string_view get(size_t i) const { return i < n ? at[i] : string_view{}; }
    // Needs i < n: with n at 0 the decrement would wrap. Later words move down by one, so every
    // index after i changes its meaning.
    void erase(size_t i)
    {
        for (size_t k = i; k + 1 < n; ++k)
            at[k] = at[k + 1];
        --n;
    }
};

bool starts(string_view w, string_view prefix) { return w.substr(0, prefix.size()) == prefix; }

// A copy of a word as a text, or null when it is empty; *nomem set when memory runs out.
char *copy_word(string_view w, bool *nomem)
{
    // An empty word gives null without setting *nomem, so callers must test *nomem, not the
    // pointer, to tell a missing text from a failed allocation.
    if (w.empty())
        return nullptr;
    auto *t = static_cast<char *>(asfc_alloc(w.size() + 1));
    if (t == nullptr) {
        *nomem = true;
        return nullptr;
    }
    std::memcpy(t, w.data(), w.size());
    return t;
}

// What the binary section carries besides the words.
struct section {
    bool present = false;
    int32_t version = 0;
    asf_protoinfo proto{};
    int32_t capability = 0, word6 = 0, word7 = 0;
    char service[ASFC_SERVICE_SIZE] = {};
    char *protocol = nullptr;
    int32_t kind = 0;
    uint32_t flags = 0;
    char *server = nullptr;

    // The section owns its two texts until asfc_text_parse moves them into the result. Whoever
    // takes one must set it to null here, or it is released twice.
    ~section()
    {
        asfc_release(protocol);
        asfc_release(server);
    }
};

// Reads the section in wire order and leaves its texts owned by s, also when a later field fails,
// so the section's destructor covers every exit.
int32_t read_section(asf_callctl *ctl, asfc_rd *rd, section *s, asf_clientinfo *info)
{
    bool nomem = false;
    uint32_t tag = 0, kind = 0;
    int32_t flags = 0;
    // The order of the terms is the order of the fields on the wire, and && stops at the first
    // that fails. Moving a term shifts every field behind it.
    bool ok = asfc_rd_u16(rd, &tag) == ASFC_RD_OK && asfc_rd_s32(rd, &s->version) == ASFC_RD_OK &&
              asfc_rd_name(rd, s->proto.family, ASFC_NAME_SIZE) == ASFC_RD_OK &&
              asfc_rd_s32(rd, &s->proto.version) == ASFC_RD_OK &&
              asfc_rd_name(rd, s->proto.transport, ASFC_NAME_SIZE) == ASFC_RD_OK &&
              asfc_rd_s32(rd, &s->proto.revision) == ASFC_RD_OK &&
              asfc_rd_s32(rd, &s->capability) == ASFC_RD_OK && asfc_rd_s32(rd, &s->word6) == ASFC_RD_OK &&
              asfc_rd_s32(rd, &s->word7) == ASFC_RD_OK &&
              asfc_rd_name(rd, s->service, ASFC_SERVICE_SIZE) == ASFC_RD_OK &&
              asfc_rd_str16(rd, &s->protocol, &nomem) == ASFC_RD_OK &&
              asfc_rd_u16(rd, &kind) == ASFC_RD_OK && asfc_rd_s32(rd, &flags) == ASFC_RD_OK &&
              asfc_rd_str16(rd, &s->server, &nomem) == ASFC_RD_OK;
    // A failed read of a text has two causes, and only nomem tells exhausted memory from bad
    // bytes.
    if (!ok)
        return nomem ? asfc_nomem(ctl) : asfc_fail(ctl, ASFC_E_MALFORMED);
    // The kind travels as 16 bits and is widened with its sign, so FFFF becomes -1 and not 65535.
    s->kind = static_cast<int16_t>(static_cast<uint16_t>(kind));
    s->flags = static_cast<uint32_t>(flags);
    s->present = true;
    // The options and environment are in the words; tags for them here are read and dropped.
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    int32_t r = asfc_tags_read(ctl, rd, &item, &env, info);
    asf_connitem_free(item);
    asfc_evlist_free(env);
    return r;
}

// The option parse: one row per option letter.
struct option_parse {
    const words &w;
    asf_connopts &o;
    bool nomem = false;

    // substr throws when the start lies past the end, so the cut is limited to the word's size:
    // "-dshop" gives "shop", while "-d", "-" or a missing word give an empty text.
    string_view rest(size_t i) const { return w.get(i).substr(std::min<size_t>(2, w.get(i).size())); }
    char *take(string_view text) { return copy_word(text, &nomem); }

    // The primary value from the option word; for "-c" and "-s" the next word says how the
    // second value was given.
    void value(bool with_second)
    {
        // "-cshop" followed by "/x/y" gives primary "shop", second "/x/y" and ASFC_OPT_PATH.
        // Followed by a word starting with '-', it gives no second value and ASFC_OPT_PLAIN.
        o.primary = take(rest(w_option));
        if (with_second && w.n > w_option + 1) {
            string_view next = w.get(w_option + 1);
            if (starts(next, "-")) {
                o.flags |= ASFC_OPT_PLAIN;
            } else {
                // A word with a '/' is kept too, so that nothing the client sent is lost.
                o.flags |= next.find('/') != string_view::npos ? ASFC_OPT_PATH : ASFC_OPT_PLAIN;
                o.second = take(next);
            }
        }
        // With neither flag set, as when no second word was looked at, both are set; after this
        // step at least one of the two is on.
        if ((o.flags & (ASFC_OPT_PLAIN | ASFC_OPT_PATH)) == 0)
            o.flags |= ASFC_OPT_PLAIN | ASFC_OPT_PATH;
    }

    bool connect()
    {
        value(true);
        // The word right after the option word is the place of the second value, even when it only
        // starts with '-', so the next modifier is looked for two words on.
        string_view m = w.get(w_option + 2);
        bool a = starts(m, "-a"), l = starts(m, "-l");
        if (a || l) {
            string_view text = rest(w_option + 2);
            if (!text.empty()) {
                // Text attached to the modifier decides for the path form whatever value() chose:
                // "-a5" leaves ASFC_OPT_PATH on, ASFC_OPT_PLAIN off and the argument "5".
                o.flags = (o.flags & ~ASFC_OPT_PLAIN) | ASFC_OPT_PATH;
                o.argument = take(text);
            } else if (l && (o.flags & ASFC_OPT_PATH) != 0) {
                // A bare "-l" after a second value with a '/' keeps the path form and has no
                // argument. A bare "-a" in the same place goes to the branch below and turns the
                // request to the plain form.
                asfc_release(o.argument);
                o.argument = nullptr;
            } else {
                o.flags = (o.flags & ~ASFC_OPT_PATH) | ASFC_OPT_PLAIN;
            }
            o.flags |= l ? ASFC_OPT_L : ASFC_OPT_A;
        } else if (starts(m, "-b")) {
            o.flags = (o.flags & ~ASFC_OPT_PATH) | ASFC_OPT_B | ASFC_OPT_PLAIN;
            // The writer puts the argument right after "-b" as after "-a" and "-l".
            o.argument = take(rest(w_option + 2));
        }
        return true;
    }

    bool database()
    {
        // value(false) never looks at the following word, so "-e" can stand directly behind the
        // option word here.
        if (starts(w.get(w_option + 1), "-e"))
            o.flags |= ASFC_OPT_EXCL;
        value(false);
        return true;
    }

    bool name()
    {
        value(false);
        // There is no second value for this kind, so the modifier is one word after the option
        // word, not two as in connect().
        string_view m = w.get(w_option + 1);
        if (starts(m, "-a"))
            o.flags |= ASFC_OPT_A;
        else if (starts(m, "-l"))
            o.flags |= ASFC_OPT_L;
        else if (starts(m, "-n"))
            o.flags |= ASFC_OPT_N;
        return true;
    }

    bool service()
    {
        // This kind needs a word after the option word. Returning false here makes run() fail, and
        // the caller then reports the request as malformed.
        if (w.n <= w_option + 1)
            return false;
        value(true);
        // The path form is forced after value(), which may have chosen the plain one for a word
        // without '/'.
        o.flags = (o.flags & ~ASFC_OPT_PLAIN) | ASFC_OPT_PATH;
        string_view m = w.get(w_option + 2);
        if (starts(m, "-a") || starts(m, "-l")) {
            o.flags |= starts(m, "-a") ? ASFC_OPT_A : ASFC_OPT_L;
            o.argument = take(rest(w_option + 2));
        }
        return true;
    }

    // The group words, for every kind: "-g" or "-gr", the group name, and the member when
    // one follows (the float-format word always comes after the option words, so a word
    // starting with '-' there is no member).
    void group()
    {
        // The flag is cleared first so that its final state depends only on the "-g" word found
        // here.
        o.flags &= ~ASFC_OPT_GROUP_R;
        for (size_t i = w_option + 1; i < w.n; ++i) {
            string_view g = w.get(i);
            if (!starts(g, "-g"))
                continue;
            bool r = g.size() > 2 && g[2] == 'r';
            // Kind 8 takes a group only from "-gr"; a plain "-g" ends the search with no group
            // set.
            if (o.kind == 8 && !r)
                return;
            if (r)
                o.flags |= ASFC_OPT_GROUP_R;
            // "-gr staff ann" gives the group "staff", the member "ann" and ASFC_OPT_GROUP_R; "-g
            // staff -fIEEEI" gives the group alone. With no word after "-g" the group stays null
            // and no member is taken.
            o.group = take(w.get(i + 1));
            string_view member = w.get(i + 2);
            if (o.group != nullptr && !member.empty() && !starts(member, "-"))
                o.member = take(member);
            return;
        }
    }

    // Picks the kind from the letter after '-' and lets that kind's method read the words behind
    // it. False means the words do not form a valid option, and p.nomem must be tested apart,
    // since a failed copy does not change the result.
    bool run()
    {
        string_view opt = w.get(w_option);
        if (opt.size() < 2 || opt[0] != '-')
            return false;
        bool ok = true;
        switch (opt[1]) {
        case 'V':
            o.kind = 9;
            break;
        case 't':
            o.kind = 8;
            break;
        // Kind 10 is written "-x" and kind 11 "-X"-less ("-d" or "-p"); both letters read as
        // kind 11 here and the binary section then gives the true kind.
        case 'X':
        case 'x':
            o.kind = 11;
            o.primary = take(rest(w_option));
            break;
        case 'l':
            o.kind = 7;
            // For this letter the attached text goes to second, not to primary.
            o.second = take(rest(w_option));
            break;
        case 'p':
            o.kind = 6;
            break;
        case 'c':
            o.kind = 1;
            ok = connect();
            break;
        case 'd':
            o.kind = 2;
            ok = database();
            break;
        case 'n':
            o.kind = 4;
            ok = name();
            break;
        case 'r':
            o.kind = 5;
            value(false);
            break;
        case 's':
            o.kind = 3;
            ok = service();
            break;
        default:
            return false;
        }
        // The group words are read last, because group() depends on the kind already set and adds
        // to the flags the kind's method chose.
        if (ok)
            group();
        return ok;
    }
};

bool is_env_word(string_view w) { return !starts(w, "-") && w.find('=') != string_view::npos; }

// Returns 0 with *env untouched when no word has the NAME=VALUE form, and -1 when memory runs out.
// The first pass counts the entries so that the list is created at its final size.
int32_t parse_env(const words &w, evlist **env)
{
    int32_t n = 0;
    for (size_t i = w_option; i < w.n; ++i)
        n += is_env_word(w.get(i)) ? 1 : 0;
    if (n == 0)
        return 0;
    evlist *list = asfc_evlist_new(n);
    if (list == nullptr)
        return -1;
    *env = list;
    bool nomem = false;
    for (size_t i = w_option; i < w.n; ++i) {
        string_view word = w.get(i);
        if (!is_env_word(word))
            continue;
        // The first '=' splits the word, so "A=b=c" gives the name "A" and the value "b=c".
        size_t eq = word.find('=');
        char *name = copy_word(word.substr(0, eq), &nomem);
        if (nomem)
            return -1;
        // copy_word gives null for an empty text, so an empty name or value is stored as an
        // allocated empty text instead.
        list->names[list->count] = name != nullptr ? name : asfc_strdup("");
        if (list->names[list->count] == nullptr)
            return -1;
        // The count goes up as soon as the name is stored, so the entry already counts if copying
        // its value fails; the value is therefore stored at count - 1.
        ++list->count;
        char *value = copy_word(word.substr(eq + 1), &nomem);
        if (nomem)
            return -1;
        list->values[list->count - 1] = value != nullptr ? value : asfc_strdup("");
        if (list->values[list->count - 1] == nullptr)
            return -1;
    }
    return 0;
}

// A tag-101 block inside the text form: it carries the whole request.
int32_t take_block(asf_callctl *ctl, asfc_rd *rd, int32_t *version, asf_conninfo **ci,
                   asf_connitem **item, evlist **env, asf_clientinfo *info, asf_dataformat *df)
{
    // The block is read into locals first, as the caller may already hold an item or a list. Each
    // local is then either handed over or freed, whatever the read returned.
    asf_connitem *got_item = nullptr;
    evlist *got_env = nullptr;
    int32_t r = asfc_block_read(ctl, rd, version, ci, &got_item, &got_env, info, df);
    // What the caller holds already stays; what it lacks is taken from the block.
    if (*item == nullptr)
        *item = got_item;
    else
        asf_connitem_free(got_item);
    if (*env == nullptr)
        *env = got_env;
    else
        asfc_evlist_free(got_env);
    return r;
}

} // namespace

int32_t asfc_text_parse(asf_callctl *ctl, rscbufctl *buf, int32_t *version, asf_conninfo **ci,
                        asf_connitem **item, evlist **env, asf_clientinfo *info,
                        asf_dataformat *df)
{
    if (ci == nullptr || item == nullptr || env == nullptr || info == nullptr || df == nullptr)
        return asfc_fail(ctl, ASF_E_LOCK);
    *ci = nullptr;
    *version = 0;
    // The buffer must end in a NUL, yet the text stops at the first one, so bytes behind an
    // earlier NUL are not parsed.
    if (buf->size < 1 || buf->p[buf->size - 1] != '\0')
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    string_view text(buf->p, strnlen(buf->p, static_cast<size_t>(buf->size)));
    words w;
    size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == '\n'; };
    while (i < text.size()) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !separator(text[end]))
            ++end;
        // The limit is tested before the store, so at[] is never written past its end. Runs of
        // separators give no empty words and do not count.
        if (w.n == ASFC_TEXT_WORDS_MAX)
            return asfc_fail(ctl, ASFC_E_MALFORMED);
        w.at[w.n++] = text.substr(i, end - i);
        i = end;
    }
    string_view password;
    // The password word is known only by its place, right after the user. "prog ann -psecret 9.250
    // stamp -dshop" becomes five words with "9.250" at w_version and "-dshop" at w_option.
    bool with_password = w.n > 2 && starts(w.get(2), "-p");
    if (with_password) {
        password = w.get(2).substr(2);
        w.erase(2);
    }
    // Four words are enough here. Without an option word run() fails later, but only when the
    // caller has no item of its own.
    if (w.n <= w_stamp)
        return asfc_fail(ctl, ASFC_E_MALFORMED);

    section s;
    asf_clientinfo_defaults(info);
    // The test sees k before the decrement, so the scan runs from the last word down to w_option.
    // The last word starting with ':' is the one decoded.
    for (size_t k = w.n; k-- > w_option;) {
        string_view word = w.get(k);
        if (!starts(word, ":"))
            continue;
        string_view coded = word.substr(1);
        auto n = static_cast<size_t>(b64v_decoded_len(static_cast<int32_t>(coded.size())));
        auto *raw = static_cast<unsigned char *>(asfc_alloc(n));
        if (raw == nullptr)
            return asfc_nomem(ctl);
        b64v_decode(coded.data(), raw, static_cast<int32_t>(coded.size()));
        asfc_rd rd = asfc_rd_over(raw, n);
        uint32_t tag = 0;
        int32_t r = 0;
        if (asfc_rd_u16(&rd, &tag) != ASFC_RD_OK ||
            (tag != ASFC_TAG_BLOCK && tag != ASFC_TAG_SECTION)) {
            r = asfc_fail(ctl, ASFC_E_MALFORMED);
        } else {
            // The tag was only looked at to choose the reader. The position goes back to 0 because
            // read_section takes the tag as its first field.
            rd.pos = 0;
            r = tag == ASFC_TAG_BLOCK ? take_block(ctl, &rd, version, ci, item, env, info, df)
                                      : read_section(ctl, &rd, &s, info);
        }
        // The decoded bytes can go now, since the section holds copies of its names and texts and
        // no views into raw.
        asfc_release(raw);
        if (r != 0 || tag == ASFC_TAG_BLOCK)
            return r;
        break;
    }
    *version = s.present ? s.version : 0;

    int32_t code = 1;
    // The first word starting with "-f" sets both format codes: 0 for "-fIEEEI", 16 for other
    // text, and 1 when there is no such word.
    for (size_t k = w_option; k < w.n; ++k)
        if (starts(w.get(k), "-f")) {
            code = w.get(k).substr(2) == "IEEEI" ? 0 : 16;
            break;
        }
    asf_dataformat_set(df, code, code);

    *ci = asf_conninfo_new();
    // From here on *ci belongs to the caller, and the error returns below leave it partly filled
    // for the caller to free.
    if (*ci == nullptr)
        return asfc_nomem(ctl);
    asf_conninfo &c = **ci;
    bool nomem = false;
    c.cred.kind = 1;
    c.cred.user = copy_word(w.get(w_user), &nomem);
    // "-p" alone gives an empty password text, while a request without the word leaves the
    // password unset.
    if (with_password)
        c.cred.password = password.empty() ? asfc_strdup("") : copy_word(password, &nomem);
    c.version = copy_word(w.get(w_version), &nomem);
    c.stamp = copy_word(w.get(w_stamp), &nomem);
    // A failed asfc_strdup does not set nomem, so the password pointer needs its own test.
    if (nomem || (with_password && c.cred.password == nullptr))
        return asfc_nomem(ctl);
    if (s.present) {
        std::memcpy(c.service, s.service, sizeof c.service);
        // Ownership moves to the connect info; the null afterwards keeps the section's destructor
        // from releasing the text.
        c.protocol = s.protocol;
        s.protocol = nullptr;
        c.capability = s.capability;
        c.word6 = s.word6;
        c.word7 = s.word7;
        c.proto = s.proto;
    } else {
        std::memcpy(c.service, "srvexec", sizeof "srvexec");
        c.proto.version = 50;
        c.proto.revision = 1;
    }

    if (*item == nullptr) {
        *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
        if (*item == nullptr)
            return asfc_nomem(ctl);
        auto &o = *static_cast<asf_connopts *>((*item)->ptr);
        option_parse p{w, o};
        bool ok = p.run();
        // Tested before ok, so that exhausted memory is not reported as a malformed request.
        if (p.nomem)
            return asfc_nomem(ctl);
        if (!ok)
            return asfc_fail(ctl, ASFC_E_MALFORMED);
        // The section's kind and flags replace those read from the words, while the primary,
        // second, argument and group texts from the words stay. An option word "-x" thus ends as
        // kind 10 when the section says so.
        if (s.present) {
            o.kind = s.kind;
            o.flags = s.flags;
            asfc_release(o.server);
            o.server = s.server;
            s.server = nullptr;
        }
    }
    if (*env == nullptr && parse_env(w, env) != 0)
        return asfc_nomem(ctl);
    return asfc_ok(ctl);
}
