#include "plugin/EditorFactory.h"

#ifdef DORN_HAS_EDITOR
#include "editor/PreampEditor.h"

PortUser* makeEditor(AudioEffect& effect, EditorPort& port) { return new PreampEditor(effect, port); }
void recordEditorModule(void* module) noexcept { setModuleInstance(static_cast<HINSTANCE>(module)); }
#else
PortUser* makeEditor(AudioEffect&, EditorPort&) { return nullptr; }
void recordEditorModule(void*) noexcept {}
#endif
