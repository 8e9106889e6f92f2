/*
 * Runs a private effect on empty blocks to turn parameter values into display responses.
 */
#include "lv2/ResponseModel.h"

#include "plugin/PreampEffect.h"

ResponseModel::ResponseModel(float sampleRate) : fx(std::make_unique<PreampEffect>()) {
    // A rate of 0, as the UI passes when the host gives none, keeps the effect's own rate.
    if (sampleRate > 0.0f) fx->setSampleRate(sampleRate);
}

ResponseModel::~ResponseModel() = default;

void ResponseModel::setParameter(int32_t index, float value) { fx->parameters().set(index, value); }

bool ResponseModel::readResponses(ResponseReader& reader, bool always) {
    // A block of no samples takes the values and makes the snapshot.
    float none = 0.0f;
    float* in[2] = {&none, &none};
    float* out[2] = {&none, &none};
    fx->process(in, out, 0);
    return fx->editorPort().readResponses(reader, always);
}
