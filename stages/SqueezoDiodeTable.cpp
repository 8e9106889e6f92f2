#include "stages/SqueezoDiodeTable.h"

#include <cmath>

double squeezoDiodeCurrent(double v, double hcd) {
    const auto residual = [v, hcd](double c) {
        return c - 2.835e-6 * (std::exp((v + hcd * c) / 0.02585) - 1);
    };
    // The residual rises with c when hcd < 0. The exponential is positive, so
    // c > −2.835e-6; and at c = v/−hcd the exponent is 0, so the root lies below
    // max(0, v/−hcd).
    double lo = -2.835e-6;
    double hi = v > 0 ? v / -hcd : 0.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;  // no double left between the bounds
        if (residual(mid) > 0)
            hi = mid;
        else
            lo = mid;
    }
    return std::fabs(residual(lo)) <= std::fabs(residual(hi)) ? lo : hi;
}
