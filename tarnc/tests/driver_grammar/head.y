/* The parse driver's test grammar: a dozen rules over the statement tokens, built by the
   same skeleton as the statement grammar.  Every action writes a word to p_dtest_log, so a
   test sees which rules ran, in which order, with which values. */
%code requires {
#include "parse_tree.h"

#include <cstdint>
#include <string>

extern std::string p_dtest_log;
}

%code {
std::string p_dtest_log;

namespace {

void note(const std::string &word)
{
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
