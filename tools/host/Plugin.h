#pragma once
// One plug-in instance loaded from a file through its exported entry point,
// driven from the calling thread only (dispatcher and audio calls alike).
#include <memory>
#include <string>
#include <vector>

#include "tools/host/Platform.h"
#include "vst/AEffect.h"

namespace host {

class Plugin {
public:
    // Null with `error` set when the file is missing, is no plug-in or
    // declines to create an instance.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect& effect() { return *fx; }
    int numParams() const { return fx->numParams; }
    int numPrograms() const { return fx->numPrograms; }
    int numInputs() const { return fx->numInputs; }
    int numOutputs() const { return fx->numOutputs; }
    bool hasFlag(VstInt32 flag) const { return (fx->flags & flag) != 0; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    // A text answer of the dispatcher; `opcode` writes into the buffer.
    std::string text(VstInt32 opcode, VstInt32 index = 0);

    std::string paramName(int i) { return text(effGetParamName, i); }
    std::string paramDisplay(int i);
    std::vector<std::string> paramNames();
    // Program names; when the plug-in cannot name a program by index, each
    // is visited in turn and the current program restored.
    std::vector<std::string> programNames();

    void setParameter(int i, float v) { fx->setParameter(fx, i, v); }
    float getParameter(int i) { return fx->getParameter(fx, i); }

private:
    Plugin() = default;

    SharedLibrary library;
    AEffect* fx = nullptr;
};

// Unique ID as four characters ('Q' of "QnT4" in the top byte), '?' for unprintables.
std::string fourCharText(VstInt32 id);

}  // namespace host
