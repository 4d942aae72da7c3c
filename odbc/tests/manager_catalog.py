# pyodbc through the driver manager against the stand-in: cursor.tables() with no
# arguments, with schema "%" (one row per owner) and with the types TABLE and VIEW, and
# cursor.columns() of a table and of its synonym give the objects, owners, type names,
# sizes, nullability and defaults of the CREATE statements the script ran first.
#
#   python3 manager_catalog.py DSN SUFFIX PASSWORD
import sys

import pyodbc

dsn, suffix = sys.argv[1], sys.argv[2]
conn = pyodbc.connect("DSN=" + dsn + ";UID=odbcuser;PWD=" + sys.argv[3], autocommit=True)
cur = conn.cursor()
t, v, s, p = "pt" + suffix, "pv" + suffix, "ps" + suffix, "pp" + suffix
cur.execute("CREATE TABLE %s (k INTEGER NOT NULL, d DECIMAL(8,2), s VARCHAR(20) DEFAULT 'abc',"
            " b CHAR(4) DEFAULT ' ', dt DATETIME YEAR_TO_SECOND)" % t)
cur.execute("CREATE VIEW %s AS SELECT k, s FROM %s" % (v, t))
cur.execute("CREATE SYNONYM %s FOR %s" % (s, t))
cur.execute("CREATE PUBLIC SYNONYM %s FOR %s" % (p, t))
mine = {t, v, s, p}


def fail(what, got, expected):
    print("FAIL %s:\n  got      %r\n  expected %r" % (what, got, expected))
    sys.exit(1)


def check(what, got, expected):
    if got != expected:
        fail(what, got, expected)


def listed(rows):
    return [tuple(r) for r in rows if r.table_name in mine]


db = "odbcdb"
check("tables()", listed(cur.tables()),
      [(db, "odbcuser", p, "SYNONYM", None), (db, "odbcuser", t, "TABLE", None), (db, "odbcuser", v, "VIEW", None)])
system = [tuple(r) for r in cur.tables() if r.table_type == "SYSTEM TABLE"]
check("system tables", system, [(db, "velmorta", n, "SYSTEM TABLE", None)
                                for n in ("syscolauth", "syscolumns", "sysconstraints", "sysdefaults",
                                          "sysfragments", "sysindexes", "sysprocbody", "sysprocedures",
                                          "sysreferences", "syssyntable", "systabauth", "systables")])
check("tables(schema='%')", [tuple(r) for r in cur.tables(schema="%")],
      [(db, "odbcuser", None, None, None), (db, "velmorta", None, None, None)])
check("tables(tableType='TABLE,VIEW')", listed(cur.tables(tableType="TABLE,VIEW")),
      [(db, "odbcuser", t, "TABLE", None), (db, "odbcuser", v, "VIEW", None)])
check("tables(table=t)", [tuple(r) for r in cur.tables(table=t)], [(db, "odbcuser", t, "TABLE", None)])

expected_columns = [
    # name, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NULLABLE, COLUMN_DEF, IS_NULLABLE
    ("k", 4, "INTEGER", 10, 4, 0, 0, None, "NO"),
    ("d", 3, "DECIMAL", 8, 10, 2, 1, None, "YES"),
    ("s", 12, "VARCHAR", 20, 20, None, 1, "'abc'", "YES"),
    ("b", 1, "CHAR", 4, 4, None, 1, None, "YES"),
    ("dt", 93, "DATETIME YEAR TO SECOND", 19, 16, None, 1, None, "YES"),
]
for name in (t, s):
    rows = cur.columns(table=name).fetchall()
    check("columns(table=%s) names" % name, [(r.table_cat, r.table_schem, r.table_name) for r in rows],
          [(db, "odbcuser", name)] * len(expected_columns))
    check("columns(table=%s)" % name,
          [(r.column_name, r.data_type, r.type_name, r.column_size, r.buffer_length, r.decimal_digits, r.nullable,
            r.column_def, r.is_nullable) for r in rows], expected_columns)
    check("columns(table=%s) positions" % name, [r.ordinal_position for r in rows], [1, 2, 3, 4, 5])
check("columns(table=t, column='d%')", [r.column_name for r in cur.columns(table=t, column="d%")], ["d", "dt"])

# The cursor serves an ordinary query afterwards.
cur.execute("SELECT k, s FROM %s" % t)
check("query after the catalog", [d[0] for d in cur.description], ["k", "s"])
print("catalog rows")
