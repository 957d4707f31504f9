#!/usr/bin/python3
"""Runs tools/contact-sheets on a small table of its own and checks the sheet.

A two-cell sheet (the oil pressure gauge at 0 and 10 bar) must come out as a
PNG of the size its layout gives, whose two pictures are drawn (many colours,
and different from each other: the needle moved). Tables the tool cannot
draw or may not draw (a gauge the module lacks, a script line panelhost
refuses, a row of the wrong length, a file name leading out of the output
folder, a module named by a path, a script line that writes files) must fail
with a message naming the culprit, and leave no sheet behind.

    check_contact_sheets.py --tool tools/contact-sheets --panelhost build/native/panelhost
"""
import argparse
import importlib.machinery
import importlib.util
import pathlib
import subprocess
import sys
import tempfile

from PIL import Image

TWO_CELLS = """
[[sheet]]
file = "small.png"
module = "Velan_Instr"
box = 64

[[sheet.row]]
title = "Oil pressure"
gauge = "Oil_Pressure"
cells = [
  { label = "0 bar", set = "418=0" },
  { label = "10 bar", set = "418=20879" },
]
"""

# (what is wrong, the table, what the message must say)
BAD_TABLES = [
    ("a gauge the module lacks",
     TWO_CELLS.replace('{ label = "10 bar", set = "418=20879" }',
                       '{ label = "ghost", gauge = "No_Such_Gauge" }'),
     ['"ghost"', "No_Such_Gauge"]),
    ("a script line panelhost refuses",
     TWO_CELLS.replace('set = "418=20879"', 'set = "418=20879", run = "frame lots"'),
     ['"10 bar"', "frame lots"]),
    ("a script line that would write a file",
     TWO_CELLS.replace('set = "418=20879"', 'run = "frame; render /tmp/elsewhere.png"'),
     ["cell 2", "render /tmp/elsewhere.png"]),
    ("a module given by its path",
     TWO_CELLS.replace('module = "Velan_Instr"', 'module = "/tmp/Velan_Instr.so"'),
     ["/tmp/Velan_Instr.so", "not a plain name"]),
    ("variables that are not TOKEN=VALUE",
     TWO_CELLS.replace('set = "418=20879"', 'set = "418=lots"'),
     ["cell 2", "418=lots"]),
    ("a row shorter than the sheet's columns",
     TWO_CELLS.replace("box = 64", "box = 64\ncolumns = 3"),
     ["row 1 (Oil pressure)", "has 2 cells", "have 3"]),
    ("a sheet file outside the output folder",
     TWO_CELLS.replace('file = "small.png"', 'file = "../small.png"'),
     ["../small.png", "plain name"]),
    ("a label with a control character",
     TWO_CELLS.replace('"0 bar"', '"0\\u0007bar"'),
     ["cell 1", "label"]),
]


def run_tool(tool, panelhost, table_text, folder):
    table = folder / "table.toml"
    table.write_text(table_text)
    out = folder / "out"
    done = subprocess.run([sys.executable, str(tool), "--table", str(table), "--panelhost", str(panelhost),
                           "--out-dir", str(out)], capture_output=True, text=True, timeout=120)
    return done, out


def check_two_cell_sheet(tool, panelhost, folder):
    done, out = run_tool(tool, panelhost, TWO_CELLS, folder)
    assert done.returncode == 0, f"the tool failed:\n{done.stdout}{done.stderr}"
    sheet = Image.open(out / "small.png").convert("RGB")
    # Title column, two cells at least a 64-pixel picture wide each, margins;
    # one row at least the picture and a label high. Nothing much larger.
    assert 2 * 64 + 150 < sheet.width < 600, f"sheet width {sheet.width}"
    assert 64 + 20 < sheet.height < 200, f"sheet height {sheet.height}"
    # The cells are the runs of the cell colour along a line through their
    # top padding; the picture is the box below it, above the label.
    layout = load_tool(tool)
    y = layout.MARGIN + layout.PAD // 2
    cells, x = [], 0
    while x < sheet.width:
        if sheet.getpixel((x, y)) == layout.CELL:
            start = x
            while x < sheet.width and sheet.getpixel((x, y)) == layout.CELL:
                x += 1
            cells.append((start, x))
        x += 1
    assert len(cells) == 2, f"found {len(cells)} cells, not 2: {cells}"
    top = layout.MARGIN + layout.PAD
    pictures = [sheet.crop((start, top, end, top + 64)) for start, end in cells]
    for picture in pictures:
        colours = len(picture.getcolors(1 << 20) or [])
        assert colours > 300, f"a picture holds only {colours} colours: not drawn"
    assert pictures[0].size == pictures[1].size, "the cells differ in size"
    changed = sum(a != b for a, b in zip(pictures[0].getdata(), pictures[1].getdata()))
    assert changed > 100, f"the two pictures differ in {changed} pixels only: the needle did not move"


def load_tool(tool):
    """The tool as a module, for its layout constants."""
    loader = importlib.machinery.SourceFileLoader("contact_sheets", str(tool))
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def check_bad_table(tool, panelhost, folder, what, table_text, expected):
    done, out = run_tool(tool, panelhost, table_text, folder)
    assert done.returncode != 0, f"{what}: the tool succeeded"
    for fragment in expected:
        assert fragment in done.stderr, f"{what}: {fragment!r} is not in the message:\n{done.stderr}"
    assert not list(out.glob("*.png")) and not (folder / "small.png").exists(), f"{what}: a sheet was written"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", type=pathlib.Path, required=True)
    parser.add_argument("--panelhost", type=pathlib.Path, required=True)
    options = parser.parse_args()
    checks = [("two-cell sheet", lambda folder: check_two_cell_sheet(options.tool, options.panelhost, folder))]
    checks += [(what, lambda folder, what=what, text=text, expected=expected:
                check_bad_table(options.tool, options.panelhost, folder, what, text, expected))
               for what, text, expected in BAD_TABLES]
    failed = 0
    for name, check in checks:
        with tempfile.TemporaryDirectory(prefix="contact-sheets-test-") as folder:
            try:
                check(pathlib.Path(folder))
                print(f"ok: {name}")
            except AssertionError as error:
                failed += 1
                print(f"FAILED: {name}: {error}")
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
