#!/usr/bin/python3
"""The skin generator reads the editor's placement from its C++ header:
every number it reads must be the one the compiler sees (printed by the
program given as the only argument)."""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "skin"))
import layout  # noqa: E402

SIZES = ("kEditorWidth", "kEditorHeight", "kButtonWidth", "kButtonHeight", "kDigitTop", "kDigitWidth",
         "kDigitHeight", "kIndicatorTop", "kIndicatorSize")


class SkinLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.compiled = json.loads(subprocess.run([DUMP], check=True, capture_output=True, text=True).stdout)
        cls.read = layout.load()

    def test_every_table_row_by_row(self):
        # The generator's rows carry parameter names too; the numbers are compared.
        numeric = {
            "knobs": lambda r: [r[0], r[1], r[2], r[3], r[5]],
            "buttons": lambda r: list(r[:3]),
            "digits": list,
            "indicators": list,
            "displays": list,
        }
        for table, numbers in numeric.items():
            with self.subTest(table=table):
                got = [numbers(row) for row in self.read[table]]
                self.assertEqual(len(got), len(self.compiled[table]))
                for row, want in zip(got, self.compiled[table]):
                    self.assertEqual(len(row), len(want))
                    for a, b in zip(row, want):
                        self.assertAlmostEqual(float(a), b, places=4)

    def test_shared_sizes(self):
        self.assertEqual([self.read[name] for name in SIZES], self.compiled["sizes"])


if __name__ == "__main__":
    DUMP = sys.argv.pop(1)
    unittest.main()
