// ferrotone-dorn: renders audio files through the plug-in and shows what
// the plug-in reports about itself.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "contract/ProductRecord.h"
#include "plugin/FactorySounds.h"
#include "tools/host/AudioIo.h"
#include "tools/host/Options.h"
#include "tools/host/PendingFile.h"
#include "tools/host/Platform.h"
#include "tools/host/Plugin.h"
#include "tools/host/Render.h"

namespace host {
namespace {

// Written from a signal handler or a Windows interrupt and read by the render loop through
// `RenderOptions::stop`. `volatile std::sig_atomic_t` is the type the language lets a handler
// write while other code reads it.
volatile std::sig_atomic_t stopRequested = 0;

// The rates the plug-in processes at; outside them it would keep its last rate.
constexpr int kMinSampleRate = 10000;
// Both bounds are accepted: 8000 is refused, while 10000, 44100 and 200000 render.
constexpr int kMaxSampleRate = 200000;

// Returning 1 lets a caller report and leave in one statement. Exit code 2 is kept for options
// that do not parse.
int fail(const std::string& message) {
    std::fprintf(stderr, "ferrotone-dorn: %s\n", message.c_str());
    return 1;
}

// --plugin, else the module beside this program (a build tree), else, for
// an installed program, the one the same install put in its VST folder.
std::string pluginPathFor(const Options& o) {
    if (!o.pluginPath.empty()) return o.pluginPath;
    const std::string dir = executableDirectory();
    // An unknown program directory leaves the bare file name, without a leading "/" that would
    // point at the root.
    const std::string beside = dir.empty() ? std::string(kPluginFileName) : dir + "/" + kPluginFileName;
#ifdef DORN_INSTALLED_PLUGIN_DIR
    const std::string installedDir = DORN_INSTALLED_PLUGIN_DIR;
    // A relative install directory counts from the program's own directory, not the working
    // directory: "/usr/bin" and "../lib/vst" give "/usr/bin/../lib/vst/" plus the file name.
    const std::string installed =
        (installedDir[0] == '/' || dir.empty() ? installedDir : dir + "/" + installedDir) + "/" + kPluginFileName;
    // The module beside the program wins whenever it exists. If neither is found, that path is
    // still returned and `Plugin::load` reports the failure.
    if (!fileExists(beside) && fileExists(installed)) return installed;
#endif
    return beside;
}

std::string unknownPreset(const std::string& name) {
    std::string names;
    // The separator goes in front of each name but the first, so the list has no trailing comma.
    for (const FactorySound& sound : kFactorySounds) names += (names.empty() ? "" : ", ") + std::string(sound.name);
    return "unknown preset '" + name + "'; valid names: " + names;
}

// A factory sound's values, for this plug-in only: another one would read
// them as settings of other parameters.
bool applyPreset(Plugin& plugin, const std::string& name, std::string& error) {
    const FactorySound* sound = findFactorySound(name);
    if (!sound) {
        error = unknownPreset(name);
        return false;
    }
    // The parameter count must match as well as the ID, because the values are assigned purely by
    // index. Both tests come before the first `setParameter`, so a refused preset changes nothing.
    if (static_cast<uint32_t>(plugin.effect().uniqueID) != kProduct.uniqueIdCode() ||
        plugin.numParams() != kNumParams) {
        error = "--preset needs the " + std::string(kProduct.effect) + " plug-in; this one is " +
                fourCharText(plugin.effect().uniqueID) + " with " + std::to_string(plugin.numParams()) +
                " parameters";
        return false;
    }
    for (int32_t i = 0; i < kNumParams; ++i) plugin.setParameter(i, sound->values[i]);
    return true;
}

// Program first, then the preset, then parameters, so a parameter overrides
// both.
bool applySettings(Plugin& plugin, const Options& o, std::string& error) {
    // A negative program means none was asked for, and the plug-in keeps its current one. The
    // upper bound is tested here because a plug-in may ignore a bad number without saying so. With
    // 8 programs, 7 is the last one accepted.
    if (o.program >= 0) {
        if (o.program >= plugin.numPrograms()) {
            error = "program " + std::to_string(o.program) + " is out of range (the plug-in has " +
                    std::to_string(plugin.numPrograms()) + ")";
            return false;
        }
        plugin.dispatch(effSetProgram, 0, o.program);
    }
    if (o.preset && !applyPreset(plugin, *o.preset, error)) return false;
    const std::vector<std::string> names = plugin.paramNames();
    // Assignments run in the order given, so the last one for a parameter wins. A key that cannot
    // be resolved stops the loop with earlier assignments already made; both callers then give up
    // the run.
    for (const ParamAssignment& p : o.params) {
        int index = 0;
        if (!resolveParam(p.key, names, index, error)) return false;
        plugin.setParameter(index, p.value);
    }
    return true;
}

std::string flagNames(const Plugin& p) {
    struct Named {
        VstInt32 flag;
        const char* name;
    };
    // The table's order is the order printed. A flag without an entry here is not shown, even when
    // set.
    static const Named kFlags[] = {
        {effFlagsHasEditor, "editor"},           {effFlagsCanReplacing, "replacing"},
        {effFlagsCanDoubleReplacing, "double"},  {effFlagsProgramChunks, "chunks"},
        {effFlagsIsSynth, "synth"},              {effFlagsNoSoundInStop, "no-sound-in-stop"},
    };
    std::string s;
    for (const Named& f : kFlags)
        if (p.hasFlag(f.flag)) s += (s.empty() ? "" : " ") + std::string(f.name);
    return s.empty() ? "none" : s;
}

// Runs after `applySettings`, so the parameter values shown include the program, preset and
// assignments from the command line.
void printList(Plugin& p) {
    AEffect& fx = p.effect();
    // Needs 11 bytes: "0x", eight hex digits and the terminator.
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(fx.uniqueID));
    std::printf("Effect:      %s\n", p.text(effGetEffectName).c_str());
    std::printf("Vendor:      %s\n", p.text(effGetVendorString).c_str());
    std::printf("Product:     %s\n", p.text(effGetProductString).c_str());
    std::printf("Version:     %ld (vendor), %d (effect)\n", static_cast<long>(p.dispatch(effGetVendorVersion)),
                fx.version);
    std::printf("Unique ID:   %s (%s)\n", fourCharText(fx.uniqueID).c_str(), id);
    std::printf("Channels:    %d in, %d out\n", fx.numInputs, fx.numOutputs);
    std::printf("Flags:       %s\n", flagNames(p).c_str());
    std::printf("Latency:     %d samples\n", fx.initialDelay);

    std::printf("\nParameters (%d):\n", p.numParams());
    for (int i = 0; i < p.numParams(); ++i)
        std::printf("  %3d  %-10s %s\n", i, p.paramName(i).c_str(), p.paramDisplay(i).c_str());

    const std::vector<std::string> programs = p.programNames();
    std::printf("\nPrograms (%d):\n", p.numPrograms());
    // Bounded by the names actually returned. A program without a name prints as "-", so its
    // number still stands on a line of its own.
    for (size_t i = 0; i < programs.size(); ++i)
        std::printf("  %3zu  %s\n", i, programs[i].empty() ? "-" : programs[i].c_str());
}

int runListPresets() {
    for (const FactorySound& sound : kFactorySounds) std::printf("%-24s  %s\n", sound.name, sound.description);
    // Standard output is buffered, so a full disk or closed pipe may only show up at the flush.
    // Its result decides the exit code.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Needs no sample rate, block size or resume, since no audio is processed.
int runList(const Options& o) {
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::load(pluginPathFor(o), error);
    if (!plugin) return fail(error);
    if (!applySettings(*plugin, o, error)) return fail(error);
    printList(*plugin);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// What the render needs from the plug-in before any output is created.
bool checkCapabilities(const Plugin& p, const Options& o, std::string& error) {
    if (p.numInputs() < 1 || p.numOutputs() < 1) {
        error = "the plug-in has no audio inputs or outputs to render through";
        return false;
    }
    // Only the precision asked for is tested; the render does not switch to the other one.
    const VstInt32 needed = o.doublePrecision ? effFlagsCanDoubleReplacing : effFlagsCanReplacing;
    if (!p.hasFlag(needed)) {
        error = o.doublePrecision ? "the plug-in does not process in double precision (drop --double)"
                                  : "the plug-in does not process in single precision (try --double)";
        return false;
    }
    return true;
}

// Everything that can be refused from the input, the plug-in and the options is checked before the
// output is reserved, so those failures leave an existing output file untouched.
int runRender(const Options& o) {
    std::string error;
    std::unique_ptr<AudioReader> in = openAudioReader(o.input, error);
    if (!in) return fail("cannot read '" + o.input + "': " + error);
    std::unique_ptr<Plugin> plugin = Plugin::load(pluginPathFor(o), error);
    if (!plugin) return fail(error);
    if (!checkCapabilities(*plugin, o, error)) return fail(error);

    const AudioInfo& inInfo = in->info();
    if (inInfo.sampleRate < kMinSampleRate || inInfo.sampleRate > kMaxSampleRate)
        return fail("cannot render '" + o.input + "': its sample rate of " + std::to_string(inInfo.sampleRate) +
                    " Hz is outside the supported range of " + std::to_string(kMinSampleRate) + " to " +
                    std::to_string(kMaxSampleRate) + " Hz");
    // Rate and block size are set while the plug-in is still suspended, as VST 2 expects, and
    // before the settings are applied. The rate travels as a float, which holds whole numbers up
    // to 16777216 exactly, so no accepted rate is rounded.
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(inInfo.sampleRate));
    plugin->dispatch(effSetBlockSize, 0, o.blockSize);
    if (!applySettings(*plugin, o, error)) return fail(error);

    // All but the channel count follows the input: a mono file through a plug-in with two outputs
    // gives a stereo file at the same rate.
    AudioInfo outInfo = inInfo;
    outInfo.channels = plugin->numOutputs();
    // Before the temporary file exists, so a signal can never leave it behind.
    installSignalCleanup(&stopRequested);
    // Declared before `out`, so on an early return the writer is destroyed first and `pending`
    // removes the temporary file after it.
    PendingFile pending;
    if (!pending.reserve(o.output, error)) return fail(error);
    // Data goes to `writePath()`, which may be a temporary name; `o.output` is passed along as the
    // name the user chose.
    std::unique_ptr<AudioWriter> out = createAudioWriter(pending.writePath(), o.output, outInfo, o.floatOutput, error);
    if (!out) return fail("cannot write '" + o.output + "': " + error);

    RenderOptions ro;
    ro.blockSize = o.blockSize;
    ro.doublePrecision = o.doublePrecision;
    // Progress is left out when standard error is redirected, so a log holds only messages.
    ro.showProgress = !o.quiet && stderrIsTerminal();
    ro.stop = &stopRequested;

    plugin->dispatch(effMainsChanged, 0, 1);
    const bool rendered = render(*plugin, *in, *out, ro, error);
    // Suspends before the result is looked at, so a failed render passes through here as well.
    plugin->dispatch(effMainsChanged, 0, 0);
    if (!rendered) return fail(error);  // `pending` removes the partial file

    in.reset();  // the output may replace the input
    // Closed explicitly because a destructor could not report a failed last write or header
    // correction. This must succeed before `commit`, or an incomplete file would replace the old
    // output.
    if (!out->close()) return fail("cannot write '" + o.output + "': " + lastSystemError());
    // The writer must be gone before the commit, as Windows does not normally rename a file that
    // is still open.
    out.reset();
    if (!pending.commit(error)) return fail(error);
    return 0;
}

// Help comes first, then the preset list, then the plug-in listing, and a render is what remains.
// Exit codes are 0 for success, 1 for a failed run and 2 for bad options.
int run(const std::vector<std::string>& args) {
    Options o;
    std::string error;
    if (!parseOptions(args, o, error)) {
        std::fprintf(stderr, "ferrotone-dorn: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (o.listPresets) return runListPresets();
    // Before any file is opened, as for a bad option.
    if (o.preset && !findFactorySound(*o.preset)) return fail(unknownPreset(*o.preset));
    return o.list ? runList(o) : runRender(o);
}

}  // namespace

// Nothing thrown leaves the program: the stack unwinds (so a temporary file
// is removed) and one line says what went wrong.
int runGuarded(const std::vector<std::string>& args) {
    // `std::bad_alloc` derives from `std::exception`, so its handler has to stand first to be
    // reached.
    try {
        return run(args);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(std::string("unexpected error: ") + e.what());
    } catch (...) {
        return fail("unexpected error");
    }
}

}  // namespace host

#if defined(_WIN32)
// Windows passes arguments as UTF-16; converting them here keeps file names intact that the ANSI
// code page cannot express. The program name in `argv[0]` is skipped.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(host::utf8FromWide(argv[i]));
    return host::runGuarded(args);
}
#else
int main(int argc, char** argv) { return host::runGuarded(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
