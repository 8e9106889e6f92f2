#pragma once
// The response display's PRE-EQ and POST-EQ curves, read from a snapshot of
// the plug-in's display feed: the frequency axis is the snapshot's own, in
// as many points as the display has device columns.
#include "editor/graphics/DisplayMath.h"
#include "contract/EditorPort.h"

class ResponseCurves final : public ResponseReader {
public:
    // Called by EditorPort::readResponses with the snapshot locked.
    void read(const ResponseSnapshot& snapshot) override;

    // Points per curve, 2 .. kMaxCurvePoints (kCurvePoints until set); a
    // change is read at the next read.
    int32_t points() const noexcept { return points_; }
    void setPoints(int32_t points) noexcept;

    float pre[kMaxCurvePoints] = {};   // dB of the product of the PRE-EQ factors
    float post[kMaxCurvePoints] = {};  // dB of the POST-EQ curve

private:
    int32_t points_ = kCurvePoints;
    float period = -1.0f;  // of the table below; none yet
    FrequencyPoint table[kMaxCurvePoints] = {};
};
