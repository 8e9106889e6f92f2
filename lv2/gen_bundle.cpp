// Writes the LV2 bundle's Turtle files from the parameter table, the
// program bank and the factory sounds, so that the description always
// matches the plug-in.
//
//   dorn_lv2_gen BUNDLE_DIR BINARY_NAME UI_BINARY_NAME
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "contract/Parameters.h"
#include "lv2/Ports.h"
#include "plugin/FactorySounds.h"
#include "plugin/ProgramBank.h"

namespace {

const char* const kPrefixes =
    "# Written by dorn_lv2_gen (lv2/gen_bundle.cpp) from the parameter table, the\n"
    "# program bank and the factory sounds at build time; edit those and rebuild,\n"
    "# not this file.\n\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle decimal or double that reads back as exactly v.
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    std::string s = text;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string quoted(const char* text) {
    std::string s = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') s += '\\';
        s += *p;
    }
    return s + "\"";
}

struct Program0 {
    std::string name, uri;
    float values[kNumParams];
};

// A preset's URI: the plug-in's, then its name in lower case with every
// other character a hyphen.
std::string presetUri(const std::string& name) {
    std::string slug;
    for (char c : name) slug += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return std::string(lv2port::kPluginUri) + ":preset:" + slug;
}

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

struct OutputPort {
    uint32_t index;
    const char* symbol;
    const char* name;
    const char* properties;  // after the range
    float maximum;
};

const OutputPort kOutputs[] = {
    {lv2port::kFirstLamp + 0, "clip_preamp", "Clip Preamp", "lv2:portProperty lv2:integer", 255.0f},
    {lv2port::kFirstLamp + 1, "clip_buzz", "Clip Buzz", "lv2:portProperty lv2:integer", 255.0f},
    {lv2port::kFirstLamp + 2, "clip_punch", "Clip Punch", "lv2:portProperty lv2:integer", 255.0f},
    {lv2port::kFirstLamp + 3, "clip_crunch", "Clip Crunch", "lv2:portProperty lv2:integer", 255.0f},
    {lv2port::kFirstLamp + 4, "clip_drive", "Clip Drive", "lv2:portProperty lv2:integer", 255.0f},
    {lv2port::kFirstLamp + 5, "clip_level", "Clip Level", "lv2:portProperty lv2:integer", 255.0f},
    {lv2port::kInLevel, "in_level", "Input Level", nullptr, 1.0f},
    {lv2port::kOutLevel, "out_level", "Output Level", nullptr, 1.0f},
    {lv2port::kLearning, "learning", "Learning", "lv2:portProperty lv2:toggled", 1.0f},
    {lv2port::kLearntThreshold, "learnt_threshold", "Learnt Threshold", nullptr, 1.0f},
};
static_assert(sizeof kOutputs / sizeof kOutputs[0] == lv2port::kPortCount - lv2port::kFirstLamp,
              "every feed port described");

void audioPort(std::string& t, uint32_t index, bool input, const char* symbol, const char* name) {
    t += "[\n        a lv2:AudioPort , ";
    t += input ? "lv2:InputPort" : "lv2:OutputPort";
    t += " ;\n        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol \"" + symbol +
         "\" ;\n        lv2:name \"" + name + "\"\n    ]";
}

void controlPort(std::string& t, int32_t i, float defaultValue) {
    const ParamInfo& p = kParamTable[i];
    t += "[\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " +
         std::to_string(lv2port::kFirstParameter + i) + " ;\n        lv2:symbol \"" + kParamTable[i].symbol +
         "\" ;\n        lv2:name " + quoted(p.name) + " ;\n        lv2:default " + number(defaultValue) +
         " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0";
    if (p.units == ParamUnits::Switch) t += " ;\n        lv2:portProperty lv2:toggled";
    if (p.units == ParamUnits::ChoiceOfThree) {
        // One scale point per choice, labelled with the host's display text.
        t += " ;\n        lv2:portProperty lv2:enumeration";
        for (int32_t k = 0; k < 3; ++k) {
            const float v = 0.5f * static_cast<float>(k);
            char label[8];
            formatParamDisplay(i, v, label);
            t += k == 0 ? " ;\n        lv2:scalePoint " : " ,\n            ";
            t += "[ rdfs:label " + quoted(label) + " ; rdf:value " + number(v) + " ]";
        }
    }
    t += "\n    ]";
}

std::string pluginTtl(const Program0& p0) {
    std::string t = kPrefixes;
    t += std::string("<") + lv2port::kPluginUri + ">\n";
    t += "    a lv2:Plugin , lv2:AmplifierPlugin , doap:Project ;\n"
         "    doap:name \"Ferrotone Dorn\" ;\n"
         "    doap:license <http://opensource.org/licenses/MIT> ;\n"
         "    doap:maintainer [ foaf:name \"Qen\" ] ;\n"
         "    lv2:minorVersion 0 ;\n"
         "    lv2:microVersion 0 ;\n"
         "    lv2:optionalFeature lv2:hardRTCapable ;\n"
         "    ui:ui <" + std::string(lv2port::kUiUri) + "> ;\n"
         "    lv2:port ";
    audioPort(t, lv2port::kInLeft, true, "in_l", "Left In");
    t += " , ";
    audioPort(t, lv2port::kInRight, true, "in_r", "Right In");
    t += " , ";
    audioPort(t, lv2port::kOutLeft, false, "out_l", "Left Out");
    t += " , ";
    audioPort(t, lv2port::kOutRight, false, "out_r", "Right Out");
    for (int32_t i = 0; i < kNumParams; ++i) {
        t += " , ";
        controlPort(t, i, p0.values[i]);
    }
    t += " , [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " + std::to_string(lv2port::kLearn) +
         " ;\n        lv2:symbol \"learn\" ;\n        lv2:name \"Learn\" ;\n        lv2:default 0.0 ;\n"
         "        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n"
         "        lv2:portProperty lv2:toggled , pprop:trigger , pprop:notAutomatic\n    ]";
    for (const OutputPort& o : kOutputs) {
        t += " , [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index " + std::to_string(o.index) +
             " ;\n        lv2:symbol \"" + o.symbol + "\" ;\n        lv2:name \"" + o.name +
             "\" ;\n        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum " + number(o.maximum);
        if (o.properties) t += std::string(" ;\n        ") + o.properties;
        t += "\n    ]";
    }
    t += " .\n";
    return t;
}

// A preset's value of every parameter, by port symbol.
std::string presetPorts(const float* values) {
    std::string t;
    for (int32_t i = 0; i < kNumParams; ++i) {
        if (i) t += " , ";
        t += std::string("[\n        lv2:symbol \"") + kParamTable[i].symbol + "\" ;\n        pset:value " +
             number(values[i]) + "\n    ]";
    }
    return t;
}

std::string presetsTtl(const Program0& p0) {
    std::string t = kPrefixes;
    t += "<" + p0.uri + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2port::kPluginUri +
         "> ;\n    rdfs:label " + quoted(p0.name.c_str()) + " ;\n    lv2:port " + presetPorts(p0.values) + " .\n";
    return t;
}

// The X11 UI: in the host's window, driven by its idle calls, of the
// editor's fixed size at its scale; told of every output port and, when the
// host says, of the sample rate its curves are drawn at and of the scale
// factor of the host's windows.
std::string uiTtl(const char* binary) {
    std::string t = std::string("<") + lv2port::kUiUri + ">\n    a ui:X11UI ;\n    ui:binary <" + binary +
                    "> ;\n    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
                    "    lv2:optionalFeature ui:resize , ui:noUserResize , opts:options , urid:map ;\n"
                    "    opts:supportedOption param:sampleRate , ui:scaleFactor ;\n"
                    "    lv2:extensionData ui:idleInterface ;\n    ui:portNotification ";
    bool first = true;
    for (const OutputPort& o : kOutputs) {
        if (!first) t += " , ";
        first = false;
        t += std::string("[\n        ui:plugin <") + lv2port::kPluginUri + "> ;\n        lv2:symbol \"" + o.symbol +
             "\" ;\n        ui:notifyType ui:floatProtocol\n    ]";
    }
    return t + " .\n";
}

std::string manifestTtl(const Program0& p0, const char* binary, const char* uiBinary) {
    std::string t = kPrefixes;
    t += std::string("<") + lv2port::kPluginUri + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary +
         "> ;\n    rdfs:seeAlso <" + lv2port::kPluginTtl + "> .\n\n";
    t += "<" + p0.uri + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2port::kPluginUri +
         "> ;\n    rdfs:seeAlso <" + lv2port::kPresetsTtl + "> .\n\n";
    return t + uiTtl(uiBinary);
}

// ---- the factory sounds, each a preset beside program 0 -------------------

// Appends each sound as a preset with its description as rdfs:comment, and
// its entry in the manifest.
void appendFactoryPresets(std::string& presets, std::string& manifest) {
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
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "dorn_lv2_gen: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dorn_lv2_gen BUNDLE_DIR BINARY_NAME UI_BINARY_NAME\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Program0 p0 = program0();
    std::string manifest = manifestTtl(p0, argv[2], argv[3]), presets = presetsTtl(p0);
    appendFactoryPresets(presets, manifest);
    const bool ok = writeFile(dir, "manifest.ttl", manifest) && writeFile(dir, lv2port::kPluginTtl, pluginTtl(p0)) &&
                    writeFile(dir, lv2port::kPresetsTtl, presets);
    return ok ? 0 : 1;
}
