"""The editor's control placement, read from editor/graphics/EditorLayout.h,
the one table the editor, its tests and this generator share.

The placement tables there hold one row per line, `{a, b, ...},  // comment`;
this reader takes the numbers and leaves the names (parameters) alone.
"""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.normpath(os.path.join(HERE, "..", "..", "editor", "graphics", "EditorLayout.h"))


def _number(text):
    text = text.strip().rstrip("f")
    try:
        value = float(text)
    except ValueError:
        return text  # a name, e.g. a parameter
    return int(value) if value == int(value) else value


def _rows(source, table):
    match = re.search(r"\b%s\[[^\]]*\]\s*=\s*\{\n(.*?)\n\};" % table, source, re.S)
    if not match:
        raise ValueError("%s not found in %s" % (table, HEADER))
    rows = re.findall(r"^\s*\{([^{}]*)\},", match.group(1), re.M)
    return [tuple(_number(field) for field in row.split(",")) for row in rows]


def _constant(source, name):
    match = re.search(r"\bconstexpr\s+\w+\s+%s\s*=\s*(\d+)\s*;" % name, source)
    if not match:
        raise ValueError("%s not found in %s" % (name, HEADER))
    return int(match.group(1))


def _scales(source):
    match = re.search(r"\benum\s+UiScale\b[^{]*\{(.*?)\};", source, re.S)
    if not match:
        raise ValueError("UiScale not found in %s" % HEADER)
    return [int(v) for v in re.findall(r"\bkUiScale\w+\s*=\s*(\d+)", match.group(1))]


def load(path=HEADER):
    """Placement tables by name, each a list of rows in slot order:
    knobs (cx, cy, inner radius, outer radius, parameter, default),
    buttons (x, y, image id, parameter), digits (x, image id),
    indicators (x, image id), displays (x, y, image id, width, height,
    inner width, inner height, fade), the sizes they share, and the scales
    ("scales": each in halves, 1x first) with the id step of their images."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    layout = {
        "knobs": _rows(source, "kKnobLayout"),
        "buttons": _rows(source, "kButtonLayout"),
        "digits": _rows(source, "kDigitLayout"),
        "indicators": _rows(source, "kIndicatorLayout"),
        "displays": _rows(source, "kDisplayLayout"),
    }
    for name in ("kEditorWidth", "kEditorHeight", "kButtonWidth", "kButtonHeight", "kDigitTop", "kDigitWidth",
                 "kDigitHeight", "kIndicatorTop", "kIndicatorSize", "kScaledImageIdStep"):
        layout[name] = _constant(source, name)
    layout["scales"] = _scales(source)
    return layout
