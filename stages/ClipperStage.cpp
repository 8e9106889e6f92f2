/*
 * Detects a changed sample period, ignoring NaN and differences up to 1e-10.
 */
#include "stages/ClipperStage.h"

#include <cmath>

bool takePeriodChange(double samplePeriod, double& last) noexcept {
    if (!(std::fabs(samplePeriod - last) > 1e-10)) return false;
    last = samplePeriod;
    return true;
}
