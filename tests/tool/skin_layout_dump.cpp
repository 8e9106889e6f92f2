// Prints the editor's placement tables as the compiler sees them, one JSON
// object, for the check that the skin generator reads the same numbers.
#include <cstdio>

#include "editor/graphics/EditorLayout.h"

// Writes one line of JSON to standard output from the tables in EditorLayout.h. Entries are bare
// arrays without keys, so their meaning rests on position: reordering an argument changes what a
// reader gets while the JSON stays valid. The separator is printed before each entry but the
// first, which leaves no trailing comma.
int main() {
    std::printf("{\"knobs\": [");
    for (int i = 0; i < kKnobCount; ++i) {
        const KnobLayout& k = kKnobLayout[i];
        // Nine significant digits are enough to give back any float exactly.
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
    for (int i = 0; i < 2; ++i) {
        const DisplayLayout& d = kDisplayLayout[i];
        std::printf("%s[%d, %d, %d, %d, %d, %d, %d, %d]", i ? ", " : "", d.x, d.y, d.imageId, d.width, d.height,
                    d.innerWidth, d.innerHeight, d.fade);
    }
    // One flat list, again told apart by position only.
    std::printf("], \"sizes\": [%d, %d, %d, %d, %d, %d, %d, %d, %d]}\n", kEditorWidth, kEditorHeight, kButtonWidth,
                kButtonHeight, kDigitTop, kDigitWidth, kDigitHeight, kIndicatorTop, kIndicatorSize);
}
