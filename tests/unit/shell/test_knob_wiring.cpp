// Every parameter's wiring, by name: which dirty bits it marks, which engine
// setting or stage it reaches (with which value), and whether it changes
// the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "plugin/PreampEffect.h"

namespace {

// Moves each parameter of a PreampEffect away from one common start and checks what follows: the
// stage bits marked, the engine settings changed, the stage models and the rendered output. A
// stage model is compared through its display response at a few frequencies, the engine's stages
// against fresh stage objects updated straight from the knob values. The kWiring table states the
// expected reach of each parameter. The fixture's knob array mirrors what was sent to the effect,
// and expectedPrints() rebuilds the models from it, so both must change together.
VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// An unknown name records a failure and answers 0, a valid index, so the caller carries on without
// reading outside the table.
int32_t indexOf(const char* name) {
    for (int32_t i = 0; i < kNumParams; ++i)
        if (std::strcmp(kParamTable[i].name, name) == 0) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

// Everything on, every knob off its neighbours' values, loud enough to clip
// and to reach the limiter.
struct Knob {
    const char* name;
    float value;
};
// Asymm, SoftClip and OverSmp start at 0 and the other switches at 1, so that a row of kWiring can
// flip each switch to its opposite.
const Knob kStart[] = {
    {"Enable", 1.0f},   {"Preamp", 0.8f},  {"Buzz", 0.45f},    {"Punch", 0.55f},  {"Crunch", 0.35f},
    {"Drive", 0.65f},   {"Low", 0.2f},     {"High", 0.7f},     {"Level", 0.95f},  {"SpkReso", 0.3f},
    {"SpkRoll", 0.6f},  {"Asymm", 0.0f},   {"SoftClip", 0.0f}, {"Stereo", 1.0f},  {"Limiter", 1.0f},
    {"OverSmp", 0.0f},  {"PSI_En", 1.0f},  {"PSI_Thr", 0.4f},  {"OS_Enab", 1.0f}, {"OS_Gain", 0.5f},
    {"OS_Bias", 0.5f},  {"OS_Level", 0.6f},
};

// The nine stages, each fingerprinted by its display response at a few
// points of the unit circle (Crunch and Drive with the element's present
// small-signal gain, as the display feed takes them).
enum Stage { kPre, kBuz, kPun, kCru, kDri, kRes, kRol, kTon, kLev, kStages };
// Indexed by Stage, like kStageBit and the lists that enginePrints() and expectedPrints() return.
// One index ties a stage's name, bit and print together, so a new stage has to go into all of them
// at the same place.
const char* const kStageNames[kStages] = {"pre-amp", "Buzz", "Punch", "Crunch", "Drive",
                                          "resonance", "roll-off", "tone stack", "level"};
const uint32_t kStageBit[kStages] = {PreampEngine::PreampBit,           PreampEngine::BuzzBit,
                                     PreampEngine::PunchBit,            PreampEngine::CrunchBit,
                                     PreampEngine::DriveBit,            PreampEngine::SpeakerResonanceBit,
                                     PreampEngine::SpeakerRollOffBit,   PreampEngine::ToneStackBit,
                                     PreampEngine::LevelBit};
using Print = std::vector<float>;

// Answers the response at five angles from 0.003 to 2.5 radians per sample, all below π, so that a
// change at low or at high frequencies shows in at least one of the values.
template <class F>
Print fingerprint(F response) {
    Print p;
    for (float w : {0.003f, 0.03f, 0.3f, 1.0f, 2.5f}) p.push_back(response(std::polar(1.0f, w)));
    return p;
}

template <class S>
Print stagePrint(S& s) {
    // The tests hold back the engine's own display snapshot, so the print takes one itself before
    // it asks for the response; otherwise it could show the coefficients from before the change.
    s.snapshot();
    return fingerprint([&](std::complex<float> z) { return s.displayResponse(z); });
}
template <class S>
Print softClipPrint(S& s) {
    s.snapshot(s.softClipTransconductance());
    return fingerprint([&](std::complex<float> z) { return s.displayResponse(z); });
}
// Needs its own helper because the tone stack's response method has another name than that of the
// other stages.
Print tonePrint(ToneStack& s) {
    s.snapshot();
    return fingerprint([&](std::complex<float> z) { return s.ToneStackResponse(z); });
}

std::vector<Print> enginePrints(PreampEngine& e) {
    return {stagePrint(e.preampStage),         stagePrint(e.buzzStage),    stagePrint(e.punchStage),
            softClipPrint(e.crunchStage),      softClipPrint(e.driveStage), stagePrint(e.speakerResonanceStage),
            stagePrint(e.speakerRollOffStage), tonePrint(e.toneStack),      stagePrint(e.levelStage)};
}

// Limits a knob to 0..1 as the engine does; NaN fails the first comparison and becomes 0.
double unit(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0 : double(v)) : 0.0; }

// The nine stages as the knob values say they must be: fresh stage objects
// updated at the period the OverSmp value selects.
std::vector<Print> expectedPrints(const float (&knob)[kNumParams]) {
    // Truncates to the index of the oversampling factor: 0.0 gives 0, 0.5 gives 1.5 and so 1, and
    // 1.0 gives 3, limited to 2.
    const int32_t k = std::min(2, int32_t(3.0f * float(unit(knob[indexOf("OverSmp")]))));
    // The fixture sets no sample rate, so the default of 44100 holds. The stages run at the
    // oversampled period, which is why a new OverSmp value moves all nine models.
    const double Tos = (1.0 / 44100.0) / PreampEngine::oversamplingFactors[k];
    auto at = [&](const char* name) { return unit(knob[indexOf(name)]); };
    const double R = knob[indexOf("SoftClip")] >= 0.5f ? SoftClipElement::kInputGainOn : SoftClipElement::kInputGainOff;
    // Stays off even for the row that switches Asymm on: that row expects no stage model to move.
    const bool asym = false;
    PreampStage pre(asym);
    BuzzStage buz(asym);
    PunchStage pun(asym);
    CrunchStage cru;
    DriveStage dri;
    SpeakerResonanceStage res;
    SpeakerRollOffStage rol;
    ToneStack ton;
    LevelStage lev;
    pre.update(Tos, at("Preamp"));
    buz.update(Tos, at("Buzz"));
    pun.update(Tos, at("Punch"));
    cru.update(Tos, at("Crunch"));
    cru.setSoftClipCoefficient(R);
    dri.update(Tos, at("Drive"));
    dri.setSoftClipCoefficient(R);
    res.update(Tos, at("SpkReso"));
    rol.update(Tos, at("SpkRoll"));
    ton.update(Tos, at("Low"), at("High"));
    lev.update(Tos, at("Level"));
    return {stagePrint(pre),  stagePrint(buz), stagePrint(pun),  softClipPrint(cru), softClipPrint(dri),
            stagePrint(res),  stagePrint(rol), tonePrint(ton),   stagePrint(lev)};
}

// The engine settings the hand-off writes, by name.
std::vector<std::pair<std::string, double>> settings(PreampEngine& e) {
    // Switches and indices are turned into doubles so that one list holds everything. The order is
    // fixed, as changedSettings() compares two such lists position by position.
    return {{"enabled", e.enabled},
            {"denoiserOn", e.denoiserOn},
            {"squeezoOn", e.squeezoOn},
            {"limiterOn", e.limiterOn},
            {"asymmetric", e.asymmetric},
            {"osIndex", e.osIndex},
            {"preamp", e.preamp},
            {"buzz", e.buzz},
            {"punch", e.punch},
            {"crunch", e.crunch},
            {"drive", e.drive},
            {"low", e.low},
            {"high", e.high},
            {"level", e.level},
            {"spkReso", e.spkReso},
            {"spkRoll", e.spkRoll},
            {"crunchSoftClip", e.crunchStage.softClipCoefficient()},
            {"driveSoftClip", e.driveStage.softClipCoefficient()},
            {"threshold", e.denoiser.threshold()},
            {"squeezoGain", e.squeezo.gain},
            {"squeezoBias", e.squeezo.bias()},
            {"squeezoLevel", e.squeezo.level}};
}

// Names the settings that differ, in the order of settings() and separated by single spaces. The
// strings in kWiring must follow the same order, as in "crunchSoftClip driveSoftClip".
std::string changedSettings(PreampEngine& e, const std::vector<std::pair<std::string, double>>& before) {
    const auto after = settings(e);
    std::string changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i].second != before[i].second) changed += (changed.empty() ? "" : " ") + after[i].first;
    return changed;
}

// The value has to differ from the parameter's entry in kStart in a way the engine sees: a switch
// must cross 0.5, and OverSmp must land on another index.
struct Wiring {
    const char* name;
    float value;
    uint32_t marks;        // displayDirty bits after the block: what was recomputed or refreshed
    const char* settings;  // the engine settings that change, space-separated
};

// Stereo has no engine setting: its reach shows in the output alone (the
// right input differs from the left).
const Wiring kWiring[] = {
    {"Enable", 0.0f, 0, "enabled"},
    {"Preamp", 0.9f, PreampEngine::PreampBit, "preamp"},
    {"Buzz", 0.85f, PreampEngine::BuzzBit, "buzz"},
    {"Punch", 0.15f, PreampEngine::PunchBit, "punch"},
    {"Crunch", 0.9f, PreampEngine::CrunchBit, "crunch"},
    {"Drive", 0.1f, PreampEngine::DriveBit, "drive"},
    {"Low", 0.9f, PreampEngine::ToneStackBit, "low"},
    {"High", 0.1f, PreampEngine::ToneStackBit, "high"},
    {"Level", 0.25f, PreampEngine::LevelBit, "level"},
    {"SpkReso", 0.95f, PreampEngine::SpeakerResonanceBit, "spkReso"},
    {"SpkRoll", 0.05f, PreampEngine::SpeakerRollOffBit, "spkRoll"},
    {"Asymm", 1.0f, 0, "asymmetric"},
    {"SoftClip", 1.0f, PreampEngine::CrunchBit | PreampEngine::DriveBit, "crunchSoftClip driveSoftClip"},
    {"Stereo", 0.0f, 0, ""},
    {"Limiter", 0.0f, 0, "limiterOn"},
    {"OverSmp", 0.5f, PreampEngine::AllStages, "osIndex"},
    {"PSI_En", 0.0f, 0, "denoiserOn"},
    {"PSI_Thr", 0.9f, 0, "threshold"},
    {"OS_Enab", 0.0f, 0, "squeezoOn"},
    {"OS_Gain", 0.9f, 0, "squeezoGain"},
    {"OS_Bias", 0.0f, 0, "squeezoBias"},
    {"OS_Level", 0.2f, 0, "squeezoLevel"},
};

// Turns a mask into stage names, so that a failed comparison reads as words: CrunchBit and
// DriveBit together give "Crunch Drive". Bits that belong to none of the nine stages are dropped.
std::string stageSet(uint32_t bits) {
    std::string s;
    for (int k = 0; k < kStages; ++k)
        if (bits & kStageBit[k]) s += (s.empty() ? "" : " ") + std::string(kStageNames[k]);
    return s;
}

class KnobWiring : public ::testing::Test {
protected:
    // Builds a new effect, brings it to the start values and runs one block, after which neither
    // pending changes nor display bits are left. The test calls it again for each row, so no row
    // sees the change of an earlier one.
    void SetUp() override {
        fx = std::make_unique<PreampEffect>(host);
        for (const Knob& k : kStart) set(k.name, k.value);
        block();
    }
    void set(const char* name, float value) {
        // Records the value beside the effect. A parameter set without going through here would
        // leave expectedPrints() working from an old knob value.
        knob[indexOf(name)] = value;
        fx->setParameter(indexOf(name), value);
    }
    // With the display lock held the snapshot is skipped, so displayDirty
    // then shows what this block's hand-off marked.
    void block(bool holdDisplay = false) {
        std::vector<float> a(16, 0.0f), b(16, 0.0f);
        float* io[2] = {a.data(), b.data()};
        // Taken on the same thread that processes; the process call must pass over a held display
        // lock, not wait for it.
        if (holdDisplay) fx->getEngine().display.lock().lock();
        fx->processReplacing(io, io, 16);
        if (holdDisplay) fx->getEngine().display.lock().unlock();
    }

    std::unique_ptr<PreampEffect> fx;
    // Indexed by parameter index and holding the raw values, not yet limited.
    float knob[kNumParams] = {};
};

// Which bits, which setting, and which stage with which value.
TEST_F(KnobWiring, EachParameterMarksAndReachesExactlyItsOwn) {
    // Checks the table itself first: a parameter without a row, or with two, fails here, so a
    // newly added parameter cannot go untested unnoticed.
    for (const ParamInfo& p : kParamTable)
        EXPECT_EQ(std::count_if(std::begin(kWiring), std::end(kWiring),
                                [&](const Wiring& w) { return std::strcmp(w.name, p.name) == 0; }),
                  1)
            << p.name << " needs exactly one wiring row";
    for (const Wiring& w : kWiring) {
        SetUp();
        PreampEngine& e = fx->getEngine();
        // Settings and prints are taken after the start block and before the change, so the
        // differences found later belong to this one parameter.
        const auto before = settings(e);
        const std::vector<Print> printsBefore = enginePrints(e);
        set(w.name, w.value);
        // Holding the display lock keeps the marked bits in displayDirty; a snapshot in this block
        // would clear them before they are compared.
        block(true);
        EXPECT_EQ(stageSet(e.displayDirty), stageSet(w.marks)) << w.name << ": marked";
        EXPECT_EQ(changedSettings(e, before), w.settings) << w.name << ": settings";
        const std::vector<Print> printsAfter = enginePrints(e), expected = expectedPrints(knob);
        // Exactly the marked stages move, each to the model of its own
        // knob's value; every other stage keeps its model.
        uint32_t moved = 0;
        // Two separate checks: the comparison with printsBefore finds which stages moved, the one
        // with the fresh models whether each has the right value. A stage driven by a neighbour's
        // knob would move and still fail the second.
        for (int k = 0; k < kStages; ++k) {
            if (printsAfter[size_t(k)] != printsBefore[size_t(k)]) moved |= kStageBit[k];
            // The floats are compared exactly, which holds because engine and fresh stage go
            // through the same update with the same period and knob value.
            EXPECT_EQ(printsAfter[size_t(k)], expected[size_t(k)]) << w.name << ": " << kStageNames[k];
        }
        EXPECT_EQ(stageSet(moved), stageSet(w.marks)) << w.name << ": moved";
    }
}

// The output answers to every parameter from the all-on start.
TEST(KnobWiringOutput, EachParameterChangesTheOutput) {
    // Renders with a new effect each time and sends all values before the first block, so two
    // results differ only through the one changed parameter. A null pointer gives the unchanged
    // reference.
    auto render = [](const Wiring* change) {
        PreampEffect fx(host);
        for (const Knob& k : kStart) fx.setParameter(indexOf(k.name), k.value);
        if (change) fx.setParameter(indexOf(change->name), change->value);
        constexpr int n = 2048;
        std::vector<float> in0(n), in1(n), out0(n), out1(n);
        for (int i = 0; i < n; ++i) {
            // Switches every 350 samples between amplitude 1.4 and 0.028, so a single render holds
            // both loud and quiet passages for the settings that depend on level.
            in0[size_t(i)] = float(1.4 * std::sin(0.031 * i) * (i % 700 < 350 ? 1.0 : 0.02));
            // Differs from the left in pitch, phase and level; with equal inputs, switching Stereo
            // off could leave the output as it was.
            in1[size_t(i)] = float(0.9 * std::sin(0.047 * i + 1.0));
        }
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), out1.data()};
        // Eight blocks of 256 fill the 2048 samples exactly. The length must stay a multiple of
        // the block size, or the last block would run past the buffers.
        for (int i = 0; i < n; i += 256) {
            float* bi[2] = {ins[0] + i, ins[1] + i};
            float* bo[2] = {outs[0] + i, outs[1] + i};
            fx.processReplacing(bi, bo, 256);
        }
        // Joins the right channel to the left, so a change in either one counts.
        out0.insert(out0.end(), out1.begin(), out1.end());
        return out0;
    };
    const std::vector<float> start = render(nullptr);
    // Asks only that at least one sample differs; it says nothing about the size or direction of
    // the change.
    for (const Wiring& w : kWiring) EXPECT_NE(render(&w), start) << w.name;
}

}  // namespace
