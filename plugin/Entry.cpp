// Placeholder until the plug-in shell lands.
#include "vst/AEffect.h"
extern "C" AEffect* VSTPluginMain(audioMasterCallback) { return nullptr; }
