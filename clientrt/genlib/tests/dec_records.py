"""DECIMAL records for the cross-checks: a record is (pos, exp, digits) as the runtime keeps
it (sign 1/0/-1, exponent in base-100 pairs, digit pairs), written on the drivers' lines as
"pos exp ndgts d1 ... dn"."""

import subprocess
import sys
from decimal import Context, Decimal, localcontext

# Exact for every value the cross-checks make: no operand or result comes near 800 digits.
EXACT = Context(prec=800, Emax=10**6, Emin=-10**6)


def rec_value(pos, exp, digits):
    """The value of a record; None for NULL."""
    if pos == -1:
        return None
    with localcontext(EXACT):
        v = Decimal(0)
        for i, d in enumerate(digits):
            v += Decimal(d).scaleb(2 * (exp - 1 - i))
        return -v if pos == 0 else v


def rec_of(value):
    """(pos, exp, digits) of the normal form of a value that fits in 16 pairs."""
    if value == 0:
        return 1, -64, []
    sign, digs, e = value.normalize(EXACT).as_tuple()
    coeff = int("".join(map(str, digs)))
    if e % 2:
        coeff *= 10
        e -= 1
    pairs = []
    while coeff:
        pairs.append(coeff % 100)
        coeff //= 100
    pairs.reverse()
    exp = e // 2 + len(pairs)
    while pairs and pairs[-1] == 0:
        pairs.pop()
    return (0 if sign else 1), exp, pairs


def rec_fields(pos, exp, digits):
    return " ".join(str(v) for v in [pos, exp, len(digits)] + list(digits))


def run_driver(driver, requests, cases, check, seed):
    """Feeds the request lines to the driver and checks its answer to each with
    check(case, line), which gives None or the fault.  Prints the first faults and a summary;
    the process exit status (0 when every case held)."""
    run = subprocess.run([driver], input="\n".join(requests) + "\n", capture_output=True,
                         text=True, check=False)
    if run.returncode != 0:
        print("driver failed (%d): %s" % (run.returncode, run.stderr), file=sys.stderr)
        return 1
    lines = run.stdout.splitlines()
    if len(lines) != len(cases):
        print("driver gave %d results for %d cases" % (len(lines), len(cases)), file=sys.stderr)
        return 1
    failures = 0
    for case, request, line in zip(cases, requests, lines):
        err = check(case, line)
        if err:
            failures += 1
            if failures <= 20:
                print("FAIL %s\n  -> %s: %s" % (request, line, err), file=sys.stderr)
    print("%d cases, %d failures (seed %d)" % (len(cases), failures, seed))
    return 1 if failures else 0
