#pragma once
#include <cstdint>

// Diode current of the squeezo detector port, tabulated over its port voltage.
// Each entry already includes the port's self-coupling at 44.1 kHz, so the
// per-sample step needs no solve.
constexpr int32_t squeezoDiodeTableSize = 257;
constexpr double squeezoDiodeTableMin = -0.25;
constexpr double squeezoDiodeTableMax = 0.75;
constexpr double squeezoDiodeTablePeriod = 1.0 / 44100.0;  // rate the coupling is taken at

// Generated; see SqueezoDiodeTableData.cpp.
extern const double squeezoDiodeTableData[squeezoDiodeTableSize];

// The c with c = 2.835e-6·(exp((v + hcd·c)/0.02585) − 1) for a self-coupling
// hcd < 0, by bisection to full precision. Used to generate and check the table;
// never on the audio thread.
double squeezoDiodeCurrent(double v, double hcd);
