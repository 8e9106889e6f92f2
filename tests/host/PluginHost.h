#pragma once
// Loads the plug-in module the way a host does: through its exported entry
// point, with a recording audioMaster callback.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/SizeRequests.h"
#include "vst/AEffect.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {

struct AutomateCall {
    VstInt32 index;
    float value;
};

// Host state shared by every instance the tests create; tests run on one thread.
inline VstIntPtr& hostVersion() {
    static VstIntPtr v = 2400;
    return v;
}
inline std::vector<AutomateCall>& automateCalls() {
    static std::vector<AutomateCall> calls;
    return calls;
}
// The values automated for parameter `index`, in the order sent.
inline std::vector<float> automatedValues(VstInt32 index) {
    std::vector<float> v;
    for (const AutomateCall& c : automateCalls())
        if (c.index == index) v.push_back(c.value);
    return v;
}

// An audioMasterIOChanged as the host saw it: from which thread, and the
// initialDelay the record held then.
struct IoChangedCall {
    const AEffect* effect;
    std::thread::id thread;
    VstInt32 initialDelay;
};
// Guarded by ioChangedLock: a faulty plug-in might call from its audio thread.
inline std::vector<IoChangedCall>& ioChangedCalls() {
    static std::vector<IoChangedCall> calls;
    return calls;
}
inline std::mutex& ioChangedLock() {
    static std::mutex m;
    return m;
}
// The calls for `effect` since the last take, cleared.
inline std::vector<IoChangedCall> takeIoChangedCalls(const AEffect* effect) {
    std::lock_guard<std::mutex> hold(ioChangedLock());
    std::vector<IoChangedCall> mine, others;
    for (const IoChangedCall& c : ioChangedCalls()) (c.effect == effect ? mine : others).push_back(c);
    ioChangedCalls() = others;
    return mine;
}

using hostsize::SizeRequest;
using hostsize::sizeAnswer;
using hostsize::sizeRequests;

inline VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                                          float opt) {
    switch (opcode) {
    case audioMasterVersion: return hostVersion();
    case audioMasterAutomate: automateCalls().push_back({index, opt}); return 0;
    case audioMasterIOChanged: {
        std::lock_guard<std::mutex> hold(ioChangedLock());
        ioChangedCalls().push_back({effect, std::this_thread::get_id(), effect ? effect->initialDelay : -1});
        return 1;
    }
    case audioMasterSizeWindow: sizeRequests().push_back({index, value}); return sizeAnswer();
    default: return 0;
    }
}

typedef AEffect* (*EntryProc)(audioMasterCallback);

class PluginModule {
public:
    explicit PluginModule(const char* file) {
#ifdef _WIN32
        handle_ = LoadLibraryA(file);
        if (handle_) {
            entry_ = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(handle_, "VSTPluginMain")));
            mainEntry_ = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(handle_, "main")));
        }
#else
        std::string path = file;
        // dlopen searches the system library path for a name without a slash. The prefix makes
        // "x.so" into "./x.so", which is opened from the working directory.
        if (path.find('/') == std::string::npos) path = "./" + path;
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            entry_ = reinterpret_cast<EntryProc>(dlsym(handle_, "VSTPluginMain"));
            mainEntry_ = reinterpret_cast<EntryProc>(dlsym(handle_, "main"));
        }
#endif
    }
    ~PluginModule() {
#ifdef _WIN32
        if (handle_) FreeLibrary(handle_);
#else
        if (handle_) dlclose(handle_);
#endif
    }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    EntryProc entry() const { return entry_; }
    EntryProc mainEntry() const { return mainEntry_; }
#ifdef _WIN32
    HMODULE handle() const { return handle_; }
#endif

private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    EntryProc entry_ = nullptr;
    EntryProc mainEntry_ = nullptr;
};

// The module stays loaded for the whole test run, as in a host.
inline PluginModule& module() {
    static PluginModule m(DORN_PLUGIN_FILE);
    return m;
}

// One instance, closed through the dispatcher when the test ends.
class Instance {
public:
    Instance() : effect_(module().entry() ? module().entry()(hostCallback) : nullptr) {}
    ~Instance() {
        if (effect_) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* operator->() const { return effect_; }
    AEffect* get() const { return effect_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    std::string text(VstInt32 opcode, VstInt32 index = 0) const {
        char buf[256];
        // The filler makes an unwritten buffer visible: if the plug-in writes nothing, the result
        // is 256 characters of 0x7f instead of an empty string. strnlen keeps the read inside the
        // buffer when no terminator was written.
        std::fill(buf, buf + sizeof buf, '\x7f');
        dispatch(opcode, index, 0, buf);
        return std::string(buf, strnlen(buf, sizeof buf));
    }
    void set(VstInt32 index, float value) const { effect_->setParameter(effect_, index, value); }
    float get(VstInt32 index) const { return effect_->getParameter(effect_, index); }

private:
    AEffect* effect_;
};

}  // namespace testhost
