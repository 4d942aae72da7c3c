// Small trace files for the printer's tests, built record by record in the writer's layout
// (big-endian lengths, timestamps as this machine's doubles), and a run of the printer on
// one in memory that gives back its status and both streams.
#ifndef SQLIDUMP_TESTS_TRACE_FIXTURE_H
#define SQLIDUMP_TESTS_TRACE_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sqlidump/sqlidump.h"

namespace trace_test {

inline std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string native_double(double d)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

struct trace {
    std::string bytes;
    explicit trace(uint32_t version = 1, const char *magic = "SQLI") { bytes = std::string(magic, 4) + be32(version); }
    trace &data(const char *tag, double stamp, const std::string &payload)
    {
        return data_raw(tag, native_double(stamp), payload);
    }
    trace &data_raw(const char *tag, const std::string &stamp8, const std::string &payload)
    {
        bytes += std::string(tag, 2) + be32(static_cast<uint32_t>(payload.size())) + stamp8 + payload;
        return *this;
    }
    trace &thread(const char *hex8)
    {
        bytes += std::string("MT") + std::string(hex8, 8);
        return *this;
    }
    trace &fork(const char *tag, int32_t pid)
    {
        bytes += std::string(tag, 2) + be32(static_cast<uint32_t>(pid));
        return *this;
    }
    trace &raw(const std::string &b)
    {
        bytes += b;
        return *this;
    }
};

struct result {
    int status = -1;
    std::string out, err;
};

// Runs the printer on the bytes with the arguments (the input file is the trace, written to
// a scratch file; -o goes to another scratch file whose text is the result's out).
inline result run_printer(const std::string &bytes, std::vector<std::string> args,
                          const char *trace_setting = nullptr, bool name_input = true)
{
    char in_tmpl[] = "/tmp/sqlidump_in_XXXXXX", out_tmpl[] = "/tmp/sqlidump_out_XXXXXX";
    const int in_fd = ::mkstemp(in_tmpl), out_fd = ::mkstemp(out_tmpl);
    EXPECT_GE(in_fd, 0);
    EXPECT_GE(out_fd, 0);
    EXPECT_EQ(::write(in_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(in_fd);
    ::close(out_fd);
    std::vector<std::string> argv_s{"/usr/bin/sqlidump"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    argv_s.push_back("-o");
    argv_s.push_back(out_tmpl);
    if (name_input)
        argv_s.push_back(in_tmpl);
    std::vector<char *> argv;
    for (std::string &s : argv_s)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    result r;
    ::testing::internal::CaptureStderr();
    std::string setting = trace_setting != nullptr ? std::string(trace_setting) : "";
    if (setting == "2:INPUT")
        setting = std::string("2:") + in_tmpl;
    r.status = sqlidump::run(static_cast<int>(argv_s.size()), argv.data(),
                             trace_setting != nullptr ? setting.c_str() : nullptr, nullptr);
    r.err = ::testing::internal::GetCapturedStderr();
    std::ifstream o(out_tmpl, std::ios::binary);
    std::stringstream ss;
    ss << o.rdbuf();
    r.out = ss.str();
    // The scratch name in messages reads as FILE.
    for (size_t p; (p = r.err.find(in_tmpl)) != std::string::npos;)
        r.err.replace(p, std::strlen(in_tmpl), "FILE");
    ::unlink(in_tmpl);
    ::unlink(out_tmpl);
    return r;
}


// The summary of a run that noted nothing: every time 0, both tables and the command list
// empty, every count 0.
inline std::string empty_summary()
{
    const std::string dashes66(66, '-'), eq71(71, '='), dashes71(71, '-');
    const std::string table_head = "Msg          occured    Total        Avg         Min         Max\n" + dashes66 + "\n";
    return "\n\n>>>>>>>>>>>>>>>>>> SUMMARY INFORMATION <<<<<<<<<<<<<<<<<\n\n"
           ">>>>>>>>>>TOTAL ELAPSED CLOCK TIME (sec): 0.000000\n\n"
           ">>>>>>>>>>CLIENT ELAPSED CLOCK TIME (sec): 0.000000\n\n"
           ">>>>>>>>>>SERVER+NETWORK CLOCK TIME (sec): 0.000000\n\n"
           "FROM C->S\n" + table_head + dashes66 + "\n\n"
           "FROM S->C\n" + table_head + dashes66 + "\n\n" +
           eq71 + "\n"
           "  COMMAND TEXT INFORMATION (first 99 are listed)\n"
           "a(    b) CMD[##]= '  first 60 bytes of cmd text '\n"
           "where a = 'P'repare, or 'N'ot prepared, and b = length of command string\n" +
           dashes71 + "\n" + dashes71 + "\n\n" + eq71 + "\n"
           " Fetch Array feature not used\n"
           " OPTOFC feture not used\n"
           " Number of open/reoptimzation encountered = 0\n"
           " Number of C->S message send = 0\n"
           " Number of S->C message send = 0\n"
           "\n"
           " Number of prepare statements encountered = 0\n"
           " Number of execute statements encountered = 0\n"
           " Number of   singleton select encountered = 0\n"
           " Number of        open cursor encountered = 0\n"
           " Number of       close cursor encountered = 0\n"
           "\n"
           " Number of   non-blob put = 0, averge size of each   put is 0.000000\n"
           " Number of non-blob fetch = 0, averge size of each fetch is 0.000000\n"
           " Number of       blob put = 0, averge size of each   put is 0.000000\n"
           " Number of     blob fetch = 0, averge size of each fetch is 0.000000\n"
           "\n"
           ">>>>>>>>>>>>>>> END SUMMARY INFORMATION <<<<<<<<<<<<<<<\n\n";
}

} // namespace trace_test

#endif
