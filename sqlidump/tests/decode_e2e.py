#!/usr/bin/env python3
"""The message decoder on a real trace: the decoder's test client runs against the stand-in
server with SQLIDEBUG=2:DIR/t and FET_BUF_SIZE=4096 (so that replies span records), and
sqlidump's text for the file is checked against what the client did: no message it cannot
decode, each statement text printed once and whole, 1,000 SQ_TUPLE lines, both SQ_ERR
blocks with their numbers (and the trigger's SQLSTATE and text), the -summary counts, and
the 20 INSERTs that differ only in literals as one record under -stmt_stat and 20 under
-stmt_stat -nogroup.

usage: decode_e2e.py BUILD_DIR SOURCE_DIR"""
import re
import shutil
import sys
import tempfile

from traced_session import USER, error_lines, printer, traced_client


def count(text, needle):
    return text.count(needle)


def summary_value(text, label):
    m = re.search(re.escape(label) + r" = (\d+)", text)
    assert m, (label, text[-3000:])
    return int(m.group(1))


def main():
    build, source = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="sqlidump_decode_")
    try:
        path, _ = traced_client(build, source, work, ["sqlidump_decode_client", "decoded@{server}", USER],
                                extra_env={"FET_BUF_SIZE": "4096"})
        show = printer(build, path)
        text = show()
        assert not error_lines(text), error_lines(text)[:5]
        statements = ["create table d (id integer, name char(10))", "insert into d values (?, ?)",
                      "select n from big order by n", "select * from no_such_table",
                      "insert into guarded values (-1)"]
        statements += ["insert into d (id, name) values (%d, 'lit%d')" % (100 + i, i) for i in range(1, 21)]
        for s in statements:
            want = 2 if s == "insert into d values (?, ?)" else 1   # prepared, and the insert cursor's
            got = count(text, 'CMD.....: "%s" [%d]\n' % (s, len(s)))
            assert got == want, (s, got)
        assert count(text, "\tSQ_TUPLE\n") == 1000, count(text, "\tSQ_TUPLE\n")
        # The records of the cursor's replies: more than one, so rows went on across records.
        assert count(text, "\t\tTuple length: 4\n") == 1000
        for number in ("-206", "-937"):
            assert "\t\tSQL error..........: %s\n" % number in text, number
        assert '\t\tSQLSTATE...........: "U0001" [5]\n' in text
        assert '\t\tTQ error message...: "negative values refused" [23]\n' in text

        summary = show("-summary")
        prepares = count(text, "\tSQ_PREPARE\n")
        assert prepares >= 22, prepares        # 21 prepared statements and the two cursors' texts at least
        assert summary_value(summary, " Number of prepare statements encountered") == prepares
        assert summary_value(summary, " Number of execute statements encountered") == count(text, "\tSQ_EXECUTE\n")
        assert summary_value(summary, " Number of        open cursor encountered") == 2
        assert summary_value(summary, " Number of       close cursor encountered") == 2
        m = re.search(r" Number of non-blob fetch = (\d+), averge size of each fetch is ([\d.]+)", summary)
        assert m and int(m.group(1)) == 1000 and float(m.group(2)) == 4.0, m and m.group(0)
        puts = count(text, "\tSQ_PUT\n")
        rows = sum(int(r) for r in re.findall(r"\t\t# rows\.{10}: (\d+)\n", text))
        assert puts >= 1 and rows == 4, (puts, rows)
        m = re.search(r" Number of   non-blob put = (\d+),", summary)
        assert m and int(m.group(1)) == puts, m and m.group(0)

        grouped = show("-stmt_stat")
        record = "SQL: INSERT INTO d (id, name) VALUES (? , ? )"   # a masked number leaves a blank
        assert count(grouped, record) == 1, count(grouped, record)
        apart = show("-stmt_stat", "-nogroup")
        assert count(apart, record) == 20, count(apart, record)
        print("sqlidump decode e2e: %d prepares, 1000 tuples, %d puts, both errors, statements grouped" %
              (prepares, puts))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
