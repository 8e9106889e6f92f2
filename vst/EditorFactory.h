#pragma once
// The plug-in module's editor: the Win32 editor in the Windows DLL, the X11
// editor in the Linux shared object. Compiled into the module alone.
#include <memory>

#include "contract/EditorPort.h"
#include "contract/EditorWindow.h"

// This platform's editor reading the effect through `port`.
std::unique_ptr<EditorWindow> makeEditor(EditorPort& port);

// The module (on Windows its HINSTANCE) whose window classes and pictures the
// editor uses; recorded by the library's entry point.
void recordEditorModule(void* module) noexcept;
