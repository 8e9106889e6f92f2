#pragma once
// The About panel's text rows: where each row goes, its colour and size,
// and the texts it shows. Line breaks inside a text are "\n\r". Rows are
// in editor pixels; at a scale their rectangles and font sizes follow the
// layout's edge rule, and the text is laid out at the device size.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/ProductData.h"
#include "editor/graphics/EditorLayout.h"

struct AboutRow {
    int32_t left, top, right, bottom;
    uint32_t colour;  // 0xRRGGBB
    bool large;       // 20 pixels high instead of 12
    bool wordBreak;   // long lines wrap at spaces
};

constexpr int32_t kAboutRowCount = 10;
constexpr int32_t kAboutSmallPixels = 12;
constexpr int32_t kAboutLargePixels = 20;

constexpr uint32_t kAboutTitle = 0xFFFF00;
constexpr uint32_t kAboutGrey = 0xA4A4A4;
constexpr uint32_t kAboutLight = 0xD4D4D4;
constexpr AboutRow kAboutRows[kAboutRowCount] = {
    {267, 168, 586, 195, kAboutTitle, true, true},
    {267, 195, 586, 231, kAboutGrey, false, true},
    {267, 231, 586, 251, kAboutLight, false, true},
    {267, 247, 586, 267, kAboutGrey, false, true},
    {83, 175, 267, 216, kAboutGrey, false, true},
    {83, 191, 267, 216, kAboutLight, false, true},
    {83, 216, 267, 272, kAboutGrey, false, true},
    {83, 232, 267, 272, kAboutLight, false, true},
    {586, 175, 733, 228, kAboutGrey, false, false},
    {586, 216, 733, 272, kAboutLight, false, true},
};

// The rows' texts; status 0 same version, 1 other, else unknown (no status
// line); `platform` names the build in the version block.
struct AboutLines {
    const char* text[kAboutRowCount] = {};
    char product[64] = {};
    char versionBlock[160] = {};
    char maker[160] = {};
};
void aboutLines(AboutLines& out, int32_t status, const char* platform);

// A row at `scale`: its rectangle and its font's pixel size (12 or 20 at 1x).
PixelArea aboutRowArea(const AboutRow& row, UiScale scale);
int32_t aboutPixelSize(const AboutRow& row, UiScale scale);

// What the panel's text needs of a font, in device pixels: the advance of
// UTF-8 text, and its drawing in colour 0xRRGGBB with the left end of its
// baseline at (x, baseline), clipped to the picture.
class AboutFont {
public:
    virtual int measure(const char* text, int pixelSize) = 0;
    virtual int draw(uint32_t* pixels, int width, int height, int stride, int x, int baseline, int pixelSize,
                     uint32_t colour, const char* text) = 0;

protected:
    ~AboutFont() = default;
};

// One line of text placed on the panel, in device pixels.
struct AboutTextLine {
    int32_t x, baseline, pixelSize;
    uint32_t colour;
    std::string text;
};

// A row's lines: centred in its rectangle, line by line from its top, lines
// below its bottom cut off, long lines wrapped at spaces when the row says
// so. Appends to `out`.
void layoutAboutRow(AboutFont& font, const AboutRow& row, const char* content, UiScale scale,
                    std::vector<AboutTextLine>& out);
// Every row's text (status unknown) drawn over a face of width x height
// device pixels at `scale`; nothing without a font.
void drawAboutText(AboutFont& font, uint32_t* pixels, int32_t width, int32_t height, UiScale scale,
                   const char* platform);
