# The key arrays vibrel-host writes, read back whole or refused with the
# reason, by plain Python.

import struct
import unittest

from hostio import keyfile


def key_file(bones):
    """Key arrays as vibrel-host writes them: bones [(name, [(tick, x, y, z)])]."""
    out = bytearray(b"VIBRELKA" + struct.pack("<II", 1, len(bones)))
    for name, rows in bones:
        raw = name.encode("utf-8")
        out += struct.pack("<I", len(raw)) + raw + struct.pack("<I", len(rows))
        out += struct.pack(f"<{len(rows)}i", *(r[0] for r in rows))
        for axis in (1, 2, 3):
            out += struct.pack(f"<{len(rows)}f", *(r[axis] for r in rows))
    return bytes(out)


class TestKeyReader(unittest.TestCase):
    def test_names_and_columns_arrive_whole(self):
        odd = 'C, "odd"\nname \u00e9'
        bones = keyfile.parse(key_file([("A", [(0, 0, 1.5, 0), (5400, 0, -2, 0)]),
                                        (odd, [(0, 0.25, 0, 3)])]))
        self.assertEqual(list(bones), ["A", odd])
        self.assertEqual(list(bones["A"].ticks), [0, 5400])
        self.assertEqual(list(bones["A"].y), [1.5, -2.0])
        self.assertEqual(list(bones[odd].x), [0.25])
        self.assertEqual(list(bones[odd].z), [3.0])
        self.assertEqual(keyfile.key_count(bones), 3)

    def test_files_that_do_not_read(self):
        good = key_file([("A", [(0, 0, 1, 0)])])
        cases = [  # bytes, what the message names
            (b"bone,tick,x,y,z\nA,0,0,1,0\n", "not a key file"),
            (good[:-3], "ends inside A's z"),
            (good + b"\0", "goes on after the last bone"),
            (good[:8] + struct.pack("<I", 2) + good[12:], "format is not 1"),
            (key_file([("A", [(0, 0, float("nan"), 0)])]), "no finite number"),
            (key_file([("A", [(0, float("inf"), 0, 0)])]), "no finite number"),
            (key_file([("A", [(0, 0, 1, 0)]), ("A", [(0, 0, 1, 0)])]), "A comes twice"),
            (good[:16] + struct.pack("<I", 1) + b"\xff" + good[21:], "not UTF-8"),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(keyfile.KeysError) as raised:
                    keyfile.parse(data)
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
