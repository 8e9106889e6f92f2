/*
 * Adapts the host's editor calls to the platform window and relays its size requests back.
 */
#include "vst/VstEditor.h"

VstEditor::VstEditor(AudioEffectX& effect, std::unique_ptr<EditorWindow> editorWindow)
    : AEffEditor(&effect), host(effect), window(std::move(editorWindow)) {
    window->setHost(this);
}

bool VstEditor::requestSize(EditorSize size) { return host.sizeWindow(size.width, size.height); }

bool VstEditor::getRect(ERect** out) {
    if (!out) return false;
    const EditorSize size = window->size();
    // ERect order is top, left, bottom, right: 600 wide by 400 high gives {0, 0, 400, 600}.
    rect = {0, 0, static_cast<VstInt16>(size.height), static_cast<VstInt16>(size.width)};
    *out = &rect;
    return true;
}

bool VstEditor::openFromHost(void* parent, VstIntPtr value) {
    // Cleared first so isOpen() answers false if opening fails.
    systemWindow = nullptr;
    if (!window->open(parent, reinterpret_cast<void*>(value))) return false;
    systemWindow = parent;
    return true;
}

void VstEditor::close() {
    window->close();
    systemWindow = nullptr;
}
