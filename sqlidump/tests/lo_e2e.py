#!/usr/bin/env python3
"""The large-object, client-file and routine messages on a real trace: the test client runs
against the stand-in server (with --client-files) traced by the runtime and the trace is
printed with no invalid-message or error line: a TEXT and a BYTE value of 100 KB inserted and
fetched back, whose SQ_BLOB chunks under -blob dump exactly the bytes sent and whose blob
counters under -summary equal the sizes; COPY CLIENT FILE src TO dst (SQ_FILE open, read,
write and close, SQ_FILE_READ and SQ_FILE_WRITE with 64-bit sizes, the total equal to the
file's); a fast-path call of fp_add (the lookup, SQ_FPARAM with the routine's description,
the result); a smart large object written and read back through SQ_LODATA, the offset in
hexadecimal.

usage: lo_e2e.py BUILD_DIR SOURCE_DIR"""
import os
import re
import shutil
import sys
import tempfile

from traced_session import USER, error_lines, printer, traced_client

SIZE = 100 * 1024


def blob_chunks(text, direction):
    """The bytes the hex dumps of the SQ_BLOB messages of one direction's records show."""
    out = bytearray()
    record = None
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("C->S") or line.startswith("S->C"):
            record = line[:4]
        if record == direction and re.match(r"^\t\t<\d+ bytes of BLOB DATA>$", line):
            i += 1
            while i < len(lines) and not lines[i].startswith("HEX DUMP:"):
                i += 1
            i += 1
            while i < len(lines) and not lines[i].startswith("====="):
                m = re.match(r"^ *0x[0-9a-f]+: ((?: [0-9a-f]{2})+)", lines[i]) or re.match(r"^ +0: ((?: [0-9a-f]{2})+)", lines[i])
                if m:
                    out += bytes(int(h, 16) for h in m.group(1).split())
                i += 1
        i += 1
    return bytes(out)


def main():
    build, source = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="sqlidump_lo_")
    try:
        files = os.path.join(work, "files")
        os.makedirs(files)
        data = bytes((i * 31 + 5) & 0xFF for i in range(100001))
        open(os.path.join(files, "src"), "wb").write(data)
        path, _ = traced_client(build, source, work, ["sqlidump_lo_client", "{server}", USER, str(SIZE)],
                                ["--client-files", files])
        assert open(os.path.join(files, "dst"), "rb").read() == data
        show = printer(build, path)
        text = show("-blob")
        assert not error_lines(text), error_lines(text)[:5]
        sent_bytes = bytes(((i * 131 + 7) & 0xFF) for i in range(SIZE))
        sent_text = bytes(ord("a") + i % 26 for i in range(SIZE))
        assert blob_chunks(text, "C->S") == sent_bytes + sent_text, len(blob_chunks(text, "C->S"))
        summary = show("-summary")
        m = re.search(r" Number of       blob put = (\d+), averge size of each   put is ([\d.]+)", summary)
        assert m and int(m.group(1)) * float(m.group(2)) == 2 * SIZE, m and m.group(0)
        m = re.search(r" Number of     blob fetch = (\d+), averge size of each fetch is ([\d.]+)", summary)
        assert m and round(int(m.group(1)) * float(m.group(2))) == 2 * SIZE, m and m.group(0)

        for line in ("\tSQ_FILE\n\t\tOptype..: 0\n", "\tSQ_FILE\n\t\tOptype..: 3\n", "\tSQ_FILE_READ\n", "\tSQ_FILE_WRITE\n",
                     "\t\tTotal Size : 0x%016x\n" % len(data)):
            assert line in text, line
        assert "\tSQ_GETROUTINE\n\t\tSignature..:" in text
        assert "\tSQ_FPARAM\n\t\tFunc State:" in text and "\t\t# return...: 1\n" in text and "\t\t# Params...: 2\n" in text
        assert "\tSQ_EXFPROUTINE\n" in text and "\tSQ_FPROUTINE\n" in text
        # The smart large object: a write of 10,000 bytes and its reply, then a read of 1,000
        # after a seek to 0x1000 and its reply with the bytes.
        for line in ("\tSQ_LODATA\n\t\t Optype : 2\n\t\t lofd :", "\t\t Total Size: 10000\n",
                     "\tSQ_LODATA\n\t\t Optype : 1\n\t\t lofd :", "\t\t Offset: 0x0000000000001000\n",
                     "\t\t Total Size: 1000\n\t\t Size: 1000\n"):
            assert line in text, (line, text[text.find("SQ_LODATA"):][:1500])
        print("sqlidump lo e2e: blobs of %d bytes, a client file of %d bytes, fp_add" % (SIZE, len(data)))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
