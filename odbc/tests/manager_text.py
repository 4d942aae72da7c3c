# pyodbc through the driver manager against the stand-in: character, LVARCHAR, date and
# datetime columns with NULLs and text beyond ASCII come back as str, date and datetime
# values equal to what was inserted, read as narrow text and then, with SQL_CHAR decoded as
# UTF-16, through SQL_C_WCHAR; an interval column comes back as its text through an output
# converter.
#
# Statements go out as UTF-16 text to the wide driver and as UTF-8 to the narrow one
# (NARROW), so that the driver manager converts none of them.
#
#   python3 manager_text.py DSN TABLE PASSWORD [NARROW]
import datetime
import sys

import pyodbc

dsn, table = sys.argv[1], sys.argv[2]
conn = pyodbc.connect("DSN=" + dsn + ";UID=odbcuser;PWD=" + sys.argv[3], autocommit=True)
if len(sys.argv) > 4:
    conn.setencoding(encoding="utf-8")
conn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
cur = conn.cursor()
cur.execute("CREATE TABLE %s (k INTEGER, c CHAR(10), v VARCHAR(30), n NCHAR(10), l LVARCHAR(100), d DATE,"
            " dt DATETIME YEAR_TO_FRACTION(3), iv INTERVAL DAY_TO_SECOND)" % table)
rows = [
    (1, "Zoë", "naïve café 日本 😁", "ñandú", "größer   ", datetime.date(2024, 2, 29),
     datetime.datetime(2024, 2, 29, 13, 14, 15, 678000), "12 03:04:05"),
    (2, None, None, None, None, None, None, None),
    (3, "plain", "", "x", "x", datetime.date(1899, 12, 31), datetime.datetime(1, 1, 1, 0, 0, 0), "-1 00:00:01"),
]


def literal(v):
    if v is None:
        return "NULL"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, datetime.datetime):
        return "'%04d-%02d-%02d %02d:%02d:%02d.%03d'" % (v.year, v.month, v.day, v.hour, v.minute, v.second,
                                                       v.microsecond // 1000)
    return "'%s'" % v


for row in rows:
    cur.execute("INSERT INTO %s VALUES (%s)" % (table, ", ".join(literal(v) for v in row)))


def padded(s, width):
    # CHAR and NCHAR keep their blanks to the column's width in bytes.
    return None if s is None else s + " " * (width - len(s.encode("utf-8")))


# LVARCHAR loses its trailing blanks.
want = [(r[0], padded(r[1], 10), r[2], padded(r[3], 10), None if r[4] is None else r[4].rstrip(" "), r[5], r[6], r[7])
        for r in rows]
# Intervals have no Python type: their bytes (the text as UTF-16) through a converter.
conn.add_output_converter(pyodbc.SQL_INTERVAL_DAY_TO_SECOND if hasattr(pyodbc, "SQL_INTERVAL_DAY_TO_SECOND") else 110,
                          lambda b: None if b is None else b.decode("utf-16-le"))
problems = []


def check(how):
    cur.execute("SELECT k, c, v, n, l, d, dt, iv FROM %s ORDER BY k" % table)
    got = [tuple(r) for r in cur.fetchall()]
    if len(got) != len(want):
        problems.append("%s: %d rows, not %d" % (how, len(got), len(want)))
    for want_row, got_row in zip(want, got):
        for col, (w, g) in enumerate(zip(want_row, got_row)):
            if type(w) is not type(g) or w != g:
                problems.append("%s: row %d column %d: %r, not %r" % (how, want_row[0], col, g, w))


check("narrow text")
conn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-16le", ctype=pyodbc.SQL_WCHAR)
check("wide text")
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("fetched")
