// The packed type data that the type-description routines return ("function
// tq_get_typedesc(int,int)" and "function tq_get_typedesc(lvarchar)"): for a type by its
// code and extended id in the server's form, or by its name; the two bytes FF FF (a first
// field of -1) for a type the server does not know.
#ifndef SERVER_SQL_TYPEDATA_H
#define SERVER_SQL_TYPEDATA_H

#include <cstdint>
#include <string>

#include "sql_colltype.h"

namespace vs {

std::string type_data_by_id(type_catalog &cat, int32_t code, int32_t xid);
std::string type_data_by_name(type_catalog &cat, const std::string &name);

} // namespace vs

#endif
