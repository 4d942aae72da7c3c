// More than one stand-in server for an end-to-end test: the first one ("velmsrv") as the
// fixture starts it, and further ones under other names on the same data folder, so that
// their entries share the first one's registry and every one of them opens the same
// database files.  Each is stopped by its process id at the end.
#ifndef CLIENTRT_SQLRT_TESTS_STANDIN_SERVERS_H
#define CLIENTRT_SQLRT_TESTS_STANDIN_SERVERS_H

#include "standin_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace standin_test {

class servers_fixture : public fixture {
protected:
    // Starts the server NAME with the given options beside the first one; the process id.
    int start_beside(const std::string &name, std::vector<std::string> options = {})
    {
        const fs::path own = dir / ("server_" + name);
        fs::create_directories(own);
        options.insert(options.begin(), {"--data", (dir / "data").string(), "--server-name", name});
        // The settings the script prints name the newcomer: the first server's stay.
        const std::string registry = std::getenv("VELMKIT_REGISTRY_DIR");
        const std::string server = std::getenv("VELMORTASERVER");
        const std::string port = std::getenv("STANDIN_PORT");
        const std::string first_pid = std::getenv("STANDIN_PID");
        const int p = start_standin(standin_command(VELMSRV_PATH, STANDIN_ENV, own.string(), user, password,
                                                    {}, options));
        env.set("VELMKIT_REGISTRY_DIR", registry);
        env.set("VELMORTASERVER", server);
        env.set("STANDIN_PORT", port);
        env.set("STANDIN_PID", first_pid);
        if (p > 0)
            others.push_back(p);
        return p;
    }

    // The log of a server started beside the first one.
    std::string log_of(const std::string &name) const
    {
        std::ifstream in(dir / ("server_" + name) / "log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void TearDown() override
    {
        for (int p : others)
            stop_standin(p);
        others.clear();
        fixture::TearDown();
    }

    std::vector<int> others;
};

} // namespace standin_test

#endif
