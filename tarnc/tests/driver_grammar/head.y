/* The parse driver's test grammar: a dozen rules over the statement tokens, built by the
   same skeleton as the statement grammar (and, for the benchmark, by bison's own parser).
   Every action writes a word to p_dtest_log, so a test sees which rules ran, in which
   order, with which values; the program that links the grammar defines the log. */
%code requires {
#include "parse_tree.h"

#include <cstdint>
#include <string>

// The actions' log, and whether they write it (not while the grammar is timed).
extern std::string p_dtest_log;
extern bool p_dtest_quiet;
}

%code {
namespace {

void note(const std::string &word)
{
    if (p_dtest_quiet)
        return;
    if (!p_dtest_log.empty())
        p_dtest_log += ' ';
    p_dtest_log += word;
}

const char *text(intptr_t v)
{
    return v != 0 ? reinterpret_cast<const char *>(v) : "?";
}

} // namespace
}

%define api.prefix {p_dtest_}
%define api.value.type {intptr_t}
%define lr.default-reduction consistent
%start top
%%
