#pragma once
// The one place that knows whether this build has an editor.
#include "plugin/EditorPort.h"

class AudioEffect;

// Makes this build's editor for `effect`, reading it through `port`; the
// editor registers itself with setEditor and goes with the effect. nullptr
// in a build without an editor.
PortUser* makeEditor(AudioEffect& effect, EditorPort& port);

// The module (on Windows its HINSTANCE) whose window classes and pictures the
// editor uses; recorded by the library's entry point.
void recordEditorModule(void* module) noexcept;
