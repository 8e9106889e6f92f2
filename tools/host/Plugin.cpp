/*
 * Loads a plug-in library, calls its entry function, checks the effect record that comes back and
 * then sends requests through that record's dispatcher. load() sends effOpen as its last step, so
 * a Plugin given to a caller has a checked record and an opened instance. The destructor body
 * sends effClose, and only after it does the library member go away. The text and name helpers all
 * end in dispatch().
 */
#include "tools/host/Plugin.h"

#include <cstring>

namespace host {

namespace {

// The host's side of the conversation: a VST 2.4 host that accepts
// automation and knows nothing else.
VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // A plug-in may call this from inside its entry function, before load() has a record to store,
    // so answers depend on the opcode alone.
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterAutomate: return 0;
        default: return 0;
    }
}

typedef AEffect* (VSTCALLBACK* EntryPoint)(audioMasterCallback);

// Dispatcher text buffers are larger than the interface limits: plug-ins overrun them.
constexpr size_t kTextBuffer = 256;

}  // namespace

// On each early return p is destroyed with fx null, so the library is released without an
// effClose.
std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error) {
    if (!fileExists(path)) {
        error = "cannot open plug-in '" + path + "': no such file";
        return nullptr;
    }
    std::unique_ptr<Plugin> p(new Plugin());
    std::string why;
    if (!p->library.open(path, why)) {
        error = "cannot load plug-in '" + path + "': " + why;
        return nullptr;
    }
    void* entry = p->library.symbol("VSTPluginMain");
    // Older VST 2 plug-ins export their entry as main, so that name is tried second.
    if (!entry) entry = p->library.symbol("main");
    if (!entry) {
        error = "'" + path + "' is not a plug-in: it exports neither VSTPluginMain nor main";
        return nullptr;
    }
    p->fx = reinterpret_cast<EntryPoint>(entry)(hostCallback);
    if (!p->fx) {
        error = "plug-in '" + path + "' declined to create an instance";
        return nullptr;
    }
    if (p->fx->magic != kEffectMagic) {
        p->fx = nullptr;  // not ours to close
        error = "'" + path + "' is not a plug-in: its entry point answered no effect record";
        return nullptr;
    }
    p->dispatch(effOpen);
    return p;
}

Plugin::~Plugin() {
    // The instance must be closed while its library is still mapped.
    if (fx) dispatch(effClose);
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return fx->dispatcher(fx, opcode, index, value, ptr, opt);
}

std::string Plugin::text(VstInt32 opcode, VstInt32 index) {
    char buf[kTextBuffer];
    std::memset(buf, 0, sizeof buf);
    dispatch(opcode, index, 0, buf);
    // The zeroed buffer makes an unanswered request an empty string, and this byte ends a text
    // that filled the buffer.
    buf[sizeof buf - 1] = '\0';
    std::string s(buf);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

std::string Plugin::paramDisplay(int i) {
    std::string shown = text(effGetParamDisplay, i);
    std::string label = text(effGetParamLabel, i);
    return label.empty() ? shown : shown + " " + label;
}

std::vector<std::string> Plugin::paramNames() {
    std::vector<std::string> names;
    for (int i = 0; i < numParams(); ++i) names.push_back(paramName(i));
    return names;
}

std::vector<std::string> Plugin::programNames() {
    std::vector<std::string> names;
    bool indexed = true;
    for (int p = 0; p < numPrograms() && indexed; ++p) {
        char buf[kTextBuffer];
        std::memset(buf, 0, sizeof buf);
        // A zero answer for one index throws away the names gathered so far, so the list comes
        // wholly from one method.
        indexed = dispatch(effGetProgramNameIndexed, p, 0, buf) != 0;
        buf[sizeof buf - 1] = '\0';
        names.push_back(buf);
    }
    if (indexed) return names;

    names.clear();
    // Read before the loop, because effSetProgram changes the state of the plug-in.
    const VstIntPtr current = dispatch(effGetProgram);
    for (int p = 0; p < numPrograms(); ++p) {
        dispatch(effSetProgram, 0, p);
        names.push_back(text(effGetProgramName));
    }
    dispatch(effSetProgram, 0, current);
    return names;
}

std::string fourCharText(VstInt32 id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // 0x516E5434 gives 0x51, 0x6E, 0x54, 0x34, which reads "QnT4". Bytes from 0x80 up become
        // '?' whether char is signed or not.
        char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

}  // namespace host
