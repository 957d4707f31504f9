#!/usr/bin/env python3
"""The host's rooms keep to their order: a room includes only rooms below it.

host/rooms.cmake lists the rooms lowest first (PANELHOST_ROOMS). Every C++
file of host/<room>/ may include host/<other>/ only when <other> comes before
<room> in that list; the gauge modules (framework/, instruments/, controls/,
sound/, buttons/) include nothing of host/ at all; and every folder of host/
that holds C++ is one of the rooms. Prints each violation as
"FILE:LINE: includes host/OTHER/..." and exits 1 when there is any.

    tests/check_rooms.py [--root DIR]     # default: the source tree
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"host/([^/"]+)/')
MODULE_FOLDERS = ("framework", "instruments", "controls", "sound", "buttons")


def room_order(root):
    text = (root / "host" / "rooms.cmake").read_text()
    match = re.search(r"set\(PANELHOST_ROOMS\s+([^)]*)\)", text)
    if not match:
        sys.exit("check_rooms: host/rooms.cmake has no PANELHOST_ROOMS")
    return match.group(1).split()


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())


def violations(root):
    rooms = room_order(root)
    rank = {room: i for i, room in enumerate(rooms)}
    found = []
    host = root / "host"
    for folder in sorted(p for p in host.iterdir() if p.is_dir()):
        if folder.name not in rank:
            if sources(folder):
                found.append(f"host/{folder.name}/: a folder of C++ that is not a room of host/rooms.cmake")
            continue
        for file in sources(folder):
            for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                other = match.group(1)
                where = f"{file.relative_to(root)}:{number}"
                if other not in rank:
                    found.append(f"{where}: includes host/{other}/, which is no room")
                elif rank[other] > rank[folder.name]:
                    found.append(f"{where}: includes host/{other}/, a room above {folder.name} "
                                 f"(the order is {' < '.join(rooms)})")
    for name in MODULE_FOLDERS:
        folder = root / name
        if not folder.is_dir():
            continue
        for file in sources(folder):
            for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
                if INCLUDE.match(line):
                    found.append(f"{file.relative_to(root)}:{number}: a gauge module includes the host")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args()
    found = violations(args.root)
    for line in found:
        print(line)
    if found:
        print(f"check_rooms: {len(found)} include(s) against the rooms' order")
        return 1
    print("check_rooms: every include keeps to the rooms' order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
