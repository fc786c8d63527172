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

ClpSolve::RhsRange ClpSolve::BasicSteps(const std::vector<double>& alpha) const {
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
    return {-down, up};
}

void ClpSolve::ColumnChange(const std::vector<double>& alpha, double sign,
                            std::vector<double>& columnChange) const {
    columnChange.assign(static_cast<std::size_t>(n_) + 1, 0.0);
    for (int r = 1; r <= m_; ++r)
        if (basis_[r] <= n_)
            columnChange[basis_[r]] = sign * alpha[r];
}

bool ClpSolve::GetRhsDirection(const std::vector<std::pair<int, double>>& rows,
                               std::vector<double>& columnChange, RhsRange& steps) const {
    if (!HasOptimalBasis())
        return false;
    // Moving the working rhs of row w by t moves x_B by t B^-1 e_w, the column of the row's slack or
    // artificial; the caller's rows move their working rows by their sign.
    std::vector<double> alpha(static_cast<std::size_t>(m_) + 1, 0.0);
    std::vector<double> column(static_cast<std::size_t>(m_) + 1, 0.0);
    for (const auto& [row, weight] : rows) {
        if (row < 1 || row > m_)
            return false;
        factor_->Column(WorkingLogical(workingRow_[row], false), column.data());
        const double scale = weight * workingSign_[row];
        for (int r = 1; r <= m_; ++r)
            alpha[r] += scale * column[r];
    }
    steps = BasicSteps(alpha);
    ColumnChange(alpha, 1.0, columnChange);
    return true;
}

bool ClpSolve::GetRhsRange(int row, RhsRange& range) const {
    std::vector<double> columnChange;
    RhsRange steps{};
    if (!GetRhsDirection({{row, 1.0}}, columnChange, steps))
        return false;
    range = {b_[row] + steps.low, b_[row] + steps.high};
    return true;
}

bool ClpSolve::GetColumnDirection(int col, std::vector<double>& columnChange, double& reach) const {
    if (!HasOptimalBasis() || col < 1 || col > n_ || status_[col] == Basic)
        return false;
    // x_B moves by -t B^-1 a_col as the column rises by t.
    std::vector<double> alpha(static_cast<std::size_t>(m_) + 1, 0.0);
    factor_->Column(col, alpha.data());
    reach = BasicSteps(alpha).low * -1.0;
    ColumnChange(alpha, -1.0, columnChange);
    columnChange[col] = 1.0;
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
