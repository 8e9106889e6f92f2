// Pictures the plug-in's editor: loads the module through its entry point,
// sets parameters by name (or all of them to a factory sound), tells it the
// host's scale when asked, opens the editor in a host window of the size it
// answers, feeds audio blocks for a while and writes what the screen shows
// as a PNG.
//
//   dorn_editor_picture MODULE OUTPUT.png [--signal silence|hiss|loud] [--ms N] [--scale F] [--preset NAME]
//                       [name=value ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contract/Parameters.h"
#include "editor/graphics/DisplayMath.h"
#include "editor/graphics/EditorLayout.h"
#include "plugin/FactorySounds.h"
#include "tests/host/EditorHost.h"

using namespace edhost;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s MODULE OUTPUT.png [--signal silence|hiss|loud] [--ms N] [--scale F] [--preset NAME] "
                     "[name=value ...]\n",
                     argv[0]);
        return 2;
    }
    ComScope com;
    Module module(argv[1]);
    if (!module.loaded()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    Plugin plugin(module);
    if (!plugin || !plugin.hasEditor()) {
        std::fprintf(stderr, "%s has no editor\n", argv[1]);
        return 1;
    }
    Signal signal = Signal::loud;
    int ms = 1500;  // of audio and refreshes
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--signal" && i + 1 < argc) {
            const std::string s = argv[++i];
            signal = s == "silence" ? Signal::silence : s == "hiss" ? Signal::hiss : Signal::loud;
            continue;
        }
        if (arg == "--ms" && i + 1 < argc) {
            ms = std::atoi(argv[++i]);
            continue;
        }
        if (arg == "--scale" && i + 1 < argc) {
            // The host's scale word, as hosts aware of the screen's scale send it.
            plugin.dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr,
                            static_cast<float>(std::atof(argv[++i])));
            continue;
        }
        if (arg == "--preset" && i + 1 < argc) {
            const FactorySound* sound = findFactorySound(argv[++i]);
            if (!sound) {
                std::fprintf(stderr, "unknown preset '%s'\n", argv[i]);
                return 2;
            }
            for (int32_t p = 0; p < kNumParams; ++p) plugin.set(p, sound->values[p]);
            continue;
        }
        const size_t eq = arg.find('=');
        int found = -1;
        for (int p = 0; eq != std::string::npos && p < plugin.get()->numParams; ++p) {
            char name[64] = {};
            plugin.dispatch(effGetParamName, p, 0, name);
            // Its port symbol names it too, whatever the host's name becomes.
            const bool symbol = p < kNumParams && arg.compare(0, eq, kParamTable[p].symbol) == 0;
            if (arg.compare(0, eq, name) == 0 || symbol) found = p;
        }
        if (found < 0) {
            std::fprintf(stderr, "unknown parameter setting '%s'\n", arg.c_str());
            return 2;
        }
        plugin.set(found, static_cast<float>(std::atof(arg.c_str() + eq + 1)));
    }

    const SIZE size = plugin.editorSize();
    HostWindow host(0, 0, size.cx, size.cy);
    if (!plugin.openEditor(host.get())) {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    // The readout's start-up chase is given its refreshes at once: a loaded
    // machine may deliver the editor's timer too late for it to end in time.
    for (int32_t i = 0; i < kChaseTicks; ++i) SendMessageA(host.editor(), WM_TIMER, kEditorTimerId, 0);
    {
        AudioThread audio(plugin.get(), signal);
        pumpFor(ms);
    }
    pumpFor(100);  // the last blocks' refresh
    const bool saved = savePng(capture(host.get()), argv[2]);
    plugin.closeEditor();
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
