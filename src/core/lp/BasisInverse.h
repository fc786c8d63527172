#pragma once

#include <cstddef>
#include <vector>

namespace kalvera {

// The explicit inverse of a simplex basis, rows and columns 1-based, updated in product form.
// Two forms give the same values bit for bit: every sum runs over the same terms in the same order,
// the sparse form only leaves out terms that are exact zeros.
class BasisInverse {
public:
    struct Entry_ {
        int col;
        double value;
    };

    virtual ~BasisInverse() = default;

    // Identity of order m.
    virtual void Reset(int m) = 0;
    // out[i] += factor * B^-1[k][i] for every i (the multipliers, row k after row k-1).
    virtual void AddRowTimes(int k, double factor, double* out) const = 0;
    // Sum over t of B^-1[i][rows[t]] * values[t], the terms in t order; rows ascending. magnitude,
    // when given, gets the sum of the |terms|.
    virtual double RowTimesColumn(int i, const int* rows, const double* values, int count,
                                  double* magnitude = nullptr) const = 0;
    // out[i] = sum over t of B^-1[i][rows[t]] * values[t] for every i; out is 0 where nothing adds.
    virtual void TimesColumn(const int* rows, const double* values, int count, double* out) const = 0;
    // Row i += eta[i] * row r for every i != r with eta[i] != 0, then row r *= eta[r].
    virtual void Update(int r, const double* eta) = 0;
    // Entries held; for benchmarks.
    virtual std::size_t StoredEntries() const = 0;
    // Row r, its stored entries by increasing column; scratch may be used for the dense form.
    virtual const std::vector<Entry_>& RowEntries(int r) const = 0;
};

// m x m doubles: the reference form.
class DenseBasisInverse final : public BasisInverse {
public:
    void Reset(int m) override;
    void AddRowTimes(int k, double factor, double* out) const override;
    double RowTimesColumn(int i, const int* rows, const double* values, int count,
                          double* magnitude) const override;
    void TimesColumn(const int* rows, const double* values, int count, double* out) const override;
    void Update(int r, const double* eta) override;
    std::size_t StoredEntries() const override { return matrix_.size(); }
    const std::vector<Entry_>& RowEntries(int r) const override;

private:
    double* Row(int i) { return matrix_.data() + static_cast<std::size_t>(i) * (m_ + 1); }
    const double* Row(int i) const { return matrix_.data() + static_cast<std::size_t>(i) * (m_ + 1); }

    int m_ = 0;
    std::vector<double> matrix_; // row-major (m+1) x (m+1)
    std::vector<int> pivotNonzeros_;
    mutable std::vector<Entry_> rowScratch_;
};

// Sorted sparse rows plus, per column, the rows that hold an entry there. A blend basis is mostly
// unit columns of single-variable rows, so the inverse holds O(n k) entries instead of m^2. Entries
// that cancel to exactly 0 are dropped (adding them would change no sum); the few rows that fill in
// to a good part of m are held as full arrays while they are that full.
class SparseBasisInverse final : public BasisInverse {
public:
    void Reset(int m) override;
    void AddRowTimes(int k, double factor, double* out) const override;
    double RowTimesColumn(int i, const int* rows, const double* values, int count,
                          double* magnitude) const override;
    void TimesColumn(const int* rows, const double* values, int count, double* out) const override;
    void Update(int r, const double* eta) override;
    std::size_t StoredEntries() const override;
    const std::vector<Entry_>& RowEntries(int r) const override;

private:
    void AddScaledPivotRow(int i, double e);
    bool Holds(int i, int k) const;
    bool WasHit(const std::vector<Entry_>& row, int col) const;
    void MakeDense(int i);
    void MakeSparse(int i);
    double* DenseRow(int i) {
        return denseSlot_[i] < 0 ? nullptr : dense_[static_cast<std::size_t>(denseSlot_[i])].data();
    }
    const double* DenseRow(int i) const {
        return denseSlot_[i] < 0 ? nullptr : dense_[static_cast<std::size_t>(denseSlot_[i])].data();
    }

    int m_ = 0;
    int denseAbove_ = 0;
    int sparseBelow_ = 0;
    std::vector<std::vector<Entry_>> rows_;            // empty while the row is dense
    mutable std::vector<std::vector<int>> columnRows_; // sparse rows only; pruned of stale rows as met
    std::vector<int> denseSlot_;                       // per row, its full array or -1
    std::vector<int> denseRows_;
    std::vector<std::vector<double>> dense_;
    std::vector<int> denseNonzeros_;
    std::vector<int> freeSlots_;
    std::vector<Entry_> pivotRow_;
    std::vector<double> pivotValue_; // the pivot row scattered by column during an update, else 0
    std::vector<Entry_> merged_;
    mutable std::vector<Entry_> rowScratch_;
    mutable std::vector<int> candidates_;
    mutable std::vector<unsigned char> marked_;
};

} // namespace kalvera
