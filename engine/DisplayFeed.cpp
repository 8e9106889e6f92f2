/*
 * Passes levels and stage responses from the audio thread to readers. Each side has an atomic
 * flag, raised under its lock once the data is complete; a reader takes that same lock to copy the
 * ring or evaluate the stages' display responses.
 */
#include "engine/DisplayFeed.h"

#include <cstring>
#include <tuple>

#include "engine/PreampEngine.h"

namespace {

constexpr auto kRoles = PreampChain::kRoles;

}  // namespace

void LevelRing::reset() {
    LockGuard hold(lock_);
    interval_ = 1.0;
    index_ = 0;
    wrapped_.store(false, std::memory_order_release);
    std::memset(ring_, 0, sizeof ring_);
}

bool LevelRing::read(LevelPair out[kLevelRingSize]) {
    if (!wrapped_.load(std::memory_order_acquire)) return false;
    LockGuard hold(lock_);
    std::memcpy(out, ring_, sizeof ring_);
    // Cleared under the lock that write() holds when raising it, so no wrap can fall between copy
    // and clear.
    wrapped_.store(false, std::memory_order_release);
    return true;
}

bool DisplayFeed::snapshot(PreampEngine& engine, uint32_t& dirty, ResponseAxis axis) noexcept {
    if (dirty == 0) return false;
    TryLockGuard hold(lock_);
    if (!hold.owns()) return false;  // kept for the next block
    const uint32_t d = dirty;
    PreampEngine::forEachSlot([&](auto i) noexcept {
        // Unmarked stages keep their earlier display copy.
        if (d & PreampChain::bitOfSlot(i)) engine.stageAt<i>().snapshot();
    });
    axis_ = axis;
    dirty = 0;
    changed_.store(true, std::memory_order_release);
    return true;
}

float DisplayFeed::preEqFactor(int32_t factor, std::complex<float> z) const {
    // Stays 1, the neutral factor, when no PreEq slot has this index.
    float r = 1.0f;
    PreampEngine::forEachSlot([&](auto i) {
        if constexpr (kRoles[i] == DisplayRole::PreEq)
            if (factor == PreampChain::preEqIndex(i)) r = engine_.stageAt<i>().displayResponse(z);
    });
    return r;
}

float DisplayFeed::postEq(std::complex<float> z) const {
    float r = 1.0f;
    bool first = true;
    PreampEngine::forEachSlot([&](auto i) {
        if constexpr (kRoles[i] == DisplayRole::PostEq) {
            const float factor = engine_.stageAt<i>().displayResponse(z);
            // Factors 0.5 and 4 give 0.5, then 2; without a PostEq slot the result stays 1.
            r = first ? factor : r * factor;
            first = false;
        }
    });
    return r;
}
