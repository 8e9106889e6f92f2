// The plug-in's LV2 user interface: the native editor in the host's window,
// reading the plug-in through its ports alone. Parameters come from the
// host's port events and go back through its write function; lamps, levels
// and LEARN come from the output ports; the curves are computed here from
// the parameter values, at the sample rate the host's options give. The
// editor is drawn at the host's scale factor among the options, when it
// gives one, and asks for its size through ui:resize.
//
// Threads: the host's UI thread alone (instantiate, port_event, idle, cleanup).
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "editor/linux/LinuxEditor.h"
#include "lv2/Ports.h"
#include "lv2/ResponseModel.h"
#include "plugin/ProgramBank.h"

namespace {

using namespace lv2port;

// The editor's port over the plug-in's LV2 ports.
class UiPort final : public EditorPort {
public:
    UiPort(LV2UI_Write_Function write, LV2UI_Controller controller, float sampleRate)
        : write(write), controller(controller), model(sampleRate) {
        ProgramBank::instance().loadValues(0, values);
        for (int32_t i = 0; i < kNumParams; ++i) model.setParameter(i, values[i]);
    }

    // A value the host reports for one of the plug-in's ports.
    void portEvent(uint32_t port, float v) {
        if (port >= kFirstParameter && port < kFirstParameter + kNumParams) {
            const auto i = static_cast<int32_t>(port - kFirstParameter);
            values[i] = v;
            model.setParameter(i, v);
        } else if (port >= kFirstLamp && port < kFirstLamp + kLampCount) {
            lamps[port - kFirstLamp] = v;
        } else if (port == kInLevel) {
            level.in = v;
            levelsChanged = true;
        } else if (port == kOutLevel) {
            level.out = v;
            levelsChanged = true;
        } else if (port == kLearning) {
            const bool on = v >= 0.5f;
            if (on && learnAsked) {
                // The plug-in took the trigger: let go of it for the next press.
                learnAsked = false;
                send(kLearn, 0.0f);
            }
            learningReported = on;
        } else if (port == kLearntThreshold) {
            learnt = v;
        }
    }

    float parameter(ParamIndex index) override { return values[index]; }
    void setParameterAutomated(ParamIndex index, float value) override {
        values[index] = value;
        model.setParameter(index, value);
        send(kFirstParameter + static_cast<uint32_t>(index), value);
    }
    void parameterDisplay(ParamIndex index, char text[8]) override { formatParamDisplay(index, values[index], text); }

    void readClipPeaks(double out[kClipLamps]) override {
        // The peak whose brightness the port shows: the middle of its step.
        for (int32_t j = 0; j < kClipLamps; ++j) {
            const double b = lamps[j];
            out[j] = b > 0.0 ? (b + 0.5) / (255.0 * kIndicatorScales[j]) : 0.0;
        }
    }
    // The ring holds the levels of the last refreshes: one entry per
    // refresh that brought new levels, the whole ring shown each time.
    bool readLevelRing(LevelPair out[kLevelRingSize]) override {
        if (!levelsChanged) return false;
        levelsChanged = false;
        ring[next] = level;
        next = (next + 1) % kLevelRingSize;
        for (int32_t k = 0; k < kLevelRingSize; ++k) out[k] = ring[(next + k) % kLevelRingSize];
        return true;
    }
    bool readResponses(ResponseReader& reader, bool always) override { return model.readResponses(reader, always); }

    void startLearning() override {
        learnAsked = true;
        send(kLearn, 1.0f);
    }
    bool learning() override { return learnAsked || learningReported; }
    // The threshold whose readout the port carries.
    double learnThreshold() override { return parameterUnits(kLearnThresholdParameter, learnt); }

private:
    void send(uint32_t port, float value) {
        if (write) write(controller, port, sizeof value, 0, &value);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    ResponseModel model;
    float values[kNumParams];
    float lamps[kLampCount] = {};
    LevelPair level = {};
    LevelPair ring[kLevelRingSize] = {};
    int32_t next = 0;
    bool levelsChanged = false;
    bool learnAsked = false;        // the trigger is set, the plug-in has not answered yet
    bool learningReported = false;  // the plug-in's learning port
    float learnt = 0.0f;
};

// The editor's requests for a size, as ui:resize.
class UiResize final : public EditorHost {
public:
    explicit UiResize(const LV2UI_Resize& resize) : resize(resize) {}
    bool requestSize(EditorSize size) override { return resize.ui_resize(resize.handle, size.width, size.height) == 0; }

private:
    LV2UI_Resize resize;
};

struct Ui {
    UiPort port;
    LinuxEditor editor{port};
    std::optional<UiResize> resize;

    Ui(LV2UI_Write_Function write, LV2UI_Controller controller, float sampleRate)
        : port(write, controller, sampleRate) {}
};

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

// The number the host's options give for `key` (a float or a double), or
// nothing when they give none.
std::optional<double> hostOption(const LV2_Feature* const* features, const char* key) {
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    const auto* option = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (!map || !option) return std::nullopt;
    const LV2_URID wanted = map->map(map->handle, key);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    const LV2_URID doubleType = map->map(map->handle, LV2_ATOM__Double);
    for (; option->key || option->value; ++option) {
        if (option->context != LV2_OPTIONS_INSTANCE || option->key != wanted || !option->value) continue;
        if (option->type == floatType && option->size == sizeof(float)) return *static_cast<const float*>(option->value);
        if (option->type == doubleType && option->size == sizeof(double))
            return *static_cast<const double*>(option->value);
    }
    return std::nullopt;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!pluginUri || std::strcmp(pluginUri, kPluginUri) != 0 || !widget) return nullptr;
    void* parent = const_cast<void*>(feature(features, LV2_UI__parent));
    if (!parent) return nullptr;
    std::unique_ptr<Ui> ui;
    try {
        ui = std::make_unique<Ui>(write, controller,
                                  static_cast<float>(hostOption(features, LV2_PARAMETERS__sampleRate).value_or(0.0)));
    } catch (...) {
        return nullptr;
    }
    if (const std::optional<double> scale = hostOption(features, LV2_UI__scaleFactor)) ui->editor.setHostScale(*scale);
    // The host was told no size yet: the editor asks for its own at the open.
    if (const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize))) {
        ui->resize.emplace(*resize);
        ui->editor.setHost(&*ui->resize);
    }
    // The host made the parent before it asks for the UI, and takes the
    // widget as a window that exists: one the server does not know (yet) is
    // waited for here, within the window's bound, and one that does not come
    // or is no window to draw in fails the UI.
    if (!ui->editor.open(parent, nullptr) || !ui->editor.awaitWindow()) return nullptr;
    // The first idle paints the face.
    ui->editor.idle();
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->editor.window()));
    return ui.release();
}

void cleanup(LV2UI_Handle handle) {
    Ui* ui = static_cast<Ui*>(handle);
    ui->editor.close();
    delete ui;
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || !buffer) return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    static_cast<Ui*>(handle)->port.portEvent(port, v);
}

int idle(LV2UI_Handle handle) {
    Ui& ui = *static_cast<Ui*>(handle);
    ui.editor.idle();
    return ui.editor.windowLost() ? 1 : 0;
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri) {
    return uri && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
