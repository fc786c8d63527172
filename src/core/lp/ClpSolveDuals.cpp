#include "lp/ClpSolve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvera {

namespace {

// Entries of B^-1 e_i below this are rounding of a structural 0 and bound nothing.
constexpr double kRangeEntry = 1e-11;
// The basic values are moved by single-precision steps: a value within this share of the largest is
// a 0 the rounding left over, and bounds its side of a range at once.
constexpr double kPrimalZero = 1e-6;

} // namespace

bool ClpSolve::HasOptimalBasis() const {
    return haveBasis_ && outcome_ == Optimal && factor_ != nullptr && !factor_->Failed();
}

int ClpSolve::WorkingLogical(int workingRow, bool surplus) const {
    if (surplus)
        return workingRow > le_ + eq_ ? n_ + (workingRow - le_ - eq_) : 0;
    return n_ + ge_ + workingRow; // the slack of a <= row, else the artificial
}

bool ClpSolve::GetDuals(std::vector<double>& rowDual, std::vector<double>& reducedCost) const {
    if (!HasOptimalBasis())
        return false;
    // pi = c_B B^-1 of the working program, which maximizes sense * c over the sign-normalised rows;
    // formed afresh rather than taken from the last pivot's multipliers.
    std::vector<double> basicCost(static_cast<std::size_t>(m_) + 1, 0.0);
    std::vector<double> pi(static_cast<std::size_t>(m_) + 1, 0.0);
    for (int k = 1; k <= m_; ++k)
        basicCost[k] = cost_[basis_[k]];
    factor_->Multipliers(basicCost.data(), pi.data());
    rowDual.assign(static_cast<std::size_t>(m_) + 1, 0.0);
    for (int i = 1; i <= m_; ++i)
        rowDual[i] = sense_ * workingSign_[i] * pi[workingRow_[i]];
    reducedCost.assign(static_cast<std::size_t>(n_) + 1, 0.0);
    for (int j = 1; j <= n_; ++j) {
        if (status_[j] != Basic)
            reducedCost[j] = -sense_ * (VectorTimesColumn(pi.data(), j) - sense_ * c_[j]);
    }
    return true;
}

bool ClpSolve::GetRhsRange(int row, RhsRange& range) const {
    if (!HasOptimalBasis() || row < 1 || row > m_)
        return false;
    // Moving the working rhs of row w by t moves x_B by t B^-1 e_w, the column of the row's slack or
    // artificial: the basis stays feasible while every basic value stays >= 0, and an artificial left
    // basic does not grow.
    const int w = workingRow_[row];
    std::vector<double> alpha(static_cast<std::size_t>(m_) + 1, 0.0);
    factor_->Column(WorkingLogical(w, false), alpha.data());
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double up = kInfinity;
    double down = kInfinity;
    double largest = 1.0;
    for (int r = 1; r <= m_; ++r)
        largest = std::max(largest, std::fabs(xB_[r]));
    const double zero = kPrimalZero * largest;
    for (int r = 1; r <= m_; ++r) {
        const double a = alpha[r];
        if (std::fabs(a) <= kRangeEntry)
            continue;
        const double x = xB_[r] <= zero ? 0.0 : xB_[r];
        if (IsArtificial(basis_[r]))
            (a > 0 ? up : down) = 0.0; // and it may not fall below 0 either
        if (a < 0)
            up = std::min(up, x / -a);
        else
            down = std::min(down, x / a);
    }
    const double b = b_[row];
    if (workingSign_[row] > 0)
        range = {b - down, b + up};
    else
        range = {b - up, b + down};
    return true;
}

bool ClpSolve::RowIsBasic(int row) const {
    if (!HasOptimalBasis() || row < 1 || row > m_)
        return false;
    const int w = workingRow_[row];
    const int surplus = WorkingLogical(w, true);
    if (surplus != 0)
        return status_[surplus] == Basic;
    return w <= le_ && status_[WorkingLogical(w, false)] == Basic;
}

bool ClpSolve::ColumnIsBasic(int col) const {
    return HasOptimalBasis() && col >= 1 && col <= n_ && status_[col] == Basic;
}

} // namespace kalvera
