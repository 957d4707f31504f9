#!/usr/bin/env python3
"""Checks the release zip as a simulator user unpacks it.

Lists its content and checks it: one top folder; the two module files as
built; the aircraft's panel.cfg and every background it names, as in panel/;
the installation notes, naming every gauge of the panel; nothing else.
"""
import argparse
import pathlib
import re
import sys
import zipfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True, type=pathlib.Path)
    parser.add_argument("--panel", required=True, type=pathlib.Path, help="the aircraft's panel folder")
    parser.add_argument("--install-notes", required=True, type=pathlib.Path)
    parser.add_argument("modules", nargs="+", type=pathlib.Path)
    args = parser.parse_args()

    with zipfile.ZipFile(args.zip) as archive:
        members = {info.filename: info for info in archive.infolist() if not info.is_dir()}
        for name, info in sorted(members.items()):
            print(f"{info.file_size:>10}  {name}")
        top = args.zip.stem + "/"
        check(all(name.startswith(top) for name in members), f"members outside the folder {top}")
        content = {name.removeprefix(top): archive.read(name) for name in members}

    panel_cfg = (args.panel / "panel.cfg").read_text(encoding="latin-1")
    backgrounds = re.findall(r"^\s*file\s*=\s*([^\s/;]+)", panel_cfg, re.IGNORECASE | re.MULTILINE)
    check(len(backgrounds) >= 1, "panel.cfg names no background")
    expected = {f"Gauges/{module.name}": module.read_bytes() for module in args.modules}
    expected["Panel/panel.cfg"] = (args.panel / "panel.cfg").read_bytes()
    for background in backgrounds:
        expected[f"Panel/{background}"] = (args.panel / background).read_bytes()
    expected["INSTALL.txt"] = args.install_notes.read_bytes()

    check(set(content) == set(expected),
          f"missing {sorted(set(expected) - set(content))}, unexpected {sorted(set(content) - set(expected))}")
    for name in sorted(set(content) & set(expected)):
        check(content[name] == expected[name], f"{name} differs from its source")

    # The notes name every gauge the panel places, spelled as the panel does.
    notes = content.get("INSTALL.txt", b"").decode("latin-1")
    gauges = set(re.findall(r"^\s*gauge\d+\s*=\s*Velan_Instr!(\w+)", panel_cfg, re.MULTILINE))
    check(len(gauges) == 38, f"panel.cfg places {len(gauges)} Velan_Instr gauges, expected 38")
    unnamed = sorted(g for g in gauges if not re.search(rf"\b{g}\b", notes))
    check(not unnamed, f"INSTALL.txt does not name {unnamed}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(content)} files, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
