#include "stages/SoftClipStage.h"

#include <cmath>

void softClipStep(PortSection2& section, const SoftClipElement& element,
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
