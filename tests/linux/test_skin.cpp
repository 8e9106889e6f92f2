// The skin compiled into the Linux build: every image of the resource script
// under its id, byte for byte, and decoded into exactly the premultiplied
// pixels the Windows build's decoder gives (recorded from the Win64 build).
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

#include "editor/linux/PngDecode.h"
#include "editor/linux/SkinImages.h"
#include "tests/linux/PixelDigest.h"

namespace {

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

TEST(Skin, EveryScriptImageIsEmbeddedUnderItsIdAsTheFileBytes) {
    const auto images = scriptImages();
    ASSERT_EQ(images.size(), 30u);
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
    for (int missing : {0, 122, 153, -1}) {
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

// A PNG of the given straight RGBA pixels, written with libpng.
std::vector<uint8_t> encodeRgba(int w, int h, const std::vector<uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// Every colour value at every alpha: channel order and the rounding, which
// the skin's own images exercise only in part.
TEST(Skin, PremultipliesEveryValueAtEveryAlphaRoundingToNearest) {
    std::vector<uint8_t> rgba;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            rgba.insert(rgba.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)});
    const std::vector<uint8_t> png = encodeRgba(256, 256, rgba);
    PngPicture picture;
    ASSERT_TRUE(decodePng(png.data(), png.size(), picture));
    ASSERT_EQ(picture.pixels.size(), 256u * 256u);
    const auto mul = [](int c, int a) { return static_cast<uint32_t>((c * a + 127) / 255); };
    int wrong = 0;
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const uint32_t expect = (uint32_t(a) << 24) | (mul(c, a) << 16) | (mul(255 - c, a) << 8) | mul(c / 2, a);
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
        picture.width = 5;
        EXPECT_FALSE(decodePng(c.bytes, c.size, picture)) << c.what;
        EXPECT_EQ(picture.width, 0) << c.what;
        EXPECT_TRUE(picture.pixels.empty()) << c.what;
    }
}

}  // namespace
