# pyodbc through the driver manager against the stand-in: str into CHAR and VARCHAR, date and
# datetime values, 1 MiB of text beyond ASCII into TEXT and 1 MiB of bytes into BYTE (both
# put by SQLPutData), inserted with parameters and read back equal; then the same with a
# NULL in every column.  With NARROW the text goes as UTF-8 (setencoding); without it the wide
# driver is given pyodbc's default (str as wide text).
#
#   python3 manager_blob.py DSN TABLE PASSWORD [NARROW|DEFAULT]
import datetime
import sys

import pyodbc

# The shared check beside this script, its compiled form not written into the source tree.
sys.dont_write_bytecode = True
from rows_read_back import check_read_back  # noqa: E402

dsn, table, mode = sys.argv[1], sys.argv[2], sys.argv[4] if len(sys.argv) > 4 else "NARROW"
conn = pyodbc.connect("DSN=" + dsn + ";UID=odbcuser;PWD=" + sys.argv[3], autocommit=True)
if mode == "NARROW":
    conn.setencoding(encoding="utf-8")
conn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
cur = conn.cursor()
cur.execute("CREATE TABLE %s (k INTEGER, c CHAR(10), v VARCHAR(30), d DATE, dt DATETIME YEAR_TO_SECOND,"
            " tx TEXT, b BYTE)" % table)

mib = 1 << 20
# 1 MiB of UTF-8: one-, two- and three-byte characters.
unit = "abc ñandú 日本 "
big_text = (unit * (mib // len(unit.encode("utf-8")) + 1)).encode("utf-8")[:mib].decode("utf-8", "ignore")
big_bytes = bytes((i * 7 + i // 256) & 0xFF for i in range(mib))
rows = [
    (1, "Zoë", "naïve café", datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29, 13, 14, 15), big_text,
     big_bytes),
    (2, None, None, None, None, None, None),
    (3, "x", "", datetime.date(1899, 12, 31), datetime.datetime(1, 1, 1, 0, 0, 0), "short text", b"\x00\x01"),
]
for row in rows:
    cur.execute("INSERT INTO %s VALUES (?, ?, ?, ?, ?, ?, ?)" % table, row)


def padded(s, width):
    return None if s is None else s + " " * (width - len(s.encode("utf-8")))


want = [(r[0], padded(r[1], 10)) + tuple(r[2:]) for r in rows]
got = [tuple(r) for r in cur.execute("SELECT k, c, v, d, dt, tx, b FROM %s ORDER BY k" % table).fetchall()]
check_read_back(want, got)
