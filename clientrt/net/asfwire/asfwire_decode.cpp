// asfwire decode: one connect request or reply from standard input, printed as one
// name=value line per field.  The password is never printed, only that one was sent.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asfwire.h"
#include "net/asfc.h"

namespace {

// The session layer's header in front of a connect packet: 6 bytes (length, type 1 to 3,
// level, value) before a binary form, "sr" and 8 characters before a text form.
std::vector<char> strip_session_header(std::vector<char> in)
{
    // Tests for s at the given offset, checking the size first so that a short input is not read
    // past its end.
    auto starts = [&](size_t at, const char *s) {
        size_t n = std::strlen(s);
        return in.size() >= at + n && std::memcmp(in.data() + at, s, n) == 0;
    };
    // This must come before the next test. A bare text form also begins with "sr", and would lose
    // its first 10 bytes if bytes 10 and 11 happened to be "sr" as well.
    if (starts(0, "srvexec"))
        return in;
    if (starts(0, "sr") && starts(10, "sr")) {
        in.erase(in.begin(), in.begin() + 10);
        return in;
    }
    if (in.size() >= 8) {
        auto b = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
        // The length is big-endian and counts its own header, so it has to equal the whole input:
        // bytes 01 2C announce 300 and match only an input of 300 bytes. With trailing bytes or a
        // cut-off capture nothing is removed, and the input is decoded from its first byte.
        size_t len = size_t(b(0)) << 8 | b(1);
        if (len == in.size() && b(2) >= 1 && b(2) <= 3)
            in.erase(in.begin(), in.begin() + 6);
    }
    return in;
}

// A value with its control and non-ASCII bytes written as \xNN, so that each field stays on
// its line.
std::string shown(const char *bytes, size_t n)
{
    // Works by count rather than up to a NUL, so embedded zero bytes show as \x00. The backslash
    // is escaped too, which keeps the output unambiguous: a tab prints as \x09 and a real
    // backslash as \x5C.
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Without the unsigned type, a byte such as 0xE9 could reach the format as a negative int
        // and print as FFFFFFE9 cut to the buffer, not as E9.
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A null text means the field is absent and prints no line, while an empty one prints "name=" with
// nothing after it.
void line(const char *name, const char *text)
{
    if (text != nullptr)
        std::printf("%s=%s\n", name, shown(text, std::strlen(text)).c_str());
}

// Takes the numeric fields of different widths by widening them to 64 bits.
void line(const char *name, int64_t v) { std::printf("%s=%lld\n", name, static_cast<long long>(v)); }

void print_conninfo(const asf_conninfo *ci)
{
    if (ci == nullptr)
        return;
    line("service", ci->service);
    line("user", ci->cred.user);
    // Tests the pointer, not the contents, so an empty password that was sent also prints as set.
    if (ci->cred.password != nullptr)
        std::printf("password=<set>\n");
    line("version", ci->version);
    line("stamp", ci->stamp);
    line("protocol", ci->protocol);
    line("capability", ci->capability);
}

void print_item(const asf_connitem *item)
{
    if (item == nullptr)
        return;
    // The kind decides which record ptr refers to, so each cast is made only after its kind has
    // matched. Other kinds print nothing.
    if (item->kind == ASFC_ITEM_OPTIONS) {
        const auto *o = static_cast<const asf_connopts *>(item->ptr);
        line("option_kind", o->kind);
        std::printf("option_flags=0x%X\n", o->flags);
        line("server", o->server);
        line("database", o->primary);
    } else if (item->kind == ASFC_ITEM_STATUS) {
        const auto *s = static_cast<const asf_connstatus *>(item->ptr);
        // Error entries carry their own lengths and may hold any bytes; the other subkinds carry
        // NUL-terminated texts, which line() can measure itself.
        if (s->subkind == ASFC_STATUS_ERRORS) {
            line("sql_error", s->sql_error);
            line("isam_error", s->isam_error);
            for (int32_t i = 0; i < s->nentries; ++i)
                std::printf("message=%s\n",
                            shown(s->entries[i].message, size_t(s->entries[i].length)).c_str());
        } else {
            for (int32_t i = 0; i < s->ntexts; ++i)
                line("message", s->texts[i]);
        }
    }
}

// Names are escaped like values, since they come from the peer as well. A null value is printed as
// an empty one, because line() would otherwise drop the variable from the output.
void print_env(const evlist *env)
{
    if (env == nullptr)
        return;
    for (int32_t i = 0; i < env->count; ++i) {
        std::string name = "env." + shown(env->names[i], std::strlen(env->names[i]));
        line(name.c_str(), env->values[i] != nullptr ? env->values[i] : "");
    }
}

// Kept apart from print_conninfo so that these two lines come last, after the environment.
void print_proto(const asf_conninfo *ci)
{
    if (ci == nullptr)
        return;
    line("family", ci->proto.family);
    line("transport", ci->proto.transport);
}

bool is_status(const asf_connitem *item) { return item != nullptr && item->kind == ASFC_ITEM_STATUS; }

// The decoded records, freed together.
struct decoded {
    int32_t version = 0;
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    asf_clientinfo info{};
    asf_dataformat df{};

    decoded() { asf_clientinfo_defaults(&info); }
    ~decoded() { clear(); }
    // Runs between two readings and again from the destructor, so the pointers are reset to keep
    // the second run from freeing the same records twice.
    void clear()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        asfc_evlist_free(env);
        asf_clientinfo_free(&info);
        ci = nullptr;
        item = nullptr;
        env = nullptr;
    }
};

} // namespace

void asfwire_print_fields(const char *form, const asf_conninfo *ci, const asf_connitem *item,
                          const evlist *env)
{
    // An older reply's connection information is the reader's own stand-in, not the peer's.
    bool older = std::strcmp(form, "older") == 0;
    std::printf("form=%s\n", form);
    // Passing null for the older form suppresses both the connection and the protocol lines, while
    // the item and the environment are still printed.
    print_conninfo(older ? nullptr : ci);
    print_item(item);
    print_env(env);
    print_proto(older ? nullptr : ci);
}

int asfwire_decode(int argc, char **argv)
{
    // The option kind is used only when the input is read as a reply; a request is decoded without
    // it.
    int32_t option_kind = 2;
    if (argc > 1)
        return asfwire_mode_usage("decode");
    if (argc == 1) {
        char *end = nullptr;
        long k = std::strtol(argv[0], &end, 10);
        // Rejects an empty argument, trailing characters such as "11x", and values outside the
        // signed 16-bit range.
        if (end == argv[0] || *end != '\0' || k < -32768 || k > 32767) {
            std::fprintf(stderr, "asfwire decode: not an option kind: %s\n", argv[0]);
            return asfwire_mode_usage("decode");
        }
        option_kind = static_cast<int32_t>(k);
    }
    std::vector<char> in;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        in.insert(in.end(), chunk, chunk + n);
    in = strip_session_header(std::move(in));
    in.push_back('\0');   // keeps the buffer non-empty; not counted

    rscbufctl buf{};
    buf.p = in.data();
    // The size leaves out the added NUL, so the readers see only the bytes that were received.
    buf.size = static_cast<int32_t>(in.size() - 1);
    asf_callctl ctl{};
    decoded d;
    // One of the two branches below runs for every input, so form is set before it is printed:
    // text and one-step blocks take the first, and everything else takes the second.
    const char *form = nullptr;
    int32_t r = -1;
    auto b = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
    // The added NUL is part of in.size(), so more than 2 means that at least two received bytes
    // are there to form the marker.
    uint32_t marker = in.size() > 2 ? uint32_t(b(0)) << 8 | b(1) : 0;
    bool text = buf.size >= 2 && in[0] == 's' && in[1] == 'r';
    if (text || marker == ASFC_MARK_ONE_STEP) {
        int32_t f = 0;
        r = asfc_request_read(&ctl, &buf, &d.version, &d.ci, &d.item, &d.env, &d.info, &d.df, &f);
        form = f == ASFC_FORM_TEXT ? "text" : "binary";
    }
    // A marker-100 block with a status is the one-step reply, not a request.
    if (!text && (marker != ASFC_MARK_ONE_STEP || (r == 0 && is_status(d.item)))) {
        // The block may already have been read as a request. Those records are freed and the full
        // size is set again so that the reply reader starts at the same place.
        d.clear();
        buf.size = static_cast<int32_t>(in.size() - 1);
        int32_t m = 0;
        r = asfc_reply_read(&ctl, option_kind, &buf, &d.version, &d.ci, &d.item, &d.env, &d.info,
                            &d.df, &m);
        form = m == ASFC_MARK_ONE_STEP ? "reply100"
               : m == ASFC_MARK_FIRST  ? "reply110"
               : m == ASFC_MARK_FINAL  ? "reply111"
                                       : "older";
    }
    // A refusal and an older SQ_ERR are read whole: their fields are shown before the error.
    bool show = r == 0 || ctl.asfcode == ASF_REFUSED ||
                (ctl.asfcode == ASFC_E_MALFORMED && ctl.oserr != 0 && is_status(d.item));
    // Fields can be printed and the exit status still be 1: a refusal shows what the peer sent,
    // then its error line.
    if (show)
        asfwire_print_fields(form, d.ci, d.item, d.env);
    if (r != 0) {
        std::printf("error=%d\n", ctl.asfcode);
        return 1;
    }
    return 0;
}
