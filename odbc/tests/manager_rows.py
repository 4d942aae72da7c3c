# The values of column a of a table, in order, one a line, read through the driver manager by
# pyodbc on a connection of its own (the data source keeps its user and password).
#
#   python3 manager_rows.py DSN TABLE
import sys

import pyodbc

conn = pyodbc.connect("DSN=" + sys.argv[1], autocommit=True)
for (a,) in conn.cursor().execute("SELECT a FROM %s ORDER BY a" % sys.argv[2]).fetchall():
    print(a)
conn.close()
