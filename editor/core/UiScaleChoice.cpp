#include "editor/core/UiScaleChoice.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kLowestFactor = 0.5;
constexpr double kHighestFactor = 4.0;
constexpr double kScreenDpiAt1x = 96.0;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A plain decimal number at the start of [*s, end): digits with at most one
// point, at least one digit; *s moves past it. No locale, no exponent, no
// sign: nothing the user or a desktop writes needs them.
std::optional<double> decimal(const char*& s, const char* end) {
    double value = 0.0, unit = 1.0;
    bool point = false, digits = false;
    for (; s < end; ++s) {
        if (*s >= '0' && *s <= '9') {
            digits = true;
            if (point) {
                unit *= 0.1;
                value += (*s - '0') * unit;
            } else {
                value = value * 10.0 + (*s - '0');
            }
        } else if (*s == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    return value;
}

// A number filling [s, end) but for blanks around it and an optional suffix.
std::optional<double> wholeNumber(const char* s, const char* end, char suffix) {
    while (s < end && isBlank(*s)) ++s;
    const std::optional<double> v = decimal(s, end);
    if (suffix && s < end && (*s == suffix || *s == (suffix ^ 0x20))) ++s;
    while (s < end && (isBlank(*s) || *s == '\r')) ++s;
    if (s != end) return std::nullopt;
    return v;
}

}  // namespace

std::optional<UiScale> snapUiScale(double factor) {
    if (!(factor >= kLowestFactor && factor <= kHighestFactor)) return std::nullopt;  // NaN too
    if (factor < 1.25) return kUiScale1x;
    if (factor < 1.75) return kUiScale1_5x;
    return kUiScale2x;
}

UiScale uiScaleThatFits(UiScale wanted, int32_t width, int32_t height) {
    for (int32_t i = uiScaleIndex(wanted); i > 0; --i)
        if (editorWidthAt(kUiScales[i]) <= width && editorHeightAt(kUiScales[i]) <= height) return kUiScales[i];
    return kUiScale1x;
}

std::optional<double> parseUiScaleSetting(const char* text) {
    if (!text) return std::nullopt;
    return wholeNumber(text, text + std::strlen(text), 'x');
}

std::optional<double> xftDpiFactor(const char* resourceManager) {
    if (!resourceManager) return std::nullopt;
    static const char kName[] = "Xft.dpi";
    std::optional<double> dpi;
    for (const char* line = resourceManager; *line;) {
        const char* end = std::strchr(line, '\n');
        if (!end) end = line + std::strlen(line);
        const char* s = line;
        while (s < end && isBlank(*s)) ++s;
        const size_t n = sizeof kName - 1;
        if (static_cast<size_t>(end - s) > n && std::strncmp(s, kName, n) == 0) {
            s += n;
            while (s < end && isBlank(*s)) ++s;
            // A later entry for the resource replaces an earlier one, as in the server's database.
            if (s < end && *s == ':') dpi = wholeNumber(s + 1, end, 0);
        }
        line = *end ? end + 1 : end;
    }
    if (!dpi) return std::nullopt;
    return *dpi / kScreenDpiAt1x;
}

bool leftToTheScreen(const UiScaleSources& sources) {
    const std::optional<double> user = parseUiScaleSetting(sources.userSetting);
    if (user && snapUiScale(*user)) return false;
    return !(sources.hostFactor && snapUiScale(*sources.hostFactor));
}

UiScale chooseUiScale(const UiScaleSources& sources) {
    if (const std::optional<double> user = parseUiScaleSetting(sources.userSetting))
        if (const std::optional<UiScale> s = snapUiScale(*user)) return *s;
    if (sources.hostFactor)
        if (const std::optional<UiScale> s = snapUiScale(*sources.hostFactor)) return *s;
    if (sources.screenFactor)
        if (const std::optional<UiScale> s = snapUiScale(*sources.screenFactor)) return *s;
    return kUiScale1x;
}
