#!/usr/bin/env python3
"""A module's string table for platform/ui: lines "number<TAB>text" (\\t, \\n and \\\\ escaped;
blank lines and lines from '#' passed over) into a C++ source that defines the module's
resources, "velmkit_ui_resources", with its templates when a list of them is named (an array of
template pointers ended by a null, defined in the module's own sources).

usage: ui_strings_gen.py TABLE OUTPUT [TEMPLATE_LIST]"""
import sys


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text):
            n = text[i + 1]
            if n not in 'tn\\':
                sys.exit(f"{where}: unknown escape \\{n}")
            out.append({'t': '\t', 'n': '\n', '\\': '\\'}[n])
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def c_literal(text):
    out = ['"']
    for b in text.encode('utf-8'):
        ch = chr(b)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 0x20 <= b < 0x7f and ch != '?':
            out.append(ch)
        else:
            out.append('\\%03o' % b)
    out.append('"')
    return ''.join(out)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    table, output = sys.argv[1], sys.argv[2]
    templates = sys.argv[3] if len(sys.argv) == 4 else None
    rows = {}
    with open(table, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n').rstrip('\r')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            where = f"{table}:{n}"
            number, sep, text = line.partition('\t')
            if not sep or not number.strip().isdigit():
                sys.exit(f"{where}: a line is a number, a tab and the text")
            value = int(number)
            if value > 0xFFFFFFFF:
                sys.exit(f"{where}: {value} is too large")
            if value in rows:
                sys.exit(f"{where}: string {value} given twice")
            rows[value] = unescape(text, where)
    out = ['// Generated from ' + table.split('/')[-1] + ' by ui_strings_gen.py.',
           '#include "platform/ui.h"', '', 'namespace {', '',
           'const plat_ui_string strings[] = {']
    for value in sorted(rows):
        out.append(f'    {{{value}u, {c_literal(rows[value])}}},')
    if not rows:
        out.append('    {0u, ""},')
    out += ['};', '', '} // namespace', '']
    if templates:
        out += [f'extern const plat_ui_template *const {templates}[];', '']
    # Constant: nothing of it is written at load time, so a program's own table of the same
    # name can never be written in its place.
    out += ['extern "C" __attribute__((visibility("default"))) constexpr plat_ui_resources velmkit_ui_resources = {',
            f'    {len(rows)}, strings, {templates if templates else "nullptr"},',
            '};', '']
    with open(output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))


main()
