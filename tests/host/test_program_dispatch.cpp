// effSetProgram through the exported entry point: the host passes the program
// in the pointer-sized value, and all of it counts.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/host/PluginHost.h"

using namespace testhost;

TEST(ProgramDispatch, OnlyValuesZeroToFifteenSelectAProgram) {
    struct Case {
        int64_t value;
        VstIntPtr expected;  // program afterwards, starting from 0
    };
    const Case cases[] = {
        {3, 3},
        {15, 15},
        {16, 0},
        {-1, 0},
        {-(int64_t{1} << 32) + 3, 0},  // its low 32 bits read 3
        {(int64_t{1} << 32) + 3, 0},
        {INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        Instance fx;
        ASSERT_NE(fx.get(), nullptr);
        fx.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(c.value));
        EXPECT_EQ(fx.dispatch(effGetProgram), c.expected) << c.value;
        fx.dispatch(effSetProgram, 0, 0);
    }
}
