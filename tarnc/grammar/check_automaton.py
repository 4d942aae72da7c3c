#!/usr/bin/env python3
"""Checks the statement grammar's automaton, from bison's XML report, against conflicts.txt:
its counts, every conflict and the side that wins it, and the rules never reduced.

    check_automaton.py REPORT.xml conflicts.txt

Prints what it found and every fault, one a line; exits 1 when there is a fault.

    check_automaton.py --expect REPORT.xml conflicts.txt STAMP

checks only the numbers of conflicts left to bison's default (the list's "expect" lines),
as the build does, and writes STAMP when they hold.

An entry of the list that begins with "accepted" is a known exception: bison resolves its
conflicts the other way (or as it says), and neither is a fault; it must still meet a
conflict."""

import sys
import xml.etree.ElementTree as ET

# How bison's counts differ from those of the list (README.md): bison numbers no error rule
# of its own, and its automaton has one state more, the one after $end.
RULES_OFFSET = -1
STATES_OFFSET = 1

# Terminals bison adds to the named ones.
BISON_TERMINALS = {"$end", "error", "$undefined", "YYUNDEF"}


class Rule:
    def __init__(self, number, lhs, rhs, usefulness):
        self.number = number
        self.lhs = lhs
        self.rhs = rhs
        self.usefulness = usefulness

    def text(self):
        return "%d %s(%s)" % (self.number, self.lhs, " ".join(self.rhs))


class Report:
    """What the check needs of bison's XML report."""

    def __init__(self, path):
        self.rules = {}
        self.terminals = []      # (name, token number, usefulness)
        self.nonterminals = []   # (name, usefulness)
        self.states = 0
        # Per state: shifted tokens, [(token, rule, enabled)], [(rule, token, type)].
        self.conflict_states = []
        for _, el in ET.iterparse(path, events=("end",)):
            if el.tag == "rule":
                rhs = [s.text for s in el.find("rhs").findall("symbol")]
                self.rules[int(el.get("number"))] = Rule(
                    int(el.get("number")), el.find("lhs").text, rhs, el.get("usefulness"))
            elif el.tag == "terminal":
                self.terminals.append(
                    (el.get("name"), int(el.get("token-number")), el.get("usefulness")))
            elif el.tag == "nonterminal":
                self.nonterminals.append((el.get("name"), el.get("usefulness")))
            elif el.tag == "state":
                self.states += 1
                self._state(el)
                el.clear()

    def _state(self, el):
        actions = el.find("actions")
        shifts = {t.get("symbol") for t in actions.find("transitions")
                  if t.get("type") == "shift"}
        # The accept action is no reduction ("accept" in place of a rule number).
        reductions = [(r.get("symbol"), int(r.get("rule")), r.get("enabled") == "true")
                      for r in actions.find("reductions") if r.get("rule") != "accept"]
        solved = [(int(r.get("rule")), r.get("symbol"), r.get("type"))
                  for r in el.find("solved-conflicts")]
        self.conflict_states.append((int(el.get("number")), shifts, reductions, solved))


class Conflict:
    """One lookahead of one state with more than one action: the candidates (rules, and
    "shift" when the token could be shifted) and the one taken ("error" for none)."""

    def __init__(self, state, token, candidates, winner, precedence):
        self.state = state
        self.token = token
        self.candidates = candidates
        self.winner = winner
        self.precedence = precedence   # decided by bison from precedence declarations

    def kind(self):
        rules = [c for c in self.candidates if c != "shift"]
        return "sr" if "shift" in self.candidates and len(rules) == 1 else \
            "rr" if "shift" not in self.candidates else "sr+rr"


def conflicts_of(report):
    found = []
    sr_count = 0
    rr_count = 0
    for number, shifts, reductions, solved in report.conflict_states:
        tokens = {t for t, _, _ in reductions if t != "$default"} | {t for _, t, _ in solved}
        for token in sorted(tokens):
            rules = [r for t, r, _ in reductions if t == token]
            enabled = [r for t, r, e in reductions if t == token and e]
            decided = [(r, kind) for r, t, kind in solved if t == token]
            shiftable = token in shifts or bool(decided)
            # bison's own counts: a token both shifted and in a lookahead set, and every
            # reduction of a token beyond the first.
            if token in shifts and rules:
                sr_count += 1
            if len(rules) >= 2:
                rr_count += len(rules) - 1
            candidates = set(rules) | {r for r, _ in decided}
            if shiftable:
                candidates.add("shift")
            if len(candidates) < 2:
                continue
            default = [r for t, r, e in reductions if t == "$default" and e]
            if enabled:
                winner = enabled[0]
            elif token in shifts:
                winner = "shift"
            elif any(kind == "reduce" for _, kind in decided) and default:
                winner = default[0]
            else:
                winner = "error"
            found.append(Conflict(number, token, candidates, winner, bool(decided)))
    return found, sr_count, rr_count


def split_fields(line):
    """Blank-separated fields; a parenthesised right-hand side stays with its name."""
    fields = []
    depth = 0
    current = ""
    for c in line:
        if c.isspace() and depth == 0:
            if current:
                fields.append(current)
            current = ""
            continue
        depth += c == "("
        depth -= c == ")"
        current += c
    if current:
        fields.append(current)
    return fields


class RulePattern:
    def __init__(self, text):
        self.text = text
        if "(" in text:
            self.lhs = text[:text.index("(")]
            self.rhs = text[text.index("(") + 1:-1].split()
        else:
            self.lhs = text
            self.rhs = None

    def matches(self, rule):
        return rule.lhs == self.lhs and (self.rhs is None or self.rhs == rule.rhs)


class Where:
    def __init__(self, fields, line):
        if fields == ["anywhere"]:
            self.kind, self.tokens = "anywhere", set()
        elif len(fields) >= 2 and fields[0] in ("before", "except"):
            self.kind, self.tokens = fields[0], set(fields[1:])
        else:
            raise ValueError("line %d: expected before/except TOKENS or anywhere" % line)

    def holds(self, token):
        return self.kind == "anywhere" or (token in self.tokens) == (self.kind == "before")


class Entry:
    """An rr or sr entry: WINNER over LOSER, either being "shift" or a rule pattern."""

    def __init__(self, line, text, winner, loser, where):
        self.line = line
        self.text = text
        self.winner = winner
        self.loser = loser
        self.where = where
        self.met = 0   # conflicts resolved as the entry says
        # An accepted entry: a known exception, which bison resolves the other way.
        self.accepted = False
        self.against = 0   # conflicts resolved the other way

    @staticmethod
    def side_matches(side, candidate, rules):
        if side == "shift" or candidate == "shift":
            return side == candidate
        return side.matches(rules[candidate])


class Expected:
    def __init__(self, path):
        self.counts = {}
        self.expect = {}
        self.levels = {}     # chain -> [(assoc, tokens)], loosest first
        self.entries = []
        self.never = []      # (line, pattern, met)
        with open(path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                fields = split_fields(raw.split("#", 1)[0])
                if fields:
                    self._entry(number, fields, raw.split("#", 1)[0].strip())

    def _entry(self, line, fields, text):
        key = fields[0]
        if key == "accepted" and len(fields) >= 2 and fields[1] in ("rr", "sr"):
            self._entry(line, fields[1:], text)
            self.entries[-1].accepted = True
        elif key == "count" and len(fields) >= 3:
            self.counts[fields[1]] = [int(v) for v in fields[2:]]
        elif key == "expect" and len(fields) == 3:
            self.expect[fields[1]] = int(fields[2])
        elif key == "level" and len(fields) >= 4 and fields[2] in ("left", "prefix", "postfix"):
            self.levels.setdefault(fields[1], []).append((fields[2], set(fields[3:])))
        elif key == "rr" and len(fields) >= 4 and fields[2] == "over":
            self.entries.append(Entry(line, text, RulePattern(fields[1]), RulePattern(fields[3]),
                                      Where(fields[4:], line)))
        elif key == "sr" and len(fields) >= 3 and fields[1] in ("reduce", "shift"):
            rule = RulePattern(fields[2])
            winner, loser = (rule, "shift") if fields[1] == "reduce" else ("shift", rule)
            self.entries.append(Entry(line, text, winner, loser, Where(fields[3:], line)))
        elif key == "never" and len(fields) == 2:
            self.never.append([line, RulePattern(fields[1]), False])
        else:
            raise ValueError("line %d: not an entry: %s" % (line, text))

    def level_of_rule(self, rule):
        """(chain, level) of an operator rule, or None."""
        for chain, levels in self.levels.items():
            for i, (assoc, tokens) in enumerate(levels):
                r = rule.rhs
                if assoc == "left" and len(r) == 3 and r[0] == r[2] and r[1] in tokens:
                    return chain, i
                if assoc == "prefix" and len(r) == 2 and r[0] in tokens:
                    return chain, i
        return None

    def level_of_token(self, chain, token):
        for i, (assoc, tokens) in enumerate(self.levels.get(chain, [])):
            if assoc != "prefix" and token in tokens:
                return i, assoc
        return None

    def by_levels(self, rule, token):
        """What the operator levels decide between reducing RULE and shifting TOKEN: "shift",
        "reduce", or None when they do not apply."""
        of_rule = self.level_of_rule(rule)
        if of_rule is None:
            return None
        chain, level = of_rule
        of_token = self.level_of_token(chain, token)
        if of_token is None:
            return None
        token_level, assoc = of_token
        if level != token_level:
            return "reduce" if level > token_level else "shift"
        return "reduce" if assoc == "left" else "shift"


def name(candidate, rules):
    return "shift" if candidate == "shift" else rules[candidate].text()


def check_pair(expected, rules, conflict, winner, loser):
    """None when WINNER over LOSER at the conflict's token is what the list says; a fault
    text otherwise."""
    token = conflict.token
    agreeing = [e for e in expected.entries if e.where.holds(token)
                and Entry.side_matches(e.winner, winner, rules)
                and Entry.side_matches(e.loser, loser, rules)]
    opposing = [e for e in expected.entries if e.where.holds(token)
                and Entry.side_matches(e.winner, loser, rules)
                and Entry.side_matches(e.loser, winner, rules)]
    for e in agreeing:
        e.met += 1
    where = "state %d, before %s: %s over %s" % (conflict.state, token, name(winner, rules),
                                                  name(loser, rules))
    listed = [e for e in opposing if not e.accepted]
    if listed:
        return "%s, but line %d says %s" % (where, listed[0].line, listed[0].text)
    if opposing:
        # The known exception the list accepts.
        for e in opposing:
            e.against += 1
        return None
    if "shift" in (winner, loser):
        rule = rules[loser if winner == "shift" else winner]
        decided = expected.by_levels(rule, token)
        if decided is not None:
            taken = "shift" if winner == "shift" else "reduce"
            if decided != taken:
                return "%s, but the operator levels give %s" % (where, decided)
            return None
    if agreeing:
        return None
    if winner == "shift":
        return None   # every other shift/reduce conflict goes to the shift
    if loser == "shift":
        return "%s: a reduction over a shift that the list does not give" % where
    return "%s: a reduce/reduce conflict that the list does not give" % where


def expect_only(report, expected, stamp):
    """The numbers of conflicts left to bison's default against the list's, as bison's
    %expect would check them (it does not for reduce/reduce conflicts outside GLR parsers);
    the stamp file is written when they are the list's."""
    _, sr_count, rr_count = conflicts_of(report)
    faults = ["%s conflicts: %d, the list says %d" % (what, value, expected.expect[what])
              for what, value in (("sr", sr_count), ("rr", rr_count))
              if what in expected.expect and expected.expect[what] != value]
    for fault in faults:
        print("%s: FAULT: %s" % (stamp, fault), file=sys.stderr)
    if faults:
        return 1
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("%d shift/reduce, %d reduce/reduce\n" % (sr_count, rr_count))
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "--expect":
        return expect_only(Report(argv[2]), Expected(argv[3]), argv[4])
    if len(argv) != 3:
        print("usage: check_automaton.py REPORT.xml conflicts.txt\n"
              "       check_automaton.py --expect REPORT.xml conflicts.txt STAMP",
              file=sys.stderr)
        return 2
    report = Report(argv[1])
    expected = Expected(argv[2])
    rules = report.rules
    faults = []

    # The counts.
    counts = expected.counts
    named = [(n, code) for n, code, _ in report.terminals if n not in BISON_TERMINALS]
    codes = sorted(code for _, code in named)
    got = {
        "nonterminals": [len(report.nonterminals)],
        "terminals": [len(named), codes[0] if codes else 0, codes[-1] if codes else 0],
        "states": [report.states - STATES_OFFSET],
        "rules": [len(rules) - RULES_OFFSET],
    }
    for what, value in got.items():
        print("%s: %s" % (what, " ".join(map(str, value))))
        if what in counts and counts[what] != value:
            faults.append("%s: %s, the list says %s" % (
                what, " ".join(map(str, value)), " ".join(map(str, counts[what]))))
    if "terminals" in counts and len(set(codes)) != len(codes):
        faults.append("terminals: two share a number")

    # The conflicts.
    found, sr_count, rr_count = conflicts_of(report)
    print("conflicts: %d shift/reduce, %d reduce/reduce left to bison's default; "
          "%d lookaheads with a conflict" % (sr_count, rr_count, len(found)))
    for what, value in (("sr", sr_count), ("rr", rr_count)):
        if what in expected.expect and expected.expect[what] != value:
            faults.append("%s conflicts: %d, the list says %d" % (what, value,
                                                                  expected.expect[what]))
    for conflict in found:
        if conflict.winner == "error":
            faults.append("state %d, before %s: no action is taken (a nonassociative "
                          "operator)" % (conflict.state, conflict.token))
            continue
        for loser in sorted(conflict.candidates - {conflict.winner}, key=str):
            fault = check_pair(expected, rules, conflict, conflict.winner, loser)
            if fault is not None:
                faults.append(fault)
        # Reductions that all lose to the shift still conflict among themselves: bison
        # would take the first rule, and the list's reduce/reduce entries say which.
        reduced = sorted(c for c in conflict.candidates if c != "shift")
        if conflict.winner == "shift" and len(reduced) >= 2:
            for loser in reduced[1:]:
                fault = check_pair(expected, rules, conflict, reduced[0], loser)
                if fault is not None:
                    faults.append(fault)
    defaulted = sum(1 for c in found if c.winner == "shift" and not c.precedence)
    print("%d lookaheads go to the shift by bison's default" % defaulted)
    for e in expected.entries:
        if e.accepted:
            print("line %d (%s): %d, %d the other way" % (e.line, e.text, e.met, e.against))
        else:
            print("line %d (%s): %d" % (e.line, e.text, e.met))
        if not e.met and not e.against:
            faults.append("line %d (%s): no conflict of the automaton is resolved so" % (
                e.line, e.text))

    # The rules never reduced, and symbols that serve nothing.
    for rule in rules.values():
        if rule.usefulness == "useful":
            continue
        listed = [n for n in expected.never if n[1].matches(rule)]
        for n in listed:
            n[2] = True
        print("never reduced (%s): %s" % (rule.usefulness, rule.text()))
        if not listed:
            faults.append("rule %s is never reduced (%s)" % (rule.text(), rule.usefulness))
    for line, pattern, met in expected.never:
        if not met:
            faults.append("line %d: %s is reduced" % (line, pattern.text))
    never_lhs = {r.lhs for r in rules.values() if r.usefulness != "useful"}
    for symbol, usefulness in report.nonterminals:
        if usefulness != "useful" and not (
                symbol in never_lhs and all(r.usefulness != "useful" for r in rules.values()
                                            if r.lhs == symbol)):
            faults.append("nonterminal %s is %s" % (symbol, usefulness))
    for symbol, _, usefulness in report.terminals:
        if usefulness not in ("useful", "unused-in-grammar"):
            faults.append("terminal %s is %s" % (symbol, usefulness))

    for fault in faults:
        print("FAULT: " + fault)
    print("%d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
