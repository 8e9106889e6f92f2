#pragma once
// The 16 programs, one bank per process, shared by every instance. Every
// access takes the bank's own lock, so instances on different threads never
// overlap. A program switch holds its instance's paramLock meanwhile; the bank
// lock is innermost, and nothing holding it takes another lock.
#include "base/Lock.h"
#include "contract/Parameters.h"

struct Program {
    char name[24];  // NUL-padded; no terminator when all 24 are used
    float values[kNumParams];
};

class ProgramBank {
public:
    static ProgramBank& instance();

    void saveValues(int32_t program, const float* values);
    void loadValues(int32_t program, float* values);
    void setName(int32_t program, const char* text);
    // Writes at most 24 characters and a terminator.
    void getName(int32_t program, char* text);

private:
    ProgramBank();
    Lock lock_;
    Program programs_[kNumPrograms];
};
