#pragma once
// A platform's editor as the VST 2.4 interface sees one: the rectangle the
// host asks for, its open, close and idle calls, and the editor's requests
// for a new size as audioMasterSizeWindow. Owned by the effect through the
// base's editor pointer; the editor itself lives as long as this.
//
// Threads: the host's user-interface thread.
#include <memory>

#include "contract/EditorWindow.h"
#include "vst/AudioEffect.h"

class VstEditor final : public AEffEditor, private EditorHost {
public:
    VstEditor(AudioEffectX& effect, std::unique_ptr<EditorWindow> window);

    // The window's size with its top-left corner at 0, 0.
    bool getRect(ERect** rect) override;
    bool open(void* parent) override { return openFromHost(parent, 0); }
    // effEditOpen's value: some Linux hosts give their Xlib Display* there.
    bool openFromHost(void* parent, VstIntPtr value) override;
    void close() override;
    void idle() override { window->idle(); }

private:
    // EditorHost
    bool requestSize(EditorSize size) override;

    AudioEffectX& host;
    std::unique_ptr<EditorWindow> window;
    ERect rect = {0, 0, 0, 0};
};
