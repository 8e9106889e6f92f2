// ferrotone-dorn-live: the preamp as a JACK client with its editor in a
// window of its own, its settings kept between runs.
//
// One main thread runs the editor's idle, watches the settings and reacts to
// signals and to what the JACK server says, all woken by a self-pipe or by a
// short timeout; JACK's audio thread runs only the effect.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/linux/LinuxEditor.h"
#include "live/JackShell.h"
#include "live/LiveOptions.h"
#include "live/Settings.h"
#include "plugin/FactorySounds.h"

namespace live {
namespace {

using Clock = std::chrono::steady_clock;

// The main loop's pace: the editor's idle at about 50 Hz.
constexpr std::chrono::milliseconds kIdlePeriod{20};
// Settings are saved once they have stayed unchanged this long.
constexpr std::chrono::seconds kSaveDelay{2};
// How long the first period is waited for before the editor and the
// settings watch touch the parameters: the first block then takes its values
// whole. A server that runs no period before the ports are connected (as
// PipeWire may) is not waited for longer.
constexpr std::chrono::milliseconds kFirstPeriodWait{500};

constexpr const char* kProgram = "ferrotone-dorn-live";
constexpr const char* kWindowTitle = "Ferrotone Dorn";

volatile std::sig_atomic_t stopSignal = 0;
int wakeWrite = -1;

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str()); }

int fail(const std::string& line) {
    say(line);
    return 1;
}

void onSignal(int signal) {
    stopSignal = signal;
    const char byte = 0;
    const ssize_t written = write(wakeWrite, &byte, 1);
    (void)written;
}

bool installSignals(int wakeFd, std::string& error) {
    wakeWrite = wakeFd;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        if (sigaction(s, &action, nullptr) != 0) {
            error = "cannot handle signals";
            return false;
        }
    return true;
}

void quiet(const char*) {}

std::string unknownPreset(const std::string& name) {
    std::string names;
    for (const FactorySound& sound : kFactorySounds) names += (names.empty() ? "" : ", ") + std::string(sound.name);
    return "unknown preset '" + name + "'; valid names: " + names;
}

Values currentValues(PreampEffect& fx) {
    Values now;
    // One lock for all of them; nothing is marked.
    fx.parameters().exchange([&](float* values) {
        for (int32_t i = 0; i < kNumParams; ++i) now.v[i] = values[i];
        return false;
    });
    return now;
}

void applyValues(PreampEffect& fx, const Values& values) {
    for (int32_t i = 0; i < kNumParams; ++i) fx.parameters().set(i, values.v[i]);
}

// What is on the disk and when the values next go there.
class SettingsKeeper {
public:
    SettingsKeeper(std::string path, const Loaded& loaded, const Values& start)
        : path_(std::move(path)), onDisk_(loaded.values), seen_(start), failedAt_(loaded.values),
          changedAt_(Clock::now()), damaged_(loaded.state == Loaded::State::damaged), missing_(loaded.state == Loaded::State::missing) {}

    // Main loop: notes a change, and saves once the values have rested.
    void watch(const Values& now, Clock::time_point t) {
        if (now != seen_) {
            seen_ = now;
            changedAt_ = t;
        }
        if (seen_ != onDisk_ && seen_ != failedAt_ && t - changedAt_ >= kSaveDelay) save(seen_);
    }
    // At exit: whatever is not on the disk yet. Answers "saved", "unchanged"
    // or empty when it failed (the error already said).
    std::string finish(const Values& now) {
        if (path_.empty()) return "no settings file";
        if (now == onDisk_ && !missing_) return "settings unchanged in " + path_;
        return save(now) ? "settings saved to " + path_ : std::string();
    }

private:
    bool save(const Values& values) {
        std::string error;
        if (path_.empty()) return false;
        if (damaged_ && !setAsideDamaged(path_, error)) {
            failedAt_ = values;
            say(error);
            return false;
        }
        damaged_ = false;
        if (!saveSettings(path_, values, error)) {
            failedAt_ = values;  // said once; tried again after the next change
            say(error);
            return false;
        }
        onDisk_ = values;
        missing_ = false;
        return true;
    }

    std::string path_;
    Values onDisk_;    // what the file holds, or counts as holding (the defaults for a damaged file)
    Values seen_;      // the values at the last look
    Values failedAt_;  // the values a save last failed for
    Clock::time_point changedAt_;
    bool damaged_;  // the file is there but unusable: set aside before the first save
    bool missing_;  // no file yet: one is written at exit
};

std::string xrunText(uint64_t n) { return std::to_string(n) + (n == 1 ? " xrun" : " xruns"); }

int run(const std::vector<std::string>& args) {
    LiveOptions o;
    std::string error;
    if (!parseLiveOptions(args, o, error)) {
        std::fprintf(stderr, "%s: %s (see --help)\n", kProgram, error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(liveUsageText(), stdout);
        return 0;
    }
    if (o.preset && !findFactorySound(*o.preset)) return fail(unknownPreset(*o.preset));

    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return fail("cannot make the wake-up pipe");
    if (!installSignals(wake[1], error)) return fail(error);
    if (!o.verbose) {
        // The library's own lines (several for a missing server) would bury ours.
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
    }

    JackShell shell(wake[1]);
    if (!shell.open(o.clientName, o.stereoIn, error)) return fail(error);
    PreampEffect& fx = shell.effect();

    // Restored settings, then the preset, then each parameter.
    const std::string path = settingsPath();
    const Values defaults = currentValues(fx);
    Loaded loaded;
    loaded.values = defaults;
    if (path.empty())
        say("no home folder: the settings are not kept");
    else
        loaded = loadSettings(path, defaults);
    if (!loaded.message.empty()) say(loaded.message);
    applyValues(fx, loaded.values);
    if (o.preset) {
        const FactorySound* sound = findFactorySound(*o.preset);
        for (int32_t i = 0; i < kNumParams; ++i) fx.parameters().set(i, sound->values[i]);
    }
    for (const host::ParamAssignment& p : o.params) {
        int index = 0;
        resolveLiveParam(p.key, index, error);
        fx.parameters().set(index, p.value);
    }
    SettingsKeeper keeper(path, loaded, currentValues(fx));

    std::unique_ptr<LinuxEditor> editor;
    if (o.gui) {
        editor = std::make_unique<LinuxEditor>(fx.editorPort());
        if (!editor->openTopLevel(kWindowTitle, kProgram)) {
            const char* display = std::getenv("DISPLAY");
            return fail("cannot open the window on the X display '" + std::string(display ? display : "") +
                        "' (--no-gui plays without it)");
        }
    }
    if (!shell.activate(error)) return fail(error);
    const Clock::time_point activated = Clock::now();
    bool started = false;  // the first period was processed, or waited for long enough

    if (o.connect) {
        std::vector<std::string> problems;
        shell.connect(o.inputs, o.outputs, problems);
        for (const std::string& p : problems) say(p);
    }
    say("playing as JACK client '" + shell.clientName() + "' at " + std::to_string(shell.sampleRate()) + " Hz, " +
        std::to_string(shell.bufferSize()) + " frames a period");

    std::string why;
    int status = 0;
    while (why.empty()) {
        pollfd wait{wake[0], POLLIN, 0};
        poll(&wait, 1, static_cast<int>(kIdlePeriod.count()));
        char drained[64];
        while (read(wake[0], drained, sizeof drained) > 0) {
        }
        const Clock::time_point now = Clock::now();
        if (stopSignal) {
            why = stopSignal == SIGINT ? "interrupted" : stopSignal == SIGTERM ? "terminated" : "hung up";
            break;
        }
        if (shell.serverGone()) {
            const std::string reason = shell.goneReason();
            why = "the JACK server went away" + (reason.empty() ? std::string() : " (" + reason + ")");
            status = 1;
            break;
        }
        if (shell.rateRefused()) {
            why = "the JACK server changed to " + std::to_string(shell.refusedSampleRate()) +
                  " Hz, a rate the preamp does not play at";
            status = 1;
            break;
        }
        if (!started) {
            started = shell.processedOnce() || now - activated >= kFirstPeriodWait;
            if (!started) continue;
        }
        if (editor) {
            editor->idle();
            if (editor->closeRequested()) {
                why = "the window was closed";
                break;
            }
            if (editor->windowLost()) {
                why = "the window's X display went away";
                status = 1;
                break;
            }
        }
        keeper.watch(currentValues(fx), now);
    }

    if (editor) {
        editor->close();
        editor->effectClosing();
    }
    const uint64_t xruns = shell.xruns();
    const bool serverGone = shell.serverGone();
    // With the server gone, JACK's library can deadlock in its own close
    // (its threads wait on each other); the client is left to the exit.
    if (!serverGone) shell.close();
    const std::string kept = keeper.finish(currentValues(fx));
    if (kept.empty()) status = 1;
    say(why + (kept.empty() ? std::string() : "; " + kept) + "; " + xrunText(xruns));
    if (serverGone) {
        std::fflush(stderr);
        std::fflush(stdout);
        _exit(status);
    }
    return status;
}

}  // namespace
}  // namespace live

// Nothing thrown leaves the program: one line says what went wrong.
int main(int argc, char** argv) {
    try {
        return live::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        return live::fail("out of memory");
    } catch (const std::exception& e) {
        return live::fail(std::string("unexpected error: ") + e.what());
    } catch (...) {
        return live::fail("unexpected error");
    }
}
