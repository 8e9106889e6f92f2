/*
 * Chooses the editor at build time: PreampEditor on Windows, LinuxEditor elsewhere, null without
 * DORN_HAS_EDITOR. Only the Windows editor build passes the module on, so callers need no
 * conditions of their own.
 */
#include "plugin/EditorFactory.h"

#if defined(DORN_HAS_EDITOR) && defined(_WIN32)
#include "editor/PreampEditor.h"

PortUser* makeEditor(AudioEffect& effect, EditorPort& port) { return new PreampEditor(effect, port); }
void recordEditorModule(void* module) noexcept { setModuleInstance(static_cast<HINSTANCE>(module)); }
#elif defined(DORN_HAS_EDITOR)
#include "editor/linux/LinuxEditor.h"

PortUser* makeEditor(AudioEffect& effect, EditorPort& port) { return new LinuxEditor(effect, port); }
void recordEditorModule(void*) noexcept {}
#else
PortUser* makeEditor(AudioEffect&, EditorPort&) { return nullptr; }
void recordEditorModule(void*) noexcept {}
#endif
