/*
 * Combines the plug-in's fixed identity with addresses and credit texts set at build time, and
 * returns the product record by value so that a caller owns its copy. A text setting the build
 * leaves out becomes an empty string.
 */
#include "editor/ProductInfo.h"

#include <cstring>

#ifdef DORN_LOOPBACK_TEST_HOOK
#include <windows.h>
#endif

#ifndef DORN_VERSION_LIST_URL
#define DORN_VERSION_LIST_URL ""
#endif
#ifndef DORN_HOME_URL
#define DORN_HOME_URL ""
#endif
#ifndef DORN_ABOUT_DEDICATION
#define DORN_ABOUT_DEDICATION ""
#endif
#ifndef DORN_ABOUT_DEDICATION_URL
#define DORN_ABOUT_DEDICATION_URL ""
#endif
#ifndef DORN_ABOUT_AUTHOR
#define DORN_ABOUT_AUTHOR ""
#endif
#ifndef DORN_ABOUT_MAKER_URL
#define DORN_ABOUT_MAKER_URL ""
#endif
#ifndef DORN_ABOUT_MAKER_MAIL
#define DORN_ABOUT_MAKER_MAIL ""
#endif

// The record's address fields are 48 bytes: a longer setting must not build.
static_assert(sizeof(DORN_VERSION_LIST_URL) <= 48, "DORN_VERSION_LIST_URL longer than 47 characters");
static_assert(sizeof(DORN_HOME_URL) <= 48, "DORN_HOME_URL longer than 47 characters");

namespace {

constexpr uint32_t fourCharCode(char a, char b, char c, char d) {
    // The first character takes the top byte: 'Q', 'n', 'T', '4' gives 0x516E5434. Going through
    // uint8_t stops a negative char from spreading its sign bits over the other bytes.
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

const ProductInfo kProductInfo = {
    "Qen",
    "Ferrotone Dorn",
    "Qen Ferrotone Dorn",
    DORN_HOME_URL,
    DORN_VERSION_LIST_URL,
    fourCharCode('Q', 'n', 'T', '4'),
    1000,
};

const AboutTexts kAboutTexts = {
    DORN_ABOUT_DEDICATION, DORN_ABOUT_DEDICATION_URL, DORN_ABOUT_AUTHOR, DORN_ABOUT_MAKER_URL,
    DORN_ABOUT_MAKER_MAIL,
};

}  // namespace

ProductInfo productInfo() {
    ProductInfo info = kProductInfo;
#ifdef DORN_LOOPBACK_TEST_HOOK
    // Test build only: the tests point the check at their own loopback server.
    char address[sizeof info.versionListAddress];
    DWORD n = GetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", address, sizeof address);
    // The call returns 0 for an unset variable and the required size when the buffer is too small,
    // so both keep the built-in address. On success n leaves out the terminator, hence n + 1.
    if (n > 0 && n < sizeof address) std::memcpy(info.versionListAddress, address, n + 1);
#endif
    return info;
}

const AboutTexts& aboutTexts() { return kAboutTexts; }
