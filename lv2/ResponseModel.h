#pragma once
// The display responses of a set of parameter values, for a UI that sees
// the plug-in only through its ports: an effect object of its own, never run
// on audio, given the values and asked for its snapshot.
//
// Threads: the UI thread alone.
#include <cstdint>
#include <memory>

#include "contract/EditorPort.h"

class PreampEffect;

class ResponseModel {
public:
    // Starts from program 0 at `sampleRate` (the plug-in's own rate when it
    // refuses the one given). Throws when memory runs out.
    explicit ResponseModel(float sampleRate);
    ~ResponseModel();
    ResponseModel(const ResponseModel&) = delete;
    ResponseModel& operator=(const ResponseModel&) = delete;

    void setParameter(int32_t index, float value);
    // As EditorPort::readResponses, for the values given so far.
    bool readResponses(ResponseReader& reader, bool always);

private:
    std::unique_ptr<PreampEffect> fx;
};
