# pyodbc and the driver manager against the stand-in: three routines created through pyodbc
# (a procedure with parameters and a returned value, one with LIKE parameters, a function
# with two returned types) are listed by cursor.procedures() and described by
# cursor.procedureColumns(); then SQLTablePrivilegesW and SQLColumnPrivilegesW, called
# through the manager, give back the grants that isql made (the script's caller).
#
#   python3 manager_procs.py DSN PASSWORD TABLE
import ctypes
import sys

import pyodbc

dsn, password, table = sys.argv[1], sys.argv[2], sys.argv[3]
conn = pyodbc.connect("DSN=" + dsn + ";UID=odbcuser;PWD=" + password, autocommit=True)
cur = conn.cursor()


def fail(what, got, expected):
    print("FAIL %s:\n  got      %r\n  expected %r" % (what, got, expected))
    sys.exit(1)


def check(what, got, expected):
    if got != expected:
        fail(what, got, expected)


cur.execute("CREATE PROCEDURE upd_price(p_id INT, OUT p_price DECIMAL(10,2) DEFAULT 0) RETURNING INT;\n"
            "  RETURN 1;\nEND PROCEDURE;")
cur.execute("CREATE PROCEDURE upd_item(i LIKE %s.id, n LIKE %s.name)\n  DEFINE v INT;\nEND PROCEDURE;"
            % (table, table))
cur.execute("CREATE FUNCTION upd_totals(q INT) RETURNING INT, DECIMAL(8,2); RETURN 1, 2; END FUNCTION;")
try:
    db = "odbcdb"
    # The same column names under both behaviours.
    listed = cur.procedures(procedure="upd%")
    check("procedures() column names", [d[0] for d in listed.description],
          ["procedure_qualifier", "procedure_owner", "procedure_name", "num_input_params", "num_output_params",
           "num_result_sets", "remarks", "procedure_type"])
    check("procedures(procedure='upd%')", [tuple(r) for r in listed],
          [(db, "odbcuser", n, None, None, None, None, 1) for n in ("upd_item", "upd_price", "upd_totals")])
    # name, COLUMN_TYPE, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX,
    # NULLABLE, SQL_DATA_TYPE, CHAR_OCTET_LENGTH, ORDINAL_POSITION, IS_NULLABLE
    expected = {
        "upd_price": [("p_id", 1, 4, "INTEGER", 10, 4, 0, 10, 2, 4, None, 1, ""),
                      ("p_price", 4, 3, "DECIMAL", 10, 12, 2, 10, 2, 3, None, 2, ""),
                      ("", 3, 4, "INTEGER", 10, 4, 0, 10, 2, 4, None, 1, "")],
        "upd_item": [("i", 1, 4, "INTEGER", 10, 4, 0, 10, 2, 4, None, 1, ""),
                     ("n", 1, 1, "CHAR", 20, 20, None, None, 2, 1, 20, 2, "")],
        "upd_totals": [("q", 1, 4, "INTEGER", 10, 4, 0, 10, 2, 4, None, 1, ""),
                       ("", 3, 4, "INTEGER", 10, 4, 0, 10, 2, 4, None, 1, ""),
                       ("", 3, 3, "DECIMAL", 8, 10, 2, 10, 2, 3, None, 2, "")],
    }
    for proc, rows in expected.items():
        got = cur.procedureColumns(procedure=proc).fetchall()
        check("procedureColumns(procedure=%s) names" % proc,
              [(r.procedure_cat, r.procedure_schem, r.procedure_name) for r in got], [(db, "odbcuser", proc)] * len(rows))
        check("procedureColumns(procedure=%s)" % proc,
              [(r.column_name, r.column_type, r.data_type, r.type_name, r.column_size, r.buffer_length,
                r.decimal_digits, r.num_prec_radix, r.nullable, r.sql_data_type, r.char_octet_length,
                r.ordinal_position, r.is_nullable) for r in got], rows)
        check("procedureColumns(procedure=%s) empty columns" % proc,
              [(r.remarks, r.column_def, r.sql_datetime_sub) for r in got], [(None, None, None)] * len(rows))
    # A pattern walks the procedures in order, each with its parameter rows.
    check("procedureColumns(procedure='upd%')",
          [(r.procedure_name, r.column_name) for r in cur.procedureColumns(procedure="upd%")],
          [("upd_item", "i"), ("upd_item", "n"), ("upd_price", "p_id"), ("upd_price", "p_price"), ("upd_price", ""),
           ("upd_totals", "q"), ("upd_totals", ""), ("upd_totals", "")])
    check("autocommit after the routine texts", conn.autocommit, True)
finally:
    for drop in ("DROP PROCEDURE upd_price", "DROP PROCEDURE upd_item", "DROP FUNCTION upd_totals"):
        cur.execute(drop)

# The privileges through the manager's W entry points.
odbc = ctypes.CDLL("libodbc.so.2")
SQLHANDLE = ctypes.c_void_p
SQLLEN = ctypes.c_ssize_t
for name, args in (("SQLAllocHandle", [ctypes.c_short, SQLHANDLE, ctypes.POINTER(SQLHANDLE)]),
                   ("SQLSetEnvAttr", [SQLHANDLE, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]),
                   ("SQLDriverConnectW", [SQLHANDLE, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_short,
                                          ctypes.c_void_p, ctypes.c_short, ctypes.c_void_p, ctypes.c_ushort]),
                   ("SQLTablePrivilegesW", [SQLHANDLE] + [ctypes.c_char_p, ctypes.c_short] * 3),
                   ("SQLColumnPrivilegesW", [SQLHANDLE] + [ctypes.c_char_p, ctypes.c_short] * 4),
                   ("SQLFetch", [SQLHANDLE]),
                   ("SQLGetData", [SQLHANDLE, ctypes.c_ushort, ctypes.c_short, ctypes.c_void_p, SQLLEN,
                                   ctypes.POINTER(SQLLEN)]),
                   ("SQLFreeHandle", [ctypes.c_short, SQLHANDLE]),
                   ("SQLFreeStmt", [SQLHANDLE, ctypes.c_ushort]),
                   ("SQLDisconnect", [SQLHANDLE])):
    getattr(odbc, name).argtypes = args
    getattr(odbc, name).restype = ctypes.c_short


def wide(s):
    return None if s is None else (s + "\0").encode("utf-16-le")


env, dbc, stmt = SQLHANDLE(), SQLHANDLE(), SQLHANDLE()
assert odbc.SQLAllocHandle(1, None, ctypes.byref(env)) == 0
assert odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0) == 0
assert odbc.SQLAllocHandle(2, env, ctypes.byref(dbc)) == 0
rc = odbc.SQLDriverConnectW(dbc, None, wide("DSN=%s;UID=odbcuser;PWD=%s" % (dsn, password)), -3, None, 0, None, 0)
assert rc in (0, 1), rc
assert odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt)) == 0


def rows(columns):
    out = []
    while odbc.SQLFetch(stmt) in (0, 1):
        row = []
        for c in columns:
            buf = ctypes.create_string_buffer(300)
            ind = SQLLEN(0)
            assert odbc.SQLGetData(stmt, c, 1, buf, 300, ctypes.byref(ind)) in (0, 1)
            row.append(None if ind.value == -1 else buf.value.decode())
        out.append(tuple(row))
    odbc.SQLFreeStmt(stmt, 0)
    return sorted(out)


assert odbc.SQLTablePrivilegesW(stmt, None, 0, None, 0, wide(table), -3) == 0
check("SQLTablePrivilegesW", rows([3, 4, 5, 6, 7]),
      sorted([(table, "odbcuser", "public", "SELECT", "NO"), (table, "odbcuser", "clerk", "INSERT", "YES"),
              (table, "odbcuser", "clerk", "SELECT", "YES"), (table, "odbcuser", "audit", "UPDATE", "NO")]))
assert odbc.SQLColumnPrivilegesW(stmt, None, 0, None, 0, wide(table), -3, wide("name"), -3) == 0
check("SQLColumnPrivilegesW", rows([4, 6, 7, 8]),
      sorted([("name", "public", "SELECT", "NO"), ("name", "clerk", "INSERT", "YES"),
              ("name", "clerk", "SELECT", "YES"), ("name", "audit", "UPDATE", "NO")]))
assert odbc.SQLColumnPrivilegesW(stmt, None, 0, None, 0, wide(table), -3, wide("price"), -3) == 0
check("SQLColumnPrivilegesW price", rows([4, 6, 7, 8]),
      sorted([("price", "public", "SELECT", "NO"), ("price", "clerk", "INSERT", "YES"),
              ("price", "clerk", "SELECT", "YES"), ("price", "buyer", "UPDATE", "YES")]))
odbc.SQLFreeHandle(3, stmt)
odbc.SQLDisconnect(dbc)
odbc.SQLFreeHandle(2, dbc)
odbc.SQLFreeHandle(1, env)
print("procedure and privilege rows")
