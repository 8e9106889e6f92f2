#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Uniformly sampled table of two arguments, bilinear between neighbours.
// Both arguments are limited to their domains (no extrapolation); NaN reads
// the lower bound. Filled once at construction time, read-only afterwards,
// so any number of threads may read it.
class LookupTable2D {
public:
    LookupTable2D() = default;
    LookupTable2D(const LookupTable2D&) = delete;
    LookupTable2D& operator=(const LookupTable2D&) = delete;

    // Allocates n2 rows of n1 doubles and copies data, ordered by the first
    // argument's index: element n2 * i1 + i2 goes to row i2, column i1.
    void fill(const double* data, double min1, double max1, int32_t n1,
              double min2, double max2, int32_t n2);

    double lookup(double a, double b) const noexcept {
        const Axis::Cell ca = first_.cell(a);
        const Axis::Cell cb = second_.cell(b);
        const double* row = rows_[cb.i];
        double v = readRow(row, ca);
        if (cb.t > 1e-10) {
            const double w = readRow(rows_[cb.i + 1], ca);
            v += (w - v) * cb.t;
        }
        return v;
    }

    // lookup of this table and of `other` at the same point, the cell found
    // once: the two must share both axes. Same bits as two lookups.
    void lookupWith(const LookupTable2D& other, double a, double b, double& mine, double& theirs) const noexcept {
        const Axis::Cell ca = first_.cell(a);
        const Axis::Cell cb = second_.cell(b);
        mine = readCell(rows_.data(), ca, cb);
        theirs = readCell(other.rows_.data(), ca, cb);
    }
    double at(int32_t i1, int32_t i2) const noexcept { return rows_[i2][i1]; }
    int32_t size1() const noexcept { return first_.n; }
    int32_t size2() const noexcept { return second_.n; }
    double scale1() const noexcept { return first_.scale; }
    double scale2() const noexcept { return second_.scale; }

private:
    struct Axis {
        double min = 0.0;
        double max = 1.0;
        double scale = 0.0;  // entries per unit
        int32_t n = 0;

        struct Cell {
            int32_t i;
            double t;  // fraction towards i + 1; 0 at the last entry
        };

        Cell cell(double x) const noexcept {
            if (!(x >= min)) x = min;  // NaN lands here
            if (x > max) x = max;
            const double f = (x - min) * scale;
            int32_t i = static_cast<int32_t>(f);
            if (i >= n - 1) return Cell{n - 1, 0.0};
            return Cell{i, f - i};
        }
    };

    static double readCell(double* const* rows, Axis::Cell ca, Axis::Cell cb) noexcept {
        double v = readRow(rows[cb.i], ca);
        if (cb.t > 1e-10) {
            const double w = readRow(rows[cb.i + 1], ca);
            v += (w - v) * cb.t;
        }
        return v;
    }
    static double readRow(const double* row, Axis::Cell c) noexcept {
        double v = row[c.i];
        if (c.t > 1e-10) v += (row[c.i + 1] - v) * c.t;
        return v;
    }

    std::vector<double*> rows_;  // one per grid point of the second argument
    std::vector<double> storage_;
    Axis first_;
    Axis second_;
};
