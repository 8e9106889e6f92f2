// Every stage: knob ends act as their limits, channels are independent, and
// loud or pathological input keeps the output finite and bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "StageDrive.h"
#include "StageFactory.h"

using namespace stagedrive;

namespace {

// Runs two fresh stages over the same sine and demands equal output and peak at every sample. A
// mismatch is recorded as a failure here, so callers may ignore the result.
bool expectSameTrace(const std::string& stage, double value, double equivalent) {
    // Declared before the stages, so it outlives both of them.
    bool asym = false;
    auto a = stagefactory::byName(stage).make(asym);
    auto b = stagefactory::byName(stage).make(asym);
    a->update(kT1, value);
    b->update(kT1, equivalent);
    const std::vector<double> u = sineSamples(3.0, 300, kT1, 400);
    const Trace ta = run(*a, u), tb = run(*b, u);
    for (size_t j = 0; j < u.size(); ++j) {
        // The comparison is exact, since a limited knob must yield the very same coefficients. A
        // NaN in either trace also fails, because NaN differs from itself.
        if (ta.out[j] != tb.out[j] || ta.peak[j] != tb.peak[j]) {
            ADD_FAILURE() << stage << ": knob " << value << " differs from " << equivalent
                          << " at sample " << j;
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(KnobEnds, BehaveAsTheirLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lower limit differs by stage: Buzz and the speaker stages stop at 0.001, the others
    // listed reach 0. At the top only Buzz stops short, at 0.999. NaN fails every ordered
    // comparison and can slip through a plain clamp, so it has its own rows, which expect knob 0.
    const struct {
        const char* stage;
        double value, equivalent;
    } cases[] = {
        {"Buzz", 0.0, 0.001},          {"Buzz", 1.0, 0.999},
        {"Buzz", -3.0, 0.001},         {"speaker resonance", 0.0, 0.001},
        {"speaker roll-off", 0.0, 0.001}, {"speaker resonance", 2.0, 1.0},
        {"speaker roll-off", 2.0, 1.0},   {"Punch", -1.0, 0.0},
        {"Punch", 2.0, 1.0},           {"Crunch", 1.5, 1.0},
        {"Drive", -0.5, 0.0},          {"level", 3.0, 1.0},
        // Out-of-range values are limited even where the engine already
        // limits them: the pre-amp's denominator vanishes near 1.02.
        {"pre-amp", 1.02, 1.0},        {"pre-amp", -1.0, 0.0},
        {"pre-amp", nan, 0.0},         {"level", nan, 0.0},
    };
    for (const auto& c : cases) expectSameTrace(c.stage, c.value, c.equivalent);
}

TEST(Channels, StatesAreIndependent) {
    for (const auto& entry : stagefactory::all()) {
        bool asym = false;
        auto s = entry.make(asym);
        auto ref = entry.make(asym);
        s->update(kT1, 0.7);
        // The reference gets the same settings but only ever runs channel 0.
        ref->update(kT1, 0.7);
        const std::vector<double> u = sineSamples(2.0, 500, kT1, 300);
        // Channel 1 driven alone gives the same as channel 0 of a fresh stage,
        // although channel 0 of this one is busy with a loud signal.
        for (size_t j = 0; j < u.size(); ++j) {
            // The loud step comes just before the channel 1 step in every round, so any state the
            // channels shared would be disturbed before it is used.
            StageFrame loud;
            loud.channel = 0;
            loud.input = 8.0;
            s->process(loud);
            StageFrame f1, f0;
            f1.channel = 1;
            f0.channel = 0;
            f1.input = f0.input = u[j];
            s->process(f1);
            ref->process(f0);
            ASSERT_EQ(f1.output, f0.output) << entry.name << " sample " << j;
        }
    }
}

TEST(Pathological, OutputStaysFiniteAndBounded) {
    enum Signal { Plus1000, Minus1000, Square1, Square1000, Nyquist1000, Dc1, Silence };
    const struct {
        // The magnitude is the largest |input| of the signal and scales the limits of the linear
        // stages.
        Signal signal;
        const char* what;
        double magnitude;
    } signals[] = {
        {Plus1000, "+1000", 1000},      {Minus1000, "-1000", 1000},
        {Square1, "square ±1", 1},      {Square1000, "square ±1000", 1000},
        {Nyquist1000, "±1000 alternating", 1000}, {Dc1, "DC 1", 1},
        {Silence, "silence", 0},
    };
    // Largest |output|: the clipping stages are held by their junction or
    // element (Crunch and Drive overshoot 4.9 a little at the Nyquist rate);
    // the linear stages by their gain (level: at most about 4.6).
    const struct {
        // The limit is absolute + perInput·magnitude. Buzz may reach 20 for any signal, while the
        // speaker resonance may reach 2 for DC 1 and 2000 for ±1000.
        const char* stage;
        double absolute, perInput;
    } bounds[] = {
        {"pre-amp", 200, 0},   {"Buzz", 20, 0},  {"Punch", 30, 0},
        {"Crunch", 6, 0},      {"Drive", 6, 0}, {"speaker resonance", 0, 2},
        {"speaker roll-off", 0, 2}, {"level", 0, 6},
    };
    const int n = 6000;
    // 8 stages x 2 periods x 2 knob ends x 2 junction modes x 7 signals make 448 runs, each with a
    // fresh stage so that no state carries over.
    for (const auto& bound : bounds)
        for (double T : {kT1, kT16})
            for (double beta : {0.0, 1.0})
                for (bool asym : {false, true})
                    for (const auto& sig : signals) {
                        SCOPED_TRACE(testing::Message() << bound.stage << " T " << T << " beta "
                                                        << beta << " asym " << asym << " "
                                                        << sig.what);
                        // The stage gets a variable of its own that lives as long as it does.
                        bool flag = asym;
                        auto s = stagefactory::byName(bound.stage).make(flag);
                        s->update(T, beta);
                        const double limit = bound.absolute + bound.perInput * sig.magnitude;
                        double worst = 0.0;
                        bool finite = true;
                        for (int j = 0; j < 2 * n; ++j) {
                            StageFrame f;
                            // The half period is counted in samples, so the square wave's pitch
                            // rises with the sample rate.
                            const bool high = (j / 110) % 2 == 0;  // ~200 Hz at x1
                            double u = 0.0;
                            switch (sig.signal) {
                                case Plus1000: u = 1000; break;
                                case Minus1000: u = -1000; break;
                                case Square1: u = high ? 1 : -1; break;
                                case Square1000: u = high ? 1000 : -1000; break;
                                // Changing sign on every sample puts the signal at half the sample
                                // rate, whatever T is.
                                case Nyquist1000: u = (j & 1) ? 1000 : -1000; break;
                                case Dc1: u = 1; break;
                                case Silence: u = 0; break;
                            }
                            // The first 6000 samples drive the stage and the next 6000 are silent,
                            // which exposes a state that grows by itself.
                            f.input = j < n ? u : 0.0;  // then let it ring out
                            s->process(f);
                            // This is tracked separately because std::max(worst, NaN) keeps worst,
                            // so the bound alone would miss a NaN.
                            finite = finite && std::isfinite(f.output) && std::isfinite(f.peak);
                            worst = std::max(worst, std::fabs(f.output));
                        }
                        EXPECT_TRUE(finite);
                        EXPECT_LE(worst, limit);
                        if (sig.signal == Silence) {
                            // The clippers' fixed bounds would let an offset pass, so silence must
                            // give exactly zero.
                            EXPECT_EQ(worst, 0.0);
                        }
                    }
}
