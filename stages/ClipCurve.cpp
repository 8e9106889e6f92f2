#include "stages/ClipCurve.h"

#include <cmath>

namespace {

const double kIs = 7.58703e-7;                  // saturation current (A)
const double kAlpha = 12.472544577388812;       // 1/(n·Vt)
const double kSeries = 0.2795665376746662;
const double kSlope = 0.475376;
const double kOffsetPositive = 12.933630299999999;
const double kOffsetNegative = 8.591404299999999;

double gc() noexcept {
    static const double value = std::log(303481.2) * 0.038113794426664 * 0.2795665376746662;
    return value;
}

}  // namespace

double clipDeviceCurrent(double v) noexcept {
    const double Gc = gc();
    if (v >= 0.0)
        return -kIs * std::exp(kAlpha * (v - (kSeries * (kSlope * v + kOffsetPositive) + Gc)));
    const double m = -v;
    return kIs * std::exp(kAlpha * (m - (kSeries * (kSlope * m + kOffsetNegative) + Gc)));
}

double clipPortRoot(double x, double k) noexcept {
    auto f = [x, k](double v) { return v - x - k * clipDeviceCurrent(v); };
    double lo = -10.0, hi = 10.0;
    double flo = f(lo);
    if (flo * f(hi) > 0.0) return 0.0;
    while (hi - lo > 1e-12) {
        const double mid = (lo + hi) / 2.0;
        const double fmid = f(mid);
        if (fmid * flo > 0.0) {
            lo = mid;
            flo = fmid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2.0;
}

namespace {

// The bisection of clipPortRoot halves [-10, 10] exactly 45 times (20/2^44 is
// still above 1e-12, 20/2^45 is not); every point it tries is a grid point
// -10 + m·h with h = 20/2^45, held exactly in a double. f rises by at least
// h from one grid point to the next (f' >= 1), far more than its rounding, so
// "f < 0" is false then true along the grid exactly once, and the bisection
// ends in the one cell where it turns: root = -10 + (m + 1/2)·h, m the last
// grid point with f < 0. Any search that finds that m with the same f gives
// the same bits. This one takes Newton steps from a guess, rounded to grid
// points and kept inside a shrinking bracket of grid indices, and halves the
// bracket once Newton has had its steps or when a step leaves [-10, 10].
constexpr int64_t kCells = int64_t{1} << 45;
constexpr double kCell = 20.0 / 35184372088832.0;  // 20 / 2^45

constexpr int32_t kNewtonSteps = 12;  // then plain halving; a good guess needs 2 or 3

struct PortFunction {
    double x, k;
    double at(double v, double& slope) const noexcept {
        const double kI = k * clipDeviceCurrent(v);
        // I' = -kAlpha·(1 - kSeries·kSlope)·|I| on both sides: f' = 1 + that·k·|I|.
        slope = 1.0 + kAlpha * (1.0 - kSeries * kSlope) * std::fabs(kI);
        return v - x - kI;
    }
};

double gridPoint(int64_t m) noexcept { return -10.0 + static_cast<double>(m) * kCell; }

// clipPortRoot(x, k), bit for bit, starting near guess. kI_lo and kI_hi are
// k·I(-10) and k·I(10), which do not depend on x.
double portRootFrom(double x, double k, double kI_lo, double kI_hi, double guess) noexcept {
    const double flo = -10.0 - x - kI_lo;
    const double fhi = 10.0 - x - kI_hi;
    if (flo * fhi > 0.0) return 0.0;
    if (!(flo < 0.0 && fhi > 0.0)) return clipPortRoot(x, k);  // not the usual bracket
    const PortFunction f{x, k};
    int64_t lo = 0, hi = kCells;  // f(grid(lo)) < 0 <= f(grid(hi))
    double v = guess;
    for (int32_t step = 0; hi - lo > 1; ++step) {
        // Newton's point rounded down to the grid while it helps, then halving.
        const double t = (v + 10.0) / kCell;
        int64_t m = lo + (hi - lo) / 2;
        if (step < kNewtonSteps && t >= 0.0 && t <= static_cast<double>(kCells)) {
            m = static_cast<int64_t>(t);
            if (m <= lo) m = lo + 1;
            if (m >= hi) m = hi - 1;
        }
        const double g = gridPoint(m);
        double slope;
        const double fm = f.at(g, slope);
        if (fm < 0.0)
            lo = m;
        else
            hi = m;
        v = g - fm / slope;
    }
    return -10.0 + (static_cast<double>(lo) + 0.5) * kCell;
}

}  // namespace

void ClipCurve::fill(double k) noexcept {
    const double kI_lo = k * clipDeviceCurrent(-10.0);
    const double kI_hi = k * clipDeviceCurrent(10.0);
    // Each entry starts from the parabola through the three before it; each
    // segment's slope is set once the next entry is known.
    double guess = 0.0;
    for (int32_t j = 0; j < kSize; ++j) {
        const double x = 20.0 * (2.0 * j - 2047.0) / 2047.0;
        double e = portRootFrom(x, k, kI_lo, kI_hi, guess);
        if (j == 0)
            guess = e;
        else if (j == 1)
            guess = 2.0 * e - segments_[0].value;
        else
            guess = 3.0 * e - 3.0 * segments_[j - 1].value + segments_[j - 2].value;
        if (e == 0.0) e = 0.0;  // never -0: the two-lane lookup adds a masked +0
        segments_[j] = {e, 0.0};
        if (j > 0) segments_[j - 1].slope = e - segments_[j - 1].value;
    }
    const double last = segments_[kSize - 1].value;
    const double r50 = portRootFrom(50.0, k, kI_lo, kI_hi, last);
    slopeHigh = slopeLow = (r50 - last) / 30.0;
    ++fills_;
}
