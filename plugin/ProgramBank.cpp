/*
 * Copies parameter sets and names in and out of the shared bank, holding the lock just for each
 * copy. Program numbers index the array directly, so callers must pass 0 to kNumPrograms - 1.
 */
#include "plugin/ProgramBank.h"

#include <cstring>

ProgramBank& ProgramBank::instance() {
    // Built once, even when two instances are created at the same moment.
    static ProgramBank bank;
    return bank;
}

ProgramBank::ProgramBank() {
    // Programs after the first keep empty names and zero values until written.
    std::memset(programs_, 0, sizeof programs_);
    std::strncpy(programs_[0].name, "Default", sizeof programs_[0].name);
    for (int32_t i = 0; i < kNumParams; ++i) programs_[0].values[i] = kParamTable[i].defaultValue;
}

void ProgramBank::saveValues(int32_t program, const float* values) {
    LockGuard hold(lock_);
    std::memcpy(programs_[program].values, values, sizeof programs_[program].values);
}

void ProgramBank::loadValues(int32_t program, float* values) {
    LockGuard hold(lock_);
    std::memcpy(values, programs_[program].values, sizeof programs_[program].values);
}

void ProgramBank::setName(int32_t program, const char* text) {
    LockGuard hold(lock_);
    char* name = programs_[program].name;
    // Longer text is cut at 24 bytes; clearing the field first removes the tail of a longer old
    // name.
    const size_t n = strnlen(text, sizeof programs_[program].name);
    std::memset(name, 0, sizeof programs_[program].name);
    std::memcpy(name, text, n);
}

void ProgramBank::getName(int32_t program, char* text) {
    LockGuard hold(lock_);
    const size_t n = strnlen(programs_[program].name, sizeof programs_[program].name);
    std::memcpy(text, programs_[program].name, n);
    // n can be 24, so text needs 25 bytes.
    text[n] = 0;
}
