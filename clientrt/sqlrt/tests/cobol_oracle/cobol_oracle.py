#!/usr/bin/env python3
"""Checks the COBOL host types against GnuCOBOL.

One generated COBOL program MOVEs chosen and random values into PIC items of each usage and
sign clause that GnuCOBOL can express and DISPLAYs each item's group, which prints the
item's bytes unchanged.  The driver (cobol_oracle_driver) writes the same values with the
same host type codes; the bytes must be equal, and the driver must read GnuCOBOL's bytes
back as the value (as its magnitude for a form without a sign).

Forms GnuCOBOL has no item for are left out: the EBCDIC display forms (201 to 205), the
unpacked forms (210, 211), the ASCII forms with negative digits 0x20 to 0x29 (222, 223) and
the date text (226).  The overpunched forms 212 and 213 come from a second source unit
compiled with the EBCDIC sign convention and linked into the same program.

Usage: cobol_oracle.py DRIVER [--cases N] [--seed S]
Exits 77 (skipped) when cobc is not installed.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from decimal import Decimal

# Binary sizes of GnuCOBOL's -fbinary-size=1--8, which are those of tables A and B; the
# 2-4-8 forms (table C) are checked at the digit counts where the sizes agree.
TABLE_A = [(2, 1), (4, 2), (7, 3), (9, 4), (12, 5), (14, 6), (16, 7), (18, 8)]
TABLE_B = [(2, 1), (4, 2), (6, 3), (9, 4), (11, 5), (14, 6), (16, 7), (18, 8)]
TABLE_C_DIGITS = [3, 4, 8, 9, 17, 18]


def size_of(table, digits):
    return next(b for d, b in table if digits <= d)


def picture(digits, scale, signed):
    ints = digits - scale
    head = "S" if signed else ""
    body = ("9(%d)" % ints) if ints else ""
    tail = ("V9(%d)" % scale) if scale else ""
    return head + body + tail


# code: (source unit, usage and sign clause, signed, bytes of `digits` digits, what the
# length word's field-length byte counts: the bytes or the digits).
FORMS = {
    221: ("A", "", False, lambda d: d, "len"),
    214: ("A", "SIGN LEADING", True, lambda d: d, "len"),
    215: ("A", "SIGN TRAILING", True, lambda d: d, "len"),
    224: ("A", "SIGN LEADING SEPARATE", True, lambda d: d + 1, "len"),
    225: ("A", "SIGN TRAILING SEPARATE", True, lambda d: d + 1, "len"),
    212: ("E", "SIGN LEADING", True, lambda d: d, "len"),
    213: ("E", "SIGN TRAILING", True, lambda d: d, "len"),
    206: ("A", "COMP-3", False, lambda d: d // 2 + 1, "len"),
    207: ("A", "COMP-3", True, lambda d: d // 2 + 1, "len"),
    208: ("A", "COMP-6", False, lambda d: (d + 1) // 2, "len"),
    217: ("A", "COMP", False, lambda d: size_of(TABLE_A, d), "digits"),
    218: ("A", "COMP", True, lambda d: size_of(TABLE_B, d), "digits"),
    219: ("A", "COMP-5", False, lambda d: size_of(TABLE_A, d), "digits"),
    220: ("A", "COMP-5", True, lambda d: size_of(TABLE_B, d), "digits"),
    235: ("A", "COMP", False, lambda d: size_of(TABLE_A, d), "digits"),
    236: ("A", "COMP", True, lambda d: size_of(TABLE_B, d), "digits"),
    237: ("A", "COMP-5", False, lambda d: size_of(TABLE_A, d), "digits"),
    238: ("A", "COMP-5", True, lambda d: size_of(TABLE_B, d), "digits"),
}

# The 2- and 4-byte integers: code, digits, usage, signed, size.
INTEGERS = [
    (216, 9, "COMP", True, 4),
    (227, 4, "COMP-5", False, 2), (228, 9, "COMP-5", False, 4),
    (229, 4, "COMP", True, 2), (230, 9, "COMP", True, 4),
    (231, 4, "COMP", False, 2), (232, 9, "COMP", False, 4),
    (242, 4, "COMP-5", True, 2), (242, 9, "COMP-5", True, 4),
]


def random_number(rng, digits, scale, negative):
    n = rng.choice([rng.randrange(10 ** digits), 10 ** digits - 1, 0, rng.randrange(10)])
    d = Decimal(n).scaleb(-scale)
    return -d if negative and n != 0 else d


def literal(d, scale):
    return format(d, "f")


def make_cases(rng, rounds):
    cases = []   # (unit, code, word, size, item definition, move literal, driver line, back)
    for code, (unit, usage, signed, size, kind) in FORMS.items():
        binary = kind == "digits"
        digit_counts = TABLE_C_DIGITS if code >= 235 else range(1, 19)
        for digits in digit_counts:
            for _ in range(rounds):
                scale = rng.randrange(digits + 1)
                # GnuCOBOL keeps the magnitude of a negative value in a form without a
                # sign; the binary and sign-less packed forms of the kit refuse it.
                negative = rng.random() < 0.5 and (signed or code in (206, 221))
                value = random_number(rng, digits, scale, negative)
                length = size(digits)
                word = ((digits if binary else length) << 8) | scale
                usage_clause = (" " + usage) if usage else ""
                item = "PIC %s%s" % (picture(digits, scale, signed), usage_clause)
                back = value if signed else abs(value)
                cases.append((unit, code, word, length, item, literal(value, scale),
                              "n %d %d %d %s" % (code, word, length, literal(value, scale)),
                              back))
    for code, digits, usage, signed, length in INTEGERS:
        for _ in range(rounds * 4):
            # The magnitude forms take the value through the 2-byte range.
            limit = 9999 if length == 2 else (32767 if code == 228 else 10 ** digits - 1)
            value = Decimal(rng.randrange(-limit, limit + 1))
            back = value if signed else abs(value)
            item = "PIC %s %s" % (picture(digits, 0, signed), usage)
            word = (4 << 8) if code == 216 else length
            cases.append(("A", code, word, length, item, str(value),
                          "n %d %d %d %s" % (code, word, length, value), back))
    for _ in range(rounds * 4):
        value = Decimal(rng.randrange(-2 ** 20, 2 ** 20)) / 16
        cases.append(("A", 241, 8, 8, "COMP-2", str(value), "f 241 8 8 %s" % value, value))
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    for code, clause in ((233, ""), (234, " JUSTIFIED RIGHT"), (240, "")):
        for _ in range(rounds * 4):
            length = rng.randrange(1, 20)
            text = "".join(rng.choice(letters) for _ in range(rng.randrange(1, 25)))
            item = "PIC X(%d)%s" % (length, clause)
            cases.append(("A", code, length, length, item, '"%s"' % text,
                          "t %d %d %d %s" % (code, length, length, text.encode().hex()),
                          None))
    return cases


def cobol_unit(name, cases):
    lines = ["IDENTIFICATION DIVISION.", "PROGRAM-ID. %s." % name, "DATA DIVISION.",
             "WORKING-STORAGE SECTION."]
    for i, c in enumerate(cases):
        lines.append("01 G%d. 05 F%d %s." % (i, i, c[4]))
    lines.append("PROCEDURE DIVISION.")
    for i, c in enumerate(cases):
        lines.append("MOVE %s TO F%d" % (c[5], i))
        lines.append("DISPLAY G%d" % i)
    if name == "ORACLEA":
        lines.append('CALL "ORACLEE"')
        lines.append("STOP RUN.")
    else:
        lines.append("GOBACK.")
    return "\n".join(lines) + "\n"


def run_cobol(cases, workdir):
    units = {"A": [c for c in cases if c[0] == "A"], "E": [c for c in cases if c[0] == "E"]}
    a = os.path.join(workdir, "oraclea.cob")
    e = os.path.join(workdir, "oraclee.cob")
    with open(a, "w") as f:
        f.write(cobol_unit("ORACLEA", units["A"]))
    with open(e, "w") as f:
        f.write(cobol_unit("ORACLEE", units["E"]))
    common = ["cobc", "-free", "-fbinary-size=1--8", "-fstatic-call"]
    eo = os.path.join(workdir, "oraclee.o")
    prog = os.path.join(workdir, "oracle")
    subprocess.run(common + ["-fsign=EBCDIC", "-c", "-o", eo, e], check=True, cwd=workdir)
    subprocess.run(common + ["-fsign=ASCII", "-x", "-o", prog, a, eo], check=True, cwd=workdir)
    out = subprocess.run([prog], check=True, capture_output=True).stdout
    ordered = units["A"] + units["E"]
    got = {}
    pos = 0
    for c in ordered:
        size = c[3]
        chunk = out[pos:pos + size]
        if out[pos + size:pos + size + 1] != b"\n":
            raise RuntimeError("COBOL output out of step at case %r" % (c[6],))
        got[id(c)] = chunk
        pos += size + 1
    return got


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("driver")
    ap.add_argument("--cases", type=int, default=3, help="random values per form and size")
    ap.add_argument("--seed", type=int, default=5131)
    args = ap.parse_args()
    if shutil.which("cobc") is None:
        print("skipped: cobc (GnuCOBOL, Debian's gnucobol3) is not installed")
        return 77
    rng = random.Random(args.seed)
    cases = make_cases(rng, args.cases)
    with tempfile.TemporaryDirectory() as workdir:
        cobol = run_cobol(cases, workdir)
    lines = []
    for c in cases:
        lines.append(c[6])
        lines.append("r %d %d %s" % (c[1], c[2], cobol[id(c)].hex().upper() or "-"))
    res = subprocess.run([args.driver], input="\n".join(lines) + "\n", capture_output=True,
                         text=True)
    if res.returncode != 0:
        print(res.stderr)
        return 1
    answers = res.stdout.splitlines()
    failures = 0
    for i, c in enumerate(cases):
        rc, ind, ours = answers[2 * i].split()
        theirs = cobol[id(c)].hex().upper() or "-"
        problem = None
        if rc != "0" or ours != theirs:
            problem = "ours rc %s ind %s bytes %s, GnuCOBOL %s" % (rc, ind, ours, theirs)
        else:
            brc, bval = answers[2 * i + 1].split(" ", 1)
            if brc != "0":
                problem = "reading GnuCOBOL's bytes gives %s" % brc
            elif c[7] is not None and Decimal(bval) != c[7]:
                problem = "reading GnuCOBOL's bytes gives %s, want %s" % (bval, c[7])
        if problem:
            failures += 1
            if failures <= 20:
                print("%s (%s): %s" % (c[6], c[4], problem))
    print("%d cases, %d differ" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
