/*
 * Builds the chain stages by name, so that a test can loop over them through the AmpStage base
 * class. all() holds one table of names and maker functions, and byName() searches it; the caller
 * owns each stage it makes.
 */
#pragma once
// Every chain stage of this library behind the base class, by name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stages/BuzzStage.h"
#include "stages/CrunchStage.h"
#include "stages/DriveStage.h"
#include "stages/LevelStage.h"
#include "stages/PreampStage.h"
#include "stages/PunchStage.h"
#include "stages/SpeakerResonanceStage.h"
#include "stages/SpeakerRollOffStage.h"

namespace stagefactory {

struct Entry {
    std::string name;
    // The pre-amp, Buzz and Punch makers pass the flag on by reference, so it must outlive the
    // stage; the others ignore it.
    std::function<std::unique_ptr<AmpStage>(const bool& asymmetric)> make;
};

inline const std::vector<Entry>& all() {
    // Built on the first call and kept, so references to entries stay valid.
    static const std::vector<Entry> entries{
        {"pre-amp", [](const bool& a) { return std::unique_ptr<AmpStage>(new PreampStage(a)); }},
        {"Buzz", [](const bool& a) { return std::unique_ptr<AmpStage>(new BuzzStage(a)); }},
        {"Punch", [](const bool& a) { return std::unique_ptr<AmpStage>(new PunchStage(a)); }},
        {"Crunch", [](const bool&) { return std::unique_ptr<AmpStage>(new CrunchStage()); }},
        {"Drive", [](const bool&) { return std::unique_ptr<AmpStage>(new DriveStage()); }},
        {"speaker resonance",
         [](const bool&) { return std::unique_ptr<AmpStage>(new SpeakerResonanceStage()); }},
        {"speaker roll-off",
         [](const bool&) { return std::unique_ptr<AmpStage>(new SpeakerRollOffStage()); }},
        {"level", [](const bool&) { return std::unique_ptr<AmpStage>(new LevelStage()); }},
    };
    return entries;
}

inline const Entry& byName(const std::string& name) {
    for (const Entry& e : all())
        if (e.name == name) return e;
    // An unknown name gives the first entry, the pre-amp.
    return all().front();
}

}  // namespace stagefactory
