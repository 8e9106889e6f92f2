"""What the skin is made from, as one digest: the generator's scripts and the
numbers it reads from the editor's layout. make_skin.py records it beside
the pictures (resources/skin-inputs.sha256); the skin_current test compares,
so a skin older than its inputs fails instead of showing stale pictures.
"""

import glob
import hashlib
import json
import os

import layout

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "skin-inputs.sha256"))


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
