#!/usr/bin/python3
"""The committed skin was made from the generator and layout as they are: a
changed script or a moved, added or removed control without a new run of
tools/skin/make_skin.py fails here, and so does an image, at any scale,
that is not the one the run wrote into the resource script."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "skin"))
import inputs  # noqa: E402


class SkinCurrent(unittest.TestCase):
    def test_skin_made_from_the_present_inputs(self):
        self.assertEqual(inputs.recorded(), inputs.digest(),
                         "the skin is older than its generator's inputs: run python3 tools/skin/make_skin.py")

    def test_images_are_those_the_resource_script_was_written_with(self):
        recorded, names = inputs.script_images()
        self.assertTrue(names, "the resource script names no image")
        self.assertEqual(inputs.images_digest(names), recorded,
                         "an image differs from the one the resource script was written with (changed by hand, "
                         "or not committed with it): run python3 tools/skin/make_skin.py")


if __name__ == "__main__":
    unittest.main()
