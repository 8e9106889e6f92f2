// The live application's command line: what each option sets, and the
// misuses refused with a line saying why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/Parameters.h"
#include "live/LiveOptions.h"

namespace {

// A failed parse stops the test at once and prints the parser's reason, since the fields checked
// below mean nothing without a successful parse.
TEST(LiveOptions, SetWhatTheyName) {
    live::LiveOptions o;
    std::string error;
    // Both spellings of a valued option are mixed here: the value as the next argument, and the
    // value after '='. --param comes twice, so the entries must add up in order: psi_thr=1 is
    // params[1].
    ASSERT_TRUE(live::parseLiveOptions({"--stereo-in", "--input", "a:1,a:2", "--output=b:1", "--no-gui", "--name",
                                        "amp", "--preset", "fuzz", "--param", "drive=0.5", "--param", "psi_thr=1"},
                                       o, error))
        << error;
    EXPECT_TRUE(o.stereoIn);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a:1", "a:2"}));
    EXPECT_EQ(o.outputs, (std::vector<std::string>{"b:1"}));
    EXPECT_FALSE(o.gui);
    // No argument names the connection, so this holds the default.
    EXPECT_TRUE(o.connect);
    EXPECT_EQ(o.clientName, "amp");
    EXPECT_EQ(*o.preset, "fuzz");
    ASSERT_EQ(o.params.size(), 2u);
    EXPECT_EQ(o.params[1].value, 1.0f);
}

TEST(LiveOptions, ParametersByNameSymbolOrIndex) {
    struct Case {
        const char* key;
        int index;  // -1: refused
    } cases[] = {
        {"Drive", kDrive}, {"drive", kDrive}, {"PSI_Thr", kPsiThr}, {"psi_thr", kPsiThr},
        {"os_level", kOsLevel}, {"5", 5}, {"22", -1}, {"volume", -1},
    };
    for (const Case& c : cases) {
        // -2 is neither a parameter index nor the table's -1, so a call that returns true without
        // writing `index` fails the comparison below.
        int index = -2;
        std::string error;
        EXPECT_EQ(live::resolveLiveParam(c.key, index, error), c.index >= 0) << c.key;
        if (c.index >= 0) {
            EXPECT_EQ(index, c.index) << c.key;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(LiveOptions, MisusesAreRefusedWithAReason) {
    struct Case {
        // Each row has at least one argument, because args[0] labels a failure.
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--input", "a:1,a:2"}, "one port"},
        {{"--stereo-in", "--input", "a:1"}, "two ports"},
        {{"--input", "a:1,"}, "PORT or PORT,PORT"},
        {{"--output", "a,b,c"}, "PORT or PORT,PORT"},
        {{"--no-connect", "--output", "a:1"}, "--no-connect"},
        {{"--param", "Drive=2"}, "out of range"},
        {{"--param", "Volume=0.5"}, "unknown parameter"},
        {{"--param"}, "needs a value"},
        {{"--name="}, "client name"},
        {{"--loud"}, "unknown option"},
        {{"in.wav"}, "unexpected argument"},
    };
    for (const Case& c : cases) {
        live::LiveOptions o;
        std::string error;
        EXPECT_FALSE(live::parseLiveOptions(c.args, o, error)) << c.args[0];
        // Only a fragment of the reason is compared, so the rest of the wording may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
