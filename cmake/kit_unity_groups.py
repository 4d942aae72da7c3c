#!/usr/bin/env python3
"""Groups the sources of a test program for a unity build.

    kit_unity_groups.py [--library] BATCH SOURCE...

prints one line per source, "<group>\t<source>", in the order given; group "-" means the
source is compiled on its own.  A unity source includes its files one after another, so a
file sees every name the files before it declared at file scope (static and anonymous-
namespace helpers, constants, types, macros) and their using-directives.  Two files share a
group only when that cannot change what the later one means: the earlier declares no name
at file scope that the later one mentions at all, and has no using-directive the later one
lacks.  A group holds at most BATCH files.

With --library the sources are those of one library, which call each other's functions: a
function or variable of external linkage that an earlier file declares is then no reason to
keep a later file that uses it apart (it is the same one either way); a name of the earlier
file's own (static, in an anonymous namespace, a type, constant or alias) still is.
"""
import re
import sys

TOKEN = re.compile(r"""
    (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^(\s]{0,16})\()   # raw string, body found below
  | (?P<str>(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?\d(?:[eEpP][+-]|[\w.']|)*)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<punct>::|->|[^\s\w])
""", re.VERBOSE)

MACRO_CALL = re.compile(r"^[A-Z][A-Z0-9_]*$")
RAW_START = re.compile(r'R"([^(\s]{0,16})\(')
SPECIAL = re.compile(r"""//|/\*|["']""")


def strip_comments(text):
    """The text with comments replaced by a space; strings and characters kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        # Straight to the next place where a comment, string or character may start.
        m = SPECIAL.search(text, i)
        if not m:
            out.append(text[i:])
            break
        out.append(text[i:m.start()])
        i = m.start()
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            out.append(" ")
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == '"' or c == "'":
            m = RAW_START.match(text, i - 1) if c == '"' and i > 0 else None
            if m:
                # A raw string: kept whole, whatever it holds.
                end = text.find(")" + m.group(1) + '"', m.end())
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append(text[i:end])
                i = end
                continue
            if c == "'" and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"):
                # A digit separator (1'000) or the end of a prefixed literal already taken.
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokens(code):
    pos = 0
    while True:
        m = TOKEN.search(code, pos)
        if not m:
            return
        if m.group("raw") is not None:
            end = code.find(")" + m.group("delim") + '"', m.end())
            pos = len(code) if end < 0 else end + len(m.group("delim")) + 2
            yield "STR"
            continue
        pos = m.end()
        if m.group("str") is not None or m.group("chr") is not None:
            yield "STR"
        elif m.group("num") is not None:
            yield "NUM"
        else:
            yield m.group(0)


def split_directives(text):
    """(code without preprocessor lines, [directive lines])"""
    code, directives = [], []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("#"):
            d = line
            while d.endswith("\\") and i + 1 < len(lines):
                i += 1
                d = d[:-1] + " " + lines[i]
            directives.append(d.strip())
            code.append("")
        else:
            code.append(line)
        i += 1
    return "\n".join(code), directives


def is_id(t):
    return bool(t) and (t[0].isalpha() or t[0] == "_")


def has_top_level(st, token):
    """Whether token occurs in st outside brackets."""
    depth = 0
    for t in st:
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
        elif t == token and depth == 0:
            return True
    return False


def skip_template_head(st):
    """st without leading 'template <...>' heads."""
    while st and st[0] == "template":
        depth, j = 0, 1
        while j < len(st):
            if st[j] == "<":
                depth += 1
            elif st[j] == ">":
                depth -= 1
                if depth == 0:
                    j += 1
                    break
            j += 1
        st = st[j:]
    return st


def name_before(st, stop):
    """The identifier just before the first token of stop at bracket depth 0."""
    depth = 0
    for j, t in enumerate(st):
        if depth == 0 and t in stop and j > 0:
            k = j - 1
            if st[k] in ("=", "==", "!", "<", ">", "+", "-", "*", "/", "[", "]", "(", ")", "&", "|", "^", "%", "~"):
                # operator@ : record the word "operator"
                while k >= 0 and not is_id(st[k]):
                    k -= 1
                return st[k] if k >= 0 and st[k] == "operator" else None
            return st[k] if is_id(st[k]) else None
        if t in "([":
            depth += 1
        elif t in ")]":
            depth -= 1
    return None


def declared_of_statement(st, declared, functions, usings, using_decls, opening_brace):
    st = skip_template_head(st)
    st = [t for t in st if t not in ("static", "inline", "constexpr", "const", "extern",
                                     "thread_local", "[[", "]]", "maybe_unused", "nodiscard")]
    if not st:
        return
    head = st[0]
    if head == "using":
        if len(st) > 1 and st[1] == "namespace":
            usings.add("".join(st[2:]))
        elif "=" in st:
            declared.add(st[1])
        else:
            ids = [t for t in st if is_id(t)]
            if ids:
                using_decls[ids[-1]] = "".join(st[1:])
        return
    if head == "static_assert":
        return
    if head == "typedef":
        if "(" in st and "*" in st:
            # typedef R (*name)(args)
            k = st.index("*")
            if k + 1 < len(st) and is_id(st[k + 1]):
                declared.add(st[k + 1])
                return
        ids = [t for t in st if is_id(t)]
        if ids:
            declared.add(ids[-1])
        return
    if head in ("struct", "class", "union", "enum"):
        k = 1
        if head == "enum" and k < len(st) and st[k] in ("class", "struct"):
            k += 1
        if head == "enum" and k < len(st) and st[k] == ":":
            # An unnamed enumeration: its items are all it declares.
            return
        while k < len(st) and st[k] in ("alignas", "(", ")", "NUM", "final"):
            k += 1
        if k < len(st) and is_id(st[k]) and (opening_brace or "(" not in st):
            declared.add(st[k])
            if "(" not in st and "=" not in st:
                return
    if has_top_level(st, "="):
        depth = 0
        for j, t in enumerate(st):
            if t in "([{":
                depth += 1
            elif t in ")]}":
                depth -= 1
            elif t == "=" and depth == 0:
                pre = st[:j]
                while pre and pre[-1] == "]":
                    # name[...] = ...
                    k = len(pre) - 1
                    while k >= 0 and pre[k] != "[":
                        k -= 1
                    pre = pre[:k]
                ids = [t for t in pre if is_id(t)]
                if ids:
                    declared.add(ids[-1])
                return
    if "(" in st:
        n = name_before(st, ("(",))
        if n is None:
            return
        k = st.index("(")
        if MACRO_CALL.match(n) and k == 1:
            # A macro call at file scope (TEST(...), INSTANTIATE_TEST_SUITE_P(...)).
            return
        declared.add(n)
        functions.add(n)
        return
    pre = st
    while pre and pre[-1] == "]":
        k = len(pre) - 1
        while k >= 0 and pre[k] != "[":
            k -= 1
        pre = pre[:k]
    ids = [t for t in pre if is_id(t)]
    if ids:
        declared.add(ids[-1])


# Words after which a name is used, not declared: "return x", "case X", ...
USE_AFTER = {"return", "case", "throw", "else", "do", "new", "delete", "sizeof", "typeid",
             "decltype", "co_return", "co_yield", "co_await", "not", "and", "or", "alignof",
             "noexcept", "static_cast", "const_cast", "reinterpret_cast", "dynamic_cast"}


NAMESPACES = ("ns", "anon")


class Scan:
    """What one file declares at file scope and which names it looks up."""

    def __init__(self, path):
        self.declared = set()       # names declared at file scope (no using-declarations)
        self.functions = set()      # the functions among them
        self.local = set()          # those of the file's own (not of external linkage)
        self.defined = set()        # the functions of external linkage it defines
        self.macros = set()         # names it #defines
        self.usings = set()         # namespaces of its file-scope using-directives
        self.using_decls = {}       # name -> what its file-scope using-declaration names
        self.mentioned = set()      # every identifier
        self.uses = set()           # identifiers looked up unqualified, not as declarators
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        code, directives = split_directives(text)
        for d in directives:
            m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", d)
            if m:
                self.macros.add(m.group(1))
            if not re.match(r"#\s*include", d):
                self.mentioned.update(t for t in tokens(d[1:]) if is_id(t))
        self._walk(list(tokens(code)))

    def _statement(self, st, opening_brace, anonymous):
        declared, functions = set(), set()
        declared_of_statement(st, declared, functions, self.usings, self.using_decls,
                              opening_brace)
        self.declared |= declared
        self.functions |= functions
        # A function or variable of the library's own (external linkage) is the same one in
        # every file; everything else a file declares at file scope is its own.
        shared = not anonymous and "static" not in st and (
            (declared and declared <= functions) or "extern" in st)
        if not shared:
            self.local |= declared
        elif opening_brace and functions:
            # A function of external linkage defined here, unless it is a class's member
            # (A::f) or an operator: two files that define one of the same name are two
            # overloads, which a batch would show to each other.
            name = next(iter(functions))
            k = len(st) - 1 - st[::-1].index(name) if name in st else 0
            if name != "operator" and (k == 0 or st[k - 1] != "::"):
                self.defined |= functions

    def _walk(self, toks):
        stack = []          # kinds of the open braces: ns, class, enum, init, func, block
        st = []             # the file-scope statement being read
        named = False       # whether st's name was taken at its opening brace
        enum_next = False   # inside a file-scope unscoped enum: the next name is an item
        prev = ""
        for i, t in enumerate(toks):
            if is_id(t):
                self.mentioned.add(t)
                nxt = toks[i + 1] if i + 1 < len(toks) else ""
                qualified = prev in (".", "->", "::")
                declarator = (is_id(prev) and prev not in USE_AFTER) or prev == ">"
                if not qualified and not (declarator and nxt in ("=", "(", "{", ";", "[", ",", ")", ":")):
                    self.uses.add(t)
            prev = t
            if not all(k in NAMESPACES for k in stack):
                top = stack[-1]
                if top == "enum" and all(k in NAMESPACES for k in stack[:-1]):
                    if t == "}":
                        stack.pop()
                        st.append("}")
                    elif enum_next and is_id(t):
                        self.declared.add(t)
                        self.local.add(t)
                        enum_next = False
                    elif t == ",":
                        enum_next = True
                    continue
                if t == "{":
                    stack.append("block")
                elif t == "}":
                    kind = stack.pop()
                    if all(k in NAMESPACES for k in stack):
                        if kind == "func":
                            st, named = [], False
                        else:
                            st.append("}")
                continue
            if t == "{":
                if "namespace" in st or st == ["extern", "STR"]:
                    stack.append("anon" if st == ["namespace"] else "ns")
                    st, named = [], False
                    continue
                if has_top_level(st, "="):
                    stack.append("init")
                    continue
                body = [x for x in skip_template_head(st)
                        if x not in ("typedef", "static", "inline", "constexpr", "const")]
                if body and body[0] in ("struct", "class", "union", "enum") and "(" not in body:
                    self._statement(st, True, "anon" in stack)
                    named = True
                    scoped = body[0] == "enum" and len(body) > 1 and body[1] in ("class", "struct")
                    if body[0] == "enum" and not scoped:
                        stack.append("enum")
                        enum_next = True
                    else:
                        stack.append("class")
                    continue
                self._statement(st, True, "anon" in stack)
                stack.append("func")
                continue
            if t == "}":
                if stack:
                    stack.pop()
                st, named = [], False
                continue
            if t == ";":
                if st and not named:
                    self._statement(st, False, "anon" in stack)
                st, named = [], False
                continue
            st.append(t)


def conflicts(earlier, later):
    """Whether the later file could mean something else after the earlier one."""
    a, b = earlier, later
    if a.declared & b.declared or a.macros & b.mentioned or not a.usings <= b.usings:
        return True
    if a.declared & b.uses:
        return True
    for name, what in a.using_decls.items():
        if name in b.mentioned and b.using_decls.get(name) != what:
            return True
    return False


def library_conflicts(earlier, later):
    """conflicts() for the files of one library: a function or variable of external
    linkage that one file defines and another calls is the same one in a batch as apart, so
    only the names a file has of its own (static, in an anonymous namespace, its types,
    constants and aliases) keep two files apart: when the other file declares or uses the
    same name (a use in the earlier file means a declaration of it, from some header, that
    the later file would then see beside its own), and two functions of external linkage
    of the same name that both define (overloads that would see each other)."""
    a, b = earlier, later
    if a.local & (b.declared | b.uses) or (a.declared | a.uses) & b.local:
        return True
    if a.defined & b.defined:
        return True
    if a.macros & b.mentioned or not a.usings <= b.usings:
        return True
    for name, what in a.using_decls.items():
        if name in b.mentioned and b.using_decls.get(name) != what:
            return True
    return False


def main():
    args = sys.argv[1:]
    clash = conflicts
    if args and args[0] == "--library":
        clash = library_conflicts
        args = args[1:]
    batch = int(args[0])
    sources = args[1:]
    scans = [Scan(s) for s in sources]
    groups = []         # lists of indices
    for i, s in enumerate(scans):
        for g in groups:
            if len(g) < batch and not any(clash(scans[j], s) for j in g):
                g.append(i)
                break
        else:
            groups.append([i])
    group_of = {}
    for n, g in enumerate(groups):
        for i in g:
            group_of[i] = str(n) if len(g) > 1 else "-"
    for i, s in enumerate(sources):
        print(f"{group_of[i]}\t{s}")


if __name__ == "__main__":
    main()
