// The skin compiled into the Linux build: every image of the resource script
// under its id, byte for byte, and decoded into exactly the premultiplied
// pixels the Windows build's decoder gives (recorded from the Win64 build);
// each image at 1.5x and 2x the device size of its 1x image, of its alpha
// kind, and the 1x image again when reduced to 1x.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "editor/graphics/EditorLayout.h"
#include "editor/linux/PngDecode.h"
#include "editor/linux/SkinImages.h"
#include "tests/linux/PixelDigest.h"
#include "tests/linux/ScaledPicture.h"

namespace {

// Reads a whole file as raw bytes, line endings and zero bytes included. A file that cannot be
// opened gives an empty string and no error here, so a wrong path shows up in the callers' count
// checks.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Resource id -> file name, from the Windows build's resource script.
std::map<int, std::string> scriptImages() {
    std::map<int, std::string> images;
    std::istringstream rc(readFile(DORN_SKIN_DIR "/FerrotoneDorn.rc"));
    std::string text;
    while (std::getline(rc, text)) {
        int id = 0;
        char name[256];
        // Both the number and the quoted name must match, so other lines of the script are passed
        // over. For example 7 PNG "a.png" gives images[7] = "a.png". The limit of 255 leaves room
        // for the terminating zero in name.
        if (std::sscanf(text.c_str(), "%d PNG \"%255[^\"]\"", &id, name) == 2) images[id] = name;
    }
    return images;
}

struct Reference {
    int width, height;
    uint64_t digest;
    uint64_t pngDigest;  // of the PNG bytes the digest was recorded from
};

std::map<int, Reference> windowsDecodes() {
    std::map<int, Reference> refs;
    std::istringstream in(readFile(DORN_WIC_DIGESTS));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int id = 0;
        Reference r{};
        fields >> id >> r.width >> r.height >> std::hex >> r.digest >> r.pngDigest;
        if (fields) refs[id] = r;
    }
    return refs;
}

constexpr int kFirstImageId = 123, kLastImageId = 152;

TEST(Skin, EveryScriptImageIsEmbeddedUnderItsIdAsTheFileBytes) {
    const auto images = scriptImages();
    ASSERT_EQ(images.size(), static_cast<size_t>(kLastImageId - kFirstImageId + 1) * kUiScaleCount);
    for (UiScale scale : kUiScales)
        for (int id = kFirstImageId; id <= kLastImageId; ++id)
            EXPECT_EQ(images.count(scaledImageId(id, scale)), 1u) << id << " at scale " << scale;
    size_t count = 0;
    skinImages(count);
    EXPECT_EQ(count, images.size());
    for (const auto& [id, name] : images) {
        size_t size = 0;
        const uint8_t* bytes = skinPng(id, size);
        ASSERT_NE(bytes, nullptr) << id;
        const std::string file = readFile(std::string(DORN_SKIN_DIR "/") + name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), file) << id << " " << name;
    }
    for (int missing : {0, 122, 153, -1, 1122, 1153, 2122, 2153, 3123}) {
        size_t size = 7;
        EXPECT_EQ(skinPng(missing, size), nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST(Skin, DecodesToTheWindowsDecodersPremultipliedPixels) {
    const auto refs = windowsDecodes();
    ASSERT_EQ(refs.size(), scriptImages().size()) << "reference list out of date";
    for (const auto& [id, ref] : refs) {
        size_t size = 0;
        const uint8_t* bytes = skinPng(id, size);
        ASSERT_NE(bytes, nullptr) << id;
        // A picture changed since the list was recorded has no reference yet.
        ASSERT_EQ(pixelDigest(bytes, size), ref.pngDigest)
            << "image " << id << " is not the one its reference was decoded from: run tests/linux/make-wic-digests.sh";
        PngPicture picture;
        ASSERT_TRUE(decodePng(bytes, size, picture)) << id;
        EXPECT_EQ(picture.width, ref.width) << id;
        EXPECT_EQ(picture.height, ref.height) << id;
        EXPECT_EQ(pixelDigest(picture.pixels.data(), picture.pixels.size() * 4), ref.digest) << "image " << id;
    }
}

scaled::Picture decoded(int id) {
    size_t size = 0;
    const uint8_t* bytes = skinPng(id, size);
    PngPicture png;
    scaled::Picture p;
    if (!bytes || !decodePng(bytes, size, png)) return p;
    p.width = png.width;
    p.height = png.height;
    p.pixels = std::move(png.pixels);
    return p;
}

// Where the editor puts an image cut from the face (button strips, lamps),
// in editor pixels; the others are drawn from their own corner.
bool cutFromTheFace(int id, int& x, int& y) {
    for (const ButtonLayout& b : kButtonLayout)
        if (b.imageId == id) return x = b.x, y = b.y, true;
    for (const IndicatorLayout& i : kIndicatorLayout)
        if (i.imageId == id) return x = i.x, y = kIndicatorTop, true;
    return false;
}

// The images are drawn again at each scale, not resampled: reduced to 1x
// they are their 1x image up to edges that fall elsewhere inside a device
// pixel and text hinted at another size. At 2x every 1x edge is a device
// edge: under 2.5 levels on average (the face, with its text, is at 1.5).
// At 1.5x every other 1x edge falls inside a device pixel and a box over
// it smears up to a third of the edge's contrast onto a neighbour: the
// button strips, small and all sharp edges, reach 8, the rest stay under 3;
// 10 still fails the strip of the button beside it on the same panel (13)
// or a 1x strip in the corner of a 1.5x one (37). Opaque images stay
// opaque, and translucent ones keep their clear and translucent pixels.
TEST(Skin, LargerScalesHoldTheSameImagesAtTheirDeviceSize) {
    for (int id = kFirstImageId; id <= kLastImageId; ++id) {
        const scaled::Picture one = decoded(id);
        ASSERT_GT(one.width, 0) << id;
        bool opaque = true;
        for (uint32_t p : one.pixels) opaque = opaque && (p >> 24) == 0xFF;
        for (UiScale scale : {kUiScale1_5x, kUiScale2x}) {
            SCOPED_TRACE(testing::Message() << "image " << id << " at " << uiScaleFactor(scale) << "x");
            const scaled::Picture big = decoded(scaledImageId(id, scale));
            ASSERT_EQ(big.width, deviceEdge(one.width, scale));
            ASSERT_EQ(big.height, deviceEdge(one.height, scale));
            size_t translucent = 0;
            for (uint32_t p : big.pixels) translucent += (p >> 24) != 0xFF;
            if (opaque) EXPECT_EQ(translucent, 0u);
            else EXPECT_GT(translucent, 0u);
            // A piece cut at the rounded edge of its control starts that far
            // from where its 1x corner falls.
            int x = 0, y = 0;
            const double s = uiScaleFactor(scale);
            const bool cut = cutFromTheFace(id, x, y);
            const scaled::Picture reduced = scaled::boxReduce(big, one.width, one.height, s,
                                                              cut ? x * s - deviceEdge(x, scale) : 0.0,
                                                              cut ? y * s - deviceEdge(y, scale) : 0.0);
            EXPECT_LT(scaled::meanDifference(reduced, one, !opaque), scale == kUiScale2x ? 2.5 : 10.0);
        }
    }
}

// A PNG of the given straight RGBA pixels, written with libpng.
std::vector<uint8_t> encodeRgba(int w, int h, const std::vector<uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call just stores the needed size in size; the second call writes into a
    // buffer of that length. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
    // The second call sets size to the bytes really written, so the vector is cut to the exact
    // file.
    out.resize(size);
    return out;
}

// Every colour value at every alpha: channel order and the rounding, which
// the skin's own images exercise only in part.
TEST(Skin, PremultipliesEveryValueAtEveryAlphaRoundingToNearest) {
    // One row for each alpha and one column for each colour value, so pixel a * 256 + c holds the
    // pair (c, a). Red, green and blue get different values, which makes swapped channels visible.
    std::vector<uint8_t> rgba;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            rgba.insert(rgba.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)});
    const std::vector<uint8_t> png = encodeRgba(256, 256, rgba);
    PngPicture picture;
    ASSERT_TRUE(decodePng(png.data(), png.size(), picture));
    ASSERT_EQ(picture.pixels.size(), 256u * 256u);
    // Adding 127 before dividing by 255 rounds to nearest. At alpha 1, 127 gives 254 / 255 = 0 and
    // 128 gives 255 / 255 = 1.
    const auto mul = [](int c, int a) { return static_cast<uint32_t>((c * a + 127) / 255); };
    int wrong = 0;
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            // Alpha is in the top byte, then red, green and blue. For a = 128 and c = 255 the
            // channels are 128, 0 and 64, which gives 0x80800040.
            const uint32_t expect = (uint32_t(a) << 24) | (mul(c, a) << 16) | (mul(255 - c, a) << 8) | mul(c / 2, a);
            // Mismatches are counted, so a wrong formula gives one failure instead of up to 65536.
            wrong += picture.pixels[a * 256 + c] != expect;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Skin, RejectsWhatIsNotAPicture) {
    size_t size = 0;
    const uint8_t* face = skinPng(123, size);
    ASSERT_NE(face, nullptr);
    const std::vector<uint8_t> truncated(face, face + size / 2);
    // A copy, because the embedded bytes are const and one of them is changed next.
    std::vector<uint8_t> corrupt(face, face + size);
    corrupt[size / 2] ^= 0xFF;  // inside the compressed data: its checksum fails
    const uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    struct Case {
        const char* what;
        const uint8_t* bytes;
        size_t size;
    } cases[] = {
        {"nothing", nullptr, 0},
        {"garbage", garbage, sizeof garbage},
        {"signature only", face, 8},
        {"truncated", truncated.data(), truncated.size()},
        {"corrupt", corrupt.data(), corrupt.size()},
    };
    for (const Case& c : cases) {
        PngPicture picture;
        // A leftover width shows whether a failed decode resets the picture or leaves the caller's
        // old values in it.
        picture.width = 5;
        EXPECT_FALSE(decodePng(c.bytes, c.size, picture)) << c.what;
        EXPECT_EQ(picture.width, 0) << c.what;
        EXPECT_TRUE(picture.pixels.empty()) << c.what;
    }
}

}  // namespace
