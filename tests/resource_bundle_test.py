#!/usr/bin/env python3
"""The resource scripts' ids as tools/resource_bundle.py reads them: numbers,
macros of a shared header (object-like and with parameters), expressions, the
header's C++ part out of sight, and the faults it must refuse rather than
guess at or loop on."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import resource_bundle  # noqa: E402

BMP = b"BM" + b"\0" * 12 + b"picture"


class ScriptIds(unittest.TestCase):
    def read(self, script, header=""):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "a.bmp"), "wb") as f:
                f.write(BMP)
            with open(os.path.join(folder, "ids.h"), "w") as f:
                f.write(header)
            with open(os.path.join(folder, "m.rc"), "w") as f:
                f.write(script)
            reader = resource_bundle.Reader()
            reader.read_script(os.path.join(folder, "m.rc"))
            return [(r[2], r[0]) for r in reader.resources]

    def test_ids_from_the_shared_header(self):
        header = """/* comment */
#ifndef IDS_H
#define IDS_H
#define MASK_OF(id) ((id) + 1)
#define BMP_DRUM 90
#define BMP_DRUM_MASK MASK_OF(BMP_DRUM)
#define PICTURE(n) ((n) * STEP)
#define STEP 10
#ifndef RC_INVOKED
#define BMP_DRUM 7  /* the compilers' part: never read by the scripts */
constexpr int unused = 1;
#endif
#endif
"""
        script = '#include "ids.h"\n#include "ids.h"\n' + "\n".join([
            'BMP_DRUM BITMAP "a.bmp"',
            'BMP_DRUM_MASK BITMAP "a.bmp"',
            'PICTURE(31) BITMAP "a.bmp"',
            '(2 + 3) * 4 - 6 / 2 BITMAP "a.bmp"',
            '390 WAVE "a.bmp"',
        ])
        self.assertEqual(self.read(script, header), [(90, 2), (91, 2), (310, 2), (17, 2), (390, 0)])

    def test_faults_are_refused_with_a_message(self):
        cases = [
            ('#include "ids.h"\nLOOP BITMAP "a.bmp"', "#define LOOP LOOP + 1\n", "expands without end"),
            ('UNKNOWN BITMAP "a.bmp"', "", "expected a number"),
            ('#include "ids.h"\nTWO(1) BITMAP "a.bmp"', "#define TWO(a, b) a + b\n", "takes 2 arguments"),
            ('#include "ids.h"\n10 BITMAP "a.bmp"', "#ifdef X\n", "has no #endif"),
            ('(1 + 2 BITMAP "a.bmp"', "", "no closing ')'"),
            ('#if 1\n10 BITMAP "a.bmp"\n#endif', "", "#if is not read here"),
        ]
        for script, header, message in cases:
            with self.subTest(script=script):
                with self.assertRaises(resource_bundle.ScriptError) as raised:
                    self.read(script, header)
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
