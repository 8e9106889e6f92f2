#pragma once
// The LV2 plug-in's identity and port numbering, shared by the plug-in and
// the program that writes its Turtle description.
#include <cstdint>

#include "contract/DisplayFacts.h"
#include "contract/Parameters.h"

namespace lv2port {

constexpr const char* kPluginUri = "urn:qen:ferrotone-dorn";
constexpr const char* kUiUri = "urn:qen:ferrotone-dorn#ui";
constexpr const char* kBundleName = "FerrotoneDorn.lv2";
constexpr const char* kPluginTtl = "FerrotoneDorn.ttl";
constexpr const char* kPresetsTtl = "presets.ttl";

// Audio, then the parameters in table order, then the editor's feed.
constexpr uint32_t kInLeft = 0, kInRight = 1, kOutLeft = 2, kOutRight = 3;
constexpr uint32_t kFirstParameter = 4;  // port of parameter i: kFirstParameter + i
constexpr uint32_t kLearn = kFirstParameter + kNumParams;  // input trigger: start learning
constexpr uint32_t kLampCount = kClipLamps;
constexpr uint32_t kFirstLamp = kLearn + 1;
constexpr uint32_t kInLevel = kFirstLamp + kLampCount;
constexpr uint32_t kOutLevel = kInLevel + 1;
constexpr uint32_t kLearning = kOutLevel + 1;
constexpr uint32_t kLearntThreshold = kLearning + 1;
// After the ports of the first release: the delay of the oversampling
// filters, in frames, for hosts that line tracks up.
constexpr uint32_t kLatency = kLearntThreshold + 1;
constexpr uint32_t kPortCount = kLatency + 1;

}  // namespace lv2port
