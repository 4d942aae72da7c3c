// Pass one: the source and its include files read unit by unit into the intermediate file,
// with directives carried out and macros expanded in active units; and the -P text written
// from that file.
#include "tarnc.h"

#include "char_source.h"
#include "oslib/crt_vector.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The name sits behind three zero bytes because every record starts with a three-character prefix,
// and pass two takes a file name from the text after it. A name too long for one record is cut at
// P_REC_DATA_MAX.
int write_file_name(const char *name, FILE *out)
{
    std::vector<char> data(3 + std::strlen(name), '\0');
    std::memcpy(data.data() + 3, name, data.size() - 3);
    const size_t n = data.size() < P_REC_DATA_MAX ? data.size() : P_REC_DATA_MAX;
    const p_rec_header h{R_FILE, 1, 0, static_cast<uint16_t>(n)};
    return p_rec_write(&h, data.data(), n, out);
}

// One record per line, each with its own number; the last marked.
int write_lines(const p_lines *unit, int kind, FILE *out)
{
    // The length grows by 3 because body starts with the three-character prefix that l->length
    // does not count.
    for (const p_line *l = unit->first; l != nullptr; l = l->next)
        if (p_rec_write_text(l->body, l->length + 3, kind, l->next == nullptr ? 1 : 0, l->lineno,
                             out) != 0)
            return 1;
    return 0;
}

// "/* ", the lines, " */", all with the number of the unit's first line.
int write_echo(const p_lines *unit, FILE *out)
{
    // The unit must hold at least one line: first is read without a test.
    const int no = unit->first->lineno;
    const zq_wchar open[] = {'/', '*', ' '};
    const zq_wchar close[] = {' ', '*', '/'};
    if (p_rec_write_text(open, 3, R_ECHO, 0, no, out) != 0)
        return 1;
    for (const p_line *l = unit->first; l != nullptr; l = l->next)
        if (p_rec_write_text(l->body, l->length + 3, R_ECHO, 0, no, out) != 0)
            return 1;
    // Only this record is marked last, so pass two reads the whole echo as one unit and closes its
    // comment here.
    return p_rec_write_text(close, 3, R_ECHO, 1, no, out);
}

// A C line marker "#line N ["name"]" (any leading part of the word line): the line counter
// becomes N - 1 and the name the current file.  True when the line is one.
bool line_marker(const p_line *l)
{
    const zq_wchar *s = l->text;
    const int n = l->length;
    int i = 0;
    if (n == 0 || s[0] != '#')
        return false;
    if (std::getenv("NOLNO") != nullptr)
        return false;
    ++i;
    static const char word[] = "line";
    // Matching stops at the first difference, so "# 12" and "#li 12" are markers too, while
    // "#define" fails below for want of a digit.
    for (int k = 0; k < 4 && i < n && s[i] == static_cast<zq_wchar>(word[k]); ++k)
        ++i;
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    long number = 0;
    const int digits_at = i;
    // The bound stops the sum before it can overflow: the value stays below 1000000, however many
    // digits follow.
    while (i < n && s[i] >= '0' && s[i] <= '9' && number < 100000)
        number = number * 10 + static_cast<long>(s[i++] - '0');
    // Zero is refused, so number - 1 below cannot become negative.
    if (i == digits_at || number <= 0)
        return false;
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    p_lineno = static_cast<uint16_t>(number - 1);
    if (i < n && s[i] == '"') {
        int k = 0;
        // The bound leaves room for the terminator. Without a closing quote the rest of the line
        // is taken; without an opening one the current file name stays.
        for (++i; i < n && s[i] != '"' && k + 1 < P_CURFILE_SIZE; ++i)
            p_curfile[k++] = static_cast<char>(s[i]);   // each character taken as one byte
        p_curfile[k] = '\0';
    }
    return true;
}

// The embedded statement's first word after its introducer.
int first_word(p_lines *unit)
{
    // Selecting the unit starts the tokens at its beginning. EXEC SQL takes two tokens and any
    // other introducer one, so the scanner ends just past the word returned.
    p_lines_select(unit);
    int t = p_gettoken();
    if (t == T_EXEC)
        p_gettoken();   // SQL
    return p_gettoken();
}

// Include files nest until files can no longer be opened; the process may open many more
// files than the stack holds levels of this reader, so the nesting ends here as it would there.
constexpr int include_depth_max = 200;
int g_depth = 0;

} // namespace

int p_pass1_file(const char *path, FILE *out, int active)
{
    // Tested before the file is opened and counted, so this return has nothing to undo.
    if (g_depth >= include_depth_max) {
        p_error_noloc(-33083, path);
        return 1;
    }
    FILE *in = p_open_reported(path, "r", -33042);
    if (in == nullptr)
        return 1;
    ++g_depth;
    // Pass two reads the predefined types itself unless the same environment variable is set; the
    // macro marks their header as already known.
    if (std::getenv("VLM_NOPREDEFTYPES") == nullptr && p_macro_defined("_VLMTYPES_H_") == nullptr)
        p_macro_new("_VLMTYPES_H_", nullptr, 0, 1);
    std::snprintf(p_curfile, sizeof p_curfile, "%s", path);
    p_lineno = 0;
    active = 1;
    p_lines unit{};
    int result = 0;
    if (p_lines_init(&unit) != 0 || write_file_name(p_curfile, out) != 0)
        result = 1;
    while (result == 0) {
        const int kind = p_read_unit(in, &unit);
        if (kind == U_EOF)
            break;
        if (kind == U_ERROR) {
            result = 1;
            break;
        }
        if (kind == U_CTEXT) {
            bool marker = false;
            // Markers are obeyed in inactive text too, so that file and line stay right when text
            // becomes active again. In active text the marker line is also copied like any other.
            for (const p_line *l = unit.first; l != nullptr && !marker; l = l->next)
                marker = line_marker(l);
            if (marker && write_file_name(p_curfile, out) != 0)
                result = 1;
            if (result == 0 && active) {
                p_macro_expand(&unit);
                result = write_lines(&unit, R_CTEXT, out);
            }
        } else {
            const int word = first_word(&unit);
            if (word == T_INCLUDE) {
                if (active) {
                    p_macro_expand(&unit);
                    // Expansion may have changed the lines, so the tokens are read again to leave
                    // the scanner just past the include word for p_include_stmt.
                    first_word(&unit);
                    std::vector<char> found(4096);
                    if (p_include_stmt(found.data(), found.size()) != 0 ||
                        write_echo(&unit, out) != 0) {
                        result = 1;
                    } else {
                        // The nested call overwrites both globals. The name is kept from
                        // p_curfile, not path, since a line marker may have changed it.
                        const uint16_t kept_line = p_lineno;
                        char kept_file[P_CURFILE_SIZE];
                        std::memcpy(kept_file, p_curfile, sizeof kept_file);
                        p_lineno = 0;
                        result = p_pass1_file(found.data(), out, active);
                        p_lineno = kept_line;
                        std::memcpy(p_curfile, kept_file, sizeof kept_file);
                        // Names the including file again for pass two: if a includes b, the
                        // records run name a, echo, name b, b's units, name a.
                        if (result == 0)
                            result = write_file_name(p_curfile, out);
                    }
                }
            } else if (word >= T_DEFINE && word <= T_UNDEF) {
                const int was_active = active;
                int now = active;
                if (p_directive(word, &now) != 0) {
                    p_cond_clear();
                    result = 1;
                } else {
                    // A condition that starts skipping (1 to 0) and the one that ends it (0 to 1)
                    // are both echoed; directives within the skipped part (0 to 0) leave no trace.
                    if (was_active || now)
                        result = write_echo(&unit, out);
                    active = now;
                }
            } else if (active) {
                p_macro_expand(&unit);
                result = write_lines(&unit, R_STMT, out);
            }
        }
        // Tokens and characters handed back belong to this unit and must not reach the next one.
        p_tokens_drop_handback();
        p_pushback_reset();
    }
    p_lines_release(&unit);
    std::fclose(in);
    --g_depth;
    return result;
}

void p_pass1_reset()
{
    p_macros_free();
    p_lines_release(&p_pending);
    p_in_declare = 0;
    p_struct_decl = 0;
    p_sqlcomment = 0;
    p_lineno = 0;
    p_units_reset();
    p_tokens_reset();
    p_pushback_reset();
}

int p_pass1()
{
    // Must come before the command line's macros are entered, because the reset frees all macros.
    p_pass1_reset();
    // The command line's definitions and undefinitions come first.
    for (const p_cmd_macro *m = p_cmd_macros; m != nullptr; m = m->next) {
        if (m->undefined)
            p_macro_new(m->name, nullptr, 0, 0);
        else
            p_macro_define_text(m->name, m->value, static_cast<int>(std::strlen(m->value)));
    }
    p_out_stream = p_open_reported(p_tmpname1, "wb", -33041);
    if (p_out_stream == nullptr)
        return 1;
    int rc = p_pass1_file(p_srcpath, p_out_stream, 1);
    // Flushing first brings out write errors still held in the buffer; errno is saved before
    // fclose can change it.
    const bool failed = std::fflush(p_out_stream) != 0 || std::ferror(p_out_stream);
    const int err = errno;
    std::fclose(p_out_stream);
    p_out_stream = nullptr;
    if (failed && rc == 0) {
        p_error_noloc(-33056, err);
        rc = 1;
    }
    // Checked once, after the outermost file: p_pass1_file itself does not test for open
    // conditions at the end of a file.
    if (p_cond_open()) {
        p_error(-33062);
        rc = 1;
    }
    return rc;
}

int p_records_to_text(const char *from, const char *to)
{
    p_in_stream = p_open_reported(from, "rb", -33042);
    if (p_in_stream == nullptr)
        return 1;
    p_out_stream = p_open_reported(to, "w", -33041);
    int rc = p_out_stream == nullptr ? 1 : 0;
    static char data[P_REC_DATA_MAX + 1];
    while (rc == 0) {
        p_rec_header h{};
        const int r = p_rec_read(&h, data, p_in_stream);
        if (r == 1)
            break;
        if (r < 0) {
            p_error_noloc(-33010);
            rc = 1;
            break;
        }
        if (h.kind == R_FILE)
            continue;
        // Drops the three-character prefix: a length of 10 writes 7 bytes, and 3 or less gives an
        // empty line. The opening and closing records of an echo are prefix only, so they come out
        // as empty lines.
        const size_t n = h.length >= 4 ? h.length - 3u : 0;
        if ((n > 0 && std::fwrite(data + 3, 1, n, p_out_stream) != n) ||
            std::fputc('\n', p_out_stream) == EOF) {
            p_error_noloc(-33056, errno);
            rc = 1;
        }
    }
    // fclose stands before the test of rc so that the stream is closed after an earlier error too;
    // its own failure is reported only if it is the first.
    if (p_out_stream != nullptr && std::fclose(p_out_stream) != 0 && rc == 0) {
        p_error_noloc(-33056, errno);
        rc = 1;
    }
    p_out_stream = nullptr;
    std::fclose(p_in_stream);
    p_in_stream = nullptr;
    return rc;
}

int p_write_ic() { return p_records_to_text(p_tmpname1, p_icname); }
