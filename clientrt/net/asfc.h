// The connect request and reply codecs: the tagged fields that end every binary block, the
// text form of the request with its listener-side parse, the tag-101 block of the binary
// request and replies, the older reply, and the client's choice between the two request
// forms.  Used by the connect layer, the stand-in server and the asfwire tool.
//
// Every codec takes the caller's call block first and returns 0, or -1 with asfcode set:
// -25563 an option kind without text words, an item of another kind, no connection
// information; -408 malformed or short data; -406 out of memory or a buffer too small;
// -27003 a decoder without its output records; 7 a refusal read successfully (the records
// hold its details).  No codec writes a password into errstr.  A decoder leaves every
// record it allocated with its caller, also on failure; free them with the routines of
// asfc_records.h.
#ifndef CLIENTRT_NET_ASFC_H
#define CLIENTRT_NET_ASFC_H

#include <cstdint>

#include "net/asf.h"
#include "net/asfc_records.h"

constexpr int32_t ASFC_WRITE = 1;
constexpr int32_t ASFC_READ = 2;

// The request forms as reported to the session layer.
constexpr int32_t ASFC_FORM_TEXT = 256;
constexpr int32_t ASFC_FORM_BINARY = 512;

// Markers in front of a binary request or reply.
constexpr int32_t ASFC_MARK_ONE_STEP = 100;   // a request, or a reply that settles at once
constexpr int32_t ASFC_MARK_FIRST = 110;      // a first reply; a 111 reply follows
constexpr int32_t ASFC_MARK_FINAL = 111;      // the final reply: a word 0 accepted, 1 refused

constexpr int32_t ASFC_TAG_STATUS = 102;
constexpr int32_t ASFC_TAG_TEXTS = 103;
constexpr int32_t ASFC_TAG_OPTIONS = 104;
constexpr int32_t ASFC_TAG_OPAQUE = 105;
constexpr int32_t ASFC_TAG_ENV = 106;
constexpr int32_t ASFC_TAG_CLIENT = 107;
constexpr int32_t ASFC_TAG_CONNINFO = 108;
constexpr int32_t ASFC_TAG_BLOCK = 101;
constexpr int32_t ASFC_TAG_SECTION = 109;
constexpr int32_t ASFC_TAG_CLIENT2 = 116;
constexpr int32_t ASFC_TAG_END = 127;

// The request buffer's size, the option words' buffer, the listener's word table and the
// longest password the text form's "-p" word carries.
constexpr int32_t ASFC_REQUEST_MAX = 2056;
constexpr int32_t ASFC_OPTION_WORDS_MAX = 512;
constexpr int32_t ASFC_TEXT_WORDS_MAX = 50;
constexpr int32_t ASFC_TEXT_PASSWORD_MAX = 29;
// Peers below this association protocol version get the older reply.
constexpr int32_t ASFC_OLD_REPLY_BELOW = 60;

// The product stamp every request carries: 11 characters.
constexpr char ASFC_PRODUCT_STAMP[] = "velmkit-0.1";
static_assert(sizeof(ASFC_PRODUCT_STAMP) == 12);

constexpr int32_t ASFC_E_MALFORMED = -408;

// The tagged fields from *pos: direction 1 appends the item (tag 105, 104, 102 or 103), the
// environment list (106, when it has entries) and the client information (107 and 116, when
// given), without the end tag, within *capacity - *used bytes, and advances *pos and *used;
// direction 2 reads fields up to the end tag within the same bounds, leaves *pos on it and
// builds *item and *env (none when absent) and fills *info (required: else -27003).
int32_t asfc_tags_codec(asf_callctl *ctl, int32_t direction, unsigned char **pos, int32_t *used,
                        int32_t *capacity, asf_connitem **item, evlist **env, asf_clientinfo *info);

// The text form of the request.  Direction 1 writes the request line with its tag-109
// section into buf (buf->size: the capacity, at most 2056 counted; receives the length
// written with its NUL) from *ci, *item (kind 1), *env and info, and stores the request's
// association protocol version in *version.  Direction 2 parses a received request
// (buf->size counting its NUL) into a new *ci, and a new *item and *env unless the caller
// has them already, with *version the peer's version (0 without a binary section), *info
// and *df.
int32_t asfc_text_codec(asf_callctl *ctl, int32_t direction, rscbufctl *buf, int32_t *version,
                        asf_conninfo **ci, asf_connitem **item, evlist **env,
                        asf_clientinfo *info, asf_dataformat *df);

// The tag-101 block of the binary request and replies, without marker or end tag.
// Direction 1 writes it at buf->p within buf->size bytes (receives the length written) with
// *version as the block's version and *item the options or status; direction 2 reads it
// from buf->p for buf->size bytes into a new *ci, *item and *env, *version, *info and *df,
// and then leaves buf->size at the offset of the end tag that follows the block.
int32_t asfc_bin_codec(asf_callctl *ctl, int32_t direction, rscbufctl *buf, int32_t *version,
                       asf_conninfo **ci, asf_connitem **item, evlist **env,
                       asf_clientinfo *info, asf_dataformat *df);

// The older reply for a request of option_kind.  Direction 1 (server) writes the reply for
// the status item *status (kind 2, else -25569) into buf; direction 2 (client) reads it into
// a new *ci and *status, with *env none, *info at its decoder defaults and *df set, *version
// 0.  A read ends with asfcode 7 for SQ_EXIT and for a text list, and with -408 and oserr
// the SQL error for SQ_ERR.
int32_t asfc_old_reply_codec(asf_callctl *ctl, int32_t option_kind, int32_t direction,
                             rscbufctl *buf, int32_t *version, asf_conninfo **ci,
                             asf_connitem **status, evlist **env, asf_clientinfo *info,
                             asf_dataformat *df);

// 1 when the credential's user name or password holds a blank, or any environment name or
// value holds a blank or '=': such a request needs the binary form.  0 otherwise.
int32_t asfc_needs_binary(const asf_open_params *open);

// The form of the request of an open: 256 text, 512 binary, or -1 with asfcode -25563 (an
// options item neither kind 1 nor -1, no item, no connection information).  The text form
// needs an option record of kind 1 with a text encoding, the service "srvexec" or "srvvelm",
// a user name, a password of at most 29 characters, option words of at most 511 characters
// and asfc_needs_binary 0, and at most the 50 words a listener reads; nothing is ever cut to
// fit the text form.
int32_t asfc_request_form(asf_callctl *ctl, const asf_open_params *open);

// The whole request of an open into buf (capacity buf->size, at most 2056 counted; receives
// the length): the form the choice gives, and for the binary form the marker 100, the block
// and the end tag.  *form receives 256 or 512.
int32_t asfc_request_write(asf_callctl *ctl, const asf_open_params *open,
                           const asf_clientinfo *info, rscbufctl *buf, int32_t *form);
// A received request (after the session header): text when it starts with "sr", else the
// marker 100, the block and the end tag.  Outputs as for asfc_text_codec; *form 256 or 512.
int32_t asfc_request_read(asf_callctl *ctl, rscbufctl *buf, int32_t *version, asf_conninfo **ci,
                          asf_connitem **item, evlist **env, asf_clientinfo *info,
                          asf_dataformat *df, int32_t *form);

// A reply into buf (server side): the older reply when peer_version is below 60, else the
// marker (100, 110 or 111; 111 with the word refused 0 or 1), the block of version, *ci,
// *status and env, and the end tag.
int32_t asfc_reply_write(asf_callctl *ctl, int32_t marker, int32_t refused, int32_t peer_version,
                         int32_t option_kind, int32_t version, asf_conninfo *ci,
                         asf_connitem *status, evlist *env, const asf_clientinfo *info,
                         rscbufctl *buf);
// A received reply (client side): binary when it starts with 100, 110 or 111 (*marker says
// which), else the older reply for option_kind (*marker 0).  A 111 reply with the word 1, or
// a status of sub-kind 2 with an SQL error, ends with asfcode 7 and oserr the SQL error.
int32_t asfc_reply_read(asf_callctl *ctl, int32_t option_kind, rscbufctl *buf, int32_t *version,
                        asf_conninfo **ci, asf_connitem **status, evlist **env,
                        asf_clientinfo *info, asf_dataformat *df, int32_t *marker);

#endif
