// Writes the factory sounds as VST2 preset files, parameters not chunks:
// the bank "Ferrotone Dorn Factory.fxb" (program 0 of the program bank, then
// the first sounds, one program for each of the plug-in's programs) and one
// program file "NAME.fxp" per sound. Run by the build (cmake/factory-presets.cmake).
//
//   dorn_vst_presets OUT_DIR
//
// Both are a 'CcnK' chunk of big-endian 32-bit fields: chunk magic, the
// byte count after this field, the kind ('FxCk' a program, 'FxBk' a bank),
// format version 1, the plug-in's unique id, the plug-in's version, then
//   program: the number of parameters, the name in 28 bytes (NUL-padded),
//            the values as IEEE floats;
//   bank:    the number of programs, 128 reserved zero bytes, the programs
//            as program chunks.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "contract/ProductRecord.h"
#include "plugin/FactorySounds.h"
#include "plugin/ProgramBank.h"

namespace {

constexpr int32_t kFormatVersion = 1;
// The AEffect version the plug-in reports (its base class sets it).
constexpr int32_t kEffectVersion = 1;
constexpr size_t kNameField = 28;
constexpr size_t kBankReserved = 128;
const char* const kBankFile = "Ferrotone Dorn Factory.fxb";

constexpr uint32_t fourCc(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

void putWord(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void putFloat(std::string& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putWord(out, bits);
}

// The chunk header up to and including the plug-in's version; the byte
// count is filled in by finish().
std::string header(const char (&kind)[5]) {
    std::string out;
    putWord(out, fourCc("CcnK"));
    putWord(out, 0);
    putWord(out, fourCc(kind));
    putWord(out, kFormatVersion);
    putWord(out, kProduct.uniqueIdCode());
    putWord(out, kEffectVersion);
    return out;
}

std::string finish(std::string chunk) {
    std::string size;
    putWord(size, static_cast<uint32_t>(chunk.size() - 8));
    chunk.replace(4, 4, size);
    return chunk;
}

std::string programChunk(const char* name, const float* values) {
    std::string out = header("FxCk");
    putWord(out, kNumParams);
    char field[kNameField] = {};
    std::strncpy(field, name, kMaxSoundName);
    out.append(field, sizeof field);
    for (int32_t i = 0; i < kNumParams; ++i) putFloat(out, values[i]);
    return finish(out);
}

std::string bankChunk() {
    std::string out = header("FxBk");
    putWord(out, kNumPrograms);
    out.append(kBankReserved, '\0');
    ProgramBank& bank = ProgramBank::instance();
    char name[kMaxSoundName + 1];
    float values[kNumParams];
    bank.getName(0, name);
    bank.loadValues(0, values);
    out += programChunk(name, values);
    for (int32_t p = 1; p < kNumPrograms; ++p) {
        const FactorySound& s = kFactorySounds[p - 1];
        out += programChunk(s.name, s.values);
    }
    return finish(out);
}

bool writeFile(const std::string& path, const std::string& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "dorn_vst_presets: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

static_assert(kNumFactorySounds >= kNumPrograms - 1, "the bank needs a sound for every program after program 0");

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dorn_vst_presets OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const FactorySound& s : kFactorySounds)
        if (std::strlen(s.name) > kMaxSoundName) {
            std::fprintf(stderr, "dorn_vst_presets: the name '%s' is longer than a program name\n", s.name);
            return 1;
        }
    bool ok = writeFile(dir + "/" + kBankFile, bankChunk());
    for (const FactorySound& s : kFactorySounds)
        ok = ok && writeFile(dir + "/" + s.name + ".fxp", programChunk(s.name, s.values));
    return ok ? 0 : 1;
}
