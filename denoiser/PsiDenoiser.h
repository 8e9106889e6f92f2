#pragma once
#include <atomic>

#include "denoiser/PsiEnvelopeDetector.h"
#include "denoiser/PsiGainSolver.h"

struct PsiSharedTables;

// Downward expander at the engine input: a model of an analog side chain
// (high-pass, log converter, rectifier, peak detector, control stage, gain
// law) turns the channel-0 input into a gain for both channels. A learn
// mode moves the threshold until the gain averaged over the input settles
// at the learn target.
//
// Threads:
// - audio thread: update, process, setThreshold (parameter hand-off);
// - user-interface thread: startLearning, learnState, threshold,
//   learnAverage. These never block and never allocate.
// While the denoiser is switched off the engine simply stops calling
// process: every state, a pending learn included, then stands still.
class PsiDenoiser {
public:
    static constexpr int LearnIdle = 0;
    static constexpr int Learning = 2;

    PsiDenoiser();

    // New base-rate period T (s): high-pass, detector and solver
    // coefficients; all states carry over.
    void update(double samplePeriod) noexcept;
    // One base-rate frame: channel 0's input sample in, gain out.
    double process(double x) noexcept;
    // States that have decayed below -600 dB to zero (audio thread, between
    // samples), so that silence never leaves them subnormal.
    void zeroDecayedStates() noexcept;

    double threshold() const noexcept { return solver_.threshold(); }
    void setThreshold(double thr) noexcept { solver_.setThreshold(thr); }

    // LEARN: threshold -2.1, average 1.0, then the learn state, published
    // last so the audio thread never sees it before the other two.
    void startLearning() noexcept;
    int learnState() const noexcept { return learnState_.load(std::memory_order_acquire); }
    double learnAverage() const noexcept { return learnAverage_.load(std::memory_order_relaxed); }

    // PSI_Thr value (limited to 0..1) to threshold, and back.
    static double thresholdFromParameter(double p) noexcept;
    static double parameterFromThreshold(double thr) noexcept;
    // The gain learning aims at, 10^-1.7.
    static double learnTarget() noexcept;

    const PsiEnvelopeDetector& detector() const noexcept { return detector_; }
    const PsiGainSolver& solver() const noexcept { return solver_; }

private:
    double highPass(double x) noexcept;
    double convert(double h) const noexcept;
    void learn(double gain) noexcept;

    // High-pass s/(s + w), bilinear.
    double s_hp = 0.0;
    double hp1 = 0.9565048128465615;
    double hp2 = -0.04349518715343856;
    double hp3 = 0.9782524064232808;
    double hp4 = 0.9782524064232807;
    double period_ = 1.0 / 44100.0;

    PsiEnvelopeDetector detector_;
    PsiGainSolver solver_;  // its first input is the threshold

    std::atomic<double> learnAverage_{1.0};
    std::atomic<int> learnState_{LearnIdle};
    const double learnTarget_;
    const PsiSharedTables& tables_;
};
