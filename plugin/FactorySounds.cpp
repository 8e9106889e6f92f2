/*
 * Finds a factory sound by name in a linear scan, giving the first match or null.
 */
#include "plugin/FactorySounds.h"

namespace {

// Folds A to Z alone, whatever the locale; other bytes must match exactly.
char lowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

}  // namespace

const FactorySound* findFactorySound(std::string_view name) noexcept {
    for (const FactorySound& s : kFactorySounds)
        if (equalIgnoringCase(s.name, name)) return &s;
    return nullptr;
}
