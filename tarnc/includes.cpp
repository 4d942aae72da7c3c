// Include statements: the file name after INCLUDE, and where the file is found.
#include "tarnc.h"

#include "vlmtext.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// The names that stand for the kit's headers without their ".h".
const char *const kit_headers[] = {"blob",  "datetime", "decimal", "int8",     "locator", "sqlca",
                                   "sqlda", "sqlhdr",   "sqlstype", "sqltypes", "value",  "varchar"};

// stat follows symbolic links, so a link to a regular file counts, while a directory or a missing
// path gives false.
bool is_file(const char *path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Builds the candidate in the caller's buffer, which is overwritten even when the test fails. A
// path that would be cut short is refused, so a shortened name is never looked up.
bool try_path(char *path, size_t size, const char *dir, const char *sep, const char *name)
{
    const int n = std::snprintf(path, size, "%s%s%s", dir, sep, name);
    return n > 0 && static_cast<size_t>(n) < size && is_file(path);
}

} // namespace

// The first hit wins and stays in path. The ".h" is added before the search, so "sqlca" is looked
// for only as "sqlca.h".
int p_include_find(const char *name, char *path, size_t size)
{
    char full[300];
    std::snprintf(full, sizeof full, "%s", name);
    for (const char *h : kit_headers)
        if (std::strcmp(name, h) == 0) {
            std::snprintf(full, sizeof full, "%s.h", name);
            break;
        }
    if (try_path(path, size, "", "", full))
        return 0;
    for (int i = 0; i < p_nincdirs; ++i)
        if (try_path(path, size, p_incdirs[i], "/", full))
            return 0;
    if (p_instdir != nullptr && try_path(path, size, p_instdir, "/incl/tarn/", full))
        return 0;
    if (try_path(path, size, "/usr/include/", "", full))
        return 0;
    p_error(-33042, full);
    return -1;
}

int p_include_stmt(char *path, size_t size)
{
    // Both lexer settings are put back at the end, so errors below set rc instead of returning
    // early.
    const int kept_cont = p_keepcont;
    const int kept_noword = p_noword_lookup;
    p_keepcont = 1;
    p_noword_lookup = 1;
    char name[264];
    int rc = 0;
    int t = p_gettoken();
    if (t != T_WHITE) {
        p_error(-33002);
        rc = -1;
    }
    if (rc == 0) {
        t = p_gettoken();
        const bool quoted = t == T_STRING || (p_delimident && t == T_IDENT && p_toktext[0] == '"');
        if (quoted) {
            const size_t n = std::strlen(p_toktext);
            // The length includes both quotes: 262 leaves 260 characters plus the terminator. The
            // lower bound keeps n - 2 from wrapping.
            if (n > 262 || n < 2) {
                p_error(n > 262 ? -33022 : -33002);
                rc = -1;
            } else {
                std::memcpy(name, p_toktext + 1, n - 2);
                name[n - 2] = '\0';
            }
        } else {
            size_t n = 0;
            name[0] = '\0';
            // An unquoted name may span several tokens, which are joined until white space, a
            // semicolon or the end. Copying k + 1 bytes keeps name terminated after each piece.
            while (t != T_END && t != T_SEMI && t != T_WHITE && rc == 0) {
                const size_t k = std::strlen(p_toktext);
                if (n + k > 260) {
                    p_error(-33022);
                    rc = -1;
                    break;
                }
                std::memcpy(name + n, p_toktext, k + 1);
                n += k;
                t = p_gettoken();
            }
            if (rc == 0 && t == T_WHITE && p_gettoken() != T_SEMI) {
                p_error(-33002);
                rc = -1;
            }
            if (rc == 0 && n == 0) {
                p_error(-33002);
                rc = -1;
            }
            // Only an unquoted name is lowered, so SQLCA matches the "sqlca" entry; a quoted one
            // keeps its case.
            if (rc == 0)
                rdownshift(name);
        }
    }
    p_keepcont = kept_cont;
    p_noword_lookup = kept_noword;
    if (rc != 0)
        return rc;
    rc = p_include_find(name, path, size);
    if (p_ansi_warn && (std::strcmp(name, "sqlca") == 0 || std::strcmp(name, "sqlca.h") == 0))
        p_warning(-33036);
    return rc;
}
