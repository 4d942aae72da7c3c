"""pyodbc through the driver manager: statements of a connection.  For each connection string
given (prefixed wide: or narrow:), connect, make cursors and close them, and close the
connection with a cursor left open.  With --kill PID the stand-in of the connection is killed
after the cursors are made: closing them and the connection must still come back."""
import os
import signal
import sys
import time

import pyodbc


def run(text, kill_pid):
    cn = pyodbc.connect(text)
    cursors = [cn.cursor() for _ in range(3)]
    cursors[0].close()
    again = cn.cursor()
    again.close()
    if kill_pid:
        os.kill(kill_pid, signal.SIGKILL)
        time.sleep(0.3)
    for c in cursors[1:2]:
        c.close()
    # cursors[2] is left to the disconnect.
    try:
        cn.close()
    except pyodbc.Error as e:
        if not kill_pid:
            raise
        print(f"close after the kill: {e}")
    print("statements allocated and freed")


args = sys.argv[1:]
kill = 0
if args and args[0] == "--kill":
    kill = int(args[1])
    args = args[2:]
for arg in args:
    run(arg.split(":", 1)[1], kill)
