/*
 * Turns the product's data into placed lines of text and draws them on a face picture. aboutLines
 * fills the strings, layoutAboutRow splits each one into centred lines at device size, and
 * drawAboutText runs both for the whole table before it draws anything. The font is used twice,
 * first to measure for wrapping and centring, then to draw.
 */
#include "editor/core/AboutPanel.h"

#include <cstdio>
#include <cstring>

#include "contract/ProductRecord.h"

void aboutLines(AboutLines& out, int32_t status, const char* platform) {
    const ProductData info = productData();
    const AboutTexts& texts = aboutTexts();
    std::snprintf(out.product, sizeof out.product, "%s", info.product);
    const char* statusText = status == 0 ? "Latest" : status == 1 ? "Update Available" : "";
    // The patch number has at least two digits: 1, 2 and 3 print as 1.2.03.
    std::snprintf(out.versionBlock, sizeof out.versionBlock, "ver. %d.%d.%02d / %s\n\r%s\n\r%s", kProduct.major,
                  kProduct.minor, kProduct.patch, platform, __DATE__, statusText);
    // The leading break makes an empty first line, which moves the address and mail down by one.
    std::snprintf(out.maker, sizeof out.maker, "\n\r%s\n\r%s", texts.makerAddress, texts.makerMail);
    // Three entries point into out's own buffers, so a copy of an AboutLines would still refer to
    // the first one's text.
    const char* lines[kAboutRowCount] = {
        out.product,
        "virtual-analog guitar preamp",
        texts.dedication,
        texts.dedicationAddress,
        "DSP & UI programming by",
        texts.author,
        "\n\rVST Plug-In Technology by",
        "\n\rSteinberg",
        out.versionBlock,
        out.maker,
    };
    for (int32_t i = 0; i < kAboutRowCount; ++i) out.text[i] = lines[i];
}

PixelArea aboutRowArea(const AboutRow& row, UiScale scale) {
    return deviceArea({row.left, row.top, row.right - row.left, row.bottom - row.top}, scale);
}

int32_t aboutPixelSize(const AboutRow& row, UiScale scale) {
    return deviceEdge(row.large ? kAboutLargePixels : kAboutSmallPixels, scale);
}

void layoutAboutRow(AboutFont& font, const AboutRow& row, const char* content, UiScale scale,
                    std::vector<AboutTextLine>& out) {
    const PixelArea area = aboutRowArea(row, scale);
    const int32_t size = aboutPixelSize(row, scale);
    const int32_t lineHeight = size + (size + 2) / 4;
    const int32_t ascent = size - size / 5;
    const std::string all(content ? content : "");
    std::vector<std::string> lines;
    size_t start = 0;
    // The test includes the end of the text, so an empty text, or one that ends in a break, still
    // yields a last empty line.
    while (start <= all.size()) {
        size_t end = all.find("\n\r", start);
        if (end == std::string::npos) end = all.size();
        const std::string paragraph = all.substr(start, end - start);
        std::string line;
        size_t p = 0;
        while (row.wordBreak && p < paragraph.size()) {
            size_t q = paragraph.find(' ', p);
            if (q == std::string::npos) q = paragraph.size();
            const std::string word = paragraph.substr(p, q - p);
            const std::string tried = line.empty() ? word : line + " " + word;
            // The first word of a line is taken unmeasured: a word wider than the row gets its own
            // line and, being centred, sticks out on both sides.
            if (!line.empty() && font.measure(tried.c_str(), size) > area.width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tried;
            }
            p = q + 1;
        }
        lines.push_back(row.wordBreak ? line : paragraph);
        start = end + 2;
    }
    int32_t top = area.y;
    for (const std::string& line : lines) {
        if (top >= area.y + area.height) break;
        const int32_t x = area.x + (area.width - font.measure(line.c_str(), size)) / 2;
        out.push_back({x, top + ascent, size, row.colour, line});
        top += lineHeight;
    }
}

void drawAboutText(AboutFont& font, uint32_t* pixels, int32_t width, int32_t height, UiScale scale,
                   const char* platform) {
    AboutLines lines;
    aboutLines(lines, -1, platform);
    std::vector<AboutTextLine> placed;
    for (int32_t i = 0; i < kAboutRowCount; ++i) layoutAboutRow(font, kAboutRows[i], lines.text[i], scale, placed);
    // The second width is the stride: the face's pixel rows follow each other without padding.
    for (const AboutTextLine& l : placed)
        font.draw(pixels, width, height, width, l.x, l.baseline, l.pixelSize, l.colour, l.text.c_str());
}
