#pragma once
#include <cmath>
#include <complex>

#include "stages/PortSectionStage.h"
#include "stages/SoftClipElement.h"
#include "stages/StateSpaceSections.h"

// What the Crunch and Drive stages share: a two-state feedback network whose
// port is driven by the input directly (b = 0, d = 0, h = 1) and closed by a
// soft-saturating element. They differ only in their matrices (update).
// No junction, so no clip curve.
// Threads: update, process, snapshot and setSoftClipCoefficient on the audio
// thread; displayResponse on the editor thread under the display lock.
class SoftClipPair;

class SoftClipStage : public PortSectionStage<SoftClipStage, PortSection2> {
public:
    // What runs two neighbouring soft-clip stages of one channel at once.
    using PairStep = SoftClipPair;

    // Per sample, once for a lane type T (one channel's lanes, or both
    // channels' in the lanes of a v2d):
    //   v_lin = gd·x + hd·u
    //   i     = softClipCurrent(v_lin, rd)
    //   peak  = |i - g·R·(v_lin + rd·i)|   (shortfall against the linear element)
    //   y     = cd·x + dd·u + fd·i;  x <- Ad·x + bd·u + ed·i
    template <class T>
    T processLanes(LanesOf<T>& state, T u, T& peak) const noexcept {
        return step(section, softClip.terms<T>(), state, u, peak);
    }
    // The step on given terms: one stage's, or two stages' side by side
    // (SoftClipPair).
    template <class T>
    static T step(const PortSection2& section, const SoftClipElement::Terms<T>& element, LanesOf<T>& state, T u,
                  T& peak) noexcept {
        const T vLin = section.portVoltageLanes(state, u);
        const T i = SoftClipElement::current(element, vLin);
        peak = lanes::abs(i - element.gR * section.portOutput(vLin, i));
        const T y = section.outputLanes(state, u, i);
        section.advanceLanes(state, u, i);
        return y;
    }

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
    // snapshot at the element's present gain, g·R.
    void snapshot() noexcept { snapshot(softClipTransconductance()); }
    float displayResponse(std::complex<float> z) const noexcept { return section.response(z); }

    const SoftClipElement& element() const noexcept { return softClip; }

protected:
    SoftClipStage() {
        section.b[0] = section.b[1] = 0.0;
        section.d = 0.0;
        section.h = 1.0;
    }

    SoftClipElement softClip;
};

// Two neighbouring soft-clip stages of one channel in the lanes of one
// vector: the first stage in lane 0, the second in lane 1. pack takes both
// stages' present terms; it runs again whenever either stage's terms change.
// Each lane gives the bits of its own stage's step. Audio thread only.
class SoftClipPair {
public:
    using Section = PortSection2;
    using Lanes = SoftClipStage::Lanes;
    void pack(const SoftClipStage& a, const SoftClipStage& b) noexcept {
        section.packLanes(a.portSection(), b.portSection());
        element = SoftClipElement::pairTerms(a.element(), b.element());
    }
    v2d processLanes(Lanes& state, v2d u, v2d& peak) const noexcept {
        return SoftClipStage::step(section, element, state, u, peak);
    }

private:
    PortSection2 section;
    SoftClipElement::Terms<v2d> element = {};
};
