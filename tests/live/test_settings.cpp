// The live application's settings file: what it writes reads back exactly,
// what a damaged file gives, where it lives and how it is replaced.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "live/Settings.h"

namespace {

using live::Values;

// Gives each parameter its own value, evenly spaced from 0 for the first to exactly 1 for the
// last, so that two swapped values or one left out show in a comparison. The cast comes before the
// division: in integers each value but the last would be 0.
Values sample() {
    Values v;
    for (int32_t i = 0; i < kNumParams; ++i) v.v[i] = static_cast<float>(i) / (kNumParams - 1);
    return v;
}

// A file that cannot be opened gives an empty string, as an empty file does. The callers compare
// with non-empty text, so a missing file still fails them.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it. Folders are not created: the one in `path` must exist.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Names come in the order readdir gives them, which is unspecified, so the callers compare lists
// of a single name. Hidden files are listed too, which lets a leftover temporary file show. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Gives each test a new folder of its own and removes it afterwards. `path` lies in a subfolder
// that SetUp does not create: either saveSettings has to make it or the test does so itself.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X's.
        char name[] = "/tmp/dorn-live-settings-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        path = dir + "/ferrotone-dorn/live.conf";
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }
    std::string dir, path;
};

TEST(SettingsText, ReadsBackEveryValueBitForBit) {
    // nextafter(1, 0) is the largest float below 1, about 0.99999994: printed with six digits it
    // would read back as 1. 0.1 has no exact binary form, and 1e-7 would be lost in a few fixed
    // decimals.
    const float cases[] = {0.0f, 1.0f, 0.1f, 0.5f, 1e-7f, std::nextafter(1.0f, 0.0f), 0.333333343f, 0.22f};
    for (float x : cases) {
        Values v = sample();
        v.v[kLevel] = x;
        Values back;
        std::string problem;
        std::vector<std::string> unknown;
        ASSERT_TRUE(live::parseSettings(live::formatSettings(v), back, problem, unknown)) << problem;
        EXPECT_TRUE(back == v) << x;
        EXPECT_TRUE(unknown.empty());
    }
}

TEST(SettingsText, NamesEachParameterByItsPortSymbol) {
    const std::string text = live::formatSettings(sample());
    // The newline before the symbol ties the match to the start of a line; without it "level = "
    // would also be found inside "os_level = ".
    for (const ParamInfo& p : kParamTable) EXPECT_NE(text.find(std::string("\n") + p.symbol + " = "), std::string::npos);
}

TEST(SettingsText, DamagedTextsAreRefusedWithTheReason) {
    const std::string good = live::formatSettings(sample());
    auto without = [&](const char* symbol) {
        std::string t = good;
        // `at` is the newline before the line, so the erased part starts one further and takes the
        // line's own newline with it. In "a\ndrive = 0.5\nb", at is 1 and the next newline is 13:
        // 12 characters go, leaving "a\nb".
        const size_t at = t.find(std::string("\n") + symbol + " = ");
        return t.erase(at + 1, t.find('\n', at + 1) - at);
    };
    // The text with the line of `symbol` replaced by `line`.
    auto withLine = [&](const char* symbol, const char* line) {
        std::string t = good;
        // Here `at` is the first character of the line itself, and the replacement stops before
        // its newline, so the lines around it stay as they were.
        const size_t at = t.find(std::string("\n") + symbol + " = ") + 1;
        return t.replace(at, t.find('\n', at) - at, line);
    };
    // The second row cuts inside the last line. The third starts its search before the final
    // newline and so removes the last line whole: the text then ends properly and only a missing
    // os_level is left to complain of. A comment after a value is refused, since comments take a
    // line of their own.
    struct Case {
        std::string text;
        const char* problem;  // part of the reason given
    } cases[] = {
        {"", "empty"},
        {good.substr(0, good.size() - 3), "cut off"},
        {good.substr(0, good.rfind('\n', good.size() - 2) + 1), "'os_level' is missing"},
        {without("drive"), "'drive' is missing"},
        {"\x7f" "ELF\x02\x01\x01\n", "is not 'symbol = value'"},
        {withLine("level", "level = 0.5 # a comment"), "not a number"},
        {withLine("level", "level = 1.5"), "out of range"},
        {withLine("level", "level = -0.25"), "out of range"},
        {withLine("level", "level = 0,5"), "not a number"},
        {withLine("level", "level = nan"), "not a number"},
        {withLine("level", "level = inf"), "not a number"},
        {withLine("level", "level ="), "is not 'symbol = value'"},
        {withLine("level", "= 0.5"), "is not 'symbol = value'"},
        {withLine("level", "level 0.5"), "is not 'symbol = value'"},
        {good + "drive = 0.5\n", "'drive' is set a second time"},
    };
    for (const Case& c : cases) {
        Values v = sample();
        // Most of these texts hold good lines as well as the bad one. The comparison at the end
        // shows that a refused text changes none of the caller's values.
        const Values before = v;
        std::string problem;
        std::vector<std::string> unknown;
        EXPECT_FALSE(live::parseSettings(c.text, v, problem, unknown)) << c.text;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_TRUE(v == before);
    }
}

TEST(SettingsText, PassesOverUnknownSymbolsCommentsBlankLinesAndCarriageReturns) {
    // Unknown symbols stand before and after the real settings, one indented and ending in a
    // carriage return, the other without spaces around '='. They are reported in file order,
    // stripped of the blanks.
    std::string text = "# written by hand\n\n  future_knob = 0.5\r\n" + live::formatSettings(sample()) + "other=1\n";
    Values v;
    std::string problem;
    std::vector<std::string> unknown;
    ASSERT_TRUE(live::parseSettings(text, v, problem, unknown)) << problem;
    EXPECT_TRUE(v == sample());
    EXPECT_EQ(unknown, (std::vector<std::string>{"future_knob", "other"}));
}

TEST_F(ScratchFolder, LoadTellsMissingDamagedAndLoadedApart) {
    const Values defaults;
    live::Loaded missing = live::loadSettings(path, defaults);
    EXPECT_EQ(missing.state, live::Loaded::State::missing);
    EXPECT_NE(missing.message.find(path), std::string::npos);

    std::string error;
    // The folder does not exist yet, so this save also has to create it.
    ASSERT_TRUE(live::saveSettings(path, sample(), error)) << error;
    live::Loaded loaded = live::loadSettings(path, defaults);
    EXPECT_EQ(loaded.state, live::Loaded::State::loaded);
    EXPECT_TRUE(loaded.values == sample());
    EXPECT_TRUE(loaded.message.empty());

    writeFile(path, "garbage\n");
    live::Loaded damaged = live::loadSettings(path, defaults);
    EXPECT_EQ(damaged.state, live::Loaded::State::damaged);
    EXPECT_TRUE(damaged.values == defaults);
    EXPECT_NE(damaged.message.find(path), std::string::npos);
    EXPECT_EQ(readFile(path), "garbage\n");  // loading never writes

    // One comment line of 70001 bytes with no settings: the file exists, so it must count as
    // damaged and not as missing.
    writeFile(path, std::string(70000, '#') + "\n");
    EXPECT_EQ(live::loadSettings(path, defaults).state, live::Loaded::State::damaged);
}

TEST_F(ScratchFolder, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    std::string error;
    // The first save creates the file and the second has to replace it, with different contents.
    ASSERT_TRUE(live::saveSettings(path, Values(), error)) << error;
    ASSERT_TRUE(live::saveSettings(path, sample(), error)) << error;
    EXPECT_EQ(readFile(path), live::formatSettings(sample()));
    EXPECT_EQ(entries(dir + "/ferrotone-dorn"), std::vector<std::string>{"live.conf"});
    struct stat st;
    ASSERT_EQ(stat((dir + "/ferrotone-dorn").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains must give access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ScratchFolder, SaveFollowsASymbolicLinkAndKeepsIt) {
    const std::string real = dir + "/dotfiles-live.conf";
    writeFile(real, "old\n");
    // The link has to be in place before the first save, so the test makes the folder itself.
    ASSERT_EQ(mkdir((dir + "/ferrotone-dorn").c_str(), 0700), 0);
    ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
    std::string error;
    ASSERT_TRUE(live::saveSettings(path, sample(), error)) << error;
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the regular file behind it.
    // A save that renamed a new file over `path` would fail here and leave "old" in the real file.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(real), live::formatSettings(sample()));
}

TEST_F(ScratchFolder, AFolderThatCannotBeWrittenKeepsTheOldFileAndNamesIt) {
    // A file where the folder should be: refused even to root.
    writeFile(dir + "/ferrotone-dorn", "not a folder\n");
    std::string error;
    EXPECT_FALSE(live::saveSettings(path, sample(), error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(readFile(dir + "/ferrotone-dorn"), "not a folder\n");
    // The parent folder is listed too: a failed save must not leave a temporary file beside the
    // obstacle.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"ferrotone-dorn"});
}

TEST_F(ScratchFolder, ADamagedFileIsSetAsideWhole) {
    ASSERT_EQ(mkdir((dir + "/ferrotone-dorn").c_str(), 0700), 0);
    writeFile(path, "damaged\n");
    std::string error;
    ASSERT_TRUE(live::setAsideDamaged(path, error)) << error;
    EXPECT_EQ(readFile(path + ".bad"), "damaged\n");
    ASSERT_TRUE(live::setAsideDamaged(path, error)) << error;  // nothing left to set aside
}

// An empty or relative XDG_CONFIG_HOME counts as unset, and a trailing slash is not doubled.
TEST(SettingsPath, FollowsXdgConfigHomeWhenAbsoluteElseHome) {
    struct Case {
        const char* xdg;  // null: unset
        const char* expected;
    } cases[] = {
        {"/x/conf", "/x/conf/ferrotone-dorn/live.conf"},
        {"/x/conf/", "/x/conf/ferrotone-dorn/live.conf"},
        {"relative/conf", "/home/player/.config/ferrotone-dorn/live.conf"},
        {"", "/home/player/.config/ferrotone-dorn/live.conf"},
        {nullptr, "/home/player/.config/ferrotone-dorn/live.conf"},
    };
    const char* oldHome = std::getenv("HOME");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // The values are copied before the first setenv, which may invalidate the pointers getenv
    // returned. From then on the pointers serve only to tell whether a variable was set.
    const std::string savedHome = oldHome ? oldHome : "", savedXdg = oldXdg ? oldXdg : "";
    setenv("HOME", "/home/player", 1);
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(live::settingsPath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // A variable that was unset is removed again and not left empty, so tests that run later in
    // this process see the environment they would have seen.
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
    oldXdg ? setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
