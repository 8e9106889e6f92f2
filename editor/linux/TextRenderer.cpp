/*
 * Finds a bold font file, opens it with FreeType and lays out UTF-8 text as one line of glyphs.
 * Measuring and drawing share one loop in layout, which without a picture adds up advances and
 * with one also blends each glyph's coverage into it, so both return the same width. A load must
 * succeed first: until then layout returns 0. The library and face handles live from load to
 * unload, and each load starts by releasing the previous pair.
 */
#include "editor/linux/TextRenderer.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <algorithm>

namespace {

// Where distributions put DejaVu Sans Bold (Debian and Ubuntu first).
const char* const kBoldSansPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/local/share/fonts/DejaVuSans-Bold.ttf",
};

bool isFile(const char* path) {
    struct stat s;
    return stat(path, &s) == 0 && S_ISREG(s.st_mode);
}

// Asks fontconfig, loaded only for the question, for its bold sans: the
// plug-in keeps no link to it and works where it is absent.
std::string fontconfigBoldSans() {
    void* fc = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!fc) return std::string();
    using Config = void*;
    using Pattern = void*;
    const auto initConfig = reinterpret_cast<Config (*)()>(dlsym(fc, "FcInitLoadConfigAndFonts"));
    const auto parse = reinterpret_cast<Pattern (*)(const unsigned char*)>(dlsym(fc, "FcNameParse"));
    const auto substitute = reinterpret_cast<int (*)(Config, Pattern, int)>(dlsym(fc, "FcConfigSubstitute"));
    const auto defaults = reinterpret_cast<void (*)(Pattern)>(dlsym(fc, "FcDefaultSubstitute"));
    const auto match = reinterpret_cast<Pattern (*)(Config, Pattern, int*)>(dlsym(fc, "FcFontMatch"));
    const auto getString =
        reinterpret_cast<int (*)(Pattern, const char*, int, unsigned char**)>(dlsym(fc, "FcPatternGetString"));
    const auto destroyPattern = reinterpret_cast<void (*)(Pattern)>(dlsym(fc, "FcPatternDestroy"));
    const auto destroyConfig = reinterpret_cast<void (*)(Config)>(dlsym(fc, "FcConfigDestroy"));
    std::string path;
    // A library lacking one of these symbols counts as no answer, so no null function pointer is
    // called.
    if (initConfig && parse && substitute && defaults && match && getString && destroyPattern && destroyConfig) {
        if (Config config = initConfig()) {
            if (Pattern wanted = parse(reinterpret_cast<const unsigned char*>("DejaVu Sans:bold"))) {
                constexpr int kMatchPattern = 0;  // FcMatchPattern
                // fontconfig expects the configuration's substitutions first, then the defaults,
                // before a pattern is matched.
                substitute(config, wanted, kMatchPattern);
                defaults(wanted);
                int result = 0;
                if (Pattern found = match(config, wanted, &result)) {
                    unsigned char* file = nullptr;
                    // The returned string belongs to the pattern, so it is copied into path before
                    // the pattern is destroyed. Result 0 is fontconfig's match code.
                    if (getString(found, "file", 0, &file) == 0 && file) path = reinterpret_cast<char*>(file);
                    destroyPattern(found);
                }
                destroyPattern(wanted);
            }
            destroyConfig(config);
        }
    }
    dlclose(fc);
    // An empty path fails stat too, so every failure above ends here as an empty string.
    return isFile(path.c_str()) ? path : std::string();
}

// The next code point of UTF-8 `s`, advancing it; malformed bytes are skipped.
uint32_t nextCodePoint(const unsigned char*& s) {
    while (*s) {
        const unsigned char lead = *s++;
        if (lead < 0x80) return lead;
        const int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
        if (extra < 0) continue;
        // The mask keeps the lead byte's payload bits: 5, 4 or 3 for 1, 2 or 3 continuation bytes.
        // E2 82 AC gives 2, then 0x82, then 0x20AC.
        uint32_t cp = lead & (0x3F >> extra);
        int i = 0;
        for (; i < extra && (s[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3F);
        // A sequence cut short drops its lead and the continuation bytes read so far; the byte
        // that broke it is read next as a new lead. The terminating zero is no continuation byte,
        // so the scan can't run past it.
        if (i < extra) {
            s += i;
            continue;
        }
        s += extra;
        return cp;
    }
    return 0;
}

// A premultiplied pixel after `colour` at coverage `cover` (0..255) over it.
uint32_t over(uint32_t dst, uint32_t colour, uint32_t cover) {
    const uint32_t keep = 255 - cover;
    const auto mix = [&](int shift) {
        // Adding 127 rounds the division to nearest. The weights sum to 255, so a channel can't
        // spill into its neighbour: 255 at cover 128 over 0 gives 128.
        return ((((colour >> shift) & 0xFF) * cover + ((dst >> shift) & 0xFF) * keep + 127) / 255) << shift;
    };
    const uint32_t alpha = cover + (((dst >> 24) * keep + 127) / 255);
    return (alpha << 24) | mix(16) | mix(8) | mix(0);
}

}  // namespace

std::string TextRenderer::findBoldSans() {
    for (const char* path : kBoldSansPaths)
        if (isFile(path)) return path;
    return fontconfigBoldSans();
}

bool TextRenderer::load(const std::string& path) {
    unload();
    const std::string file = path.empty() ? findBoldSans() : path;
    // When FreeType fails to start, the handle is reset so that unload won't release it.
    if (file.empty() || FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return false;
    }
    // Bitmap-only fonts are refused because layout asks for arbitrary pixel sizes.
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0 || !FT_IS_SCALABLE(face_)) {
        unload();
        return false;
    }
    return true;
}

void TextRenderer::unload() {
    // The face goes before its library, since closing the library also frees the faces still open
    // in it. Clearing both handles afterwards makes a repeated call harmless.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
    face_ = nullptr;
    library_ = nullptr;
}

int TextRenderer::measure(const char* text, int pixelSize) {
    return layout(text, pixelSize, nullptr, 0, 0, 0, 0, 0, 0);
}

int TextRenderer::draw(uint32_t* pixels, int width, int height, int stride, int x, int baseline, int pixelSize,
                       uint32_t colour, const char* text) {
    // With no usable picture the caller still gets the text's width.
    if (!pixels || width <= 0 || height <= 0 || stride < width) return measure(text, pixelSize);
    return layout(text, pixelSize, pixels, width, height, stride, x, baseline, colour & 0xFFFFFFu);
}

// Lays out `text` from pen position x on the baseline, drawing each glyph
// when given a picture; returns the advance in whole pixels.
int TextRenderer::layout(const char* text, int pixelSize, uint32_t* pixels, int width, int height, int stride, int x,
                         int baseline, uint32_t colour) {
    if (!face_ || !text || pixelSize <= 0 || pixelSize > 1000) return 0;
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) != 0) return 0;
    const bool kerning = FT_HAS_KERNING(face_);
    // Kept in 1/64 pixel so that rounding at one glyph doesn't add up along the line.
    FT_Pos pen = 0;  // 26.6 pixels from x
    FT_UInt previous = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (const uint32_t cp = nextCodePoint(s)) {
        const FT_UInt glyph = FT_Get_Char_Index(face_, cp);
        // Kerning needs a pair of known glyphs; index 0 is the font's missing-glyph symbol.
        if (kerning && previous && glyph) {
            FT_Vector k;
            if (FT_Get_Kerning(face_, previous, glyph, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
        }
        previous = glyph;
        // Measuring skips rasterising but loads with the same hinting, so advances agree with
        // drawing. A glyph that fails to load adds no advance.
        if (FT_Load_Glyph(face_, glyph, pixels ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) continue;
        const FT_GlyphSlot slot = face_->glyph;
        // Glyphs without a bitmap, such as spaces, skip the drawing but still move the pen.
        if (pixels && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && slot->bitmap.buffer) {
            const FT_Bitmap& b = slot->bitmap;
            // Adding 32, half a pixel, before the shift rounds to nearest: a pen of 100 gives 132
            // >> 6 = 2.
            const int left = x + static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
            const int top = baseline - slot->bitmap_top;
            // Clips in bitmap coordinates: with left = -3 columns start at 3, which lands on
            // picture column 0. A glyph wholly outside gives an empty range.
            const int x0 = std::max(0, -left), x1 = std::min<int>(b.width, width - left);
            const int y0 = std::max(0, -top), y1 = std::min<int>(b.rows, height - top);
            for (int row = y0; row < y1; ++row) {
                const unsigned char* cover = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
                uint32_t* out = pixels + static_cast<size_t>(top + row) * stride + left;
                for (int col = x0; col < x1; ++col)
                    if (cover[col]) out[col] = over(out[col], colour, cover[col]);
            }
        }
        pen += slot->advance.x;
    }
    return static_cast<int>((pen + 32) >> 6);
}
