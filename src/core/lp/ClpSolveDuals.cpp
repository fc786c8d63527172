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
    if (reduced_ != nullptr)
        return haveBasis_ && outcome_ == Optimal && reduced_->HasOptimalBasis();
    return haveBasis_ && outcome_ == Optimal && factor_ != nullptr && !factor_->Failed();
}

std::pair<int, double> ClpSolve::BoundEntry(int row) const {
    for (const auto& [col, value] : a_[row])
        if (value != 0.0)
            return {col, value};
    return {0, 0.0};
}

int ClpSolve::RestingRow(int col) const {
    const ClpSolve& r = *reduced_;
    const unsigned char status = r.status_[col];
    if (status == Basic)
        return 0;
    if (status == AtUpper)
        return upperRow_[col];
    // At its lower bound: a row holds it there unless that bound is x >= 0 itself. A fixed column
    // that would rise is held by its upper row.
    if (r.upper_[col] == 0.0 && upperRow_[col] != 0 && r.ReducedCost(col) < 0.0)
        return upperRow_[col];
    const int row = lowerRow_[col];
    return row != 0 && (lower_[col] != 0.0 || type_[row] == Equal) ? row : 0;
}

ClpSolve::RhsRange ClpSolve::BoundSteps(const std::vector<double>& columnChange,
                                        const std::vector<double>& rowWeight) const {
    // Every column stays >= 0 and on its side of each of its bound rows, whose bounds move with their
    // rhs; a row a column rests at moves with it.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double up = kInfinity;
    double down = kInfinity;
    double largest = 1.0;
    for (int j = 1; j <= n_; ++j)
        largest = std::max(largest, std::fabs(value_[j]));
    const double zero = kPrimalZero * largest;
    const auto limit = [&](double room, double change) {
        if (std::fabs(change) <= kRangeEntry)
            return;
        room = room <= zero ? 0.0 : room;
        if (change < 0)
            up = std::min(up, room / -change);
        else
            down = std::min(down, room / change);
    };
    for (int j = 1; j <= n_; ++j) {
        const double x = value_[j];
        const double dx = columnChange[j];
        limit(x, dx);
        for (int e = boundStart_[j]; e < boundStart_[j + 1]; ++e) {
            const int row = boundRows_[e];
            const double coefficient = BoundEntry(row).second;
            const double bound = b_[row] / coefficient;
            const double moves = rowWeight[row] / coefficient;
            if (type_[row] == Equal || (type_[row] == GreaterEqual) == (coefficient > 0))
                limit(x - bound, dx - moves);
            if (type_[row] == Equal || (type_[row] == LessEqual) == (coefficient > 0))
                limit(bound - x, moves - dx);
        }
    }
    return {-down, up};
}

bool ClpSolve::BoundedDirection(const std::vector<std::pair<int, double>>& rows, int forced,
                                std::vector<double>& columnChange, RhsRange& steps) const {
    // The general rows move the reduced program's rhs; a bound row moves its column where the column
    // rests at it (the basic values following), and elsewhere only how far the column may go; a forced
    // column rises by one per unit.
    const ClpSolve& r = *reduced_;
    std::vector<double> alpha(static_cast<std::size_t>(r.m_) + 1, 0.0);
    std::vector<double> column(static_cast<std::size_t>(r.m_) + 1, 0.0);
    std::vector<double> rowWeight(static_cast<std::size_t>(m_) + 1, 0.0);
    std::vector<std::pair<int, double>> moved; // columns moved by their rows or forced, per unit
    for (const auto& [row, weight] : rows) {
        if (row < 1 || row > m_)
            return false;
        rowWeight[row] += weight;
        if (const int general = reducedRow_[row]; general != 0) {
            r.factor_->Column(r.WorkingLogical(r.workingRow_[general], false), column.data());
            const double scale = weight * r.workingSign_[general];
            for (int k = 1; k <= r.m_; ++k)
                alpha[k] += scale * column[k];
        } else if (const auto [col, coefficient] = BoundEntry(row); RestingRow(col) == row) {
            moved.emplace_back(col, weight / coefficient);
        }
    }
    if (forced != 0)
        moved.emplace_back(forced, 1.0);
    for (const auto& [col, change] : moved) {
        r.factor_->Column(col, column.data());
        for (int k = 1; k <= r.m_; ++k)
            alpha[k] -= change * column[k];
    }
    steps = r.BasicSteps(alpha);
    r.ColumnChange(alpha, 1.0, columnChange);
    for (const auto& [col, change] : moved)
        columnChange[col] += change;
    const RhsRange bounds = BoundSteps(columnChange, rowWeight);
    steps = {std::max(steps.low, bounds.low), std::min(steps.high, bounds.high)};
    return true;
}

int ClpSolve::WorkingLogical(int workingRow, bool surplus) const {
    if (surplus)
        return workingRow > le_ + eq_ ? n_ + (workingRow - le_ - eq_) : 0;
    return n_ + ge_ + workingRow; // the slack of a <= row, else the artificial
}

bool ClpSolve::GetDuals(std::vector<double>& rowDual, std::vector<double>& reducedCost) const {
    if (!HasOptimalBasis())
        return false;
    if (reduced_ != nullptr) {
        // The general rows' duals are the program's without its bound rows. A column resting at a bound
        // that a row sets gives that row its reduced cost, per unit of the row's rhs, and has none
        // left itself: the rows' basis would have the column basic and the row tight.
        std::vector<double> generalDual, columnCost;
        reduced_->GetDuals(generalDual, columnCost);
        rowDual.assign(static_cast<std::size_t>(m_) + 1, 0.0);
        reducedCost.assign(static_cast<std::size_t>(n_) + 1, 0.0);
        for (int i = 1; i <= m_; ++i) {
            if (reducedRow_[i] != 0)
                rowDual[i] = generalDual[reducedRow_[i]];
        }
        for (int j = 1; j <= n_; ++j) {
            const int row = RestingRow(j);
            if (row != 0)
                rowDual[row] = columnCost[j] / BoundEntry(row).second;
            else
                reducedCost[j] = columnCost[j];
        }
        return true;
    }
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
    if (reduced_ != nullptr)
        return BoundedDirection(rows, 0, columnChange, steps);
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
    if (reduced_ != nullptr) {
        RhsRange steps{};
        if (!HasOptimalBasis() || col < 1 || col > n_ || ColumnIsBasic(col) ||
            !BoundedDirection({}, col, columnChange, steps))
            return false;
        reach = steps.high;
        return true;
    }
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
    if (reduced_ != nullptr) {
        if (reducedRow_[row] != 0)
            return reduced_->RowIsBasic(reducedRow_[row]);
        return type_[row] != Equal && RestingRow(BoundEntry(row).first) != row;
    }
    const int w = workingRow_[row];
    const int surplus = WorkingLogical(w, true);
    if (surplus != 0)
        return status_[surplus] == Basic;
    return w <= le_ && status_[WorkingLogical(w, false)] == Basic;
}

bool ClpSolve::ColumnIsBasic(int col) const {
    if (reduced_ != nullptr)
        return HasOptimalBasis() && col >= 1 && col <= n_ &&
               (reduced_->status_[col] == Basic || RestingRow(col) != 0);
    return HasOptimalBasis() && col >= 1 && col <= n_ && status_[col] == Basic;
}

} // namespace kalvera
