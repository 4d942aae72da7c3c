# pyodbc through the driver manager against the stand-in: statements without a result
# report their rows (cursor.rowcount), and a query's description reports each column's
# name, type code, size, precision, scale and nullability.
#
#   python3 manager_describe.py DSN TABLE
import sys

import pyodbc

dsn, table = sys.argv[1], sys.argv[2]
conn = pyodbc.connect("DSN=" + dsn + ";UID=odbcuser;PWD=" + sys.argv[3], autocommit=True)
cur = conn.cursor()
problems = []


def check(what, got, want):
    if got != want:
        problems.append("%s: %r, not %r" % (what, got, want))


cur.execute("CREATE TABLE %s (c_char CHAR(10), c_varchar VARCHAR(20) NOT NULL, c_smallint SMALLINT,"
            " c_integer INTEGER, c_int8 INT8, c_smallfloat SMALLFLOAT, c_float FLOAT,"
            " c_decimal DECIMAL(8,2), c_money MONEY(10,2), c_date DATE,"
            " c_datetime DATETIME YEAR_TO_SECOND, c_interval INTERVAL DAY_TO_SECOND)" % table)
check("CREATE TABLE rowcount", cur.rowcount, 0)
for i in range(3):
    cur.execute("INSERT INTO %s (c_char, c_varchar, c_integer) VALUES ('r%d', 'v', %d)" % (table, i, i))
    check("INSERT rowcount", cur.rowcount, 1)
cur.execute("UPDATE %s SET c_smallint = 7" % table)
check("UPDATE rowcount", cur.rowcount, 3)
cur.execute("DELETE FROM %s WHERE c_integer = 1" % table)
check("DELETE rowcount", cur.rowcount, 1)
cur.execute("DELETE FROM %s WHERE c_integer = 99" % table)
check("DELETE of no row rowcount", cur.rowcount, 0)

cur.execute("SELECT * FROM %s" % table)
check("SELECT rowcount", cur.rowcount, -1)
# (name, type code, display size, internal size, precision, scale, nullable) as pyodbc gives
# them: the size from SQLDescribeCol's column size, precision the same, scale its digits.
want = [
    ("c_char", str, 10, 10, 0, True),
    ("c_varchar", str, 20, 20, 0, False),
    ("c_smallint", int, 5, 5, 0, True),
    ("c_integer", int, 10, 10, 0, True),
    ("c_int8", int, 20, 20, 0, True),
    ("c_smallfloat", float, 7, 7, 0, True),
    ("c_float", float, 15, 15, 0, True),
    ("c_decimal", __import__("decimal").Decimal, 8, 8, 2, True),
    ("c_money", __import__("decimal").Decimal, 10, 10, 2, True),
    ("c_date", __import__("datetime").date, 10, 10, 0, True),
    ("c_datetime", __import__("datetime").datetime, 19, 19, 0, True),
    # DAY(2) TO SECOND shows as "dd hh:mm:ss": its column size is twice that plus 2; pyodbc
    # knows no interval type and takes the column as bytes.
    ("c_interval", bytearray, 2 * 11 + 2, 2 * 11 + 2, 0, True),
]
got = [(d[0], d[1], d[3], d[4], d[5], d[6]) for d in cur.description]
for g, w in zip(got, want):
    check("description of " + w[0], g, w)
check("columns", len(got), len(want))
cur.close()
conn.close()
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("described")
