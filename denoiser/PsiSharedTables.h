#pragma once
#include "denoiser/LookupTable2D.h"
#include "stages/LookupTable.h"

// The constant tables every denoiser instance reads: built once per process
// on first use (safe when instances are constructed on several threads at
// once) and read-only from then on.
struct PsiSharedTables {
    LookupTable converterFine;    // [0, 0.1], 256 entries
    LookupTable converterCoarse;  // [0.1, 2], 256 entries
    LookupTable gainLaw;          // [-3.5, 0.5], 256 entries
    LookupTable2D ta;             // first argument [-5.5, 19], second [-5, 5]
    LookupTable2D tb;             // the same grid as ta: the solver reads both at once
    LookupTable t3;  // [0.4, 1], 128 entries, read with evaluate
    LookupTable t4;  // [-0.6, 1.5], 256 entries, read with evaluate

    static const PsiSharedTables& instance();

private:
    PsiSharedTables();
};

// Lookup with the argument limited to the table's domain; NaN reads the
// lower bound. An argument at the upper bound reads the last entry alone.
inline double lookupClamped(const LookupTable& t, double x) noexcept {
    if (!(x >= t.min())) x = t.min();
    if (x > t.max()) x = t.max();
    return t.evaluate(x);
}
