/* Everything that generated code and embedded-SQL programs include. */
#ifndef SQLHDR_H
#define SQLHDR_H

#include "sqlca.h"
#include "sqlcursor.h"
#include "decimal.h"
#include "sqliapi.h"
#include "vlmbytes.h"
#include "vlmdate.h"
#include "vlmenv.h"
#include "vlmlocale.h"
#include "vlmmsg.h"
#include "vlmpaths.h"

#endif
