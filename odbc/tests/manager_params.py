# pyodbc through the driver manager against the stand-in, with parameters: an INSERT of an
# int, a float, a Decimal and a bool and one of None; executemany of 10,000 rows one
# statement a row, as parameter arrays, and as parameter arrays through insert cursors,
# every row read back equal; UPDATE with parameters and its rowcount.  pyodbc reads DECIMAL
# values as SQL_C_WCHAR text, which only the wide driver serves: through the narrow one the
# DECIMAL column is read back by a comparison in the query (NARROW).
#
#   python3 manager_params.py DSN TABLE PASSWORD [NARROW]
import sys
from decimal import Decimal

import pyodbc

dsn, table, password = sys.argv[1], sys.argv[2], sys.argv[3]
narrow = len(sys.argv) > 4
problems = []


def connect(insert_cursors):
    return pyodbc.connect("DSN=%s;UID=odbcuser;PWD=%s;ENABLEINSERTCURSORS=%d" % (dsn, password, insert_cursors),
                          autocommit=True)


def read_back(cur, name, want):
    if narrow:
        cur.execute("SELECT i, f, b FROM %s ORDER BY i" % name)
        got = [tuple(r) for r in cur.fetchall()]
        expected = [(r[0], r[1], r[3]) for r in want]
        cur.execute("SELECT COUNT(*) FROM %s WHERE d = i + 0.25" % name)
        decimals = cur.fetchone()[0]
        if decimals != sum(1 for r in want if r[2] is not None):
            problems.append("%s: %d DECIMAL values as inserted" % (name, decimals))
    else:
        cur.execute("SELECT i, f, d, b FROM %s ORDER BY i" % name)
        got = [tuple(r) for r in cur.fetchall()]
        expected = want
    if len(got) != len(expected):
        problems.append("%s: %d rows, not %d" % (name, len(got), len(expected)))
    for w, g in zip(expected, got):
        if w != g:
            problems.append("%s: %r, not %r" % (name, g, w))
            break


conn = connect(0)
cur = conn.cursor()
cur.execute("CREATE TABLE %s (i INTEGER, f FLOAT, d DECIMAL(12,2), b SMALLINT)" % table)
cur.execute("INSERT INTO %s VALUES (?, ?, ?, ?)" % table, 1, 2.5, Decimal("1.25"), True)
cur.execute("INSERT INTO %s VALUES (?, ?, ?, ?)" % table, 2, None, None, None)
read_back(cur, table, [(1, 2.5, Decimal("1.25"), 1), (2, None, None, None)])
cur.execute("UPDATE %s SET f = ? WHERE i >= ?" % table, 7.5, 1)
if cur.rowcount != 2:
    problems.append("UPDATE rowcount %d, not 2" % cur.rowcount)
cur.execute("SELECT COUNT(*) FROM %s WHERE f = ?" % table, 7.5)
if cur.fetchone()[0] != 2:
    problems.append("the UPDATE's value is not in both rows")

rows = [(k, k * 1.5, Decimal(k) + Decimal("0.25"), k % 2) for k in range(10000)]
for label, insert_cursors, fast in (("one a row", 0, False), ("arrays", 0, True), ("insert cursors", 1, True)):
    c = connect(insert_cursors)
    k = c.cursor()
    name = "%s_%d_%d" % (table, insert_cursors, int(fast))
    k.execute("CREATE TABLE %s (i INTEGER, f FLOAT, d DECIMAL(12,2), b SMALLINT)" % name)
    k.fast_executemany = fast
    # Without parameter descriptions pyodbc sizes the arrays' DECIMAL by the first row: the
    # widest goes first.
    k.executemany("INSERT INTO %s VALUES (?, ?, ?, ?)" % name, rows[::-1])
    read_back(k, name, rows)
    c.close()

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("parameters")
