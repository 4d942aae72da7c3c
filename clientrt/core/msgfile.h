// Message files: the number-range table, the directory search, the index search and the
// texts, shared by the message exports and the message-text buffers.
#ifndef CLIENTRT_CORE_MSGFILE_H
#define CLIENTRT_CORE_MSGFILE_H

#include <cstddef>
#include <cstdint>

#include "core/msgfile_format.h"
#include "core/gentcb.h"

// Errors of the message-file reader.
enum msgfile_error : int32_t {
    MSG_ENOOPEN = -1227,   // the file cannot be opened (or no stream made on it)
    MSG_ENOTFOUND = -1228, // the number is not in the file
    MSG_EMAGIC = -1229,    // the file starts with neither magic
    MSG_ENOPATH = -1230,   // no path could be built for the file
    MSG_ESHORT = -1231,    // the index (or a text it points at) lies beyond the file
    MSG_ETOOSMALL = -1232, // the text did not fit the buffer (it is returned cut)
    MSG_ENOTCB = -406      // no thread block, or no memory for the message state
};

constexpr size_t MSG_PATH_SIZE = 260;       // paths built by the directory search
constexpr size_t MSG_OVERRIDE_SIZE = 264;   // the setmsgfile path with its terminator
constexpr size_t MSG_TEXT160_SIZE = 160;    // the mmsgtext buffer
constexpr int32_t MSG_CACHE_ENTRIES = 8;    // index entries read at a time
constexpr size_t MSG_CACHE_SIZE = MSG_CACHE_ENTRIES * MSGF_LONG_ENTRY;
// A message file up to this size is read whole when it is opened and the blocks of its
// index are then taken from that copy: a program that reads a hundred texts at start would
// otherwise make two system calls for every block of every search.
constexpr size_t MSG_IMAGE_SIZE = 16384;
constexpr int32_t MSG_UNKNOWN_NUMBER = 32766;
constexpr int32_t MSG_CANNOT_OPEN = 32765;
constexpr const char MSG_RETRY_LOCALE[] = "en_US.CP1252";
constexpr const char MSG_DEFAULT_BASE[] = "/usr/velmorta";
constexpr const char MSG_DEFAULT_FILE[] = "os.iem";

// The thread's message state beyond the general block's own fields; it lives in
// gentcb::msg_index (one flat allocation).
struct msg_state {
    bool base_read;                  // the base directory has been looked up
    bool base_too_long;
    char base[MSG_PATH_SIZE];        // VELMORTADIR without one trailing separator
    char path[MSG_OVERRIDE_SIZE];    // full path of the open file
    char search[MSG_PATH_SIZE];      // the last path of the directory search
    int32_t count;                   // entries of the open file
    bool long_entries;
    int32_t entry_size;              // 8 or 10
    int32_t file_size;
    int32_t cache_first;             // index of the first cached entry
    int32_t cache_count;             // entries cached in gentcb::msg_buf80
    bool mmsg_valid;                 // gentcb::msg_lastnum names the mmsgtext text
    int32_t image_size;              // bytes of the open file in image, 0 when not read whole
    unsigned char image[MSG_IMAGE_SIZE];
};

// The range table (generated from the message lists) and its search: the file that holds
// the absolute value of a number; MSG_DEFAULT_FILE with *rc -3 when no row covers it.
extern const msg_range msg_range_table[];
const char *msg_range_file(int32_t number, int32_t *rc);

// The general block's message state, made on first use (with the open-file name and the
// index cache); null when memory runs out.
msg_state *msg_state_of(gentcb *g);
// Closes the open message file and forgets its name and cached entries.
void msg_forget_file(gentcb *g, msg_state *st);

// The directory search for a file name: writes the first existing candidate path into out
// (MSG_PATH_SIZE bytes), or an empty text when none exists; 0, or MSG_ENOPATH when the base
// directory leaves no room for the name.  A non-null `locale` replaces CLIENT_LOCALE and
// suppresses the candidates of the language directory value.
int32_t msg_search(msg_state *st, const char *fname, const char *locale, char *out);

// Finds `number` (opening the file it belongs to when needed): its text length and offset.
// 0 or an error of msgfile_error.
int32_t msg_lookup(gentcb *g, msg_state *st, int32_t number, const char *locale,
                   uint16_t *length, uint32_t *offset);

// Reads the text of a message into buf (size bytes, no 16-bit clamp): the whole algorithm
// with the client-locale check, the retry in the default locale and the failure texts.
// 0, MSG_ETOOSMALL (the text is cut; *len gives its length), an error (buf then holds the
// failure text), -1 when the failure text itself is missing, or a locale error with its
// built-in text.  `locale` as for msg_search.
int32_t msg_read_tcb(alltcb *root, int32_t number, char *buf, int32_t size, int32_t *len,
                     const char *locale);

// The built-in English text of a client-locale failure code, or null.
const char *msg_locale_failure_text(int32_t code);

// Copies `tmpl` into out (size bytes, cut to size - 1 and terminated) with its first
// `placeholder` replaced by `value`; the text is never read as a printf format.
void msg_substitute(const char *tmpl, const char *placeholder, const char *value, char *out,
                    size_t size);

// Test hook: the language directory value is taken again on the next search.
void msg_language_forget();

#endif
