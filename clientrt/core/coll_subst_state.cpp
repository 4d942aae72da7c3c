// The built flag lives with the binding's layer so that binding the locale again can clear it
// without reaching into the value types above.
#include "core/coll_subst_state.h"

std::atomic<bool> wm_trie_built{false};
