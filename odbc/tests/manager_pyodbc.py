"""pyodbc through the driver manager: for each connection string given after the expected
identifier length, connect, ask the information answers an application asks first, set and
read autocommit, commit, roll back and close."""
import sys

import pyodbc

WIDE_VER, NARROW_VER = " 3.80.0000 2.70.TC1  ", " 3.34.0000 2.70.TC1  "


def check(name, got, want):
    if got != want:
        sys.exit(f"{name}: {got!r}, not {want!r}")


def run(text, table_len, narrow):
    cn = pyodbc.connect(text)
    check("SQL_DBMS_NAME", cn.getinfo(pyodbc.SQL_DBMS_NAME), "Velmorta")
    check("SQL_DRIVER_VER", cn.getinfo(pyodbc.SQL_DRIVER_VER), NARROW_VER if narrow else WIDE_VER)
    check("SQL_MAX_TABLE_NAME_LEN", cn.getinfo(pyodbc.SQL_MAX_TABLE_NAME_LEN), table_len)
    check("SQL_IDENTIFIER_QUOTE_CHAR", cn.getinfo(pyodbc.SQL_IDENTIFIER_QUOTE_CHAR), " ")
    version = cn.getinfo(pyodbc.SQL_DBMS_VER)
    if not version[:2].isdigit() or ".0000 " not in version:
        sys.exit(f"SQL_DBMS_VER: {version!r}")
    # pyodbc connects with autocommit off; on again, off again.
    check("autocommit after connect", cn.autocommit, False)
    cn.autocommit = True
    check("autocommit on", cn.autocommit, True)
    cn.autocommit = False
    check("autocommit off", cn.autocommit, False)
    cn.commit()
    cn.rollback()
    cn.close()
    print(f"connected ({version}) and closed")


table_len = int(sys.argv[1])
for arg in sys.argv[2:]:
    narrow = arg.startswith("narrow:")
    run(arg.split(":", 1)[1], table_len, narrow)
