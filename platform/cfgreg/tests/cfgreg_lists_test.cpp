// The registry library's calls that the settings editor writes and lists with: the record
// written and read back, single values written, and the name lists of server entries, host
// logins and protocols with their size queries.
#include "cfgreg.h"
#include "platform/registry.h"

#include "inetlogin.h"

#include "env_guard.h"
#include "scratch_dir.h"
#include "server_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Exercises the writing and listing calls end to end, mostly by storing through the library and
// reading the result back through it. The fixture gives each test a scratch store, so a list or
// value is absent until the test writes it. Its helpers turn results into plain values that can be
// compared: name runs become vectors, and a failed value read becomes its error code in brackets.
// Refused calls are mostly followed by a read that shows the store did not change.
const plat_hkey LISTS_HKCU = PLAT_HKEY_CURRENT_USER;
const plat_hkey LISTS_HKLM = PLAT_HKEY_LOCAL_MACHINE;

// Only reads of the record need this, to make room for the locale texts; writes pass null in its
// place.
void *lists_grow(void *p, size_t n) { return std::realloc(p, n); }

// A run of names as the listing calls hand it out: each terminated, one more NUL at the end.
std::string run_of(const std::vector<std::string> &names)
{
    // The terminators are added as one-character strings because appending a "\0" literal would
    // add nothing. {"h2"} gives 4 bytes, the name and two NULs, and an empty list gives a single
    // NUL.
    std::string run;
    for (const auto &n : names)
        run += n + std::string(1, '\0');
    return run + std::string(1, '\0');
}

using list_call = std::function<int32_t(char *, uint32_t *, int32_t *)>;

class CfgregLists : public ::testing::Test {
protected:
    void SetUp() override { env_.set(PLAT_REGISTRY_DIR_ENV, dir_.str()); }

    // Only the name and the set matter to the listings; the other fields are fixed filler.
    static void add_server(const char *name, int32_t set)
    {
        ASSERT_EQ(kit_test::write_server_entry(name, "db.example", "9088", "vksoctcp", "", set), 0);
    }
    static void add_host(const char *host)
    {
        // Zero-filling leaves password and ask empty, so the write stores no password.
        reg_netrc_entry e{};
        e.size = sizeof e;
        std::strcpy(e.host, host);
        std::strcpy(e.user, "ann");
        ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &e), 0);
    }
    static int32_t put_protocols(const std::vector<std::string> &names)
    {
        std::string run = run_of(names);
        uint32_t size = static_cast<uint32_t>(run.size());
        int32_t count = static_cast<int32_t>(names.size());
        // The size covers the closing NUL of the run as well, while count gives the names alone.
        return VelmRegProtocolEnum(CFGREG_OP_WRITE, run.data(), &size, &count);
    }
    static std::vector<std::string> protocols()
    {
        // With a null buffer the incoming size does not matter; the call replaces it with the size
        // needed.
        uint32_t size = 1;
        int32_t count = 0;
        // The marker keeps a failed query apart from a stored list that is empty, which comes back
        // as an empty vector.
        if (VelmRegProtocolEnum(CFGREG_OP_READ, nullptr, &size, &count) != 0)
            return {"(none)"};
        std::string buf(size, 'x');
        EXPECT_EQ(VelmRegProtocolEnum(CFGREG_OP_READ, buf.data(), &size, &count), 0);
        std::vector<std::string> out;
        // Each step skips the name just added and its terminator, and the empty name at the end
        // stops the walk. For "vksoctcp" and "vkipcnmp" the offsets are 0, 9 and 18, where the
        // closing NUL stands.
        for (size_t at = 0; at < buf.size() && buf[at] != '\0'; at += out.back().size() + 1)
            out.emplace_back(buf.c_str() + at);
        EXPECT_EQ(static_cast<int32_t>(out.size()), count);
        return out;
    }
    static std::string stored(plat_hkey root, const char *name)
    {
        char buf[512] = {};
        uint32_t size = sizeof buf;
        const int32_t rc = VelmRegGetEnv(root, name, buf, &size);
        // A missing value therefore reads as "(2)", which the tests compare with directly.
        return rc == 0 ? std::string(buf) : "(" + std::to_string(rc) + ")";
    }
    std::string machine_hive() const { return dir_.str() + "/" PLAT_REGISTRY_MACHINE_FILE; }

    // Declared before env_, so it is destroyed after it and the directory outlives the guard that
    // points the store at it.
    kit_test::scratch_dir dir_{"cfgreg_lists"};
    kit_test::env_guard env_;
};

TEST_F(CfgregLists, EachListWithItsSizeQueryAShortBufferAndTheRun)
{
    add_server("alpha", CFGREG_SET_STANDARD);
    add_server("beta", CFGREG_SET_STANDARD);
    add_server("other", CFGREG_SET_ALTERNATIVE);
    add_host("h1.example");
    add_host("h2");
    ASSERT_EQ(put_protocols({"vksoctcp", "vkipcnmp", "vxsoctcp"}), 0);
    struct row {
        const char *what;
        list_call call;
        std::vector<std::string> names;
    };
    // The empty string and null both name this machine, so the two server rows cover both
    // spellings.
    const row rows[] = {
        {"standard servers", [](char *b, uint32_t *s, int32_t *c) { return VelmRegSqlHostsEnum("", 40, b, s, c); },
         {"alpha", "beta"}},
        {"alternative servers",
         [](char *b, uint32_t *s, int32_t *c) { return VelmRegSqlHostsEnum(nullptr, 46, b, s, c); }, {"other"}},
        {"hosts", VelmRegNetrcEnum, {"h1.example", "h2"}},
        {"protocols", [](char *b, uint32_t *s, int32_t *c) { return VelmRegProtocolEnum(1, b, s, c); },
         {"vksoctcp", "vkipcnmp", "vxsoctcp"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string want = run_of(r.names);
        // Neither starting value can be a right answer, which proves that the size query sets both
        // words. For "alpha" and "beta" the size must become 6 + 5 + 1 = 12.
        uint32_t size = 1;
        int32_t count = -1;
        ASSERT_EQ(r.call(nullptr, &size, &count), 0);
        EXPECT_EQ(size, want.size());
        EXPECT_EQ(count, static_cast<int32_t>(r.names.size()));

        // One byte short is the tightest failing case: 11 bytes for a run of 12.
        std::string short_buf(want.size() - 1, '#');
        size = static_cast<uint32_t>(short_buf.size());
        count = -1;
        EXPECT_EQ(r.call(short_buf.data(), &size, &count), PLAT_ERROR_MORE_DATA);
        EXPECT_EQ(size, want.size());
        EXPECT_EQ(count, static_cast<int32_t>(r.names.size()));
        EXPECT_EQ(short_buf, std::string(want.size() - 1, '#')) << "a short buffer is left alone";

        // Four spare bytes show that the size is lowered to the length of the run, here from 16 to
        // 12, and does not keep the room offered.
        std::string buf(want.size() + 4, '#');
        size = static_cast<uint32_t>(buf.size());
        ASSERT_EQ(r.call(buf.data(), &size, &count), 0);
        EXPECT_EQ(size, want.size());
        EXPECT_EQ(buf.substr(0, size), want);
    }
}

TEST_F(CfgregLists, MissingListsOtherMachinesAndBadArguments)
{
    uint32_t size = 1;
    int32_t count = 0;
    // Nothing has been written yet, so none of the three lists exists.
    EXPECT_EQ(VelmRegSqlHostsEnum("", 40, nullptr, &size, &count), CFGREG_NO_ENTRY);
    EXPECT_EQ(VelmRegNetrcEnum(nullptr, &size, &count), CFGREG_NO_ENTRY);
    EXPECT_EQ(VelmRegProtocolEnum(1, nullptr, &size, &count), CFGREG_NO_ENTRY);
    add_server("alpha", CFGREG_SET_STANDARD);
    // Writing to the standard set creates only that set's key, so the alternative one is still
    // missing.
    EXPECT_EQ(VelmRegSqlHostsEnum("", 46, nullptr, &size, &count), CFGREG_NO_ENTRY) << "a set with no entries";
    EXPECT_EQ(VelmRegSqlHostsEnum("\\\\no-such-machine.invalid", 40, nullptr, &size, &count), CFGREG_NO_ENTRY);
    EXPECT_EQ(VelmRegSqlHostsEnum("", 41, nullptr, &size, &count), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegSqlHostsEnum("", 40, nullptr, nullptr, &count), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegNetrcEnum(nullptr, &size, nullptr), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegProtocolEnum(3, nullptr, &size, &count), PLAT_ERROR_INVALID_PARAMETER);
}

TEST_F(CfgregLists, AMachineHiveOthersMayWriteIsNeitherListedNorWritten)
{
    add_server("alpha", CFGREG_SET_STANDARD);
    // The hive file must exist before its mode can be changed, hence the entry written first.
    // Write permission for others is enough to refuse even the listing, which only reads.
    ASSERT_EQ(chmod(machine_hive().c_str(), 0666), 0);
    uint32_t size = 1;
    int32_t count = 0;
    EXPECT_EQ(VelmRegSqlHostsEnum("", 40, nullptr, &size, &count), PLAT_ERROR_ACCESS_DENIED);
    EXPECT_EQ(VelmRegSetEnv(LISTS_HKLM, "DBPATH=/data", 1), PLAT_ERROR_ACCESS_DENIED);
}

TEST_F(CfgregLists, TheProtocolListIsReplacedWholeAndBadRunsChangeNothing)
{
    ASSERT_EQ(put_protocols({"vksoctcp", "vkipcnmp"}), 0);
    // The second list is shorter than the first, so any name left over from the old one would
    // show.
    ASSERT_EQ(put_protocols({"vzipcpip"}), 0);
    EXPECT_EQ(protocols(), std::vector<std::string>{"vzipcpip"});

    struct bad {
        const char *why;
        std::string run;
        uint32_t size;
        int32_t count;
    };
    const std::string two = run_of({"vksoctcp", "vkipcnmp"});
    // The full run is 19 bytes, and a size of 9 ends right after the first name's terminator, so
    // the second name lies outside it. The run with the 19-byte name takes 19 + 1 + 1 = 21 bytes,
    // so there only the length of the name is at fault.
    const bad rows[] = {
        {"more names than the size holds", two, 9, 2},
        {"an empty name", run_of({"vksoctcp", ""}), static_cast<uint32_t>(two.size()), 2},
        {"a name of 19 bytes", run_of({std::string(19, 'p')}), 21, 1},
        {"a negative count", two, static_cast<uint32_t>(two.size()), -1},
    };
    for (const bad &b : rows) {
        SCOPED_TRACE(b.why);
        std::string run = b.run;
        uint32_t size = b.size;
        int32_t count = b.count;
        EXPECT_EQ(VelmRegProtocolEnum(CFGREG_OP_WRITE, run.data(), &size, &count), PLAT_ERROR_INVALID_PARAMETER);
        // Checked after each row, because a run must be validated completely before the old list
        // is replaced.
        EXPECT_EQ(protocols(), std::vector<std::string>{"vzipcpip"});
    }
    ASSERT_EQ(put_protocols({std::string(18, 'p')}), 0) << "18 bytes is the longest name";
    // An empty list is a run of one NUL with count 0; it is stored as a list and does not remove
    // the old one.
    ASSERT_EQ(put_protocols({}), 0);
    EXPECT_EQ(protocols(), std::vector<std::string>{}) << "an empty list is a list with no names";
}

TEST_F(CfgregLists, TheRecordWrittenIsTheRecordReadBack)
{
    auto *rec = static_cast<inetlogin *>(std::calloc(1, sizeof(inetlogin)));
    ASSERT_NE(rec, nullptr);
    std::strcpy(rec->dbpath, "/data:/more");
    std::strcpy(rec->dbdate, "Y4MD-");
    std::strcpy(rec->dbdate_short, "DMY2");   // the short form is not what is stored
    std::strcpy(rec->velmortaserver, "velmsrv");
    // 254 characters and the terminator fill the 255 bytes a value may use.
    std::strcpy(rec->velmortadir, std::string(254, 'd').c_str());   // the longest that fits
    rec->dbansiwarn = 'y';
    std::strcpy(rec->delimident, "n");
    std::strcpy(rec->nozeromdy, "1");
    const char locales[] = "en_us.8859-1\0de_de.8859-1";
    rec->client_locale = locales;
    // The first text is 12 characters and its terminator, so the second begins at offset 13.
    // Neither lies in the record's block: a write only follows the two pointers.
    rec->db_locale = locales + 13;
    void *block = rec;
    ASSERT_EQ(VelmRegEnv(LISTS_HKCU, CFGREG_ENV_WRITE, &block, nullptr), 0);
    EXPECT_EQ(stored(LISTS_HKCU, "DBDATE"), "Y4MD-");
    EXPECT_EQ(stored(LISTS_HKCU, "DBANSIWARN"), "y");
    EXPECT_EQ(stored(LISTS_HKCU, "DBMONEY"), "(2)") << "an empty field stores nothing";

    auto *back = static_cast<inetlogin *>(std::calloc(1, sizeof(inetlogin)));
    ASSERT_NE(back, nullptr);
    block = back;
    ASSERT_EQ(VelmRegEnv(LISTS_HKCU, CFGREG_ENV_READ, &block, lists_grow), 0);
    // The read may have moved the block to append the locale texts, so the old pointer must not be
    // used again.
    back = static_cast<inetlogin *>(block);
    EXPECT_STREQ(back->dbpath, rec->dbpath);
    EXPECT_STREQ(back->dbdate, "Y4MD-");
    EXPECT_STREQ(back->dbdate_short, "");
    EXPECT_STREQ(back->velmortaserver, "velmsrv");
    EXPECT_STREQ(back->velmortadir, rec->velmortadir);
    EXPECT_EQ(back->dbansiwarn, 'y');
    EXPECT_STREQ(back->delimident, "n");
    EXPECT_STREQ(back->nozeromdy, "1");
    ASSERT_NE(back->client_locale, nullptr);
    EXPECT_STREQ(back->client_locale, "en_us.8859-1");
    ASSERT_NE(back->db_locale, nullptr);
    EXPECT_STREQ(back->db_locale, "de_de.8859-1");

    // Emptied fields remove their values.
    rec->dbpath[0] = '\0';
    // For a locale a null pointer counts as empty, as an empty string does for a text field. The
    // other locale still has its pointer and must keep its value.
    rec->client_locale = nullptr;
    block = rec;
    ASSERT_EQ(VelmRegEnv(LISTS_HKCU, CFGREG_ENV_WRITE, &block, nullptr), 0);
    EXPECT_EQ(stored(LISTS_HKCU, "DBPATH"), "(2)");
    EXPECT_EQ(stored(LISTS_HKCU, "CLIENT_LOCALE"), "(2)");
    EXPECT_EQ(stored(LISTS_HKCU, "DB_LOCALE"), "de_de.8859-1");
    std::free(back);
    std::free(rec);
}

TEST_F(CfgregLists, AFieldNotTerminatedInItsRoomWritesNothing)
{
    inetlogin rec{};
    std::strcpy(rec.dbpath, "/data");
    std::memset(rec.velmortadir, 'd', 255);   // no terminator inside the 255 bytes a value may use
    void *block = &rec;
    EXPECT_EQ(VelmRegEnv(LISTS_HKCU, CFGREG_ENV_WRITE, &block, nullptr), PLAT_ERROR_INVALID_PARAMETER);
    // The path was valid on its own, so its absence proves that all fields are checked before the
    // first one is stored.
    EXPECT_EQ(stored(LISTS_HKCU, "DBPATH"), "(2)");
    block = nullptr;
    EXPECT_EQ(VelmRegEnv(LISTS_HKCU, CFGREG_ENV_WRITE, &block, nullptr), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegEnv(LISTS_HKCU, 3, &block, nullptr), PLAT_ERROR_INVALID_PARAMETER);
}

TEST_F(CfgregLists, PasswordsAndRecordOnlyFieldsNeverBecomeEnvironmentValues)
{
    inetlogin rec{};
    std::strcpy(rec.win32pass, "s3cret");
    std::strcpy(rec.win32user, "ann");
    std::strcpy(rec.win32host, "h1");
    std::strcpy(rec.win32service, "9088");
    // One ordinary setting goes along so that the environment key is created under both roots and
    // can be opened below.
    std::strcpy(rec.dbpath, "/data");
    void *block = &rec;
    for (plat_hkey root : {LISTS_HKCU, LISTS_HKLM})
        ASSERT_EQ(VelmRegEnv(root, CFGREG_ENV_WRITE, &block, nullptr), 0);
    for (plat_hkey root : {LISTS_HKCU, LISTS_HKLM}) {
        plat_hkey k = nullptr;
        ASSERT_EQ(plat_reg_open_key(root, CFGREG_ENVIRONMENT_KEY, &k), 0);
        for (const char *name : {"WIN32PASS", "WIN32USER", "WIN32HOST", "WIN32SERVICE"}) {
            uint32_t type = 0, size = 0;
            // The query passes no data buffer, since only the existence of the value is asked.
            EXPECT_EQ(plat_reg_query_value(k, name, &type, nullptr, &size), PLAT_ERROR_FILE_NOT_FOUND) << name;
        }
        plat_reg_close_key(k);
    }
    // The direct route is closed too: a password is refused for the machine root.
    EXPECT_EQ(VelmRegSetEnv(LISTS_HKLM, "WIN32PASS=s3cret", 1), PLAT_ERROR_ACCESS_DENIED);
    EXPECT_EQ(stored(LISTS_HKCU, "DBPATH"), "/data");
}

TEST_F(CfgregLists, SingleValuesWrittenReadBackAndRemoved)
{
    struct row {
        const char *assignment;
        int32_t form;
        int32_t rc;
        const char *name;
        const char *after;
    };
    // The rows run in order on one store and depend on each other. The third removes what the
    // second stored, the fourth finds nothing left to remove, and the fifth expects "CU" to remain
    // from the first.
    const row rows[] = {
        {"DEFAULT_USER_SETTING=CU", 1, 0, "DEFAULT_USER_SETTING", "CU"},
        {"DBDATE=Y4MD=", 1, 0, "DBDATE", "Y4MD="},   // the first '=' ends the name
        {"DBDATE=", 1, 0, "DBDATE", "(2)"},
        {"DBDATE=", 1, 0, "DBDATE", "(2)"},          // removing what is not there
        {"=CU", 1, PLAT_ERROR_INVALID_PARAMETER, "DEFAULT_USER_SETTING", "CU"},
        {"DBPATH", 1, PLAT_ERROR_INVALID_PARAMETER, "DBPATH", "(2)"},
        {"DBPATH=/x", 2, PLAT_ERROR_INVALID_PARAMETER, "DBPATH", "(2)"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.assignment);
        EXPECT_EQ(VelmRegSetEnv(LISTS_HKCU, r.assignment, r.form), r.rc);
        EXPECT_EQ(stored(LISTS_HKCU, r.name), r.after);
    }
    EXPECT_EQ(VelmRegSetEnv(LISTS_HKCU, nullptr, 1), PLAT_ERROR_INVALID_PARAMETER);
    // 4,096 bytes is the shortest value that is refused; 4,095 is the longest allowed.
    EXPECT_EQ(VelmRegSetEnv(LISTS_HKCU, ("DBPATH=" + std::string(4096, 'p')).c_str(), 1),
              PLAT_ERROR_INVALID_PARAMETER);
}

} // namespace
