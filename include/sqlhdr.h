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

/* The preprocessor's temporaries in declarations are set and never read. */
#if defined(__GNUC__)
#define VLM_SETONLY __attribute__((unused))
#else
#define VLM_SETONLY
#endif

#endif
