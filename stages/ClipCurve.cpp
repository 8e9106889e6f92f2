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

ClipCurve::ClipCurve() { init(kMin, kMax, kSize); }

void ClipCurve::fill(double k) noexcept {
    double* entry = data();
    for (int32_t j = 0; j < kSize; ++j) {
        const double x = 20.0 * (2.0 * j - 2047.0) / 2047.0;
        entry[j] = clipPortRoot(x, k);
    }
    for (int32_t j = 0; j < kSize; ++j) {
        if (entry[j] == 0.0) entry[j] = 0.0;  // never -0: the two-lane lookup adds a masked +0
        segments_[j] = {entry[j], j < kSize - 1 ? entry[j + 1] - entry[j] : 0.0};
    }
    const double r50 = clipPortRoot(50.0, k);
    slopeHigh = slopeLow = (r50 - entry[kSize - 1]) / 30.0;
    ++fills_;
}
