// Statement records of the schema statements that define types and type-like objects, as
// the grammar builds them (the bodies of their p_stmt).  Every record comes zero-filled from
// the current pool level, like the shared records of parse_tree.h.
#ifndef TARNC_PARSE_SCHEMA_H
#define TARNC_PARSE_SCHEMA_H

#include "parse_tree.h"
#include "tarnc.h"

#include <cstdint>

// Operations of the definition statements.
constexpr int16_t P_DEF_CREATE = 1;
constexpr int16_t P_DEF_DROP = 3;
constexpr int16_t P_DEF_ALTER = 5;

// CREATE and DROP DOMAIN.
struct p_domain_stmt {
    p_pos *pos;
    int16_t operation;
    void *name;              // the domain (a table reference)
    p_coldef *definition;    // the type; null for DROP
};

// A record of the type at the current token's position; 0, or -1 without memory.
template <typename T> int p_new_schema_record(T **out)
{
    T *r = static_cast<T *>(p_pool_alloc(static_cast<int>(sizeof(T))));
    if (r == nullptr || (r->pos = p_pos_new(nullptr)) == nullptr)
        return -1;
    *out = r;
    return 0;
}

#endif
