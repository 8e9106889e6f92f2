#pragma once

// Constant data of the PSI denoiser's shared tables (generated; see
// tools/gen_denoiser_tables). Read only through PsiSharedTables.
namespace PsiTableData {

extern const double converterFine[256];    // [0, 0.1]
extern const double converterCoarse[256];  // [0.1, 2]
extern const double gainLaw[256];          // [-3.5, 0.5]
extern const double t3[128];               // [0.4, 1]
extern const double t4[256];               // [-0.6, 1.5]
// 256 x 256, element 256 * ix + iy: ix over [-5.5, 19], iy over [-5, 5].
extern const double ta[65536];
extern const double tb[65536];

}  // namespace PsiTableData
