// Unique temporary file names made from a template.
#include "core/temp_names.h"

#include "oslib/crt_vector.h"

#include <cstring>

namespace {

// The start of the last path component: after a drive prefix and the last slash or
// backslash.
char *last_component(char *path)
{
    char *start = path;
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':')
        start = path + 2;
    for (char *p = start; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            start = p + 1;
    return start;
}

// Steps the letters (the last one fastest) to the next name: false after the last.
bool next_temp_letters(char *letters, size_t count)
{
    for (size_t i = count; i-- > 0;) {
        if (letters[i] != 'z') {
            ++letters[i];
            return true;
        }
        letters[i] = 'a';
    }
    return false;
}

} // namespace

extern "C" VLM_API char *rmktemp(char *templ)
{
    if (templ == nullptr)
        return nullptr;
    char *run = std::strchr(last_component(templ), 'N');
    if (run == nullptr)
        return nullptr;
    size_t n_count = 0;
    while (run[n_count] == 'N')
        run[n_count++] = 'a';
    char *xs = run + n_count;
    size_t x_count = 0;
    while (xs[x_count] == 'X')
        ++x_count;
    // Without X characters the last N takes the one digit that is always written.
    size_t letters = n_count;
    if (x_count == 0) {
        xs = run + n_count - 1;
        x_count = 1;
        letters = n_count - 1;
    }
    auto pid = static_cast<unsigned>(crtv_getpid());
    for (size_t i = x_count; i-- > 0;) {
        xs[i] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    }
    // Only the first two letters count; a single letter counts alone.
    size_t counting = letters < 2 ? letters : 2;
    while (crtv_access(templ, 0) == 0) {
        if (!next_temp_letters(run, counting))
            return nullptr;
    }
    return templ;
}
