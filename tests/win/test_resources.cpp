// The skin images inside the plug-in module: each PNG resource is decoded the
// way the editor decodes it (WIC, 32-bit premultiplied BGRA) and checked
// against what the editor composes it with: sizes, alpha kinds, the 24-row
// button frames over their piece of the face, lamps that fade in from the
// face, transparent digit segments and display grids on the display axes.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/graphics/EditorLayout.h"

namespace {

// A decoded image held in ordinary memory, so pixel checks need no WIC object once decode() has
// returned. Each pixel is four bytes in the order blue, green, red, alpha. The colours are already
// multiplied by alpha, so an empty pixel should be four zeros.
struct Picture {
    int width = 0;
    int height = 0;
    unsigned frames = 0;
    bool png = false;
    std::vector<uint8_t> bgra;  // premultiplied, top-down, stride 4 * width

    // Rows follow each other without padding, so in a 30-wide strip pixel (2, 24) starts at byte
    // (24 * 30 + 2) * 4 = 2888. There is no range check: callers must keep x and y inside the
    // picture, and an empty Picture has no valid position.
    const uint8_t* at(int x, int y) const { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
    int alpha(int x, int y) const { return at(x, y)[3]; }
    // Rec. 601 luma of the premultiplied colour.
    double luma(int x, int y) const {
        const uint8_t* p = at(x, y);
        // The bytes are blue, green, red, so the weights run in that order. They add up to 1,
        // which keeps the result between 0 and 255.
        return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
    }
};

// Takes the pointer by reference and nulls it, so a second call does nothing. Pointers that were
// never filled in are skipped, which lets decode() clean up the same way after success and after a
// failure halfway.
template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Loads the module and the imaging factory once for the whole suite. The tests share both through
// static members and only read from them.
class Resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // S_FALSE, meaning COM was already initialised on this thread, also counts as success and
        // must be balanced by CoUninitialize. A real failure must not be, so the outcome is
        // remembered for the teardown.
        comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        // As a data file: the images are read without running the library.
        module = LoadLibraryExA(DORN_PLUGIN_FILE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&factory));
    }
    static void TearDownTestSuite() {
        // The factory is a COM object, so it has to go before CoUninitialize.
        release(factory);
        if (module) FreeLibrary(module);
        module = nullptr;
        if (comReady) CoUninitialize();
    }

    // Failures in the suite set-up are reported here, once per test. A fatal failure in SetUp
    // makes GoogleTest skip the test body, so decode() is not reached with a null module or
    // factory.
    void SetUp() override {
        ASSERT_NE(module, nullptr) << "cannot load " << DORN_PLUGIN_FILE;
        ASSERT_NE(factory, nullptr) << "no imaging factory";
    }

    // Decodes PNG resource id; false when it is missing or undecodable.
    static bool decode(int id, Picture& out) {
        // Clearing the result first means a missing resource leaves an empty picture with width 0,
        // not the pixels of an earlier call.
        out = Picture();
        HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), "PNG");
        if (!info) return false;
        // Neither the handle nor the locked pointer needs freeing. The bytes belong to the loaded
        // module and stay valid until FreeLibrary.
        HGLOBAL handle = LoadResource(module, info);
        const void* data = handle ? LockResource(handle) : nullptr;
        DWORD size = SizeofResource(module, info);
        if (!data || size == 0) return false;

        IWICStream* stream = nullptr;
        IWICBitmapDecoder* decoder = nullptr;
        IWICBitmapFrameDecode* frame = nullptr;
        IWICFormatConverter* converter = nullptr;
        // Each step runs only if the ones before it succeeded, so no null interface is ever
        // called. The stream reads the resource bytes in place without copying them; the cast only
        // satisfies the non-const parameter.
        bool ok = SUCCEEDED(factory->CreateStream(&stream)) &&
                  SUCCEEDED(stream->InitializeFromMemory(
                      static_cast<BYTE*>(const_cast<void*>(data)), size)) &&
                  SUCCEEDED(factory->CreateDecoderFromStream(
                      stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder));
        GUID container{};
        UINT frames = 0;
        // The container format is asked of the decoder because the resource type "PNG" is just a
        // label; the bytes themselves decide. Only frame 0 is converted, and the frame count is
        // passed on for the caller to check.
        ok = ok && SUCCEEDED(decoder->GetContainerFormat(&container)) &&
             SUCCEEDED(decoder->GetFrameCount(&frames)) && frames > 0 &&
             SUCCEEDED(decoder->GetFrame(0, &frame)) &&
             SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
             SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA,
                                             WICBitmapDitherTypeNone, nullptr, 0.0,
                                             WICBitmapPaletteTypeCustom));
        UINT w = 0, h = 0;
        ok = ok && SUCCEEDED(converter->GetSize(&w, &h)) && w > 0 && h > 0;
        // The size is known to be non-zero here, so the buffer can be allocated to match the
        // stride of w * 4 bytes. CopyPixels can still fail after the fields are filled, so out
        // counts only when the result is true.
        if (ok) {
            out.width = static_cast<int>(w);
            out.height = static_cast<int>(h);
            out.frames = frames;
            out.png = IsEqualGUID(container, GUID_ContainerFormatPng) != 0;
            out.bgra.resize(static_cast<size_t>(w) * h * 4);
            ok = SUCCEEDED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(out.bgra.size()),
                                                 out.bgra.data()));
        }
        // Reached on success and failure alike, releasing users before what they were built from:
        // converter, frame, decoder, then stream.
        release(converter);
        release(frame);
        release(decoder);
        release(stream);
        return ok;
    }

    // Drops the result of decode(), so a missing face shows up as width 0. Tests assert the width
    // of 853 before they index into it.
    static Picture face() {
        Picture p;
        decode(123, p);
        return p;
    }

    static bool comReady;
    static HMODULE module;
    static IWICImagingFactory* factory;
};

bool Resources::comReady = false;
HMODULE Resources::module = nullptr;
IWICImagingFactory* Resources::factory = nullptr;

enum class Alpha { opaque, perPixel };

// One run of consecutive ids, both ends included, that share a size and an alpha kind. Width and
// height are in editor pixels, before scaling.
struct InventoryCase {
    int firstId, lastId, width, height;
    Alpha alpha;
};

// The ranges join without gaps from 123 to 152, which is why the inventory test can probe 122 and
// 153 as the ids just outside.
const InventoryCase kInventory[] = {
    {123, 123, 853, 380, Alpha::opaque},   // face
    {124, 135, 30, 96, Alpha::opaque},     // button strips
    {136, 141, 38, 38, Alpha::opaque},     // lit lamps
    {142, 142, 168, 80, Alpha::perPixel},  // response grid
    {143, 143, 90, 90, Alpha::perPixel},   // level diagonal
    {144, 152, 39, 51, Alpha::perPixel},   // digit outlines and segments
};

// At every scale: the image drawn for n editor pixels has deviceEdge(n)
// device pixels, under its 1x id moved on by the scale's step.
TEST_F(Resources, InventoryIdsSizesAndAlphaKinds) {
    for (UiScale scale : kUiScales) {
        SCOPED_TRACE(testing::Message() << uiScaleFactor(scale) << "x");
        for (const InventoryCase& c : kInventory) {
            for (int id = scaledImageId(c.firstId, scale); id <= scaledImageId(c.lastId, scale); ++id) {
                SCOPED_TRACE(id);
                Picture p;
                ASSERT_TRUE(decode(id, p));
                EXPECT_TRUE(p.png);
                EXPECT_EQ(p.frames, 1u);
                EXPECT_EQ(p.width, deviceEdge(c.width, scale));
                EXPECT_EQ(p.height, deviceEdge(c.height, scale));
                int transparent = 0, translucent = 0, solid = 0;
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        int a = p.alpha(x, y);
                        (a == 0 ? transparent : a == 255 ? solid : translucent)++;
                    }
                // One pixel that is not fully solid fails an opaque image. A per-pixel image needs
                // at least one empty and one drawn pixel, which catches both a lost alpha channel
                // and a blank picture.
                if (c.alpha == Alpha::opaque) {
                    EXPECT_EQ(transparent + translucent, 0);
                } else {
                    EXPECT_GT(transparent, 0);
                    EXPECT_GT(translucent + solid, 0);
                }
            }
        }
        Picture none;
        // The ids on either side of the set must not resolve to an image at this scale. A new
        // image at either end therefore means extending the table and moving these bounds.
        EXPECT_FALSE(decode(scaledImageId(122, scale), none));
        EXPECT_FALSE(decode(scaledImageId(153, scale), none));
    }
}

struct Place {
    int id, x, y;
};

// Button strips and where the editor puts them on the face.
const Place kButtons[] = {
    {124, 570, 325}, {125, 142, 276}, {126, 83, 54},   {127, 570, 276},
    {128, 106, 325}, {129, 178, 325}, {130, 142, 325}, {131, 460, 54},
    {132, 285, 325}, {133, 272, 54},  {134, 321, 276}, {135, 356, 325},
};

// Sums the absolute blue, green and red differences over two 30 x 24 bands of the same strip;
// alpha is left out. Identical bands give 0.
int bandDifference(const Picture& strip, int bandA, int bandB) {
    int total = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 30; ++x)
            for (int k = 0; k < 3; ++k)
                total += std::abs(strip.at(x, bandA * 24 + y)[k] - strip.at(x, bandB * 24 + y)[k]);
    return total;
}

// How much redder than green a band is, summed: the LED's light.
int redness(const Picture& strip, int band) {
    int total = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 30; ++x) {
            const uint8_t* p = strip.at(x, band * 24 + y);
            // Clamped at zero per pixel, so greenish pixels cannot cancel the red light. A pixel
            // with red 200 and green 50 adds 150; one with red 50 and green 200 adds nothing.
            total += std::max(0, p[2] - p[1]);
        }
    return total;
}

// The four 24-row bands are, from the top, dark up, dark held, lit up and lit held. Bands 0 and 1
// differ by the press, as do 2 and 3; bands 0 and 2 differ by the light, as do 1 and 3.
TEST_F(Resources, ButtonStripsShowFourStatesOverTheirPieceOfTheFace) {
    const Picture f = face();
    ASSERT_EQ(f.width, 853);
    for (const Place& b : kButtons) {
        SCOPED_TRACE(b.id);
        Picture s;
        ASSERT_TRUE(decode(b.id, s));
        ASSERT_EQ(s.height, 96);
        // The dark frame is exactly what the face shows there.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(0, std::memcmp(s.at(x, y), f.at(b.x + x, b.y + y), 4))
                    << "frame 0 at " << x << "," << y;
        // Every frame joins the face without a seam: the outer ring is the face's.
        for (int band = 1; band < 4; ++band)
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 30; ++x) {
                    // Skips the interior and keeps the one-pixel ring, since only the border has
                    // to match the face in the pressed and lit bands.
                    if (x != 0 && x != 29 && y != 0 && y != 23) continue;
                    ASSERT_EQ(0, std::memcmp(s.at(x, band * 24 + y), f.at(b.x + x, b.y + y), 4))
                        << "frame " << band << " at " << x << "," << y;
                }
        // Four distinct looks: held differs from up, lit is redder than dark.
        EXPECT_GT(bandDifference(s, 0, 1), 500);
        EXPECT_GT(bandDifference(s, 2, 3), 500);
        // Lit is compared with dark in the same press state, so the shift of a held button does
        // not count as light. The margin of 2000 is spread over 720 pixels, just under 3 levels
        // each.
        EXPECT_GT(redness(s, 2), redness(s, 0) + 2000);
        EXPECT_GT(redness(s, 3), redness(s, 1) + 2000);
    }
}

enum class Hue { yellow, orange, red };

struct LampCase {
    int id, x;
    Hue hue;
};

const LampCase kLamps[] = {
    {136, 66, Hue::yellow}, {137, 137, Hue::yellow}, {138, 209, Hue::yellow},
    {139, 280, Hue::orange}, {140, 351, Hue::orange}, {141, 565, Hue::red},
};

// Compares each lamp with the 38 x 38 piece of the face beneath it. The light is judged by what it
// adds to that piece, so the face's own colour does not distort the hue.
TEST_F(Resources, LampsLightUpOnTheFaceTheyCover) {
    const Picture f = face();
    ASSERT_EQ(f.width, 853);
    const int y0 = 218;
    for (const LampCase& c : kLamps) {
        SCOPED_TRACE(c.id);
        Picture lamp;
        ASSERT_TRUE(decode(c.id, lamp));
        ASSERT_EQ(lamp.width, 38);
        double added[3] = {0, 0, 0};
        int edge = 0, changed = 0;
        for (int y = 0; y < 38; ++y)
            for (int x = 0; x < 38; ++x) {
                const uint8_t* l = lamp.at(x, y);
                const uint8_t* b = f.at(c.x + x, y0 + y);
                int d = 0;
                for (int k = 0; k < 3; ++k) {
                    // The largest difference of the three channels stands for the pixel.
                    // Brightening is summed separately per channel, and darkening is ignored
                    // there.
                    d = std::max(d, std::abs(l[k] - b[k]));
                    added[k] += std::max(0, l[k] - b[k]);
                }
                if (x == 0 || x == 37 || y == 0 || y == 37) edge = std::max(edge, d);
                if (d > 40) ++changed;
            }
        // A crossfade must not show the square: the edges are the face's.
        EXPECT_LE(edge, 2);
        EXPECT_GT(changed, 60);
        // Ratios to the added red describe the hue independently of brightness: 1000 red with 600
        // green gives 0.6, which is orange. If no red was added the division gives infinity or
        // NaN, and the blue check below then fails.
        const double greenPerRed = added[1] / added[2];
        const double bluePerRed = added[0] / added[2];
        EXPECT_LT(bluePerRed, 0.45);
        switch (c.hue) {
        case Hue::yellow: EXPECT_GT(greenPerRed, 0.85); break;
        case Hue::orange: EXPECT_GT(greenPerRed, 0.40); EXPECT_LT(greenPerRed, 0.80); break;
        case Hue::red: EXPECT_LT(greenPerRed, 0.40); break;
        }
    }
}

// Checks colour as well as alpha. Premultiplied blending adds the source colour to the background
// directly, so a pixel with zero alpha but leftover colour would still brighten the display.
bool isClear(const Picture& p, int x, int y) {
    const uint8_t* q = p.at(x, y);
    return q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0;
}

TEST_F(Resources, BottomSegmentStaysInsideItsBox) {
    Picture p;
    ASSERT_TRUE(decode(145, p));
    int lit = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The box takes in both limits: columns 2 to 29 and rows 42 to 50. Inside it only
            // nearly solid pixels are counted; outside it a single pixel that is not clear ends
            // the test.
            if (x >= 2 && x <= 29 && y >= 42 && y <= 50) {
                lit += p.alpha(x, y) >= 250;
                continue;
            }
            ASSERT_TRUE(isClear(p, x, y)) << x << "," << y;
        }
    EXPECT_GT(lit, 40);
}

struct SegmentCase {
    int id;
    const char* name;
    double xMin, xMax, yMin, yMax;  // where the segment's alpha centroid must lie
};

// Segment i is image 145 + i: bottom, lower left, upper left, top, upper right,
// lower right, middle. The digit is 39 x 51.
const SegmentCase kSegments[] = {
    {145, "bottom", 10, 25, 42, 50},      {146, "lower left", 0, 14, 28, 45},
    {147, "upper left", 0, 17, 6, 24},    {148, "top", 14, 30, 2, 10},
    {149, "upper right", 24, 39, 6, 24},  {150, "lower right", 21, 36, 28, 45},
    {151, "middle", 12, 28, 22, 30},
};

// Marks each pixel a picture touches at all, including faint antialiased edges, in row-major
// order. Two footprints can be compared by index only when their pictures have the same width.
struct Footprint {
    std::vector<bool> on;
    explicit Footprint(const Picture& p) : on(static_cast<size_t>(p.width) * p.height) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) on[static_cast<size_t>(y) * p.width + x] = p.alpha(x, y) > 0;
    }
};

TEST_F(Resources, SegmentsLightInTheirPlacesAndAreClearElsewhere) {
    for (const SegmentCase& c : kSegments) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_TRUE(decode(c.id, p));
        // Alpha-weighted sums for the centroid, so soft edge pixels pull less than solid ones. The
        // centroid tells whether a segment sits under the right id even though its exact shape is
        // not fixed.
        double sum = 0, sx = 0, sy = 0;
        int strong = 0, clear = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                int a = p.alpha(x, y);
                sum += a;
                sx += a * x;
                sy += a * y;
                strong += a >= 250;
                if (a == 0) {
                    EXPECT_TRUE(isClear(p, x, y));
                    ++clear;
                }
                // Lit segments are red.
                if (a >= 250) {
                    EXPECT_GT(p.at(x, y)[2], 200);
                }
            }
        // Fatal because the centroid divides by this sum, which is zero for an empty image.
        ASSERT_GT(sum, 0);
        EXPECT_GT(strong, 40);
        // For a 39 x 51 digit this is 1989 * 3 / 4 = 1491, so more than 1491 pixels must be empty.
        EXPECT_GT(clear, p.width * p.height * 3 / 4);
        const double cx = sx / sum, cy = sy / sum;
        EXPECT_GE(cx, c.xMin);
        EXPECT_LE(cx, c.xMax);
        EXPECT_GE(cy, c.yMin);
        EXPECT_LE(cy, c.yMax);
    }
}

TEST_F(Resources, OutlinesCoverTheirSegmentsOnly) {
    // Filled in id order, so index i is image 145 + i, and the same i selects the bit in the
    // outline masks.
    std::vector<Footprint> segments;
    for (int id = 145; id <= 151; ++id) {
        Picture p;
        ASSERT_TRUE(decode(id, p));
        segments.emplace_back(p);
    }
    struct Case {
        int id;
        unsigned mask;  // segments the outline shows
    };
    // 0x7F has all seven bits set. 0x30 sets bits 4 and 5, the upper right and lower right
    // segments, which together form the digit 1.
    const Case cases[] = {{144, 0x7F}, {152, 0x30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Picture outline;
        ASSERT_TRUE(decode(c.id, outline));
        std::vector<int> covered(7, 0);
        for (int y = 0; y < outline.height; ++y)
            for (int x = 0; x < outline.width; ++x) {
                const size_t k = static_cast<size_t>(y) * outline.width + x;
                if (outline.alpha(x, y) == 0) continue;
                bool inside = false;
                // A pixel where segments overlap counts for each of them. A pixel that touches
                // only segments outside the mask leaves inside false and fails.
                for (int i = 0; i < 7; ++i)
                    if ((c.mask >> i & 1) && segments[i].on[k]) {
                        inside = true;
                        ++covered[i];
                    }
                EXPECT_TRUE(inside) << x << "," << y;
                // Faint: an unlit segment must not look lit.
                EXPECT_LT(outline.alpha(x, y), 200);
            }
        for (int i = 0; i < 7; ++i)
            if (c.mask >> i & 1) {
                // Without this an outline that left out one of its segments would pass, because
                // the checks above look only at pixels that are drawn.
                EXPECT_GT(covered[i], 20) << "segment " << i;
            }
    }
}

TEST_F(Resources, ResponseGridLinesSitOnTheFrequencyAxis) {
    Picture p;
    ASSERT_TRUE(decode(142, p));
    // Column i shows 20 * 1100^(i/167) Hz.
    const double freqs[] = {40.0, 200.0, 1000.0, 6000.0};
    const int row = 30;  // clear of the labels and the middle reference
    for (double f : freqs) {
        SCOPED_TRACE(f);
        // Inverts the axis formula: i = 167 * ln(f / 20) / ln(1100). The four frequencies land on
        // columns 17, 55, 93 and 136, and the last column, 167, stands for 22000 Hz.
        const int col = static_cast<int>(std::lround(167.0 * std::log(f / 20.0) / std::log(1100.0)));
        EXPECT_GT(p.alpha(col, row), 40);
        // Columns one away are not checked, which leaves room for a soft edge. Two to four away
        // must be empty on both sides, so a line drawn in the wrong place or too thick fails.
        for (int d = 2; d <= 4; ++d) {
            EXPECT_EQ(p.alpha(col - d, row), 0);
            EXPECT_EQ(p.alpha(col + d, row), 0);
        }
    }
    int clear = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) clear += isClear(p, x, y);
    EXPECT_GT(clear, p.width * p.height * 8 / 10);
}

TEST_F(Resources, LevelGridDrawsUnityFromBottomLeftToTopRight) {
    Picture p;
    ASSERT_TRUE(decode(143, p));
    // -80..0 dB maps to columns 1..88 (input) and rows 88..1 (output).
    for (int k = 1; k <= 88; ++k) {
        SCOPED_TRACE(k);
        // Row 0 is at the top, so column 1 pairs with row 88 and column 88 with row 1.
        const int on = p.alpha(k, 89 - k);
        EXPECT_GT(on, 40);
        // A thin line: three rows off it, at most faint grid.
        if (89 - k + 3 <= 89) {
            EXPECT_LT(2 * p.alpha(k, 89 - k + 3), on);
        }
        if (89 - k - 3 >= 0) {
            EXPECT_LT(2 * p.alpha(k, 89 - k - 3), on);
        }
    }
    // The top left and bottom right corners lie far from the diagonal, so a line drawn the wrong
    // way round would show up here.
    EXPECT_LT(p.alpha(5, 5), 20);
    EXPECT_LT(p.alpha(84, 84), 20);
    int clear = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) clear += isClear(p, x, y);
    EXPECT_GT(clear, p.width * p.height * 8 / 10);
}

TEST_F(Resources, FaceGivesPointersLightCapsAndDisplaysDarkGlass) {
    const Picture f = face();
    ASSERT_EQ(f.width, 853);
    // The black pointer must read on every value, from its inner to its outer radius.
    for (const KnobLayout& k : kKnobLayout) {
        SCOPED_TRACE(k.centreX);
        const double cx = k.centreX, cy = k.centreY;
        for (int v = 0; v <= 100; v += 5) {
            // Maps 0..100 to -240..60 degrees, a sweep of 300. Because y grows downwards, value 0
            // points to the lower left, 50 gives -90 and points straight up, and 100 points to the
            // lower right.
            const double a = (v * 0.01 * 60 - (1 - v * 0.01) * 240) * 3.14159265358979 / 180;
            for (double r = k.innerRadius; r <= k.outerRadius + 1.0; r += 1.0) {
                const int x = static_cast<int>(std::lround(cx + r * std::cos(a)));
                const int y = static_cast<int>(std::lround(cy + r * std::sin(a)));
                EXPECT_GT(f.luma(x, y), 140) << "value " << v << " radius " << r;
            }
        }
        // ...and the cap is light in the middle too.
        const int centre = static_cast<int>(std::lround(cx));
        EXPECT_GT(f.luma(centre, static_cast<int>(cy)), 140);
    }
    struct Area {
        int x, y, w, h;
    };
    // The areas have the sizes of the images drawn on them: 117 is three digits of 39 pixels, and
    // the other two match the response grid and the level diagonal.
    const Area glass[] = {
        {679, 172, 117, 51},  // the three digits
        {631, 279, 168, 80},  // response display
        {336, 20, 90, 90},    // level display
    };
    for (const Area& g : glass) {
        SCOPED_TRACE(g.x);
        double sum = 0, peak = 0;
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x) {
                sum += f.luma(x, y);
                peak = std::max(peak, f.luma(x, y));
            }
        // The mean keeps the glass dark overall, while the peak catches a single bright spot that
        // the mean would hide.
        EXPECT_LT(sum / (g.w * g.h), 30);
        EXPECT_LT(peak, 60);
    }
}

}  // namespace
