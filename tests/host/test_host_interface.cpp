// What a host sees of the plug-in, through the exported entry point only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "contract/Parameters.h"
#include "tests/host/PluginHost.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using namespace testhost;

namespace {

// Typed as VstInt32 to match the effect record's fields and the index arguments it is compared
// with and passed to.
constexpr VstInt32 kParams = kNumParams;

// Renders one block through either precision path with separate in/out buffers.
template <typename Sample>
void render(const Instance& fx, std::vector<Sample>& in0, std::vector<Sample>& in1, std::vector<Sample>& out0,
            std::vector<Sample>& out1);

// The block length is in0.size(), so the other three vectors must be at least as long. Only float
// and double have a definition.
template <>
void render<float>(const Instance& fx, std::vector<float>& in0, std::vector<float>& in1, std::vector<float>& out0,
                   std::vector<float>& out1) {
    float* in[2] = {in0.data(), in1.data()};
    float* out[2] = {out0.data(), out1.data()};
    fx->processReplacing(fx.get(), in, out, static_cast<VstInt32>(in0.size()));
}

// The same rule on lengths holds here; the call goes through the double-precision entry of the
// effect record instead.
template <>
void render<double>(const Instance& fx, std::vector<double>& in0, std::vector<double>& in1,
                    std::vector<double>& out0, std::vector<double>& out1) {
    double* in[2] = {in0.data(), in1.data()};
    double* out[2] = {out0.data(), out1.data()};
    fx->processDoubleReplacing(fx.get(), in, out, static_cast<VstInt32>(in0.size()));
}

// The seed fixes the sequence, so a failure repeats from run to run. Different seeds give the two
// channels different signals, which lets a test notice swapped or copied channels.
template <typename Sample>
std::vector<Sample> noise(size_t n, unsigned seed, double amplitude = 0.5) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    std::vector<Sample> v(n);
    for (auto& x : v) x = static_cast<Sample>(d(rng));
    return v;
}

// Clears the whole record first, so that the plug-in reads no stack garbage from the fields not
// set here.
VstSpeakerArrangement arrangement(VstInt32 channels) {
    VstSpeakerArrangement a;
    std::memset(&a, 0, sizeof a);
    a.numChannels = channels;
    return a;
}

}  // namespace

TEST(Entry, ModuleExportsBothNames) {
    ASSERT_TRUE(module().loaded()) << DORN_PLUGIN_FILE;
    ASSERT_NE(module().entry(), nullptr);
    ASSERT_NE(module().mainEntry(), nullptr);
    // Calls the second export directly, since Instance goes through entry() only; for that reason
    // the effect is closed by hand below.
    AEffect* e = module().mainEntry()(hostCallback);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

TEST(Entry, HostWithoutVersionGetsNoInstance) {
    // The version is shared by all tests, so it is put back before the check, and later tests get
    // their instances whatever the outcome.
    hostVersion() = 0;
    AEffect* e = module().entry()(hostCallback);
    hostVersion() = 2400;
    EXPECT_EQ(e, nullptr);
}

TEST(Entry, IdentityRecord) {
    Instance fx;
    ASSERT_NE(fx.get(), nullptr);
    EXPECT_EQ(fx->magic, kEffectMagic);
    EXPECT_EQ(fx->numPrograms, kNumPrograms);
    EXPECT_EQ(fx->numParams, kParams);
    EXPECT_EQ(fx->numInputs, 2);
    EXPECT_EQ(fx->numOutputs, 2);
    EXPECT_EQ(fx->uniqueID, 0x516E5434);  // 'QnT4', 'Q' in the top byte
    EXPECT_EQ(fx->version, 1);
    EXPECT_EQ(fx->initialDelay, 0);
    EXPECT_EQ(fx->ioRatio, 1.0f);
    EXPECT_TRUE(fx->flags & effFlagsCanReplacing);
    EXPECT_TRUE(fx->flags & effFlagsCanDoubleReplacing);
    // Without this flag hosts save and restore a program by its name and parameter values, so
    // those must carry the plug-in's whole saved state.
    EXPECT_FALSE(fx->flags & effFlagsProgramChunks);
    EXPECT_FALSE(fx->flags & effFlagsIsSynth);
    EXPECT_NE(fx->processReplacing, nullptr);
    EXPECT_NE(fx->processDoubleReplacing, nullptr);
}

TEST(Entry, EditorFlagMatchesEditorRect) {
    Instance fx;
    ERect* rect = nullptr;
    const VstIntPtr answer = fx.dispatch(effEditGetRect, 0, 0, &rect);
    // Holds for a module with or without an editor: the flag decides which answer is right. The
    // rectangle belongs to the plug-in; the test only receives a pointer to it.
    if (fx->flags & effFlagsHasEditor) {
        ASSERT_EQ(answer, 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, 853);
        EXPECT_EQ(rect->bottom - rect->top, 380);
    } else {
        EXPECT_EQ(answer, 0);
    }
}

TEST(Dispatcher, IdentityTexts) {
    Instance fx;
    EXPECT_EQ(fx.text(effGetEffectName), "Ferrotone Dorn x64");
    EXPECT_EQ(fx.text(effGetProductString), "Qen Ferrotone Dorn x64");
    EXPECT_EQ(fx.text(effGetVendorString), "Qen");
    // A null buffer is answered with 0, while the real buffer at the end gets 1, so the answer
    // tells whether a text was written.
    EXPECT_EQ(fx.dispatch(effGetEffectName, 0, 0, nullptr), 0);
    EXPECT_EQ(fx.dispatch(effGetVendorString, 0, 0, nullptr), 0);
    EXPECT_EQ(fx.dispatch(effGetProductString, 0, 0, nullptr), 0);
    char buf[80];
    EXPECT_EQ(fx.dispatch(effGetEffectName, 0, 0, buf), 1);
}

TEST(Dispatcher, BaseAnswers) {
    Instance fx;
    // The query strings are arrays rather than literals because the dispatcher takes a non-const
    // void pointer.
    char canDo[] = "receiveVstEvents";
    char bypass[] = "bypass";
    char scaling[] = "supportsViewDpiScaling";
    void* chunk = nullptr;
    char name[64];
    // One row for each call and its expected answer. Index 99 is past the last parameter and still
    // counts as automatable, so that answer does not depend on the index.
    struct Case {
        const char* what;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        void* ptr;
        VstIntPtr expected;
    } cases[] = {
        {"vendor version", effGetVendorVersion, 0, 0, nullptr, 1000},
        {"interface version", effGetVstVersion, 0, 0, nullptr, 2400},
        {"automatable 0", effCanBeAutomated, 0, 0, nullptr, 1},
        {"automatable, the last", effCanBeAutomated, kParams - 1, 0, nullptr, 1},
        {"automatable 99", effCanBeAutomated, 99, 0, nullptr, 1},
        {"can do events", effCanDo, 0, 0, canDo, 0},
        {"can do bypass", effCanDo, 0, 0, bypass, 0},
        {"can do the host's scale", effCanDo, 0, 0, scaling, 1},
        {"get chunk", effGetChunk, 0, 0, &chunk, 0},
        {"set chunk", effSetChunk, 0, 4, name, 0},
        {"indexed program name", effGetProgramNameIndexed, 0, 0, name, 0},
        {"category", effGetPlugCategory, 0, 0, nullptr, 0},
        {"tail", effGetTailSize, 0, 0, nullptr, 0},
        {"bypass", effSetBypass, 0, 1, nullptr, 0},
        {"open", effOpen, 0, 0, nullptr, 0},
        {"resume", effMainsChanged, 0, 1, nullptr, 0},
        {"suspend", effMainsChanged, 0, 0, nullptr, 0},
        {"unknown opcode", 9999, 0, 0, nullptr, 0},
    };
    // The rows run in order on one instance, so resume comes before suspend, as in a host.
    for (const Case& c : cases) EXPECT_EQ(fx.dispatch(c.opcode, c.index, c.value, c.ptr), c.expected) << c.what;
    // A refused effGetChunk must also leave the host's pointer alone, or a host that ignores the
    // answer would read from it.
    EXPECT_EQ(chunk, nullptr);
}

TEST(Dispatcher, DeprecatedAccumulatingProcessDoesNothing) {
    Instance fx;
    std::vector<float> in(64, 0.25f), out(64, 7.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    fx->process(fx.get(), ins, outs, 64);
    // Adding the input would give 7.25 or more and replacing would give 0.25, so an unchanged 7.0
    // shows that neither happened.
    for (float y : out) ASSERT_EQ(y, 7.0f);
}

TEST(Parameters, NamesAndLabels) {
    Instance fx;
    for (VstInt32 i = 0; i < kParams; ++i) {
        // Names are cut to 8 characters, but labels are compared whole, so a label in the table
        // must fit uncut.
        EXPECT_EQ(fx.text(effGetParamName, i), std::string(kParamTable[i].name).substr(0, 8)) << i;
        EXPECT_EQ(fx.text(effGetParamLabel, i), kParamTable[i].label) << i;
    }
    // kParams is the first index past the end, 30 lies further out and -1 is below the range; each
    // gives the same text.
    EXPECT_EQ(fx.text(effGetParamName, kParams), "Unknown");
    EXPECT_EQ(fx.text(effGetParamName, 30), "Unknown");
    EXPECT_EQ(fx.text(effGetParamName, -1), "Unknown");
    fx.dispatch(effGetParamName, 0, 0, nullptr);  // must not crash
}

TEST(Parameters, DisplayTexts) {
    Instance fx;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Switches turn on at 0.5 exactly, and NaN reads as Off or as the first choice. Numbers are
    // written with two decimals and cut to 7 characters: 12345678 becomes "12345678.00" and then
    // "1234567", and -1234.5 becomes "-1234.50" and then "-1234.5".
    struct Case {
        VstInt32 index;
        float value;
        const char* text;
    } cases[] = {
        {0, 0.5f, "On"},       {0, 0.49f, "Off"},      {0, -3.0f, "Off"},     {0, nan, "Off"},
        {13, 1.0f, "On"},      {14, 0.0f, "Off"},      {15, 0.3333f, "1x"},   {15, 0.34f, "4x"},
        {15, 0.6667f, "16x"},  {15, 1.0f, "16x"},      {15, 7.0f, "16x"},     {15, -1.0f, "1x"},
        {15, nan, "1x"},       {11, 1.0f, "1.00"},     {1, 0.25f, "0.25"},    {16, 0.5f, "0.50"},
        {17, -0.004f, "-0.00"}, {3, 1.5f, "1.50"},     {8, 12345678.0f, "1234567"}, {2, -1234.5f, "-1234.5"},
    };
    for (const Case& c : cases) {
        // The text comes from the stored value, which is not clamped: 1.5 shows as "1.50".
        fx.set(c.index, c.value);
        EXPECT_EQ(fx.text(effGetParamDisplay, c.index), c.text) << c.index << " " << c.value;
    }
    char untouched[16] = "keep";
    // An unknown index writes nothing here, unlike effGetParamName, which answers "Unknown".
    fx.dispatch(effGetParamDisplay, 30, 0, untouched);
    EXPECT_STREQ(untouched, "keep");
}

TEST(Parameters, StoreKeepsValuesUnclampedAndIgnoresBadIndices) {
    Instance fx;
    fx.set(3, 1.5f);
    EXPECT_EQ(fx.get(3), 1.5f);
    // Both writes use 0.7, a value no parameter may have as its default, so the loop below can
    // tell if one landed in a neighbouring parameter.
    fx.set(kParams, 0.7f);
    fx.set(-1, 0.7f);
    EXPECT_EQ(fx.get(kParams), 0.0f);
    EXPECT_EQ(fx.get(-1), 0.0f);
    for (VstInt32 i = 0; i < kParams; ++i) {
        if (i == 3) continue;
        EXPECT_NE(fx.get(i), 0.7f) << i;
    }
}

TEST(Programs, DefaultsNamesAndSwitching) {
    Instance fx;
    // The exact defaults hold only while the shared bank is untouched, so every test that edits a
    // program has to put it back.
    EXPECT_EQ(fx.dispatch(effGetProgram), 0);
    EXPECT_EQ(fx.text(effGetProgramName), "Default");
    for (VstInt32 i = 0; i < kParams; ++i) EXPECT_EQ(fx.get(i), kParamTable[i].defaultValue) << i;

    fx.set(1, 0.9f);
    fx.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(fx.dispatch(effGetProgram), 1);
    // A program that nobody has filled has an empty name and all values at 0, not the defaults of
    // program 0.
    EXPECT_EQ(fx.text(effGetProgramName), "");
    for (VstInt32 i = 0; i < kParams; ++i) EXPECT_EQ(fx.get(i), 0.0f) << i;
    fx.set(2, 0.3f);
    fx.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(fx.get(1), 0.9f);  // edits on program 0 were kept
    // Going back to program 1 shows that its edit was kept too, when the test left it for program
    // 0.
    fx.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(fx.get(2), 0.3f);

    // Out of range: ignored.
    fx.dispatch(effSetProgram, 0, 16);
    fx.dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(fx.dispatch(effGetProgram), 1);

    char longName[] = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    fx.dispatch(effSetProgramName, 0, 0, longName);
    // 24 characters are kept, "a" to "x"; the remaining 6 of the 30 are dropped.
    EXPECT_EQ(fx.text(effGetProgramName), "abcdefghijklmnopqrstuvwx");
    // The name that was too long must not have changed the values of the program.
    EXPECT_EQ(fx.get(0), 0.0f);
    // Null names are passed only to show that the calls return; nothing is read back.
    fx.dispatch(effSetProgramName, 0, 0, nullptr);
    fx.dispatch(effGetProgramName, 0, 0, nullptr);

    // Leave the shared bank as this test found it for the tests after it.
    char empty[] = "";
    // Program 1 is still selected here, so its name and parameter 2 are reset before the switch to
    // program 0.
    fx.dispatch(effSetProgramName, 0, 0, empty);
    fx.set(2, 0.0f);
    fx.dispatch(effSetProgram, 0, 0);
    fx.set(1, 0.5f);
    // Leaving a program is what saves its values to the bank, so this switch stores the 0.5 just
    // set in program 0. The next line only returns to program 0.
    fx.dispatch(effSetProgram, 0, 1);
    fx.dispatch(effSetProgram, 0, 0);
}

TEST(Programs, BankIsSharedBetweenInstances) {
    {
        // The inner scope closes the first instance before the second is made, so the values can
        // reach b only through the bank, which outlives both.
        Instance a;
        a.set(4, 0.8f);
        a.dispatch(effSetProgram, 0, 5);  // saves 0.8 into program 0
        a.set(4, 0.1f);
        a.dispatch(effSetProgram, 0, 0);  // saves 0.1 into program 5
    }
    Instance b;
    EXPECT_EQ(b.get(4), 0.8f);  // starts from program 0 as the first left it
    b.dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(b.get(4), 0.1f);
    // Program 5 is selected here, so this resets it, and the switch that follows saves it. Program
    // 0 is reset in the same way, and the last switch to 5 is there to save it.
    b.set(4, 0.0f);
    b.dispatch(effSetProgram, 0, 0);
    b.set(4, 0.0f);
    b.dispatch(effSetProgram, 0, 5);
}

TEST(Programs, InstancesCreatedConcurrently) {
    std::vector<std::thread> threads;
    // Sized before any thread starts and not resized after, so each thread writes its own element
    // and no lock is needed.
    std::vector<AEffect*> effects(8, nullptr);
    for (size_t t = 0; t < effects.size(); ++t)
        threads.emplace_back([&effects, t] { effects[t] = module().entry()(hostCallback); });
    // Every thread must have ended before the results are read. The closing happens afterwards, on
    // the test's own thread.
    for (auto& th : threads) th.join();
    for (AEffect* e : effects) {
        ASSERT_NE(e, nullptr);
        char name[32];
        e->dispatcher(e, effGetProgramName, 0, 0, name, 0.0f);
        EXPECT_STREQ(name, "Default");
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
}

TEST(Audio, BypassIsBitExactInBothPrecisions) {
    Instance fx;  // program 0: Enable, PSI_En and OS_Enab off, 1x
    fx.set(13, 1.0f);  // stereo, so both channels are checked
    auto in0 = noise<float>(1024, 1), in1 = noise<float>(1024, 2);
    std::vector<float> out0(1024), out1(1024);
    for (int block = 0; block < 3; ++block) {
        render(fx, in0, in1, out0, out1);
        // memcmp compares bits, where == would accept -0.0 for 0.0. The three blocks check that no
        // state builds up from one block to the next.
        ASSERT_EQ(0, std::memcmp(in0.data(), out0.data(), in0.size() * sizeof(float)));
        ASSERT_EQ(0, std::memcmp(in1.data(), out1.data(), in1.size() * sizeof(float)));
    }
    // The double path runs on the same instance straight after the float path, so switching
    // precision must not disturb the signal either.
    auto d0 = noise<double>(1024, 3), d1 = noise<double>(1024, 4);
    std::vector<double> o0(1024), o1(1024);
    render(fx, d0, d1, o0, o1);
    EXPECT_EQ(0, std::memcmp(d0.data(), o0.data(), d0.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(d1.data(), o1.data(), d1.size() * sizeof(double)));
}

TEST(Audio, InPlaceBuffers) {
    Instance fx;
    fx.set(13, 1.0f);
    auto a = noise<double>(256, 5), b = noise<double>(256, 6);
    // Copies taken before the call, because the same buffers serve as input and output and are
    // overwritten.
    const auto a0 = a, b0 = b;
    double* io[2] = {a.data(), b.data()};
    fx->processDoubleReplacing(fx.get(), io, io, 256);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
}

TEST(Audio, ChannelRouting) {
    auto in0 = noise<float>(512, 7), in1 = noise<float>(512, 8);
    // Channel 1 keeps its own input only when parameter 13 is on and the input arrangement, if one
    // is offered, has two channels. In the other cases both outputs carry channel 0.
    struct Case {
        const char* what;
        float stereo;
        VstInt32 arrangementIn;  // 0: none offered
        bool channel1Independent;
    } cases[] = {
        {"stereo 2-in/2-out", 1.0f, 2, true},
        {"stereo off", 0.0f, 2, false},
        {"stereo on, mono input arrangement", 1.0f, 1, false},
        {"stereo on, no arrangement", 1.0f, 0, true},
    };
    for (const Case& c : cases) {
        // A new instance for each case, so an arrangement set in one can't carry over to the next.
        Instance fx;
        fx.set(13, c.stereo);
        if (c.arrangementIn) {
            VstSpeakerArrangement in = arrangement(c.arrangementIn), out = arrangement(2);
            // The input arrangement travels as an address in the value argument and the output
            // arrangement in the pointer argument.
            EXPECT_EQ(fx.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
        }
        std::vector<float> out0(512), out1(512);
        render(fx, in0, in1, out0, out1);
        EXPECT_EQ(out0, in0) << c.what;
        EXPECT_EQ(out1, c.channel1Independent ? in1 : in0) << c.what;
    }
}

TEST(Audio, NullArraysAndChannelsAreTolerated) {
    Instance fx;
    fx.set(13, 1.0f);
    VstSpeakerArrangement two = arrangement(2);
    // Either arrangement missing makes the plug-in refuse with 0.
    EXPECT_EQ(fx.dispatch(effSetSpeakerArrangement, 0, 0, &two), 0);
    EXPECT_EQ(fx.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&two), nullptr), 0);

    auto in0 = noise<float>(64, 9);
    std::vector<float> out0(64, 9.0f), out1(64, 9.0f);
    float* ins[2] = {in0.data(), nullptr};
    float* outs[2] = {out0.data(), out1.data()};
    // With a whole array missing nothing is processed, so the outputs keep the 9.0 they were
    // filled with.
    fx->processReplacing(fx.get(), nullptr, outs, 64);
    fx->processReplacing(fx.get(), ins, nullptr, 64);
    for (float y : out0) ASSERT_EQ(y, 9.0f);

    fx->processReplacing(fx.get(), ins, outs, 64);  // null second input: mono on both outputs
    EXPECT_EQ(out0, in0);
    EXPECT_EQ(out1, in0) << "the right output must not keep stale host memory";

    float* ins2[2] = {in0.data(), in0.data()};
    float* outs2[2] = {out0.data(), nullptr};
    // Cleared first, since out0 still equals in0 from the call before and the check would pass
    // even if nothing were written.
    std::fill(out0.begin(), out0.end(), 0.0f);
    fx->processReplacing(fx.get(), ins2, outs2, 64);  // null second output: mono
    EXPECT_EQ(out0, in0);

    // Zero and negative block lengths, and the null channels below, only have to return; no output
    // is checked.
    fx->processReplacing(fx.get(), ins2, outs, 0);
    fx->processReplacing(fx.get(), ins2, outs, -5);
    double* dins[2] = {nullptr, nullptr};
    fx->processDoubleReplacing(fx.get(), dins, nullptr, 16);
}

TEST(Audio, NonFiniteInputIsSilencedAndDoesNotStick) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (float enable : {0.0f, 1.0f}) {
        // For parameter 15 the values 0 and 1 select 1x and 16x, and 0.5 lies between them, so bad
        // samples also pass through the oversampling.
        for (float os : {0.0f, 0.5f, 1.0f}) {
            Instance fx;
            fx.set(0, enable);
            fx.set(15, os);
            fx.set(14, 0.0f);  // limiter off: it would hide a NaN as -0.999
            std::vector<double> in0(4096, 0.0), in1(4096, 0.0), out0(4096), out1(4096);
            // The three bad samples come early, followed by silence up to 2048 and then a sine.
            in0[10] = nan;
            in0[11] = inf;
            in0[12] = -inf;
            for (size_t i = 2048; i < in0.size(); ++i) in0[i] = 0.1 * std::sin(0.05 * i);
            render(fx, in0, in1, out0, out1);
            double energy = 0.0;
            for (size_t i = 0; i < out0.size(); ++i) {
                ASSERT_TRUE(std::isfinite(out0[i])) << "enable " << enable << " os " << os << " at " << i;
                // The sum starts 1024 samples after the sine does, which leaves time to settle.
                // Passed unchanged, the sine would give about 5 (1024 * 0.1 * 0.1 / 2), so the
                // limit of 1e-6 asks only for a signal, not for a level.
                if (i >= 3072) energy += out0[i] * out0[i];
            }
            EXPECT_GT(energy, 1e-6) << "the channel must come back after the bad samples";
        }
    }
}

TEST(Audio, LimiterHoldsTheOutputInside) {
    Instance fx;
    fx.set(0, 1.0f);   // chain on
    fx.set(14, 1.0f);  // limiter
    fx.set(8, 1.0f);   // full level
    std::vector<double> in0(8192), in1(8192, 0.0), out0(8192), out1(8192);
    // Integer division makes a square wave: samples 0 to 49 are -5.0, samples 50 to 99 are 5.0,
    // and so on, far beyond the limit of 0.999.
    for (size_t i = 0; i < in0.size(); ++i) in0[i] = ((i / 50) % 2 ? 5.0 : -5.0);
    render(fx, in0, in1, out0, out1);
    double lo = 0.0, hi = 0.0;
    for (double y : out0) {
        ASSERT_GE(y, -0.999);
        ASSERT_LE(y, 0.999);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    // At least one side must reach the limit exactly; otherwise a quiet output would pass the
    // range checks without the limiter ever acting.
    EXPECT_TRUE(lo == -0.999 || hi == 0.999) << lo << " " << hi;
}

// The compressor (OS_Enab) answers silence with silence, below -90 dBFS from
// its first sample: in a new instance and when switched on after blocks
// without it, with the chain off and on (limiter off), in both precisions.
template <typename Sample>
double silentPeakWithCompressor(float enable, bool switchedOnLater) {
    // Returns the highest absolute sample of both outputs over the whole run. A new instance for
    // each call keeps the compressor's state from one combination out of the next.
    Instance fx;
    fx.set(13, 1.0f);    // stereo
    fx.set(0, enable);
    fx.set(14, 0.0f);    // limiter off
    fx.set(21, 1.0f);    // OS_Level at full
    std::vector<Sample> in0(1024, Sample(0)), in1(1024, Sample(0)), out0(1024), out1(1024);
    // One block with the compressor still off, so that it is switched on in a running instance.
    // Its output is not measured.
    if (switchedOnLater) render(fx, in0, in1, out0, out1);
    fx.set(18, 1.0f);    // OS_Enab
    double peak = 0.0;
    // 44 blocks of 1024 are 45056 samples, just over a second at 44.1 kHz. Counting starts with
    // the first sample after the switch, so a click at the start shows up in the peak.
    for (int block = 0; block < 44; ++block) {  // a second
        render(fx, in0, in1, out0, out1);
        for (size_t i = 0; i < out0.size(); ++i)
            peak = std::max({peak, std::fabs(double(out0[i])), std::fabs(double(out1[i]))});
    }
    return peak;
}

TEST(Audio, CompressorStartsSilent) {
    // -90 dB as a linear level: 10 to the power -4.5, about 0.0000316.
    const double quiet = std::pow(10.0, -90.0 / 20);
    for (float enable : {0.0f, 1.0f})
        for (bool later : {false, true}) {
            EXPECT_LT(silentPeakWithCompressor<float>(enable, later), quiet) << "enable " << enable << " later " << later;
            EXPECT_LT(silentPeakWithCompressor<double>(enable, later), quiet) << "enable " << enable << " later " << later;
        }
}

#if defined(__x86_64__) || defined(_M_X64)
// The audio callbacks set flush-to-zero and denormals-are-zero for
// themselves and hand the host its floating-point control word back, its
// modes, rounding and flags as they were.
TEST(Audio, HostsFloatingPointControlWordSurvivesTheCallbacks) {
    Instance fx;
    // The chain, PSI_En and OS_Enab are all on, so the control word is checked after real
    // processing and not just after the bypass.
    fx.set(0, 1.0f);   // chain
    fx.set(16, 1.0f);  // PSI_En
    fx.set(18, 1.0f);  // OS_Enab
    auto in0 = noise<float>(512, 21), in1 = noise<float>(512, 22);
    auto d0 = noise<double>(512, 23), d1 = noise<double>(512, 24);
    std::vector<float> out0(512), out1(512);
    std::vector<double> o0(512), o1(512);
    const unsigned saved = _mm_getcsr();
    const unsigned flushModes = 0x8040u;  // FTZ and DAZ
    // Four words to hand back: both modes off, both on, off with rounding toward zero (0x6000),
    // and off with the inexact flag already raised (0x20). All other bits, the exception masks
    // among them, come from the saved word.
    for (unsigned word : {saved & ~flushModes, saved | flushModes, (saved & ~flushModes) | 0x6000u,
                          (saved & ~flushModes) | 0x20u}) {
        _mm_setcsr(word);
        render(fx, in0, in1, out0, out1);
        // Read straight after the call, before other floating-point work can raise flags of its
        // own.
        const unsigned afterSingle = _mm_getcsr();
        render(fx, d0, d1, o0, o1);
        const unsigned afterDouble = _mm_getcsr();
        // The test's own word goes back before the checks, so the test framework doesn't run with
        // changed rounding.
        _mm_setcsr(saved);
        EXPECT_EQ(afterSingle, word);
        EXPECT_EQ(afterDouble, word);
    }
}

// Inside the call both modes hold even when the host's are off: in the
// bypass a subnormal single-precision sample comes out as zero, the others
// bit-exact.
TEST(Audio, CallbacksFlushSubnormalsForThemselves) {
    Instance fx;  // program 0: the bypass
    fx.set(13, 1.0f);
    auto in0 = noise<float>(256, 25), in1 = noise<float>(256, 26);
    // Both values lie below the smallest normal float, about 1.18e-38, so they are subnormal. They
    // sit at different positions to tell the channels apart.
    in0[10] = 1e-39f;
    in1[20] = -1e-42f;
    std::vector<float> out0(256), out1(256);
    const unsigned saved = _mm_getcsr();
    // Turns both modes off on the test's side, so any flushing must come from inside the callback.
    _mm_setcsr(saved & ~0x8040u);
    render(fx, in0, in1, out0, out1);
    // Restored before the comparisons, so they run under the test's usual modes.
    _mm_setcsr(saved);
    for (size_t i = 0; i < in0.size(); ++i) {
        EXPECT_EQ(out0[i], i == 10 ? 0.0f : in0[i]) << i;
        // The comparison accepts -0.0 as 0.0, so the negative subnormal may keep its sign when it
        // is flushed.
        EXPECT_EQ(out1[i], i == 20 ? 0.0f : in1[i]) << i;
    }
}
#endif
