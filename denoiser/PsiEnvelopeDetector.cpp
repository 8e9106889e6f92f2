/*
 * Turns the sample period into the detector's coefficients and a table of diode currents, so that
 * the per-sample code needs no iteration. Each table entry is solved by bisection, which makes a
 * period change far costlier than a sample.
 */
#include "denoiser/PsiEnvelopeDetector.h"

#include <cmath>

namespace {
constexpr double w2 = 3.03030303030303;
constexpr double g = 3030303.03030303;
constexpr double Is = 5.04e-9;  // A
constexpr double kv = 22.080319369739364;  // 1/V
}  // namespace

PsiEnvelopeDetector::PsiEnvelopeDetector() {
    diode.init(0.0, 2.0, 256);
    // The period starts at 0, so this call does fill the table, which must be allocated first.
    update(1.0 / 44100.0);
}

double PsiEnvelopeDetector::diodeCurrent(double v) noexcept {
    return v >= 0.0 ? Is * (std::cosh(kv * v) - 1.0) : 0.0;
}

double PsiEnvelopeDetector::solveDiode(double Req, double x) noexcept {
    // Bisection on Req·I(v) + v - x: negative at -4.5, not negative at 4.5
    // for every x in [0, 4.5]; 20 halvings.
    double lo = -4.5, hi = 4.5;
    double gLo = -(x + 4.5);
    while (hi - lo > 1e-5) {
        const double mid = (hi + lo) * 0.5;
        const double gMid = Req * diodeCurrent(mid) + (mid - x);
        // An equal sign means the root lies above mid.
        if (std::signbit(gMid) == std::signbit(gLo)) {
            lo = mid;
            gLo = gMid;
        } else {
            hi = mid;
        }
    }
    return diodeCurrent((hi + lo) * 0.5);
}

void PsiEnvelopeDetector::update(double samplePeriod) noexcept {
    if (samplePeriod == period_) return;
    period_ = samplePeriod;
    const double k = 2.0 / samplePeriod;
    const double a2 = 1.0 / (k + w2);
    en1 = (k - w2) * a2;
    en3 = -k * a2;
    Req = g * a2;
    en2 = -2.0 * g * a2;

    double* entry = diode.data();
    for (int j = 0; j < 256; ++j) entry[j] = solveDiode(Req, j * 2 * 0.00392156862745098);
    // The slope of the chord from 2 to 4.5 volts, 0.4 being 1 / 2.5.
    diode.slopeHigh = (solveDiode(Req, 4.5) - entry[255]) * 0.4;
    diode.slopeLow = 0.0;
}
