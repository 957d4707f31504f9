#!/usr/bin/env python3
"""Checks gauge module files as a loader receives them.

Windows (.gau, read with pefile): a DLL for the expected machine that exports
exactly ImportTable and Linkage as data, imports only DLLs that ship with
Windows, and carries its version block. Linux (.so, read with nm): exactly the
two records are exported, as data.
"""
import argparse
import subprocess
import sys

EXPORTS = {"ImportTable", "Linkage"}
DESCRIPTIONS = {
    "Velan_Instr": "Flight Simulator 2002 Gauge",
    "Winsel": "Flight Simulator 2000 Gauge",
}
# DLLs every Windows installation has; a module needing anything else (a
# compiler runtime DLL, say) would fail to load on a user's machine.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll",
    "winmm.dll", "dsound.dll", "ole32.dll", "shell32.dll",
}
# Bitmap resource ids a module must carry, where the set is fixed.
BITMAP_IDS = {"Winsel": set(range(10, 311, 10))}
RT_BITMAP = 2
MACHINES = {"i686": 0x14C, "x86_64": 0x8664}
IMAGE_FILE_DLL = 0x2000
SCN_MEM_EXECUTE = 0x20000000

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_pe(path, module, processor):
    import pefile

    pe = pefile.PE(path)
    check(pe.FILE_HEADER.Machine == MACHINES[processor],
          f"{path}: machine {pe.FILE_HEADER.Machine:#x}, expected {MACHINES[processor]:#x}")
    check(pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL, f"{path}: not a DLL")
    if processor == "i686":
        check(pe.OPTIONAL_HEADER.Magic == 0x10B, f"{path}: not a PE32 image")

    exports = {}
    for symbol in getattr(pe, "DIRECTORY_ENTRY_EXPORT", None).symbols if hasattr(pe, "DIRECTORY_ENTRY_EXPORT") else []:
        exports[symbol.name.decode() if symbol.name else f"#{symbol.ordinal}"] = symbol.address
    check(set(exports) == EXPORTS, f"{path}: exports {sorted(exports)}, expected {sorted(EXPORTS)}")
    for name, rva in exports.items():
        section = pe.get_section_by_rva(rva)
        check(section is not None and not section.Characteristics & SCN_MEM_EXECUTE,
              f"{path}: export {name} is not data")

    imports = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check(imports <= SYSTEM_DLLS, f"{path}: imports non-system DLLs {sorted(imports - SYSTEM_DLLS)}")

    if module in BITMAP_IDS:
        bitmaps = set()
        for entry in getattr(getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None), "entries", []):
            if entry.id == RT_BITMAP:
                bitmaps = {item.id for item in entry.directory.entries}
        check(bitmaps == BITMAP_IDS[module],
              f"{path}: bitmap ids {sorted(bitmaps)}, expected {sorted(BITMAP_IDS[module])}")

    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    check(strings.get("FileDescription") == DESCRIPTIONS[module],
          f"{path}: file description {strings.get('FileDescription')!r}")
    check(strings.get("FileVersion") == "1.0.0", f"{path}: file version {strings.get('FileVersion')!r}")
    check(strings.get("ProductVersion") == "1.0.0", f"{path}: product version {strings.get('ProductVersion')!r}")
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    check(fixed is not None and (fixed.FileVersionMS, fixed.FileVersionLS) == (0x10000, 0)
          and (fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x10000, 0),
          f"{path}: fixed version block is not 1.0.0.0")


def check_elf(path):
    listing = subprocess.run(["nm", "-D", "--defined-only", path], check=True,
                             capture_output=True, text=True).stdout
    symbols = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = parts[1]
    check(set(symbols) == EXPORTS, f"{path}: exports {sorted(symbols)}, expected {sorted(EXPORTS)}")
    for name, kind in symbols.items():
        check(kind in "DdBb", f"{path}: export {name} is of kind {kind}, not data")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--system", required=True)
    parser.add_argument("--processor", required=True)
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    for path in args.modules:
        module = path.replace("\\", "/").rsplit("/", 1)[-1].split(".")[0]
        if args.system == "Windows":
            check_pe(path, module, args.processor)
        else:
            check_elf(path)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(args.modules) - len({f.split(':')[0] for f in failures})} passed, "
          f"{len({f.split(':')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
