/*
 * Gives each lookup table its constant data, domain and entry count, inside a single object built
 * on first use.
 */
#include "denoiser/PsiSharedTables.h"

#include "denoiser/PsiTableData.h"

PsiSharedTables::PsiSharedTables() {
    converterFine.refer(PsiTableData::converterFine, 0.0, 0.1, 256);
    converterCoarse.refer(PsiTableData::converterCoarse, 0.1, 2.0, 256);
    gainLaw.refer(PsiTableData::gainLaw, -3.5, 0.5, 256);
    ta.fill(PsiTableData::ta, -5.5, 19.0, 256, -5.0, 5.0, 256);
    tb.fill(PsiTableData::tb, -5.5, 19.0, 256, -5.0, 5.0, 256);
    t3.refer(PsiTableData::t3, 0.4, 1.0, 128);
    // Only t3 and t4 are given end slopes here, both zero at the low end.
    t3.slopeLow = 0.0;
    t3.slopeHigh = -0.04317867313;
    t4.refer(PsiTableData::t4, -0.6, 1.5, 256);
    t4.slopeLow = 0.0;
    t4.slopeHigh = 9.77194277e-06;
}

const PsiSharedTables& PsiSharedTables::instance() {
    // Initialised exactly once even under concurrent first calls.
    static const PsiSharedTables tables;
    return tables;
}
