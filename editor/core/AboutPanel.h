#pragma once
// The About panel's text rows: where each row goes, its colour and size,
// and the texts it shows. Line breaks inside a text are "\n\r".
#include <cstdint>

#include "editor/ProductData.h"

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
