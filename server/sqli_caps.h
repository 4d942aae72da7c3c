// The stand-in's own reading of a client's version: the text a client keeps of the version
// it is told (cut as the client cuts it) and the capability word that text gives, from the
// server's own table.  Kept apart from the client's copy, so that a misreading on one side
// is not written and read alike by both.
#ifndef SERVER_SQLI_CAPS_H
#define SERVER_SQLI_CAPS_H

#include <cstdint>
#include <string>

namespace vs {

// A version text as a client cuts it: when its first '.' is not within its first three
// characters, its first two characters go; then it ends at its second '.'.
std::string version_cut(const std::string &text);
// The capability word of a cut version text: the first row of the table the text reaches,
// compared byte by byte; 0 for a version no row serves.
uint32_t version_caps(const std::string &text);

} // namespace vs

#endif
