#pragma once

#include "lp/BasisFactor.h"

#include <cstddef>
#include <vector>

namespace kalvera {

// A blend program is mostly single-variable rows (x_j >= L_j, x_j <= U_j) beside a few general rows
// (the element and tonnage rows). In any basis each single-variable row either has its slack,
// surplus or artificial basic, or fixes its variable alone; the variables it does not fix, with the
// basic logicals of the general rows, form a square kernel on the general rows. So B^-1 a and
// c_B B^-1 are formed exactly from the kernel's explicit inverse (g x g for g general rows) and O(m)
// bookkeeping, and a change of basis changes at most one kernel column: O(g^2) a pivot, O(m + g^2)
// numbers held, instead of the fill of an m x m inverse.
//
// The values are exact but rounded differently from the explicit inverse, so a near-tie may be broken
// the other way: the optimum is the same within rounding, not the bits.
class KernelBasisFactor final : public BasisFactor {
public:
    // General rows this form is meant for; above this the kernel itself is large.
    static constexpr int kMaxGeneralRows = 200;
    // The number of general rows of a program, counted as Start counts them.
    static int GeneralRows(const WorkingMatrix& matrix);

    void Start(const WorkingMatrix& matrix) override;
    void Multipliers(const double* basicCost, double* pi) override;
    void Column(int col, double* alpha) override;
    double ColumnEntry(int i, int col, double* magnitude) const override;
    const std::vector<Entry>& Row(int r) override;
    void Replace(int r, int col, const double* alpha) override;
    bool Failed() const override { return failed_; }
    std::size_t StoredEntries() const override;

private:
    struct Hit {
        int var;
        double value;
    };
    // What ColumnEntry reads of a column, kept until the basis changes.
    struct CachedColumn {
        int col = 0;
        bool rhsZero = true;
        std::vector<double> rhs;
        std::vector<Hit> hits;
        std::vector<Entry> entries;      // the column's nonzeros, (row, value)
        std::vector<double> z, size;     // kernel values and the size of their terms, per slot
        std::vector<unsigned char> done; // z and size formed, per slot
    };
    static constexpr int kCachedColumns = 64;
    CachedColumn& Cached(int col) const;
    void ForgetColumns() const;
    // Right side of the kernel for column col (its general-row entries less what the variables it
    // fixes take), the fixed variables it sets, and its entries scattered by row into entry_.
    void KernelRightSide(int col) const;
    void ClearEntries() const;
    // A slot's row of K^-1 times a right side by general index; size gets the sum of the |terms|.
    double SlotTimes(int slot, const double* rhs, double* size) const;
    // The kernel value of a slot in B^-1 a after KernelRightSide.
    double SlotValue(int slot) const;
    // Structural j's entries in the general rows times a vector by general index.
    double GeneralDot(int j, const double* general) const;
    // Sets j's fixing row from the basis; true when j is a kernel variable.
    bool Classify(int j);
    // Appends scale times the row of B^-1 of the kernel variable of a slot.
    void AddKernelRow(int slot, double scale);
    void ReplaceSlot(int slot, int col);
    // K^-1 formed afresh from the kernel's columns; false when K is singular.
    bool Refactor();
    int LogicalOfRow(int i) const { return logical_[static_cast<std::size_t>(i)]; }
    double* InverseRow(int slot) { return inverse_.data() + static_cast<std::size_t>(slot) * g_; }
    const double* InverseRow(int slot) const { return inverse_.data() + static_cast<std::size_t>(slot) * g_; }

    const WorkingMatrix* a_ = nullptr;
    int g_ = 0;
    // Structure.
    std::vector<int> rowVar_;      // per row: the variable of a single-variable row, else 0
    std::vector<double> rowCoef_;  // per row: that variable's coefficient
    std::vector<int> general_;     // per row: its index among the general rows, else -1
    std::vector<int> generalRows_; // per general index: its row
    std::vector<int> singleStart_; // per structural: its single-variable rows
    std::vector<int> singleRows_;
    std::vector<int> generalStart_; // per structural: its entries in the general rows
    std::vector<int> generalIndex_;
    std::vector<double> generalValue_;
    std::vector<double> generalDense_; // the same by structural, g each, when they are that full
    // Basis.
    std::vector<int> basic_;     // per position: its column
    std::vector<int> position_;  // per column: its position, 0 when nonbasic
    std::vector<int> logical_;   // per row: its basic slack, surplus or artificial, else 0
    std::vector<int> fixRow_;    // per structural: the single-variable row that fixes it, else 0
    std::vector<int> fixedVars_; // the structurals a row fixes, in no order
    std::vector<int> fixedAt_;   // per structural: its place in fixedVars_
    std::vector<int> slot_;      // per column: its kernel slot, else -1
    std::vector<int> slotColumn_;
    std::vector<double> inverse_; // the kernel's inverse, g x g by slot rows, general-index columns
    int sinceRefactor_ = 0;
    bool failed_ = false;
    // Scratch.
    mutable std::vector<double> rhs_;
    mutable std::vector<Hit> hits_;
    mutable std::vector<double> entry_; // column entries by row, during one call
    mutable std::vector<int> entryRows_;
    mutable bool rhsZero_ = true;
    mutable std::vector<CachedColumn> cache_;
    mutable std::vector<int> cacheOf_; // per column: its place in cache_ + 1, else 0
    mutable int cacheUsed_ = 0;
    std::vector<double> cost_;
    std::vector<double> piGeneral_;
    std::vector<double> w_;
    std::vector<Entry> row_;
};

} // namespace kalvera
