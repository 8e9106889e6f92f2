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
