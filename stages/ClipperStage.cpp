#include "stages/ClipperStage.h"

#include <cmath>

namespace {

const bool kSymmetric = false;

inline bool periodChanged(double samplePeriod, double& last) noexcept {
    if (!(std::fabs(samplePeriod - last) > 1e-10)) return false;
    last = samplePeriod;
    return true;
}

}  // namespace

ClipperStage2::ClipperStage2() : asymmetric(kSymmetric) {}

bool ClipperStage2::takeCurvePeriod(double samplePeriod) noexcept {
    return periodChanged(samplePeriod, lastCurvePeriod);
}

bool ClipperStage3::takeCurvePeriod(double samplePeriod) noexcept {
    return periodChanged(samplePeriod, lastCurvePeriod);
}
