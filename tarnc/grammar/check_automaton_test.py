#!/usr/bin/env python3
"""The automaton check on small grammars: what it accepts and each fault it must report.

    check_automaton_test.py BISON"""

import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True   # nothing of the test is left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_automaton  # noqa: E402

BISON = "bison"

# Operators with precedence; a prefix minus; an empty rule that loses a reduce/reduce
# conflict to an earlier one (y over z before NUM); an empty rule reduced by %prec before ID
# (m over the shift of ID, so that STAR ID ID is never reduced); a shift/reduce conflict
# left to bison (the dangling ELSE).
GRAMMAR = """
%token NUM PLUS MINUS STAR ID IF THEN ELSE LP
%left PLUS MINUS
%left STAR
%precedence UNARY
%precedence ID
%precedence LP
%%
s: e | c | f ;
e: e PLUS e | e MINUS e | e STAR e | MINUS e %prec UNARY | NUM ;
c: LP y NUM | LP z NUM ;
y: %empty ;
z: %empty ;
d: IF e THEN f | IF e THEN f ELSE f ;
f: ID | STAR m ID | STAR ID ID | d ;
m: %empty %prec LP ;
"""

LIST = """
count nonterminals 9
count terminals 10 258 267
count states 30
count rules 21
expect sr 1
expect rr 1
level expr left PLUS MINUS
level expr left STAR
level expr prefix MINUS
rr y over z before NUM
sr reduce m() before ID
never z()
never f(STAR ID ID)
"""


def run(grammar, listing, options=()):
    """The check's exit status and output for a grammar and a list."""
    with tempfile.TemporaryDirectory() as tmp:
        y = os.path.join(tmp, "g.y")
        xml = os.path.join(tmp, "g.xml")
        txt = os.path.join(tmp, "g.txt")
        with open(y, "w") as f:
            f.write(grammar)
        with open(txt, "w") as f:
            f.write(listing)
        subprocess.run([BISON, "--xml=" + xml, "-o", os.path.join(tmp, "g.c"), y],
                       check=True, capture_output=True)
        out = io.StringIO()
        # An option goes before the report, its own argument after the list.
        args = [xml, txt] if not options else [options[0], xml, txt] + list(options[1:])
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = check_automaton.main(["check_automaton.py"] + args)
        return status, out.getvalue()


def faults(output):
    return [line[len("FAULT: "):] for line in output.splitlines() if line.startswith("FAULT: ")]


class CheckAutomaton(unittest.TestCase):
    def test_the_grammar_as_listed_passes(self):
        status, out = run(GRAMMAR, LIST)
        self.assertEqual(faults(out), [], out)
        self.assertEqual(status, 0)

    def test_each_fault_is_reported(self):
        cases = [
            # The counts, with bison's offsets applied.
            ("count states 30", "count states 31", "states: 30, the list says 31"),
            ("count rules 21", "count rules 20", "rules: 21, the list says 20"),
            ("count terminals 10 258 267", "count terminals 10 257 266",
             "terminals: 10 258 267, the list says 10 257 266"),
            ("expect rr 1", "expect rr 0", "rr conflicts: 1, the list says 0"),
            # A reduce/reduce conflict not listed.
            ("rr y over z before NUM", "", "a reduce/reduce conflict that the list does not give"),
            # A listed one resolved the other way.
            ("rr y over z before NUM", "rr z over y before NUM", "but line 11 says rr z over y"),
            # A reduction over a shift that the list does not give.
            ("sr reduce m() before ID", "", "a reduction over a shift that the list does not give"),
            # The shift where the list wants the reduction.
            ("sr reduce m() before ID",
             "sr reduce m() before ID\nsr reduce d(IF e THEN f) before ELSE",
             "but line 13 says sr reduce d(IF e THEN f) before ELSE"),
            # Operator levels other than bison's: * looser than + and -.
            ("level expr left PLUS MINUS\nlevel expr left STAR",
             "level expr left STAR\nlevel expr left PLUS MINUS", "but the operator levels give"),
            # An entry that meets no conflict, accepted as an exception or not.
            ("never z()", "never z()\nrr e over f before NUM", "no conflict of the automaton"),
            ("never z()", "never z()\naccepted rr e over f before NUM",
             "no conflict of the automaton"),
            # A rule never reduced that is not listed, and one listed that is reduced.
            ("never z()", "", "rule 12 z() is never reduced (useless-in-parser)"),
            ("never z()", "never z()\nnever y()", "y() is reduced"),
        ]
        for old, new, fault in cases:
            with self.subTest(new=new or "(no %s)" % old):
                status, out = run(GRAMMAR, LIST.replace(old, new))
                self.assertEqual(status, 1, out)
                self.assertTrue(any(fault in f for f in faults(out)), out)

    def test_an_accepted_exception_is_no_fault(self):
        # The conflict goes to y, the accepted entry says z: the known exception.
        status, out = run(GRAMMAR, LIST.replace("rr y over z before NUM",
                                                "accepted rr z over y before NUM"))
        self.assertEqual(faults(out), [], out)
        self.assertEqual(status, 0)
        self.assertIn("accepted rr z over y before NUM): 0, 1 the other way", out)

    def test_the_build_counts_the_conflicts(self):
        with tempfile.TemporaryDirectory() as tmp:
            stamp = os.path.join(tmp, "stamp")
            for listing, status in ((LIST, 0), (LIST.replace("expect sr 1", "expect sr 2"), 1),
                                    (LIST.replace("expect rr 1", "expect rr 0"), 1)):
                with self.subTest(listing=listing):
                    self.assertEqual(run(GRAMMAR, listing, ["--expect", stamp])[0], status)
                    self.assertEqual(os.path.exists(stamp), status == 0)
                    if status == 0:
                        os.remove(stamp)

    def test_unreachable_rules(self):
        grammar = GRAMMAR + "u: NUM NUM ;\n"
        status, out = run(grammar, LIST.replace("count nonterminals 9", "count nonterminals 10")
                          .replace("count rules 21", "count rules 22"))
        self.assertTrue(any(f.endswith("u(NUM NUM) is never reduced (useless-in-grammar)")
                            for f in faults(out)), out)
        listed = LIST.replace("count nonterminals 9", "count nonterminals 10").replace(
            "count rules 21", "count rules 22") + "never u(NUM NUM)\n"
        status, out = run(grammar, listed)
        self.assertEqual(faults(out), [], out)
        self.assertEqual(status, 0)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BISON = sys.argv.pop(1)
    unittest.main()
