// The factory sounds' table: what every format's preset files rely on (names
// that fit a program and a file name, values a host can store and the
// plug-in reads as meant), and renders that stay finite and inside the
// limiter's bound.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/FactorySounds.h"
#include "plugin/PreampEffect.h"

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(FactorySounds, NamesFitAProgramAndAFileAndAreUniqueInAnyCase) {
    EXPECT_GE(kNumFactorySounds, 12u);
    std::set<std::string> seen = {"default"};  // program 0's name, beside them in every menu
    for (const FactorySound& s : kFactorySounds) {
        const std::string name = s.name;
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        // A longer name would not fit the program name that kMaxSoundName bounds.
        EXPECT_LE(name.size(), kMaxSoundName);
        EXPECT_NE(name.front(), ' ');
        EXPECT_NE(name.back(), ' ');
        // Letters, digits, spaces and hyphens keep path separators, dots and quotes out of file
        // names built from the sound's name.
        for (char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-') << c;
        // The set holds lower-case names, so two names that differ only in case collide here, as
        // they would on a file system that ignores case. The seeded "default" catches a clash with
        // program 0 in the same way.
        EXPECT_TRUE(seen.insert(lower(name)).second) << "named twice";
        const std::string description = s.description;
        EXPECT_GT(description.size(), 20u);
        EXPECT_EQ(description.find_first_of("\n\r\t\"\\"), std::string::npos);
    }
}

TEST(FactorySounds, ValuesAreInRangeWithExactSwitchesAndChoices) {
    const float choices[] = {kOversample1x, kOversample4x, kOversample16x};
    // Ties the three constants to the indices 0, 1 and 2 first, so that the exact comparisons
    // further down mean the intended factors.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(oversamplingIndex(choices[k]), k);
    for (const FactorySound& s : kFactorySounds) {
        SCOPED_TRACE(s.name);
        for (int32_t i = 0; i < kNumParams; ++i) {
            const float v = s.values[i];
            // Written as two comparisons joined by &&, which a NaN fails as well.
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << kParamTable[i].name << " " << v;
            if (kParamTable[i].units == ParamUnits::Switch) {
                // The engine would read 0.7 as on, since switches turn at 0.5, but the table must
                // hold exactly 0 or 1.
                EXPECT_TRUE(v == 0.0f || v == 1.0f) << kParamTable[i].name;
            }
            if (kParamTable[i].units == ParamUnits::ChoiceOfThree) {
                EXPECT_TRUE(v == kOversample1x || v == kOversample4x || v == kOversample16x) << v;
            }
        }
        EXPECT_EQ(s.values[kEnable], 1.0f) << "a sound runs the chain";
    }
}

TEST(FactorySounds, SpanTheFactorsTheInputSectionsAndAFlatSpeaker) {
    std::set<float> factors;
    bool squeezo = false, denoiser = false, flatSpeaker = false;
    for (const FactorySound& s : kFactorySounds) {
        factors.insert(s.values[kOverSmp]);
        // Comparing with exactly 1.0f relies on the switches being exact, which the test above
        // checks.
        squeezo |= s.values[kOsEnab] == 1.0f;
        denoiser |= s.values[kPsiEn] == 1.0f;
        flatSpeaker |= s.values[kSpkReso] == 0.0f && s.values[kSpkRoll] == 0.0f;
    }
    // Equality of the sets demands that each of the three factors is used and that no other value
    // appears.
    EXPECT_EQ(factors, (std::set<float>{kOversample1x, kOversample4x, kOversample16x}));
    EXPECT_TRUE(squeezo);
    EXPECT_TRUE(denoiser);
    EXPECT_TRUE(flatSpeaker);
}

TEST(FactorySounds, FoundByNameInAnyCase) {
    const FactorySound& first = kFactorySounds[0];
    // Compares addresses: the lookup must return the table's own entry, not a copy.
    EXPECT_EQ(findFactorySound(first.name), &first);
    EXPECT_EQ(findFactorySound(lower(first.name)), &first);
    std::string upper = first.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(findFactorySound(upper), &first);
    EXPECT_EQ(findFactorySound(""), nullptr);
    // Program 0's name is not a factory sound, and the next line shows that the name is not
    // trimmed before matching.
    EXPECT_EQ(findFactorySound("Default"), nullptr);
    EXPECT_EQ(findFactorySound(std::string(first.name) + " "), nullptr);
}

// Half a second of a chord pushed past full scale, a hard-picked burst and
// silence, different on the two channels.
std::vector<float> hotSignal(int channel, int frames, double rate) {
    std::vector<float> x(size_t(frames), 0.0f);
    for (int t = 0; t < frames; ++t) {
        const double s = t / rate;
        // The channel number serves as a phase in radians on the 123.5 Hz partial, which is what
        // makes the two channels differ. The amplitudes add up to 2.0, so the loud part stays
        // within 3.0.
        const double chord = std::sin(2 * M_PI * 82.4 * s) + 0.6 * std::sin(2 * M_PI * 123.5 * s + channel) +
                             0.4 * std::sin(2 * M_PI * 1480.0 * s);
        // The chord is loud for 0.25 s, then restarts at 0.3 and decays to about 0.015 by 0.4 s.
        // The zeros after that show how each sound behaves once its input stops.
        const double envelope = s < 0.25 ? 1.5 : (s < 0.4 ? 0.3 * std::exp(-20 * (s - 0.25)) : 0.0);
        x[size_t(t)] = static_cast<float>(envelope * chord);
    }
    return x;
}

TEST(FactorySounds, RenderFiniteAndInsideTheLimiterBound) {
    constexpr double kRate = 44100.0;
    constexpr int kFrames = 22050, kBlock = 512;
    const std::vector<float> in[2] = {hotSignal(0, kFrames, kRate), hotSignal(1, kFrames, kRate)};
    for (const FactorySound& s : kFactorySounds) {
        SCOPED_TRACE(s.name);
        // A new effect for each sound, so no filter or limiter state is carried over from the one
        // before.
        auto fx = std::make_unique<PreampEffect>();
        fx->setSampleRate(static_cast<float>(kRate));
        for (int32_t i = 0; i < kNumParams; ++i) fx->parameters().set(i, s.values[i]);
        std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
        for (int done = 0; done < kFrames; done += kBlock) {
            // 22050 frames make 43 blocks of 512 and a last one of 34, so a short block is
            // rendered too.
            const int n = std::min(kBlock, kFrames - done);
            // process takes non-const pointers, hence the casts. The same input serves each sound,
            // so process must not write to it.
            float* ip[2] = {const_cast<float*>(in[0].data()) + done, const_cast<float*>(in[1].data()) + done};
            float* op[2] = {out[0].data() + done, out[1].data() + done};
            fx->process(ip, op, n);
        }
        const bool limited = switchIsOn(s.values[kLimiter]);
        float peak = 0.0f;
        for (const std::vector<float>& channel : out)
            for (float y : channel) {
                // Checked before the peak is updated, because std::max can drop a NaN without a
                // trace.
                ASSERT_TRUE(std::isfinite(y));
                if (limited) {
                    ASSERT_LE(std::fabs(y), 0.999f);
                }
                peak = std::max(peak, std::fabs(y));
            }
        // Silence would satisfy both checks above, so the render must also be audible.
        EXPECT_GT(peak, 0.01f) << "the sound passes the signal";
    }
}

}  // namespace
