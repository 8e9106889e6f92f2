/*
 * Gathers the editor port's lamp, learning and threshold state and the engine's two meters into
 * one struct of floats, and passes a LEARN request the other way.
 */
#include "lv2/OutputFeed.h"

#include <algorithm>

#include "editor/graphics/DisplayMath.h"
#include "plugin/PreampEffect.h"

void readOutputFeed(PreampEffect& fx, OutputFeed& out) noexcept {
    EditorPort& port = fx.editorPort();
    double peaks[kClipLamps];
    port.readClipPeaks(peaks);
    for (int32_t j = 0; j < kClipLamps; ++j)
        out.lamps[j] = static_cast<float>(clipBrightness(peaks[j], kIndicatorScales[j]));
    // The meters belong to the audio thread, which is the caller here.
    const PreampEngine& engine = fx.engine();
    // The same two constants become lv2:maximum in gen_bundle.cpp, so louder input stays within
    // the declared range.
    out.inLevel = std::min(static_cast<float>(engine.inLevel), kInLevelMaximum);
    out.outLevel = std::min(static_cast<float>(engine.outLevel), kOutLevelMaximum);
    out.learning = port.learning() ? 1.0f : 0.0f;
    out.learntThreshold = static_cast<float>(learnReadout(port.learnThreshold()));
}

void startLearning(PreampEffect& fx) noexcept { fx.editorPort().startLearning(); }
