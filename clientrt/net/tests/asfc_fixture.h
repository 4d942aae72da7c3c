// What the connect codec's tests share: the started runtime with its counting allocator, the
// hand-written fixtures (tests/fixtures/connect, see its README), the records of the usual
// request built by hand, and a holder that frees decoded records.
#ifndef CLIENTRT_NET_TESTS_ASFC_FIXTURE_H
#define CLIENTRT_NET_TESTS_ASFC_FIXTURE_H

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/tests/rt_fixture.h"
#include "net/asfc.h"
#include "net/b64v.h"

namespace asfc_test {

using bytes = std::vector<unsigned char>;

// The bytes of a fixture: hex per line, '#' comments, "b64v {" ... "}" encoded.
inline bytes load_fixture(const std::string &name)
{
    // Without the variable, paths are taken relative to the current directory.
    const char *src = std::getenv("KIT_SOURCE_DIR");
    std::string path = std::string(src != nullptr ? src : ".") +
                       "/clientrt/net/tests/fixtures/connect/" + name + ".hex";
    std::ifstream in(path);
    // This does not stop the test: a missing file is reported and yields empty bytes.
    EXPECT_TRUE(in.good()) << path;
    bytes out, section;
    bool in_section = false;
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w == "b64v") {
                in_section = true;
                words >> w;   // "{"
                continue;
            }
            // The bytes since the opening brace are encoded in one piece, however many lines they
            // span, and only the encoded text reaches the result.
            if (w == "}") {
                std::string coded(static_cast<size_t>(b64v_encoded_len(int32_t(section.size()))), '?');
                b64v_encode(section.data(), coded.data(), int32_t(section.size()));
                out.insert(out.end(), coded.begin(), coded.end());
                section.clear();
                in_section = false;
                continue;
            }
            (in_section ? section : out).push_back(static_cast<unsigned char>(std::stoul(w, nullptr, 16)));
        }
    }
    return out;
}

inline bytes text_bytes(const std::string &s) { return bytes(s.begin(), s.end()); }

// Decoded records, freed when the holder goes.
struct decoded {
    // No test expects -7, so a version that the reader never stored is noticed.
    int32_t version = -7;
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    asf_clientinfo info{};
    asf_dataformat df{};

    decoded() { asf_clientinfo_defaults(&info); }
    decoded(const decoded &) = delete;
    decoded &operator=(const decoded &) = delete;
    ~decoded() { clear(); }
    // Nulling the pointers lets the destructor run after an explicit clear without freeing the
    // records twice.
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
    // The cast is unchecked: this needs an options item, and status() below needs a status item.
    const asf_connopts &opts() const { return *static_cast<const asf_connopts *>(item->ptr); }
    const asf_connstatus &status() const { return *static_cast<const asf_connstatus *>(item->ptr); }
    // A variable without a value reads the same as one with an empty value, for example "DBPATH=".
    std::string env_at(int32_t i) const
    {
        return std::string(env->names[i]) + "=" + (env->values[i] != nullptr ? env->values[i] : "");
    }
};

inline std::string str(const char *t) { return t != nullptr ? t : "<absent>"; }

// A request as the connection layer builds it; every field owned and freed here.
struct request {
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    asf_clientinfo info{};
    asf_open_params open{};

    // A copy would hold the same raw pointers and free them again.
    request(const request &) = delete;
    request &operator=(const request &) = delete;

    // The usual CONNECT of the fixtures: user alice without password, database stores.
    request()
    {
        ci = asf_conninfo_new();
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 1;
        ci->cred.kind = 1;
        ci->cred.user = asfc_strdup("alice");
        std::strcpy(ci->proto.family, "vx");
        // The value -1 leaves version and revision to the connect; tests that call the codec
        // directly set them first.
        ci->proto.version = -1;
        std::strcpy(ci->proto.transport, "soctcp");
        ci->proto.revision = -1;
        item = asf_connitem_new(ASFC_ITEM_OPTIONS);
        opts().kind = 2;
        opts().server = asfc_strdup("srv");
        opts().primary = asfc_strdup("stores");
        env = asfc_evlist_new(8);
        add_env("DBPATH", "//srv");
        asf_clientinfo_defaults(&info);
        info.words[0] = 0;
        info.words[1] = 0x1234;
        info.words[2] = 0;
        info.tail[0] = 0;
        info.tail[1] = 0;
        // The open parameters only borrow these three records. Whatever a connect adds to them,
        // such as peer_conninfo, is the test's to free.
        open.conninfo = ci;
        open.connitem = item;
        open.env = env;
    }
    ~request()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        asfc_evlist_free(env);
        asf_clientinfo_free(&info);
    }
    asf_connopts &opts() { return *static_cast<asf_connopts *>(item->ptr); }
    // There is room for the 8 entries asked for in the constructor, and DBPATH already takes one,
    // so a test may add seven more.
    void add_env(const char *name, const char *value)
    {
        env->names[env->count] = asfc_strdup(name);
        env->values[env->count] = asfc_strdup(value);
        ++env->count;
    }
    // The old text is released before the new one is copied, so text must not point into the field
    // being replaced. Null clears the field.
    static void set(char *&field, const char *text)
    {
        asfc_release(field);
        field = text != nullptr ? asfc_strdup(text) : nullptr;
    }
};

// The runtime started for each test, with its allocation count checked at the end.
class Codec : public rt_test::Runtime {
protected:
    // Shared by the calls of one test and not reset between them, so a test that checks codes
    // after several calls clears it itself.
    asf_callctl ctl{};

    // Borrows the vector's storage, so the vector must outlive the view and keep its size. Only p
    // and size are set.
    rscbufctl view(bytes &b)
    {
        rscbufctl buf{};
        buf.p = reinterpret_cast<char *>(b.data());
        buf.size = static_cast<int32_t>(b.size());
        return buf;
    }

    // Writes the request of r; the bytes written, empty after a failure.
    bytes write_request(request &r, int32_t *form = nullptr, int32_t cap = ASFC_REQUEST_MAX)
    {
        // The buffer's size goes in as the room available and comes back as the bytes written. A
        // small cap lets a test run the writer out of room; on failure form stays untouched and
        // the code is in ctl.
        bytes out(static_cast<size_t>(cap));
        rscbufctl buf = view(out);
        int32_t f = 0;
        if (asfc_request_write(&ctl, &r.open, &r.info, &buf, &f) != 0)
            return {};
        if (form != nullptr)
            *form = f;
        out.resize(static_cast<size_t>(buf.size));
        return out;
    }

    // The input is taken by value and is gone on return, so decoded records that tests read
    // afterwards cannot point into it.
    int32_t read_request(bytes in, decoded &d, int32_t *form = nullptr)
    {
        rscbufctl buf = view(in);
        int32_t f = 0;
        int32_t r = asfc_request_read(&ctl, &buf, &d.version, &d.ci, &d.item, &d.env, &d.info, &d.df, &f);
        if (form != nullptr)
            *form = f;
        return r;
    }

    int32_t read_reply(bytes in, decoded &d, int32_t option_kind = 2, int32_t *marker = nullptr)
    {
        rscbufctl buf = view(in);
        // Starts at -1 so that a marker the reader never stored can be told from a stored 0.
        int32_t m = -1;
        int32_t r = asfc_reply_read(&ctl, option_kind, &buf, &d.version, &d.ci, &d.item, &d.env,
                                    &d.info, &d.df, &m);
        if (marker != nullptr)
            *marker = m;
        return r;
    }
};

} // namespace asfc_test

#endif
