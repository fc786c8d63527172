#pragma once

#include "lp/BasisInverse.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace kalvera {

// The simplex's working matrix, 1-based: columns 1..n structural, n+1..n+ge the surplus of each >=
// row (-1 in row le+eq+g), then column n+ge+i the slack or artificial of row i (+1). The structural
// nonzeros are held by columns and by rows, each list ascending.
struct WorkingMatrix {
    int m = 0, n = 0, le = 0, eq = 0, ge = 0;
    const int* colStart = nullptr; // n+2 entries, column j at [colStart[j], colStart[j+1])
    const int* colRow = nullptr;
    const double* colValue = nullptr;
    const int* rowStart = nullptr; // m+2 entries
    const int* rowCol = nullptr;
    const double* rowValue = nullptr;

    bool IsStructural(int col) const { return col <= n; }
    // The row of a surplus, slack or artificial column, and its sign there.
    int LogicalRow(int col) const { return col <= n + ge ? col - n + le + eq : col - n - ge; }
    double LogicalSign(int col) const { return col <= n + ge ? -1.0 : 1.0; }
    // The nonzeros of a column; a unit column is written to row and value.
    int Column(int col, const int*& rows, const double*& values, int& row, double& value) const {
        if (col <= n) {
            rows = colRow + colStart[col];
            values = colValue + colStart[col];
            return colStart[col + 1] - colStart[col];
        }
        row = LogicalRow(col);
        value = LogicalSign(col);
        rows = &row;
        values = &value;
        return 1;
    }
};

// How the simplex holds its basis B: it answers B^-1 a, c_B B^-1 and rows of B^-1, and takes each
// change of basis. Positions (rows of B^-1) are 1-based; the start is the slack or artificial of
// every row at that row.
class BasisFactor {
public:
    using Entry = BasisInverse::Entry_;

    virtual ~BasisFactor() = default;

    // The matrix must outlive the factor's use.
    virtual void Start(const WorkingMatrix& matrix) = 0;
    // pi = c_B^T B^-1, basicCost[r] being the cost of the column basic at position r.
    virtual void Multipliers(const double* basicCost, double* pi) = 0;
    // alpha = B^-1 a_col, every entry written.
    virtual void Column(int col, double* alpha) = 0;
    // Entry i of B^-1 a_col; magnitude, when given, gets the sum of the |terms| it was formed from.
    virtual double ColumnEntry(int i, int col, double* magnitude) const = 0;
    // Row r of B^-1, its nonzeros (by increasing column in the explicit forms).
    virtual const std::vector<Entry>& Row(int r) = 0;
    // Column col becomes basic at position r; alpha = B^-1 a_col before the change.
    virtual void Replace(int r, int col, const double* alpha) = 0;
    // True once the factor can no longer hold the basis it was given (numerically singular).
    virtual bool Failed() const = 0;
    // Numbers held; for benchmarks.
    virtual std::size_t StoredEntries() const = 0;
};

// The basis as an explicit inverse updated in product form, dense or sparse: both give the same
// values bit for bit.
std::unique_ptr<BasisFactor> MakeExplicitBasisFactor(std::unique_ptr<BasisInverse> inverse);

} // namespace kalvera
