"""A connect through the driver manager from a program built elsewhere: for each data
source named on the command line after the user and the password, the manager loads the
driver, the connect succeeds, SQLNativeSql shows the translated text of an escape clause,
and the disconnect ends it."""
import ctypes
import ctypes.util
import sys

SQL_HANDLE_ENV, SQL_HANDLE_DBC = 1, 2
SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3 = 200, 3
SQL_NTS = -3

odbc = ctypes.CDLL(ctypes.util.find_library("odbc") or "libodbc.so.2")
odbc.SQLSetEnvAttr.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
odbc.SQLAllocHandle.argtypes = [ctypes.c_short, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
odbc.SQLConnect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_short, ctypes.c_char_p,
                            ctypes.c_short, ctypes.c_char_p, ctypes.c_short]
odbc.SQLDisconnect.argtypes = [ctypes.c_void_p]
odbc.SQLGetDiagRec.argtypes = [ctypes.c_short, ctypes.c_void_p, ctypes.c_short, ctypes.c_char_p,
                               ctypes.POINTER(ctypes.c_int), ctypes.c_char_p, ctypes.c_short,
                               ctypes.POINTER(ctypes.c_short)]
odbc.SQLFreeHandle.argtypes = [ctypes.c_short, ctypes.c_void_p]
odbc.SQLNativeSql.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int,
                              ctypes.POINTER(ctypes.c_int)]

NATIVE_IN = b"SELECT {fn CONCAT(a, b)}, {fn NOW()} FROM t"
NATIVE_OUT = b"SELECT ( a || b ), CURRENT FROM t"


def connect(dsn, user, password):
    env, dbc = ctypes.c_void_p(), ctypes.c_void_p()
    assert odbc.SQLAllocHandle(SQL_HANDLE_ENV, None, ctypes.byref(env)) == 0
    assert odbc.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0) == 0
    assert odbc.SQLAllocHandle(SQL_HANDLE_DBC, env, ctypes.byref(dbc)) == 0
    rc = odbc.SQLConnect(dbc, dsn.encode(), SQL_NTS, user.encode(), SQL_NTS, password.encode(), SQL_NTS)
    state = ctypes.create_string_buffer(6)
    native = ctypes.c_int()
    text = ctypes.create_string_buffer(512)
    length = ctypes.c_short()
    odbc.SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, ctypes.byref(native), text, 512, ctypes.byref(length))
    native = None
    if rc == 0:
        out = ctypes.create_string_buffer(256)
        out_len = ctypes.c_int()
        if odbc.SQLNativeSql(dbc, NATIVE_IN, SQL_NTS, out, 256, ctypes.byref(out_len)) == 0:
            native = out.value if out_len.value == len(out.value) else None
    disconnected = odbc.SQLDisconnect(dbc) if rc == 0 else None
    odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc)
    odbc.SQLFreeHandle(SQL_HANDLE_ENV, env)
    return rc, disconnected, native, f"{state.value.decode()} {text.value.decode(errors='replace')}"


user, password = sys.argv[1], sys.argv[2]
for name in sys.argv[3:]:
    rc, disconnected, native, diag = connect(name, user, password)
    if rc != 0 or disconnected != 0:
        sys.exit(f"{name}: SQLConnect gave {rc} ({diag}), SQLDisconnect {disconnected}")
    if native != NATIVE_OUT:
        sys.exit(f"{name}: SQLNativeSql gave {native!r}")
    print(f"{name}: connected and disconnected")
