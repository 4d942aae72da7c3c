/* The statement grammar's declarations: what its actions see, its value type and its start.
   Each section of the grammar that follows holds its own declarations, a line "%%", and its
   rules; tarnc/CMakeLists.txt lists the sections in order. */
%code requires {
#include "parse_tree.h"
#include "tarnc.h"

#include <cstdint>
}

%define api.prefix {p_sql_}
%define api.value.type {intptr_t}
%start allstate
%%
