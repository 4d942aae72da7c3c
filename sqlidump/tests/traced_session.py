"""What the trace printer's end-to-end tests share: a stand-in server started in a folder of
its own for one traced client run, the client run with SQLIDEBUG pointing into the folder,
the one trace file it wrote, and the printer run on it."""
import os
import re
import subprocess

USER = "tracer"
PASSWORD = "trace-pw"


def traced_client(build, source, folder, client_args, server_args=(), extra_env=None):
    """Starts the stand-in (with server_args) in folder, runs the client program of the build
    with client_args, in which "{server}" stands for the server entry name, and stops the
    server by its process id.  The trace file's path; the client must end with status 0."""
    env = dict(os.environ, STANDIN_USER=USER, STANDIN_PASSWORD=PASSWORD,
               VELMSRV=os.path.join(build, "bin", "velmsrv"), BUILD_DIR=build)
    out = subprocess.run(["sh", os.path.join(source, "server", "standin-env"), os.path.join(folder, "srv")] +
                         list(server_args), env=env, check=True, capture_output=True, text=True).stdout
    for name, value in re.findall(r"^export (\w+)='?([^'\n]*)'?$", out, re.M):
        env[name] = value
    try:
        client_env = dict(env, SQLIDEBUG="2:" + os.path.join(folder, "t"), TRACE_CLIENT_PASSWORD=PASSWORD,
                          **(extra_env or {}))
        args = [a.replace("{server}", env["VELMORTASERVER"]) for a in client_args]
        args[0] = os.path.join(build, "bin", args[0])
        client = subprocess.run(args, env=client_env, capture_output=True, text=True)
        assert client.returncode == 0, (client_args[0], client.stdout + client.stderr)
    finally:
        subprocess.run(["sh", os.path.join(source, "server", "standin-stop"), env["STANDIN_PID"]])
    traces = sorted(f for f in os.listdir(folder) if f.startswith("t_"))
    assert len(traces) == 1, traces
    return os.path.join(folder, traces[0]), client.stdout


def printer(build, path):
    """The printer on the trace with the given options: its text (it must end with status 0)."""
    def show(*args):
        run = subprocess.run([os.path.join(build, "bin", "sqlidump")] + list(args) + [path], capture_output=True,
                             text=True, env=dict(os.environ, TZ="UTC"), errors="replace")
        assert run.returncode == 0, run.stderr
        return run.stdout
    return show


def error_lines(text):
    return [line for line in text.split("\n") if "ERROR" in line]
