#pragma once
// The response display's PRE-EQ and POST-EQ curves, read from a snapshot of
// the plug-in's display feed: the frequency axis is the snapshot's own.
#include "editor/graphics/DisplayMath.h"
#include "contract/EditorPort.h"

class ResponseCurves final : public ResponseReader {
public:
    // Called by EditorPort::readResponses with the snapshot locked.
    void read(const ResponseSnapshot& snapshot) override;

    float pre[kCurvePoints] = {};   // dB of the product of the PRE-EQ factors
    float post[kCurvePoints] = {};  // dB of the POST-EQ curve

private:
    float period = -1.0f;  // of the table below; none yet
    FrequencyPoint table[kCurvePoints] = {};
};
