// Whether the process-wide collation substitution table of pattern matching is built for the
// client locale now bound.  The binding clears it; the matcher rebuilds on its next compile.
#ifndef CLIENTRT_CORE_COLL_SUBST_STATE_H
#define CLIENTRT_CORE_COLL_SUBST_STATE_H

#include <atomic>

extern std::atomic<bool> wm_trie_built;

#endif
