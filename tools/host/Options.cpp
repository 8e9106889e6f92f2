/*
 * Turns the argument words into an Options record in one left-to-right pass, then checks the file
 * arguments against the chosen mode. File names are only collected during the pass, because a flag
 * that decides how many are allowed may come after them. The first bad word or value ends parsing
 * with an error and leaves the fields set so far as they are. The help text is plain text kept
 * beside the parser, so a changed option has to be changed in both.
 */
#include "tools/host/Options.h"

#include "tools/host/OptionWords.h"

namespace host {

bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    std::vector<std::string> positional;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // The empty test has to come before a[0] is read. A lone "-" counts as a file name, and
        // after "--" so does a word like "-x.wav".
        if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--list" || a == "-l") {
            o.list = true;
        } else if (a == "--list-presets") {
            o.listPresets = true;
        } else if (a == "--double") {
            o.doublePrecision = true;
        } else if (a == "--float") {
            o.floatOutput = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (isOption(a, "--plugin")) {
            // For "--plugin FILE" takeValue leaves i on FILE and the loop's increment steps past
            // it; for "--plugin=FILE" i does not move.
            if (!takeValue(args, i, "--plugin", o.pluginPath, error)) return false;
        } else if (isOption(a, "--block")) {
            if (!takeValue(args, i, "--block", v, error)) return false;
            long n = 0;
            // The range is checked while n is still a long, so the cast to int below loses
            // nothing: 65536 passes, 0 and 65537 are refused.
            if (!parseCount(v, n) || n < 1 || n > kMaxBlockSize) {
                error = "--block must be a whole number from 1 to " + std::to_string(kMaxBlockSize) + ", got '" + v + "'";
                return false;
            }
            o.blockSize = static_cast<int>(n);
        } else if (isOption(a, "--program")) {
            if (!takeValue(args, i, "--program", v, error)) return false;
            if (!parseCount(v, o.program)) {
                error = "--program must be a program number, got '" + v + "'";
                return false;
            }
        } else if (isOption(a, "--preset")) {
            if (!takeValue(args, i, "--preset", v, error)) return false;
            // Even "--preset=" sets the optional, to an empty name. The name is not looked up
            // here.
            o.preset = v;
        } else if (isOption(a, "--param")) {
            if (!takeValue(args, i, "--param", v, error)) return false;
            ParamAssignment p;
            if (!parseAssignment(v, p, error)) return false;
            // Repeats are kept in command-line order, unlike the single-valued options, where the
            // last one wins.
            o.params.push_back(p);
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Help needs no files, but a bad option anywhere on the line has already failed in the loop.
    if (o.help) return true;
    if (o.list || o.listPresets) {
        if (!positional.empty()) {
            // With both list flags given, the message names --list.
            error = std::string(o.list ? "--list" : "--list-presets") + " takes no audio files";
            return false;
        }
        return true;
    }
    if (positional.size() != 2) {
        error = positional.empty() ? "no input and output file given" : "expected one input and one output file";
        return false;
    }
    o.input = positional[0];
    o.output = positional[1];
    return true;
}

// The adjacent literals join into one static string, so the caller frees nothing. The block range
// and default are typed out and must follow kMaxBlockSize and Options::blockSize.
const char* usageText() {
    return "Usage: ferrotone-dorn [options] INPUT OUTPUT\n"
           "       ferrotone-dorn [--plugin FILE] [--program N] [--preset NAME] [--param KEY=V]... --list\n"
           "       ferrotone-dorn --list-presets\n"
           "\n"
           "Renders INPUT through the Ferrotone Dorn preamp plug-in (or another VST 2.4\n"
           "plug-in) into OUTPUT at the input's sample rate. A mono input feeds both\n"
           "plug-in inputs. OUTPUT gets the input's sample format, in the file type its\n"
           "extension names; it appears only once the render is complete.\n"
           "\n"
           "Options:\n"
           "  --plugin FILE   plug-in to load (default: " 
#if defined(_WIN32)
           "FerrotoneDorn.dll"
#else
           "FerrotoneDorn.so"
#endif
           " beside this program)\n"
           "  --list, -l      show the plug-in's identity, parameters and programs\n"
           "  --list-presets  show the factory sounds' names and what each is for\n"
           "  --program N     select program N first\n"
           "  --preset NAME   set every parameter to the factory sound NAME (any case),\n"
           "                  after --program, e.g. --preset \"Classic Crunch\"\n"
           "  --param KEY=V   set parameter KEY (name or index) to V in [0, 1];\n"
           "                  repeatable, applied after --program and --preset,\n"
           "                  e.g. --param Drive=0.7\n"
           "  --block N       frames per processing block, 1 to 65536 (default 256)\n"
           "  --double        process in double precision\n"
           "  --float         write 32-bit float samples\n"
           "  --quiet, -q     no progress display\n"
           "  --help, -h      show this text\n";
}

}  // namespace host
