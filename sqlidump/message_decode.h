// What the message decoder's files share: the fields of the notation every message's
// layout is written in (a short or long with the line printed for it, left out under -min
// when the line is marked so), and the message tables, each of which answers whether it
// knows the code.
#ifndef SQLIDUMP_MESSAGE_DECODE_H
#define SQLIDUMP_MESSAGE_DECODE_H

#include "sqlidump/sqlidump.h"

namespace sqlidump {

// Whether a line goes out: always, or unless -min.
enum class shown { always, unless_min };

inline bool prints(const dump_state &st, shown s) { return s == shown::always || !st.opt.min; }

// A short or a long read and, when it prints, written with fmt; false when the field could
// not be read (the run's stop says why).
bool field_short(dump_state &st, field_pos &fp, const char *fmt, shown s, int16_t *v = nullptr);
bool field_long(dump_state &st, field_pos &fp, const char *fmt, shown s, int32_t *v = nullptr);
// n bytes stepped over, and the pad byte after an odd n.
bool skip_field(dump_state &st, field_pos &fp, uint64_t n);
// A text field: its short length, the bytes and the pad; *text (when given) receives them.
bool text_field(dump_state &st, field_pos &fp, const char *label, shown s, std::string *text = nullptr);

// The bytes at the position in the current packet (for texts shown from it).
inline const char *packet_here(const dump_state &st, const field_pos &fp)
{
    return st.packet != nullptr && fp.at <= st.packet_len ? reinterpret_cast<const char *>(st.packet + fp.at) : "";
}

// For a code that travels both ways, whether this message is the reply (its request came
// before); the request and the reply have layouts of their own.
inline bool reply_form(dump_state &st, int code)
{
    bool &pending = st.reply_pending[code];
    pending = !pending;
    return !pending;
}

// The server's statement id for the current connection entry (SQ_ID, SQ_DESCRIBE).
void server_stmt_id(dump_state &st, int16_t id, bool detach_older);

// The message tables: false when the code is not theirs.
bool decode_stmt_message(dump_state &st, field_pos &fp, int code);
bool decode_result_message(dump_state &st, field_pos &fp, int code);
bool decode_session_message(dump_state &st, field_pos &fp, int code);
bool decode_remote_message(dump_state &st, field_pos &fp, int code);
bool decode_lo_message(dump_state &st, field_pos &fp, int code);
// SQ_EOT ends a client file's data: the next SQ_FILE_READ carries a total again, and a
// write whose data was seen is complete.
void end_of_transfer(dump_state &st);

} // namespace sqlidump

#endif
