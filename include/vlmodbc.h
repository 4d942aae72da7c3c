/* The ODBC drivers' own attribute identifiers, for SQLSetConnectAttr, SQLGetConnectAttr,
   SQLSetStmtAttr and SQLGetStmtAttr beside the standard ones.  Each that mirrors a
   connection-string keyword sets the same setting as the keyword does. */
#ifndef VLMODBC_H
#define VLMODBC_H

/* Connection: a nonzero value asks for cursor stability. */
#define SQL_VLM_ATTR_CURSOR_STABILITY 1040
/* Statement, read only: the row identifier and the serial value of the last insert. */
#define SQL_VLM_ATTR_LAST_ROWID 1048
#define SQL_VLM_ATTR_LAST_SERIAL 1049
/* Connection: identifiers of up to 128 characters (1) or 18 (0). */
#define SQL_VLM_ATTR_LONG_IDENTIFIERS 2251
/* Connection: trailing blanks of fetched VARCHAR values are kept (1). */
#define SQL_VLM_ATTR_KEEP_VARCHAR_BLANKS 2252
/* Connection and statement: SQL_C_CHAR or SQL_C_BINARY for user-defined types. */
#define SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE 2253
/* Connection: ENABLESCROLLABLECURSORS. */
#define SQL_VLM_ATTR_ENABLE_SCROLL_CURSORS 2254
/* Connection and statement: ENABLEINSERTCURSORS. */
#define SQL_VLM_ATTR_ENABLE_INSERT_CURSORS 2255
/* Connection: OPTIMIZEAUTOCOMMIT. */
#define SQL_VLM_ATTR_OPTIMIZE_AUTOCOMMIT 2256
/* Connection and statement: NEEDODBCTYPESONLY. */
#define SQL_VLM_ATTR_ODBC_TYPES_ONLY 2257
/* Connection and statement: FETCHBUFFERSIZE, 4096 to 32767 bytes. */
#define SQL_VLM_ATTR_FETCH_BUFFER_SIZE 2258
/* Connection: OPTOFC, before connecting only. */
#define SQL_VLM_ATTR_OPTOFC 2259
/* Statement: optimised messages. */
#define SQL_VLM_ATTR_OPTMSG 2260
/* Connection: REPORTKEYSETCURSORS. */
#define SQL_VLM_ATTR_REPORT_KEYSET_CURSORS 2261
/* Connection and statement: large objects as ordinary long values. */
#define SQL_VLM_ATTR_LO_AUTOMATIC 2262
/* Connection and statement: cursors freed when they are closed. */
#define SQL_VLM_ATTR_AUTOFREE 2263
/* Connection and statement: the prepare goes with the first execution. */
#define SQL_VLM_ATTR_DEFERRED_PREPARE 2265
/* Statement: exact character lengths of multibyte text. */
#define SQL_VLM_ATTR_VMB_CHAR_LEN_EXACT 2325
/* Statement, read only: rows a fetch buffer holds. */
#define SQL_VLM_ATTR_ROWS_PER_BUFFER 2326

/* SQLColAttribute fields of the drivers' own, from the server's description of a column:
   the column flags (16-bit: bit 0 nullable, further bits for distinct types), the extended
   type's id (32-bit), name and owner (texts), alignment (16-bit), and the source type of a
   distinct type (32-bit). */
#define SQL_VLM_DESC_FLAGS 1900
#define SQL_VLM_DESC_EXTENDED_TYPE_CODE 1901
#define SQL_VLM_DESC_EXTENDED_TYPE_NAME 1902
#define SQL_VLM_DESC_EXTENDED_TYPE_OWNER 1903
#define SQL_VLM_DESC_EXTENDED_TYPE_ALIGNMENT 1904
#define SQL_VLM_DESC_SOURCE_TYPE_CODE 1905

#endif
