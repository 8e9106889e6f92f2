#pragma once
// The factory sounds: named settings of every parameter, each a starting
// point for one kind of guitar sound, levelled to the loudness of the dry
// guitar. The VST2 bank and program files, the LV2 presets and the
// command-line tool's --preset are all made from this one table; the
// process-wide program bank is not (program 0 and the empty programs stay as
// hosts know them).
//
// A sound names the values it sets by parameter; the others keep program 0's
// defaults, so a parameter added to the table reaches every sound at its
// default. Every sound runs the chain, processes both channels and keeps the
// limiter on. Level sets the loudness: the stages before it set the drive.
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "contract/Parameters.h"

constexpr size_t kMaxSoundName = 24;  // a program name's length

struct FactorySound {
    const char* name;         // at most kMaxSoundName characters
    const char* description;  // one line: what the sound is for
    float values[kNumParams];
};

struct SoundSetting {
    ParamIndex index;
    float value;
};

constexpr FactorySound makeSound(const char* name, const char* description,
                                 std::initializer_list<SoundSetting> settings) {
    FactorySound s{name, description, {}};
    for (int32_t i = 0; i < kNumParams; ++i) s.values[i] = kParamTable[i].defaultValue;
    s.values[kEnable] = 1.0f;
    s.values[kStereo] = 1.0f;
    s.values[kLimiter] = 1.0f;
    for (const SoundSetting& setting : settings) s.values[setting.index] = setting.value;
    return s;
}

// OverSmp values that select each factor.
constexpr float kOversample1x = 0.0f, kOversample4x = 0.5f, kOversample16x = 1.0f;

// From clean to saturated. The first 15 also fill programs 1 to 15 of the
// bank file.
inline constexpr FactorySound kFactorySounds[] = {
    makeSound("Warm Clean",
              "Round, full clean that stays below break-up; soft clipping rounds off the hardest picking.",
              {{kPreamp, 0.0f}, {kBuzz, 0.45f}, {kPunch, 0.4f}, {kCrunch, 0.0f}, {kDrive, 0.0f}, {kLow, 0.55f},
               {kHigh, 0.45f}, {kLevel, 0.796f}, {kSpkReso, 0.5f}, {kSpkRoll, 0.6f}, {kSoftClip, 1.0f},
               {kOverSmp, kOversample1x}}),
    makeSound("Bright Clean", "Glassy clean with a presence lift and little roll-off, for arpeggios and funk chords.",
              {{kPreamp, 0.0f}, {kBuzz, 0.35f}, {kPunch, 0.35f}, {kCrunch, 0.0f}, {kDrive, 0.0f}, {kLow, 0.4f},
               {kHigh, 0.75f}, {kLevel, 0.789f}, {kSpkReso, 0.8f}, {kSpkRoll, 0.25f}, {kOverSmp, kOversample1x}}),
    makeSound("Jazz Clean", "Dark, rounded clean with the treble rolled off, for comping and warm melody lines.",
              {{kPreamp, 0.0f}, {kBuzz, 0.5f}, {kPunch, 0.4f}, {kCrunch, 0.0f}, {kDrive, 0.0f}, {kLow, 0.6f},
               {kHigh, 0.2f}, {kLevel, 0.834f}, {kSpkReso, 0.3f}, {kSpkRoll, 0.9f}, {kSoftClip, 1.0f},
               {kOverSmp, kOversample1x}}),
    makeSound("Squeezed Clean",
              "Clean behind the SQUEEZO RANGE compressor: even level and long sustain for country and funk picking.",
              {{kPreamp, 0.0f}, {kBuzz, 0.4f}, {kPunch, 0.35f}, {kCrunch, 0.0f}, {kDrive, 0.0f}, {kLow, 0.45f},
               {kHigh, 0.6f}, {kLevel, 0.76f}, {kSpkReso, 0.6f}, {kSpkRoll, 0.4f}, {kOverSmp, kOversample1x},
               {kPsiEn, 1.0f}, {kPsiThr, 0.5f}, {kOsEnab, 1.0f}, {kOsGain, 0.6f}, {kOsBias, 0.2f},
               {kOsLevel, 0.5f}}),
    makeSound("Edge of Break-up", "Clean at a light touch, breaking up softly when you dig in or turn the guitar up.",
              {{kPreamp, 0.35f}, {kBuzz, 0.5f}, {kPunch, 0.5f}, {kCrunch, 0.0f}, {kDrive, 0.0f}, {kLow, 0.5f},
               {kHigh, 0.5f}, {kLevel, 0.466f}, {kSpkReso, 0.5f}, {kSpkRoll, 0.5f}, {kSoftClip, 1.0f},
               {kOverSmp, kOversample1x}}),
    makeSound("Chime Crunch", "Bright low-gain crunch that keeps open chords ringing and clear.",
              {{kPreamp, 0.5f}, {kBuzz, 0.4f}, {kPunch, 0.45f}, {kCrunch, 0.2f}, {kDrive, 0.0f}, {kLow, 0.4f},
               {kHigh, 0.7f}, {kLevel, 0.345f}, {kSpkReso, 0.75f}, {kSpkRoll, 0.3f}, {kSoftClip, 1.0f},
               {kOverSmp, kOversample4x}}),
    makeSound("Blues Crunch", "Warm crunch with a mid push that cleans up with the guitar's volume knob.",
              {{kPreamp, 0.55f}, {kBuzz, 0.5f}, {kPunch, 0.6f}, {kCrunch, 0.3f}, {kDrive, 0.2f}, {kLow, 0.5f},
               {kHigh, 0.55f}, {kLevel, 0.246f}, {kSpkReso, 0.6f}, {kSpkRoll, 0.45f}, {kSoftClip, 1.0f},
               {kOverSmp, kOversample4x}}),
    makeSound("Classic Crunch", "Mid-gain rock crunch for riffs and chords, every stage in moderation.",
              {{kPreamp, 0.6f}, {kBuzz, 0.5f}, {kPunch, 0.5f}, {kCrunch, 0.4f}, {kDrive, 0.3f}, {kLow, 0.5f},
               {kHigh, 0.55f}, {kLevel, 0.22f}, {kSpkReso, 0.6f}, {kSpkRoll, 0.45f}, {kOverSmp, kOversample4x}}),
    makeSound("Rhythm Drive", "Tight, bright drive for palm-muted rhythm; the denoiser closes below about -65 dBFS.",
              {{kPreamp, 0.7f}, {kBuzz, 0.45f}, {kPunch, 0.4f}, {kCrunch, 0.6f}, {kDrive, 0.5f}, {kLow, 0.55f},
               {kHigh, 0.75f}, {kLevel, 0.165f}, {kSpkReso, 0.85f}, {kSpkRoll, 0.35f}, {kOverSmp, kOversample4x},
               {kPsiEn, 1.0f}, {kPsiThr, 0.55f}}),
    makeSound("Lead Drive", "Smooth, vocal drive for solos with a mid push; the denoiser closes below about -60 dBFS.",
              {{kPreamp, 0.75f}, {kBuzz, 0.55f}, {kPunch, 0.65f}, {kCrunch, 0.6f}, {kDrive, 0.7f}, {kLow, 0.65f},
               {kHigh, 0.75f}, {kLevel, 0.131f}, {kSpkReso, 0.85f}, {kSpkRoll, 0.4f}, {kSoftClip, 1.0f},
               {kOverSmp, kOversample4x}, {kPsiEn, 1.0f}, {kPsiThr, 0.6f}}),
    makeSound("Singing Lead", "Saturated lead with a strong mid hump and long sustain, at 16x against aliasing.",
              {{kPreamp, 0.85f}, {kBuzz, 0.55f}, {kPunch, 0.85f}, {kCrunch, 0.8f}, {kDrive, 0.85f}, {kLow, 0.7f},
               {kHigh, 0.75f}, {kLevel, 0.073f}, {kSpkReso, 0.5f}, {kSpkRoll, 0.35f}, {kSoftClip, 1.0f},
               {kOverSmp, kOversample16x}, {kPsiEn, 1.0f}, {kPsiThr, 0.62f}}),
    makeSound("High Gain", "Modern high gain at 16x; the denoiser closes below about -55 dBFS against pickup hiss.",
              {{kPreamp, 0.9f}, {kBuzz, 0.6f}, {kPunch, 0.6f}, {kCrunch, 0.8f}, {kDrive, 0.9f}, {kLow, 0.75f},
               {kHigh, 0.8f}, {kLevel, 0.083f}, {kSpkReso, 0.8f}, {kSpkRoll, 0.45f}, {kOverSmp, kOversample16x},
               {kPsiEn, 1.0f}, {kPsiThr, 0.65f}}),
    makeSound("Tight Metal",
              "Scooped, tight-bassed metal rhythm at full gain and 16x, with a firm gate below -50 dBFS.",
              {{kPreamp, 1.0f}, {kBuzz, 0.35f}, {kPunch, 0.25f}, {kCrunch, 0.9f}, {kDrive, 1.0f}, {kLow, 0.8f},
               {kHigh, 0.85f}, {kLevel, 0.053f}, {kSpkReso, 0.8f}, {kSpkRoll, 0.4f}, {kOverSmp, kOversample16x},
               {kPsiEn, 1.0f}, {kPsiThr, 0.7f}}),
    makeSound("Fuzz", "Thick, splattering fuzz: every stage flat out, asymmetric clipping, 16x against aliasing.",
              {{kPreamp, 1.0f}, {kBuzz, 0.65f}, {kPunch, 0.35f}, {kCrunch, 1.0f}, {kDrive, 1.0f}, {kLow, 0.65f},
               {kHigh, 0.7f}, {kLevel, 0.077f}, {kSpkReso, 0.8f}, {kSpkRoll, 0.4f}, {kAsymm, 1.0f},
               {kOverSmp, kOversample16x}, {kPsiEn, 1.0f}, {kPsiThr, 0.6f}}),
    makeSound("DI for Cab IR",
              "Crunchy drive with the speaker simulation flat, to follow with a cabinet impulse response.",
              {{kPreamp, 0.7f}, {kBuzz, 0.5f}, {kPunch, 0.35f}, {kCrunch, 0.5f}, {kDrive, 0.5f}, {kLow, 0.6f},
               {kHigh, 0.55f}, {kLevel, 0.161f}, {kSpkReso, 0.0f}, {kSpkRoll, 0.0f}, {kOverSmp, kOversample4x}}),
};

constexpr size_t kNumFactorySounds = sizeof kFactorySounds / sizeof kFactorySounds[0];

// The sound of that name, ignoring ASCII case; null when there is none.
const FactorySound* findFactorySound(std::string_view name) noexcept;
