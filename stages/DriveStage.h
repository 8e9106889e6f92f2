#pragma once
#include "stages/SoftClipStage.h"

// DRIVE knob: feedback network around a soft-saturating element, nearly
// flat up to 1 kHz, up to about 46 dB of gain. Never fills or reads the clip curve.
// Threads: update, process, snapshot and setSoftClipCoefficient on the audio
// thread; displayResponse on the editor thread under the display lock.
class DriveStage final : public ClipperStage2 {
public:
    DriveStage();

    void update(double samplePeriod, double value) override;
    void process(StageFrame& frame) noexcept override { softClipStep(section, softClip, frame); }

    // The element's input gain R, written by the engine between blocks:
    // SoftClipElement::kInputGainOn or kInputGainOff. Takes effect at the
    // next sample; the section is not rediscretized.
    void setSoftClipCoefficient(double R) noexcept { softClip.setInputGain(R); }
    double softClipCoefficient() const noexcept { return softClip.inputGain(); }
    // g, the element's saturation current ("gain" of the element).
    double softClipGain() const noexcept { return softClip.saturationCurrent; }
    // g·R = softClipGain()·softClipCoefficient(), the argument for snapshot.
    double softClipTransconductance() const noexcept { return softClip.transconductance(); }

    // Display copy of the loop with the element linearized to gain G = g·R
    // (1,000,000 with SoftClip off, 200 with it on).
    void snapshot(double G) noexcept { section.snapshotLinearized(G); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }

    const SoftClipElement& element() const noexcept { return softClip; }

private:
    SoftClipElement softClip;
};
