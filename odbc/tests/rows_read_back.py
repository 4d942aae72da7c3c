# The end of the pyodbc scripts that write rows and read them back: every value equal to the
# one written (a long one shown by its type and length) and as many rows, else the
# differences printed and exit status 1; "read back" when all is equal.
import sys


def _shown(v):
    return repr(v) if v is None or len(repr(v)) < 80 else "%s of %d" % (type(v).__name__, len(v))


def check_read_back(want, got):
    problems = []
    for w, g in zip(want, got):
        for i, (a, b) in enumerate(zip(w, g)):
            if a != b:
                problems.append("row %s column %d: %s != %s" % (w[0], i, _shown(b), _shown(a)))
    if len(got) != len(want):
        problems.append("%d rows" % len(got))
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("read back")
