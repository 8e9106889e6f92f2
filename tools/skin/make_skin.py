#!/usr/bin/env python3
"""Generates the editor skin: the 30 PNG images in resources/ at each of the
editor's scales (1x, and drawn again at 1.5x and 2x from the same geometry and
fonts), the resource script that binds them, and the review previews in
tools/skin/preview/.

Run from anywhere:  python3 tools/skin/make_skin.py
Needs python3-cairo, python3-pil, python3-numpy and fonts-dejavu-core.
The output is deterministic: same inputs, same bytes.
"""

import math
import os
import sys

import cairo
import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inputs  # noqa: E402
import layout  # noqa: E402
from skinlib import (FONT_SERIF, area_resample, context, copy_surface, device_edge,  # noqa: E402
                     draw_text, from_array, gaussian_blur, box_rows, new_surface, pixels, px_rect,
                     rgb, rounded_rect, scaled_context, set_font, text_width, to_pil_rgba, to_rgb)

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
RES = os.path.join(REPO, "resources")
PREVIEW = os.path.join(HERE, "preview")

W, H = 853, 380
SPLIT = 138                 # first row of the brushed lower panel

# ---------------------------------------------------------------- layout
# Positions are the editor's: a knob centre (cx, cy) names the pixel whose
# centre is the pointer's pivot, so in cairo space it sits at (cx+.5, cy+.5).

# Where each control sits comes from the editor's own layout (layout.py);
# the tables here add what only the pictures need: labels, file stems, colours.
LAYOUT = layout.load()
if (LAYOUT["kEditorWidth"], LAYOUT["kEditorHeight"]) != (W, H):
    raise SystemExit("editor size in the layout differs from the skin's")

# Scales, in halves (2 is 1x); an image at scale k has resource id
# id + ID_STEP * (index of k) and a file name with "@1.5x" or "@2x".
SCALES = LAYOUT["scales"]
ID_STEP = LAYOUT["kScaledImageIdStep"]


def scale_name(halves):
    return "%gx" % (halves / 2.0)


def scaled_id(rid, halves):
    return rid + ID_STEP * SCALES.index(halves)


def scaled_file(name, halves):
    stem, ext = os.path.splitext(name)
    return name if halves == SCALES[0] else "%s@%s%s" % (stem, scale_name(halves), ext)


def device_rect(x, y, w, h, halves):
    """An editor rectangle in device pixels, by the layout's edge rule."""
    x0, y0 = device_edge(x, halves), device_edge(y, halves)
    return x0, y0, device_edge(x + w, halves) - x0, device_edge(y + h, halves) - y0

BIG, SMALL = "big", "small"
POINTER_RADII = {BIG: (12.0, 17.0), SMALL: (8.0, 12.0)}
KNOB_TEXT = [  # slot order: label, label placement
    ("PRE-AMP", "above"), ("BUZZ", "above"), ("PUNCH", "above"), ("CRUNCH", "above"), ("DRIVE", "above"),
    ("LOW", "above"), ("HIGH", "above"), ("SHAPE", "below"), ("ROLL-OFF", "below"), ("LEVEL", "above"),
    ("THRESHOLD", "below"), ("GAIN", "below"), ("BIAS", "below"), ("LEVEL", "below"),
]


def _knob_size(inner, outer):
    for size, radii in POINTER_RADII.items():
        if radii == (inner, outer):
            return size
    raise SystemExit("no knob picture for pointer radii %s, %s" % (inner, outer))


KNOBS = [  # label, cx, cy, size, default, label placement
    (name, cx, cy, _knob_size(inner, outer), default, where)
    for (name, where), (cx, cy, inner, outer, _, default) in zip(KNOB_TEXT, LAYOUT["knobs"], strict=True)
]

BUTTON_W, BUTTON_H = LAYOUT["kButtonWidth"], LAYOUT["kButtonHeight"]
BUTTON_TEXT = {  # image id: file stem, label, label placement
    124: ("about", "ABOUT", "above"),
    125: ("asymmetric", "ASYMMETRIC", "above"),
    126: ("learn", "LEARN", "below"),
    127: ("limiter", "LIMITER", "above"),
    128: ("1x", "1x", "above"),
    129: ("16x", "16x", "above"),
    130: ("4x", "4x", "above"),
    131: ("squeezo-enable", "ENABLE", "below"),
    132: ("enable", "ENABLE", "above"),
    133: ("psi-enable", "ENABLE", "below"),
    134: ("soft-clip", "SOFT-CLIP", "above"),
    135: ("stereo", "STEREO", "above"),
}
BUTTONS = sorted(  # id, file stem, label, x, y, label placement; by id
    (image, *BUTTON_TEXT[image][:2], x, y, BUTTON_TEXT[image][2]) for x, y, image, _ in LAYOUT["buttons"])

LAMP_SIZE, LAMP_Y = LAYOUT["kIndicatorSize"], LAYOUT["kIndicatorTop"]
YELLOW, ORANGE, RED = (1.0, 0.84, 0.16), (1.0, 0.34, 0.03), (1.0, 0.12, 0.07)
LAMP_TEXT = [  # indicator order: stem, the knob it sits under, colour
    ("preamp", 0, YELLOW), ("buzz", 1, YELLOW), ("punch", 2, YELLOW),
    ("crunch", 3, ORANGE), ("drive", 4, ORANGE), ("level", 9, RED),
]
LAMPS = [  # id, stem, image x, lamp centre x (under its knob), colour
    (image, stem, x, LAYOUT["knobs"][knob][0], colour)
    for (stem, knob, colour), (x, image) in zip(LAMP_TEXT, LAYOUT["indicators"], strict=True)
]
LAMP_CY = LAMP_Y + LAMP_SIZE / 2.0          # 237.0 in cairo space
LAMP_HALO = 15.5                            # stays inside the 38 x 38 picture

DIGIT_W, DIGIT_H, DIGIT_Y = LAYOUT["kDigitWidth"], LAYOUT["kDigitHeight"], LAYOUT["kDigitTop"]
DIGIT_X = tuple(x for x, _ in LAYOUT["digits"])
RESPONSE = tuple(LAYOUT["displays"][0][i] for i in (0, 1, 3, 4))  # x, y, width, height
LEVELBOX = tuple(LAYOUT["displays"][1][i] for i in (0, 1, 3, 4))
GRID_FREQS = ((40.0, "40"), (200.0, "200"), (1000.0, "1.0"), (6000.0, "6.0"))
PRE_EQ_COLOUR, POST_EQ_COLOUR = 0xFFFF1E, 0xFF281E

# Label rows (baselines).
ROW1_LABEL, ROW2_LABEL = 271, 320
KNOB_LABEL = 161
TOP_LABEL = 97
TOP_HEADER = 32

INK_DARK = rgb("#1d1e20")
INK_LIGHT = rgb("#e4e0d5")
ACCENT_TOP = rgb("#e8a33c")
ACCENT_LOW = rgb("#8c2418")
EMBOSS = (0, 1, (1, 1, 1, 0.38))        # light edge under engraved ink
SHADOW = (0, 1, (0, 0, 0, 0.55))        # dark edge under light print


def cpos(v):
    return v + 0.5


def on_top_panel(y):
    return y < SPLIT


# ---------------------------------------------------------------- panels

def panel_texture(halves):
    """The panel's grain, streaks and sheen: texels of editor pixels, drawn
    at the scale by area (each device pixel the mean of what it covers)."""
    rng = np.random.default_rng(20161130)
    lum = np.zeros((H, W))
    # Dark top panel: fine powder-coat grain, slightly lighter at the top.
    top = np.linspace(46, 33, SPLIT)[:, None] + rng.normal(0, 1.1, (SPLIT, W))
    lum[:SPLIT] = top
    # Brushed lower panel: long horizontal streaks over a soft top light.
    h = H - SPLIT
    base = np.linspace(196, 170, h)[:, None]
    streak = box_rows(rng.normal(0, 1, (h, W)), 90) * 8.0 * 6
    fine = box_rows(rng.normal(0, 1, (h, W)), 7) * 2.2 * 2
    rows = np.convolve(rng.normal(0, 1, h), np.ones(3) / 3, mode="same")[:, None] * 1.6
    x = np.arange(W)[None, :]
    sheen = 9 * np.exp(-((x - 250) / 210.0) ** 2) + 5 * np.exp(-((x - 700) / 150.0) ** 2)
    lum[SPLIT:] = base + streak + fine + rows + sheen
    rows_, columns, split = H, W, SPLIT
    if halves != SCALES[0]:
        rows_, columns, split = (device_edge(v, halves) for v in (H, W, SPLIT))
        lum = area_resample(lum, rows_, columns, halves / 2.0)
    lum = np.clip(np.round(lum), 0, 255).astype(np.uint8)
    bgra = np.empty((rows_, columns, 4), dtype=np.uint8)
    # A hint of blue in the metal, a hint of warmth in the top coat.
    bgra[:, :, 0] = lum
    bgra[:, :, 1] = lum
    bgra[:, :, 2] = lum
    bgra[split:, :, 0] = np.clip(lum[split:].astype(int) + 3, 0, 255)
    bgra[:split, :, 2] = np.clip(lum[:split].astype(int) + 1, 0, 255)
    bgra[:, :, 3] = 255
    return from_array(bgra)


def panel_edges(c):
    # Top edge catches the light; the top panel casts a short shadow onto
    # the lower one, which sits a little deeper.
    px_rect(c, 0, 0, W, 1)
    c.set_source_rgba(1, 1, 1, 0.10)
    c.fill()
    px_rect(c, 0, SPLIT - 2, W, 1)
    c.set_source_rgba(1, 1, 1, 0.07)
    c.fill()
    px_rect(c, 0, SPLIT - 1, W, 1)
    c.set_source_rgba(0, 0, 0, 0.6)
    c.fill()
    g = cairo.LinearGradient(0, SPLIT, 0, SPLIT + 6)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.45)
    g.add_color_stop_rgba(1, 0, 0, 0, 0.0)
    px_rect(c, 0, SPLIT, W, 6)
    c.set_source(g)
    c.fill()
    px_rect(c, 0, H - 1, W, 1)
    c.set_source_rgba(0, 0, 0, 0.35)
    c.fill()
    for x in (0, W - 1):
        px_rect(c, x, 0, 1, H)
        c.set_source_rgba(0, 0, 0, 0.25)
        c.fill()


def screw(c, x, y, angle):
    x, y = x + 0.5, y + 0.5
    g = cairo.RadialGradient(x + 0.6, y + 1.2, 0, x + 0.6, y + 1.2, 6.5)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.5)
    g.add_color_stop_rgba(0.7, 0, 0, 0, 0.35)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    c.arc(x + 0.6, y + 1.2, 6.5, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    g = cairo.LinearGradient(x - 4, y - 4, x + 4, y + 4)
    g.add_color_stop_rgb(0, 0.88, 0.88, 0.87)
    g.add_color_stop_rgb(1, 0.42, 0.43, 0.45)
    c.arc(x, y, 4.5, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    c.arc(x, y, 4.0, 0, 2 * math.pi)
    g = cairo.LinearGradient(x - 4, y - 4, x + 4, y + 4)
    g.add_color_stop_rgb(0, 0.74, 0.75, 0.75)
    g.add_color_stop_rgb(1, 0.58, 0.59, 0.60)
    c.set_source(g)
    c.fill()
    c.save()
    c.translate(x, y)
    c.rotate(angle)
    c.set_line_width(1.3)
    c.set_line_cap(cairo.LINE_CAP_BUTT)
    for a in (0, math.pi / 2):
        dx, dy = math.cos(a) * 3.0, math.sin(a) * 3.0
        c.move_to(-dx, -dy)
        c.line_to(dx, dy)
    c.set_source_rgba(0.16, 0.16, 0.17, 0.9)
    c.stroke()
    c.restore()


def recess(c, x, y, w, h, r, dark_panel):
    """A cut-out in the panel: outer edge lit below, inner shadow at the top."""
    rounded_rect(c, x - 1, y - 1, w + 2, h + 2, r + 1)
    c.set_source_rgba(0, 0, 0, 0.55 if dark_panel else 0.35)
    c.fill()
    rounded_rect(c, x - 1, y, w + 2, h + 1.5, r + 1)
    c.set_source_rgba(1, 1, 1, 0.07 if dark_panel else 0.45)
    c.fill()
    rounded_rect(c, x, y, w, h, r)
    c.set_source_rgba(0, 0, 0, 1)
    c.fill()


# ---------------------------------------------------------------- knobs

def knob_angle(v):
    # 0 at seven o'clock, 50 straight up, 100 at five o'clock, y downward.
    t = v * 0.01
    return math.radians(t * 60 - (1 - t) * 240)


def knob_scale(c, cx, cy, size, dark_panel):
    x, y = cpos(cx), cpos(cy)
    r0, r1, r1long = (24.0, 27.0, 29.5) if size == BIG else (17.5, 19.5, 21.5)
    ink = (0.86, 0.84, 0.79, 0.85) if dark_panel else (0.11, 0.11, 0.12, 0.85)
    for i in range(11):
        a = knob_angle(i * 10)
        major = i in (0, 5, 10)
        c.set_line_width(1.6 if major else 1.1)
        c.set_line_cap(cairo.LINE_CAP_BUTT)
        re = r1long if major else r1
        c.move_to(x + r0 * math.cos(a), y + r0 * math.sin(a))
        c.line_to(x + re * math.cos(a), y + re * math.sin(a))
        c.set_source_rgba(*ink)
        c.stroke()
    # A faint arc joins the ticks on the metal.
    if not dark_panel:
        c.set_line_width(0.8)
        c.arc(x, y, r0 - 0.4, knob_angle(0), knob_angle(100))
        c.set_source_rgba(0.11, 0.11, 0.12, 0.35)
        c.stroke()


def knob_body(c, cx, cy, size, dark_panel):
    x, y = cpos(cx), cpos(cy)
    # Skirt radius, cap radius: the cap stays light under the whole pointer
    # footprint (outer radius plus its two-pixel soft edge).
    rs, rc = (22.5, 19.6) if size == BIG else (16.3, 14.2)
    # Contact shadow, light from the upper left.
    for off, spread, a in ((2.6, 4.5, 0.42 if dark_panel else 0.30), (1.0, 1.8, 0.35)):
        sx, sy = x + off * 0.45, y + off
        g = cairo.RadialGradient(sx, sy, rs - 1, sx, sy, rs + spread)
        g.add_color_stop_rgba(0, 0, 0, 0, a)
        g.add_color_stop_rgba(1, 0, 0, 0, 0)
        c.arc(sx, sy, rs + spread, 0, 2 * math.pi)
        c.set_source(g)
        c.fill()
    # Black knurled skirt.
    g = cairo.LinearGradient(x - rs, y - rs, x + rs * 0.6, y + rs)
    g.add_color_stop_rgb(0, 0.30, 0.30, 0.32)
    g.add_color_stop_rgb(1, 0.06, 0.06, 0.07)
    c.arc(x, y, rs, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    n = 60 if size == BIG else 44
    c.set_line_width(0.9)
    for i in range(n):
        a = 2 * math.pi * i / n
        lit = 0.5 + 0.5 * math.cos(a - math.radians(-125))
        c.move_to(x + (rc + 0.6) * math.cos(a), y + (rc + 0.6) * math.sin(a))
        c.line_to(x + (rs - 0.4) * math.cos(a), y + (rs - 0.4) * math.sin(a))
        c.set_source_rgba(1, 1, 1, 0.05 + 0.16 * lit)
        c.stroke()
    c.arc(x, y, rs - 0.5, 0, 2 * math.pi)
    c.set_line_width(1.0)
    g = cairo.LinearGradient(x, y - rs, x, y + rs)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.28)
    g.add_color_stop_rgba(0.5, 1, 1, 1, 0.0)
    g.add_color_stop_rgba(1, 0, 0, 0, 0.5)
    c.set_source(g)
    c.stroke()
    # Machined aluminium cap.
    g = cairo.LinearGradient(x - rc * 0.7, y - rc, x + rc * 0.7, y + rc)
    g.add_color_stop_rgb(0, 0.95, 0.95, 0.94)
    g.add_color_stop_rgb(0.55, 0.83, 0.83, 0.83)
    g.add_color_stop_rgb(1, 0.70, 0.71, 0.72)
    c.arc(x, y, rc, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    # Concentric turning marks.
    rng = np.random.default_rng(int(cx * 10 + cy))
    c.set_line_width(0.6)
    r = 1.5
    while r < rc - 1:
        c.arc(x, y, r, 0, 2 * math.pi)
        a = float(rng.uniform(0.02, 0.07))
        if rng.uniform() < 0.5:
            c.set_source_rgba(1, 1, 1, a * 1.6)
        else:
            c.set_source_rgba(0, 0, 0, a)
        c.stroke()
        r += 0.7
    # Specular sheen across the turning: two soft wedges.
    for ang in (-2.2, 0.94):
        c.move_to(x, y)
        c.arc(x, y, rc - 0.5, ang - 0.32, ang + 0.32)
        c.close_path()
        g = cairo.RadialGradient(x, y, 0, x, y, rc)
        g.add_color_stop_rgba(0, 1, 1, 1, 0.0)
        g.add_color_stop_rgba(1, 1, 1, 1, 0.32 if ang < 0 else 0.14)
        c.set_source(g)
        c.fill()
    # Chamfer: bright upper-left rim, dark lower-right rim.
    c.arc(x, y, rc - 0.5, 0, 2 * math.pi)
    c.set_line_width(1.0)
    g = cairo.LinearGradient(x - rc, y - rc, x + rc, y + rc)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.9)
    g.add_color_stop_rgba(0.5, 1, 1, 1, 0.1)
    g.add_color_stop_rgba(1, 0.2, 0.2, 0.22, 0.7)
    c.set_source(g)
    c.stroke()


# ---------------------------------------------------------------- buttons

def button(c, x, y, state, dark_panel):
    """One 30 x 24 LED push button, drawn inside its own rectangle only."""
    lit, held = bool(state & 2), bool(state & 1)
    c.save()
    px_rect(c, x, y, BUTTON_W, BUTTON_H)
    c.clip()
    # Bezel well (the outermost pixel ring is left to the panel).
    rounded_rect(c, x + 1, y + 1, 28, 22, 3.5)
    c.set_source_rgba(0, 0, 0, 0.5 if dark_panel else 0.28)
    c.fill()
    rounded_rect(c, x + 1, y + 1.5, 28, 22, 3.5)
    c.set_source_rgba(1, 1, 1, 0.06 if dark_panel else 0.42)
    c.fill()
    rounded_rect(c, x + 2, y + 2, 26, 20, 2.8)
    c.set_source_rgb(0.03, 0.03, 0.035)
    c.fill()
    # Cap: pressed in, it sinks one pixel, shrinks and loses its top light.
    dy = 1.0 if held else 0.0
    ins = 0.5 if held else 0.0
    cx0, cy0, cw, ch = x + 3.5 + ins, y + 3 + dy, 23 - 2 * ins, 17 - ins
    if not held:
        rounded_rect(c, cx0, cy0 + 1.2, cw, ch, 2.2)
        c.set_source_rgba(0, 0, 0, 0.9)
        c.fill()
    g = cairo.LinearGradient(0, cy0, 0, cy0 + ch)
    if held:
        g.add_color_stop_rgb(0, 0.16, 0.16, 0.17)
        g.add_color_stop_rgb(1, 0.22, 0.22, 0.235)
    else:
        g.add_color_stop_rgb(0, 0.36, 0.36, 0.38)
        g.add_color_stop_rgb(1, 0.17, 0.17, 0.18)
    rounded_rect(c, cx0, cy0, cw, ch, 2.2)
    c.set_source(g)
    c.fill()
    rounded_rect(c, cx0 + 0.5, cy0 + 0.5, cw - 1, ch - 1, 1.8)
    c.set_line_width(1.0)
    g = cairo.LinearGradient(0, cy0, 0, cy0 + ch)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.10 if held else 0.30)
    g.add_color_stop_rgba(0.4, 1, 1, 1, 0.0)
    g.add_color_stop_rgba(1, 0, 0, 0, 0.3)
    c.set_source(g)
    c.stroke()
    # LED window across the upper part of the cap.
    lx, ly, lw, lh = cx0 + 5 - ins * 0.0, cy0 + 3.5, cw - 10, 4.0
    rounded_rect(c, lx - 0.5, ly - 0.5, lw + 1, lh + 1, 1.6)
    c.set_source_rgba(0, 0, 0, 0.8)
    c.fill()
    if lit:
        c.save()
        rounded_rect(c, cx0, cy0, cw, ch, 2.2)
        c.clip()
        g = cairo.RadialGradient(lx + lw / 2, ly + lh / 2, 1, lx + lw / 2, ly + lh / 2, 11)
        g.add_color_stop_rgba(0, 1.0, 0.25, 0.12, 0.55)
        g.add_color_stop_rgba(1, 1.0, 0.25, 0.12, 0.0)
        c.set_source(g)
        c.paint()
        c.restore()
        g = cairo.LinearGradient(0, ly, 0, ly + lh)
        g.add_color_stop_rgb(0, 1.0, 0.62, 0.50)
        g.add_color_stop_rgb(0.45, 1.0, 0.30, 0.16)
        g.add_color_stop_rgb(1, 0.86, 0.12, 0.06)
    else:
        g = cairo.LinearGradient(0, ly, 0, ly + lh)
        g.add_color_stop_rgb(0, 0.30, 0.09, 0.07)
        g.add_color_stop_rgb(1, 0.17, 0.04, 0.035)
    rounded_rect(c, lx, ly, lw, lh, 1.3)
    c.set_source(g)
    c.fill()
    rounded_rect(c, lx + 1, ly + 0.5, lw - 2, 1.2, 0.6)
    c.set_source_rgba(1, 1, 1, 0.35 if lit else 0.14)
    c.fill()
    c.restore()


# ---------------------------------------------------------------- lamps

def lamp(c, cx, colour, lit):
    x, y = cpos(cx), LAMP_CY
    r_bezel, r_lens = 7.6, 5.2
    g = cairo.RadialGradient(x + 0.5, y + 1.3, r_bezel - 1, x + 0.5, y + 1.3, r_bezel + 2.2)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.45)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    c.arc(x + 0.5, y + 1.3, r_bezel + 2.2, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    # Chrome bezel ring.
    g = cairo.LinearGradient(x - r_bezel, y - r_bezel, x + r_bezel, y + r_bezel)
    g.add_color_stop_rgb(0, 0.97, 0.97, 0.96)
    g.add_color_stop_rgb(0.5, 0.62, 0.63, 0.65)
    g.add_color_stop_rgb(1, 0.32, 0.33, 0.35)
    c.arc(x, y, r_bezel, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    g = cairo.LinearGradient(x - r_bezel, y - r_bezel, x + r_bezel, y + r_bezel)
    g.add_color_stop_rgb(0, 0.30, 0.30, 0.32)
    g.add_color_stop_rgb(1, 0.88, 0.88, 0.88)
    c.arc(x, y, r_lens + 1.1, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    cr, cg, cb = colour
    if lit:
        g = cairo.RadialGradient(x - 1, y - 1, 0.5, x, y, r_lens)
        g.add_color_stop_rgb(0, 1.0, 1.0, 0.92)
        g.add_color_stop_rgb(0.35, min(1, cr * 1.0 + 0.1), min(1, cg * 1.0 + 0.35), min(1, cb + 0.3))
        g.add_color_stop_rgb(1, cr * 0.85, cg * 0.75, cb * 0.6)
    else:
        g = cairo.RadialGradient(x - 1.5, y - 1.5, 0.5, x, y, r_lens)
        g.add_color_stop_rgb(0, cr * 0.42, cg * 0.40, cb * 0.35 + 0.04)
        g.add_color_stop_rgb(1, cr * 0.16, cg * 0.14, cb * 0.12 + 0.02)
    c.arc(x, y, r_lens, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    if lit:
        # Light spilling onto bezel and panel; added, as light is.
        c.save()
        c.set_operator(cairo.OPERATOR_ADD)
        g = cairo.RadialGradient(x, y, r_lens - 1, x, y, LAMP_HALO)
        g.add_color_stop_rgba(0, cr, cg, cb, 0.75)
        g.add_color_stop_rgba(0.35, cr, cg, cb, 0.28)
        g.add_color_stop_rgba(1, cr, cg, cb, 0.0)
        c.arc(x, y, LAMP_HALO, 0, 2 * math.pi)
        c.set_source(g)
        c.fill()
        c.restore()
    # Specular glint on the dome.
    g = cairo.RadialGradient(x - 1.8, y - 2.0, 0, x - 1.8, y - 2.0, 2.6)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.85 if lit else 0.6)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    c.arc(x - 1.8, y - 2.0, 2.6, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()


def clipping_line(c):
    y = LAMP_CY
    centre = (cpos(371) + cpos(586)) / 2
    set_font(c, 9)
    tw = text_width(c, "CLIPPING", 1.0)
    gap = tw / 2 + 7
    spans = [(cpos(83), centre - gap), (centre + gap, cpos(586))]
    for x0, x1 in spans:
        px_rect(c, round(x0), y - 1, round(x1) - round(x0), 1)
        c.set_source_rgba(0.1, 0.1, 0.11, 0.75)
        c.fill()
        px_rect(c, round(x0), y, round(x1) - round(x0), 1)
        c.set_source_rgba(1, 1, 1, 0.45)
        c.fill()
    draw_text(c, "CLIPPING", centre, y + 3.5, ACCENT_LOW, spacing=1.0, shadow=EMBOSS)


# ---------------------------------------------------------------- screens

def screen(c, x, y, w, h, tint, dark_panel, bezel=5, radius=4):
    recess(c, x - bezel, y - bezel, w + 2 * bezel, h + 2 * bezel, radius, dark_panel)
    # Inner frame of the bezel, then the glass itself.
    g = cairo.LinearGradient(0, y - bezel, 0, y + h + bezel)
    g.add_color_stop_rgb(0, 0.05, 0.05, 0.055)
    g.add_color_stop_rgb(1, 0.14, 0.14, 0.15)
    rounded_rect(c, x - bezel + 1, y - bezel + 1, w + 2 * bezel - 2, h + 2 * bezel - 2, radius - 1)
    c.set_source(g)
    c.fill()
    px_rect(c, x - 1, y - 1, w + 2, h + 2)
    c.set_source_rgb(0, 0, 0)
    c.fill()
    tr, tg, tb = tint
    g = cairo.RadialGradient(x + w / 2, y + h * 0.35, 2, x + w / 2, y + h * 0.5, max(w, h) * 0.75)
    g.add_color_stop_rgb(0, tr * 1.5, tg * 1.5, tb * 1.5)
    g.add_color_stop_rgb(1, tr * 0.6, tg * 0.6, tb * 0.6)
    px_rect(c, x, y, w, h)
    c.set_source(g)
    c.fill()
    # Glass reflection over the upper part.
    g = cairo.LinearGradient(x, y, x + w * 0.4, y + h)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.07)
    g.add_color_stop_rgba(0.45, 1, 1, 1, 0.02)
    g.add_color_stop_rgba(0.46, 1, 1, 1, 0.0)
    px_rect(c, x, y, w, h)
    c.set_source(g)
    c.fill()


# ---------------------------------------------------------------- labels

def label(c, s, x, y, dark_panel, size=9, colour=None):
    set_font(c, size)
    if dark_panel:
        return draw_text(c, s, x, y, colour or INK_LIGHT, spacing=0.6, shadow=SHADOW)
    return draw_text(c, s, x, y, colour or INK_DARK, spacing=0.6, shadow=EMBOSS)


def header(c, s, x0, x1, y, dark_panel):
    """Group title centred over [x0, x1] with rules running out to both ends."""
    colour = ACCENT_TOP if dark_panel else ACCENT_LOW
    set_font(c, 10)
    cx = (x0 + x1) / 2
    a, b = draw_text(c, s, cx, y, colour, spacing=1.4,
                     shadow=SHADOW if dark_panel else EMBOSS)
    ry = y - 4
    for r0, r1 in ((x0, a - 6), (b + 6, x1)):
        r0, r1 = round(r0), round(r1)
        if r1 <= r0:
            continue
        px_rect(c, r0, ry, r1 - r0, 1)
        c.set_source_rgba(*colour[:3], 0.75)
        c.fill()
        px_rect(c, r0, ry + 1, r1 - r0, 1)
        c.set_source_rgba(*((0, 0, 0, 0.5) if dark_panel else (1, 1, 1, 0.4)))
        c.fill()
    # Short drops at both ends mark the group's extent.
    for rx in (round(x0), round(x1) - 1):
        px_rect(c, rx, ry, 1, 4)
        c.set_source_rgba(*colour[:3], 0.75)
        c.fill()


def legend_dot(c, x, y, colour):
    r = ((colour >> 16) & 255) / 255.0
    g_ = ((colour >> 8) & 255) / 255.0
    b = (colour & 255) / 255.0
    c.arc(x, y, 4.2, 0, 2 * math.pi)
    c.set_source_rgba(0, 0, 0, 0.55)
    c.fill()
    c.arc(x, y, 3.3, 0, 2 * math.pi)
    g = cairo.RadialGradient(x - 1, y - 1, 0.3, x, y, 3.3)
    g.add_color_stop_rgb(0, min(1, r + 0.35), min(1, g_ + 0.35), min(1, b + 0.35))
    g.add_color_stop_rgb(1, r * 0.85, g_ * 0.85, b * 0.85)
    c.set_source(g)
    c.fill()


def lettering(c):
    # Maker's mark on the dark panel, product name on the metal.
    set_font(c, 23, True, FONT_SERIF)
    draw_text(c, "Qen", 41, 73, rgb("#e4e0d5"), shadow=(0, 1, (0, 0, 0, 0.7)))
    px_rect(c, 19, 80, 44, 1)
    c.set_source_rgba(*ACCENT_TOP[:3], 0.8)
    c.fill()

    # Product name on the metal: a slanted serif, the second word in red.
    c.save()
    set_font(c, 21, True, FONT_SERIF)
    c.set_font_matrix(cairo.Matrix(21, 0, -4.2, 21, 0, 0))
    draw_text(c, "Ferrotone", 14, 301, rgb("#151517"), align="left", shadow=EMBOSS)
    c.set_font_matrix(cairo.Matrix(22, 0, -4.4, 22, 0, 0))
    draw_text(c, "Dorn", 36, 326, ACCENT_LOW, align="left", shadow=EMBOSS)
    c.restore()



# ---------------------------------------------------------------- face

def draw_base(halves):
    """The face without the buttons' caps: everything that never changes."""
    s = panel_texture(halves)
    c = scaled_context(s, halves)
    panel_edges(c)
    for (x, y, a) in ((12, 12, 0.3), (840, 12, 1.1), (12, 124, 0.8), (840, 124, 0.2),
                      (12, 152, 0.6), (840, 152, 1.4), (12, 366, 1.0), (840, 366, 0.4)):
        screw(c, x, y, a)

    # Top panel groups.
    header(c, "PSI DENOISER", 83, 302, TOP_HEADER, True)
    header(c, "SQUEEZO RANGE", 460, 776, TOP_HEADER, True)
    lx, ly, lw, lh = LEVELBOX
    screen(c, lx, ly, lw, lh, (0.030, 0.045, 0.040), True)

    # Lower panel.
    rx, ry, rw, rh = RESPONSE
    screen(c, rx, ry, rw, rh, (0.030, 0.045, 0.040), False)
    legend_y = ry - 11
    legend_dot(c, rx + 40.5, legend_y - 3, PRE_EQ_COLOUR)
    set_font(c, 9)
    draw_text(c, "PRE-EQ", rx + 47, legend_y, INK_DARK, align="left", spacing=0.6, shadow=EMBOSS)
    legend_dot(c, rx + 104.5, legend_y - 3, POST_EQ_COLOUR)
    draw_text(c, "POST-EQ", rx + 111, legend_y, INK_DARK, align="left", spacing=0.6, shadow=EMBOSS)

    dx0, dx1 = DIGIT_X[0], DIGIT_X[-1] + DIGIT_W
    screen(c, dx0, DIGIT_Y, dx1 - dx0, DIGIT_H, (0.075, 0.022, 0.018), False, bezel=6)
    label(c, "PARAMETER", (dx0 + dx1) / 2, KNOB_LABEL, False)

    clipping_line(c)
    for _, _, _, cx, colour in LAMPS:
        lamp(c, cx, colour, False)

    header(c, "SPEAKER SIM", 421, 537, ROW1_LABEL, False)
    header(c, "OVERSAMPLING", 106, 208, 362, False)

    for name, cx, cy, size, _, where in KNOBS:
        dark = on_top_panel(cy)
        knob_scale(c, cx, cy, size, dark)
        knob_body(c, cx, cy, size, dark)
        if where == "above":
            label(c, name, cpos(cx), KNOB_LABEL, dark)
        else:
            label(c, name, cpos(cx), TOP_LABEL if dark else 343, dark)

    for _, _, name, x, y, where in BUTTONS:
        dark = on_top_panel(y)
        if where == "below":
            label(c, name, x + BUTTON_W / 2, TOP_LABEL, dark)
        else:
            label(c, name, x + BUTTON_W / 2, ROW1_LABEL if y < 300 else ROW2_LABEL, dark)

    lettering(c)
    s.flush()
    return s


def with_buttons(base, states, halves):
    s = copy_surface(base)
    c = scaled_context(s, halves)
    for (bid, _, _, x, y, _), st in zip(BUTTONS, states):
        button(c, x, y, st, on_top_panel(y))
    s.flush()
    return s


def cut_size(x, y, w, h, halves):
    """The device rectangle of a piece cut from the face; the editor blits it
    with the size of the image, so the piece must have that size wherever it
    sits (true for even sizes at 1.5x)."""
    piece = device_rect(x, y, w, h, halves)
    if piece[2:] != (device_edge(w, halves), device_edge(h, halves)):
        raise SystemExit("a %d x %d piece at (%d, %d) has no fixed size at %s" % (w, h, x, y, scale_name(halves)))
    return piece


def button_strip(base, x, y, halves):
    px, py, pw, ph = cut_size(x, y, BUTTON_W, BUTTON_H, halves)
    strip = new_surface(pw, ph * 4)
    for state in range(4):
        frame = copy_surface(base, px, py, pw, ph)
        c = scaled_context(frame, halves, x, y)
        button(c, x, y, state, on_top_panel(y))
        frame.flush()
        c = cairo.Context(strip)
        c.set_source_surface(frame, 0, state * ph)
        c.paint()
    strip.flush()
    return strip


def lamp_image(face, x, cx, colour, halves):
    px, py, pw, ph = cut_size(x, LAMP_Y, LAMP_SIZE, LAMP_SIZE, halves)
    img = copy_surface(face, px, py, pw, ph)
    c = scaled_context(img, halves, x, LAMP_Y)
    px_rect(c, x, LAMP_Y, LAMP_SIZE, LAMP_SIZE)
    c.clip()
    lamp(c, cx, colour, True)
    img.flush()
    return img


# ---------------------------------------------------------------- overlays

def freq_column(f):
    # Column i of the response display shows 20 * 1100^(i/167) Hz.
    return 167.0 * math.log(f / 20.0) / math.log(1100.0)


GRID_INK = (0.62, 0.78, 0.70)


def overlay_surface(w, h, halves, x=0, y=0):
    """A w x h image at the scale and its context in the image's editor
    pixels. Given the place (x, y) it goes to on the face, its drawing lands
    where it would on the face: the image starts at the rounded edge of x."""
    s = new_surface(device_edge(w, halves), device_edge(h, halves))
    if halves == SCALES[0] or not (x or y):
        return s, scaled_context(s, halves)
    c = context(s)
    k = halves / 2.0
    c.translate(x * k - device_edge(x, halves), y * k - device_edge(y, halves))
    c.scale(k, k)
    return s, c


def response_overlay(halves):
    x, y, w, h = RESPONSE
    s, c = overlay_surface(w, h, halves, x, y)
    # Level reference through the middle (each curve's own mean), dotted.
    for xx in range(0, w, 3):
        px_rect(c, xx, 39, 1, 2, even=True)
    c.set_source_rgba(*GRID_INK, 0.16)
    c.fill()
    for yy in (20, 59):
        for xx in range(1, w, 6):
            px_rect(c, xx, yy, 1, 1, even=True)
    c.set_source_rgba(*GRID_INK, 0.14)
    c.fill()
    set_font(c, 8)
    for f, text in GRID_FREQS:
        col = int(round(freq_column(f)))
        px_rect(c, col, 0, 1, h, even=True)
        c.set_source_rgba(*GRID_INK, 0.30)
        c.fill()
        draw_text(c, text, col + 3, h - 3, (*GRID_INK, 0.78), align="left")
    s.flush()
    return s


def level_overlay(halves):
    x, y, w, h = LEVELBOX
    s, c = overlay_surface(w, h, halves, x, y)
    # -20, -40 and -60 dB on both axes: column 43.5 * (d/40 + 1) + 44.5.
    for d in (-20, -40, -60):
        p = 43.5 * (d * 0.025 + 1) + 44.5
        q = 89 - p
        for t in range(1, 89, 3):
            px_rect(c, round(p), t, 1, 1, even=True)
            px_rect(c, t, round(q), 1, 1, even=True)
    c.set_source_rgba(*GRID_INK, 0.20)
    c.fill()
    # Unity gain: pixel (column k, row 89 - k) for k = 1..88.
    c.move_to(cpos(1), cpos(88))
    c.line_to(cpos(88), cpos(1))
    c.set_line_width(1.1)
    c.set_source_rgba(*GRID_INK, 0.42)
    c.stroke()
    s.flush()
    return s


# ---------------------------------------------------------------- digits

SEG_H = 2.5           # half thickness
SEG_GAP = 1.2
SEG_L, SEG_R = 5.5, 27.5
SEG_TOP, SEG_BOT = 6.0, 46.5
SEG_MID = (SEG_TOP + SEG_BOT) / 2
SLANT = 0.12


def segment_polygon(i):
    h, g = SEG_H, SEG_GAP
    if i in (0, 3, 6):
        v = (SEG_BOT, None, None, SEG_TOP, None, None, SEG_MID)[i]
        u0, u1 = SEG_L + g, SEG_R - g
        pts = [(u0, v), (u0 + h, v - h), (u1 - h, v - h), (u1, v), (u1 - h, v + h), (u0 + h, v + h)]
    else:
        u = SEG_L if i in (1, 2) else SEG_R
        v0, v1 = (SEG_MID, SEG_BOT) if i in (1, 5) else (SEG_TOP, SEG_MID)
        v0, v1 = v0 + g, v1 - g
        pts = [(u, v0), (u + h, v0 + h), (u + h, v1 - h), (u, v1), (u - h, v1 - h), (u - h, v0 + h)]
    return [(u + SLANT * (SEG_BOT - v), v) for u, v in pts]


def path_polygon(c, pts):
    c.move_to(*pts[0])
    for p in pts[1:]:
        c.line_to(*p)
    c.close_path()


def digit_outline(segments, halves):
    s, c = overlay_surface(DIGIT_W, DIGIT_H, halves)
    for i in segments:
        path_polygon(c, segment_polygon(i))
        c.set_source_rgba(0.36, 0.07, 0.05, 0.42)
        c.fill_preserve()
        c.set_line_width(0.6)
        c.set_source_rgba(0.55, 0.12, 0.08, 0.25)
        c.stroke()
    s.flush()
    return s


def digit_segment(i, halves):
    s, _ = overlay_surface(DIGIT_W, DIGIT_H, halves)
    mask, m = overlay_surface(DIGIT_W, DIGIT_H, halves)
    path_polygon(m, segment_polygon(i))
    m.set_source_rgba(1, 1, 1, 1)
    m.fill()
    mask.flush()
    a = pixels(mask)[:, :, 3].astype(np.float64) / 255.0
    glow = gaussian_blur(a, 0.9 * halves / 2.0) * 0.55
    # Glow layer (premultiplied red), then the bright core over it.
    red = np.array([0.12, 0.16, 1.0])       # B, G, R
    p = pixels(s)
    for k in range(3):
        p[:, :, k] = np.round(np.clip(glow * red[k], 0, 1) * 255)
    p[:, :, 3] = np.round(np.clip(glow, 0, 1) * 255)
    s.mark_dirty()
    c = scaled_context(s, halves)
    pts = segment_polygon(i)
    path_polygon(c, pts)
    c.set_source_rgb(1.0, 0.19, 0.11)
    c.fill()
    # Hot centre line along the segment's long axis.
    if i in (0, 3, 6):
        (ax, ay), (bx, by) = pts[0], pts[3]
    else:
        (ax, ay), (bx, by) = pts[0], pts[3]
    c.move_to(ax + (bx - ax) * 0.12, ay + (by - ay) * 0.12)
    c.line_to(ax + (bx - ax) * 0.88, ay + (by - ay) * 0.88)
    c.set_line_width(1.4)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_source_rgba(1.0, 0.62, 0.50, 0.8)
    c.stroke()
    s.flush()
    # Drop the faint tail of the glow so empty pixels are exactly empty.
    p = pixels(s)
    faint = p[:, :, 3] < 3
    p[faint] = 0
    s.mark_dirty()
    return s


SEGMENT_NAMES = ("bottom", "lower-left", "upper-left", "top", "upper-right", "lower-right", "middle")
DIGIT_PATTERNS = (0x3F, 0x30, 0x5B, 0x79, 0x74, 0x6D, 0x6F, 0x38, 0x7F, 0x7D)


# ---------------------------------------------------------------- output

def save_png(surface, path, opaque):
    if opaque:
        Image.fromarray(to_rgb(surface), "RGB").save(path, optimize=True)
    else:
        Image.fromarray(to_pil_rgba(surface), "RGBA").save(path, optimize=True)


def build(halves):
    """The 30 images at one scale: (id, file name, surface, opaque), by id."""
    base = draw_base(halves)
    face = with_buttons(base, [0] * len(BUTTONS), halves)
    images = [(123, "face.png", face, True)]
    for bid, stem, _, x, y, _ in BUTTONS:
        images.append((bid, "button-%s.png" % stem, button_strip(base, x, y, halves), True))
    for lid, stem, x, cx, colour in LAMPS:
        images.append((lid, "lamp-%s.png" % stem, lamp_image(face, x, cx, colour, halves), True))
    images.append((142, "response-grid.png", response_overlay(halves), False))
    images.append((143, "level-grid.png", level_overlay(halves), False))
    images.append((144, "digit-outline.png", digit_outline(range(7), halves), False))
    for i, name in enumerate(SEGMENT_NAMES):
        images.append((145 + i, "segment-%s.png" % name, digit_segment(i, halves), False))
    images.append((152, "digit-outline-hundreds.png", digit_outline((4, 5), halves), False))
    images.sort(key=lambda e: e[0])
    return [(scaled_id(rid, halves), scaled_file(name, halves), surf, opaque) for rid, name, surf, opaque in images]


def write_rc(images):
    # The build does not see the images behind the script, so the script
    # carries their digest: any change to a picture changes this file too
    # and the resources get compiled again.
    digest = inputs.images_digest([name for _, name, _, _ in images])
    lines = [
        "// Skin images of the editor, one PNG resource each, at every scale: %s."
        % ", ".join("%s %d-%d" % (scale_name(k), scaled_id(123, k), scaled_id(152, k)) for k in SCALES),
        "// Written by tools/skin/make_skin.py together with the images.",
        inputs.RC_DIGEST + digest,
    ]
    for rid, name, _, _ in images:
        if rid % ID_STEP == 123:
            lines.append("")
        lines.append('%d PNG "%s"' % (rid, name))
    with open(os.path.join(RES, "FerrotoneDorn.rc"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------- previews

def blend_channel(p, target, w):
    """The editor's integer blend: c + floor((t - c) * w / 256) per channel."""
    return p + np.floor_divide((target - p) * w, 256)


def draw_pointer(rgbimg, cx, cy, r_in, r_out, value, halves):
    """The knob pointer as the editor paints it (black, tent weights): at a
    scale s the pivot, the radii, the steps and the tents grow by s."""
    f32 = np.float32
    k = f32(halves / 2.0)
    ang = f32((f32(value * 0.01) * f32(60) - (f32(1) - f32(value * 0.01)) * f32(240)) * f32(0.017453292))
    kc, ks = f32(math.cos(ang)), f32(math.sin(ang))
    if halves != SCALES[0]:
        cx, cy = (f32(f32(f32(v) + f32(0.5)) * k - f32(0.5)) for v in (cx, cy))
        r_in, r_out = f32(r_in) * k, f32(r_out) * k
    r = f32(r_in)
    while r <= f32(r_out):
        x = f32(r * kc + f32(cx))
        y = f32(r * ks + f32(cy))
        i0, i1 = int(round(float(x - f32(1.001) * k))), int(float(x + f32(1.999) * k))
        j0, j1 = int(float(y - f32(1.001) * k)), int(float(y + f32(1.999) * k))
        for j in range(j0, j1 + 1):
            for i in range(i0, i1 + 1):
                a = (1 - abs(float(y) - j) * 0.5 / k) * 0.5 * (1 - abs(float(x) - i) * 0.5 / k) * 255
                a = int(round(a))
                rgbimg[j, i] = blend_channel(rgbimg[j, i], 0, a)
        r = f32(r + k)


def over(dst, src_premul_rgba):
    """Premultiplied source over an opaque destination, in floats 0..255."""
    a = src_premul_rgba[:, :, 3:4] / 255.0
    return src_premul_rgba[:, :, :3] + dst * (1 - a)


def premul_rgb(surface):
    p = pixels(surface).astype(np.float64)
    return np.concatenate([p[:, :, 2::-1], p[:, :, 3:4]], axis=2)


def composite(images, halves):
    byid = {rid % ID_STEP: surf for rid, _, surf, _ in images}
    face = premul_rgb(byid[123])[:, :, :3].copy()
    out = face.copy()

    def area(x, y, w, h):
        x0, y0, w0, h0 = device_rect(x, y, w, h, halves)
        return slice(y0, y0 + h0), slice(x0, x0 + w0), h0, w0

    for bid, _, _, x, y, _ in BUTTONS:
        rows, cols, h0, w0 = area(x, y, BUTTON_W, BUTTON_H)
        out[rows, cols] = premul_rgb(byid[bid])[:h0, :w0, :3]
    for lid, _, x, _, _ in LAMPS:
        rows, cols, h0, w0 = area(x, LAMP_Y, LAMP_SIZE, LAMP_SIZE)
        lampimg = premul_rgb(byid[lid])[:h0, :w0, :3]
        out[rows, cols] = (lampimg * 128 + out[rows, cols] * 127) / 255.0
    masks = (DIGIT_PATTERNS[1] & 0x30, DIGIT_PATTERNS[0], DIGIT_PATTERNS[0])
    for x, outline, mask in zip(DIGIT_X, (152, 144, 144), masks):
        rows, cols, h0, w0 = area(x, DIGIT_Y, DIGIT_W, DIGIT_H)
        piece = over(out[rows, cols], premul_rgb(byid[outline])[:h0, :w0])
        for i in range(7):
            if mask & (1 << i):
                piece = over(piece, premul_rgb(byid[145 + i])[:h0, :w0])
        out[rows, cols] = piece
    for rid, (x, y, w, h) in ((142, RESPONSE), (143, LEVELBOX)):
        rows, cols, h0, w0 = area(x, y, w, h)
        out[rows, cols] = over(out[rows, cols], premul_rgb(byid[rid])[:h0, :w0])
    out = np.clip(np.round(out), 0, 255).astype(np.int64)
    for _, cx, cy, size, default, _ in KNOBS:
        r_in, r_out = POINTER_RADII[size]
        draw_pointer(out, cx, cy, r_in, r_out, default, halves)
    return Image.fromarray(out.astype(np.uint8), "RGB")


def contact_sheet(images, halves):
    """All 30 images: the face at 100 %, the small ones at 200 % on a checker
    (at 100 % for the larger scales, to show their device pixels)."""
    zoom = 2 if halves == SCALES[0] else 1
    face = images[0][2]
    small = [e for e in images if e[0] % ID_STEP != 123]
    groups = [
        [e for e in small if 124 <= e[0] % ID_STEP <= 135],
        [e for e in small if 136 <= e[0] % ID_STEP <= 141],
        [e for e in small if e[0] % ID_STEP in (142, 143)],
        [e for e in small if 144 <= e[0] % ID_STEP <= 152],
    ]
    pad, gap = 12, 10
    sheet_w = face.get_width() + 2 * pad
    layout, y = [], face.get_height() + 46
    for grp in groups:
        x, row_h = pad, 0
        for e in grp:
            w, h = e[2].get_width() * zoom, e[2].get_height() * zoom
            if x + w > sheet_w - pad:
                x, y = pad, y + row_h + 20
                row_h = 0
            layout.append((e, x, y + 16, w, h))
            x += max(w, 56) + gap
            row_h = max(row_h, h + 16)
        y += row_h + 24
    sheet = new_surface(sheet_w, y)
    c = context(sheet)
    c.set_source_rgb(0.19, 0.20, 0.21)
    c.paint()
    set_font(c, 10)
    light = (0.90, 0.90, 0.88, 1)
    draw_text(c, "%d face" % images[0][0], pad, 24, light, align="left")
    c.set_source_surface(images[0][2], pad, 32)
    c.paint()
    for (rid, name, surf, _), x, yy, w, h in layout:
        draw_text(c, str(rid), x, yy - 4, light, align="left")
        c.save()
        c.rectangle(x, yy, w, h)
        c.clip()
        for cy in range(yy, yy + h, 8):
            for cx in range(x, x + w, 8):
                v = 0.50 if ((cx - x) // 8 + (cy - yy) // 8) % 2 else 0.38
                c.rectangle(cx, cy, 8, 8)
                c.set_source_rgb(v, v, v)
                c.fill()
        c.translate(x, yy)
        c.scale(zoom, zoom)
        c.set_source_surface(surf, 0, 0)
        c.get_source().set_filter(cairo.FILTER_NEAREST)
        c.paint()
        c.restore()
    sheet.flush()
    return Image.fromarray(to_rgb(sheet), "RGB")


def main():
    os.makedirs(RES, exist_ok=True)
    os.makedirs(PREVIEW, exist_ok=True)
    every = []
    for halves in SCALES:
        images = build(halves)
        for rid, name, surf, opaque in images:
            save_png(surf, os.path.join(RES, name), opaque)
        composite(images, halves).save(os.path.join(PREVIEW, scaled_file("composite.png", halves)), optimize=True)
        contact_sheet(images, halves).save(os.path.join(PREVIEW, scaled_file("contact-sheet.png", halves)),
                                           optimize=True)
        every += images
    write_rc(every)
    inputs.write_stamp()
    print("wrote %d images at %d scales, the resource script, the previews and the inputs' digest"
          % (len(every), len(SCALES)))


if __name__ == "__main__":
    main()
