// The two-lane body of each stage gives every channel the bits of its
// scalar process, and hands its state back so that scalar steps go on
// from where the lanes left off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "StageDrive.h"
#include "stages/BuzzStage.h"
#include "stages/CrunchStage.h"
#include "stages/DriveStage.h"
#include "stages/LevelStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"
#include "stages/SpeakerResonanceStage.h"
#include "stages/SpeakerRollOffStage.h"

namespace {

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Hot enough to drive every junction deep into clipping, different per channel.
double signal(int channel, int j) {
    const double w = 2.0 * stagedrive::kPi * j * stagedrive::kT4;
    return channel == 0 ? 4.0 * std::sin(w * 997.0) : -2.5 * std::sin(w * 331.0) + 0.7 * std::sin(w * 4001.0);
}

template <class Stage>
void expectPairMatchesScalar(Stage& scalar, Stage& pair, bool hasPeak) {
    int j = 0;
    auto compareScalar = [&](int steps) {
        for (int k = 0; k < steps; ++k, ++j) {
            for (int c = 0; c < 2; ++c) {
                StageFrame a, b;
                a.channel = b.channel = c;
                a.input = b.input = signal(c, j);
                scalar.process(a);
                pair.process(b);
                ASSERT_EQ(bits(a.output), bits(b.output)) << "scalar step " << j << " channel " << c;
            }
        }
    };
    // Runs of several lengths, each one load, steps and store, as the engine does.
    for (int run : {1, 7, 64, 3, 16}) {
        typename Stage::Lanes lanes = pair.loadLanes();
        for (int k = 0; k < run; ++k, ++j) {
            v2d peak = {0.0, 0.0};
            const v2d y = pair.processPair(lanes, v2d{signal(0, j), signal(1, j)}, peak);
            for (int c = 0; c < 2; ++c) {
                StageFrame a;
                a.channel = c;
                a.input = signal(c, j);
                scalar.process(a);
                ASSERT_EQ(bits(a.output), bits(y[c])) << "pair step " << j << " channel " << c;
                if (hasPeak) {
                    ASSERT_EQ(bits(a.peak), bits(peak[c])) << "pair step " << j << " channel " << c;
                }
            }
        }
        pair.storeLanes(lanes);
        compareScalar(5);
    }
}

template <class Stage, class... Args>
void checkStage(double knob, bool hasPeak, Args&... args) {
    for (double T : {stagedrive::kT1, stagedrive::kT4, stagedrive::kT16}) {
        Stage scalar(args...), pair(args...);
        scalar.update(T, knob);
        pair.update(T, knob);
        expectPairMatchesScalar(scalar, pair, hasPeak);
    }
}

}  // namespace

TEST(PairSteps, TableClippersBothJunctionModes) {
    for (bool asymmetric : {false, true}) {
        checkStage<PreampStage>(0.8, true, asymmetric);
        checkStage<BuzzStage>(0.6, true, asymmetric);
        checkStage<PunchStage>(0.9, true, asymmetric);
    }
}

TEST(PairSteps, SoftClippers) {
    checkStage<CrunchStage>(0.7, true);
    checkStage<DriveStage>(0.9, true);
}

TEST(PairSteps, LinearStages) {
    checkStage<SpeakerResonanceStage>(0.4, false);
    checkStage<SpeakerRollOffStage>(0.6, false);
    checkStage<LevelStage>(1.0, true);
}

namespace {

// The port voltage's state part is carried from step to step instead of
// formed from the state; it must stay what gd·x gives, to rounding, through
// deep clipping and across knob changes (which make the carried value stale).
template <class Stage, class... Args>
void expectCarryFollowsState(Args&... args) {
    Stage stage(args...);
    int j = 0;
    for (double knob : {0.2, 0.95, 0.5}) {
        stage.update(stagedrive::kT4, knob);
        for (int k = 0; k < 3000; ++k, ++j) {
            for (int c = 0; c < 2; ++c) {
                const auto& s = stage.portSection();
                const double u = signal(c, j);
                double fromState = s.hd * u;
                for (int m = 0; m < std::remove_reference_t<decltype(s)>::kStates; ++m)
                    fromState += s.gd[m] * s.state(c)[m];
                const double carried = s.portVoltage(c, u);
                ASSERT_NEAR(carried, fromState, 1e-12 * (1.0 + std::fabs(fromState)))
                    << "knob " << knob << " step " << j << " channel " << c;
                StageFrame f;
                f.channel = c;
                f.input = u;
                stage.process(f);
            }
        }
    }
}

}  // namespace

TEST(PairSteps, CarriedPortVoltageFollowsTheState) {
    for (bool asymmetric : {false, true}) {
        expectCarryFollowsState<PreampStage>(asymmetric);
        expectCarryFollowsState<BuzzStage>(asymmetric);
        expectCarryFollowsState<PunchStage>(asymmetric);
    }
    expectCarryFollowsState<CrunchStage>();
    expectCarryFollowsState<DriveStage>();
}

namespace {

// Two neighbouring stages of one kind in the lanes of one vector, as
// channel 0 alone runs them: lane 0 the first stage, lane 1 the second. Each
// lane must give the bits of its own stage's scalar step, also when one lane
// leaves the curve's range or the linear part alone.
template <class First, class Second, class... Args>
void expectPackedPairMatchesEach(double knobFirst, double knobSecond, Args&... args) {
    for (double T : {stagedrive::kT1, stagedrive::kT16}) {
        First a(args...), aRef(args...);
        Second b(args...), bRef(args...);
        a.update(T, knobFirst);
        aRef.update(T, knobFirst);
        b.update(T, knobSecond);
        bRef.update(T, knobSecond);
        typename First::PairStep pair;
        pair.pack(a, b);
        using Section = typename First::PairStep::Section;
        typename First::PairStep::Lanes lanes = Section::pairOf(a.loadLane(0), b.loadLane(0));
        for (int j = 0; j < 4000; ++j) {
            // The second lane sees a quieter, slower input, and bursts far
            // outside the curve's range now and then.
            const double u0 = signal(0, j) * (j % 500 < 5 ? 40.0 : 1.0);
            const double u1 = 0.05 * signal(1, j) * (j % 700 < 3 ? 900.0 : 1.0);
            v2d peak;
            const v2d y = pair.processLanes(lanes, v2d{u0, u1}, peak);
            StageFrame fa, fb;
            fa.input = u0;
            fb.input = u1;
            aRef.process(fa);
            bRef.process(fb);
            ASSERT_EQ(bits(fa.output), bits(y[0])) << "step " << j;
            ASSERT_EQ(bits(fb.output), bits(y[1])) << "step " << j;
            ASSERT_EQ(bits(fa.peak), bits(peak[0])) << "step " << j;
            ASSERT_EQ(bits(fb.peak), bits(peak[1])) << "step " << j;
        }
        a.storeLane(Section::laneOf(lanes, 0), 0);
        b.storeLane(Section::laneOf(lanes, 1), 0);
        StageFrame fa, fb, ga, gb;
        fa.input = ga.input = fb.input = gb.input = 0.3;
        a.process(fa);
        aRef.process(ga);
        b.process(fb);
        bRef.process(gb);
        EXPECT_EQ(bits(fa.output), bits(ga.output)) << "state handed back";
        EXPECT_EQ(bits(fb.output), bits(gb.output)) << "state handed back";
    }
}

}  // namespace

TEST(PairSteps, TwoNeighbouringStagesInTheLanesOfOneVector) {
    for (bool asymmetric : {false, true}) {
        expectPackedPairMatchesEach<BuzzStage, PunchStage>(0.6, 0.9, asymmetric);
        expectPackedPairMatchesEach<PunchStage, BuzzStage>(0.1, 1.0, asymmetric);
    }
    expectPackedPairMatchesEach<CrunchStage, DriveStage>(0.7, 0.9);
    expectPackedPairMatchesEach<DriveStage, CrunchStage>(0.2, 1.0);
}
