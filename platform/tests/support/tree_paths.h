// Paths in the build tree and the source tree of the build that made the test program.
// CMake gives such paths to a test program as macros that expand to these calls (see
// kit_add_tests), so that the program's compile lines, and its objects, are the same in
// every clone and the compiler cache serves them to any clone.
#pragma once

namespace kit_test {

// "<build tree>/<relative>" ("<build tree>" itself for ""); the text lasts as long as the
// program.
const char *in_build_tree(const char *relative);
// The same in the source tree.
const char *in_source_tree(const char *relative);

} // namespace kit_test
