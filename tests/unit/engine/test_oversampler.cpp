#include "engine/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// An interpolator and a decimator of one kind, run back to back with nothing
// between them, as the engine does in bypass.
struct Pair {
    explicit Pair(int factor) : factor(factor) {}

    double step(double x) {
        double work[16];
        if (factor == 4) {
            up.up4(x, work);
            return down.down4(work);
        }
        up.up16(x, work);
        return down.down16(work);
    }

    int factor;
    Oversampler up;
    Oversampler down;
};

// The pair is time-invariant at the base rate, so its impulse response gives
// its whole frequency response. 4096 samples hold the all-pass tail too.
std::vector<double> impulseResponse(int factor, int length = 4096) {
    Pair pair(factor);
    std::vector<double> h(length);
    for (int n = 0; n < length; ++n) h[n] = pair.step(n == 0 ? 1.0 : 0.0);
    return h;
}

struct Response {
    double magnitudeDb;
    double groupDelay;  // base-rate samples
};

// H(w) = sum h[n] e^(-jwn); group delay = Re(sum n h[n] e^(-jwn) / H(w)).
Response responseAt(const std::vector<double>& h, double ratio) {
    std::complex<double> sum = 0.0;
    std::complex<double> weighted = 0.0;
    for (size_t n = 0; n < h.size(); ++n) {
        const std::complex<double> e = std::polar(1.0, -2.0 * pi * ratio * double(n));
        sum += h[n] * e;
        weighted += double(n) * h[n] * e;
    }
    return {20.0 * std::log10(std::abs(sum)), (weighted / sum).real()};
}

// Amplitude of the component at `ratio` cycles per sample in x.
double toneLevelDb(const std::vector<double>& x, double ratio) {
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, -2.0 * pi * ratio * double(n));
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(x.size()));
}

struct FigureCase {
    int factor;
    double ratio;  // frequency / base sample rate
    double magnitudeDb;
    double magnitudeTol;
    double groupDelay;
    double delayTol;
};

// Figures of the up/down pairs. The 4x pair's delay is 10 to within the
// asymmetry of the kernel's unpaired first tap.
const FigureCase figureCases[] = {
    {4, 0.01, 0.0, 0.01, 10.0, 0.0013},
    {4, 0.1, 0.0, 0.01, 10.0, 0.0013},
    {4, 0.2, 0.0, 0.01, 10.0, 0.0013},
    {4, 0.3, -1.3, 0.05, 10.0, 0.0013},
    {4, 0.4, -9.5, 0.05, 10.0, 0.0013},
    {4, 0.45, -18.0, 0.2, 10.0, 0.0013},
    {16, 0.001, 0.0, 0.25, 8.0, 0.05},
    {16, 0.1, 0.0, 0.25, 8.2, 0.05},
    {16, 0.3, 0.0, 0.25, 10.3, 0.05},
    {16, 0.4, 0.0, 0.25, 14.5, 0.05},
    {16, 0.45, 0.0, 0.25, 20.6, 0.05},
};

TEST(OversamplerPair, MagnitudeAndGroupDelayFigures) {
    const std::vector<double> h4 = impulseResponse(4);
    const std::vector<double> h16 = impulseResponse(16);
    for (const FigureCase& c : figureCases) {
        const Response r = responseAt(c.factor == 4 ? h4 : h16, c.ratio);
        EXPECT_NEAR(r.magnitudeDb, c.magnitudeDb, c.magnitudeTol) << c.factor << "x at " << c.ratio;
        EXPECT_NEAR(r.groupDelay, c.groupDelay, c.delayTol) << c.factor << "x at " << c.ratio;
    }
}

TEST(OversamplerPair, FourTimesImpulseComesOutTenSamplesLater) {
    const std::vector<double> h = impulseResponse(4, 64);
    size_t peak = 0;
    for (size_t n = 0; n < h.size(); ++n)
        if (std::abs(h[n]) > std::abs(h[peak])) peak = n;
    EXPECT_EQ(peak, 10u);
    // Linear phase: taps mirror about the centre.
    for (int m = 1; m <= 9; ++m) EXPECT_NEAR(h[10 + m], h[10 - m], 1e-3) << m;
    // The cascade of two 40-tap kernels spans 20 base-rate samples.
    for (size_t n = 21; n < h.size(); ++n) EXPECT_EQ(h[n], 0.0) << n;
}

// The delay worked out from the design is the pair's measured delay at low
// frequencies, and the whole samples hosts are told lie within one sample of
// the impulse's peak.
TEST(OversamplerPair, DesignDelayIsTheMeasuredDelay) {
    const struct {
        int factor;
        double designDelay;
    } cases[] = {{4, oversampling::pairDelay4x()}, {16, oversampling::pairDelay16x()}};
    for (const auto& c : cases) {
        const std::vector<double> h = impulseResponse(c.factor);
        EXPECT_NEAR(responseAt(h, 0.001).groupDelay, c.designDelay, 0.005) << c.factor << "x";
        size_t peak = 0;
        for (size_t n = 0; n < h.size(); ++n)
            if (std::abs(h[n]) > std::abs(h[peak])) peak = n;
        const int32_t latency = oversamplingLatency(c.factor);
        EXPECT_LE(std::abs(double(latency) - double(peak)), 1.0) << c.factor << "x";
        // The nearest whole sample to the delay up to a quarter of the base rate.
        EXPECT_LE(std::abs(responseAt(h, 0.1).groupDelay - latency), 0.5) << c.factor << "x";
    }
    EXPECT_EQ(oversamplingLatency(1), 0);
}

TEST(OversamplerPair, ConstantInputSettlesToDcGain) {
    const struct {
        int factor;
        double gain;
        double tol;  // half a unit of the last digit given
    } cases[] = {{4, 0.99957, 5e-6}, {16, 1.0002, 5e-5}};
    for (const auto& c : cases) {
        Pair pair(c.factor);
        double y = 0.0;
        for (int n = 0; n < 4000; ++n) y = pair.step(0.5);
        EXPECT_NEAR(y / 0.5, c.gain, c.tol) << c.factor;
        EXPECT_NEAR(pair.step(0.5), y, 1e-12) << c.factor << "x has not settled";
    }
}

// The mirrored ring must give the same response wherever the index stands.
TEST(OversamplerPair, ImpulseResponseIndependentOfRingPosition) {
    for (int factor : {4, 16}) {
        const std::vector<double> reference = impulseResponse(factor, 80);
        for (int offset : {1, 7, 8, 15, 16, 17, 63, 64, 65, 200}) {
            Pair pair(factor);
            for (int n = 0; n < offset; ++n) pair.step(0.0);
            for (int n = 0; n < 80; ++n)
                ASSERT_EQ(pair.step(n == 0 ? 1.0 : 0.0), reference[n])
                    << factor << "x, offset " << offset << ", n " << n;
        }
    }
}

// Images of a 0.1 fs tone around the multiples of the base rate, in the
// interpolator's output alone.
TEST(Oversampler, InterpolatorsRejectImages) {
    const struct {
        int factor;
        double floorDb;
    } cases[] = {{4, -75.0}, {16, -80.0}};
    for (const auto& c : cases) {
        Oversampler up;
        std::vector<double> out;
        double work[16];
        for (int n = 0; n < 5096; ++n) {
            const double x = std::sin(2.0 * pi * 0.1 * n);
            if (c.factor == 4)
                up.up4(x, work);
            else
                up.up16(x, work);
            if (n >= 1000) out.insert(out.end(), work, work + c.factor);
        }
        EXPECT_NEAR(toneLevelDb(out, 0.1 / c.factor), 0.0, 0.01) << c.factor;
        for (double image : {0.9, 1.1, 1.9, 2.1})
            EXPECT_LT(toneLevelDb(out, image / c.factor), c.floorDb) << c.factor << "x at " << image;
    }
}

// A tone between the base Nyquist frequency and the 4x rate must not fold
// back into the base band at full level.
TEST(Oversampler, DecimatorsRejectAliases) {
    const struct {
        int factor;
        double floorDb;
    } cases[] = {{4, -75.0}, {16, -100.0}};
    for (const auto& c : cases) {
        Oversampler down;
        std::vector<double> out;
        double work[16];
        int t = 0;
        for (int n = 0; n < 5096; ++n) {
            for (int j = 0; j < c.factor; ++j, ++t) work[j] = std::sin(2.0 * pi * (1.1 / c.factor) * t);
            const double y = c.factor == 4 ? down.down4(work) : down.down16(work);
            if (n >= 1000) out.push_back(y);
        }
        EXPECT_LT(toneLevelDb(out, 0.1), c.floorDb) << c.factor;
    }
}

TEST(Oversampler, ChannelsNeverShareHistory) {
    for (int factor : {4, 16}) {
        Pair left(factor);
        Pair right(factor);
        for (int n = 0; n < 100; ++n) {
            left.step(n == 0 ? 1.0 : 0.0);
            ASSERT_EQ(right.step(0.0), 0.0) << factor << "x, n " << n;
        }
    }
}

// Extreme inputs stay finite and bounded; silence afterwards drains to zero.
TEST(Oversampler, PathologicalInputKeepsStatesFinite) {
    const struct {
        const char* name;
        double (*signal)(int n);
    } inputs[] = {
        {"+-1000 alternating", [](int n) { return n % 2 ? 1000.0 : -1000.0; }},
        {"DC 1000", [](int) { return 1000.0; }},
        {"20 kHz at 44.1 kHz", [](int n) { return std::sin(2.0 * pi * 20000.0 / 44100.0 * n); }},
    };
    for (int factor : {4, 16}) {
        for (const auto& in : inputs) {
            Pair pair(factor);
            for (int n = 0; n < 20000; ++n) {
                const double y = pair.step(in.signal(n));
                ASSERT_TRUE(std::isfinite(y)) << in.name;
                ASSERT_LT(std::abs(y), 2000.0) << in.name;
            }
            double y = 1.0;
            for (int n = 0; n < 200000; ++n) {
                y = pair.step(0.0);
                ASSERT_TRUE(std::isfinite(y)) << in.name;
            }
            EXPECT_LT(std::abs(y), 1e-12) << factor << "x after " << in.name;
        }
    }
}

}  // namespace
