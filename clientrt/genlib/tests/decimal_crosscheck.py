#!/usr/bin/env python3
"""Cross-checks the runtime's DECIMAL arithmetic against Python's decimal module.

Generates random operands (and chosen hard ones), runs them through the driver program
(decimal_crosscheck_driver), and compares every result with a model built on the decimal
module:

- results are rounded half up to 16 base-100 digit pairs (32 decimal digits, 31 when the
  leading pair is below 10);
- in addition and subtraction the smaller operand is first cut (toward zero) below the 17th
  digit pair of the larger operand;
- exponents in base-100 pairs outside -64..62 give -1201 or -1200;
- rounding to places goes half away from zero; truncation goes toward zero;
- comparison and the precision word go by the number, whatever trailing zero pairs a record
  keeps; rounding a value that already has no more places leaves its record unchanged;
- a NULL operand gives a NULL result (-2 from comparison, 0 from the precision word, an
  unchanged record from rounding);
- operands need not be in normal form (leading zero pairs, a zero with any exponent or sign):
  they count by their value;
- a result may be stored over either operand.

Usage: decimal_crosscheck.py DRIVER [--cases N] [--seed S]
"""

import argparse
import random
import sys
from decimal import (ROUND_DOWN, ROUND_HALF_UP, Context, Decimal, localcontext, setcontext)

from dec_records import rec_fields, rec_value, run_driver
from dec_records import rec_of as normal_form

EXP_MIN, EXP_MAX = -64, 62
OVERFLOW, UNDERFLOW, DIVZERO = -1200, -1201, -1202

CTX = Context(prec=600, Emax=10**6, Emin=-10**6, rounding=ROUND_HALF_UP)
# Every value here is exact: no operand or exact result comes near 600 digits.
setcontext(CTX)


# --- records --------------------------------------------------------------------------

class Rec:
    """A dec_t: sign 1/0/-1, exponent in pairs, digit pairs."""

    def __init__(self, pos, exp, digits):
        self.pos, self.exp, self.digits = pos, exp, list(digits)

    def fields(self):
        return rec_fields(self.pos, self.exp, self.digits)

    def value(self):
        return rec_value(self.pos, self.exp, self.digits)


def rec_of(value, pad16=False):
    """The normal-form record of a value that fits in 16 pairs."""
    pos, exp, pairs = normal_form(value)
    assert len(pairs) <= 16, value
    if pad16:
        pairs += [0] * (16 - len(pairs))
    return Rec(pos, exp, pairs)


# --- the model ------------------------------------------------------------------------

def pair_exp(x):
    """E with 100^(E-1) <= |x| < 100^E."""
    return x.adjusted() // 2 + 1


def round16(x):
    """(rounded value, its pair exponent) of a nonzero exact value."""
    with localcontext(CTX):
        e = pair_exp(x)
        y = abs(x).quantize(Decimal(1).scaleb(2 * e - 32), rounding=ROUND_HALF_UP)
        if y >= Decimal(1).scaleb(2 * e):
            e += 1
        return (-y if x < 0 else y), e


def result_of(x):
    """(rc, value, pair exponent) that an operation with exact result x must give."""
    if x == 0:
        return 0, Decimal(0), None
    y, e = round16(x)
    rc = OVERFLOW if e > EXP_MAX else UNDERFLOW if e < EXP_MIN else 0
    return rc, y, e


def model_add(a, b):
    with localcontext(CTX):
        l, s = (a, b) if abs(a) >= abs(b) else (b, a)
        if l == 0:
            return result_of(Decimal(0))
        unit = Decimal(1).scaleb(2 * (pair_exp(l) - 17))
        s_cut = (s / unit).to_integral_value(rounding=ROUND_DOWN) * unit
        return result_of(l + s_cut)


def model_div(a, b):
    if b == 0:
        return DIVZERO, Decimal(0), None
    # Cut far below the rounding digit: rounding the cut quotient half up gives the same
    # result as rounding the exact one.
    with localcontext(Context(prec=120, Emax=10**6, Emin=-10**6, rounding=ROUND_DOWN)):
        q = a / b
    return result_of(q)


def model_places(v, places, rounding):
    with localcontext(CTX):
        return v.quantize(Decimal(1).scaleb(-places), rounding=rounding)


def model_prec(v):
    if v == 0:
        return 0
    _, digs, k = v.normalize(CTX).as_tuple()
    scale = max(-k, 0)
    prec = len(digs) + max(k, 0)
    return (max(prec, scale) << 8) + scale


def model_cmp(a, b):
    return (a > b) - (a < b)


# --- operands -------------------------------------------------------------------------

NULL = Rec(-1, 0, [])


def out_of_form(rng, rec):
    """The same value in a record that is not in normal form: leading zero pairs with the
    exponent raised to match, or (for zero) a stray exponent and sign."""
    if not rec.digits:
        return Rec(rng.randint(0, 1), rng.randint(-70, 70), [])
    k = rng.randint(1, 16 - len(rec.digits)) if len(rec.digits) < 16 else 0
    if k == 0 or rec.exp + k > EXP_MAX:
        return rec
    return Rec(rec.pos, rec.exp + k, [0] * k + rec.digits)


def random_rec(rng, exp_lo=-30, exp_hi=30, pad=True):
    n = rng.choice([1, 1, 2, 3, 4, 8, 12, 15, 16, 16, 16, rng.randint(1, 16)])
    pattern = rng.random()
    if pattern < 0.1:
        digits = [99] * n
    elif pattern < 0.2:
        digits = [rng.randint(1, 3)] + [99] * (n - 1)
    elif pattern < 0.3:
        digits = [rng.randint(1, 99)] + [0] * (n - 2) + [rng.randint(1, 99)] * (n > 1)
    else:
        digits = [rng.randint(0, 99) for _ in range(n)]
    digits[0] = digits[0] or rng.randint(1, 99)
    while digits and digits[-1] == 0:
        digits.pop()
    exp = rng.randint(exp_lo, exp_hi)
    if rng.random() < 0.03:
        exp = rng.choice([EXP_MIN, EXP_MIN + 1, EXP_MAX - 1, EXP_MAX])
    rec = Rec(rng.randint(0, 1), exp, digits)
    if pad and len(digits) < 16 and rng.random() < 0.08:
        rec.digits += [0] * (16 - len(digits))   # a rounded result's trailing zero pairs
    elif pad and rng.random() < 0.05:
        rec = out_of_form(rng, rec)
    return rec


def partner(rng, a):
    """A second operand: random, or placed so that the 17-pair window and cancellation
    matter."""
    r = rng.random()
    if r < 0.15:
        b = random_rec(rng)
        b.exp = max(a.exp - rng.randint(12, 20), EXP_MIN)
        return b
    if r < 0.25 and a.digits:
        b = Rec(rng.randint(0, 1), a.exp, a.digits[:])
        if rng.random() < 0.7:
            k = rng.randrange(len(b.digits))
            b.digits[k] = (b.digits[k] + rng.choice([1, 99])) % 100
            b.digits[0] = b.digits[0] or 1
            while b.digits and b.digits[-1] == 0:
                b.digits.pop()
        return b
    if r < 0.3:
        return Rec(1, -64, [])
    if r < 0.33:
        return out_of_form(rng, Rec(1, -64, []))
    if r < 0.35:
        return NULL
    return random_rec(rng)


FIXED = [
    ("div", "1", "3"), ("div", "2", "3"), ("div", "10", "3"), ("div", "1", "7"),
    ("div", "1", "0"), ("add", "9" * 32, "0.5"), ("mul", "9" * 32, "9" * 32),
    ("sub", "1", "1"), ("add", "-5", "5"), ("add", "-7", "5"),
    ("round", "2.345", 2), ("round", "-2.345", 2), ("round", "1234", -2),
    ("trunc", "1.239", 2), ("trunc", "0.001", 2), ("cmp", "1.5", "1.50"),
]


def make_cases(rng, count):
    cases = []
    for op, x, y in FIXED:
        a = rec_of(Decimal(x))
        cases.append((op, a, y if op in ("round", "trunc") else rec_of(Decimal(y))))
    for _ in range(count):
        for op in ("add", "sub", "mul", "div", "cmp"):
            a = random_rec(rng) if rng.random() > 0.02 else NULL
            b = partner(rng, a)
            if op != "cmp" and rng.random() < 0.2:
                op += rng.choice(["=a", "=b"])   # the result over an operand
            cases.append((op, a, b))
        for op in ("round", "trunc"):
            a = random_rec(rng, -50, 50)
            lead = 2 * a.exp
            places = rng.randint(-lead - 4, 2 * (len(a.digits) - a.exp) + 4)
            if rng.random() < 0.05:
                places = rng.choice([-2**31, 2**31 - 1, 500, -500])
            cases.append((op, a if rng.random() > 0.02 else NULL, places))
        cases.append(("prec", random_rec(rng) if rng.random() > 0.02 else NULL, None))
    return cases


# --- checking -------------------------------------------------------------------------

def parse_record(fields):
    rc, pos, exp, n = fields[:4]
    return rc, Rec(pos, exp, fields[4:4 + n]), n


def form_error(rec, n, rc):
    if rec.pos == -1:
        return "NULL result"
    if n == 0:
        return None if (rec.exp == -64 and rec.pos == 1) else "zero not in normal form"
    if not 0 < n <= 16 or len(rec.digits) != n:
        return "digit count %d" % n
    if rec.digits[0] == 0:
        return "leading zero digit"
    if any(not 0 <= d <= 99 for d in rec.digits):
        return "digit out of range"
    if rec.digits[-1] == 0 and n != 16:
        return "trailing zero digit"
    if rec.pos not in (0, 1):
        return "sign %d" % rec.pos
    if rc == OVERFLOW and rec.exp != 63 or rc == UNDERFLOW and rec.exp != -64:
        return "exponent %d with %d" % (rec.exp, rc)
    return None


def check(case, line):
    op, a, b = case
    op = op.split("=")[0]
    fields = [int(f) for f in line.split()]
    av = a.value()
    if op in ("cmp", "prec"):
        if op == "cmp":
            bv = b.value()
            want = -2 if av is None or bv is None else model_cmp(av, bv)
        else:
            want = 0 if av is None else model_prec(av)
        return None if fields == [want] else "got %s, want %s" % (fields, want)

    rc, rec, n = parse_record(fields)
    if av is None or (op not in ("round", "trunc") and b.value() is None):
        return None if (rc == 0 and rec.pos == -1) else "NULL operand gave %s" % line
    if op in ("round", "trunc"):
        rnd = ROUND_HALF_UP if op == "round" else ROUND_DOWN
        places = max(min(b, 200), -200)   # beyond these every value acts alike
        want_rc, want, want_exp = 0, model_places(av, places, rnd), None
    else:
        bv = b.value()
        if op == "add":
            want_rc, want, want_exp = model_add(av, bv)
        elif op == "sub":
            want_rc, want, want_exp = model_add(av, -bv)
        elif op == "mul":
            want_rc, want, want_exp = result_of(av * bv)
        else:
            want_rc, want, want_exp = model_div(av, bv)
    if rc != want_rc:
        return "rc %d, want %d (value %s)" % (rc, want_rc, want)
    # Rounding a value that has no more places leaves the caller's record as it was, in
    # whatever form it came.
    unchanged = op in ("round", "trunc") and (rec.pos, rec.exp, rec.digits) == (a.pos, a.exp, a.digits)
    err = None if unchanged else form_error(rec, n, rc)
    if err:
        return err
    got = rec.value() if rc == 0 else Rec(rec.pos, want_exp, rec.digits).value()
    if got != want:
        return "got %s, want %s" % (got, want)
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("driver")
    ap.add_argument("--cases", type=int, default=6000, help="random cases per operation")
    ap.add_argument("--seed", type=int, default=20240611)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    cases = make_cases(rng, args.cases)
    text = []
    for op, a, b in cases:
        if op in ("round", "trunc"):
            text.append("%s %s %d" % (op, a.fields(), b))
        elif op == "prec":
            text.append("%s %s" % (op, a.fields()))
        else:
            text.append("%s %s %s" % (op, a.fields(), b.fields()))
    return run_driver(args.driver, text, cases, check, args.seed)


if __name__ == "__main__":
    sys.exit(main())
