#pragma once
// Text of the About panel on Linux: one FreeType face (the bold sans),
// drawn anti-aliased into 0xAARRGGBB premultiplied pictures at any pixel
// size (the panel's at the editor's scale), hinted at that size.
// Threads: one renderer per editor, used on the editor's thread only.
#include <cstdint>
#include <string>

#include "editor/core/AboutPanel.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

class TextRenderer final : public AboutFont {
public:
    TextRenderer() = default;
    ~TextRenderer() { unload(); }
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The bold sans of the system: DejaVu Sans Bold where distributions
    // install it, else what fontconfig (when present) names for it; empty
    // when there is none.
    static std::string findBoldSans();

    // Opens the font file at `path` (empty: findBoldSans()); false, with
    // nothing loaded, when it is missing or not a font.
    bool load(const std::string& path = std::string());
    bool loaded() const noexcept { return face_ != nullptr; }

    // Width in pixels of UTF-8 `text` at `pixelSize` pixels per em.
    int measure(const char* text, int pixelSize) override;

    // Draws UTF-8 `text` in colour 0xRRGGBB with the left end of its baseline
    // at x, baseline of a width x height picture (`stride` pixels a row),
    // clipped to the picture. Returns the width drawn (as measure()); 0 with
    // no font loaded.
    int draw(uint32_t* pixels, int width, int height, int stride, int x, int baseline, int pixelSize,
             uint32_t colour, const char* text) override;

private:
    int layout(const char* text, int pixelSize, uint32_t* pixels, int width, int height, int stride, int x,
               int baseline, uint32_t colour);
    void unload();

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};
