// The base64 variant of the connect exchange: binary data inside the text form of a connect
// request (the tag-109 section) and the session header in front of a text-form request.
// Alphabet "A-Z a-z 0-9 . _", most significant bit first, no padding.
#ifndef CLIENTRT_NET_B64V_H
#define CLIENTRT_NET_B64V_H

#include <cstdint>

// The number of characters n bytes encode to: n*4/3, plus one when n is not a multiple of 3.
constexpr int32_t b64v_encoded_len(int32_t n) { return n * 4 / 3 + (n % 3 != 0 ? 1 : 0); }
// The number of bytes n characters decode to (a single last character gives none).
constexpr int32_t b64v_decoded_len(int32_t n) { return n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1); }

// Encodes n bytes of source into b64v_encoded_len(n) characters at destination; writes no
// terminating NUL.  n of 0 or below writes nothing.
void b64v_encode(const unsigned char *source, char *destination, int32_t n);
// Decodes n characters of source into b64v_decoded_len(n) bytes at destination.  A character
// outside the alphabet counts as the value 0.  n of 0 or below writes nothing.
void b64v_decode(const char *source, unsigned char *destination, int32_t n);

#endif
