// Silence costs no more than sound: without flush-to-zero (a host's modes,
// or a processor without it) no operation of the engine meets a subnormal
// number, after a note's 20 s tail or with subnormal input. Checked through
// the processor's sticky flags for denormal operands and underflow.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DenormalGuard.h"
#include "plugin/PreampEffect.h"

namespace {

#if DORN_DENORMAL_GUARD_MXCSR
constexpr unsigned kDenormalOperand = 0x02, kUnderflow = 0x10, kAllFlags = 0x3f;

struct Case {
    bool chain, psi, squeezo;
    float overSmp;
    double tailSeconds;
};

// Flags raised by the engine over a second after a note and its tail
// (silence), or over a second of subnormal input.
unsigned flagsAfter(const Case& c, bool subnormalInput) {
    auto fx = std::make_unique<PreampEffect>();
    fx->setSampleRate(48000.0f);
    fx->parameters().set(kStereo, 1.0f);
    fx->parameters().set(kEnable, c.chain ? 1.0f : 0.0f);
    fx->parameters().set(kPsiEn, c.psi ? 1.0f : 0.0f);
    fx->parameters().set(kOsEnab, c.squeezo ? 1.0f : 0.0f);
    fx->parameters().set(kOverSmp, c.overSmp);
    double none[1] = {0.0};
    double* io0[2] = {none, none};
    fx->process(io0, io0, 0);  // the parameters
    PreampEngine& e = fx->engine();

    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved & ~(DenormalGuard::kFlushToZero | DenormalGuard::kDenormalsAreZero));
    std::vector<double> x0(PreampEngine::kRun), x1(PreampEngine::kRun);
    auto run = [&](long frames, auto input) {
        for (long done = 0; done < frames; done += PreampEngine::kRun) {
            for (int32_t i = 0; i < PreampEngine::kRun; ++i) x0[i] = x1[i] = input(done + i);
            e.processStereoRun(x0.data(), x1.data(), PreampEngine::kRun);
        }
    };
    const double pi = 3.14159265358979323846;
    run(48000, [&](long t) { return 0.5 * std::exp(-2.0 * t / 48000) * std::sin(2 * pi * 196 * t / 48000); });
    run(std::lround(c.tailSeconds * 48000), [](long) { return 0.0; });
    _mm_setcsr(_mm_getcsr() & ~kAllFlags);
    run(48000, [&](long) { return subnormalInput ? 1e-310 : 0.0; });
    const unsigned flags = _mm_getcsr() & (kDenormalOperand | kUnderflow);
    _mm_setcsr(saved);
    return flags;
}

std::string nameOf(const Case& c) {
    return std::string("chain ") + (c.chain ? "on" : "off") + ", PSI " + (c.psi ? "on" : "off") + ", squeezo " +
           (c.squeezo ? "on" : "off") + ", OverSmp " + std::to_string(c.overSmp);
}

TEST(Denormals, NoneInTheEngineAfterATailOrFromSubnormalInput) {
    std::vector<Case> cases;
    // 20 s: the meters, slowest of the states, are subnormal from about 15 s.
    for (bool chain : {false, true})
        for (bool psi : {false, true})
            for (bool squeezo : {false, true}) cases.push_back({chain, psi, squeezo, 0.0f, 20.0});
    // Oversampled, with the compressor taking the chain's dither down.
    for (float overSmp : {0.5f, 1.0f}) cases.push_back({true, true, true, overSmp, 3.0});
    for (const Case& c : cases) {
        EXPECT_EQ(flagsAfter(c, false), 0u) << nameOf(c) << ", tail";
        EXPECT_EQ(flagsAfter(c, true), 0u) << nameOf(c) << ", 1e-310 input";
    }
}
#endif

// A subnormal input sample is taken as a zero of its sign, a non-finite one
// as zero; every other sample passes unchanged.
TEST(Denormals, InputSamplesNormalOrZero) {
    const double inf = HUGE_VAL, nan = std::nan("");
    const struct {
        double in, out;
    } cases[] = {{0.5, 0.5},        {-3e5, -3e5}, {DBL_MIN, DBL_MIN}, {-DBL_MAX, -DBL_MAX}, {1e-310, 0.0},
                 {-1e-310, -0.0},   {0.0, 0.0},   {-0.0, -0.0},       {inf, 0.0},           {-inf, 0.0},
                 {nan, 0.0},        {4.9e-324, 0.0}};
    for (const auto& c : cases) {
        const double y = normalOrZero(c.in);
        EXPECT_EQ(y, c.out) << c.in;
        EXPECT_EQ(std::signbit(y), std::signbit(c.out)) << c.in;
    }
}

#if DORN_DENORMAL_GUARD_MXCSR
// The guard sets both modes for its scope and gives the caller back its
// control word, modes, rounding and flags alike.
TEST(Denormals, GuardRestoresTheCallersControlWord) {
    const unsigned saved = _mm_getcsr();
    const unsigned modes = DenormalGuard::kFlushToZero | DenormalGuard::kDenormalsAreZero;
    for (unsigned callers : {saved & ~modes, saved | modes, (saved & ~modes) | 0x6000u /* toward zero */,
                             (saved & ~modes) | 0x20u /* a raised flag */}) {
        _mm_setcsr(callers);
        {
            const DenormalGuard guard;
            EXPECT_EQ(_mm_getcsr() & modes, modes);
            volatile double tiny = 1e-300;
            volatile double product = tiny * 1e-20;  // would be subnormal
            EXPECT_EQ(product, 0.0);
        }
        EXPECT_EQ(_mm_getcsr(), callers);
    }
    _mm_setcsr(saved);
}
#endif

}  // namespace
