// About-panel text through FreeType: the system's bold sans is found, glyphs
// land inside their measured box in the asked colour as valid premultiplied
// pixels, nothing is written outside the picture, without a font nothing is
// drawn at all, and the panel's rows laid out at 1.5x and 2x are the 1x
// rows at the larger size.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "editor/core/AboutPanel.h"
#include "editor/linux/TextRenderer.h"

namespace {

// Red, green and blue without alpha, and all three different, so a swapped channel order changes
// the result.
constexpr uint32_t kColour = 0xFFEEDDu;

// The guard band makes the stride larger than the width, so drawing code that steps rows by width
// lands in the wrong place. A 40 x 20 canvas has a stride of 56 and 36 rows in its buffer.
struct Canvas {
    // A width x height picture inside a larger buffer whose guard band must stay as it was.
    static constexpr int guard = 8;
    static constexpr uint32_t guardPixel = 0x12345678u;
    int width, height, stride;
    std::vector<uint32_t> buffer;
    // The buffer's size uses stride, so stride must stay declared before buffer: members are
    // initialised in the order of their declaration.
    Canvas(int w, int h, uint32_t fill) : width(w), height(h), stride(w + 2 * guard),
        buffer(static_cast<size_t>(stride) * (h + 2 * guard), guardPixel) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = fill;
    }
    // Coordinates are relative to the picture, not the buffer. On a 60 x 30 canvas the stride is
    // 76, so (0, 0) is element 8 * 76 + 8 = 616.
    uint32_t& at(int x, int y) { return buffer[static_cast<size_t>(y + guard) * stride + x + guard]; }
    uint32_t* pixels() { return &at(0, 0); }
    // Walks the whole buffer, skips the picture's own rectangle and stops at the first guard pixel
    // that has changed.
    bool guardIntact() const {
        for (int y = 0; y < height + 2 * guard; ++y)
            for (int x = 0; x < stride; ++x) {
                const bool inside = x >= guard && x < guard + width && y >= guard && y < guard + height;
                if (!inside && buffer[static_cast<size_t>(y) * stride + x] != guardPixel) return false;
            }
        return true;
    }
    // Copies the picture row by row, which leaves the guard band out, and forces alpha to 255 so
    // that the saved image can be viewed without blending. An already existing directory makes
    // mkdir fail, which does no harm here.
    void save(const char* name) {
        mkdir("editor-screenshots", 0755);
        std::vector<uint32_t> opaque;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) opaque.push_back(at(x, y) | 0xFF000000u);
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        // On a little-endian machine a 0xAARRGGBB word lies in memory as blue, green, red, alpha.
        image.format = PNG_FORMAT_BGRA;
        png_image_write_to_file(&image, (std::string("editor-screenshots/") + name + ".png").c_str(), 0,
                                opaque.data(), 0, nullptr);
    }
};

class Text : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests of this fixture can
    // rely on a loaded font.
    void SetUp() override { ASSERT_TRUE(text.load()) << "no bold sans (fonts-dejavu-core)"; }
    TextRenderer text;
};

TEST_F(Text, FindsDejaVuSansBold) {
    const std::string path = TextRenderer::findBoldSans();
    EXPECT_NE(path.find("DejaVuSans-Bold"), std::string::npos) << path;
}

TEST_F(Text, DrawsInsideItsMeasuredBoxInTheColour) {
    Canvas transparent(320, 60, 0), black(320, 60, 0xFF000000u);
    const char* line = "About Ferrotone Dorn";
    const int width = text.measure(line, 20);
    EXPECT_GT(width, 150);
    EXPECT_LT(width, 300);
    EXPECT_GT(text.measure(line, 30), width);
    // The text starts at x 10 with its baseline on row 40. The width returned by draw must equal
    // what measure gave, on either background.
    EXPECT_EQ(text.draw(transparent.pixels(), 320, 60, transparent.stride, 10, 40, 20, kColour, line), width);
    EXPECT_EQ(text.draw(black.pixels(), 320, 60, black.stride, 10, 40, 20, kColour, line), width);
    black.save("x11-text");

    int drawn = 0, solid = 0, outside = 0, invalid = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = transparent.at(x, y);
            // Untouched pixels are still 0 and take no part in the counts below.
            if (!p) continue;
            ++drawn;
            // The bold sans at 20 px: ascent about 19, descent about 5.
            outside += x < 10 || x > 10 + width + 1 || y < 40 - 20 || y > 40 + 5;
            const uint32_t a = p >> 24;
            // In a premultiplied pixel no channel may exceed alpha: at alpha 0x80 even full red is
            // at most 0x80.
            invalid += ((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a;
            // Fully covered pixels must carry the exact colour, so these prove that the strokes
            // reach full strength.
            solid += p == (0xFF000000u | kColour);
            // Over opaque black the same coverage gives an opaque pixel of the colour scaled.
            const uint32_t q = black.at(x, y);
            // Black adds nothing to the channels, so both canvases must agree in colour while
            // alpha stays at 255 here.
            invalid += (q >> 24) != 0xFF || (q & 0xFFFFFFu) != (p & 0xFFFFFFu);
        }
    }
    EXPECT_GT(drawn, 300);
    EXPECT_GT(solid, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(invalid, 0);
    EXPECT_TRUE(transparent.guardIntact() && black.guardIntact());
}

TEST_F(Text, ClipsAtEveryEdge) {
    struct Case {
        const char* what;
        int x, baseline;
    } cases[] = {
        {"left", -15, 20}, {"right", 40, 20}, {"top", 5, 4}, {"bottom", 5, 30}, {"far away", -5000, 9000},
    };
    for (const Case& c : cases) {
        // A fresh canvas for each case, so a damaged guard band is blamed on the position that
        // caused it.
        Canvas canvas(60, 30, 0);
        text.draw(canvas.pixels(), 60, 30, canvas.stride, c.x, c.baseline, 24, kColour, "Wgjq|");
        EXPECT_TRUE(canvas.guardIntact()) << c.what;
    }
}

TEST_F(Text, Utf8AndMalformedBytes) {
    EXPECT_GT(text.measure("\xC2\xA9 2026", 16), text.measure(" 2026", 16));  // the copyright sign
    // Stray continuation bytes, a cut sequence and an overlong lead are skipped.
    EXPECT_EQ(text.measure("A\x80\xBF" "B\xE2\x82" "C\xC0", 16), text.measure("ABC", 16));
    EXPECT_EQ(text.measure("", 16), 0);
    // A null string and a size of 0 both measure 0, just like an empty string.
    EXPECT_EQ(text.measure(nullptr, 16), 0);
    EXPECT_EQ(text.measure("A", 0), 0);
}

// Every row at a scale: the same lines, broken at the same words, each the
// 1x line's size, place and width times the scale, give or take the pixels
// hinting at another size adds over a line.
TEST_F(Text, AboutRowsAtEachScaleAreThe1xRowsLarger) {
    AboutLines texts;
    aboutLines(texts, 1, "Linux");
    for (int32_t i = 0; i < kAboutRowCount; ++i) {
        std::vector<AboutTextLine> one;
        layoutAboutRow(text, kAboutRows[i], texts.text[i], kUiScale1x, one);
        ASSERT_FALSE(one.empty()) << "row " << i;
        for (UiScale scale : {kUiScale1_5x, kUiScale2x}) {
            const float s = uiScaleFactor(scale);
            std::vector<AboutTextLine> big;
            layoutAboutRow(text, kAboutRows[i], texts.text[i], scale, big);
            ASSERT_EQ(big.size(), one.size()) << "row " << i << " at " << s << "x";
            for (size_t k = 0; k < one.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "row " << i << " line " << k << " at " << s << "x");
                EXPECT_EQ(big[k].text, one[k].text);
                EXPECT_EQ(big[k].pixelSize, deviceEdge(one[k].pixelSize, scale));
                EXPECT_EQ(big[k].colour, one[k].colour);
                EXPECT_NEAR(big[k].baseline, one[k].baseline * s, 2.0);
                const float w1 = static_cast<float>(text.measure(one[k].text.c_str(), one[k].pixelSize));
                const float w = static_cast<float>(text.measure(big[k].text.c_str(), big[k].pixelSize));
                EXPECT_NEAR(w, w1 * s, 0.05f * w1 * s + 3.0f);
                EXPECT_NEAR(big[k].x + w / 2, (one[k].x + w1 / 2) * s, 3.0f);  // centred where it was
            }
        }
    }
}

TEST(TextWithoutFont, DrawsNothing) {
    // One renderer goes through all the cases, so each failed load must leave it without a font
    // for the next.
    TextRenderer none;
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", "/nonexistent/DejaVuSans-Bold.ttf"},
        {"not a font", DORN_SKIN_DIR "/face.png"},
        {"a directory", DORN_SKIN_DIR},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(none.load(c.path)) << c.what;
        EXPECT_FALSE(none.loaded()) << c.what;
        Canvas canvas(40, 20, 0);
        EXPECT_EQ(none.draw(canvas.pixels(), 40, 20, canvas.stride, 2, 15, 12, kColour, "Ab"), 0) << c.what;
        // Stops at the first changed pixel instead of reporting up to 800.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(canvas.at(x, y), 0u) << c.what;
    }
}

}  // namespace
