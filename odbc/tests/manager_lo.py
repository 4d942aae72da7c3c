# pyodbc through the driver manager against the stand-in with automatic large objects
# (connection attribute 2262 before the connect): 1 MiB of bytes into a BLOB and a 1 MiB str
# into a CLOB, the str given late (SQLPutData, pyodbc's way for long text) and the bytes
# from a bound buffer; then both from bound buffers by fast_executemany (whose str is wide
# text: on the wide driver, from a connection with pyodbc's default wide encoding); then short,
# empty and NULL values; every row read back equal.
#
#   python3 manager_lo.py DSN TABLE PASSWORD WIDE|NARROW
import sys

import pyodbc

# The shared check beside this script, its compiled form not written into the source tree.
sys.dont_write_bytecode = True
from rows_read_back import check_read_back  # noqa: E402

dsn, table, kind = sys.argv[1], sys.argv[2], sys.argv[4]
text = "DSN=" + dsn + ";UID=odbcuser;PWD=" + sys.argv[3]
conn = pyodbc.connect(text, autocommit=True, attrs_before={2262: 1})
conn.setencoding(encoding="utf-8")
conn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
cur = conn.cursor()
cur.execute("CREATE TABLE %s (k INTEGER, b SMARTBLOB, c CLOB)" % table)

mib = 1 << 20
unit = "abc ñandú 日本 "
big_text = (unit * (mib // len(unit.encode("utf-8")) + 1)).encode("utf-8")[:mib].decode("utf-8", "ignore")
big_bytes = bytes((i * 7 + i // 256) & 0xFF for i in range(mib))
rows = [
    (1, big_bytes, big_text),
    (2, big_bytes[::-1], big_text[::-1] if kind == "WIDE" else None),
    (3, b"\x00\x01\x00", "short"),
    (4, b"", ""),
    (5, None, None),
]
cur.execute("INSERT INTO %s VALUES (?, ?, ?)" % table, rows[0])
# fast_executemany binds its values in arrays of buffers; its str goes as wide text, which the
# wide driver takes from a connection that encodes it as such.
wide = conn
if kind == "WIDE":
    wide = pyodbc.connect(text, autocommit=True, attrs_before={2262: 1})
fast = wide.cursor()
fast.fast_executemany = True
fast.executemany("INSERT INTO %s VALUES (?, ?, ?)" % table, [rows[1]])
for row in rows[2:]:
    cur.execute("INSERT INTO %s VALUES (?, ?, ?)" % table, row)

got = [tuple(r) for r in cur.execute("SELECT k, b, c FROM %s ORDER BY k" % table).fetchall()]
check_read_back(rows, got)
