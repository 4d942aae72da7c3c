# pyodbc through the driver manager against the stand-in: fetchall() of a table of the
# numeric types and BOOLEAN with NULLs returns ints, floats, bools and Decimals equal to the
# values inserted, through either driver (pyodbc reads DECIMAL and MONEY values as SQL_C_WCHAR
# text, which the narrow driver serves for columns too).
#
#   python3 manager_fetch.py DSN TABLE PASSWORD
import sys
from decimal import Decimal

import pyodbc

dsn, table = sys.argv[1], sys.argv[2]
conn = pyodbc.connect("DSN=" + dsn + ";UID=odbcuser;PWD=" + sys.argv[3], autocommit=True)
cur = conn.cursor()
cur.execute("CREATE TABLE %s (k SERIAL, i INTEGER, s SMALLINT, b INT8, f FLOAT, r SMALLFLOAT,"
            " t BOOL, d DECIMAL(12,2), m MONEY)" % table)
rows = [
    (1, 7, -2, 9000000000, 2.5, 0.25, True, Decimal("12345.67"), Decimal("9.99")),
    (2, None, None, None, None, None, None, None, None),
    (3, -2147483647, 32767, -5, -1e100, 3.0, False, Decimal("-0.05"), Decimal("0.00")),
]


def literal(v):
    if v is None:
        return "NULL"
    if isinstance(v, bool):
        return "'t'" if v else "'f'"
    return str(v)


for row in rows:
    cur.execute("INSERT INTO %s VALUES (%s)" % (table, ", ".join(literal(v) for v in row)))
cur.execute("SELECT * FROM %s ORDER BY k" % table)
got = [tuple(r) for r in cur.fetchall()]
problems = []
if len(got) != len(rows):
    problems.append("%d rows, not %d" % (len(got), len(rows)))
for want_row, got_row in zip(rows, got):
    for col, (w, g) in enumerate(zip(want_row, got_row)):
        if type(w) is not type(g) or w != g:
            problems.append("row %d column %d: %r, not %r" % (want_row[0], col, g, w))
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("fetched")
