// The library's one entry point, exported as VSTPluginMain and as main.
#include <new>

#include "vst/EditorFactory.h"
#include "vst/VstEffect.h"

#if defined(_WIN32)
#include <windows.h>
#endif

extern "C" {

#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        VstEffect* effect = new VstEffect(audioMaster, makeEditor);
        return effect->getAeffect();
    } catch (...) {
        // No exception may cross into the host.
        return nullptr;
    }
}

#if !defined(_WIN32)
// The older name, for hosts that look only for it (the Windows DLL aliases it in its .def file).
__attribute__((visibility("default"))) AEffect* main_plugin(audioMasterCallback audioMaster) __asm__("main");
AEffect* main_plugin(audioMasterCallback audioMaster) { return VSTPluginMain(audioMaster); }
#endif

#if defined(_WIN32)
// The module handle of the editor's window classes and pictures, recorded on
// every notification.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    recordEditorModule(instance);
    return TRUE;
}
#endif
}
