/*
 * Turns the command line into a LiveOptions, or into a one-line error at the first thing it cannot
 * accept. parseLiveOptions walks the arguments once, checking each value as it comes, and leaves
 * the rules that involve several options until the end, so that their order doesn't matter.
 * Parameter keys are tried by resolveLiveParam, which accepts port symbols besides what the shared
 * host lookup knows. The usage text describes the same options and is kept in step by hand.
 */
#include "live/LiveOptions.h"

#include "contract/Parameters.h"
#include "tools/host/OptionWords.h"

namespace live {

namespace {

using host::isOption;
using host::takeValue;

// "A,B" into its non-empty parts; false when a part is empty.
bool splitPorts(const std::string& text, std::vector<std::string>& ports) {
    // Clearing first makes a repeated option replace the earlier ports instead of adding to them.
    ports.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // "a,b" gives two parts. "a," fails: after the comma `start` equals the text's length,
        // where substr still gives an empty string. An empty text fails the same way in the first
        // round.
        if (part.empty()) return false;
        ports.push_back(part);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

// On false, `o` may already hold the options read before the failing one.
bool parseLiveOptions(const std::vector<std::string>& args, LiveOptions& o, std::string& error) {
    // Remember that an option was present, for the checks after the loop.
    bool inputsGiven = false, outputsGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (a == "--help" || a == "-h") {
            // Doesn't end the loop: a bad option after --help is still an error.
            o.help = true;
        } else if (a == "--stereo-in") {
            o.stereoIn = true;
        } else if (a == "--no-connect") {
            o.connect = false;
        } else if (a == "--no-gui") {
            o.gui = false;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (isOption(a, "--input")) {
            if (!takeValue(args, i, "--input", v, error)) return false;
            if (!splitPorts(v, o.inputs)) {
                error = "--input expects PORT or PORT,PORT, got '" + v + "'";
                return false;
            }
            inputsGiven = true;
        } else if (isOption(a, "--output")) {
            if (!takeValue(args, i, "--output", v, error)) return false;
            // Outputs are limited to two whatever the other options say. The right number of
            // inputs depends on --stereo-in, which may come later, so it is checked after the
            // loop.
            if (!splitPorts(v, o.outputs) || o.outputs.size() > 2) {
                error = "--output expects PORT or PORT,PORT, got '" + v + "'";
                return false;
            }
            outputsGiven = true;
        } else if (isOption(a, "--name")) {
            if (!takeValue(args, i, "--name", v, error)) return false;
            if (v.empty()) {
                error = "--name needs a JACK client name";
                return false;
            }
            o.clientName = v;
        } else if (isOption(a, "--preset")) {
            if (!takeValue(args, i, "--preset", v, error)) return false;
            // Kept as text; the name isn't checked against the factory sounds here.
            o.preset = v;
        } else if (isOption(a, "--param")) {
            if (!takeValue(args, i, "--param", v, error)) return false;
            host::ParamAssignment p;
            if (!host::parseAssignment(v, p, error)) return false;
            // The index is dropped: the lookup only makes a wrong key fail now, and the assignment
            // keeps its key as text.
            int index = 0;
            if (!resolveLiveParam(p.key, index, error)) return false;
            // Assignments stay in command-line order, repeated keys included.
            o.params.push_back(p);
        } else if (a.empty() || a[0] != '-') {
            // The empty test comes first, so a[0] is read only from a non-empty argument. A lone
            // "-" goes on to the unknown options.
            error = "unexpected argument '" + a + "': ferrotone-dorn-live takes options only";
            return false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Help skips the checks below, so --help with --no-connect and --input still succeeds.
    if (o.help) return true;
    if (!o.connect && (inputsGiven || outputsGiven)) {
        error = "--no-connect leaves every port unconnected: drop --input and --output";
        return false;
    }
    const size_t inputCount = o.stereoIn ? 2 : 1;
    // Checked only when --input was given, since an empty list stands for the default ports. With
    // --stereo-in, "a,b" passes and "a" fails; without it, the reverse.
    if (inputsGiven && o.inputs.size() != inputCount) {
        error = o.stereoIn ? "--input needs two ports with --stereo-in (PORT,PORT)"
                           : "--input takes one port (two with --stereo-in)";
        return false;
    }
    return true;
}

// The shared lookup goes first, so it wins where a key would also match a symbol. Symbols must
// match exactly. Go by the return value: after a match by symbol, `error` may still hold the text
// of the failed first lookup.
bool resolveLiveParam(const std::string& key, int& index, std::string& error) {
    std::vector<std::string> names;
    for (const ParamInfo& p : kParamTable) names.emplace_back(p.name);
    if (host::resolveParam(key, names, index, error)) return true;
    for (int32_t i = 0; i < kNumParams; ++i)
        if (key == kParamTable[i].symbol) {
            index = i;
            return true;
        }
    // Extends the message the shared lookup left, so the user learns that symbols are accepted
    // too.
    error += " (or their port symbols)";
    return false;
}

// The pieces join into one string literal, which lives as long as the program, so the caller has
// nothing to free.
const char* liveUsageText() {
    return "Usage: ferrotone-dorn-live [options]\n"
           "\n"
           "Plays the Ferrotone Dorn preamp live as a JACK client, with its editor in a\n"
           "window of its own. The settings are kept in\n"
           "$XDG_CONFIG_HOME/ferrotone-dorn/live.conf (~/.config/ferrotone-dorn/live.conf),\n"
           "saved two seconds after a change and on exit, and restored at start.\n"
           "\n"
           "Options:\n"
           "  --stereo-in            two inputs, in_l and in_r (default: one, in)\n"
           "  --input PORT[,PORT]    connect the input(s) to these ports\n"
           "                         (default: the first physical capture port(s))\n"
           "  --output PORT[,PORT]   connect out_l (and out_r) to these ports\n"
           "                         (default: the first two physical playback ports)\n"
           "  --no-connect           connect nothing: leave it to a patchbay\n"
           "  --no-gui               run without the window; stop with Ctrl+C\n"
           "  --preset NAME          start from the factory sound NAME (any case; the\n"
           "                         names: ferrotone-dorn --list-presets)\n"
           "  --param KEY=V          set parameter KEY (name, port symbol or index) to V\n"
           "                         in [0, 1]; repeatable, applied after --preset\n"
           "  --name NAME            the JACK client's name (default ferrotone-dorn)\n"
           "  --verbose              show the JACK library's own messages\n"
           "  --help, -h             show this text\n"
           "\n"
           "It never starts a JACK server: start one first (jackd, or PipeWire's).\n";
}

}  // namespace live
