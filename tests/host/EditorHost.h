#pragma once
// A Win32 host for the plug-in's editor: loads a plug-in module through its
// entry point, records audioMasterAutomate from any thread, gives the editor a
// top-level window, pumps messages, runs audio blocks on a thread of its own,
// drives the controls with synthetic mouse and keyboard input, and reads back
// what the screen shows (pixels, PNG files, decoded skin pictures).
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/SizeRequests.h"
#include "vst/AEffect.h"

namespace edhost {

// ---- host callback ------------------------------------------------------------

struct Automation {
    AEffect* effect;
    VstInt32 index;
    float value;
};

class AutomationLog {
public:
    void add(const Automation& a) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(a);
    }
    std::vector<Automation> calls(AEffect* effect = nullptr) const {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Automation> out;
        for (const Automation& a : calls_)
            if (!effect || a.effect == effect) out.push_back(a);
        return out;
    }
    // Calls for one parameter index.
    std::vector<float> values(VstInt32 index, AEffect* effect = nullptr) const {
        std::vector<float> out;
        for (const Automation& a : calls(effect))
            if (a.index == index) out.push_back(a.value);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<Automation> calls_;
};

inline AutomationLog& automation() {
    static AutomationLog log;
    return log;
}

using hostsize::SizeRequest;
using hostsize::sizeAnswer;
using hostsize::sizeRequests;

inline VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                                          float opt) {
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterAutomate: automation().add({effect, index, opt}); return 0;
    case audioMasterSizeWindow: sizeRequests().push_back({index, value}); return sizeAnswer();
    default: return 0;
    }
}

// ---- module and instance ------------------------------------------------------

typedef AEffect* (*EntryProc)(audioMasterCallback);

class Module {
public:
    explicit Module(const std::string& file) : file_(file) {
        handle_ = LoadLibraryA(file.c_str());
        if (handle_)
            entry_ = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(handle_, "VSTPluginMain")));
    }
    ~Module() {
        if (handle_) FreeLibrary(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return entry_ != nullptr; }
    HMODULE handle() const { return handle_; }
    const std::string& file() const { return file_; }
    AEffect* create() const { return entry_ ? entry_(hostCallback) : nullptr; }
    // Class name of a control class in this module: file name + suffix.
    std::string controlClass(const char* suffix) const {
        char path[MAX_PATH + 1] = {};
        GetModuleFileNameA(handle_, path, MAX_PATH);
        std::string name = path;
        size_t slash = name.find_last_of('\\');
        name = slash == std::string::npos ? std::string() : name.substr(slash + 1);
        return name + suffix;
    }
    bool classRegistered(const std::string& name) const {
        WNDCLASSEXA info{};
        info.cbSize = sizeof info;
        return GetClassInfoExA(handle_, name.c_str(), &info) != 0;
    }

private:
    std::string file_;
    HMODULE handle_ = nullptr;
    EntryProc entry_ = nullptr;
};

class Plugin {
public:
    explicit Plugin(const Module& m) : effect_(m.create()) {}
    explicit Plugin(AEffect* e) : effect_(e) {}
    ~Plugin() { close(); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect* get() const { return effect_; }
    explicit operator bool() const { return effect_ != nullptr; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void set(VstInt32 index, float value) const { effect_->setParameter(effect_, index, value); }
    float get(VstInt32 index) const { return effect_->getParameter(effect_, index); }
    bool hasEditor() const { return effect_ && (effect_->flags & effFlagsHasEditor) != 0; }
    // The editor's size from effEditGetRect; 0 x 0 when it answers nothing.
    SIZE editorSize() const {
        ERect* r = nullptr;
        if (!dispatch(effEditGetRect, 0, 0, &r) || !r) return SIZE{0, 0};
        return SIZE{r->right - r->left, r->bottom - r->top};
    }
    // As hosts do: the size first, then the window.
    bool openEditor(HWND parent) const {
        editorSize();
        return dispatch(effEditOpen, 0, 0, parent) != 0;
    }
    void closeEditor() const { dispatch(effEditClose); }
    // effClose deletes the instance.
    void close() {
        if (effect_) dispatch(effClose);
        effect_ = nullptr;
    }

private:
    AEffect* effect_;
};

// ---- windows and messages -----------------------------------------------------

inline void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps messages for about ms milliseconds.
inline void pumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
    pump();
}

// Pumps until done() holds or timeoutMs passes; answers done().
template <class F>
bool pumpUntil(F done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

inline LRESULT CALLBACK hostWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
}

// A borderless top-level window whose client area starts at the given screen point.
class HostWindow {
public:
    HostWindow(int x, int y, int width = 853, int height = 380) {
        static const char* kClass = "DornTestHostWindow";
        WNDCLASSA c{};
        c.lpfnWndProc = hostWindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = kClass;
        RegisterClassA(&c);  // fails harmlessly once registered
        window_ = CreateWindowExA(0, kClass, "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width, height,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetForegroundWindow(window_);
        pumpFor(20);
    }
    ~HostWindow() {
        if (window_) DestroyWindow(window_);
        pump();
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND get() const { return window_; }
    POINT origin() const {
        POINT p{0, 0};
        ClientToScreen(window_, &p);
        return p;
    }
    // The editor window inside, or none.
    HWND editor() const { return FindWindowExA(window_, nullptr, "QenFerrotoneDornWndClass", nullptr); }
    int editorCount() const {
        int n = 0;
        for (HWND w = FindWindowExA(window_, nullptr, nullptr, nullptr); w;
             w = FindWindowExA(window_, w, nullptr, nullptr))
            ++n;
        return n;
    }

private:
    HWND window_ = nullptr;
};

// A child control of the editor: its class name and rectangle in editor coordinates.
struct Control {
    HWND window = nullptr;
    std::string className;
    RECT rect{};
    bool contains(double x, double y) const { return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom; }
};

inline std::vector<Control> controlsOf(HWND editor) {
    std::vector<Control> out;
    if (!editor) return out;
    for (HWND w = FindWindowExA(editor, nullptr, nullptr, nullptr); w; w = FindWindowExA(editor, w, nullptr, nullptr)) {
        Control c;
        c.window = w;
        char name[300] = {};
        GetClassNameA(w, name, sizeof name);
        c.className = name;
        GetWindowRect(w, &c.rect);
        MapWindowPoints(HWND_DESKTOP, editor, reinterpret_cast<POINT*>(&c.rect), 2);
        out.push_back(c);
    }
    return out;
}

// The control of the class ending in suffix that contains the editor point (x, y).
inline Control findControl(HWND editor, const char* suffix, double x, double y) {
    const std::string s = suffix;
    for (const Control& c : controlsOf(editor))
        if (c.className.size() >= s.size() && c.className.compare(c.className.size() - s.size(), s.size(), s) == 0 &&
            c.contains(x, y))
            return c;
    return Control();
}

// ---- synthetic input ----------------------------------------------------------

class Input {
public:
    // Moves the pointer to a screen point.
    static void moveTo(int x, int y) {
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        // Absolute coordinates run 0..65535 over the screen; aim at the pixel's centre.
        in.mi.dx = static_cast<LONG>((x * 65536LL + 32768) / sw);
        in.mi.dy = static_cast<LONG>((y * 65536LL + 32768) / sh);
        sendMouse(in);
    }
    static void button(bool down) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        sendMouse(in);
    }
    static void wheel(int delta) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_WHEEL;
        in.mi.mouseData = static_cast<DWORD>(delta);
        sendMouse(in);
    }
    static void key(WORD vk, bool down) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &in, sizeof in);
    }
    // Modifier keys held down, repeated with every mouse event: under wine
    // on X a pointer event takes the X server's modifier state, which knows
    // nothing of keys injected here.
    static std::vector<WORD>& held() {
        static std::vector<WORD> keys;
        return keys;
    }

private:
    static void sendMouse(const INPUT& mouse) {
        std::vector<INPUT> batch;
        for (WORD vk : held()) {
            INPUT k{};
            k.type = INPUT_KEYBOARD;
            k.ki.wVk = vk;
            batch.push_back(k);
        }
        batch.push_back(mouse);
        SendInput(static_cast<UINT>(batch.size()), batch.data(), sizeof(INPUT));
    }
};

// Drives one editor's window as a user would, in editor coordinates.
class User {
public:
    explicit User(const HostWindow& host) : host_(host) {}

    void moveTo(int x, int y) {
        POINT o = host_.origin();
        Input::moveTo(o.x + x, o.y + y);
        pumpFor(5);
    }
    // A press and release at one point.
    void click(int x, int y) {
        separateFromLastPress(x, y);
        moveTo(x, y);
        press();
        release();
    }
    // Waits when a press at (x, y) would pair with the previous one into a
    // double click (the controls' classes ask for double clicks).
    void separateFromLastPress(int x, int y) {
        POINT o = host_.origin();
        POINT p{o.x + x, o.y + y};
        const DWORD now = GetTickCount();
        if (now - lastPress_ <= GetDoubleClickTime() + 20 && std::abs(p.x - lastPoint_.x) <= 8 &&
            std::abs(p.y - lastPoint_.y) <= 8)
            pumpFor(static_cast<int>(GetDoubleClickTime() + 40 - (now - lastPress_)));
    }
    void doubleClick(int x, int y) {
        click(x, y);
        press();
        release();
    }
    void press() {
        Input::button(true);
        lastPress_ = GetTickCount();
        GetCursorPos(&lastPoint_);
        pumpFor(10);
    }
    void release() {
        Input::button(false);
        pumpFor(10);
    }
    // Press at (x, y), move vertically by dy pixels in single steps, release.
    void drag(int x, int y, int dy) {
        separateFromLastPress(x, y);
        moveTo(x, y);
        press();
        const int step = dy < 0 ? -1 : 1;
        for (int i = step; i != dy + step; i += step) {
            // One move message per pixel: wait for each before the next, so
            // that none is merged into a later one.
            POINT o = host_.origin();
            Input::moveTo(o.x + x, o.y + y + i);
            pumpUntil(
                [&] {
                    POINT p;
                    GetCursorPos(&p);
                    return p.y == o.y + y + i;
                },
                200);
            pumpFor(3);
        }
        pumpFor(10);
        release();
    }
    void wheel(int x, int y, int delta) {
        moveTo(x, y);
        Input::wheel(delta);
        pumpFor(10);
    }

private:
    const HostWindow& host_;
    DWORD lastPress_ = 0;
    POINT lastPoint_{-1000, -1000};
};

// Holds a key down for its lifetime.
class KeyHeld {
public:
    // The key state reaches this thread's input some time after SendInput:
    // mouse messages carry it only from then on.
    explicit KeyHeld(WORD vk) : vk_(vk) {
        Input::held().push_back(vk_);
        Input::key(vk_, true);
        pumpUntil([this] { return (GetKeyState(vk_) & 0x8000) != 0; }, 500);
        pumpFor(20);
    }
    ~KeyHeld() {
        Input::held().erase(std::find(Input::held().begin(), Input::held().end(), vk_));
        Input::key(vk_, false);
        pumpUntil([this] { return (GetKeyState(vk_) & 0x8000) == 0; }, 500);
        pumpFor(20);
    }

private:
    WORD vk_;
};

// ---- pictures -----------------------------------------------------------------

// 0x00RRGGBB pixels, rows top down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    static int red(uint32_t p) { return (p >> 16) & 0xFF; }
    static int green(uint32_t p) { return (p >> 8) & 0xFF; }
    static int blue(uint32_t p) { return p & 0xFF; }
    static double luma(uint32_t p) { return 0.299 * red(p) + 0.587 * green(p) + 0.114 * blue(p); }
    Image crop(int x, int y, int w, int h) const {
        Image out;
        out.width = w;
        out.height = h;
        out.pixels.resize(static_cast<size_t>(w) * h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.pixels[static_cast<size_t>(j) * w + i] = at(x + i, y + j);
        return out;
    }
    // Sum of absolute channel differences against another image of the same size.
    long difference(const Image& o) const {
        long total = 0;
        for (size_t i = 0; i < pixels.size() && i < o.pixels.size(); ++i)
            total += std::abs(red(pixels[i]) - red(o.pixels[i])) + std::abs(green(pixels[i]) - green(o.pixels[i])) +
                     std::abs(blue(pixels[i]) - blue(o.pixels[i]));
        return total;
    }
};

// What the screen shows of a window's client area: a block transfer from its
// device context (child windows included) into a DIB.
inline Image capture(HWND window) {
    Image out;
    RECT r{};
    GetClientRect(window, &r);
    out.width = r.right;
    out.height = r.bottom;
    if (out.width <= 0 || out.height <= 0) return out;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = out.width;
    info.bmiHeader.biHeight = -out.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, out.width, out.height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    out.pixels.assign(p, p + static_cast<size_t>(out.width) * out.height);
    for (uint32_t& v : out.pixels) v &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return out;
}

template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Keeps COM initialised on the calling thread for its lifetime.
class ComScope {
public:
    explicit ComScope(DWORD mode = COINIT_APARTMENTTHREADED) : ok_(SUCCEEDED(CoInitializeEx(nullptr, mode))) {}
    ~ComScope() {
        if (ok_) CoUninitialize();
    }

private:
    bool ok_;
};

inline IWICImagingFactory* imagingFactory() {
    IWICImagingFactory* f = nullptr;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f));
    return f;
}

// Writes an image as PNG (needs COM on this thread); answers success.
inline bool savePng(const Image& image, const std::string& path) {
    IWICImagingFactory* factory = imagingFactory();
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    std::wstring wide(path.begin(), path.end());
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    std::vector<uint32_t> rows = image.pixels;
    bool ok = factory && SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) &&
              SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
              SUCCEEDED(frame->SetSize(image.width, image.height)) && SUCCEEDED(frame->SetPixelFormat(&format));
    // The encoder may settle on another format; only this one is written.
    ok = ok && IsEqualGUID(format, GUID_WICPixelFormat32bppBGR) &&
         SUCCEEDED(frame->WritePixels(image.height, image.width * 4, static_cast<UINT>(rows.size() * 4),
                                      reinterpret_cast<BYTE*>(rows.data()))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    release(frame);
    release(encoder);
    release(stream);
    release(factory);
    return ok;
}

// A skin picture decoded from a module's PNG resource, premultiplied BGRA
// (alpha kept apart); empty when missing. Needs COM on this thread.
struct Picture {
    Image colour;
    std::vector<uint8_t> alpha;
    int alphaAt(int x, int y) const { return alpha[static_cast<size_t>(y) * colour.width + x]; }
};

inline Picture decodeResource(HMODULE module, int id) {
    Picture out;
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), "PNG");
    HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
    const void* data = handle ? LockResource(handle) : nullptr;
    const DWORD size = info ? SizeofResource(module, info) : 0;
    if (!data || size == 0) return out;
    IWICImagingFactory* factory = imagingFactory();
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT w = 0, h = 0;
    bool ok = factory && SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), size)) &&
              SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                              0.0, WICBitmapPaletteTypeCustom)) &&
              SUCCEEDED(converter->GetSize(&w, &h)) && w > 0 && h > 0;
    if (ok) {
        std::vector<uint32_t> bgra(static_cast<size_t>(w) * h);
        ok = SUCCEEDED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size() * 4),
                                             reinterpret_cast<BYTE*>(bgra.data())));
        if (ok) {
            out.colour.width = static_cast<int>(w);
            out.colour.height = static_cast<int>(h);
            out.colour.pixels.resize(bgra.size());
            out.alpha.resize(bgra.size());
            for (size_t i = 0; i < bgra.size(); ++i) {
                out.colour.pixels[i] = bgra[i] & 0xFFFFFF;
                out.alpha[i] = static_cast<uint8_t>(bgra[i] >> 24);
            }
        }
    }
    release(converter);
    release(frame);
    release(decoder);
    release(stream);
    release(factory);
    return out;
}

// ---- GDI headroom -------------------------------------------------------------

// GDI objects that can still be created: 1 x 1 bitmaps until creation fails,
// all deleted again. The process's object count is unreadable under wine.
inline int gdiHeadroom() {
    static std::vector<HBITMAP> made(100000);
    int n = 0;
    while (n < static_cast<int>(made.size())) {
        HBITMAP b = CreateBitmap(1, 1, 1, 1, nullptr);
        if (!b) break;
        made[n++] = b;
    }
    for (int i = 0; i < n; ++i) DeleteObject(made[i]);
    return n;
}

// ---- audio --------------------------------------------------------------------

enum class Signal { silence, hiss, loud };

// Audio blocks on a thread of their own, as a host's audio thread runs them:
// stereo, single precision, 256 frames, back to back. Records each block's time.
class AudioThread {
public:
    static constexpr int kFrames = 256;

    explicit AudioThread(AEffect* effect, Signal s = Signal::silence) : effect_(effect), signal_(static_cast<int>(s)) {
        times_.reserve(1 << 20);
        thread_ = std::thread([this] { run(); });
    }
    ~AudioThread() { stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void setSignal(Signal s) { signal_.store(static_cast<int>(s)); }
    // About 5 ms between blocks (near real time at 44.1 kHz) instead of back to back.
    void setPaced(bool on) { paced_.store(on); }
    void stop() {
        running_.store(false);
        if (thread_.joinable()) thread_.join();
    }
    long blocks() const { return blocks_.load(); }
    // Waits (pumping messages) until n more blocks have run.
    bool waitBlocks(long n, int timeoutMs = 5000) {
        const long target = blocks() + n;
        return pumpUntil([&] { return blocks() >= target; }, timeoutMs);
    }
    // Block durations in microseconds; valid after stop().
    std::vector<double> blockMicros() const {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        std::vector<double> out;
        out.reserve(times_.size());
        for (int64_t t : times_) out.push_back(t * 1e6 / static_cast<double>(f.QuadPart));
        return out;
    }
    void recordTimes(bool on) { recording_.store(on); }

private:
    void run() {
        std::vector<float> in0(kFrames), in1(kFrames), out0(kFrames), out1(kFrames);
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), out1.data()};
        uint32_t noise = 12345;
        double phase = 0.0;
        while (running_.load()) {
            const Signal s = static_cast<Signal>(signal_.load());
            for (int i = 0; i < kFrames; ++i) {
                float v = 0.0f;
                if (s == Signal::hiss) {
                    // Uniform noise with an RMS of 0.001 (-60 dBFS): amplitude 0.001 * sqrt(3).
                    noise = noise * 1664525u + 1013904223u;
                    v = static_cast<float>((noise / 4294967296.0 * 2.0 - 1.0) * 0.0017320508);
                } else if (s == Signal::loud) {
                    v = static_cast<float>(0.9 * std::sin(phase));
                    phase += 2.0 * 3.141592653589793 * 110.0 / 44100.0;
                    if (phase > 6.283185307179586) phase -= 6.283185307179586;
                }
                in0[i] = in1[i] = v;
            }
            LARGE_INTEGER t0, t1;
            QueryPerformanceCounter(&t0);
            effect_->processReplacing(effect_, ins, outs, kFrames);
            QueryPerformanceCounter(&t1);
            if (recording_.load(std::memory_order_relaxed) && times_.size() < times_.capacity())
                times_.push_back(t1.QuadPart - t0.QuadPart);
            blocks_.fetch_add(1);
            if (paced_.load(std::memory_order_relaxed))
                Sleep(5);
            else
                std::this_thread::yield();  // lets the user-interface thread in on a single core
        }
    }

    AEffect* effect_;
    std::atomic<int> signal_;
    std::atomic<bool> running_{true};
    std::atomic<bool> recording_{false};
    std::atomic<bool> paced_{false};
    std::atomic<long> blocks_{0};
    std::vector<int64_t> times_;
    std::thread thread_;
};

}  // namespace edhost
