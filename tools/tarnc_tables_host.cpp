// What the preprocessor's message and keyword tables ask of the program that carries them:
// the settings its diagnostics read, all off in a tool, and the way out, through the
// tool's clean-up.
#include "tarnc.h"
#include "tools_support.h"

#include <cstdio>
#include <cstdlib>

int p_ansi_warn = 0;
int p_xopen = 0;
int p_nowarn = 0;
int p_mserr = 0;

void (*tools_cleanup_hook)() = nullptr;

void p_exit(int status)
{
    if (tools_cleanup_hook != nullptr)
        tools_cleanup_hook();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}
