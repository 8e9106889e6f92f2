/*
 * Selects the platform's editor at compile time; a build without one returns null, and VstEffect
 * then sets no editor.
 */
#include "vst/EditorFactory.h"

#if defined(_WIN32)
#include "editor/win32/PreampEditor.h"

std::unique_ptr<EditorWindow> makeEditor(EditorPort& port) { return std::make_unique<PreampEditor>(port); }
// Runs on every DllMain notification, so repeated calls must stay harmless.
void recordEditorModule(void* module) noexcept { setModuleInstance(static_cast<HINSTANCE>(module)); }
#elif defined(DORN_NO_EDITOR)
// Built without the Linux editor: the module has none.
std::unique_ptr<EditorWindow> makeEditor(EditorPort&) { return nullptr; }
void recordEditorModule(void*) noexcept {}
#else
#include "editor/linux/LinuxEditor.h"

std::unique_ptr<EditorWindow> makeEditor(EditorPort& port) { return std::make_unique<LinuxEditor>(port); }
void recordEditorModule(void*) noexcept {}
#endif
