/*
 * Sets up sampled tables over either owned or borrowed storage.
 */
#include "stages/LookupTable.h"

// A referring table has owned_ null, so this frees nothing.
LookupTable::~LookupTable() { delete[] owned_; }

void LookupTable::init(double min, double max, int32_t n) {
    delete[] owned_;
    owned_ = new double[n]();
    data_ = owned_;
    n_ = n;
    min_ = min;
    max_ = max;
    // Grid cells per unit of x: 101 entries over [0, 10] give 10.
    scale_ = (n - 1) / (max - min);
}

void LookupTable::refer(const double* data, double min, double max, int32_t n) {
    delete[] owned_;
    owned_ = nullptr;
    data_ = data;
    n_ = n;
    min_ = min;
    max_ = max;
    scale_ = (n - 1) / (max - min);
}
