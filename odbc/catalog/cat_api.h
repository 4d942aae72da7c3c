// The catalog functions' entry points and SQLColumns' synonym lookup.
#pragma once

#include "catalog/cat_columns.h"
#include "stmt.h"

#include <cstdint>
#include <vector>

// The synonyms whose names match pattern (already folded and unquoted), read with two
// internal statements of the statement's connection from catalog's system catalog (NULL:
// the statement's catalog qualifier's): a local synonym gives its base table's id, one on
// another database or server (-1) the target's server, database, owner and name; the counts
// of each kind.  Any failure of the lookup gives the synonyms read so far, or none, and
// reaches the application as nothing (the internal statements take the diagnostics).
std::vector<cli_cat_synonym> cli_cat_synonyms(int32_t *remote, int32_t *local, const char *catalog,
                                              const char *pattern, cli_stmt *stmt);
