"""The README's cluster example, extracted from the README and run as it stands: a
sweep on a dask.distributed LocalCluster, in a child process with a time limit."""

import re
import subprocess
import sys
import textwrap
from pathlib import Path

README = Path(__file__).resolve().parents[3] / "README.md"
PYCON = re.compile(r"^```pycon\n(.*?)^```$", re.S | re.M)

# Runs the blocks given on stdin as one doctest session; prints the counts.
RUNNER = textwrap.dedent("""
    import doctest, sys
    text = sys.stdin.read()
    test = doctest.DocTestParser().get_doctest(text, {}, "README", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    runner.run(test, clear_globs=False)
    import dask.distributed
    client = test.globs["client"]
    assert isinstance(client, dask.distributed.Client), type(client)
    assert client.status == "closed", client.status  # the with block shut it down
    print(runner.failures, runner.tries, len(test.globs["on_cluster"]))
""")


def test_readme_cluster_example_runs_on_a_local_dask_cluster():
    blocks = PYCON.findall(README.read_text())
    sweep = [b for b in blocks if "results = sweep(mixtures" in b]
    cluster = [b for b in blocks if "LocalCluster(" in b]
    assert len(sweep) == 1 and len(cluster) == 1, "the README's sweep examples moved"
    assert "executor=client.get_executor()" in cluster[0]
    out = subprocess.run([sys.executable, "-c", RUNNER], input=sweep[0] + cluster[0],
                         capture_output=True, text=True, timeout=180)
    assert out.returncode == 0, out.stdout + out.stderr
    failures, tries, results = map(int, out.stdout.split()[-3:])
    assert failures == 0, out.stdout
    assert tries >= 6 and results == 5
