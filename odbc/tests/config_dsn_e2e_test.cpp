// Data-source setup through the installer library: SQLConfigDataSource and its W form load
// each driver as the Setup library of a private odbcinst.ini and add, configure and remove a
// data source silently; the installer's own tool shows what was stored.
#include <gtest/gtest.h>
#include <odbcinst.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The constructor must run before the first installer call: the library in this process and the
// odbcinst child that run() starts both take their paths from the environment set here.
struct installer_scratch {
    fs::path dir;
    installer_scratch()
    {
        dir = fs::temp_directory_path() / ("odbc_setup_" + std::to_string(::getpid()));
        // The directory is named by the process id, so one left behind by an earlier process with
        // the same id is emptied first.
        fs::remove_all(dir);
        fs::create_directories(dir / "reg");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(dir / "odbcinst.ini") << "[Velm Wide]\nDriver = " << ODBCDRVW_PATH << "\nSetup = " << ODBCDRVW_PATH
                                               << "\n\n[Velm Narrow]\nDriver = " << ODBCDRV_PATH << "\nSetup = " << ODBCDRV_PATH << "\n";
        std::ofstream(dir / "odbc.ini") << "";
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        setenv("VELMKIT_REGISTRY_DIR", (dir / "reg").c_str(), 1);
        setenv("VELMKIT_PASSWORD_KEYFILE", (dir / "password.key").c_str(), 1);
    }
    ~installer_scratch() { fs::remove_all(dir); }
    static std::string read(const fs::path &p)
    {
        std::stringstream ss;
        ss << std::ifstream(p).rdbuf();
        return ss.str();
    }
    // Joins the files in whatever order the iterator gives them, so a caller can search the text
    // but not rely on positions in it.
    std::string registry() const
    {
        std::string all;
        for (const auto &e : fs::directory_iterator(dir / "reg"))
            all += read(e.path());
        return all;
    }
};

std::string run(const std::string &command)
{
    std::string out;
    // A command that cannot be started gives an empty text, which fails the searches that expect a
    // match. Lines longer than 511 characters arrive in pieces and are joined again.
    if (FILE *p = ::popen(command.c_str(), "r"); p != nullptr) {
        std::array<char, 512> buf{};
        while (std::fgets(buf.data(), buf.size(), p) != nullptr)
            out += buf.data();
        ::pclose(p);
    }
    return out;
}

// The literal's own terminator after the last \0 makes the empty pair that ends the walk in
// list_for. A key that began with a digit from 0 to 7 would be read as part of the \0 before it.
const char attributes[] = "DSN=%s\0DATABASE=stores\0SERVER=%s\0HOST=dbhost\0SERVICE=9088\0PROTOCOL=onsoctcp\0"
                          "UID=bob\0PWD=hunter2\0FETCHBUFFERSIZE=20000\0";

// The attribute list for a data source and server name, NUL-separated and ended by an empty pair.
std::string list_for(const std::string &dsn, const std::string &server)
{
    std::string out;
    for (const char *p = attributes; *p != '\0'; p += std::strlen(p) + 1) {
        std::string pair = p;
        // A pair that starts with DSN takes the data source name and another pair with %s the
        // server: DSN=setup_wide, SERVER=srv_wide.
        if (const size_t at = pair.find("%s"); at != std::string::npos)
            pair.replace(at, 2, pair.rfind("DSN", 0) == 0 ? dsn : server);
        out += pair;
        out.push_back('\0');
    }
    out.push_back('\0');
    return out;
}

// Goes by the string's length and not by a terminator, so the NULs inside an attribute list
// survive. One byte becomes one unit, which suits ASCII text only.
std::u16string widened(const std::string &s)
{
    std::u16string w;
    for (unsigned char c : s)
        w.push_back(c);
    return w;
}

TEST(InstallerSetup, AddConfigureRemoveThroughBothDrivers)
{
    installer_scratch scratch;
    // srv_wide is a prefix of srv_wide2, so its row runs first: a registry entry of srv_wide2
    // would satisfy the search for it too.
    struct row {
        const char *driver;
        const char *dsn;
        const char *server;
        bool wide_call;
    } rows[] = {
        {"Velm Wide", "setup_wide", "srv_wide", true},
        {"Velm Wide", "setup_wide_narrow_call", "srv_wide2", false},
        {"Velm Narrow", "setup_narrow", "srv_narrow", false},
    };
    for (const row &r : rows) {
        const std::string list = list_for(r.dsn, r.server);
        BOOL ok = 0;
        if (r.wide_call) {
            const std::u16string driver = widened(r.driver), wl = widened(list);
            ok = SQLConfigDataSourceW(nullptr, ODBC_ADD_DSN, reinterpret_cast<LPCWSTR>(driver.c_str()),
                                      reinterpret_cast<LPCWSTR>(wl.c_str()));
        } else {
            ok = SQLConfigDataSource(nullptr, ODBC_ADD_DSN, r.driver, list.c_str());
        }
        ASSERT_TRUE(ok) << r.dsn;
        const std::string shown = run(std::string("odbcinst -q -s -n ") + r.dsn + " 2>&1");
        EXPECT_NE(shown.find("DATABASE=stores"), std::string::npos) << shown;
        EXPECT_NE(shown.find("SERVER=" + std::string(r.server)), std::string::npos) << shown;
        // The list asked for 20000; the stored value is 4096.
        EXPECT_NE(shown.find("FETCHBUFFERSIZE=4096"), std::string::npos) << shown;
        EXPECT_NE(shown.find("PWD=EP "), std::string::npos) << shown;
        EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Driver=" + std::string(r.driver)), std::string::npos) << shown;
        const std::string reg = scratch.registry();
        EXPECT_NE(reg.find(r.server), std::string::npos) << reg;
        EXPECT_NE(reg.find("dbhost"), std::string::npos) << reg;

        // The NULs are appended as single characters, since a literal holding one would be cut
        // there when joined to the string. Configure and remove use the narrow call for the wide
        // driver too.
        const std::string change = std::string("DSN=") + r.dsn + '\0' + "DESCRIPTION=changed" + '\0' + '\0';
        EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_CONFIG_DSN, r.driver, change.c_str()));
        EXPECT_NE(run(std::string("odbcinst -q -s -n ") + r.dsn).find("DESCRIPTION=changed"), std::string::npos);

        const std::string remove = std::string("DSN=") + r.dsn + '\0' + '\0';
        EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, r.driver, remove.c_str()));
        // The brackets keep setup_wide from matching the section of setup_wide_narrow_call.
        EXPECT_EQ(installer_scratch::read(scratch.dir / "odbc.ini").find(std::string("[") + r.dsn + "]"), std::string::npos);
    }
}

} // namespace
