#!/usr/bin/env python3
"""Every message code 1 to 123 appears in at least one golden packet of the trace printer's
tests: the names the message-code header gives them are looked for where the tests' packet
builders write a code (a call of a two-byte writer with the name, or a list of codes that a
test writes in a loop).

usage: golden_coverage.py SOURCE_DIR"""
import glob
import os
import re
import sys


def main():
    source = sys.argv[1]
    header = open(os.path.join(source, "clientrt", "sqlrt", "wire", "sqli_msgcodes.h")).read()
    names = {int(code): name for name, code in re.findall(r"\b(SQ_\w+) = (\d+),", header) if 1 <= int(code) <= 123}
    assert len(names) == 123, sorted(set(range(1, 124)) - set(names))
    used = set()
    for path in glob.glob(os.path.join(source, "sqlidump", "tests", "*_test.cpp")):
        text = open(path).read()
        used |= set(re.findall(r"\b(?:s16|w16|b16|o16)\((SQ_\w+)\)", text))
        # Codes listed for a packet built in a loop.
        for listed in re.findall(r"(?:codes\[\] = |for \(int code : )\{([^}]*)\}", text):
            used |= set(re.findall(r"\bSQ_\w+", listed))
    missing = [("%d %s" % (code, name)) for code, name in sorted(names.items()) if name not in used]
    if missing:
        print("message codes in no golden packet: " + ", ".join(missing))
        return 1
    print("every message code 1 to 123 is in a golden packet")
    return 0


if __name__ == "__main__":
    sys.exit(main())
