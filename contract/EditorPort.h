#pragma once
// Everything an editor may ask of the plug-in: parameter values, the
// display feed and the denoiser's learn step. Platform-free, so that every
// kind of editor reads the plug-in through this one door.
//
// Threads: any thread but the audio thread. Parameter calls take the
// plug-in's parameter lock for a copy; the feed calls take the feed's locks
// (the audio thread only ever attempts those).
#include <complex>
#include <cstdint>

#include "contract/DisplayFacts.h"
#include "contract/Parameters.h"

// The display responses of one snapshot, valid inside
// EditorPort::readResponses only.
class ResponseSnapshot {
public:
    // The sample period (after oversampling) and the oversampling choice
    // (0, 1, 2: 1x, 4x, 16x) the snapshot was made at.
    virtual double oversampledPeriod() const = 0;
    virtual int32_t oversamplingIndex() const = 0;
    // |H(z)|² of PRE-EQ factor `factor` (0 .. kPreEqFactors - 1) and of the
    // POST-EQ curve; z on the unit circle at the oversampled rate.
    virtual float preEqFactor(int32_t factor, std::complex<float> z) const = 0;
    virtual float postEq(std::complex<float> z) const = 0;

protected:
    ~ResponseSnapshot() = default;
};

class ResponseReader {
public:
    virtual void read(const ResponseSnapshot& snapshot) = 0;

protected:
    ~ResponseReader() = default;
};

class EditorPort {
public:
    // Parameters by index: the stored value, a change from the user (the
    // host is told), and the host's display text (at most 7 characters).
    virtual float parameter(ParamIndex index) = 0;
    virtual void setParameterAutomated(ParamIndex index, float value) = 0;
    virtual void parameterDisplay(ParamIndex index, char text[8]) = 0;

    // The clip peaks since the last read, one per lamp.
    virtual void readClipPeaks(double out[kClipLamps]) = 0;
    // The level ring, when it wrapped since the last read; answers whether it did.
    virtual bool readLevelRing(LevelPair out[kLevelRingSize]) = 0;
    // Calls reader.read with the latest snapshot when one was made since
    // the last call, or always when `always`; answers whether it called.
    virtual bool readResponses(ResponseReader& reader, bool always) = 0;

    // The denoiser's learn step: start it, whether it still runs, and the
    // threshold it works with.
    virtual void startLearning() = 0;
    virtual bool learning() = 0;
    virtual double learnThreshold() = 0;

protected:
    ~EditorPort() = default;
};
