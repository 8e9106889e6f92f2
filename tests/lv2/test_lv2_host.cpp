// The LV2 bundle as a host loads it, through Debian's lilv from LV2_PATH:
// its description against the parameter table, the program bank and the
// factory sounds, and its renders against the VST2 module's, sample for
// sample.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "contract/Parameters.h"
#include "contract/ProductRecord.h"
#include "lv2/Ports.h"
#include "plugin/FactorySounds.h"
#include "plugin/ProgramBank.h"
#include "tests/host/PluginHost.h"
#include "tests/unit/engine/GoldenCases.h"

namespace {

using Buffers = std::vector<float>[2];

// One world for the whole run, as a host keeps it.
struct World {
    // Owns everything looked up through it, the plugin pointer included, so nodes and instances
    // must be gone before the destructor frees it. The tests keep theirs in local variables, which
    // end first.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    // Reads the bundles found on LV2_PATH. `plugin` stays null when none has the URI, which is why
    // the tests that use it start by asserting that it is not null.
    World() {
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, lv2port::kPluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world); }
    // Returns a new node that the caller has to free; node() below wraps it so that this happens
    // by itself.
    LilvNode* uri(const char* text) const { return lilv_new_uri(world, text); }
};

// Built on the first call and kept until the program ends, so the bundles are scanned once and
// data loaded by one test, such as a preset's, is still there for the next.
World& world() {
    static World w;
    return w;
}

using NodePtr = std::unique_ptr<LilvNode, decltype(&lilv_node_free)>;
NodePtr node(const char* uri) { return NodePtr(world().uri(uri), lilv_node_free); }

const char* const kLv2 = "http://lv2plug.in/ns/lv2core#";
std::string lv2(const char* term) { return std::string(kLv2) + term; }

// Fetches the whole program to return one value. This is the reference for the port defaults, for
// program 0's preset and for what an unconnected control holds.
float program0Value(int32_t index) {
    float values[kNumParams];
    ProgramBank::instance().loadValues(0, values);
    return values[index];
}

// One LV2 instance with its control values; feed ports are read after each run.
class Lv2Instance {
public:
    // Instantiates without passing any features, which works only while the plug-in requires none;
    // LoadsFromTheBuildTree checks that. A refused rate leaves instance_ null, and ok() tells. The
    // parameter ports are left unconnected on purpose: a test connects all of them, or just one,
    // with the methods below.
    explicit Lv2Instance(double rate) : instance_(lilv_plugin_instantiate(world().plugin, rate, nullptr)) {
        if (!instance_) return;
        // The ports from the first lamp to the last port are the plug-in's outputs to the editor
        // and host. Port j writes to feed[j - kFirstLamp]. This is done in the constructor's body
        // because feed is declared after instance_ and initialised later than it.
        for (uint32_t j = lv2port::kFirstLamp; j < lv2port::kPortCount; ++j)
            lilv_instance_connect_port(instance_, j, &feed[j - lv2port::kFirstLamp]);
        lilv_instance_connect_port(instance_, lv2port::kLearn, &learn);
        lilv_instance_activate(instance_);
    }
    ~Lv2Instance() {
        if (!instance_) return;
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    // The plug-in holds the addresses of this object's controls, learn and feed. A copy would
    // leave them pointing at the original, and both destructors would free the same instance.
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    // LV2 allows a second activate only after a deactivate. The ports stay connected over both
    // calls, so a test can run again at once.
    void reactivate() {
        lilv_instance_deactivate(instance_);
        lilv_instance_activate(instance_);
    }
    // Connects every parameter port to `controls`.
    void connectControls() {
        // Connecting hands over addresses, not values: what is written to `controls` later reaches
        // the plug-in on its next run without a new connection.
        for (int32_t i = 0; i < kNumParams; ++i) connectControl(i);
    }
    void connectControl(int32_t index) {
        lilv_instance_connect_port(instance_, lv2port::kFirstParameter + uint32_t(index), &controls[index]);
    }
    void run(const float* inL, const float* inR, float* outL, float* outR, uint32_t n) {
        // The audio ports are connected anew for each run because the callers move through their
        // buffers. The casts are needed because a port takes a non-const pointer; input ports are
        // only read. Input and output may be the same buffer, as the in-place test uses it.
        lilv_instance_connect_port(instance_, lv2port::kInLeft, const_cast<float*>(inL));
        lilv_instance_connect_port(instance_, lv2port::kInRight, const_cast<float*>(inR));
        lilv_instance_connect_port(instance_, lv2port::kOutLeft, outL);
        lilv_instance_connect_port(instance_, lv2port::kOutRight, outR);
        lilv_instance_run(instance_, n);
    }
    // `port` must be kFirstLamp or above and below kPortCount; the subtraction is unsigned, so a
    // lower port would wrap to a huge index. The value is the one the last run left.
    float feedPort(uint32_t port) const { return feed[port - lv2port::kFirstLamp]; }

    // Zero until a test fills them, which has to happen before the first run or the plug-in
    // renders with all parameters at 0.
    float controls[kNumParams] = {};
    float learn = 0.0f;

private:
    LilvInstance* instance_;
    float feed[lv2port::kPortCount - lv2port::kFirstLamp] = {};
};

struct Signal {
    Buffers in;
    Signal() {
        for (int c = 0; c < 2; ++c) {
            const std::vector<double> s = golden::testSignal(c);
            // Narrows the signal from double to float once, so that both modules are fed identical
            // samples.
            in[c].assign(s.begin(), s.end());
        }
    }
};
// Made once and shared by the tests as read-only input. Renders that work in place copy it first.
const Signal& signal() {
    static Signal s;
    return s;
}

// Through the VST2 module's entry point, in the golden blocks.
void renderVst2(const golden::Case& c, Buffers& out) {
    testhost::Instance fx;
    // A failed ASSERT in a helper leaves only the helper: the caller goes on with whatever `out`
    // held, but the test is already marked as failed.
    ASSERT_NE(fx.get(), nullptr);
    // The rate is set while the effect is still switched off; effMainsChanged with value 1 then
    // starts it at that rate.
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(golden::kRate));
    fx.dispatch(effMainsChanged, 0, 1);
    float settings[kNumParams];
    golden::settingsOf(c, settings);
    for (int32_t i = 0; i < kNumParams; ++i) fx.set(i, settings[i]);
    for (int ch = 0; ch < 2; ++ch) out[ch].assign(golden::kFrames, 0.0f);
    int done = 0;
    for (size_t b = 0; done < golden::kFrames; ++b) {
        // Takes the block lengths in turn, starting over after the last, and cuts the final one to
        // what is left: with 30 frames to go and a length of 64, n is 30.
        const int n = std::min(golden::kBlocks[b % std::size(golden::kBlocks)], golden::kFrames - done);
        float* in[2] = {const_cast<float*>(signal().in[0].data()) + done, const_cast<float*>(signal().in[1].data()) + done};
        float* o[2] = {out[0].data() + done, out[1].data() + done};
        fx->processReplacing(fx.get(), in, o, n);
        done += n;
    }
}

// Through lilv, in runs of the lengths given, in turn.
void renderLv2(const golden::Case& c, const std::vector<uint32_t>& runs, Buffers& out) {
    Lv2Instance lv(golden::kRate);
    ASSERT_TRUE(lv.ok());
    // Same settings as renderVst2 uses for the case, but written to the memory the ports point to
    // and not sent one call at a time.
    golden::settingsOf(c, lv.controls);
    lv.connectControls();
    for (int ch = 0; ch < 2; ++ch) out[ch].assign(golden::kFrames, 0.0f);
    uint32_t done = 0;
    for (size_t r = 0; done < uint32_t(golden::kFrames); ++r) {
        // With {97, 13, 301, 5} the runs start at frames 0, 97, 110, 411, 416, 513 and so on. A
        // length of 0 in the list would be wasted and a list of nothing but zeros would never end.
        const uint32_t n = std::min(runs[r % runs.size()], uint32_t(golden::kFrames) - done);
        lv.run(signal().in[0].data() + done, signal().in[1].data() + done, out[0].data() + done, out[1].data() + done, n);
        done += n;
    }
}

TEST(Lv2Bundle, LoadsFromTheBuildTree) {
    ASSERT_NE(world().plugin, nullptr) << "no " << lv2port::kPluginUri << " on LV2_PATH";
    EXPECT_EQ(lilv_plugin_get_num_ports(world().plugin), lv2port::kPortCount);
    EXPECT_TRUE(lilv_plugin_verify(world().plugin));
    // Lv2Instance passes no features, and a host lacking a required one could not load the plug-in
    // at all.
    EXPECT_EQ(lilv_plugin_get_required_features(world().plugin), nullptr);
}

// The X11 UI as hosts find it: the options it takes from them, the host's
// scale factor among them (a host passes only the options a UI declares).
TEST(Lv2Bundle, TheUiDeclaresTheOptionsItTakes) {
    ASSERT_NE(world().plugin, nullptr);
    LilvUIs* uis = lilv_plugin_get_uis(world().plugin);
    const NodePtr uiUri = node(lv2port::kUiUri);
    const LilvUI* ui = lilv_uis_get_by_uri(uis, uiUri.get());
    ASSERT_NE(ui, nullptr);
    const NodePtr supported = node(LV2_OPTIONS__supportedOption);
    LilvNodes* options = lilv_world_find_nodes(world().world, lilv_ui_get_uri(ui), supported.get(), nullptr);
    std::vector<std::string> found;
    LILV_FOREACH (nodes, i, options) found.push_back(lilv_node_as_uri(lilv_nodes_get(options, i)));
    // The order in which the nodes are found is not fixed. After sorting, the sample rate comes
    // first, since its URI goes on with "ext/" where the UI's has "extensions/", and '/' sorts
    // before 'e'.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{LV2_PARAMETERS__sampleRate, LV2_UI__scaleFactor}));
    lilv_nodes_free(options);
    // `ui` belongs to this collection, so it is freed only after the last use of it.
    lilv_uis_free(uis);
}

// Every parameter as a control input: its name, the range of stored values,
// program 0's value as default, switches toggled, the factor an enumeration
// labelled as the host shows it.
TEST(Lv2Bundle, ControlPortsFollowTheParameterTable) {
    ASSERT_NE(world().plugin, nullptr);
    const LilvPlugin* p = world().plugin;
    const NodePtr input = node(LILV_URI_INPUT_PORT), control = node(LILV_URI_CONTROL_PORT);
    const NodePtr toggled = node(lv2("toggled").c_str()), enumeration = node(lv2("enumeration").c_str());
    // lilv fills one entry for each port of the plug-in, audio and feed ports too, so the arrays
    // have kPortCount entries and are read by port index, not by parameter index.
    std::vector<float> mins(lv2port::kPortCount), maxs(lv2port::kPortCount), defs(lv2port::kPortCount);
    lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
    for (int32_t i = 0; i < kNumParams; ++i) {
        const uint32_t index = lv2port::kFirstParameter + uint32_t(i);
        const LilvPort* port = lilv_plugin_get_port_by_index(p, index);
        ASSERT_NE(port, nullptr) << i;
        const ParamInfo& info = kParamTable[i];
        EXPECT_TRUE(lilv_port_is_a(p, port, input.get()) && lilv_port_is_a(p, port, control.get())) << info.name;
        LilvNode* name = lilv_port_get_name(p, port);
        EXPECT_STREQ(lilv_node_as_string(name), info.name);
        lilv_node_free(name);
        EXPECT_EQ(mins[index], 0.0f) << info.name;
        EXPECT_EQ(maxs[index], 1.0f) << info.name;
        // An exact comparison: the default written as text in the bundle must read back as the
        // very float the program bank holds.
        EXPECT_EQ(defs[index], program0Value(i)) << info.name;
        EXPECT_EQ(lilv_port_has_property(p, port, toggled.get()), info.units == ParamUnits::Switch) << info.name;
        const bool isChoice = info.units == ParamUnits::ChoiceOfThree;
        EXPECT_EQ(lilv_port_has_property(p, port, enumeration.get()), isChoice) << info.name;
        if (!isChoice) continue;
        LilvScalePoints* points = lilv_port_get_scale_points(p, port);
        ASSERT_NE(points, nullptr);
        // Each label is stored at the choice its value selects. A choice without a scale point
        // leaves an empty string, and two points for one choice leave another empty, so the
        // comparison below finds both.
        std::vector<std::string> labels(3);
        LILV_FOREACH (scale_points, it, points) {
            const LilvScalePoint* sp = lilv_scale_points_get(points, it);
            const float v = lilv_node_as_float(lilv_scale_point_get_value(sp));
            // The expected label is made from the point's own value by the function that formats
            // the parameter for display, which ties the host's menu to the table.
            char text[8];
            formatParamDisplay(i, v, text);
            EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(sp)), text);
            labels[size_t(oversamplingIndex(v))] = text;
        }
        lilv_scale_points_free(points);
        EXPECT_EQ(labels, (std::vector<std::string>{"1x", "4x", "16x"}));
    }
}

// The symbols saved sessions and presets know the ports by: every one
// released stays; each parameter's port carries its table row's symbol;
// no two ports share one.
TEST(Lv2Bundle, PortSymbolsKeepThePromiseToSavedSessions) {
    ASSERT_NE(world().plugin, nullptr);
    const LilvPlugin* p = world().plugin;
    std::ifstream promised(DORN_PORT_SYMBOLS);
    ASSERT_TRUE(promised.good()) << DORN_PORT_SYMBOLS;
    int count = 0;
    for (std::string line; std::getline(promised, line);) {
        if (line.empty() || line[0] == '#') continue;
        ++count;
        // Ports are looked up with a plain string node; a URI node of the same text would not
        // match.
        NodePtr symbol(lilv_new_string(world().world, line.c_str()), lilv_node_free);
        EXPECT_NE(lilv_plugin_get_port_by_symbol(p, symbol.get()), nullptr) << "no port \"" << line << "\" any more";
    }
    // A list with nothing but comments or blank lines would otherwise pass without a single symbol
    // checked.
    EXPECT_GT(count, 0);
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(p, lilv_plugin_get_port_by_index(p, i)));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), symbol), 0) << symbol << " twice";
        // Filled in port order, so that seen[k] is the symbol of port k; the loop over the
        // parameters below relies on it.
        seen.push_back(symbol);
    }
    for (int32_t i = 0; i < kNumParams; ++i)
        EXPECT_EQ(seen[lv2port::kFirstParameter + uint32_t(i)], kParamTable[i].symbol) << kParamTable[i].name;
}

TEST(Lv2Bundle, Program0IsAPresetUnderItsName) {
    ASSERT_NE(world().plugin, nullptr);
    LilvWorld* w = world().world;
    const NodePtr presetClass = node("http://lv2plug.in/ns/ext/presets#Preset");
    const NodePtr label = node("http://www.w3.org/2000/01/rdf-schema#label");
    const NodePtr portProp = node(lv2("port").c_str()), symbolProp = node(lv2("symbol").c_str());
    const NodePtr valueProp = node("http://lv2plug.in/ns/ext/presets#value");
    LilvNodes* presets = lilv_plugin_get_related(world().plugin, presetClass.get());
    char name[25];
    ProgramBank::instance().getName(0, name);
    // Among the factory sounds' presets, the one under program 0's name.
    const LilvNode* preset = nullptr;
    LILV_FOREACH (nodes, it, presets) {
        const LilvNode* candidate = lilv_nodes_get(presets, it);
        // The world knows a preset at first only by its URI and its link to the plug-in. Its label
        // and port values can be looked up only once its own data is loaded.
        ASSERT_GE(lilv_world_load_resource(w, candidate), 0);
        LilvNode* l = lilv_world_get(w, candidate, label.get(), nullptr);
        // `preset` points into the `presets` collection, so that is not freed before the end of
        // the test. The search goes on after a match, so each preset's data gets loaded.
        if (l && std::strcmp(lilv_node_as_string(l), name) == 0) preset = candidate;
        lilv_node_free(l);
    }
    ASSERT_NE(preset, nullptr) << name;

    std::vector<int> seen(kNumParams, 0);
    LilvNodes* ports = lilv_world_find_nodes(w, preset, portProp.get(), nullptr);
    LILV_FOREACH (nodes, it, ports) {
        const LilvNode* entry = lilv_nodes_get(ports, it);
        LilvNode* sym = lilv_world_get(w, entry, symbolProp.get(), nullptr);
        LilvNode* value = lilv_world_get(w, entry, valueProp.get(), nullptr);
        NodePtr symbol(lilv_new_string(w, lilv_node_as_string(sym)), lilv_node_free);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(world().plugin, symbol.get());
        ASSERT_NE(port, nullptr) << lilv_node_as_string(sym);
        // Subtracted as signed numbers: a port ahead of the parameters then gives a negative index
        // and fails the range check below, where an unsigned result would wrap round.
        const int32_t i = int32_t(lilv_port_get_index(world().plugin, port)) - int32_t(lv2port::kFirstParameter);
        ASSERT_TRUE(i >= 0 && i < kNumParams) << lilv_node_as_string(sym);
        EXPECT_EQ(lilv_node_as_float(value), program0Value(i)) << kParamTable[i].name;
        ++seen[size_t(i)];
        lilv_node_free(sym);
        lilv_node_free(value);
    }
    lilv_nodes_free(ports);
    lilv_nodes_free(presets);
    // Each parameter must have been set exactly once: one left out counts 0, one listed twice
    // counts 2.
    EXPECT_EQ(seen, std::vector<int>(kNumParams, 1));
}

// ---- the factory sounds, each a preset beside program 0 -------------------

// A URID map of its own, as a host has, for lilv's preset states.
struct UridMap {
    // A URI's id is its place in this list plus one, because LV2 reserves 0 for "no id". Entries
    // are only added, so an id stays valid: the first URI asked for gets 1, the next new one 2,
    // and the first again 1. takePortValue turns an id back with uris.at(type - 1).
    std::vector<std::string> uris;
    // The map's handle is this object's address, so a UridMap must stay where it was made and
    // outlive the states that use it. A copy would go on filling the original's list.
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& uris = static_cast<UridMap*>(h)->uris;
                         for (size_t i = 0; i < uris.size(); ++i)
                             if (uris[i] == uri) return LV2_URID(i + 1);
                         uris.push_back(uri);
                         return LV2_URID(uris.size());
                     }};
};

// -1 lies outside the stored range of 0 to 1, so a parameter the preset leaves out cannot pass for
// one that was set. `seen` also tells a value set twice from one set once.
struct PresetValues {
    UridMap* urids;
    std::vector<float> values = std::vector<float>(kNumParams, -1.0f);
    std::vector<int> seen = std::vector<int>(kNumParams, 0);
};

// Stores a preset's port value at its parameter, as a host applies it.
void takePortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    PresetValues& p = *static_cast<PresetValues*>(user);
    NodePtr sym(lilv_new_string(world().world, symbol), lilv_node_free);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world().plugin, sym.get());
    ASSERT_NE(port, nullptr) << symbol;
    const int32_t i = int32_t(lilv_port_get_index(world().plugin, port)) - int32_t(lv2port::kFirstParameter);
    ASSERT_TRUE(i >= 0 && i < kNumParams) << symbol;
    // A type of 0 wraps to 4294967295 here, and at() then throws instead of reading past the list.
    const std::string typeUri = p.urids->uris.at(type - 1);
    // The size is checked along with the type before the pointer is read. A double is narrowed to
    // float, the type the factory table holds, so that the exact comparison in the test below
    // still applies.
    if (typeUri == LV2_ATOM__Float && size == sizeof(float)) {
        p.values[size_t(i)] = *static_cast<const float*>(value);
    } else if (typeUri == LV2_ATOM__Double && size == sizeof(double)) {
        p.values[size_t(i)] = static_cast<float>(*static_cast<const double*>(value));
    } else {
        ADD_FAILURE() << symbol << " has a value of type " << typeUri;
    }
    ++p.seen[size_t(i)];
}

TEST(Lv2Bundle, EveryFactorySoundIsAPresetWithItsDescriptionAndValues) {
    ASSERT_NE(world().plugin, nullptr);
    LilvWorld* w = world().world;
    const NodePtr presetClass = node("http://lv2plug.in/ns/ext/presets#Preset");
    const NodePtr comment = node("http://www.w3.org/2000/01/rdf-schema#comment");
    UridMap urids;
    struct Found {
        std::string comment;
        PresetValues values;
    };
    // Keyed by label, because the factory table knows a sound by its name and not by the preset's
    // URI. The order of the presets in the bundle therefore does not matter.
    std::map<std::string, Found> byLabel;
    LilvNodes* presets = lilv_plugin_get_related(world().plugin, presetClass.get());
    LILV_FOREACH (nodes, it, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, it);
        ASSERT_GE(lilv_world_load_resource(w, preset), 0);
        LilvState* state = lilv_state_new_from_world(w, &urids.map, preset);
        ASSERT_NE(state, nullptr) << lilv_node_as_uri(preset);
        // Keeps a pointer to `urids`, which is declared outside the loop and so outlives the
        // entries of the map.
        Found found{"", PresetValues{&urids}};
        LilvNode* c = lilv_world_get(w, preset, comment.get(), nullptr);
        if (c) found.comment = lilv_node_as_string(c);
        lilv_node_free(c);
        lilv_state_emit_port_values(state, takePortValue, &found.values);
        // emplace refuses a key that is already there, so `second` is false for a repeated label.
        // The label belongs to the state, which is why the state is freed after this.
        EXPECT_TRUE(byLabel.emplace(lilv_state_get_label(state), std::move(found)).second)
            << "two presets named " << lilv_state_get_label(state);
        lilv_state_free(state);
    }
    lilv_nodes_free(presets);
    // The one extra preset is program 0's own. The count also catches a preset left in the bundle
    // for a sound no longer in the table, which the loop below would not notice.
    EXPECT_EQ(byLabel.size(), 1 + kNumFactorySounds);
    for (const FactorySound& s : kFactorySounds) {
        SCOPED_TRACE(s.name);
        const auto it = byLabel.find(s.name);
        ASSERT_NE(it, byLabel.end());
        EXPECT_EQ(it->second.comment, s.description);
        EXPECT_EQ(it->second.values.values, std::vector<float>(s.values, s.values + kNumParams));
        EXPECT_EQ(it->second.values.seen, std::vector<int>(kNumParams, 1));
    }
}

// ---------------------------------------------------------------------------

TEST(Lv2Instance, RefusesTheRatesTheVst2BuildRefuses) {
    ASSERT_NE(world().plugin, nullptr);
    // Together with the accepted list this places the limits: the lower one between 10000 and
    // 11025 Hz, the upper one between 192000 and 200000 Hz. NaN needs a row of its own because
    // each ordered comparison with it is false, so a test for "too low or too high" alone would
    // let it through.
    const double refused[] = {0.0, -48000.0, 8000.0, 10000.0, 200000.0, 384000.0, 1e300,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    // Each instance lives for one statement only. The destructor does nothing when the plug-in was
    // refused.
    for (double rate : refused) EXPECT_FALSE(Lv2Instance(rate).ok()) << rate;
    const double accepted[] = {11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    for (double rate : accepted) EXPECT_TRUE(Lv2Instance(rate).ok()) << rate;
}

// Run lengths of 1, odd ones, and runs longer than the effect's block.
TEST(Lv2Instance, RendersTheGoldenCasesAsTheVst2Module) {
    ASSERT_NE(world().plugin, nullptr);
    const std::vector<uint32_t> runs[] = {{1}, {97, 13, 301, 5}, {4096}, {70001, 25999}};
    for (const golden::Case& c : golden::kCases) {
        Buffers expected, got;
        // Rendered once for each case, in the golden blocks. The LV2 runs are cut at other places,
        // so equality also shows that the output does not depend on how the host divides the
        // signal.
        renderVst2(c, expected);
        for (size_t k = 0; k < std::size(runs); ++k) {
            if (k == 0 && !c.chainOn) continue;  // run length 1 once per active path is enough
            renderLv2(c, runs[k], got);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE(got[ch] == expected[ch]) << c.name << ", runs " << k << ", channel " << ch;
        }
    }
}

// Unconnected control ports hold program 0's values; audio in place gives
// what separate buffers give.
TEST(Lv2Instance, UnconnectedControlsAndInPlaceAudio) {
    ASSERT_NE(world().plugin, nullptr);
    constexpr uint32_t n = 4800;
    const Signal& s = signal();
    auto render = [&](bool allConnected, bool inPlace, Buffers& out) {
        Lv2Instance lv(golden::kRate);
        // Filled in all renders, but where only Enable is connected the plug-in cannot see the
        // rest. It then has to arrive at the same values by itself.
        for (int32_t i = 0; i < kNumParams; ++i) lv.controls[i] = program0Value(i);
        lv.controls[kEnable] = 1.0f;  // the chain, so that the output is not the input
        if (allConnected)
            lv.connectControls();
        else
            lv.connectControl(kEnable);
        // For the in-place render this copy is the input. The other renders clear it again below,
        // so that input left in the buffer cannot be taken for output.
        for (int c = 0; c < 2; ++c) out[c].assign(s.in[c].begin(), s.in[c].begin() + n);
        if (inPlace) {
            lv.run(out[0].data(), out[1].data(), out[0].data(), out[1].data(), n);
        } else {
            for (auto& b : out) std::fill(b.begin(), b.end(), 0.0f);
            lv.run(s.in[0].data(), s.in[1].data(), out[0].data(), out[1].data(), n);
        }
    };
    Buffers reference, inPlace, unconnected;
    render(true, false, reference);
    render(true, true, inPlace);
    render(false, false, unconnected);
    // Guards the two comparisons that follow: if the effect merely passed its input through, they
    // would hold without showing anything.
    EXPECT_NE(reference[0], std::vector<float>(s.in[0].begin(), s.in[0].begin() + n));
    EXPECT_TRUE(inPlace[0] == reference[0] && inPlace[1] == reference[1]);
    EXPECT_TRUE(unconnected[0] == reference[0] && unconnected[1] == reference[1]);
}

// A second activation forgets the history: the same input then gives what a
// new instance gives.
TEST(Lv2Instance, ReactivationStartsFromACleanHistory) {
    ASSERT_NE(world().plugin, nullptr);
    constexpr uint32_t n = 9600;
    const Signal& s = signal();
    Buffers fresh, again;
    for (int c = 0; c < 2; ++c) {
        fresh[c].assign(n, 0.0f);
        again[c].assign(n, 0.0f);
    }
    {
        Lv2Instance lv(golden::kRate);
        golden::settingsOf(golden::kCases[1], lv.controls);
        lv.connectControls();
        lv.run(s.in[0].data(), s.in[1].data(), fresh[0].data(), fresh[1].data(), n);
    }
    Lv2Instance lv(golden::kRate);
    golden::settingsOf(golden::kCases[1], lv.controls);
    lv.connectControls();
    // Gives the instance a past that differs from the fresh one's: frames 9600 to 19199. The
    // output is overwritten after the re-activation, so `again` ends up holding only the second
    // render, and any history kept would show at its start.
    lv.run(s.in[0].data() + n, s.in[1].data() + n, again[0].data(), again[1].data(), n);
    lv.reactivate();
    lv.run(s.in[0].data(), s.in[1].data(), again[0].data(), again[1].data(), n);
    EXPECT_TRUE(again[0] == fresh[0] && again[1] == fresh[1]);
}

// After a re-activation the compressor answers silence with silence from
// the first sample (below -90 dBFS), however loud the run before it was,
// with the chain off and on (limiter off).
TEST(Lv2Instance, ReactivatedCompressorStartsSilent) {
    ASSERT_NE(world().plugin, nullptr);
    constexpr uint32_t n = 48000;
    const Signal& s = signal();
    const std::vector<float> silence(n, 0.0f);
    for (float enable : {0.0f, 1.0f}) {
        Lv2Instance lv(golden::kRate);
        golden::settingsOf(golden::kCases[1], lv.controls);
        // These replace what the golden case set, so they have to come after settingsOf.
        lv.controls[kEnable] = enable;
        lv.controls[kLimiter] = 0.0f;
        lv.controls[kOsLevel] = 1.0f;
        lv.connectControls();
        std::vector<float> out[2] = {std::vector<float>(n), std::vector<float>(n)};
        lv.run(s.in[0].data(), s.in[1].data(), out[0].data(), out[1].data(), n);
        lv.reactivate();
        // Writes over the output of the loud run, so that the peak is taken from the silent one
        // alone, its first sample included.
        lv.run(silence.data(), silence.data(), out[0].data(), out[1].data(), n);
        float peak = 0.0f;
        for (const auto& channel : out)
            for (float y : channel) peak = std::max(peak, std::fabs(y));
        // -90 dB is 10 to the power -4.5, about 0.0000316 of full scale.
        EXPECT_LT(peak, std::pow(10.0f, -90.0f / 20)) << "Enable " << enable;
    }
}

#if defined(__x86_64__)
// run sets flush-to-zero for itself and gives the host its control word
// back as it was.
TEST(Lv2Instance, RunKeepsTheHostsFloatingPointControlWord) {
    ASSERT_NE(world().plugin, nullptr);
    const Signal& s = signal();
    Lv2Instance lv(golden::kRate);
    golden::settingsOf(golden::kCases[0], lv.controls);
    lv.connectControls();
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
    const unsigned saved = _mm_getcsr();
    // 0x8040 is flush-to-zero together with denormals-are-zero, and 0x20 is the flag that records
    // an inexact result. The host's word is tried with both modes off, with both on, and with that
    // flag already raised. The whole word must come back, so flags raised by the arithmetic inside
    // run must not leak out either.
    for (unsigned word : {saved & ~0x8040u, saved | 0x8040u, (saved & ~0x8040u) | 0x20u}) {
        _mm_setcsr(word);
        lv.run(s.in[0].data(), s.in[1].data(), out[0].data(), out[1].data(), 512);
        const unsigned after = _mm_getcsr();
        // The test's own word is put back before the comparison, so that the test framework and
        // later tests do not run with the modes tried here.
        _mm_setcsr(saved);
        EXPECT_EQ(after, word);
    }
}
#endif

// Automation: a control that moves on every run reaches the effect as the
// VST2 module's setParameter before each block does.
TEST(Lv2Instance, ControlsChangingEveryRunMatchTheVst2Module) {
    ASSERT_NE(world().plugin, nullptr);
    const golden::Case& c = golden::kCases[1];
    constexpr uint32_t kRunLength = 100, kRuns = 240;
    const Signal& s = signal();
    // Moves Drive between 0.05 and 0.95, in small steps from one run to the next.
    auto drive = [](uint32_t r) { return 0.5f + 0.45f * std::sin(0.1f * float(r)); };
    // Changes the oversampling choice every 60 runs: 0 for runs 0 to 59, 0.5 for 60 to 119, then 0
    // and 0.5 again. The switch so happens three times within the 240 runs, in the middle of the
    // signal.
    auto overSmp = [](uint32_t r) { return (r / 60) % 2 ? 0.5f : 0.0f; };
    Buffers expected, got;
    for (int ch = 0; ch < 2; ++ch) {
        expected[ch].assign(kRunLength * kRuns, 0.0f);
        got[ch].assign(kRunLength * kRuns, 0.0f);
    }
    {
        testhost::Instance fx;
        fx.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(golden::kRate));
        fx.dispatch(effMainsChanged, 0, 1);
        float settings[kNumParams];
        golden::settingsOf(c, settings);
        for (int32_t i = 0; i < kNumParams; ++i) fx.set(i, settings[i]);
        for (uint32_t r = 0; r < kRuns; ++r) {
            // Set before the block that is to use them, as the LV2 loop below writes its controls
            // before the run.
            fx.set(kDrive, drive(r));
            fx.set(kOverSmp, overSmp(r));
            const uint32_t at = r * kRunLength;
            float* in[2] = {const_cast<float*>(s.in[0].data()) + at, const_cast<float*>(s.in[1].data()) + at};
            float* out[2] = {expected[0].data() + at, expected[1].data() + at};
            fx->processReplacing(fx.get(), in, out, kRunLength);
        }
    }
    Lv2Instance lv(golden::kRate);
    golden::settingsOf(c, lv.controls);
    lv.connectControls();
    for (uint32_t r = 0; r < kRuns; ++r) {
        // Writing the value is enough: the port was connected once and is read again on each run.
        lv.controls[kDrive] = drive(r);
        lv.controls[kOverSmp] = overSmp(r);
        const uint32_t at = r * kRunLength;
        lv.run(s.in[0].data() + at, s.in[1].data() + at, got[0].data() + at, got[1].data() + at, kRunLength);
    }
    EXPECT_TRUE(got[0] == expected[0] && got[1] == expected[1]);
}

// The editor's feed: clip lamps and levels move with the signal; LEARN,
// triggered through its port, runs and ends with a new threshold.
TEST(Lv2Instance, OutputPortsCarryTheEditorsFeed) {
    ASSERT_NE(world().plugin, nullptr);
    const Signal& s = signal();
    Lv2Instance lv(golden::kRate);
    golden::settingsOf(golden::kCases[0], lv.controls);
    lv.connectControls();
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
    lv.run(s.in[0].data(), s.in[1].data(), out[0].data(), out[1].data(), 512);
    float brightest = 0.0f;
    for (uint32_t j = 0; j < lv2port::kLampCount; ++j) {
        const float b = lv.feedPort(lv2port::kFirstLamp + j);
        // A lamp's brightness is a whole number from 0 to 255, carried in a float port.
        EXPECT_TRUE(b >= 0.0f && b <= 255.0f && b == std::floor(b)) << j;
        brightest = std::max(brightest, b);
    }
    EXPECT_GT(brightest, 0.0f);
    EXPECT_GT(lv.feedPort(lv2port::kInLevel), 0.0f);
    EXPECT_GT(lv.feedPort(lv2port::kOutLevel), 0.0f);
    EXPECT_EQ(lv.feedPort(lv2port::kLearning), 0.0f);
    // Until something has been learnt, this port repeats the threshold control, which gives the
    // value to compare with at the end.
    const float before = lv.feedPort(lv2port::kLearntThreshold);
    EXPECT_FLOAT_EQ(before, lv.controls[kPsiThr]);

    // LEARN is held for a single run and then released; learning has to go on by itself after
    // that.
    lv.learn = 1.0f;
    lv.run(s.in[0].data(), s.in[1].data(), out[0].data(), out[1].data(), 512);
    EXPECT_EQ(lv.feedPort(lv2port::kLearning), 1.0f);
    lv.learn = 0.0f;
    // Quiet input: the learn ends within a few seconds.
    const std::vector<float> quiet(512, 0.001f);
    // The bound is 2000 runs of 512 frames, 1024000 frames or some 21 seconds at 48 kHz. A learn
    // that does not end therefore fails the check after the loop and does not hang the test.
    for (int r = 0; r < 2000 && lv.feedPort(lv2port::kLearning) != 0.0f; ++r)
        lv.run(quiet.data(), quiet.data(), out[0].data(), out[1].data(), 512);
    EXPECT_EQ(lv.feedPort(lv2port::kLearning), 0.0f);
    const float learnt = lv.feedPort(lv2port::kLearntThreshold);
    EXPECT_TRUE(learnt >= 0.0f && learnt <= 1.0f);
    EXPECT_NE(learnt, before);
}

}  // namespace

namespace {

// The plug-in's first value of a property (its data loaded as a host loads it).
NodePtr pluginValue(const char* predicate) {
    const NodePtr p = node(predicate);
    LilvNodes* values = lilv_plugin_get_value(world().plugin, p.get());
    // The node is duplicated because freeing the collection frees the nodes in it. A property the
    // plug-in lacks gives an empty pointer, which the callers test for.
    NodePtr first(values ? lilv_node_duplicate(lilv_nodes_get_first(values)) : nullptr, lilv_node_free);
    lilv_nodes_free(values);
    return first;
}

bool pluginIsA(const char* type) {
    const NodePtr rdfType = node("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"), t = node(type);
    LilvNodes* types = lilv_plugin_get_value(world().plugin, rdfType.get());
    // Looks only at the types stated for the plug-in itself, without following subclasses, so the
    // bundle has to name the expected class outright.
    const bool is = types && lilv_nodes_contains(types, t.get());
    lilv_nodes_free(types);
    return is;
}

const char* const kRdfsComment = "http://www.w3.org/2000/01/rdf-schema#comment";
const char* const kPg = "http://lv2plug.in/ns/ext/port-groups#";
const char* const kUi = "http://lv2plug.in/ns/extensions/ui#";

}  // namespace

// What hosts read to sort and show the plug-in: a simulator of musical
// equipment, released versions, a comment on it and on every port, the
// stereo groups, and the UI's port notifications in the UI vocabulary.
TEST(Lv2Bundle, DescribesAReleasedAmpModel) {
    ASSERT_NE(world().plugin, nullptr);
    const LilvPlugin* p = world().plugin;
    EXPECT_TRUE(pluginIsA(lv2("SimulatorPlugin").c_str()));
    EXPECT_FALSE(pluginIsA(lv2("AmplifierPlugin").c_str())) << "a volume control";

    const NodePtr minor = pluginValue(lv2("minorVersion").c_str()), micro = pluginValue(lv2("microVersion").c_str());
    ASSERT_TRUE(minor && micro);
    EXPECT_EQ(lilv_node_as_int(minor.get()), kProduct.lv2MinorVersion());
    EXPECT_EQ(lilv_node_as_int(micro.get()), kProduct.lv2MicroVersion());
    // By LV2's convention an even minor version above 0 with an even micro version marks a
    // release; odd numbers mark development versions.
    EXPECT_TRUE(lilv_node_as_int(minor.get()) > 0 && lilv_node_as_int(minor.get()) % 2 == 0) << "a release";
    EXPECT_EQ(lilv_node_as_int(micro.get()) % 2, 0) << "a release";
    const NodePtr comment = pluginValue(kRdfsComment), license = pluginValue("http://usefulinc.com/ns/doap#license");
    ASSERT_TRUE(comment && license);
    EXPECT_STREQ(lilv_node_as_string(comment.get()), kProduct.description);

    const NodePtr rdfsComment = node(kRdfsComment), group = node((std::string(kPg) + "group").c_str());
    const NodePtr designation = node(lv2("designation").c_str());
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        LilvNodes* comments = lilv_port_get_value(p, port, rdfsComment.get());
        ASSERT_EQ(lilv_nodes_size(comments), 1u) << "port " << i;
        const std::string text = lilv_node_as_string(lilv_nodes_get_first(comments));
        lilv_nodes_free(comments);
        EXPECT_GT(text.size(), 20u) << "port " << i;
        if (i >= lv2port::kFirstParameter && i < lv2port::kFirstParameter + kNumParams) {
            // rfind from position 0 matches only at the very start, so this asks whether the
            // port's comment begins with the table's. The bundle may add more text after it.
            EXPECT_EQ(text.rfind(kParamTable[i - lv2port::kFirstParameter].comment, 0), 0u) << "port " << i;
        }
        // Relies on the order of the audio ports: left in first, then the other input, then the
        // two outputs, all ahead of the other ports.
        if (i <= lv2port::kOutRight) {
            const bool input = i <= lv2port::kInRight, left = i == lv2port::kInLeft || i == lv2port::kOutLeft;
            LilvNodes* groups = lilv_port_get_value(p, port, group.get());
            LilvNodes* sides = lilv_port_get_value(p, port, designation.get());
            ASSERT_TRUE(lilv_nodes_size(groups) == 1u && lilv_nodes_size(sides) == 1u) << "port " << i;
            EXPECT_EQ(lilv_node_as_uri(lilv_nodes_get_first(groups)),
                      std::string(lv2port::kPluginUri) + (input ? "#in" : "#out"));
            EXPECT_EQ(lilv_node_as_uri(lilv_nodes_get_first(sides)), std::string(kPg) + (left ? "left" : "right"));
            lilv_nodes_free(groups);
            lilv_nodes_free(sides);
        }
    }
    for (const char* main : {"mainInput", "mainOutput"}) EXPECT_TRUE(pluginValue((std::string(kPg) + main).c_str())) << main;
    for (const char* g : {"#in", "#out"}) {
        const NodePtr subject = node((std::string(lv2port::kPluginUri) + g).c_str());
        const NodePtr type = node("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        const NodePtr stereo = node((std::string(kPg) + "StereoGroup").c_str());
        // The ports only name their group by URI; this asks whether that URI is also described as
        // a stereo group.
        EXPECT_TRUE(lilv_world_ask(world().world, subject.get(), type.get(), stereo.get())) << g;
    }

    // Each port the UI follows, in floats; the latency is not one of them.
    LilvUIs* uis = lilv_plugin_get_uis(p);
    // What follows concerns the UI alone. A check that must also hold in a build without the
    // editor belongs above this point.
    const bool hasUi = lilv_uis_size(uis) > 0;
    lilv_uis_free(uis);
    if (!hasUi) return;  // built without the Linux editor
    const NodePtr ui = node(lv2port::kUiUri), notification = node((std::string(kUi) + "portNotification").c_str());
    const NodePtr protocol = node((std::string(kUi) + "protocol").c_str());
    const NodePtr floats = node((std::string(kUi) + "floatProtocol").c_str());
    const NodePtr symbolOf = node(lv2("symbol").c_str());
    LilvNodes* notes = lilv_world_find_nodes(world().world, ui.get(), notification.get(), nullptr);
    std::vector<std::string> followed;
    LILV_FOREACH (nodes, it, notes) {
        const LilvNode* n = lilv_nodes_get(notes, it);
        EXPECT_TRUE(lilv_world_ask(world().world, n, protocol.get(), floats.get()));
        LilvNode* symbol = lilv_world_get(world().world, n, symbolOf.get(), nullptr);
        ASSERT_NE(symbol, nullptr);
        followed.push_back(lilv_node_as_string(symbol));
        lilv_node_free(symbol);
    }
    lilv_nodes_free(notes);
    // The followed ports are those from the first lamp up to, but not including, the latency port,
    // so a port added in that range has to be declared in the UI's data as well.
    EXPECT_EQ(followed.size(), size_t(lv2port::kLatency - lv2port::kFirstLamp));
    EXPECT_EQ(std::count(followed.begin(), followed.end(), "latency"), 0);
}

// With the chain off, each oversampling choice at each rate: the latency
// port, which hosts find by its designation, holds where the impulse
// comes out, within one sample, from the run that takes the choice on.
TEST(Lv2Instance, LatencyPortIsWhereTheImpulseComesOut) {
    ASSERT_NE(world().plugin, nullptr);
    ASSERT_TRUE(lilv_plugin_has_latency(world().plugin));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(world().plugin), lv2port::kLatency);
    const NodePtr optional = node(lv2("connectionOptional").c_str());
    EXPECT_TRUE(lilv_port_has_property(world().plugin, lilv_plugin_get_port_by_index(world().plugin, lv2port::kLatency),
                                       optional.get()));
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (float overSmp : {0.0f, 0.5f, 1.0f}) {
            Lv2Instance lv(rate);
            ASSERT_TRUE(lv.ok());
            for (int32_t i = 0; i < kNumParams; ++i) lv.controls[i] = program0Value(i);
            lv.controls[kOverSmp] = overSmp;
            lv.connectControls();
            std::vector<float> in(256, 0.0f), out[2] = {std::vector<float>(256), std::vector<float>(256)};
            // A run of no frames must already take on the oversampling choice and set the latency,
            // although no audio passes through.
            lv.run(in.data(), in.data(), out[0].data(), out[1].data(), 0);  // a host probing the latency
            const float reported = lv.feedPort(lv2port::kLatency);
            // The impulse is at frame 0, so the index of the largest output sample is the delay
            // itself. A delay of 256 frames or more would fall outside the buffer.
            in[0] = 1.0f;
            lv.run(in.data(), in.data(), out[0].data(), out[1].data(), 256);
            size_t peak = 0;
            // Magnitudes are compared, since the peak may be negative. The strict comparison keeps
            // the first of equal peaks.
            for (size_t n = 0; n < out[0].size(); ++n)
                if (std::fabs(out[0][n]) > std::fabs(out[0][peak])) peak = n;
            EXPECT_EQ(reported, std::floor(reported));
            // The port holds a whole number of frames, so a difference of one sample from the
            // measured peak is allowed.
            EXPECT_LE(std::fabs(reported - float(peak)), 1.0f) << rate << " Hz, OverSmp " << overSmp;
            EXPECT_EQ(lv.feedPort(lv2port::kLatency), reported) << rate << " Hz, OverSmp " << overSmp;
            if (overSmp == 0.0f) {
                EXPECT_EQ(reported, 0.0f);
            }
        }
    }
}

// The two meters of the input sections keep to the ranges they declare: a
// full-scale square wave, the SQUEEZO RANGE at its highest gain, bias and
// level, reads inside them; twice full scale reads their tops.
TEST(Lv2Instance, LevelPortsKeepToTheirDeclaredRanges) {
    ASSERT_NE(world().plugin, nullptr);
    std::vector<float> mins(lv2port::kPortCount), maxs(lv2port::kPortCount), defs(lv2port::kPortCount);
    lilv_plugin_get_port_ranges_float(world().plugin, mins.data(), maxs.data(), defs.data());
    const float inTop = maxs[lv2port::kInLevel], outTop = maxs[lv2port::kOutLevel];
    const struct {
        float amplitude;
        bool atTheTop;
    } cases[] = {{1.0f, false}, {2.0f, true}};
    for (const auto& c : cases) {
        // A new instance for each amplitude, so that a level still held from one case cannot count
        // in the other.
        Lv2Instance lv(44100.0);
        for (int32_t i = 0; i < kNumParams; ++i) lv.controls[i] = program0Value(i);
        for (ParamIndex i : {kOsEnab, kOsGain, kOsBias, kOsLevel}) lv.controls[i] = 1.0f;
        lv.connectControls();
        std::vector<float> in(512), out[2] = {std::vector<float>(512), std::vector<float>(512)};
        float inMost = 0.0f, outMost = 0.0f;
        // 100 runs of 512 frames are 51200 frames, a little over a second, which gives the meters
        // time to rise. The highest reading of all the runs is what counts.
        for (int r = 0; r < 100; ++r) {
            // n / 100 is 0 for frames 0 to 99, which are positive, and 1 for frames 100 to 199,
            // which are negative: a period of 200 frames, 220.5 Hz at 44100.
            for (size_t n = 0; n < in.size(); ++n) in[n] = (n / 100) % 2 ? -c.amplitude : c.amplitude;  // 220 Hz
            lv.run(in.data(), in.data(), out[0].data(), out[1].data(), 512);
            inMost = std::max(inMost, lv.feedPort(lv2port::kInLevel));
            outMost = std::max(outMost, lv.feedPort(lv2port::kOutLevel));
        }
        EXPECT_LE(inMost, inTop) << c.amplitude;
        EXPECT_LE(outMost, outTop) << c.amplitude;
        // Shows that the signal really drives the second meter hard: its reading must exceed five
        // times the top of the first one's range, or staying inside its own range would prove
        // little.
        EXPECT_GT(outMost, 5.0f * inTop) << c.amplitude << ": the gain the range is declared for";
        if (c.atTheTop) {
            // Exact equality: at twice full scale both readings stop at the declared maximum and
            // do not pass it.
            EXPECT_EQ(inMost, inTop);
            EXPECT_EQ(outMost, outTop);
        }
    }
}
