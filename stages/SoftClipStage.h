#pragma once
#include <complex>

#include "stages/ClipperStage.h"
#include "stages/SoftClipElement.h"

// Shared soft-clip step of the Crunch and Drive stages, per sample:
//   v_lin = gd·x + hd·u
//   i     = softClipCurrent(v_lin, rd)
//   peak  = |i - g·R·(v_lin + rd·i)|   (shortfall against the linear element)
//   y     = cd·x + dd·u + fd·i;  x <- Ad·x + bd·u + ed·i
void softClipStep(PortSection2& section, const SoftClipElement& element,
                  StageFrame& frame) noexcept;
