// Prints the premultiplied BGRA pixels the Windows editor decodes from each
// PNG resource of a plug-in module, as "id width height digest png-digest"
// lines (the last one of the PNG bytes decoded), the reference the native
// decoder is tested against. With a directory as second
// argument it also writes each picture there as id.bgra (raw, top-down).
//
//   wine wic_digests.exe FerrotoneDorn.dll > tests/linux/wic-digests.txt
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/linux/PixelDigest.h"

namespace {

// Takes the pointer by reference and nulls it, and accepts null, so decode can release all its
// interfaces at the end however far it got.
template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Runs once per PNG resource; `ids` is the address of main's vector. A resource named by a string
// has no integer id and is skipped, and TRUE keeps the enumeration going.
BOOL CALLBACK collectId(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids) {
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(ids)->push_back(static_cast<int>(
        reinterpret_cast<uintptr_t>(name)));
    return TRUE;
}

// The editor's own decoding: the PNG decoder, then conversion to 32bppPBGRA.
bool decode(HMODULE module, int id, UINT& w, UINT& h, std::vector<BYTE>& pixels, uint64_t& pngDigest) {
    // A failed step leaves null or zero for the next, so the one test below covers the whole
    // lookup.
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), "PNG");
    HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
    const void* data = handle ? LockResource(handle) : nullptr;
    const DWORD size = info ? SizeofResource(module, info) : 0;
    if (!data || size == 0) return false;
    pngDigest = pixelDigest(data, size);
    // The stream needs a movable global block of its own, which the locked resource data is not.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return false;
    memcpy(GlobalLock(copy), data, size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last release; only when no stream
    // was made must it be freed here.
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        GlobalFree(copy);
        return false;
    }
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* converted = nullptr;
    // The chain stops at the first failure, leaving the later pointers null. COM must already be
    // initialized on this thread, as main does.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICPngDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                                         reinterpret_cast<void**>(&decoder))) &&
              SUCCEEDED(decoder->Initialize(stream, WICDecodeMetadataCacheOnLoad)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) &&
              SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame, &converted)) &&
              SUCCEEDED(converted->GetSize(&w, &h)) && w > 0 && h > 0;
    if (ok) {
        // Four bytes a pixel and no row padding: a 3 x 2 picture has a stride of 12 and takes 24
        // bytes. The null rectangle below means the whole picture.
        pixels.resize(static_cast<size_t>(w) * h * 4);
        ok = SUCCEEDED(converted->CopyPixels(nullptr, 4 * w, static_cast<UINT>(pixels.size()), pixels.data()));
    }
    release(converted);
    release(frame);
    release(decoder);
    release(stream);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wic_digests MODULE.dll [DUMP-DIR]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    // Mapped as data, the module's resources can be read without running its code or loading its
    // imports.
    HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::fprintf(stderr, "wic_digests: cannot load %s\n", argv[1]);
        return 1;
    }
    std::vector<int> ids;
    EnumResourceNamesA(module, "PNG", collectId, reinterpret_cast<LONG_PTR>(&ids));
    // A module without numbered PNG resources counts as a failure; one that does not decode also
    // sets 1, but the rest are still printed.
    int status = ids.empty() ? 1 : 0;
    for (int id : ids) {
        UINT w = 0, h = 0;
        std::vector<BYTE> pixels;
        uint64_t png = 0;
        if (!decode(module, id, w, h, pixels, png)) {
            std::fprintf(stderr, "wic_digests: resource %d does not decode\n", id);
            status = 1;
            continue;
        }
        std::printf("%d %u %u %016" PRIx64 " %016" PRIx64 "\n", id, w, h, pixelDigest(pixels.data(), pixels.size()),
                    png);
        if (argc > 2) {
            // The dump has no header, so its width and height must come from the printed line.
            const std::string path = std::string(argv[2]) + "/" + std::to_string(id) + ".bgra";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(pixels.data(), 1, pixels.size(), f);
                std::fclose(f);
            }
        }
    }
    FreeLibrary(module);
    CoUninitialize();
    return status;
}
