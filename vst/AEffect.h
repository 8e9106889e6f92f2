#pragma once
// Our declarations of the VST 2.4 binary interface, 64-bit hosts.
// Written from the interface's public description; layouts are checked below.
#include <cstddef>
#include <cstdint>

typedef int32_t VstInt32;
typedef int16_t VstInt16;
typedef intptr_t VstIntPtr;

#if defined(_WIN32)
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

struct AEffect;

typedef VstIntPtr(VSTCALLBACK* audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr(VSTCALLBACK* AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt);
typedef void(VSTCALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                               VstInt32 sampleFrames);
typedef void(VSTCALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                                     VstInt32 sampleFrames);
typedef void(VSTCALLBACK* AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
typedef float(VSTCALLBACK* AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// 'VstP' as a big-endian four-character constant.
constexpr VstInt32 kEffectMagic = 0x56737450;

constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // deprecated accumulating path
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;  // the plug-in's C++ object
    void* user;    // free for the host
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;
    char future[28];
};

struct VstSpeakerArrangement {
    VstInt32 type;
    VstInt32 numChannels;  // the only field this plug-in reads
    VstSpeakerProperties speakers[8];
};

// AEffect flags.
enum : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host-to-plug-in dispatcher opcodes: what index, value, ptr and opt carry, and the answer.
enum : VstInt32 {
    effOpen = 0,                    // -> 0
    effClose = 1,                   // the instance is deleted; -> 1
    effSetProgram = 2,              // value = program
    effGetProgram = 3,              // -> current program
    effSetProgramName = 4,          // ptr = text
    effGetProgramName = 5,          // ptr = buffer (24 + 1)
    effGetParamLabel = 6,           // index, ptr = buffer (8 + 1)
    effGetParamDisplay = 7,         // index, ptr = buffer (8 + 1)
    effGetParamName = 8,            // index, ptr = buffer (8 + 1)
    effSetSampleRate = 10,          // opt = rate
    effSetBlockSize = 11,           // value = frames
    effMainsChanged = 12,           // value 0 = suspend, 1 = resume
    effEditGetRect = 13,            // ptr = ERect**; -> 1 when given
    effEditOpen = 14,               // ptr = parent window; value = X Display* of some Linux hosts
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,               // ptr = void**; -> byte count (0: none)
    effSetChunk = 24,               // value = size, ptr = data
    effProcessEvents = 25,          // ptr = events
    effCanBeAutomated = 26,         // index; -> 1 when automatable
    effString2Parameter = 27,       // index, ptr = text
    effGetProgramNameIndexed = 29,  // index, ptr = buffer; -> 1 when supported
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,        // -> category (0: not given)
    effSetSpeakerArrangement = 42,  // value = input arrangement*, ptr = output arrangement*
    effSetBypass = 44,              // value = on/off; -> 1 when soft bypass is supported
    effGetEffectName = 45,          // ptr = buffer (32 + 1)
    effGetVendorString = 47,        // ptr = buffer (64 + 1)
    effGetProductString = 48,       // ptr = buffer (64 + 1)
    effGetVendorVersion = 49,       // -> version number
    effVendorSpecific = 50,         // a host's own message: index, value, ptr and opt as it defines them
    effCanDo = 51,                  // ptr = text; -> 1 yes, -1 no, 0 don't know
    effGetTailSize = 52,            // -> tail in samples (0: default)
    effGetParameterProperties = 56,
    effIdle = 53,                   // deprecated in 2.4; hosts still send it from their idle loop
    effGetVstVersion = 58,          // -> 2400
};

// Plug-in-to-host opcodes.
enum : VstInt32 {
    audioMasterAutomate = 0,  // index = parameter, opt = value
    audioMasterVersion = 1,   // -> host's interface version, 0 if none
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterIOChanged = 13,  // numInputs, numOutputs or initialDelay changed; not from the audio thread
};

// Plug-in-to-host opcodes of the editor's window.
enum : VstInt32 {
    audioMasterSizeWindow = 15,  // index = width, value = height; -> 1 when the host resized the window
};

// Name lengths hosts rely on (characters, without the terminator).
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;

#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(AEffect) == 192, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
static_assert(offsetof(AEffect, process) == 16, "AEffect layout");
static_assert(offsetof(AEffect, setParameter) == 24, "AEffect layout");
static_assert(offsetof(AEffect, getParameter) == 32, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, ioRatio) == 92, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, user) == 104, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, version) == 116, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 128, "AEffect layout");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(offsetof(VstSpeakerArrangement, numChannels) == 4, "arrangement layout");
#endif
