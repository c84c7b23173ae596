"""The command line's output files and streams: devices, symlinks, permissions, one
file for two outputs, all or nothing under signals, and closed or broken streams."""

import json
import os
import signal
import stat
import subprocess
import sys
import threading
import time

import pytest

#: The test hook of the output writer (fluxmere_transport.outputs.PAUSE_VARIABLE).
PAUSE = "FLUXMERE_TRANSPORT_TEST_PAUSE"
SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]


def leftovers(*directories):
    """Hidden temporary files left in the directories."""
    return [name for d in directories for name in os.listdir(d) if name.endswith(".tmp")]


def one_error_line(stderr):
    lines = stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("fluxmere-transport: error: "), stderr
    return lines[0]


@pytest.mark.parametrize("device", ["/dev/null", "/dev/zero"])
def test_device_is_written_into_not_replaced(run_cli, tmp_path, device):
    before = os.stat(device)
    out = run_cli("-N", "3", "--json", device, "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    after = os.stat(device)
    assert stat.S_ISCHR(after.st_mode) and after.st_rdev == before.st_rdev
    assert (after.st_ino, stat.S_IMODE(after.st_mode)) == (before.st_ino,
                                                          stat.S_IMODE(before.st_mode))
    assert (tmp_path / "r.csv").exists() and leftovers(tmp_path, "/dev") == []


def test_full_device_fails_in_one_line_and_replaces_nothing(run_cli, tmp_path):
    (tmp_path / "r.json").write_text("old")
    out = run_cli("-N", "3", "--json", "r.json", "--csv", "/dev/full")
    assert out.returncode == 1 and out.stdout == ""
    assert one_error_line(out.stderr) == ("fluxmere-transport: error: cannot write "
                                          "/dev/full: No space left on device")
    assert stat.S_ISCHR(os.stat("/dev/full").st_mode)
    assert (tmp_path / "r.json").read_text() == "old"  # all or nothing
    assert leftovers(tmp_path, "/dev") == []


@pytest.mark.parametrize("path", ["-", "/dev/stdout"])
def test_json_to_stdout_instead_of_the_table(run_cli, tmp_path, path):
    out = run_cli("-N", "9", "--json", path, "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    doc = json.loads(out.stdout)  # the whole of stdout: no table around it
    assert [o["N"] for o in doc["orders"]] == list(range(10))
    assert doc["limits"]["D12"] is not None
    assert out.stderr == "" and (tmp_path / "r.csv").exists()


def test_csv_to_stdout(run_cli):
    out = run_cli("-N", "2", "--csv", "-")
    assert out.returncode == 0, out.stderr
    rows = [line for line in out.stdout.splitlines() if not line.startswith("#")]
    assert rows[0].startswith("N,D12,k_T,") and [r.split(",")[0] for r in rows[1:]] == [
        "0", "1", "2"]


def test_fifo_is_written_into(run_cli, tmp_path):
    fifo = tmp_path / "pipe.json"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
    reader.start()
    out = run_cli("-N", "2", "--json", "pipe.json")
    reader.join(timeout=60)
    assert out.returncode == 0, out.stderr
    assert stat.S_ISFIFO(os.stat(fifo).st_mode)
    assert [o["N"] for o in json.loads(received[0])["orders"]] == [0, 1, 2]


@pytest.mark.parametrize("mode", [0o600, 0o640, 0o604])
@pytest.mark.parametrize("through_link", [False, True])
def test_replaced_file_keeps_its_mode_and_links(run_cli, tmp_path, mode, through_link):
    elsewhere = tmp_path / "data"
    elsewhere.mkdir()
    real = elsewhere / "r.json"
    real.write_text("old")
    real.chmod(mode)
    path = "r.json"
    if through_link:
        (tmp_path / path).symlink_to(real)
    else:
        real.rename(tmp_path / path)
        real = tmp_path / path
    out = run_cli("-N", "2", "--json", path)
    assert out.returncode == 0, out.stderr
    assert stat.S_IMODE(os.stat(real).st_mode) == mode
    assert [o["N"] for o in json.loads(real.read_text())["orders"]] == [0, 1, 2]
    assert (tmp_path / path).is_symlink() == through_link
    assert leftovers(tmp_path, elsewhere) == []


@pytest.mark.parametrize("mode", [0o444, 0o400])
def test_read_only_file_is_refused_also_as_root(run_cli, tmp_path, mode):
    # Root may write any file; a file without a write permission bit is refused all the
    # same (the suite runs as root in CI, and as a user elsewhere).
    (tmp_path / "r.json").write_text("old")
    (tmp_path / "r.json").chmod(mode)
    out = run_cli("-N", "1", "--json", "r.json")
    assert out.returncode == 2 and out.stdout == ""
    assert "--json: 'r.json' is not writable (a read-only file is never replaced" in (
        one_error_line(out.stderr))
    assert (tmp_path / "r.json").read_text() == "old" and leftovers(tmp_path) == []


@pytest.mark.parametrize("length", [245, 255])
def test_long_file_name_is_written(run_cli, tmp_path, length):
    # Its temporary file's name, ".NAME.XXXXXXXX.tmp", is cut to fit 255 bytes.
    name = "r" * (length - len(".json")) + ".json"
    out = run_cli("-N", "1", "--json", name)
    assert out.returncode == 0, out.stderr
    assert [o["N"] for o in json.loads((tmp_path / name).read_text())["orders"]] == [0, 1]
    assert os.listdir(tmp_path) == [name]


def test_too_long_file_name_is_refused_before_any_work(run_cli, tmp_path):
    name = "r" * 251 + ".json"
    out = run_cli("--orders", "0-200", "--json", name)  # many seconds, were it computed
    assert out.returncode == 2 and out.stdout == ""
    assert one_error_line(out.stderr) == (
        f"fluxmere-transport: error: --json: the file name of {name!r} is 256 bytes long, "
        f"more than the 255 its file system allows")
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("path", ["link.json", "linked/r.json"])
def test_link_into_a_missing_directory_names_that_directory(run_cli, tmp_path, path):
    (tmp_path / "link.json").symlink_to(tmp_path / "missing" / "r.json")
    (tmp_path / "linked").symlink_to(tmp_path / "missing")
    out = run_cli("-N", "1", "--json", path)
    assert out.returncode == 2 and out.stdout == ""
    assert one_error_line(out.stderr) == (
        f"fluxmere-transport: error: --json: {path!r} leads to "
        f"'{tmp_path}/missing/r.json', whose directory '{tmp_path}/missing' does not exist")


def test_long_input_is_echoed_shortened(run_cli):
    out = run_cli("--masses", *range(100000))
    assert out.returncode == 2 and out.stdout == ""
    line = one_error_line(out.stderr)
    assert len(line) <= 700  # not the 589 kB typed
    # as many masses are as many species: beyond the most a mixture takes
    assert line.startswith("fluxmere-transport: error: --masses: at most 20 species")
    assert "characters left out) ..." in line and line.endswith("99998 99999'")


def run_until(cli, tmp_path, args, marker, sig, env=None):
    """Starts a run, sends ``sig`` (a signal, or several one after the other) once stderr
    shows a line starting with ``marker``; returns (returncode, stdout, stderr lines)."""
    proc = subprocess.Popen(cli(*args), cwd=tmp_path, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True,
                            env={**os.environ, **(env or {})})
    try:
        seen = []
        while True:
            line = proc.stderr.readline()
            assert line, f"the run ended before {marker!r}: {seen}"
            seen.append(line.rstrip("\n"))
            if line.startswith(marker):
                break
        for one in (sig if isinstance(sig, tuple) else (sig,)):
            proc.send_signal(one)
        stdout, stderr = proc.communicate(timeout=60)  # a hang fails, not a slow machine
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return proc.returncode, stdout, seen + stderr.splitlines()


@pytest.mark.parametrize("sig", SIGNALS, ids=lambda s: s.name)
def test_signal_during_the_computation_writes_nothing(cli, tmp_path, sig):
    # Order 200 takes many seconds; the signal comes once the matrix is under way.
    matrix = "building the matrix (order 200, 256 bits)"
    code, stdout, lines = run_until(
        cli, tmp_path, ["--orders", "0-200", "--progress", "--json", "r.json", "--csv",
                        "r.csv"], matrix, sig)
    assert code == 128 + sig and stdout == ""
    assert lines[-1] == f"fluxmere-transport: interrupted ({sig.name}): nothing was written"
    # stopped, not finished: the matrix was never whole, nothing was solved
    assert not any(line.startswith((matrix + ": 100%", "solving", "order ")) for line in lines), lines
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("sig", SIGNALS, ids=lambda s: s.name)
def test_signal_before_the_renames_keeps_every_old_file(cli, tmp_path, sig):
    for name in ("r.json", "r.csv"):
        (tmp_path / name).write_text("old")
    code, stdout, lines = run_until(
        cli, tmp_path, ["-N", "9", "--json", "r.json", "--csv", "r.csv", "--plot", "r.svg"],
        "pause: written", sig, env={PAUSE: "written"})
    assert code == 128 + sig and stdout == ""
    assert lines[-1] == f"fluxmere-transport: interrupted ({sig.name}): nothing was written"
    assert sorted(os.listdir(tmp_path)) == ["r.csv", "r.json"]  # no PNG, no temporaries
    assert all((tmp_path / n).read_text() == "old" for n in ("r.json", "r.csv"))


@pytest.mark.parametrize("signals", [(signal.SIGTERM, signal.SIGINT),
                                     (signal.SIGHUP, signal.SIGTERM)], ids=["TERM-INT", "HUP-TERM"])
def test_two_signals_at_once_leave_no_temporary_file(cli, tmp_path, signals):
    # The second stop must not break off the removal of the temporaries the first began.
    (tmp_path / "r.json").write_text("old")
    code, stdout, lines = run_until(cli, tmp_path, ["-N", "2", "--json", "r.json"],
                                    "pause: written", signals, env={PAUSE: "written"})
    assert code in [128 + s for s in signals] and stdout == ""
    assert lines[-1].endswith("nothing was written")
    assert os.listdir(tmp_path) == ["r.json"] and (tmp_path / "r.json").read_text() == "old"


@pytest.mark.parametrize("sig", SIGNALS, ids=lambda s: s.name)
def test_signal_between_the_renames_waits_for_all_of_them(cli, tmp_path, sig):
    for name in ("r.json", "r.csv"):
        (tmp_path / name).write_text("old")
    code, stdout, lines = run_until(
        cli, tmp_path, ["-N", "9", "--json", "r.json", "--csv", "r.csv", "--plot", "r.svg"],
        "pause: renaming", sig, env={PAUSE: "renaming"})
    assert code == 128 + sig and stdout == ""  # stopped before the table
    assert lines[-1] == (f"fluxmere-transport: interrupted ({sig.name}): every output was "
                         f"already written")
    assert sorted(os.listdir(tmp_path)) == ["r.csv", "r.json", "r.svg"]
    assert [o["N"] for o in json.loads((tmp_path / "r.json").read_text())["orders"]] == list(
        range(10))
    assert (tmp_path / "r.csv").read_text().startswith("# fluxmere-transport")


def test_sighup_ignored_by_nohup_stays_ignored(cli, tmp_path):
    argv = cli("-N", "2", "--json", "r.json",
               code="signal.signal(signal.SIGHUP, signal.SIG_IGN)")
    proc = subprocess.Popen(argv, cwd=tmp_path, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True,
                            env={**os.environ, PAUSE: "written"})
    try:
        assert proc.stderr.readline() == "pause: written\n"
        proc.send_signal(signal.SIGHUP)
        time.sleep(0.3)
        assert proc.poll() is None  # still paused: the hang-up was ignored
        proc.send_signal(signal.SIGINT)
        _, stderr = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 130
    assert stderr.splitlines()[-1] == ("fluxmere-transport: interrupted (SIGINT): nothing "
                                       "was written")
    assert os.listdir(tmp_path) == []


def shell(command, cwd, *args):
    """Runs the command line through sh with ``command`` as the redirections."""
    argv = [sys.executable, "-c", *CLI_CODE, *args]
    return subprocess.run(["sh", "-c", f'"$@" {command}', "sh", *argv], cwd=cwd,
                          capture_output=True, text=True, timeout=120)


CLI_CODE = ["import sys\nfrom fluxmere_transport.cli import main\nsys.exit(main(sys.argv[1:]))"]


@pytest.mark.parametrize("args, status", [(["-N", "2", "--json", "r.json"], 0),
                                          (["--x1", "2"], 2)])
def test_closed_stderr_changes_nothing(tmp_path, args, status):
    out = shell("2>&-", tmp_path, *args)
    assert out.returncode == status
    if status == 0:
        assert out.stdout.splitlines()[-1].startswith("N -> infinity")
        # fd 2 was not handed to a file: the JSON is whole
        assert [o["N"] for o in json.loads((tmp_path / "r.json").read_text())["orders"]] == [
            0, 1, 2]


def test_closed_stdout_fails_in_one_line_before_any_work(tmp_path):
    out = shell(">&-", tmp_path, "-N", "2", "--json", "r.json")
    assert out.returncode == 1
    assert one_error_line(out.stderr) == ("fluxmere-transport: error: cannot write standard "
                                          "output: it is closed")
    assert os.listdir(tmp_path) == []


def test_full_stdout_fails_in_one_line(tmp_path):
    out = shell(">/dev/full", tmp_path, "-N", "2")
    assert out.returncode == 1
    assert one_error_line(out.stderr) == ("fluxmere-transport: error: cannot write standard "
                                          "output: No space left on device")


@pytest.mark.parametrize("args, written", [
    (["-N", "2", "--csv", "r.csv"], ["r.csv"]),  # the table comes after the files
    (["-N", "2", "--json", "-", "--csv", "r.csv"], []),  # stdout first: no file replaced
])
def test_reader_gone_exits_quietly(cli, tmp_path, args, written):
    proc = subprocess.Popen(cli(*args), cwd=tmp_path, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    proc.stdout.close()  # the reader leaves before anything is written
    try:
        _, stderr = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 141 and stderr == b""
    assert sorted(os.listdir(tmp_path)) == written


#: fcntl's F_SETPIPE_SZ on Linux (the constant is in the module from Python 3.10).
F_SETPIPE_SZ = 1031


@pytest.mark.parametrize("output", [["--json", "-"], ["--csv", "-"], []], ids=["json", "csv",
                                                                               "table"])
def test_reader_gone_during_the_write_is_not_success(cli, tmp_path, output):
    # A pipe of one page and an output of several: the reader takes one byte, so the
    # writer is under way, and leaves; the rest cannot go through, whatever the timing.
    import fcntl
    read_end, write_end = os.pipe()
    fcntl.fcntl(read_end, F_SETPIPE_SZ, 4096)
    proc = subprocess.Popen(cli("-N", "60", "--no-viscosity", *output), cwd=tmp_path,
                            stdout=write_end, stderr=subprocess.PIPE)
    os.close(write_end)
    try:
        assert len(os.read(read_end, 1)) == 1
        os.close(read_end)
        _, stderr = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 141 and stderr == b""


@pytest.mark.parametrize("unbuffered", ["", "1"], ids=["buffered", "PYTHONUNBUFFERED"])
def test_broken_stderr_does_not_stop_the_run(cli, tmp_path, unbuffered):
    # Buffered, the lines the pipe refused are flushed again at exit.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONUNBUFFERED"}
    env.update({"PYTHONUNBUFFERED": unbuffered} if unbuffered else {})
    proc = subprocess.Popen(cli("-N", "9", "--progress", "--json", "r.json"), cwd=tmp_path,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    proc.stderr.close()  # progress lines go to a pipe nobody reads
    try:
        stdout, _ = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 0
    assert stdout.splitlines()[-1].startswith(" +-")  # the whole table, with the limit
    assert [o["N"] for o in json.loads((tmp_path / "r.json").read_text())["orders"]] == list(
        range(10))
