#include "plugin/EditorFactory.h"

#ifdef DORN_HAS_EDITOR
#include "editor/PreampEditor.h"

PortUser* makeEditor(AudioEffect& effect, EditorPort& port) { return new PreampEditor(effect, port); }
#else
PortUser* makeEditor(AudioEffect&, EditorPort&) { return nullptr; }
#endif
