#include "editor/ProductData.h"

#include <cstring>

#include "contract/ProductRecord.h"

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

template <size_t N>
void copyText(char (&field)[N], const char* text) {
    std::strncpy(field, text ? text : "", N - 1);
    field[N - 1] = 0;
}

const AboutTexts kAboutTexts = {
    DORN_ABOUT_DEDICATION, DORN_ABOUT_DEDICATION_URL, DORN_ABOUT_AUTHOR, DORN_ABOUT_MAKER_URL,
    DORN_ABOUT_MAKER_MAIL,
};

}  // namespace

ProductData productData() {
    ProductData info = {};
    copyText(info.vendor, kProduct.vendor);
    copyText(info.effectName, kProduct.effect);
    copyText(info.product, kProduct.product);
    copyText(info.homeAddress, DORN_HOME_URL);
    copyText(info.versionListAddress, DORN_VERSION_LIST_URL);
    info.uniqueId = kProduct.uniqueIdCode();
    info.version = kProduct.version();
#ifdef DORN_LOOPBACK_TEST_HOOK
    // Test build only: the tests point the check at their own loopback server;
    // without their address the check is off, so no test reaches the network.
    char address[sizeof info.versionListAddress] = {};
    DWORD n = GetEnvironmentVariableA("DORN_TEST_VERSION_LIST_URL", address, sizeof address);
    if (n >= sizeof address) address[0] = 0;
    std::memcpy(info.versionListAddress, address, sizeof address);
#endif
    return info;
}

const AboutTexts& aboutTexts() { return kAboutTexts; }
