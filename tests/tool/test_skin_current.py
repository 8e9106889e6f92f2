#!/usr/bin/python3
"""The committed skin was made from the generator and layout as they are: a
changed script or a moved, added or removed control without a new run of
tools/skin/make_skin.py fails here."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "skin"))
import inputs  # noqa: E402


class SkinCurrent(unittest.TestCase):
    def test_skin_made_from_the_present_inputs(self):
        self.assertEqual(inputs.recorded(), inputs.digest(),
                         "the skin is older than its generator's inputs: run python3 tools/skin/make_skin.py")


if __name__ == "__main__":
    unittest.main()
