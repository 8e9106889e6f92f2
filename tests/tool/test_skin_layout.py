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
from skinlib import device_edge  # noqa: E402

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

    def test_scales_and_the_edge_rule(self):
        # The generator cuts button frames and lamps from the face where the
        # editor blits them at each scale.
        self.assertEqual(self.read["scales"], [s["halves"] for s in self.compiled["scales"]])
        self.assertEqual(self.read["kScaledImageIdStep"], self.compiled["id step"])

        def rect(x, y, w, h, k):
            return [device_edge(x, k), device_edge(y, k), device_edge(x + w, k) - device_edge(x, k),
                    device_edge(y + h, k) - device_edge(y, k)]

        bw, bh, top, size = (self.read[n] for n in ("kButtonWidth", "kButtonHeight", "kIndicatorTop", "kIndicatorSize"))
        for index, scale in enumerate(self.compiled["scales"]):
            k = scale["halves"]
            with self.subTest(halves=k):
                self.assertEqual([device_edge(self.read["kEditorWidth"], k), device_edge(self.read["kEditorHeight"], k)],
                                 scale["face"])
                self.assertEqual(123 + index * self.read["kScaledImageIdStep"], scale["first id"])
                self.assertEqual([rect(x, y, bw, bh, k) for x, y, _, _ in self.read["buttons"]], scale["buttons"])
                self.assertEqual([rect(x, top, size, size, k) for x, _ in self.read["indicators"]],
                                 scale["indicators"])


if __name__ == "__main__":
    DUMP = sys.argv.pop(1)
    unittest.main()
