// The factory sounds' VST2 files in presets/ beside the module, read back by
// a reader of their own, and the bank loaded into the plug-in the way hosts
// load banks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/FactorySounds.h"
#include "tests/host/PluginHost.h"

using namespace testhost;

namespace {

// The path is relative, so it resolves against the working directory: the tests must run from the
// directory that holds presets/.
const char* const kBankPath = "presets/Ferrotone Dorn Factory.fxb";

std::string programPath(const FactorySound& s) { return std::string("presets/") + s.name + ".fxp"; }

// A file that can't be opened gives the same empty vector as an empty file, so callers assert that
// the data is not empty before they parse it.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::vector<unsigned char> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

// Big-endian fields from a byte string; reading past the end sets `failed`
// and answers zeros.
struct Fields {
    // Only a reference: the vector must outlive the reader, so callers keep it in a named variable
    // rather than pass a temporary.
    const std::vector<unsigned char>& data;
    size_t pos = 0;
    bool failed = false;

    // A short read leaves pos where it was and sets failed, which is not cleared again, so one
    // check after a whole parse covers every field. The bytes 00 00 00 1C read as 28.
    uint32_t word() {
        if (pos + 4 > data.size()) {
            failed = true;
            return 0;
        }
        // Each byte is widened to uint32_t first; as a promoted int, a byte of 0x80 or more would
        // not fit after the shift by 24.
        const uint32_t v = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                           uint32_t(data[pos + 3]);
        pos += 4;
        return v;
    }
    float real() {
        const uint32_t bits = word();
        float v;
        // Copies the bit pattern without any conversion, so the tests can compare values with
        // exact equality.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Takes the high byte first, which restores the order in the file: 0x43636E4B gives "CcnK".
    std::string magic() {
        const uint32_t v = word();
        return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    }
    std::string bytes(size_t n) {
        if (pos + n > data.size()) {
            failed = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data.data() + pos), n);
        pos += n;
        return s;
    }
};

struct ChunkHead {
    std::string chunkMagic, fxMagic;
    uint32_t byteSize = 0, version = 0, fxId = 0, fxVersion = 0, count = 0;
    size_t end = 0;  // where the chunk ends by its byte count
};

ChunkHead readHead(Fields& f) {
    ChunkHead h;
    h.chunkMagic = f.magic();
    h.byteSize = f.word();
    // The byte count starts after its own field, so the magic and the count, 8 bytes together, are
    // not in it. A chunk at offset 0 with a byteSize of 100 ends at 108.
    h.end = f.pos + h.byteSize;
    h.fxMagic = f.magic();
    h.version = f.word();
    h.fxId = f.word();
    h.fxVersion = f.word();
    h.count = f.word();
    return h;
}

struct ProgramFile {
    ChunkHead head;
    std::string name;
    std::vector<float> values;
};

// Leaves f just past the last value, so the programs of a bank can be read one after another with
// no seeking.
ProgramFile readProgram(Fields& f) {
    ProgramFile p;
    p.head = readHead(f);
    const std::string field = f.bytes(28);
    // With no NUL in the field, find gives npos and the name is all 28 bytes.
    p.name = field.substr(0, field.find('\0'));
    // Starts the search at the end of the name, so leftover bytes after the first NUL are
    // reported. A name that fills the field has nothing to search and passes.
    EXPECT_EQ(field.find_first_not_of('\0', p.name.size()), std::string::npos) << "name field NUL-padded";
    // The count comes from the file, so a damaged one could be huge; the failed flag and the cap
    // of 1024 keep the loop short.
    for (uint32_t i = 0; i < p.head.count && !f.failed && i < 1024; ++i) p.values.push_back(f.real());
    return p;
}

// Compares against the live effect record, so the files must be written again whenever the
// plug-in's ID, version or parameter count changes.
void expectProgramHead(const ChunkHead& h, const AEffect* fx) {
    EXPECT_EQ(h.chunkMagic, "CcnK");
    EXPECT_EQ(h.fxMagic, "FxCk");
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.fxId, uint32_t(fx->uniqueID));
    EXPECT_EQ(h.fxVersion, uint32_t(fx->version));
    EXPECT_EQ(h.count, uint32_t(fx->numParams));
}

std::vector<float> tableValues(const FactorySound& s) { return std::vector<float>(s.values, s.values + kNumParams); }

std::vector<float> programZeroValues() {
    std::vector<float> v;
    for (const ParamInfo& p : kParamTable) v.push_back(p.defaultValue);
    return v;
}

struct Program {
    std::string name;
    std::vector<float> values;
};

// The bank's programs as written in the file: program 0, then the sounds.
std::vector<Program> expectedBank() {
    std::vector<Program> bank = {{"Default", programZeroValues()}};
    // Program p holds sound p - 1, as program 0 is the default: program 1 is kFactorySounds[0].
    // The table needs at least kNumPrograms - 1 sounds.
    for (int32_t p = 1; p < kNumPrograms; ++p)
        bank.push_back({kFactorySounds[p - 1].name, tableValues(kFactorySounds[p - 1])});
    return bank;
}

TEST(FactoryPresets, EachProgramFileHoldsItsSound) {
    Instance fx;
    ASSERT_NE(fx.get(), nullptr);
    for (const FactorySound& s : kFactorySounds) {
        SCOPED_TRACE(s.name);
        const std::vector<unsigned char> data = fileBytes(programPath(s));
        ASSERT_FALSE(data.empty()) << "missing " << programPath(s);
        Fields f{data};
        const ProgramFile p = readProgram(f);
        EXPECT_FALSE(f.failed);
        expectProgramHead(p.head, fx.get());
        // The declared end and the position after parsing must both meet the file's size, which
        // rules out a wrong byte count as well as trailing bytes.
        EXPECT_EQ(p.head.end, data.size());
        EXPECT_EQ(f.pos, data.size());
        EXPECT_EQ(p.name, s.name);
        EXPECT_EQ(p.values, tableValues(s));
    }
}

TEST(FactoryPresets, BankHoldsProgramZeroAndTheFirstSounds) {
    Instance fx;
    ASSERT_NE(fx.get(), nullptr);
    const std::vector<unsigned char> data = fileBytes(kBankPath);
    ASSERT_FALSE(data.empty()) << "missing " << kBankPath;
    Fields f{data};
    const ChunkHead h = readHead(f);
    EXPECT_EQ(h.chunkMagic, "CcnK");
    EXPECT_EQ(h.fxMagic, "FxBk");
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.fxId, uint32_t(fx->uniqueID));
    EXPECT_EQ(h.fxVersion, uint32_t(fx->version));
    EXPECT_EQ(h.end, data.size());
    // Must stop the test on a mismatch, because the loop below uses the count to index want.
    ASSERT_EQ(h.count, uint32_t(fx->numPrograms));
    // This read also moves f to the first program, so it can't be dropped.
    EXPECT_EQ(f.bytes(128), std::string(128, '\0'));
    const std::vector<Program> want = expectedBank();
    for (uint32_t p = 0; p < h.count; ++p) {
        SCOPED_TRACE(p);
        const size_t start = f.pos;
        const ProgramFile got = readProgram(f);
        expectProgramHead(got.head, fx.get());
        EXPECT_EQ(got.head.end, f.pos);
        // The 8 bytes taken off are the chunk's magic and its byte count.
        EXPECT_EQ(got.head.byteSize, f.pos - start - 8);
        EXPECT_EQ(got.name, want[p].name);
        EXPECT_EQ(got.values, want[p].values);
    }
    EXPECT_FALSE(f.failed);
    EXPECT_EQ(f.pos, data.size());
}

// What a program of the shared bank holds, read by selecting it.
Program selected(const Instance& fx, int32_t p) {
    // Leaves program p selected, so callers that need another program must select it again.
    fx.dispatch(effSetProgram, 0, p);
    Program got{fx.text(effGetProgramName), {}};
    for (VstInt32 i = 0; i < fx->numParams; ++i) got.values.push_back(fx.get(i));
    return got;
}

// Each program as a host loads a bank: select it, name it, set every value.
void loadAsHost(const Instance& fx, const std::vector<Program>& bank) {
    for (size_t p = 0; p < bank.size(); ++p) {
        fx.dispatch(effSetProgram, 0, VstIntPtr(p));
        // A copy, because the dispatcher takes a pointer to writable memory and the bank is const.
        std::string name = bank[p].name;
        fx.dispatch(effSetProgramName, 0, 0, &name[0]);
        for (size_t i = 0; i < bank[p].values.size(); ++i) fx.set(VstInt32(i), bank[p].values[i]);
    }
}

TEST(FactoryPresets, BankLoadedAsHostsDoGivesEachProgramItsSound) {
    Instance fx;
    ASSERT_NE(fx.get(), nullptr);
    // The programs read from the file, not from the table.
    const std::vector<unsigned char> data = fileBytes(kBankPath);
    ASSERT_FALSE(data.empty());
    Fields f{data};
    const ChunkHead h = readHead(f);
    f.bytes(128);
    std::vector<Program> bank;
    for (uint32_t p = 0; p < h.count && !f.failed; ++p) {
        const ProgramFile got = readProgram(f);
        bank.push_back({got.name, got.values});
    }
    ASSERT_EQ(bank.size(), size_t(fx->numPrograms));

    // The bank is the process's: leave it as found for the tests after this one.
    std::vector<Program> found;
    // Taken after the last ASSERT, so a failed precondition returns before the bank is changed.
    // The checks after the load are EXPECTs, which let the restore at the end run.
    for (int32_t p = 0; p < fx->numPrograms; ++p) found.push_back(selected(fx, p));
    fx.dispatch(effSetProgram, 0, 0);

    loadAsHost(fx, bank);
    const std::vector<Program> want = expectedBank();
    for (int32_t p = fx->numPrograms - 1; p >= 0; --p) {
        SCOPED_TRACE(p);
        const Program got = selected(fx, p);
        EXPECT_EQ(got.name, want[size_t(p)].name);
        EXPECT_EQ(got.values, want[size_t(p)].values);
    }
    char name[64] = "unchanged";
    // The plug-in answers 0 and leaves the buffer alone, so a host has to select a program to
    // learn its name, as selected() does.
    EXPECT_EQ(fx.dispatch(effGetProgramNameIndexed, 0, 3, name), 0);
    EXPECT_STREQ(name, "unchanged");

    loadAsHost(fx, found);
    fx.dispatch(effSetProgram, 0, 0);
}

}  // namespace
