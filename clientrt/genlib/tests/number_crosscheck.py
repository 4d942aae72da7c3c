#!/usr/bin/env python3
"""Cross-checks INT8 arithmetic and the DECIMAL machine-number and packed conversions.

Random operands (and chosen hard ones) go through the driver program
(number_crosscheck_driver); every result is compared with a model built on Python's
integers, floats and decimal module:

- INT8 results beyond 2^63 - 1 in magnitude give -1284; division truncates toward zero and
  a zero divisor gives -1202; a NULL operand gives NULL;
- INT8 from DECIMAL takes the integer part (toward zero); INT8 to DECIMAL is exact;
- a double becomes its 17 significant digits, a float its 9, correctly rounded (ties to
  even); a DECIMAL becomes the nearest double;
- the packed form is written byte by byte from its description (sign and excess-64
  exponent byte, base-100 digits rounded half up to the room, base-100 complement for
  negative values) and must read back as the rounded value;
- DECIMAL text (default locale: '.' and ',') reads its first 32 significant digits (31 when
  the count of integer digits is odd), cut, not rounded, with decimal exponents -129..124;
  a value in a field shows its places rounded half up, fewer places when the field is
  narrow, then the exponent form of the rounded significant digits; a value written with
  the places it holds reads back unchanged.

Usage: number_crosscheck.py DRIVER [--cases N] [--seed S]
"""

import argparse
import random
import struct
import sys
from decimal import ROUND_DOWN, ROUND_HALF_EVEN, ROUND_HALF_UP, Context, Decimal, localcontext

from dec_records import EXACT, rec_fields, rec_of, rec_value, run_driver

MAX8 = 2**63 - 1
RANGE8, DIVZERO, OVERFLOW, UNDERFLOW, NANINF = -1284, -1202, -1200, -1201, -1223
NOTNUM = -1213


# --- DECIMAL records ------------------------------------------------------------------

def parse_rec(fields):
    pos, exp, n = fields[:3]
    return pos, exp, fields[3:3 + n]


def form_error(pos, exp, digits):
    if pos == -1:
        return None
    if not digits:
        return None if (exp == -64 and pos == 1) else "zero not in normal form"
    if len(digits) > 16 or digits[0] == 0 or digits[-1] == 0 and len(digits) != 16:
        return "not in normal form"
    return None


def random_rec(rng, exp_lo=-64, exp_hi=62):
    n = rng.choice([1, 2, 3, 5, 8, 10, 11, 16, rng.randint(1, 16)])
    digits = [rng.randint(0, 99) for _ in range(n)]
    if rng.random() < 0.15:
        digits = [99] * n
    digits[0] = digits[0] or rng.randint(1, 99)
    while digits[-1] == 0:
        digits.pop()
    return rng.randint(0, 1), rng.randint(exp_lo, exp_hi), digits


# --- INT8 -----------------------------------------------------------------------------

def random_int8(rng):
    r = rng.random()
    if r < 0.03:
        return None
    if r < 0.1:
        v = rng.choice([0, 1, 2, MAX8, MAX8 - 1, 2**31, 2**31 - 1, 2**32, 2**32 - 1, 2**62,
                        2**48, 2**16, 3037000499, 3037000500])
    elif r < 0.4:
        v = rng.getrandbits(rng.randint(1, 63))
    elif r < 0.7:
        v = rng.getrandbits(rng.randint(1, 32))
    else:
        v = rng.randint(0, 2**16)
    return -v if rng.random() < 0.5 else v


def int8_text(v):
    return "NULL" if v is None else str(v)


def model_int8(op, a, b):
    if op == "cmp":
        if a is None or b is None:
            return "-2"
        return str((a > b) - (a < b))
    if a is None or b is None:
        return "0 NULL"
    if op == "div":
        if b == 0:
            return "%d -" % DIVZERO
        q = abs(a) // abs(b)
        return "0 %d" % (-q if (a < 0) != (b < 0) else q)
    r = {"add": a + b, "sub": a - b, "mul": a * b}[op]
    return "%d -" % RANGE8 if abs(r) > MAX8 else "0 %d" % r


# --- floating -------------------------------------------------------------------------

def random_double_bits(rng):
    r = rng.random()
    if r < 0.02:
        return rng.choice([0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000,
                           0xFFFFFFFFFFFFFFFF, 0x8000000000000000, 0])
    if r < 0.1:
        return struct.unpack("<Q", struct.pack("<d", rng.choice(
            [0.1, 1 / 3, 123.45, 1e22, 5e-324, 1.7976931348623157e308, 2.0**53 + 2]) *
            rng.choice([1, -1])))[0]
    sign = rng.getrandbits(1) << 63
    # Mostly exponents that stay inside the DECIMAL range, some beyond it.
    e = rng.randint(1023 - 450, 1023 + 430) if rng.random() < 0.9 else rng.randint(1, 2046)
    return sign | (e << 52) | rng.getrandbits(52)


def random_float_bits(rng):
    r = rng.random()
    if r < 0.03:
        return rng.choice([0xFFFFFFFF, 0x7F800000, 0x7FC00000, 0, 0x80000000, 1])
    return (rng.getrandbits(1) << 31) | (rng.randint(1, 254) << 23) | rng.getrandbits(23)


def model_from_floating(v, digits):
    """The 'rc record' fields a floating value must give."""
    if v != v or v in (float("inf"), float("-inf")):
        return NANINF, None
    if v == 0:
        return 0, (1, -64, [])
    with localcontext(Context(prec=digits, rounding=ROUND_HALF_EVEN, Emax=10**6,
                              Emin=-10**6)):
        x = +Decimal(v)
    pos, exp, pairs = rec_of(x)
    if exp > 62:
        return OVERFLOW, None
    if exp < -64:
        return UNDERFLOW, None
    return 0, (pos, exp, pairs)


# --- packed form ----------------------------------------------------------------------

def model_pack(pos, exp, digits, length):
    """(bytes, read-back rc, read-back value or None)."""
    if pos == -1:
        return bytes(length), 0, None
    if not digits:
        return bytes([0x80]) + bytes(length - 1), 0, Decimal(0)
    room = length - 1
    kept = (digits + [0] * room)[:room]
    if len(digits) > room and room > 0 and digits[room] >= 50:
        n = 0
        for d in kept:
            n = n * 100 + d
        n += 1
        if n == 100**room:
            kept = [1] + [0] * (room - 1)
            exp += 1
        else:
            kept = [(n // 100**(room - 1 - i)) % 100 for i in range(room)]
    byte0 = (exp + 64) & 0x7F
    if pos == 0:
        comp = kept[:]
        last = max((i for i, d in enumerate(comp) if d), default=-1)
        for i in range(last + 1):
            comp[i] = (100 - comp[i]) if i == last else (99 - comp[i])
        packed = bytes([byte0 ^ 0x7F] + comp)
    else:
        packed = bytes([byte0 | 0x80] + kept)
    if exp > 62:
        return packed, OVERFLOW, None
    if room == 0:
        return packed, 0, Decimal(0)
    return packed, 0, rec_value(pos, exp, kept)


# --- DECIMAL text -----------------------------------------------------------------------

def random_numtext(rng):
    """Number text of the default locale: sign, digits, point, exponent."""
    def digits(n):
        return "".join(rng.choice("0123456789") for _ in range(n))
    whole = digits(rng.choice([0, 1, 2, 5, rng.randint(0, 45)]))
    if rng.random() < 0.2:
        whole = "0" * rng.randint(1, 5) + whole
    frac = None
    if rng.random() < 0.6 or not whole:
        frac = digits(rng.choice([0, 1, 3, rng.randint(0, 45)]))
        if rng.random() < 0.2:
            frac = "0" * rng.randint(1, 8) + frac
    if not whole and not frac:
        whole = digits(1)
    text = rng.choice(["", "", "-", "+"]) + whole
    if frac is not None:
        text += "." + frac
    if rng.random() < 0.4:
        text += rng.choice("eE") + rng.choice(["", "-", "+"]) + str(rng.randint(0, 140))
    return text


def model_cvasc(text):
    """(rc, record or None) that deccvasc must give."""
    t = text
    negative = t.startswith("-")
    if t[0] in "+-":
        t = t[1:]
    mantissa, _, exp = t.replace("E", "e").partition("e")
    whole, _, frac = mantissa.partition(".")
    e10 = 0
    sig = ""
    for c in whole:
        if sig or c != "0":
            sig += c
            e10 += 1
    for c in frac:
        if sig or c != "0":
            sig += c
        else:
            e10 -= 1
    if exp:
        e10 += int(exp)
    if e10 < -129 or e10 > 125:
        return NOTNUM, (1, -64, [])
    if not sig:
        return 0, (1, -64, [])
    kept = sig[:31 if e10 % 2 else 32]
    with localcontext(EXACT):
        value = Decimal("0." + kept).scaleb(e10)
        if negative:
            value = -value
    if e10 == 125:
        return OVERFLOW, None
    return 0, rec_of(value)


def places_held(v):
    if v == 0:
        return 1
    e = v.normalize(EXACT).as_tuple().exponent
    return max(1, -e)


def model_toasc(v, width, places):
    """The field dectoasc must write, and its rc."""
    if v is None:
        return 0, " " * width
    p = places_held(v) if places < 0 else places
    s = 1 if v < 0 else 0
    with localcontext(EXACT):
        while True:
            q = v.quantize(Decimal(1).scaleb(-p), rounding=ROUND_HALF_UP)
            if v == 0:
                d = 0
            elif q != 0:
                d = q.adjusted() + 1
            else:
                d = v.adjusted() + 1
            c = (s + p + (1 if p > 0 else 0) + 1) if d <= 0 else (s + d + p + (1 if p > 0 else 0))
            if c <= width:
                text = ("-" if q < 0 else "") + format(abs(q), "f")
                return 0, text.ljust(width)
            if d < -3 or d <= -p:
                break
            if p >= c - width:
                p -= c - width
                continue
            if c - width == p + 1 and p > 0:
                p = 0
                continue
            break
        x = d - 1

        def overhead(x):
            return s + (1 if x < 0 else 0) + 3 + (1 if abs(x) >= 100 else 0) + 1
        while True:
            room = width - overhead(x)
            if room <= 0:
                return -1, "*" * width
            r = Context(prec=room, rounding=ROUND_HALF_UP, Emax=10**6, Emin=-10**6).plus(abs(v))
            rx = r.adjusted()
            if rx != x and overhead(rx) > overhead(x):
                x = rx
                continue
            x = rx
            break
        mant = "".join(map(str, r.as_tuple().digits)).ljust(room, "0")[:room].rstrip("0") or "0"
        text = ("-" if v < 0 else "") + mant[0]
        if len(mant) > 1:
            text += "." + mant[1:]
        text += "e" + ("-" if x < 0 else "") + ("%03d" if abs(x) >= 100 else "%02d") % abs(x)
        return 0, text.ljust(width)


# --- cases ----------------------------------------------------------------------------

def make_cases(rng, count):
    cases = []
    hard = [("mul", 2**62, 2), ("mul", 2**48, 2**16), ("add", MAX8, 1), ("sub", -MAX8, 1),
            ("div", -7, 2), ("div", 7, -2), ("div", 1, 0), ("div", None, 0),
            ("mul", 3037000499, 3037000499), ("mul", 3037000500, 3037000500),
            ("add", -5, 5), ("cmp", -1, 1)]
    for op, a, b in hard:
        cases.append(("i8 %s %s %s" % (op, int8_text(a), int8_text(b)), ("i8", op, a, b)))
    for _ in range(count):
        for op in ("add", "sub", "mul", "div", "cmp"):
            a, b = random_int8(rng), random_int8(rng)
            if op == "div" and b is not None and rng.random() < 0.3:
                b = rng.randint(-1000, 1000)
            cases.append(("i8 %s %s %s" % (op, int8_text(a), int8_text(b)), ("i8", op, a, b)))
        a = random_int8(rng)
        cases.append(("i8todec %s" % int8_text(a), ("i8todec", a)))
        rec = random_rec(rng, -12, 11)
        if rng.random() < 0.05:
            rec = (-1, 0, [])
        cases.append(("dectoi8 %s" % rec_fields(*rec), ("dectoi8", rec)))
        bits = random_double_bits(rng)
        cases.append(("cvdbl %016x" % bits, ("cvdbl", bits)))
        fbits = random_float_bits(rng)
        cases.append(("cvflt %08x" % fbits, ("cvflt", fbits)))
        rec = random_rec(rng)
        cases.append(("todbl %s" % rec_fields(*rec), ("todbl", rec)))
        rec = random_rec(rng)
        if rng.random() < 0.05:
            rec = rng.choice([(-1, 0, []), (1, -64, [])])
        length = rng.randint(1, 18)
        cases.append(("pack %d %s" % (length, rec_fields(*rec)), ("pack", length, rec)))
        text = random_numtext(rng)
        cases.append(("cvasc %s" % text, ("cvasc", text)))
        rec = random_rec(rng, -20, 20) if rng.random() < 0.8 else random_rec(rng)
        if rng.random() < 0.03:
            rec = rng.choice([(-1, 0, []), (1, -64, [])])
        width = rng.choice([rng.randint(1, 12), rng.randint(1, 40), 80])
        places = rng.choice([-1, -1, rng.randint(0, 12)])
        cases.append(("toasc %d %d %s" % (width, places, rec_fields(*rec)),
                      ("toasc", width, places, rec)))
        rec = random_rec(rng, -18, 18)
        cases.append(("roundtrip %s" % rec_fields(*rec), ("roundtrip", rec)))
    return cases


def check_record_result(fields, rc_want, rec_want):
    rc = fields[0]
    if rc != rc_want:
        return "rc %d, want %d" % (rc, rc_want)
    if rec_want is None:
        return None
    pos, exp, digits = parse_rec(fields[1:])
    err = form_error(pos, exp, digits)
    if err:
        return err
    if rec_want[0] == -1:
        return None if pos == -1 else "want NULL"
    if pos == -1 or rec_value(pos, exp, digits) != rec_value(*rec_want):
        return "got %s, want %s" % (rec_fields(pos, exp, digits), rec_fields(*rec_want))
    return None


def check(case, line):
    kind = case[0]
    if kind == "i8":
        _, op, a, b = case
        want = model_int8(op, a, b)
        return None if line.strip() == want else "want %s" % want
    fields_txt = line.split()
    if kind == "i8todec":
        a = case[1]
        rec = (-1, 0, []) if a is None else rec_of(Decimal(a))
        return check_record_result([int(f) for f in fields_txt], 0, rec)
    if kind == "dectoi8":
        pos, exp, digits = case[1]
        if pos == -1:
            want = "0 NULL"
        else:
            v = int(rec_value(pos, exp, digits).to_integral_value(rounding=ROUND_DOWN))
            want = "%d -" % RANGE8 if abs(v) > MAX8 else "0 %d" % v
        return None if line.strip() == want else "want %s" % want
    if kind in ("cvdbl", "cvflt"):
        bits = case[1]
        if kind == "cvdbl":
            v = struct.unpack("<d", struct.pack("<Q", bits))[0]
            null = bits == 0xFFFFFFFFFFFFFFFF
        else:
            v = struct.unpack("<f", struct.pack("<I", bits))[0]
            null = bits == 0xFFFFFFFF
        if null:
            rc_want, rec_want = 0, (-1, 0, [])
        else:
            rc_want, rec_want = model_from_floating(v, 17 if kind == "cvdbl" else 9)
        return check_record_result([int(f) for f in fields_txt], rc_want, rec_want)
    if kind == "todbl":
        pos, exp, digits = case[1]
        want = struct.unpack("<Q", struct.pack("<d", float(rec_value(pos, exp, digits))))[0]
        if fields_txt[0] != "0" or int(fields_txt[1], 16) != want:
            return "want 0 %016x" % want
        return None
    if kind == "pack":
        _, length, (pos, exp, digits) = case
        packed, rc_want, back = model_pack(pos, exp, list(digits), length)
        if fields_txt[0] != packed.hex().upper():
            return "bytes %s, want %s" % (fields_txt[0], packed.hex().upper())
        rest = [int(f) for f in fields_txt[1:]]
        if pos == -1:
            return None if rest[0] == 0 and rest[1] == -1 else "read back: want NULL"
        if back is None:
            return None if rest[0] == rc_want else "read back rc %d, want %d" % (rest[0], rc_want)
        return check_record_result(rest, rc_want, rec_of(back))
    if kind == "cvasc":
        rc_want, rec_want = model_cvasc(case[1])
        return check_record_result([int(f) for f in fields_txt], rc_want, rec_want)
    if kind == "toasc":
        _, width, places, (pos, exp, digits) = case
        rc_want, field_want = model_toasc(rec_value(pos, exp, digits), width, places)
        rc_txt, _, rest = line.partition(" ")
        got = rest[1:-1] if rest.startswith("|") and rest.endswith("|") else None
        if int(rc_txt) != rc_want or got != field_want:
            return "want %d |%s|" % (rc_want, field_want)
        return None
    if kind == "roundtrip":
        return check_record_result([int(f) for f in fields_txt], 0, case[1])
    return "unknown case"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("driver")
    ap.add_argument("--cases", type=int, default=4000, help="random rounds")
    ap.add_argument("--seed", type=int, default=20261216)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    cases = make_cases(rng, args.cases)
    return run_driver(args.driver, [c[0] for c in cases], [c[1] for c in cases], check,
                      args.seed)


if __name__ == "__main__":
    sys.exit(main())
