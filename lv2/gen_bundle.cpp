// Writes the LV2 bundle's Turtle files from the parameter table, the
// program bank and the factory sounds, so that the description always
// matches the plug-in.
//
//   dorn_lv2_gen BUNDLE_DIR BINARY_NAME [UI_BINARY_NAME]
// Without UI_BINARY_NAME: a bundle without its UI.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "contract/Parameters.h"
#include "contract/ProductRecord.h"
#include "engine/PreampEngine.h"
#include "lv2/OutputFeed.h"
#include "lv2/Ports.h"
#include "plugin/FactorySounds.h"
#include "plugin/ProgramBank.h"

namespace {

// Opens each of the three files, since Turtle prefixes hold for one file only. uiTtl leaves them
// out because its text is appended to the manifest, which already has them.
const char* const kPrefixes =
    "# Written by dorn_lv2_gen (lv2/gen_bundle.cpp) from the parameter table, the\n"
    "# program bank and the factory sounds at build time; edit those and rebuild,\n"
    "# not this file.\n\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle decimal or double that reads back as exactly v.
std::string number(float v) {
    // Nine significant digits are enough to bring any finite float back exactly. The longest such
    // text, with sign, point and exponent, is well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    std::string s = text;
    // A whole number prints without a point and Turtle would read it as an integer: 255 prints as
    // "255" and becomes "255.0". Text with a point or an exponent, such as 0.5 or 1e-05, is left
    // as it is.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Makes a Turtle string literal, with a backslash before each quote and backslash. The text must
// not be null and must hold no line break, which this short form of literal cannot contain.
std::string quoted(const char* text) {
    std::string s = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') s += '\\';
        s += *p;
    }
    return s + "\"";
}

// Loaded once in main and handed to every writer, so the port defaults in the plug-in's file and
// the values of the preset come from the same numbers.
struct Program0 {
    std::string name, uri;
    float values[kNumParams];
};

// A preset's URI: the plug-in's, then its name in lower case with every
// other character a hyphen.
std::string presetUri(const std::string& name) {
    // "Warm Lead 2" gives "warm-lead-2", and "A & B" gives "a---b", as runs of hyphens are kept.
    // Names that differ only in case or punctuation therefore share one URI. The cast to unsigned
    // char is needed because isalnum is undefined for negative values.
    std::string slug;
    for (char c : name) slug += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return std::string(lv2port::kPluginUri) + ":preset:" + slug;
}

// UiPort starts from the same program of the same bank, so a new UI agrees with the defaults
// written here before its first port event.
Program0 program0() {
    Program0 p;
    ProgramBank& bank = ProgramBank::instance();
    char name[25];
    bank.getName(0, name);
    bank.loadValues(0, p.values);
    p.name = name;
    p.uri = presetUri(p.name);
    return p;
}

// One row of the editor's feed. pluginTtl writes a port from every row and uiTtl a notification
// from those with uiFollows set. Default and minimum have no field, since both are written as 0
// for all rows.
struct OutputPort {
    uint32_t index;
    const char* symbol;
    const char* name;
    const char* comment;
    // Pasted as raw Turtle: complete predicates without the leading semicolon, which pluginTtl
    // adds, or null for none.
    const char* properties;  // after the range
    float maximum;
    bool uiFollows;  // the UI is told of its values
};

constexpr const char* kLampComment =
    "Brightness of the stage's CLIPPING lamp, 0 (dark) to 255, from how far the stage's output went past its clipping "
    "point.";

// The indices come from Ports.h, which the plug-in shares, while hosts know a port by its symbol,
// so changing a symbol breaks what they saved under it. The latency row's maximum is the largest
// of the three oversampling settings' delays, so it follows the engine when a filter changes.
const OutputPort kOutputs[] = {
    {lv2port::kFirstLamp + 0, "clip_preamp", "Clip Preamp", kLampComment, "lv2:portProperty lv2:integer", 255.0f, true},
    {lv2port::kFirstLamp + 1, "clip_buzz", "Clip Buzz", kLampComment, "lv2:portProperty lv2:integer", 255.0f, true},
    {lv2port::kFirstLamp + 2, "clip_punch", "Clip Punch", kLampComment, "lv2:portProperty lv2:integer", 255.0f, true},
    {lv2port::kFirstLamp + 3, "clip_crunch", "Clip Crunch", kLampComment, "lv2:portProperty lv2:integer", 255.0f, true},
    {lv2port::kFirstLamp + 4, "clip_drive", "Clip Drive", kLampComment, "lv2:portProperty lv2:integer", 255.0f, true},
    {lv2port::kFirstLamp + 5, "clip_level", "Clip Level", kLampComment, "lv2:portProperty lv2:integer", 255.0f, true},
    {lv2port::kInLevel, "in_level", "Level into Input Sections",
     "Smoothed magnitude of the left input before the PSI DENOISER and the SQUEEZO RANGE (1: a full-scale square "
     "wave); louder input reads 1.",
     nullptr, kInLevelMaximum, true},
    {lv2port::kOutLevel, "out_level", "Level out of Input Sections",
     "Smoothed magnitude of the left signal after the PSI DENOISER and the SQUEEZO RANGE, the amplifier chain's "
     "input; the SQUEEZO RANGE's gain can raise it to about 10, where louder input is held.",
     nullptr, kOutLevelMaximum, true},
    {lv2port::kLearning, "learning", "Learning", "1 while LEARN adapts the PSI DENOISER threshold to the input.",
     "lv2:portProperty lv2:toggled", 1.0f, true},
    {lv2port::kLearntThreshold, "learnt_threshold", "Learnt Threshold",
     "The PSI DENOISER threshold as a psi_thr value: what LEARN found, for the host or the UI to write into psi_thr.",
     nullptr, 1.0f, true},
    {lv2port::kLatency, "latency", "Latency",
     "The delay of the oversampling filters in frames, for hosts that line tracks up; 0 at 1x.",
     "lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency , lv2:integer , "
     "lv2:connectionOptional",
     static_cast<float>(std::max({PreampEngine::latencyAt(0), PreampEngine::latencyAt(1), PreampEngine::latencyAt(2)})),
     false},
};
// Checks the number of rows, not their order or indices. Six lamps and five further ports make 11;
// a seventh lamp in kClipLamps stops the build until it has a row here.
static_assert(sizeof kOutputs / sizeof kOutputs[0] == lv2port::kPortCount - lv2port::kFirstLamp,
              "every feed port described");

// The stereo input and output as port groups.
std::string groupUri(bool input) { return std::string(lv2port::kPluginUri) + (input ? "#in" : "#out"); }

// Describes the two nodes that audioPort and the pg:mainInput and pg:mainOutput lines name through
// groupUri, so all of them must keep using that function.
std::string portGroups() {
    std::string t;
    for (bool input : {true, false})
        t += "\n<" + groupUri(input) + ">\n    a " + (input ? "pg:InputGroup" : "pg:OutputGroup") +
             " , pg:StereoGroup ;\n    lv2:symbol \"" + (input ? "in" : "out") + "\" ;\n    lv2:name \"" +
             (input ? "Input" : "Output") + "\" .\n";
    return t;
}

// Appends one port as a blank node without a separator; the caller puts the commas between ports.
// The symbols come out as in_l, in_r, out_l and out_r.
void audioPort(std::string& t, uint32_t index, bool input, bool left) {
    const std::string side = left ? "Left" : "Right";
    t += "[\n        a lv2:AudioPort , ";
    t += input ? "lv2:InputPort" : "lv2:OutputPort";
    t += " ;\n        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol \"" +
         (input ? "in_" : "out_") + (left ? "l" : "r") + "\" ;\n        lv2:name \"" + side +
         (input ? " In" : " Out") + "\" ;\n        rdfs:comment \"" +
         (input ? (left ? "Guitar in, the left channel; with Stereo off it feeds both outputs."
                        : "The right channel in; not read with Stereo off.")
                : (left ? "The processed left channel." : "The processed right channel; with Stereo off, the left one.")) +
         "\" ;\n        pg:group <" + groupUri(input) + "> ;\n        lv2:designation pg:" + (left ? "left" : "right") +
         "\n    ]";
}

// A parameter's comment with what its units make of the stored value.
std::string parameterComment(const ParamInfo& p) {
    // Builds on the table's own comment. With units Linear, lo -12 and hi 12 it gains " 0 to 1
    // sets -12 to 12."
    std::string c = p.comment;
    char range[96];
    switch (p.units) {
    case ParamUnits::Switch: c += " Off below 0.5, on from 0.5."; break;
    // The three choices are spelled out as scale points in controlPort instead.
    case ParamUnits::ChoiceOfThree: break;
    case ParamUnits::Linear:
        // A linear 0 to 1 range is the stored value itself, so there is nothing to explain.
        if (p.lo != 0.0 || p.hi != 1.0) {
            std::snprintf(range, sizeof range, " 0 to 1 sets %g to %g.", p.lo, p.hi);
            c += range;
        }
        break;
    case ParamUnits::Cubic:
        std::snprintf(range, sizeof range, " 0 to 1 sets %g to %g on a cubic law.", p.lo, p.hi);
        c += range;
        break;
    }
    return c;
}

// Every parameter is described as 0 to 1, whatever its units. The index must stay kFirstParameter
// + i, because the UI subtracts kFirstParameter to find the parameter again. The default is
// program 0's value, passed in by pluginTtl.
void controlPort(std::string& t, int32_t i, float defaultValue) {
    const ParamInfo& p = kParamTable[i];
    t += "[\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " +
         std::to_string(lv2port::kFirstParameter + i) + " ;\n        lv2:symbol \"" + kParamTable[i].symbol +
         "\" ;\n        lv2:name " + quoted(p.name) + " ;\n        rdfs:comment " + quoted(parameterComment(p).c_str()) +
         " ;\n        lv2:default " + number(defaultValue) +
         " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0";
    if (p.units == ParamUnits::Switch) t += " ;\n        lv2:portProperty lv2:toggled";
    if (p.units == ParamUnits::ChoiceOfThree) {
        // One scale point per choice, labelled with the host's display text.
        t += " ;\n        lv2:portProperty lv2:enumeration";
        // The stored values are 0, 0.5 and 1 for k of 0, 1 and 2.
        for (int32_t k = 0; k < 3; ++k) {
            const float v = 0.5f * static_cast<float>(k);
            char label[8];
            formatParamDisplay(i, v, label);
            // The first point opens the lv2:scalePoint predicate; the other two continue its
            // object list after a comma.
            t += k == 0 ? " ;\n        lv2:scalePoint " : " ,\n            ";
            t += "[ rdfs:label " + quoted(label) + " ; rdf:value " + number(v) + " ]";
        }
    }
    t += "\n    ]";
}

// Writes one long statement about the plug-in: predicates separated by semicolons, with lv2:port
// last because its comma-separated list grows through the rest of the function. withUi must agree
// with the manifest, or the plug-in would name a UI that is not described there.
std::string pluginTtl(const Program0& p0, bool withUi) {
    std::string t = kPrefixes;
    t += std::string("<") + lv2port::kPluginUri + ">\n";
    // A model of musical equipment; released versions are even (ProductRecord).
    t += "    a lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;\n"
         "    doap:name " + quoted(kProduct.effect) + " ;\n"
         "    rdfs:comment " + quoted(kProduct.description) + " ;\n"
         "    doap:license <http://opensource.org/licenses/MIT> ;\n"
         "    doap:maintainer [ foaf:name " + quoted(kProduct.vendor) + " ] ;\n"
         "    lv2:minorVersion " + std::to_string(kProduct.lv2MinorVersion()) + " ;\n"
         "    lv2:microVersion " + std::to_string(kProduct.lv2MicroVersion()) + " ;\n"
         "    lv2:optionalFeature lv2:hardRTCapable ;\n"
         "    pg:mainInput <" + groupUri(true) + "> ;\n"
         "    pg:mainOutput <" + groupUri(false) + "> ;\n"
         + (withUi ? "    ui:ui <" + std::string(lv2port::kUiUri) + "> ;\n" : std::string()) +
         "    lv2:port ";
    // The ports follow in index order: audio at 0 to 3, parameters from 4, then LEARN and the
    // feed. Each also carries its own lv2:index.
    audioPort(t, lv2port::kInLeft, true, true);
    t += " , ";
    audioPort(t, lv2port::kInRight, true, false);
    t += " , ";
    audioPort(t, lv2port::kOutLeft, false, true);
    t += " , ";
    audioPort(t, lv2port::kOutRight, false, false);
    for (int32_t i = 0; i < kNumParams; ++i) {
        t += " , ";
        controlPort(t, i, p0.values[i]);
    }
    // Only a rising edge counts, so the port has to return to 0 between presses. UiPort writes 1,
    // then 0 once the learning port reads at least 0.5.
    t += " , [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " + std::to_string(lv2port::kLearn) +
         " ;\n        lv2:symbol \"learn\" ;\n        lv2:name \"Learn\" ;\n"
         "        rdfs:comment \"A rising edge starts LEARN: the PSI DENOISER threshold adapts to the noise at the input, "
         "then shows on learnt_threshold.\" ;\n        lv2:default 0.0 ;\n"
         "        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n"
         "        lv2:portProperty lv2:toggled , pprop:trigger , pprop:notAutomatic\n    ]";
    for (const OutputPort& o : kOutputs) {
        t += " , [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index " + std::to_string(o.index) +
             " ;\n        lv2:symbol \"" + o.symbol + "\" ;\n        lv2:name \"" + o.name +
             "\" ;\n        rdfs:comment " + quoted(o.comment) +
             " ;\n        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum " + number(o.maximum);
        // Without properties the node ends after its maximum, so no stray semicolon is left for
        // the missing predicate.
        if (o.properties) t += std::string(" ;\n        ") + o.properties;
        t += "\n    ]";
    }
    // The full stop ends the plug-in's statement; the port groups after it are subjects of their
    // own.
    t += " .\n";
    return t + portGroups();
}

// A preset's value of every parameter, by port symbol.
std::string presetPorts(const float* values) {
    // Takes its symbols from the same table as controlPort, which is what ties a preset's values
    // to the ports. LEARN is left out, so loading a preset does not trigger it.
    std::string t;
    for (int32_t i = 0; i < kNumParams; ++i) {
        if (i) t += " , ";
        t += std::string("[\n        lv2:symbol \"") + kParamTable[i].symbol + "\" ;\n        pset:value " +
             number(values[i]) + "\n    ]";
    }
    return t;
}

// Begins the presets file with the prefixes and a closed statement, so that appendFactoryPresets
// can add further presets straight after it.
std::string presetsTtl(const Program0& p0) {
    std::string t = kPrefixes;
    t += "<" + p0.uri + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2port::kPluginUri +
         "> ;\n    rdfs:label " + quoted(p0.name.c_str()) + " ;\n    lv2:port " + presetPorts(p0.values) + " .\n";
    return t;
}

// The X11 UI: in the host's window, driven by its idle calls, of the
// editor's fixed size at its scale; told of the output ports it shows and,
// when the host says, of the sample rate its curves are drawn at and of the
// scale factor of the host's windows.
std::string uiTtl(const char* binary) {
    // The required features mirror Lv2Ui.cpp: instantiate fails without a parent window, and the
    // editor is driven from idle. It goes on without resize or options, so those are optional. The
    // two supported options are the keys it asks hostOption for.
    std::string t = std::string("<") + lv2port::kUiUri + ">\n    a ui:X11UI ;\n    ui:binary <" + binary +
                    "> ;\n    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
                    "    lv2:optionalFeature ui:resize , ui:noUserResize , opts:options , urid:map ;\n"
                    "    opts:supportedOption param:sampleRate , ui:scaleFactor ;\n"
                    "    lv2:extensionData ui:idleInterface ;\n    ui:portNotification ";
    // A flag instead of the row number decides on the comma, since rows can be skipped before the
    // first one written.
    bool first = true;
    for (const OutputPort& o : kOutputs) {
        // Leaves out latency, which UiPort::portEvent has no branch for.
        if (!o.uiFollows) continue;
        if (!first) t += " , ";
        first = false;
        t += std::string("[\n        ui:plugin <") + lv2port::kPluginUri + "> ;\n        lv2:symbol \"" + o.symbol +
             "\" ;\n        ui:protocol ui:floatProtocol\n    ]";
    }
    return t + " .\n";
}

// Hosts read this file first to discover the bundle, so it holds just types, binaries and pointers
// to the fuller files. The binary names are placed between angle brackets unescaped, as URIs
// relative to the bundle, and must be valid as such.
std::string manifestTtl(const Program0& p0, const char* binary, const char* uiBinary) {
    std::string t = kPrefixes;
    t += std::string("<") + lv2port::kPluginUri + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary +
         "> ;\n    rdfs:seeAlso <" + lv2port::kPluginTtl + "> .\n\n";
    t += "<" + p0.uri + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2port::kPluginUri +
         "> ;\n    rdfs:seeAlso <" + lv2port::kPresetsTtl + "> .\n\n";
    return *uiBinary ? t + uiTtl(uiBinary) : t;
}

// ---- the factory sounds, each a preset beside program 0 -------------------

// Appends each sound as a preset with its description as rdfs:comment, and
// its entry in the manifest.
void appendFactoryPresets(std::string& presets, std::string& manifest) {
    // Both texts get the same URI: the manifest entry lets a host find the preset, the other holds
    // its values. Names must give distinct URIs, also from program 0's, or two presets would merge
    // into one subject.
    for (const FactorySound& s : kFactorySounds) {
        const std::string uri = presetUri(s.name);
        presets += "\n<" + uri + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2port::kPluginUri +
                   "> ;\n    rdfs:label " + quoted(s.name) + " ;\n    rdfs:comment " + quoted(s.description) +
                   " ;\n    lv2:port " + presetPorts(s.values) + " .\n";
        manifest += "\n<" + uri + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2port::kPluginUri +
                    "> ;\n    rdfs:seeAlso <" + lv2port::kPresetsTtl + "> .\n";
    }
}

// ---------------------------------------------------------------------------

bool writeFile(const std::string& dir, const char* name, const std::string& text) {
    const std::string path = dir + "/" + name;
    // Binary mode keeps the line ends as written on every platform. An existing file is replaced;
    // a missing directory is not created and ends in the error below.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "dorn_lv2_gen: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered text may reach the disk only here, and a full disk can show up this
    // late.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The count includes the program's name, so 3 means no UI binary and 4 means one. Wrong usage
    // returns 2, a failed write 1.
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: dorn_lv2_gen BUNDLE_DIR BINARY_NAME [UI_BINARY_NAME]\n");
        return 2;
    }
    const char* uiBinary = argc == 4 ? argv[3] : "";
    const std::string dir = argv[1];
    const Program0 p0 = program0();
    std::string manifest = manifestTtl(p0, argv[2], uiBinary), presets = presetsTtl(p0);
    // Has to run before the files are written, as it extends both texts.
    appendFactoryPresets(presets, manifest);
    // Stops at the first file that fails; those written before it stay in the directory.
    const bool ok = writeFile(dir, "manifest.ttl", manifest) && writeFile(dir, lv2port::kPluginTtl, pluginTtl(p0, *uiBinary != 0)) &&
                    writeFile(dir, lv2port::kPresetsTtl, presets);
    return ok ? 0 : 1;
}
