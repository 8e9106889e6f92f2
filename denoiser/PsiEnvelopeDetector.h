#pragma once
#include "stages/LookupTable.h"

// Diode-and-capacitor peak detector of the denoiser's side chain. The diode
// and its series network are solved ahead of time into a table over the
// drive voltage; the table depends on the sample period and is rebuilt by
// update.
//
// Threads: construction on any thread; update and process on the audio
// thread only.
class PsiEnvelopeDetector {
public:
    PsiEnvelopeDetector();

    // Coefficients and diode table for the base-rate period T (s); the
    // capacitor state carries over. No allocation.
    void update(double samplePeriod) noexcept;

    // One sample: the rectified converter output in, the detector voltage out.
    double process(double r) noexcept {
        const double d = s_env * en3;
        const double i = diode.evaluate(r + 4.5 - d);
        s_env = s_env * en1 + i * en2;
        return i * Req + d;
    }

    // Diode current law (A) at voltage v.
    static double diodeCurrent(double v) noexcept;
    // Diode current when the network is driven with x volts through Req.
    static double solveDiode(double Req, double x) noexcept;

    LookupTable diode;  // current over the drive voltage [0, 2]
    double s_env = 0.0;
    double en1 = 0.0, en2 = 0.0, en3 = 0.0;
    double Req = 0.0;  // ohm

private:
    double period_ = 0.0;
};
