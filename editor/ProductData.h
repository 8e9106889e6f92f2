#pragma once
// Product data shown on the About panel and used by the update check: the
// identity of the plug-in object plus the build settings below.
// The addresses and the free-text credit rows are build settings (see the
// DORN_* cache variables in the top-level CMakeLists.txt).
#include <cstdint>

struct ProductData {
    char vendor[64];
    char effectName[32];
    char product[64];             // also the HTTP agent string of the update check
    char homeAddress[48];         // not used by any operation
    char versionListAddress[48];  // empty: the update check is disabled
    uint32_t uniqueId;            // first character in the most significant byte
    int32_t version;
};

// The free-text rows of the About panel.
struct AboutTexts {
    const char* dedication;
    const char* dedicationAddress;
    const char* author;
    const char* makerAddress;
    const char* makerMail;
};

// A copy, so that a check thread can own it. In the loopback test build the
// version-list address comes from the environment (see ProductData.cpp).
ProductData productData();
const AboutTexts& aboutTexts();
