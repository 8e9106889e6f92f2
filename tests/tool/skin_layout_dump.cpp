// Prints the editor's placement tables as the compiler sees them, one JSON
// object, for the check that the skin generator reads the same numbers.
#include <cstdio>

#include "editor/graphics/EditorLayout.h"

// Writes the JSON by hand, piece by piece: each printf that opens a list also closes the one
// before it, so the calls must stay in this order for the output to parse. The unscaled tables and
// shared sizes come first, then the same buttons and indicators worked out again for each scale.
int main() {
    std::printf("{\"knobs\": [");
    for (int i = 0; i < kKnobCount; ++i) {
        const KnobLayout& k = kKnobLayout[i];
        // The separator goes before an element and is empty at index 0, so no list ends in a
        // comma. Nine significant digits are enough to read a float back exactly.
        std::printf("%s[%.9g, %.9g, %.9g, %.9g, %d]", i ? ", " : "", k.centreX, k.centreY, k.innerRadius,
                    k.outerRadius, k.defaultValue);
    }
    std::printf("], \"buttons\": [");
    for (int i = 0; i < kButtonCount; ++i)
        std::printf("%s[%d, %d, %d]", i ? ", " : "", kButtonLayout[i].x, kButtonLayout[i].y, kButtonLayout[i].imageId);
    std::printf("], \"digits\": [");
    for (int i = 0; i < kDigitCount; ++i)
        std::printf("%s[%d, %d]", i ? ", " : "", kDigitLayout[i].x, kDigitLayout[i].imageId);
    std::printf("], \"indicators\": [");
    for (int i = 0; i < kIndicatorCount; ++i)
        std::printf("%s[%d, %d]", i ? ", " : "", kIndicatorLayout[i].x, kIndicatorLayout[i].imageId);
    std::printf("], \"displays\": [");
    // The bound is a literal, so it has to change along with the number of displays.
    for (int i = 0; i < 2; ++i) {
        const DisplayLayout& d = kDisplayLayout[i];
        std::printf("%s[%d, %d, %d, %d, %d, %d, %d, %d]", i ? ", " : "", d.x, d.y, d.imageId, d.width, d.height,
                    d.innerWidth, d.innerHeight, d.fade);
    }
    // These values carry no keys; a reader knows them only by position.
    std::printf("], \"sizes\": [%d, %d, %d, %d, %d, %d, %d, %d, %d]", kEditorWidth, kEditorHeight, kButtonWidth,
                kButtonHeight, kDigitTop, kDigitWidth, kDigitHeight, kIndicatorTop, kIndicatorSize);
    // Per scale (in halves): the image id step, the face and where the
    // pieces cut from it go, by the layout's edge rule.
    std::printf(", \"scales\": [");
    for (int i = 0; i < kUiScaleCount; ++i) {
        const UiScale s = kUiScales[i];
        std::printf("%s{\"halves\": %d, \"face\": [%d, %d], \"first id\": %d, \"buttons\": [", i ? ", " : "", s,
                    editorWidthAt(s), editorHeightAt(s), scaledImageId(kBackgroundImageId, s));
        for (int b = 0; b < kButtonCount; ++b) {
            // The whole rectangle goes through deviceArea, and the width and height printed are
            // the ones it returns.
            const PixelArea a = deviceArea({kButtonLayout[b].x, kButtonLayout[b].y, kButtonWidth, kButtonHeight}, s);
            std::printf("%s[%d, %d, %d, %d]", b ? ", " : "", a.x, a.y, a.width, a.height);
        }
        std::printf("], \"indicators\": [");
        for (int j = 0; j < kIndicatorCount; ++j) {
            // Only x varies between indicators; top and size are shared.
            const PixelArea a = deviceArea({kIndicatorLayout[j].x, kIndicatorTop, kIndicatorSize, kIndicatorSize}, s);
            std::printf("%s[%d, %d, %d, %d]", j ? ", " : "", a.x, a.y, a.width, a.height);
        }
        std::printf("]}");
    }
    std::printf("], \"id step\": %d}\n", kScaledImageIdStep);
}
