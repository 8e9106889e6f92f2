#pragma once
#include <complex>

#include "stages/ClipperStage.h"
#include "stages/SoftClipElement.h"

// Shared soft-clip step of the Crunch and Drive stages, per sample:
//   v_lin = gd·x + hd·u
//   i     = softClipCurrent(v_lin, rd)
//   peak  = |i - g·R·(v_lin + rd·i)|   (shortfall against the linear element)
//   y     = cd·x + dd·u + fd·i;  x <- Ad·x + bd·u + ed·i
inline void softClipStep(PortSection2& section, const SoftClipElement& element,
                         StageFrame& frame) noexcept {
    const int32_t ch = frame.channel;
    const double u = frame.input;
    const double vLin = section.portVoltage(ch, u);
    const double i = element.current(vLin);
    frame.peak = std::fabs(i - element.transconductance() * (vLin + section.rd * i));
    const double y = section.output(ch, u, i);
    section.advance(ch, u, i, y);
    frame.output = y;
}
