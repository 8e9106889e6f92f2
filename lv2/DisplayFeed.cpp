/*
 * Reduces the engine's clip peaks, input and output levels and learning state to floats for
 * display, and passes a learn request on to the denoiser.
 */
#include "lv2/DisplayFeed.h"

#include "editor/graphics/DisplayMath.h"
#include "plugin/PreampEffect.h"

// The lamp loop indexes peaks up to kLampCount, so a count above kPeakCount would read past the
// array.
static_assert(lv2port::kLampCount == PreampEngine::kPeakCount, "one lamp per clip peak");

void readDisplayFeed(PreampEffect& fx, DisplayFeed& out) noexcept {
    PreampEngine& engine = fx.getEngine();
    double peaks[PreampEngine::kPeakCount];
    engine.readPeaks(peaks);
    for (uint32_t j = 0; j < lv2port::kLampCount; ++j)
        out.lamps[j] = static_cast<float>(clipBrightness(peaks[j], kIndicatorScales[j]));
    out.inLevel = static_cast<float>(engine.inLevel);
    out.outLevel = static_cast<float>(engine.outLevel);
    out.learning = engine.denoiser.learnState() == PsiDenoiser::LearnIdle ? 0.0f : 1.0f;
    out.learntThreshold = static_cast<float>(learnReadout(engine.denoiser.threshold()));
}

void startLearning(PreampEffect& fx) noexcept { fx.getEngine().denoiser.startLearning(); }
