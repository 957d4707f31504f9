"""Runs a JSBSim script headless against the aircraft folder and returns the
logged properties as columns.

JSBSim resolves the script, the aircraft and its output file relative to its
root folder, so each run gets a scratch root holding a link to the
repository's aircraft/ folder; the log is written there and read back.
"""
import csv
import os
import shutil
import subprocess
import tempfile

# The one place the JSBSim program is looked for: the JSBSIM environment
# variable (the build passes the program it found), else the PATH, else where
# Debian's package puts it.
DEFAULT_PROGRAMS = ("JSBSim", "/usr/games/JSBSim")


def find_program():
    explicit = os.environ.get("JSBSIM")
    if explicit:
        if not (os.path.isfile(explicit) and os.access(explicit, os.X_OK)):
            raise SystemExit(f"JSBSIM={explicit} is not an executable program")
        return explicit
    for candidate in DEFAULT_PROGRAMS:
        found = shutil.which(candidate)
        if found:
            return found
    raise SystemExit("JSBSim is not installed (tools/setup installs it); "
                     "or name the program in the JSBSIM environment variable")


class Log:
    """Columns of a run: time plus one list per property, by property name."""

    def __init__(self, names, rows):
        self.names = names
        self.columns = {name: [row[i] for row in rows] for i, name in enumerate(names)}
        self.rows = rows

    def __getitem__(self, name):
        return self.columns[name]

    def __len__(self):
        return len(self.rows)


def run(repo, script, properties, rate=60, program=None, timeout=120):
    """Flies aircraft/velan/scripts/<script>.xml; returns a Log of `properties`."""
    program = program or find_program()
    with tempfile.TemporaryDirectory(prefix="velan-flight-") as root:
        os.symlink(os.path.join(os.path.abspath(repo), "aircraft"), os.path.join(root, "aircraft"))
        directive = os.path.join(root, "log.xml")
        with open(directive, "w") as out:
            out.write('<?xml version="1.0"?>\n')
            out.write(f'<output name="log.csv" type="CSV" rate="{rate}">\n')
            for name in properties:
                out.write(f"  <property> {name} </property>\n")
            out.write("</output>\n")
        result = subprocess.run(
            [program, f"--root={root}", f"--script=aircraft/velan/scripts/{script}.xml",
             f"--logdirectivefile={directive}", "--nohighlight"],
            cwd=root, capture_output=True, text=True, timeout=timeout)
        log_path = os.path.join(root, "log.csv")
        if result.returncode != 0 or not os.path.exists(log_path):
            tail = "\n".join((result.stdout + result.stderr).splitlines()[-15:])
            raise RuntimeError(f"JSBSim failed on {script} (exit {result.returncode}):\n{tail}")
        with open(log_path, newline="") as f:
            reader = csv.reader(f)
            next(reader)  # JSBSim's own header; columns follow the directive's order
            rows = [[float(v) for v in row] for row in reader if row]
    if not rows:
        raise RuntimeError(f"JSBSim logged nothing for {script}")
    width = len(properties) + 1
    if any(len(row) != width for row in rows):
        raise RuntimeError(f"JSBSim logged {len(rows[0])} columns for {width} asked in {script}")
    return Log(["time"] + list(properties), rows)
