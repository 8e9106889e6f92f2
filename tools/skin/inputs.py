"""What the skin is made from, as one digest: the generator's scripts and the
numbers it reads from the editor's layout. make_skin.py records it beside
the pictures (resources/skin-inputs.sha256); the skin_current test compares,
so a skin older than its inputs fails instead of showing stale pictures.

And what the skin holds: the digest of every image the resource script
names, at every scale, which make_skin.py writes into the script; the test
compares it too, so an image changed by hand or left behind by a commit
fails as well.
"""

import glob
import hashlib
import json
import os
import re

import layout

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
STAMP = os.path.join(RESOURCES, "skin-inputs.sha256")
RC = os.path.join(RESOURCES, "FerrotoneDorn.rc")
RC_DIGEST = "// Images digest: "


def _numbers(value):
    # Table rows also name parameters; a renamed parameter changes no picture.
    if isinstance(value, (list, tuple)):
        return [_numbers(v) for v in value if not isinstance(v, str)]
    return value


def digest():
    h = hashlib.sha256()
    for path in sorted(glob.glob(os.path.join(HERE, "*.py"))):
        h.update(os.path.basename(path).encode())
        with open(path, "rb") as f:
            h.update(f.read())
    placement = layout.load()
    numbers = {name: _numbers(value) for name, value in placement.items()}
    h.update(json.dumps(numbers, sort_keys=True).encode())
    return h.hexdigest()


def write_stamp():
    with open(STAMP, "w", encoding="utf-8") as f:
        f.write("# Written by tools/skin/make_skin.py: the digest of the generator's scripts\n"
                "# and the layout numbers the committed skin was made from.\n")
        f.write(digest() + "\n")


def recorded():
    with open(STAMP, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")][0]


def images_digest(names):
    """The digest of the named images' bytes, in that order."""
    h = hashlib.sha1()
    for name in names:
        with open(os.path.join(RESOURCES, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def script_images():
    """The digest the resource script records, and the images it names in its order."""
    with open(RC, encoding="utf-8") as f:
        text = f.read()
    recorded_digest = next(line[len(RC_DIGEST):].strip() for line in text.splitlines() if line.startswith(RC_DIGEST))
    return recorded_digest, re.findall(r'^\d+ PNG "([^"]+)"$', text, re.M)
