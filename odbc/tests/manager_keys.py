# pyodbc through the driver manager against the stand-in: statistics(), primaryKeys(),
# foreignKeys() both ways, rowIdColumns() and rowVerColumns() over a parent with a
# three-column primary key, a child with a cascading foreign key and two indexes, and a
# fragmented table; getTypeInfo(); then the ROWID reported selects and updates its one row.
#
#   python3 manager_keys.py DSN SUFFIX PASSWORD
import sys

import pyodbc

dsn, suffix = sys.argv[1], sys.argv[2]
conn = pyodbc.connect("DSN=" + dsn + ";UID=odbcuser;PWD=" + sys.argv[3], autocommit=True)
cur = conn.cursor()
parent, child, frag = "kp" + suffix, "kc" + suffix, "kf" + suffix
for text in (
        "CREATE TABLE %s (a INTEGER, b CHAR(10), c INTEGER, note VARCHAR(20), PRIMARY KEY (a, b, c))" % parent,
        "CREATE TABLE %s (id INTEGER, pa INTEGER, pb CHAR(10), pc INTEGER, note VARCHAR(20), "
        "FOREIGN KEY (pa, pb, pc) REFERENCES %s ON DELETE CASCADE)" % (child, parent),
        "CREATE UNIQUE INDEX %s_two ON %s (id, pa)" % (child, child),
        "CREATE INDEX %s_dup ON %s (note DESC)" % (child, child),
        "CREATE TABLE %s (k INTEGER, name CHAR(10), PRIMARY KEY (k, name)) FRAGMENT BY ROUND ROBIN IN d1, d2" % frag,
        "INSERT INTO %s VALUES (1, 'x', 1, 'p1')" % parent,
        "INSERT INTO %s VALUES (2, 'y', 2, 'p2')" % parent,
        "INSERT INTO %s VALUES (1, 1, 'x', 1, 'a')" % child,
        "INSERT INTO %s VALUES (2, 1, 'x', 1, 'b')" % child,
        "INSERT INTO %s VALUES (3, 2, 'y', 2, 'b')" % child):
    cur.execute(text)


def fail(what, got, expected):
    print("FAIL %s:\n  got      %r\n  expected %r" % (what, got, expected))
    sys.exit(1)


def check(what, got, expected):
    if got != expected:
        fail(what, got, expected)


db, me = "odbcdb", "odbcuser"
def tabid(name):
    return cur.execute("SELECT tabid FROM velmorta.systables WHERE tabname = '%s'" % name).fetchone()[0]


child_id = tabid(child)
fk_index = "%d_1" % child_id

# statistics: the statistics row first, then the unique index, then the duplicates.
stat = (db, me, child, None, None, None, 0, None, None, None, 3, 1, None)
two = [(db, me, child, 0, None, child + "_two", 3, 1, "id", "A", 3, 1, None),
       (db, me, child, 0, None, child + "_two", 3, 2, "pa", "A", 3, 1, None)]
fk = [(db, me, child, 1, None, fk_index, 3, n, col, "A", 2, 1, None) for n, col in ((1, "pa"), (2, "pb"), (3, "pc"))]
dup = [(db, me, child, 1, None, child + "_dup", 3, 1, "note", "D", 2, 1, None)]
check("statistics(child)", [tuple(r) for r in cur.statistics(child)], [stat] + two + fk + dup)
check("statistics(child, unique=True)", [tuple(r) for r in cur.statistics(child, unique=True)], [stat] + two)

pk_name = "u%d_1" % tabid(parent)
check("primaryKeys(parent)", [tuple(r) for r in cur.primaryKeys(parent)],
      [(db, me, parent, col, n, pk_name) for n, col in ((1, "a"), (2, "b"), (3, "c"))])
check("primaryKeys(child)", [tuple(r) for r in cur.primaryKeys(child)], [])

refs = [(db, me, parent, pc, db, me, child, fc, n, 1, 0, "r%d_1" % child_id, pk_name)
        for n, pc, fc in ((1, "a", "pa"), (2, "b", "pb"), (3, "c", "pc"))]
check("foreignKeys(table=parent)", [tuple(r) for r in cur.foreignKeys(table=parent)], refs)
check("foreignKeys(foreignTable=child)", [tuple(r) for r in cur.foreignKeys(foreignTable=child)], refs)

check("rowIdColumns(child)", [tuple(r) for r in cur.rowIdColumns(child)],
      [(1, "ROWID", 4, "INTEGER", 10, 4, 0, 2)])
check("rowVerColumns(child)", [tuple(r) for r in cur.rowVerColumns(child)], [])
check("rowIdColumns(frag)", [tuple(r) for r in cur.rowIdColumns(frag)],
      [(2, "k", 4, "INTEGER", 10, 4, 0, 1), (2, "name", 1, "CHAR", 10, 10, None, 1)])

types = cur.getTypeInfo().fetchall()
check("getTypeInfo() rows", len(types), 42)
check("getTypeInfo() first and last", (types[0].type_name, types[0].data_type, types[-1].type_name,
                                       types[-1].data_type),
      ("MULTISET", -109, "INTERVAL MINUTE(%d) TO FRACTION(%d)", 113))
check("getTypeInfo(SQL_INTEGER)", [(r.type_name, r.data_type) for r in cur.getTypeInfo(pyodbc.SQL_INTEGER)],
      [("INTEGER", 4), ("SERIAL", 4)])

# The ROWID reported is the row's own.  Text parameters go as narrow text.
conn.setencoding(encoding="utf-8")
rowid = cur.execute("select rowid from %s where id = 3" % child).fetchone()[0]
check("update by rowid", cur.execute("update %s set note = ? where rowid = ?" % child, "changed", rowid).rowcount, 1)
check("the row changed", [tuple(r) for r in cur.execute("select id, note from %s order by id" % child)],
      [(1, "a"), (2, "b"), (3, "changed")])
print("key rows")
