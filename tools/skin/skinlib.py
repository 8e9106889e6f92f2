"""Drawing helpers for the editor skin: surfaces, textures, text and blurs."""

import math

import cairo
import numpy as np

FONT_SANS = "DejaVu Sans"
FONT_SERIF = "DejaVu Serif"


def new_surface(w, h):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)


def pixels(surface):
    """Writable view of a surface as rows of premultiplied B, G, R, A bytes."""
    surface.flush()
    w, h = surface.get_width(), surface.get_height()
    stride = surface.get_stride()
    buf = np.ndarray((h, stride // 4, 4), dtype=np.uint8, buffer=surface.get_data())
    return buf[:, :w, :]


def from_array(bgra):
    h, w = bgra.shape[:2]
    s = new_surface(w, h)
    pixels(s)[:] = bgra
    s.mark_dirty()
    return s


def copy_surface(src, x=0, y=0, w=None, h=None):
    w = src.get_width() if w is None else w
    h = src.get_height() if h is None else h
    dst = new_surface(w, h)
    c = cairo.Context(dst)
    c.set_operator(cairo.OPERATOR_SOURCE)
    c.set_source_surface(src, -x, -y)
    c.paint()
    dst.flush()
    return dst


def rgb(hexcode, a=1.0):
    v = int(hexcode.lstrip("#"), 16)
    return ((v >> 16) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, a)


def context(surface):
    c = cairo.Context(surface)
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    fo.set_hint_style(cairo.HINT_STYLE_SLIGHT)
    fo.set_hint_metrics(cairo.HINT_METRICS_ON)
    c.set_font_options(fo)
    return c


def device_edge(v, halves):
    """The editor's rule for a pixel edge at a scale (EditorLayout.h,
    deviceEdge): v * halves / 2 device pixels, a half rounded up."""
    return (v * halves + 1) // 2


def scaled_context(surface, halves, left=0, top=0):
    """A context drawing in editor pixels onto a surface at the scale whose
    device origin is the edge of editor pixel (left, top)."""
    c = context(surface)
    if left or top:
        c.translate(-device_edge(left, halves), -device_edge(top, halves))
    s = halves / 2.0
    c.scale(s, s)
    return c


def _half_up(v):
    return math.floor(v + 0.5)


def px_rect(c, x, y, w, h, even=False):
    """A rectangle path whose edges sit on device pixels, each where the
    editor's edge rule puts it, so that bands touching at 1x touch at every
    scale. even: a side of one or two editor pixels gets the same number of
    device pixels wherever it lies (thin lines, dots)."""
    s = c.get_matrix().xx
    x0, y0 = c.user_to_device(x, y)
    x1, y1 = c.user_to_device(x + w, y + h)

    def axis(a, b, n):
        lo = _half_up(a)
        hi = lo + max(1, _half_up(n * s)) if even and n <= 2 else _half_up(b)
        return lo, hi

    (l, r), (t, b) = axis(x0, x1, w), axis(y0, y1, h)
    ul, ut = c.device_to_user(l, t)
    ur, ub = c.device_to_user(r, b)
    c.rectangle(ul, ut, ur - ul, ub - ut)


def snap_point(c, x, y):
    """(x, y) moved to the nearest device pixel corner, in user units."""
    dx, dy = c.user_to_device(x, y)
    return c.device_to_user(round(dx), round(dy))


def area_resample(a, rows, columns, s):
    """A 2-D array of texels drawn at scale s onto rows x columns pixels:
    each pixel the mean of the texels it covers (texels past the edge repeat
    the last one). Whole scales repeat each texel s x s times."""
    def weights(n_in, n_out):
        m = np.zeros((n_out, n_in))
        for j in range(n_out):
            a0, a1 = j / s, (j + 1) / s
            i = int(math.floor(a0))
            while i < a1:
                lo, hi = max(a0, i), min(a1, i + 1)
                if hi > lo:
                    m[j, min(i, n_in - 1)] += (hi - lo) * s
                i += 1
        return m
    return weights(a.shape[0], rows) @ a @ weights(a.shape[1], columns).T


def gaussian_blur(a, sigma):
    """Separable Gaussian blur of a 2-D float array, edges padded with zeros."""
    r = max(1, int(math.ceil(sigma * 3)))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    out = np.apply_along_axis(lambda row: np.convolve(row, k, mode="same"), 1, a)
    return np.apply_along_axis(lambda col: np.convolve(col, k, mode="same"), 0, out)


def box_rows(a, n):
    """Running mean of length n along each row (wraps), for brushed streaks."""
    c = np.cumsum(np.concatenate([a[:, -n:], a], axis=1), axis=1)
    return (c[:, n:] - c[:, :-n]) / n


def rounded_rect(c, x, y, w, h, r):
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def set_font(c, size, bold=True, family=FONT_SANS):
    c.select_font_face(family, cairo.FONT_SLANT_NORMAL,
                       cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)


def text_width(c, s, spacing=0.0):
    return sum(c.text_extents(ch).x_advance for ch in s) + spacing * (len(s) - 1) \
        if spacing else c.text_extents(s).x_advance


def draw_text(c, s, x, y, colour, align="center", spacing=0.0, shadow=None):
    """Text on baseline y; x is the centre, left or right edge per align.

    The start is snapped to whole pixels so hinted glyphs stay crisp.
    shadow is (dx, dy, colour) for an engraved or embossed edge."""
    w = text_width(c, s, spacing)
    if align == "center":
        x0 = x - w / 2.0
    elif align == "right":
        x0 = x - w
    else:
        x0 = x
    # Whole device pixels, and a shadow offset of whole device pixels.
    x0, y0 = snap_point(c, x0, y)
    scale = c.get_matrix().xx
    passes = []
    if shadow:
        passes.append((round(shadow[0] * scale) / scale, round(shadow[1] * scale) / scale, shadow[2]))
    passes.append((0, 0, colour))
    for dx, dy, col in passes:
        c.set_source_rgba(*col)
        if spacing:
            cx = x0
            for ch in s:
                c.move_to(cx + dx, y0 + dy)
                c.show_text(ch)
                cx += c.text_extents(ch).x_advance + spacing
        else:
            c.move_to(x0 + dx, y0 + dy)
            c.show_text(s)
    return x0, x0 + w


def to_pil_rgba(surface):
    """Premultiplied cairo pixels to straight RGBA bytes (transparent = all 0)."""
    p = pixels(surface).astype(np.float64)
    a = p[:, :, 3]
    out = np.zeros(p.shape, dtype=np.uint8)
    nz = a > 0
    for dst, src in ((0, 2), (1, 1), (2, 0)):
        ch = np.zeros_like(a)
        ch[nz] = np.clip(np.round(p[:, :, src][nz] * 255.0 / a[nz]), 0, 255)
        out[:, :, dst] = ch
    out[:, :, 3] = a.astype(np.uint8)
    return out


def to_rgb(surface):
    p = pixels(surface)
    assert (p[:, :, 3] == 255).all(), "opaque image has translucent pixels"
    return np.ascontiguousarray(p[:, :, 2::-1])
