#include "editor/core/AboutPanel.h"

#include <cstdio>
#include <cstring>

#include "contract/ProductRecord.h"

void aboutLines(AboutLines& out, int32_t status, const char* platform) {
    const ProductData info = productData();
    const AboutTexts& texts = aboutTexts();
    std::snprintf(out.product, sizeof out.product, "%s", info.product);
    const char* statusText = status == 0 ? "Latest" : status == 1 ? "Update Available" : "";
    std::snprintf(out.versionBlock, sizeof out.versionBlock, "ver. %d.%d.%02d / %s\n\r%s\n\r%s", kProduct.major,
                  kProduct.minor, kProduct.patch, platform, __DATE__, statusText);
    std::snprintf(out.maker, sizeof out.maker, "\n\r%s\n\r%s", texts.makerAddress, texts.makerMail);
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
