/*
 * Turns a PNG held in a module's resources into a GDI bitmap. The bytes become a stream, the
 * Windows Imaging Component decodes and converts it, and the pixels land in a bitmap the caller
 * owns. COM must already be initialised on the thread, which a ComScope provides.
 */
#include "editor/win32/PngResource.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>

#include "editor/win32/GdiMemDC.h"

namespace {

template <class T>
void releaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// A stream over a movable copy of the resource bytes; the stream frees the copy.
IStream* streamOnResource(HINSTANCE module, int id) {
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), "PNG");
    if (!info) return nullptr;
    const DWORD size = SizeofResource(module, info);
    HGLOBAL resource = LoadResource(module, info);
    const void* bytes = resource ? LockResource(resource) : nullptr;
    if (!bytes || size == 0) return nullptr;
    // CreateStreamOnHGlobal needs a movable global block, which resource memory is not.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    void* dst = GlobalLock(copy);
    if (!dst) {
        GlobalFree(copy);
        return nullptr;
    }
    std::memcpy(dst, bytes, size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    // The stream owns the copy only once it exists, so on failure the copy is freed here.
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream)) || !stream) {
        GlobalFree(copy);
        return nullptr;
    }
    return stream;
}

}  // namespace

HBITMAP LoadPngResource(HINSTANCE module, int id) {
    IStream* stream = streamOnResource(module, id);
    if (!stream) return nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* converted = nullptr;
    HBITMAP bitmap = nullptr;
    UINT frames = 0, w = 0, h = 0;
    // The first failing step ends the chain with bitmap still null, and the releases below skip
    // whatever was not obtained. A file with several frames is refused.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICPngDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                                   reinterpret_cast<void**>(&decoder))) &&
        SUCCEEDED(decoder->Initialize(stream, WICDecodeMetadataCacheOnLoad)) &&
        SUCCEEDED(decoder->GetFrameCount(&frames)) && frames == 1 && SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame, &converted)) &&
        SUCCEEDED(converted->GetSize(&w, &h)) && w > 0 && h > 0 && w < 0x8000 && h < 0x8000) {
        uint32_t* bits = nullptr;
        bitmap = createPixelBitmap(static_cast<int32_t>(w), static_cast<int32_t>(h), &bits);
        if (bitmap) {
            // Rows of 32-bit pixels need no padding. With both sides at most 32767, stride * h
            // peaks at 131068 * 32767 = 4294705156, which still fits a UINT.
            const UINT stride = 4 * w;
            if (FAILED(converted->CopyPixels(nullptr, stride, stride * h, reinterpret_cast<BYTE*>(bits)))) {
                DeleteObject(bitmap);
                bitmap = nullptr;
            }
        }
    }
    releaseCom(converted);
    releaseCom(frame);
    releaseCom(decoder);
    releaseCom(stream);
    return bitmap;
}

bool bitmapSize(HBITMAP bitmap, int& width, int& height) {
    width = height = 0;
    BITMAP info;
    if (!bitmap || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return false;
    width = info.bmWidth;
    height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return true;
}

ComScope::ComScope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    initialised_ = SUCCEEDED(hr);  // S_OK or S_FALSE: one CoUninitialize owed
}

ComScope::~ComScope() {
    // A failed CoInitializeEx took no reference, so uninitialising then would drop one held by
    // other code on the thread.
    if (initialised_) CoUninitialize();
}
