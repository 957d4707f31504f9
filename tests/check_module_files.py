#!/usr/bin/env python3
"""Checks gauge module files as a loader receives them.

Windows (.gau, read with pefile): a DLL for the expected machine that exports
exactly ImportTable and Linkage as data, imports only DLLs that ship with
Windows, carries its version block, the bitmaps at the sizes the gauges draw
them and the click wave. On the shipped 32-bit build the Linkage record is
followed byte by byte through the image, moved to another base first so that
every pointer must carry a relocation: gauge names, header versions and sizes
against the catalogue, and every element chain walked to the bitmaps it uses.
Linux (.so, read with nm): exactly the two records are exported, as data.
"""
import argparse
import pathlib
import struct
import subprocess
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parent.parent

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
# Every bitmap a module carries: id -> (width, height, bits per pixel), as the
# gauges draw them. The four 48x2 needles are 16-colour pictures.
VELAN_BITMAPS = {
    # airspeed (km/h, knots), vertical speed
    10: (300, 300, 8), 20: (140, 26, 8), 30: (300, 300, 8), 40: (300, 300, 8),
    50: (300, 300, 8), 60: (176, 20, 8), 70: (300, 300, 8),
    # altimeter: dial, millibar strip and mask, three needles, cover, knob
    80: (300, 311, 8), 90: (12, 242, 8), 91: (12, 22, 8), 100: (138, 20, 8),
    110: (106, 20, 8), 120: (171, 99, 8), 130: (300, 311, 8), 140: (62, 62, 8),
    # throttle and mixture levers
    150: (109, 102, 8), 160: (101, 116, 8), 170: (60, 60, 8), 180: (55, 72, 8),
    # G meter
    200: (260, 260, 8), 210: (148, 30, 8), 220: (142, 30, 8), 230: (260, 260, 8),
    # fuel quantity, oil pressure, oil temperature, CHT, ammeter
    240: (130, 130, 8), 250: (48, 2, 4), 260: (130, 130, 8),
    270: (130, 130, 8), 280: (48, 2, 4), 290: (130, 130, 8),
    300: (130, 130, 8), 310: (48, 2, 4), 320: (130, 130, 8),
    330: (200, 200, 8), 340: (95, 6, 8), 350: (200, 200, 8),
    360: (130, 130, 8), 370: (48, 2, 4), 380: (130, 130, 8),
    # two-position switches
    400: (52, 52, 8), 410: (52, 52, 8), 411: (52, 52, 8),
    # tachometer with its three drums and masks
    420: (300, 300, 8), 430: (135, 27, 8), 440: (300, 300, 8),
    450: (17, 264, 8), 451: (17, 24, 8), 460: (17, 264, 8), 461: (17, 24, 8),
    470: (17, 264, 8), 471: (17, 24, 8),
    # warning lamps
    480: (38, 38, 8), 490: (38, 38, 8),
    # turn coordinator
    1000: (260, 260, 8), 1010: (150, 260, 8), 1020: (24, 30, 8), 1030: (146, 41, 8),
    1040: (22, 17, 8), 1050: (260, 260, 8),
    # directional gyro
    1060: (286, 295, 8), 1070: (256, 256, 8), 1071: (256, 256, 8), 1080: (48, 48, 8),
    1090: (286, 295, 8),
    # attitude
    1100: (310, 306, 8), 1110: (256, 256, 8), 1111: (256, 256, 8), 1120: (256, 256, 8),
    1121: (256, 256, 8), 1130: (188, 29, 8), 1140: (310, 306, 8),
    # manifold pressure and fuel flow
    1150: (300, 300, 8), 1160: (177, 19, 8), 1170: (177, 19, 8), 1180: (300, 300, 8),
    # inverted-flight ball, compass, NAV/GPS selector, starter key
    1190: (185, 80, 8), 1200: (16, 16, 8), 1210: (185, 80, 8),
    1220: (111, 111, 8), 1230: (531, 82, 8), 1231: (111, 111, 8),
    1240: (30, 60, 8), 1250: (30, 60, 8), 1251: (30, 60, 8),
    **{id: (89, 79, 8) for id in range(1260, 1266)},
    # chronograph
    1270: (264, 323, 8), 1280: (100, 16, 8), 1290: (29, 12, 8), 1300: (100, 14, 8),
    1310: (80, 12, 8), 1320: (264, 323, 8), 1330: (234, 234, 8), 1331: (234, 234, 8),
}
BITMAPS = {
    "Velan_Instr": VELAN_BITMAPS,
    "Winsel": {id: (19, 19, 8) for id in range(10, 311, 10)},
}
RT_BITMAP = 2
# The switch click: custom type "WAVE", id 390, French (France) like the
# module's other resources, the bytes of resources/click unchanged.
WAVE_ID, WAVE_LANGUAGE = 390, 1036
CLICK_FILE = SOURCE_DIR / "resources" / "click"

# The gauge lists of Linkage: name, size in mm, root element's bitmap.
VELAN_CATALOGUE = [
    ("Airspeed_M", 100, 10), ("Airspeed_E", 100, 40), ("Vertical_Speed", 100, 50),
    ("Altimeter", 100, 80), ("Throttle_Control", 109, 150), ("Mixture_Control", 109, 170),
    ("Accelerometer", 100, 200), ("Fuel_Qty_Fwd", 100, 240), ("Fuel_Qty_Aft", 100, 240),
    ("CHT_Indicator", 100, 330), ("Oil_Pressure", 100, 270), ("Oil_Temperature", 100, 300),
    ("Battery_Amps", 100, 360), ("Tachometer", 100, 420), ("Turn_Coordinator", 100, 1000),
    ("Directionnal_Gyro", 100, 1060), ("Attitude", 100, 1100),
    ("FF_Man_Press_Indicator", 100, 1150), ("Beacon_Lights", 52, 400),
    ("Nav_Lights", 52, 400), ("Panel_Lights", 52, 400), ("Strobe_Lights", 52, 400),
    ("Landing_Lights", 52, 400), ("Pitot_Heat", 52, 400), ("Fuel_Lamp_Fwd", 25, 480),
    ("Fuel_Lamp_Aft", 25, 480), ("Stall_Warning", 25, 480), ("Oil_Press_Warning", 25, 480),
    ("Inverse_Ball", 100, 1190), ("Magnetic_Compass", 100, 1220), ("NAV_GPS_Switch", 30, 1240),
    ("Smoke_Switch", 52, 400), ("Starter", 36, 1260), ("Battery_Switch", 52, 400),
    ("Alternator_Switch", 52, 400), ("Boost_Pump_Switch", 52, 400),
    ("Avionics_Switch", 52, 400), ("Breguet_Timer", 100, 1270),
]
WINSEL_DEFAULT_BITMAP = {7: 90, 8: 100, 9: 70, 10: 70}
WINSEL_CATALOGUE = [(f"Button{n:02}", 19, WINSEL_DEFAULT_BITMAP.get(n, n * 10))
                    for n in range(1, 32)]
# Per module: catalogue, header version, Linkage interface version.
LINKAGE = {
    "Velan_Instr": (VELAN_CATALOGUE, 800, 0x800),
    "Winsel": (WINSEL_CATALOGUE, 700, 0),
}
MODULE_ID = 0x13
# Offsets in the 32-bit records (framework/gauge_records.h).
LINKAGE_GAUGES = 24
HEADER_NAME, HEADER_ELEMENTS, HEADER_SIZE_MM = 4, 8, 44
ELEMENT_BITMAP, ELEMENT_CHILDREN, ICON_BITMAP_COUNT = 4, 40, 112
KIND_STATIC, KIND_NEEDLE, KIND_SLIDER, KIND_ICON, KIND_MOVING_IMAGE, KIND_SPRITE = 0, 1, 3, 4, 5, 6
# Base the image is moved to before it is read: a pointer without a base
# relocation then points outside the image and is reported.
TEST_BASE = 0x20000000
MACHINES = {"i686": 0x14C, "x86_64": 0x8664}
IMAGE_FILE_DLL = 0x2000
SCN_MEM_EXECUTE = 0x20000000
SCN_CNT_DATA = 0x40 | 0x80  # initialised or uninitialised data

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
        check(section is not None and not section.Characteristics & SCN_MEM_EXECUTE
              and section.Characteristics & SCN_CNT_DATA,
              f"{path}: export {name} is not in a data section")

    imports = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check(imports <= SYSTEM_DLLS, f"{path}: imports non-system DLLs {sorted(imports - SYSTEM_DLLS)}")

    bitmaps, waves = read_resources(pe)
    check(set(bitmaps) == set(BITMAPS[module]),
          f"{path}: bitmap ids missing {sorted(set(BITMAPS[module]) - set(bitmaps))}, "
          f"unexpected {sorted(set(bitmaps) - set(BITMAPS[module]))}")
    for id, shape in sorted(bitmaps.items()):
        expected = BITMAPS[module].get(id)
        check(expected is None or shape == expected,
              f"{path}: bitmap {id} is {shape} (width, height, bits), expected {expected}")
    if module == "Velan_Instr":
        check(set(waves) == {(WAVE_ID, WAVE_LANGUAGE)},
              f"{path}: WAVE resources {sorted(waves)}, expected {[(WAVE_ID, WAVE_LANGUAGE)]}")
        click = CLICK_FILE.read_bytes()
        wave = waves.get((WAVE_ID, WAVE_LANGUAGE))
        check(wave == click and len(click) == 3872,
              f"{path}: WAVE {WAVE_ID} has {len(wave or b'')} bytes, not the 3872 of {CLICK_FILE}"
              if wave != click else f"{CLICK_FILE} is {len(click)} bytes, expected 3872")
    else:
        check(not waves, f"{path}: unexpected WAVE resources {sorted(waves)}")

    if processor == "i686":
        check_linkage(pe, path, module, exports.get("Linkage"), set(bitmaps))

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


def read_resources(pe):
    """Bitmaps as {id: (width, height, bits)} and WAVE data as {(id, language): bytes}."""
    bitmaps, waves = {}, {}
    for kind in getattr(getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None), "entries", []):
        for item in kind.directory.entries:
            for language in item.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                if kind.id == RT_BITMAP:
                    # A bitmap resource is a DIB: BITMAPINFOHEADER first; a
                    # negative height is a top-down picture.
                    _, width, height, _, bits = struct.unpack_from("<IiiHH", data)
                    bitmaps[item.id] = (width, abs(height), bits)
                elif kind.name is not None and str(kind.name) == "WAVE":
                    waves[(item.id, language.id)] = data
    return bitmaps, waves


class Image32:
    """The 32-bit image as mapped at TEST_BASE: reads words and strings by address."""

    def __init__(self, pe):
        pe.relocate_image(TEST_BASE)
        self.pe = pe
        self.size = pe.OPTIONAL_HEADER.SizeOfImage

    def inside(self, address, length=4):
        return TEST_BASE <= address and address + length <= TEST_BASE + self.size

    def word(self, address):
        if not self.inside(address):
            raise ValueError(f"address {address:#x} outside the image")
        return self.pe.get_dword_at_rva(address - TEST_BASE)

    def string(self, address):
        if not self.inside(address, 1):
            raise ValueError(f"string address {address:#x} outside the image")
        return self.pe.get_string_at_rva(address - TEST_BASE).decode("latin-1")


def element_bitmaps(image, element, seen):
    """Bitmap ids an element and everything drawn on top of it use: its own,
    the mask after a moving image's or sprite's, all of an icon's run."""
    if element in seen:
        return set()
    seen.add(element)
    kind, bitmap = image.word(element), image.word(element + ELEMENT_BITMAP)
    if kind == KIND_ICON:
        used = set(range(bitmap, bitmap + image.word(element + ICON_BITMAP_COUNT)))
    elif kind in (KIND_MOVING_IMAGE, KIND_SPRITE):
        used = {bitmap, bitmap + 1}
    elif kind in (KIND_STATIC, KIND_NEEDLE, KIND_SLIDER):
        used = {bitmap}
    else:
        raise ValueError(f"element at {element:#x} has unknown kind {kind}")
    children = image.word(element + ELEMENT_CHILDREN)
    while children and image.word(children):
        used |= element_bitmaps(image, image.word(children), seen)
        children += 4
    return used


def check_linkage(pe, path, module, linkage_rva, bitmap_ids):
    """Follows Linkage's gauge list through the relocated image."""
    catalogue, header_version, interface_version = LINKAGE[module]
    if linkage_rva is None:
        return
    image = Image32(pe)
    linkage = TEST_BASE + linkage_rva
    try:
        check(image.word(linkage) == MODULE_ID, f"{path}: Linkage module id {image.word(linkage):#x}")
        check(image.word(linkage + 20) == interface_version,
              f"{path}: Linkage interface version {image.word(linkage + 20):#x}, "
              f"expected {interface_version:#x}")
        gauges = []
        slot = linkage + LINKAGE_GAUGES
        while image.word(slot) and len(gauges) <= len(catalogue):
            gauges.append(image.word(slot))
            slot += 4
        check(len(gauges) == len(catalogue) and image.word(slot) == 0,
              f"{path}: Linkage lists {len(gauges)} gauges before its null, expected {len(catalogue)}")
        used = set()
        for header, (name, size_mm, root_bitmap) in zip(gauges, catalogue):
            found = (image.word(header), image.string(image.word(header + HEADER_NAME)),
                     image.word(header + HEADER_SIZE_MM))
            check(found == (header_version, name, size_mm),
                  f"{path}: gauge header (version, name, mm) {found}, "
                  f"expected {(header_version, name, size_mm)}")
            root = image.word(image.word(header + HEADER_ELEMENTS))
            check(root and image.word(root + ELEMENT_BITMAP) == root_bitmap,
                  f"{path}: {name}'s root bitmap is not {root_bitmap}")
            if root:
                used |= element_bitmaps(image, root, set())
        check(used <= bitmap_ids, f"{path}: elements use missing bitmaps {sorted(used - bitmap_ids)}")
        # A button's picture is chosen by its parameter text among all of the
        # module's bitmaps; Velan_Instr's are all drawn by some element.
        if module == "Velan_Instr":
            check(bitmap_ids <= used, f"{path}: bitmaps no element uses {sorted(bitmap_ids - used)}")
    except ValueError as error:
        check(False, f"{path}: Linkage: {error}")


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
