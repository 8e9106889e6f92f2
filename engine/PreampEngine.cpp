#include "engine/PreampEngine.h"

#include <cmath>
#include <cstring>

constexpr int32_t PreampEngine::oversamplingFactors[3];

PreampEngine::PreampEngine() {
    resetDisplayFeed();
    // The soft-clip coefficient was set: Crunch and Drive copies are stale.
    displayDirty = CrunchBit | DriveBit;
    stageDirty = FullRecompute;
    update();
}

PreampEngine::~PreampEngine() = default;

void PreampEngine::update() {
    const double T = samplePeriod;
    const double Tos = T / oversamplingFactors[osIndex];
    (void)Tos;
    if ((stageDirty & FullRecompute) == FullRecompute) {
        ringInterval_ = 0.0297 / (T * kRingSize);
    }
    displayDirty |= stageDirty & AllStages;
    stageDirty = 0;
}

void PreampEngine::processSample(StageFrame& f) noexcept {
    // A non-finite sample would poison filter states that are never reset.
    if (!std::isfinite(f.input)) f.input = 0.0;
    const int32_t c = f.channel;
    (void)c;
    if (enabled == 1) {
        f.input += nextDither(noiseSeedOn_);
        inputStage(f);
        switch (osIndex) {
        case 0: runChain(f); break;
        default: runChain(f); break;
        }
        if (limiterOn) {
            if (!(f.output >= -0.999))
                f.output = -0.999;
            else if (f.output > 0.999)
                f.output = 0.999;
        }
    } else {
        inputStage(f);
        switch (osIndex) {
        case 0: f.output = f.input; break;
        default: f.output = f.input; break;
        }
    }
    peakHandOff();
}

void PreampEngine::inputStage(StageFrame& f) noexcept {
    if (f.channel == 1) {
        f.input *= denoiserGain;
        return;
    }
    denoiserGain = 1.0;
    double x = f.input;
    x *= denoiserGain;
    outLevel += (std::fabs(x) - outLevel) * 0.001;
    inLevel += (std::fabs(f.input) - inLevel) * 0.001;
    levelRingStep();
    f.input = x;
}

void PreampEngine::runChain(StageFrame& f) noexcept { f.output = f.input; }

void PreampEngine::levelRingStep() noexcept {
    ringCounter_ += 1.0;
    if (ringCounter_ < ringInterval_) return;
    TryLockGuard hold(ringLock_);
    if (!hold.owns()) return;  // retried at the next sample
    ringCounter_ -= ringInterval_;
    levelRing_[ringIndex_] = {static_cast<float>(inLevel), static_cast<float>(outLevel)};
    ringIndex_ = (ringIndex_ + 1) % kRingSize;
    if (ringIndex_ == 0) ringWrapped_.store(true, std::memory_order_release);
}

void PreampEngine::peakHandOff() noexcept {
    TryLockGuard hold(peakLock_);
    if (!hold.owns()) return;  // the running maxima keep growing
    const bool consumed = peakConsumed_;
    std::memcpy(peakSnapshot_, peakRunning_, sizeof peakSnapshot_);
    peakConsumed_ = peakResetPending_;
    if (consumed) {
        std::memset(peakRunning_, 0, sizeof peakRunning_);
        peakResetPending_ = false;
    }
}

bool PreampEngine::snapshotDisplay() noexcept {
    if (displayDirty == 0) return false;
    TryLockGuard hold(displayLock_);
    if (!hold.owns()) return false;  // kept for the next block
    displayDirty = 0;
    return true;
}

void PreampEngine::resetDisplayFeed() {
    std::memset(peakRunning_, 0, sizeof peakRunning_);
    peakResetPending_ = true;
    {
        LockGuard hold(peakLock_);
        std::memcpy(peakSnapshot_, peakRunning_, sizeof peakSnapshot_);
        peakConsumed_ = peakResetPending_;
    }
    LockGuard hold(ringLock_);
    ringCounter_ = 0.0;
    ringInterval_ = 1.0;
    ringIndex_ = 0;
    ringWrapped_.store(false, std::memory_order_release);
    std::memset(levelRing_, 0, sizeof levelRing_);
}

void PreampEngine::readPeaks(double out[kPeakCount]) {
    LockGuard hold(peakLock_);
    std::memcpy(out, peakSnapshot_, sizeof peakSnapshot_);
    peakConsumed_ = true;
}

bool PreampEngine::readLevelRing(LevelPair out[kRingSize]) {
    if (!ringWrapped_.load(std::memory_order_acquire)) return false;
    LockGuard hold(ringLock_);
    std::memcpy(out, levelRing_, sizeof levelRing_);
    ringWrapped_.store(false, std::memory_order_release);
    return true;
}

float PreampEngine::stageResponse(int32_t, std::complex<float>) const { return 1.0f; }
float PreampEngine::postResponse(std::complex<float>) const { return 1.0f; }
