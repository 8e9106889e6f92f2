#include "denoiser/PsiDenoiser.h"

#include <cmath>

#include "base/DenormalGuard.h"
#include "denoiser/PsiSharedTables.h"

static_assert(std::atomic<int>::is_always_lock_free, "the learn state is shared with the editor");

namespace {
constexpr double w = 1960.78;  // high-pass corner, rad/s
}  // namespace

PsiDenoiser::PsiDenoiser() : learnTarget_(learnTarget()), tables_(PsiSharedTables::instance()) {}

double PsiDenoiser::learnTarget() noexcept {
    static const double target = std::pow(10.0, -1.7000000000000002);
    return target;
}

double PsiDenoiser::thresholdFromParameter(double p) noexcept {
    // Written as a negated test so that NaN also becomes 0.
    if (!(p >= 0.0)) p = 0.0;
    if (p > 1.0) p = 1.0;
    // Maps 0 to -2.1, 0.5 to -0.4265 and 1 to 1.247.
    return p * 3.3470000000000004 - 2.1;
}

double PsiDenoiser::parameterFromThreshold(double thr) noexcept {
    double p = (thr + 2.1) * 0.29877502240812664;
    if (!(p >= 0.0)) p = 0.0;
    if (p > 1.0) p = 1.0;
    return p;
}

void PsiDenoiser::update(double samplePeriod) noexcept {
    // The member defaults already hold the coefficients for 1/44100 s, so starting at that period
    // computes nothing here.
    if (samplePeriod != period_) {
        period_ = samplePeriod;
        const double k = 2.0 / samplePeriod;
        const double a = 1.0 / (k + w);
        hp1 = (k - w) * a;
        // With these coefficients a constant input x settles the state at -x, and as hp3 and hp4
        // are equal the output falls to zero.
        hp2 = -2.0 * w * a;
        hp3 = k * a;
        hp4 = 1.0 - w * a;
    }
    detector_.update(samplePeriod);
    solver_.update(samplePeriod);
}

void PsiDenoiser::startLearning() noexcept {
    solver_.setThreshold(-2.1);
    learnAverage_.store(1.0, std::memory_order_relaxed);
    learnState_.store(Learning, std::memory_order_release);
}

double PsiDenoiser::highPass(double x) noexcept {
    const double h = s_hp * hp3 + x * hp4;
    s_hp = s_hp * hp1 + x * hp2;
    // A non-finite input sample would otherwise hold the state, and with it
    // the side chain, for the rest of the instance's life.
    if (!std::isfinite(s_hp)) s_hp = 0.0;
    return h;
}

double PsiDenoiser::convert(double h) const noexcept {
    // Odd-symmetric logarithmic converter.
    if (h > 0.1) return lookupClamped(tables_.converterCoarse, h);
    if (h > 0.0) return lookupClamped(tables_.converterFine, h);
    if (h > -0.1) return -lookupClamped(tables_.converterFine, -h);
    return -lookupClamped(tables_.converterCoarse, -h);
}

void PsiDenoiser::learn(double gain) noexcept {
    const double avg = learnAverage_.load(std::memory_order_relaxed);
    const double thr = solver_.threshold();
    const double err = gain - learnTarget_;
    // The error is smoothed over roughly 3300 samples; the restart average of 1.0 keeps learning
    // from ending at once.
    const double nextAvg = avg + (err - avg) * 0.0003;
    // The step shrinks with the average, from about 0.00011 at 1.0 to about 0.00001 near zero, so
    // the threshold moves fast at first and settles finely.
    const double step = (std::fabs(nextAvg) + 0.1) * 0.0001;
    const double nextThr = err > 0.0 ? thr + step : thr - step;
    // A LEARN press from the editor between the loads and here wins: its
    // restart values are not overwritten and learning does not end.
    const bool keptThr = solver_.replaceThreshold(thr, nextThr);
    double expected = avg;
    const bool keptAvg =
        learnAverage_.compare_exchange_strong(expected, nextAvg, std::memory_order_relaxed);
    if (keptThr && keptAvg && std::fabs(nextAvg) < 0.001)
        learnState_.store(LearnIdle, std::memory_order_release);
}

// Only the high-pass decays toward zero in silence: the detector and the
// solver rest at a few volts.
void PsiDenoiser::zeroDecayedStates() noexcept { zeroIfDecayed(s_hp); }

double PsiDenoiser::process(double x) noexcept {
    const double h = highPass(x);
    const double r = std::fabs(convert(h));
    const double e = detector_.process(r);
    // Takes off the 4.5 that the detector adds to its input.
    const double y = solver_.process(e - 4.5);
    const double gain = lookupClamped(tables_.gainLaw, y);
    // The acquire pairs with the release in startLearning, so the restart values are visible here.
    if (learnState_.load(std::memory_order_acquire) == Learning) learn(gain);
    return gain;
}
