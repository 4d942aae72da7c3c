#!/usr/bin/env python3
"""The trace printer on a real trace: the traced client of the tests runs against the stand-in
server with SQLIDEBUG=2:DIR/t, and sqlidump's lines for the file it wrote are checked against
what a short reader of the trace layout finds in the same file: one header line per data
record with its direction and length, the thread line once.  -o gives the same text, and a
copy cut inside its last record prints the cut-record line and still ends with status 0.
With -summary the elapsed, client and server-and-network times and the record counts are
those the same reader computes from the records' timestamps.

usage: trace_e2e.py BUILD_DIR SOURCE_DIR"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile


def records(data):
    """The records of a trace file: ('data', tag, length) or ('thread', digits) or ('fork', tag)."""
    assert data[:4] == b"SQLI", "not a trace file"
    at, out = 8, []
    while at < len(data):
        tag = data[at:at + 2].decode("latin-1")
        at += 2
        if tag == "MT":
            out.append(("thread", data[at:at + 8].decode("latin-1")))
            at += 8
        elif tag in ("CF", "SF"):
            out.append(("fork", tag))
            at += 4
        else:
            (n,) = struct.unpack(">I", data[at:at + 4])
            (stamp,) = struct.unpack("=d", data[at + 4:at + 12])
            at += 12 + n
            out.append(("data", tag, n, stamp))
    return out


def main():
    build, source = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="sqlidump_e2e_")
    pid = None
    try:
        env = dict(os.environ, STANDIN_USER="tracer", STANDIN_PASSWORD="trace-pw",
                   VELMSRV=os.path.join(build, "bin", "velmsrv"))
        out = subprocess.run([os.path.join(source, "server", "standin-env"), os.path.join(work, "srv")],
                             env=env, check=True, capture_output=True, text=True).stdout
        for name, value in re.findall(r"^export (\w+)='?([^'\n]*)'?$", out, re.M):
            env[name] = value
        pid = int(env["STANDIN_PID"])
        client_env = dict(env, SQLIDEBUG="2:" + os.path.join(work, "t"), TRACE_CLIENT_PASSWORD="trace-pw")
        client = subprocess.run([os.path.join(build, "bin", "sqlidump_trace_client"),
                                 "demo@" + env["VELMORTASERVER"], "tracer"],
                                env=client_env, capture_output=True, text=True)
        assert client.returncode == 0, client.stdout + client.stderr
        assert "rows read: 50" in client.stdout, client.stdout
        traces = [f for f in os.listdir(work) if f.startswith("t_")]
        assert len(traces) == 1, traces
        path = os.path.join(work, traces[0])
        data = open(path, "rb").read()
        expected = records(data)
        printer = os.path.join(build, "bin", "sqlidump")

        run = subprocess.run([printer, path], capture_output=True, text=True, env=dict(os.environ, TZ="UTC"))
        assert run.returncode == 0, run.stderr
        lines = run.stdout.split("\n")
        assert lines[0] == "SQLIDBG Version 1", lines[0]
        headers = [(m.group(1), int(m.group(2))) for m in
                   (re.match(r"^(C->S|S->C) \((\d+)\)", l) for l in lines) if m]
        want = [("C->S" if r[1] == "CS" else "S->C", r[2]) for r in expected if r[0] == "data"]
        assert headers == want, (headers[:5], want[:5])
        threads = [l for l in lines if l.startswith("CLIENT THREAD OSTCB ADDRESS: 0x")]
        want_threads = [r[1] for r in expected if r[0] == "thread"]
        assert len(want_threads) == 1 and threads == ["CLIENT THREAD OSTCB ADDRESS: 0x" + want_threads[0]], threads
        assert len(want) > 50, len(want)

        copy = os.path.join(work, "printed")
        again = subprocess.run([printer, "-o", copy, path], capture_output=True, text=True,
                               env=dict(os.environ, TZ="UTC"))
        assert again.returncode == 0 and again.stdout == "", again.stdout + again.stderr
        assert open(copy).read() == run.stdout

        # The time up to a client record is the client's, up to a server record the server's.
        stamps = [(r[1], r[3]) for r in expected if r[0] == "data"]
        client = server = 0.0
        for (_, before), (tag, stamp) in zip(stamps, stamps[1:]):
            if tag == "CS":
                client += stamp - before
            else:
                server += stamp - before
        summary = subprocess.run([printer, "-summary", path], capture_output=True, text=True,
                                 env=dict(os.environ, TZ="UTC"))
        assert summary.returncode == 0, summary.stderr
        for line in ("TOTAL ELAPSED CLOCK TIME (sec): %f" % (stamps[-1][1] - stamps[0][1]),
                     "CLIENT ELAPSED CLOCK TIME (sec): %f" % client,
                     "SERVER+NETWORK CLOCK TIME (sec): %f" % server,
                     " Number of C->S message send = %d" % sum(1 for t, _ in stamps if t == "CS"),
                     " Number of S->C message send = %d" % sum(1 for t, _ in stamps if t != "CS")):
            assert line in summary.stdout, (line, summary.stdout[-3000:])
        assert client > 0 and server > 0, (client, server)

        cut = os.path.join(work, "cut")
        with open(cut, "wb") as f:
            f.write(data[:-3])
        short = subprocess.run([printer, cut], capture_output=True, text=True, env=dict(os.environ, TZ="UTC"))
        assert short.returncode == 0, short.stderr
        assert short.stderr == cut + ": trace record cut short\n", short.stderr
        print("sqlidump e2e: %d data records, %d thread record, -o and the cut copy as expected" %
              (len(want), len(want_threads)))
        return 0
    finally:
        if pid is not None:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
