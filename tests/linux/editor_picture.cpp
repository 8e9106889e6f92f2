// Pictures the native editor as the Windows build's picture program does:
// loads the module through its entry point, sets parameters by name, tells
// it the host's scale when asked, opens the editor in a host window of the
// size it answers, feeds audio blocks for a while and writes what the screen
// shows as a PNG. With --diff it compares two PNGs instead and fails when a
// channel of a pixel differs by more than 1.
//
//   dorn_linux_editor_picture MODULE OUTPUT.png [--signal silence|loud] [--ms N] [--scale F] [name=value ...]
//   dorn_linux_editor_picture --diff A.png B.png
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/Parameters.h"
#include "tests/linux/X11Host.h"

using namespace x11host;

namespace {

constexpr int kBlock = 441;  // 10 ms at the plug-in's own rate

int diff(const char* a, const char* b) {
    const Screenshot x = loadPng(a), y = loadPng(b);
    if (x.pixels.empty() || y.pixels.empty() || x.width != y.width || x.height != y.height) {
        std::fprintf(stderr, "%s and %s are not pictures of one size\n", a, b);
        return 1;
    }
    int worst = 0;
    size_t over = 0;
    int left = x.width, top = x.height, right = -1, bottom = -1;
    for (size_t i = 0; i < x.pixels.size(); ++i) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>((x.pixels[i] >> shift) & 0xFF) -
                                   static_cast<int>((y.pixels[i] >> shift) & 0xFF));
            most = d > most ? d : most;
        }
        worst = most > worst ? most : worst;
        if (most > 1) {
            ++over;
            const int px = static_cast<int>(i % x.width), py = static_cast<int>(i / x.width);
            left = px < left ? px : left;
            right = px > right ? px : right;
            top = py < top ? py : top;
            bottom = py > bottom ? py : bottom;
        }
    }
    if (over) std::printf("differences within x %d..%d, y %d..%d\n", left, right, top, bottom);
    std::printf("largest difference %d per channel, %zu pixels over 1\n", worst, over);
    return worst > 1 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--diff") return diff(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s MODULE OUTPUT.png [--signal silence|loud] [--ms N] [--scale F] [name=value ...]\n"
                     "       %s --diff A.png B.png\n",
                     argv[0], argv[0]);
        return 2;
    }
    testhost::PluginModule module(argv[1]);
    if (!module.loaded() || !module.entry()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    AEffect* fx = module.entry()(testhost::hostCallback);
    if (!fx || !(fx->flags & effFlagsHasEditor)) {
        std::fprintf(stderr, "%s has no editor\n", argv[1]);
        return 1;
    }
    auto dispatch = [fx](VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        return fx->dispatcher(fx, op, index, value, ptr, opt);
    };
    dispatch(effOpen, 0, 0, nullptr, 0);
    // The plug-in's own sample rate, as the Windows picture program leaves it.
    dispatch(effMainsChanged, 0, 1, nullptr, 0);
    int ms = 1500;  // past the readout's start-up chase
    bool loud = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--signal" && i + 1 < argc) {
            loud = std::string(argv[++i]) == "loud";
            continue;
        }
        if (arg == "--ms" && i + 1 < argc) {
            ms = std::atoi(argv[++i]);
            continue;
        }
        if (arg == "--scale" && i + 1 < argc) {
            // The host's scale word, as hosts aware of the screen's scale send it.
            dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, static_cast<float>(std::atof(argv[++i])));
            continue;
        }
        const size_t eq = arg.find('=');
        int found = -1;
        for (int p = 0; eq != std::string::npos && p < fx->numParams; ++p) {
            char name[64] = {};
            dispatch(effGetParamName, p, 0, name, 0);
            // Its port symbol names it too, whatever the host's name becomes.
            const bool symbol = p < kNumParams && arg.compare(0, eq, kParamTable[p].symbol) == 0;
            if (arg.compare(0, eq, name) == 0 || symbol) found = p;
        }
        if (found < 0) {
            std::fprintf(stderr, "unknown parameter setting '%s'\n", arg.c_str());
            return 2;
        }
        fx->setParameter(fx, found, static_cast<float>(std::atof(arg.c_str() + eq + 1)));
    }

    HostDisplay host;
    if (!host.get()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    ERect* rect = nullptr;
    if (dispatch(effEditGetRect, 0, 0, &rect, 0) != 1 || !rect) {
        std::fprintf(stderr, "the editor has no size\n");
        return 1;
    }
    HostWindow parent(host, rect->right - rect->left, rect->bottom - rect->top);
    const VstIntPtr display = reinterpret_cast<VstIntPtr>(host.get());
    if (dispatch(effEditOpen, 0, display, reinterpret_cast<void*>(static_cast<uintptr_t>(parent.id())), 0) != 1) {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    // Blocks in real time (loud: a 110 Hz sine at 0.9), the host's idle
    // every 40 ms, then the last blocks' refresh.
    static float in[2][kBlock], out[2][kBlock];
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    double phase = 0.0;
    for (int t = 0; t < ms + 100; t += 10) {
        for (int i = 0; i < kBlock && loud; ++i) {
            in[0][i] = in[1][i] = static_cast<float>(0.9 * std::sin(phase));
            phase += 2.0 * 3.141592653589793 * 110.0 / 44100.0;
            if (phase > 6.283185307179586) phase -= 6.283185307179586;
        }
        if (t < ms) fx->processReplacing(fx, ins, outs, kBlock);
        if (t % 40 == 0) dispatch(effEditIdle, 0, display, nullptr, 0);
        XEvent e;
        while (XPending(host)) XNextEvent(host, &e);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool saved = savePng(capture(host, parent), argv[2]);
    dispatch(effEditClose, 0, 0, nullptr, 0);
    dispatch(effClose, 0, 0, nullptr, 0);
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
