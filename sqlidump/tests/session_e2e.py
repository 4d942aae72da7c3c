#!/usr/bin/env python3
"""The session messages on real traces: the session test client runs against the stand-in
server in four profiles, each traced by the runtime and printed with no invalid-message
line from the first record to the last: the default profile (SQ_INTERNALVER 311, the
settings' SQ_INFO with DBTEMP and DBCENTURY shown as name=value); a server that answers
only with a version text, "6.00" (SQ_VERSION, and SQ_NFETCH without an array-size line);
two named connections switched with SET CONNECTION, BEGIN WORK and COMMIT WORK with
SQ_TXSTATE, a DATABASE statement that the server moves (SQ_REASSOC) and a second thread, so
that -stmt_stat -per_thread shows a slot for each connection; an XA branch started, ended,
prepared and committed through the runtime's XA switch, its XIDs printed as sent.

usage: session_e2e.py BUILD_DIR SOURCE_DIR"""
import os
import re
import shutil
import sys
import tempfile

from traced_session import USER, error_lines, printer, traced_client


def traced_run(build, source, work, name, scenario, server_args, extra_env=None):
    """The client's scenario against a stand-in started with server_args: the trace's text,
    which holds no error line, and the printer on the trace."""
    folder = os.path.join(work, name)
    path, _ = traced_client(build, source, folder, ["sqlidump_session_client", scenario, "{server}", USER], server_args,
                            extra_env)
    show = printer(build, path)
    text = show()
    assert not error_lines(text), (name, error_lines(text)[:5])
    return text, show


def main():
    build, source = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="sqlidump_sessions_")
    try:
        text, _ = traced_run(build, source, work, "default", "plain", [],
                             {"DBTEMP": "/tmp/traced", "DBCENTURY": "C"})
        assert "\tSQ_INTERNALVER\n\t\tInternal Version Number: 311\n" in text
        assert "\tSQ_INFO\n" in text and "\t\tINFO_ENV\n" in text
        assert '\t\t\t"DBTEMP"="/tmp/traced"\n' in text and '\t\t\t"DBCENTURY"="C"\n' in text, \
            text[text.find("SQ_INFO"):][:600]

        text, _ = traced_run(build, source, work, "old", "plain", ["--version-number", "0", "--version-text", "6.00"])
        assert "\tSQ_INTERNALVER\n" not in text
        assert "\tSQ_VERSION\n" in text and '"6.00"' in text, text[:1500]
        assert "\tSQ_NFETCH\n\t\tTuple buffer size:" in text and "Fetch Array  size" not in text

        text, show = traced_run(build, source, work, "sessions", "sessions", ["--moved", "sess3=velmsrv"])
        for message in ("\tSQ_CONNECT\n", "\tSQ_SETCONN\n", "\tSQ_DISCONNECT\n\t\tALL\n", "\tSQ_BEGIN\n",
                        "\tSQ_CMMTWORK\n", "\tSQ_TXSTATE\n", "\tSQ_DBOPEN\n", "\tSQ_REASSOC\n"):
            assert message in text, message
        for name in ("one", "two", "other"):
            assert '\t\t "%s" [%d]\n' % (name, len(name)) in text, name
        stats = show("-stmt_stat", "-per_thread")
        slots = set(re.findall(r"SQL: SELECT n FROM s ORDER BY n\s*\nOverall Messages: +\d+ +Total Time: [\d.]+ +"
                               r"Thread: (\d+)\n", stats))
        assert len(slots) >= 3, (slots, stats[:3000])
        # An XA branch: each of its messages carries the XID as the client sent it.
        text, _ = traced_run(build, source, work, "xa", "xa", [])
        for message in ("\tSQ_XOPEN\n", "\tSQ_XSTART\n", "\tSQ_XEND\n", "\tSQ_XPREPARE\n", "\tSQ_XCOMMIT\n",
                        "\tSQ_XCLOSE\n"):
            assert message in text, message
        xid_lines = "\n\t\t\tFormat:4242 \n\n\t\t\tLGTRID:5 \n\n\t\t\tLBQUAL:3 \n"
        assert text.count(xid_lines) == 4, text.count(xid_lines)
        assert "67 74 72 69 64 62 71 6c" in text     # "gtridbql", the XID's data
        print("sqlidump session e2e: four profiles printed whole; the count cursor on %d slots" % len(slots))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
