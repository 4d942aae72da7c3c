// The cast routine's conversion ("function velmorta.tq_cast_datum(clientbinval, int, int,
// int, int)"): a client binary value of one type as a value of another (sql_cast.cpp).
#ifndef SERVER_SQL_CAST_H
#define SERVER_SQL_CAST_H

#include <cstdint>
#include <string>

#include "sql_engine.h"

namespace vs {

enum class cast_result { ok, no_type, bad_value, no_cast, out_of_range };

// Converts in, of type from (a distinct type's code with its id as qualifier, a collection
// or row with its id), to type to, into *out; *why names what failed.
cast_result cast_value(type_catalog &cat, const std::string &in, int32_t from, int32_t from_qual, int32_t to,
                       int32_t to_qual, std::string *out, std::string *why);

} // namespace vs

#endif
