#pragma once
// Skin pictures: PNG resources of type "PNG" inside the plug-in module.
// Threads: any thread on which COM is usable (see ComScope).
#include "base/Win32.h"

// Decodes PNG resource `id` into a 32-bit premultiplied BGRA, top-down DIB
// section; null when the resource is missing, undecodable or empty.
HBITMAP LoadPngResource(HINSTANCE module, int id);

// Width and height of a bitmap; false for none.
bool bitmapSize(HBITMAP bitmap, int& width, int& height);

// COM for the current thread for the lifetime of the object, balanced on the
// same thread. A thread already in another apartment keeps it (COM is usable
// there as it is) and is left alone.
class ComScope {
public:
    ComScope();
    ~ComScope();
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool initialised() const noexcept { return initialised_; }

private:
    bool initialised_ = false;
};
