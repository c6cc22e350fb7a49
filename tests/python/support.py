"""What the Python module's tests share: where the traces and the command line are
(ctest passes them in the environment), and the command line's JSON for a trace,
the reference the module's values are compared with."""
import json
import os
import subprocess

CLI = os.environ["TRACELUME_CLI"]
REAL = os.environ["TRACELUME_REAL_TRACES_DIR"]
SAMPLES = os.environ["TRACELUME_SAMPLES_DIR"]
DEMO = os.path.join(SAMPLES, "demo.sor")
EXFO = os.path.join(REAL, "exfo-maxtester730c.sor")


def real_traces():
    """Every real trace, by name; an empty folder fails rather than skips."""
    names = sorted(n for n in os.listdir(REAL) if n.endswith(".sor"))
    assert len(names) >= 12, names
    return [os.path.join(REAL, n) for n in names]


def cli_json(*arguments):
    run = subprocess.run([CLI, *arguments], capture_output=True, check=True)
    return json.loads(run.stdout.decode("utf-8"))
