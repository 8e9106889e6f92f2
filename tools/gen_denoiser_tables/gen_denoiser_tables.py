#!/usr/bin/env python3
"""Builds the constant tables of the PSI denoiser and writes them as C++ data.

Usage (from the repository root):
    python3 tools/gen_denoiser_tables/gen_denoiser_tables.py denoiser

The README beside this file explains how each table is derived.
"""
import math
import sys
from pathlib import Path

import numpy as np
from scipy.interpolate import PchipInterpolator
from scipy.optimize import brentq, least_squares

N = 256

# Reference entries, index -> value.
CONVERTER_FINE = {0: 0.0, 1: -0.15064, 2: -0.183683, 4: -0.216123, 8: -0.248145,
                  16: -0.279904, 32: -0.311505, 64: -0.343015, 128: -0.374472,
                  255: -0.405723}
CONVERTER_COARSE = {0: -0.405723, 32: -0.460965, 64: -0.485123, 128: -0.512412,
                    192: -0.529321, 255: -0.541437}
GAIN_LAW = {0: 1.81207e-08, 32: 7.62872e-08, 64: 5.30386e-07, 96: 2.52166e-06,
            128: 1.35358e-05, 160: 0.000578015, 176: 0.004319849, 192: 0.031905794,
            208: 0.217313557, 216: 0.524195968, 224: 1.063618117, 232: 1.413238245,
            240: 1.446133259, 243: 1.447374115, 255: 1.446871899}
T3 = {0: 0.0, 16: -2.22641813e-05, 32: -0.0002783022662, 64: -0.004174533994,
      96: -0.01031944803, 127: -0.01675379643}
T3_SLOPE_HIGH = -0.04317867313
T4 = {0: -2.52e-09, 64: -2.01432e-09, 80: 6.58259e-09, 96: 1.25802e-07,
      128: 1.61297e-06, 192: 6.26626e-06, 255: 1.11886e-05}
T4_SLOPE_HIGH = 9.77194277e-06

# 2-D tables: rows are first-argument indices, columns second-argument indices.
T2_FIRST = [0, 64, 96, 128, 192, 255]
T2_SECOND = [0, 64, 128, 192, 255]
TA = [[7.75e-16, 7.75e-16, 7.75e-16, 7.75e-16, 7.75e-16],
      [0.000145, 0.000145, -3.234e-05, -0.002059, -0.004098],
      [0.05019, 0.05019, -0.0009886, -0.004597, -0.006644],
      [0.1025, 0.06873, -0.001663, -0.007144, -0.009193],
      [0.141, 0.06854, -0.002912, -0.01224, -0.0143],
      [0.1405, 0.06774, -0.004113, -0.01727, -0.01932]]
TB = [[7.868e-16, 7.868e-16, 7.868e-16, 7.868e-16, 7.868e-16],
      [-6.795e-07, -6.795e-07, -1.215e-05, -0.0004855, -0.0009665],
      [-0.0002352, -0.0002352, -0.0005953, -0.001084, -0.001567],
      [-0.0004803, -0.0007083, -0.001195, -0.001685, -0.002168],
      [-0.001418, -0.001907, -0.002397, -0.002888, -0.003372],
      [-0.0026, -0.003091, -0.003582, -0.004073, -0.004557]]

# Diode exponent of the side chain (1 / 22.08 V, the same junction as the detector).
K_DIODE = 22.080319369739364

# The currents below the turn-on span eleven decades; interpolating their
# inverse hyperbolic sine keeps the rise exponential and the sign intact.
CURRENT_SCALE = 1e-15


def pchip(xs, ys, x, d0=None, d1=None):
    """Monotone cubic through (xs, ys); optional end derivatives."""
    p = PchipInterpolator(xs, ys)
    if d0 is None and d1 is None:
        return p(x)
    d = p.derivative()(xs)
    if d0 is not None:
        d[0] = d0
    if d1 is not None:
        d[-1] = d1
    from scipy.interpolate import CubicHermiteSpline
    return CubicHermiteSpline(xs, ys, d)(x)


def converter_model():
    """Op-amp log converter: x = a·(cosh(K·v) − 1) + b·v, output c = −v.

    a and b are fitted to the reference entries; the residual is then
    interpolated so every reference entry is met exactly."""
    pts = [(j / 2550.0, c) for j, c in CONVERTER_FINE.items() if j > 0]
    pts += [(0.1 + j * 1.9 / 255.0, c) for j, c in CONVERTER_COARSE.items() if j > 0]
    xs = np.array([p[0] for p in pts])
    cs = np.array([p[1] for p in pts])

    def solve(params, x):
        a, b = math.exp(params[0]), params[1]
        if x <= 0.0:
            return 0.0
        return -brentq(lambda v: a * (math.cosh(K_DIODE * v) - 1.0) + b * v - x, 0.0, 2.0,
                       xtol=1e-15, rtol=1e-15)

    fit = least_squares(lambda p: [solve(p, x) - c for x, c in zip(xs, cs)],
                        [math.log(2.6e-5), 1e-4])
    return lambda x: solve(fit.x, x)


def converter_tables():
    model = converter_model()
    fine_x = np.arange(N) / 2550.0
    coarse_x = 0.1 + np.arange(N) * 1.9 / 255.0
    coarse_x[-1] = 2.0

    ref_x = [j / 2550.0 for j in CONVERTER_FINE if j > 0]
    ref_x += [0.1 + j * 1.9 / 255.0 for j in CONVERTER_COARSE if j > 0]
    ref_c = [c for j, c in CONVERTER_FINE.items() if j > 0]
    ref_c += [c for j, c in CONVERTER_COARSE.items() if j > 0]
    ref_x[9] = 0.1  # the shared point
    ref_x, ref_c = ref_x[:9] + ref_x[10:], ref_c[:9] + ref_c[10:]
    resid = [c - model(x) for x, c in zip(ref_x, ref_c)]
    lx = np.log(ref_x)

    def table(grid):
        out = np.empty(N)
        for j, x in enumerate(grid):
            if x <= 0.0:
                out[j] = 0.0
            else:
                lxj = min(max(math.log(x), lx[0]), lx[-1])
                out[j] = model(x) + float(pchip(lx, resid, lxj))
        return out

    fine, coarse = table(fine_x), table(coarse_x)
    for j, c in CONVERTER_FINE.items():
        fine[j] = c
    for j, c in CONVERTER_COARSE.items():
        coarse[j] = c
    return fine, coarse


def gain_law_table():
    idx = np.array(sorted(GAIN_LAW))
    logs = np.log10([GAIN_LAW[j] for j in idx])
    out = 10.0 ** pchip(idx.astype(float), logs, np.arange(N, dtype=float))
    for j, v in GAIN_LAW.items():
        out[j] = v
    return out


def one_d_table(ref, n, lo, hi, slope_high):
    """Monotone cubic in index space; flat at the lower end (slopeLow 0) and
    leaving the upper end with the extrapolation slope, so the derivative is
    continuous at both ends."""
    idx = np.array(sorted(ref), dtype=float)
    vals = np.array([ref[int(j)] for j in idx])
    per_index = (hi - lo) / (n - 1)
    out = pchip(idx, vals, np.arange(n, dtype=float), d0=0.0, d1=slope_high * per_index)
    for j, v in ref.items():
        out[j] = v
    return out


def resistive_slope():
    """Slope of the conducting branch (A/V along the second argument): the
    steepest secant of TA - TB left of 0.0196 in the rows that are not
    source-limited there."""
    d = np.array(TA) - np.array(TB)
    q = [-5.0 + iy / 25.5 for iy in T2_SECOND]
    return max((d[r, c] - d[r, c + 1]) / (q[c + 1] - q[c]) for r in range(len(T2_FIRST)) for c in (0, 1))


def conducting_branch(q, qa, qb, va, vb, slope):
    """From vb at qb the current rises with the branch slope towards lower q
    until it meets the source limit va; a straight line if the entries leave
    no room for a limit."""
    if abs(va - vb) >= slope * (qb - qa):
        return vb + (va - vb) * (qb - q) / (qb - qa)
    lo, hi = sorted((va, vb))
    return np.clip(vb + math.copysign(slope, va - vb) * (qb - q), lo, hi)


def two_d_table(ref, branch_slope=None):
    """Tensor product: a monotone cubic along the first argument through the
    inverse hyperbolic sine of the current (exponential turn-on), then along
    the second argument straight lines, or below 0.0196, when a branch slope
    is given, the conducting branch clipped at its source limit."""
    z = np.arcsinh(np.array(ref) / CURRENT_SCALE)
    grid = np.arange(N, dtype=float)
    cols = np.empty((N, len(T2_SECOND)))
    for c in range(len(T2_SECOND)):
        cols[:, c] = CURRENT_SCALE * np.sinh(pchip(np.array(T2_FIRST, float), z[:, c], grid))
    for r, ix in enumerate(T2_FIRST):
        cols[ix, :] = ref[r]
    knots = np.array(T2_SECOND, float)
    q = -5.0 + grid / 25.5
    qk = -5.0 + knots / 25.5
    table = np.empty((N, N))  # [first index, second index]
    for ix in range(N):
        table[ix, :] = np.interp(grid, knots, cols[ix, :])
        if branch_slope is None:
            continue
        for c in (0, 1):
            a, b = T2_SECOND[c], T2_SECOND[c + 1]
            table[ix, a:b + 1] = conducting_branch(q[a:b + 1], qk[c], qk[c + 1],
                                                   cols[ix, c], cols[ix, c + 1], branch_slope)
    for r, ix in enumerate(T2_FIRST):
        for c, iy in enumerate(T2_SECOND):
            table[ix, iy] = ref[r][c]
    return table


def ta_tb_tables():
    """TB on its own (it varies slowly); TA as TB plus the port current
    TA - TB, which carries the conducting branch."""
    tb = two_d_table(TB)
    d = two_d_table((np.array(TA) - np.array(TB)).tolist(), resistive_slope())
    ta = tb + d
    for r, ix in enumerate(T2_FIRST):
        for c, iy in enumerate(T2_SECOND):
            ta[ix, iy] = TA[r][c]
    return ta, tb


def check_between(name, values, ref_idx):
    """No value leaves the range of the two reference entries around it,
    except next to a local extremum of the reference entries."""
    ref_idx = sorted(ref_idx)
    ref = [values[j] for j in ref_idx]

    def extremum(k):
        return 0 < k < len(ref) - 1 and (ref[k] - ref[k - 1]) * (ref[k + 1] - ref[k]) < 0

    for k in range(len(ref_idx) - 1):
        if extremum(k) or extremum(k + 1):
            continue
        a, b = ref_idx[k], ref_idx[k + 1]
        lo, hi = sorted((values[a], values[b]))
        seg = values[a:b + 1]
        if seg.min() < lo - 1e-15 * abs(lo) or seg.max() > hi + 1e-15 * abs(hi):
            raise SystemExit(f"{name}: overshoot between entries {a} and {b}")


def fmt(v):
    r = repr(float(v))
    return r if ("e" in r or "." in r or "inf" in r) else r + ".0"


def write_array(f, name, values, per_line=4):
    f.write(f"const double {name}[{len(values)}] = {{\n")
    for i in range(0, len(values), per_line):
        f.write("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",\n")
    f.write("};\n\n")


HEADER = """// Generated by tools/gen_denoiser_tables/gen_denoiser_tables.py; do not edit.
// Regenerate from the repository root with
//     python3 tools/gen_denoiser_tables/gen_denoiser_tables.py denoiser
#include "denoiser/PsiTableData.h"

namespace PsiTableData {

"""


def main():
    out_dir = Path(sys.argv[1] if len(sys.argv) > 1 else "denoiser")
    fine, coarse = converter_tables()
    gain = gain_law_table()
    t3 = one_d_table(T3, 128, 0.4, 1.0, T3_SLOPE_HIGH)
    t4 = one_d_table(T4, 256, -0.6, 1.5, T4_SLOPE_HIGH)
    ta, tb = ta_tb_tables()

    check_between("converter fine", fine, CONVERTER_FINE)
    check_between("converter coarse", coarse, CONVERTER_COARSE)
    check_between("gain law", gain, GAIN_LAW)
    check_between("T3", t3, T3)
    check_between("T4", t4, T4)
    for name, t in (("TA", ta), ("TB", tb)):
        for ix in T2_FIRST:
            check_between(f"{name} row {ix}", t[ix, :], T2_SECOND)
        for iy in T2_SECOND:
            check_between(f"{name} column {iy}", t[:, iy], T2_FIRST)
    assert np.all(np.diff(fine) < 0) and np.all(np.diff(coarse) < 0)

    with open(out_dir / "PsiTableData1D.cpp", "w") as f:
        f.write(HEADER)
        write_array(f, "converterFine", fine)
        write_array(f, "converterCoarse", coarse)
        write_array(f, "gainLaw", gain)
        write_array(f, "t3", t3)
        write_array(f, "t4", t4)
        f.write("}  // namespace PsiTableData\n")
    with open(out_dir / "PsiTableData2D.cpp", "w") as f:
        f.write(HEADER)
        f.write("// Element 256 * ix + iy: ix indexes the first argument, iy the second.\n")
        write_array(f, "ta", ta.reshape(-1))
        write_array(f, "tb", tb.reshape(-1))
        f.write("}  // namespace PsiTableData\n")


if __name__ == "__main__":
    main()
