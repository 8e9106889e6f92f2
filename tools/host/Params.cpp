/*
 * Handles parameter text in two stages: parseAssignment splits and range-checks an assignment
 * without knowing the plug-in, and resolveParam turns its key into an index once the names are at
 * hand. parseCount tells an index from a name and, unlike the other two, reports failure without a
 * message.
 */
#include "tools/host/Params.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace host {

namespace {

// Folds A to Z alone, so the result does not depend on the locale and other bytes must match
// exactly.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + names[i];
    return s;
}

}  // namespace

bool parseCount(const std::string& text, long& out) {
    // With nine digits at most, the largest value is 999999999, which fits a 32-bit long, so
    // strtol cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

bool parseAssignment(const std::string& arg, ParamAssignment& out, std::string& error) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
        error = "--param expects NAME=VALUE or INDEX=VALUE, got '" + arg + "'";
        return false;
    }
    out.key = arg.substr(0, eq);
    const std::string text = arg.substr(eq + 1);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Refuses text without a number, trailing characters as in "0.7x", and values beyond double's
    // range. strtod also reads "nan" and "inf"; NaN would pass the range test below, where both
    // comparisons are false for it.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        error = "value of parameter '" + out.key + "' is not a number: '" + text + "'";
        return false;
    }
    if (v < 0.0 || v > 1.0) {
        error = "value of parameter '" + out.key + "' is out of range [0, 1]: " + text;
        return false;
    }
    out.value = static_cast<float>(v);
    return true;
}

bool resolveParam(const std::string& key, const std::vector<std::string>& names, int& index, std::string& error) {
    if (names.empty()) {
        error = "the plug-in has no parameters";
        return false;
    }
    long n = 0;
    // A key of up to nine digits is an index, even if a parameter bears that name.
    if (parseCount(key, n)) {
        if (n >= static_cast<long>(names.size())) {
            error = "parameter index " + key + " is out of range (0.." + std::to_string(names.size() - 1) + ")";
            return false;
        }
        index = static_cast<int>(n);
        return true;
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) {
            index = static_cast<int>(i);
            return true;
        }
    // -1 means no match yet, -2 several. With "GAIN" and "Gain", the key "gain" sets 0, then -2,
    // which further matches leave alone.
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoringCase(names[i], key)) {
            if (found >= 0) found = -2;  // ambiguous
            if (found == -1) found = static_cast<int>(i);
        }
    if (found >= 0) {
        index = found;
        return true;
    }
    error = "unknown parameter '" + key + "'; valid names: " + joinNames(names);
    return false;
}

}  // namespace host
