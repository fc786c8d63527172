#include "lp/ClpSolve.h"

#include "lp/KernelBasisFactor.h"

#include "base/ReplaceFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

namespace kalvera {

namespace {

// A reduced cost must be at most -kEnterTolerance for its column to enter.
constexpr float kEnterTolerance = 1e-6f;
// Smallest |entry| of B^-1 A that may replace a basic artificial at the end of phase 1.
constexpr float kRemovalPivot = 1e-4f;
// Phase 1 accepts a remaining sum of artificials up to this as feasible.
constexpr double kPhase1Residual = 0.03;
// The blend programs are highly degenerate (every element and x_j >= 0 row has rhs 0): after long runs
// of zero steps an entry that should be 0 comes out as +1e-17, and pivoting on it blows up the
// inverse. Only entries above this take part in the ratio test.
constexpr double kPivotTolerance = 1e-8;
// Start value of the running minima of pricing and ratio test.
constexpr float kStartMinimum = 1e30f;
// Pivots without improvement of the objective after which ratio-test ties are broken
// lexicographically for the rest of the solve; plain Dantzig pricing cycles on the blend programs.
constexpr int kStallRun = 20;
// With the kernel form the reduced costs are updated from the pivot row and formed afresh after this
// many pivots, so that their rounding does not build up.
constexpr int kFreshReducedCostsEvery = 32;
// Columns the bounded simplex prices at a time.
constexpr int kPriceBlock = 256;
// Rows of B^-1 longer than this update the reduced costs column by column.
constexpr std::size_t kShortInverseRow = 16;

// Pricing and the ratio test keep their running minimum in single precision: a later candidate wins
// only when it is strictly below the rounded minimum, so near-ties go to the earlier candidate
// (the earlier nonbasic position, the lower row).
bool BelowHeldMinimum(double candidate, float heldMinimum) {
    return candidate < static_cast<double>(heldMinimum);
}

// theta, d_min and the objective are held in single precision; the step applied to the basic
// values is the rounded theta, and the objective is advanced in float arithmetic.
float AdvancedObjective(float objective, float dMin, float theta) {
    return objective - dMin * theta;
}

// Last guard against cycling that the tie-breaks do not catch.
long long IterationLimit(int m, int n) {
    return 50LL * (static_cast<long long>(m) + n) + 1000;
}

std::atomic<ClpSolve::InverseForm> defaultForm{ClpSolve::InverseForm::Automatic};
std::atomic<ClpSolve::StartRule> defaultStart{ClpSolve::StartRule::Automatic};
std::atomic<ClpSolve::BoundRule> defaultBounds{ClpSolve::BoundRule::Automatic};

constexpr double kNoBound = std::numeric_limits<double>::infinity();

} // namespace

ClpSolve::InverseForm ClpSolve::DefaultInverseForm() {
    return defaultForm.load();
}

void ClpSolve::SetDefaultInverseForm(InverseForm form) {
    defaultForm.store(form);
}

ClpSolve::StartRule ClpSolve::DefaultStartRule() {
    return defaultStart.load();
}

void ClpSolve::SetDefaultStartRule(StartRule start) {
    defaultStart.store(start);
}

ClpSolve::BoundRule ClpSolve::DefaultBoundRule() {
    return defaultBounds.load();
}

void ClpSolve::SetDefaultBoundRule(BoundRule bounds) {
    defaultBounds.store(bounds);
}

ClpSolve::ClpSolve(InverseForm form, StartRule start, BoundRule bounds)
    : form_(form), start_(start), bounds_(bounds) {}

bool ClpSolve::Init(int m, int n, int sense, int geRows, int eqRows, int leRows) {
    sense_ = (sense == 1 || sense == -1) ? sense : 1;
    m_ = m < 0 ? 0 : m;
    n_ = n < 0 ? 0 : n;
    geDeclared_ = geRows < 0 ? 0 : geRows;
    eqDeclared_ = eqRows < 0 ? 0 : eqRows;
    leDeclared_ = leRows < 0 ? 0 : leRows;
    haveBasis_ = false;
    pivots_ = 0;
    trace_ = 0;
    const long long declared = static_cast<long long>(geDeclared_) + eqDeclared_ + leDeclared_;
    bool ok = declared == m_;
    if (ok) {
        try {
            Allocate();
        } catch (const std::bad_alloc&) {
            ok = false;
        } catch (const std::length_error&) {
            ok = false;
        }
    }
    if (!ok) {
        m_ = n_ = geDeclared_ = eqDeclared_ = leDeclared_ = 0;
        Allocate();
    }
    return ok;
}

void ClpSolve::Allocate() {
    const std::size_t rows = static_cast<std::size_t>(m_) + 1;
    const std::size_t cols = static_cast<std::size_t>(n_) + 1;
    // Structural, surplus, slack and artificial columns: at most n + 2m.
    const std::size_t allColumns = cols + 2 * static_cast<std::size_t>(m_);
    a_.assign(rows, {});
    b_.assign(rows, 0.0);
    type_.assign(rows, 0);
    c_.assign(cols, 0.0);
    workRhs_.assign(rows, 0.0);
    workingRow_.assign(rows, 0);
    workingSign_.assign(rows, 1.0);
    basis_.assign(rows, 0);
    nonbasic_.assign(allColumns, 0);
    nonbasicAt_.assign(allColumns, -1);
    status_.assign(allColumns, 0);
    basisRow_.assign(allColumns, 0);
    lexBasis_.assign(rows, 0);
    lexPosition_.assign(allColumns, 0);
    xB_.assign(rows, 0.0);
    pi_.assign(rows, 0.0);
    d_.assign(cols, 0.0);
    alpha_.assign(rows, 0.0);
    basicCost_.assign(rows, 0.0);
    reducedCost_.assign(allColumns, 0.0);
    pivotRow_.assign(rows, 0.0);
    cost_.assign(allColumns, 0.0);
    colStart_.assign(cols + 1, 0);
    rowStart_.assign(rows + 1, 0);
    // The matrix by rows and by columns is sized from the nonzeros when Solve builds it.
    colRow_.clear();
    colValue_.clear();
    rowCol_.clear();
    rowValue_.clear();
    factor_.reset();
}

bool ClpSolve::SetCoefficient(int row, int col, double value) {
    if (row < 1 || row > m_ || col < 1 || col > n_) {
        return false;
    }
    // Callers set a row's coefficients in column order: appending is the usual case.
    std::vector<std::pair<int, double>>& entries = a_[row];
    if (entries.empty() || entries.back().first < col) {
        entries.emplace_back(col, value);
        return true;
    }
    auto at = std::lower_bound(entries.begin(), entries.end(), col,
                               [](const std::pair<int, double>& e, int c) { return e.first < c; });
    if (at->first == col)
        at->second = value;
    else
        entries.insert(at, {col, value});
    return true;
}

bool ClpSolve::SetConstraint(int row, double rhs, int type) {
    if (row < 1 || row > m_ || type < GreaterEqual || type > LessEqual) {
        return false;
    }
    b_[row] = rhs;
    type_[row] = type;
    return true;
}

bool ClpSolve::SetObjective(int col, double coef) {
    if (col < 1 || col > n_) {
        return false;
    }
    c_[col] = coef;
    return true;
}

bool ClpSolve::GetValue(int col, double& value) const {
    if (reduced_ != nullptr) {
        if (!haveBasis_ || col < 1 || col > n_ || !held_[col])
            return false;
        value = value_[col];
        return true;
    }
    if (!haveBasis_ || col < 1 || col > n_ || status_[col] != Basic) {
        return false;
    }
    value = xB_[basisRow_[col]];
    return true;
}

double ClpSolve::GetObjectiveValue() const {
    if (reduced_ != nullptr)
        return boundedObjective_;
    return sense_ * static_cast<double>(objective_);
}

std::size_t ClpSolve::InverseEntries() const {
    if (reduced_ != nullptr)
        return reduced_->InverseEntries();
    return factor_ ? factor_->StoredEntries() : 0;
}

void ClpSolve::WriteDebugFile(const std::string& path) const {
    // Replaced whole, readable by the user alone, and never written through a link planted at the path.
    // A whole quarry's program is hundreds of megabytes, nearly all of it 0 cells: it is written in
    // parts, the runs of 0 cells appended ready-made, and not synced (the next press replaces it).
    FileReplacement file(path);
    std::string text;
    constexpr std::size_t kPart = 1 << 20;
    text.reserve(2 * kPart);
    char cell[400]; // the widest double in "%.2f" takes 312 characters
    auto put = [&](const char* format, auto... values) {
        const int n = std::snprintf(cell, sizeof cell, format, values...);
        if (n > 0)
            text.append(cell, std::min(static_cast<std::size_t>(n), sizeof cell - 1));
    };
    auto flush = [&](std::size_t above) {
        if (text.size() > above) {
            file.Write(text);
            text.clear();
        }
    };
    static constexpr std::string_view kZeroCell = "      0.00"; // "%10.2lf" of 0.0
    constexpr int kZeroRun = 256;
    static const std::string zeros = [] {
        std::string run;
        for (int k = 0; k < kZeroRun; ++k)
            run += kZeroCell;
        return run;
    }();
    auto putZeros = [&](int count) {
        for (; count > 0; count -= kZeroRun) {
            text.append(zeros, 0, static_cast<std::size_t>(std::min(count, kZeroRun)) * kZeroCell.size());
            flush(kPart);
        }
    };
    for (int i = 1; i <= m_; ++i) {
        int j = 1;
        for (const auto& [col, value] : a_[i]) {
            putZeros(col - j);
            put("%10.2lf", value);
            j = col + 1;
        }
        putZeros(n_ + 1 - j);
        put(" B: %10.2lf IBT: %4d\n", b_[i], type_[i]);
        flush(kPart);
    }
    text += "\n\n";
    for (int j = 1; j <= n_; ++j) {
        put("%10.2lf\n", c_[j]);
        flush(kPart);
    }
    file.Write(text);
    file.Commit(0600, false);
}

int ClpSolve::Solve() {
    outcome_ = SolveProgram();
    return outcome_;
}

int ClpSolve::SolveProgram() {
    haveBasis_ = false;
    pivots_ = 0;
    trace_ = 0;
    cancelled_ = false;
    reduced_.reset();
    int le = 0;
    int eq = 0;
    int ge = 0;
    for (int i = 1; i <= m_; ++i) {
        (type_[i] == LessEqual ? le : type_[i] == Equal ? eq : ge) += 1;
    }
    if (le != leDeclared_ || eq != eqDeclared_ || ge != geDeclared_) {
        return Inconsistent;
    }
    // NaN defeats every comparison of the pivot rules; refuse it rather than return garbage.
    if (!InputIsFinite()) {
        return Inconsistent;
    }
    if (HoldsBounds())
        return SolveWithBounds();
    NormaliseRows();
    if (Bounded()) {
        // The program without its bound rows is solved once, by the solver that built it, and the
        // working copy holds its rows from here on: a whole quarry's rows need not be held twice.
        a_ = {};
    }
    const InverseForm form = FormFor();
    StartBasis(form);
    haveBasis_ = true;
    const int outcome = Iterate();
    if (!factor_->Failed())
        return outcome;
    // The kernel lost a basis that rounding made singular for it: the explicit inverse carries on
    // where it would, so the program is solved again with that.
    pivots_ = 0;
    trace_ = 0;
    StartBasis(InverseForm::Sparse);
    return Iterate();
}

ClpSolve::InverseForm ClpSolve::FormFor() const {
    if (form_ != InverseForm::Automatic)
        return form_;
    if (m_ < kDenseBelowRows)
        return InverseForm::Dense;
    return KernelBasisFactor::GeneralRows(matrix_) <= KernelBasisFactor::kMaxGeneralRows
               ? InverseForm::Kernel
               : InverseForm::Sparse;
}

bool ClpSolve::StartsZeroRowsOnSurplus() const {
    if (start_ != StartRule::Automatic)
        return start_ == StartRule::ZeroRowsOnSurplus;
    return m_ >= kDenseBelowRows;
}

bool ClpSolve::HoldsBounds() const {
    if (Bounded())
        return false; // already the program without its bound rows
    if (bounds_ != BoundRule::Automatic)
        return bounds_ == BoundRule::Bounds;
    return m_ >= kDenseBelowRows;
}

int ClpSolve::SolveWithBounds() {
    // Each single-variable row a x_j (<=, >=, =) b bounds x_j by b / a; the tightest bound of each side
    // is kept with the first row that sets it (x_j >= 0 holds without a row).
    const std::size_t columns = static_cast<std::size_t>(n_) + 1;
    lower_.assign(columns, 0.0);
    std::vector<double> upper(columns, kNoBound);
    lowerRow_.assign(columns, 0);
    upperRow_.assign(columns, 0);
    // The tightest bound of each side that the other rows set, for the ranges of the bound rows.
    lowerNext_.assign(columns, 0.0);
    upperNext_.assign(columns, kNoBound);
    std::vector<int> singleColumn(static_cast<std::size_t>(m_) + 1, 0);
    for (int i = 1; i <= m_; ++i) {
        int col = 0;
        int count = 0;
        double coefficient = 0.0;
        for (const auto& [j, value] : a_[i]) {
            if (value != 0.0) {
                col = j;
                coefficient = value;
                ++count;
            }
        }
        if (count != 1)
            continue;
        singleColumn[i] = col;
        const double bound = b_[i] / coefficient;
        if (type_[i] == Equal || (type_[i] == GreaterEqual) == (coefficient > 0)) {
            if (bound > lower_[col] || (bound == lower_[col] && lowerRow_[col] == 0)) {
                if (lowerRow_[col] != 0)
                    lowerNext_[col] = lower_[col];
                lower_[col] = bound;
                lowerRow_[col] = i;
            } else {
                lowerNext_[col] = std::max(lowerNext_[col], bound);
            }
        }
        if (type_[i] == Equal || (type_[i] == LessEqual) == (coefficient > 0)) {
            if (bound < upper[col]) {
                upperNext_[col] = upper[col];
                upper[col] = bound;
                upperRow_[col] = i;
            } else {
                upperNext_[col] = std::min(upperNext_[col], bound);
            }
        }
    }
    // A column whose bounds contradict each other keeps its rows as rows, which phase 1 then weighs as
    // the reference does (it accepts a small enough contradiction).
    std::vector<unsigned char> asRows(columns, 0);
    for (int j = 1; j <= n_; ++j) {
        if (lower_[j] > upper[j]) {
            asRows[j] = 1;
            lower_[j] = 0.0;
            upper[j] = kNoBound;
            lowerRow_[j] = upperRow_[j] = 0;
            lowerNext_[j] = 0.0;
            upperNext_[j] = kNoBound;
        }
    }
    reducedRow_.assign(static_cast<std::size_t>(m_) + 1, 0);
    int general = 0, ge = 0, eq = 0, le = 0;
    for (int i = 1; i <= m_; ++i) {
        if (singleColumn[i] != 0 && !asRows[singleColumn[i]])
            continue;
        reducedRow_[i] = ++general;
        (type_[i] == LessEqual ? le : type_[i] == Equal ? eq : ge) += 1;
    }
    // Each column's bound rows, for the answers read from the basis.
    boundStart_.assign(columns + 1, 0);
    for (int i = 1; i <= m_; ++i) {
        if (reducedRow_[i] == 0)
            ++boundStart_[singleColumn[i] + 1];
    }
    for (std::size_t j = 1; j <= columns; ++j)
        boundStart_[j] += boundStart_[j - 1];
    boundRows_.assign(static_cast<std::size_t>(boundStart_[columns]), 0);
    std::vector<int> fill(boundStart_.begin(), boundStart_.end() - 1);
    for (int i = 1; i <= m_; ++i) {
        if (reducedRow_[i] == 0)
            boundRows_[static_cast<std::size_t>(fill[singleColumn[i]]++)] = i;
    }
    // The general rows, shifted by the lower bounds: x_j = lower_j + x'_j with 0 <= x'_j <= upper_j -
    // lower_j.
    reduced_ = std::make_unique<ClpSolve>(
        form_ != InverseForm::Automatic                 ? form_
        : general <= KernelBasisFactor::kMaxGeneralRows ? InverseForm::Kernel
                                                        : InverseForm::Sparse,
        StartsZeroRowsOnSurplus() ? StartRule::ZeroRowsOnSurplus : StartRule::AllLogical, BoundRule::Rows);
    ClpSolve& reduced = *reduced_;
    if (!reduced.Init(general, n_, sense_, ge, eq, le))
        return Inconsistent;
    reduced.SetCancelFlag(cancel_);
    reduced.upper_.assign(columns, kNoBound);
    for (int j = 1; j <= n_; ++j) {
        reduced.upper_[j] = upper[j] - lower_[j];
        reduced.c_[j] = c_[j];
    }
    for (int i = 1; i <= m_; ++i) {
        const int r = reducedRow_[i];
        if (r == 0)
            continue;
        double rhs = b_[i];
        reduced.a_[r].reserve(a_[i].size());
        for (const auto& [j, value] : a_[i]) {
            if (value != 0.0) {
                reduced.a_[r].emplace_back(j, value);
                if (lower_[j] != 0.0)
                    rhs -= value * lower_[j];
            }
        }
        reduced.b_[r] = rhs;
        reduced.type_[r] = type_[i];
    }
    const int outcome = reduced.Solve();
    pivots_ = reduced.pivots_;
    trace_ = reduced.trace_;
    cancelled_ = reduced.cancelled_;
    // The values of the program as loaded: its bound rows hold by construction.
    value_.assign(columns, 0.0);
    held_.assign(columns, 0);
    boundedObjective_ = 0.0;
    haveBasis_ = reduced.haveBasis_;
    if (!haveBasis_)
        return outcome;
    for (int j = 1; j <= n_; ++j) {
        const unsigned char status = reduced.status_[j];
        const double shifted = status == Basic     ? reduced.xB_[reduced.basisRow_[j]]
                               : status == AtUpper ? reduced.upper_[j]
                                                   : 0.0;
        value_[j] = lower_[j] + shifted;
        held_[j] = status == Basic || value_[j] != 0.0;
        boundedObjective_ += c_[j] * value_[j];
    }
    return outcome;
}

bool ClpSolve::InputIsFinite() const {
    for (const auto& row : a_) {
        for (const auto& entry : row) {
            if (!std::isfinite(entry.second)) {
                return false;
            }
        }
    }
    for (double v : b_) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    for (double v : c_) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

void ClpSolve::NormaliseRows() {
    // A row with negative rhs is negated (<= and >= swap), then rows are grouped <=, =, >= in
    // their original order within each group. Under the surplus start a >= row with rhs 0 is negated
    // too, so that its slack starts basic at 0.
    const bool zeroRowsOnSurplus = StartsZeroRowsOnSurplus();
    const auto negated = [&](int i) {
        return b_[i] < 0 || (zeroRowsOnSurplus && b_[i] == 0.0 && type_[i] == GreaterEqual);
    };
    le_ = eq_ = ge_ = 0;
    for (int i = 1; i <= m_; ++i) {
        const int type = negated(i) ? -type_[i] : type_[i];
        (type == LessEqual ? le_ : type == Equal ? eq_ : ge_) += 1;
    }
    int next[3] = {le_ + eq_ + 1, le_ + 1, 1};                  // indexed by type + 1: >=, =, <=
    std::vector<int> from(static_cast<std::size_t>(m_) + 1, 0); // caller's row of each working row
    std::vector<double> sign(static_cast<std::size_t>(m_) + 1, 1.0);
    for (int i = 1; i <= m_; ++i) {
        const bool negate = negated(i);
        const int type = negate ? -type_[i] : type_[i];
        const int dest = next[type + 1]++;
        from[dest] = i;
        sign[dest] = negate ? -1.0 : 1.0;
        workRhs_[dest] = negate && b_[i] == 0.0 ? 0.0 : sign[dest] * b_[i]; // a negated 0 is +0
        workingRow_[i] = dest;
        workingSign_[i] = sign[dest];
    }
    // By rows, nonzeros only, in column order (source rows have one entry each).
    rowCol_.clear();
    rowValue_.clear();
    std::vector<int> perColumn(static_cast<std::size_t>(n_) + 2, 0);
    for (int i = 1; i <= m_; ++i) {
        rowStart_[i] = static_cast<int>(rowCol_.size());
        for (const auto& [j, coefficient] : a_[from[i]]) {
            const double v = sign[i] * coefficient;
            if (v != 0.0) {
                rowCol_.push_back(j);
                rowValue_.push_back(v);
                ++perColumn[j];
            }
        }
    }
    rowStart_[m_ + 1] = static_cast<int>(rowCol_.size());
    // And by columns, each column's entries in row order.
    colStart_[1] = 0;
    for (int j = 1; j <= n_; ++j)
        colStart_[j + 1] = colStart_[j] + perColumn[j];
    colRow_.assign(rowCol_.size(), 0);
    colValue_.assign(rowCol_.size(), 0.0);
    std::vector<int> fill(colStart_.begin(), colStart_.end());
    for (int i = 1; i <= m_; ++i) {
        for (int t = rowStart_[i]; t < rowStart_[i + 1]; ++t) {
            const int at = fill[rowCol_[t]]++;
            colRow_[at] = i;
            colValue_[at] = rowValue_[t];
        }
    }
    matrix_ = WorkingMatrix{m_,
                            n_,
                            le_,
                            eq_,
                            ge_,
                            colStart_.data(),
                            colRow_.data(),
                            colValue_.data(),
                            rowStart_.data(),
                            rowCol_.data(),
                            rowValue_.data()};
}

void ClpSolve::StartBasis(InverseForm form) {
    // Columns: 1..n structural, n+1..n+G surplus of the >= rows, then one column per row:
    // slack for a <= row, artificial for an = or >= row (column n+G+i belongs to row i).
    const int logical = n_ + ge_;
    const int columns = n_ + ge_ + m_;
    for (int col = 1; col <= columns; ++col) {
        status_[col] = Nonbasic;
    }
    for (int p = 0; p < logical; ++p) {
        nonbasic_[p] = p + 1;
        nonbasicAt_[p + 1] = p;
    }
    if (form == InverseForm::Kernel)
        factor_ = std::make_unique<KernelBasisFactor>();
    else if (form == InverseForm::Dense)
        factor_ = MakeExplicitBasisFactor(std::make_unique<DenseBasisInverse>());
    else
        factor_ = MakeExplicitBasisFactor(std::make_unique<SparseBasisInverse>());
    factor_->Start(matrix_);
    // The bounded simplex prices a block of columns from pi at each pivot instead.
    updateReducedCosts_ = form == InverseForm::Kernel && !Bounded();
    priceCursor_ = 0;
    reducedCostsAge_ = -1;
    for (int i = 1; i <= m_; ++i) {
        xB_[i] = workRhs_[i];
        basis_[i] = logical + i;
        nonbasicAt_[logical + i] = -1;
        status_[logical + i] = Basic;
        basisRow_[logical + i] = i;
    }
    lexicographic_ = false;
    std::fill(lexPosition_.begin(), lexPosition_.end(), 0);
    std::fill(lexBasis_.begin(), lexBasis_.end(), 0);
    heldArtificialPivot_ = false;
}

void ClpSolve::SetPhaseCosts() {
    const int columns = n_ + ge_ + m_;
    for (int col = 1; col <= columns; ++col) {
        if (phase_ == 1) {
            cost_[col] = IsArtificial(col) ? -1.0 : 0.0;
        } else {
            cost_[col] = col <= n_ ? sense_ * c_[col] : 0.0;
        }
    }
}

void ClpSolve::RecomputeObjective() {
    double value = 0.0;
    for (int i = 1; i <= m_; ++i) {
        value += cost_[basis_[i]] * xB_[i];
    }
    if (Bounded()) {
        for (int j = 1; j <= n_; ++j) {
            if (status_[j] == AtUpper)
                value += cost_[j] * upper_[j];
        }
    }
    objective_ = static_cast<float>(value);
}

float ClpSolve::ArtificialSum() const {
    double artificials = 0.0;
    for (int i = le_ + 1; i <= m_; ++i) {
        if (IsArtificial(basis_[i])) {
            artificials += xB_[i];
        }
    }
    return static_cast<float>(-artificials);
}

int ClpSolve::Iterate() {
    phase_ = (eq_ + ge_ > 0) ? 1 : 2;
    SetPhaseCosts();
    if (phase_ == 1) {
        objective_ = ArtificialSum();
    } else {
        RecomputeObjective();
    }
    const long long limit = IterationLimit(m_, n_);
    float best = objective_;
    int stalled = 0;
    for (;;) {
        if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return Inconsistent;
        }
        if (!updateReducedCosts_ || reducedCostsAge_ < 0 || reducedCostsAge_ >= kFreshReducedCostsEvery) {
            if (!ComputeMultipliers()) {
                return Inconsistent;
            }
            if (updateReducedCosts_) {
                FreshReducedCosts();
            }
        }
        PriceEntering();
        if (dMin_ > -kEnterTolerance && reducedCostsAge_ > 0) {
            reducedCostsAge_ = -1; // the end of a phase is decided on reduced costs formed afresh
            continue;
        }
        if (dMin_ > -kEnterTolerance) {
            if (phase_ == 2) {
                return Optimal;
            }
            // w is advanced in float from -(T + ...): at 1e5 t one float step is 0.008 t, and
            // hundreds of pivots drift it past the residual threshold on feasible programs. Take
            // the residual from the basic values, still held in single precision.
            objective_ = ArtificialSum();
            if (std::fabs(objective_) > kPhase1Residual) {
                return Infeasible;
            }
            RemoveArtificials();
            if (factor_->Failed()) {
                return Inconsistent;
            }
            phase_ = 2;
            SetPhaseCosts();
            reducedCostsAge_ = -1;
            RecomputeObjective();
            best = objective_;
            stalled = 0;
            if (lexicographic_) {
                StartLexicographic(); // artificial removal pivots ignore the order
            }
            continue;
        }
        if (++pivots_ > limit) {
            return Inconsistent;
        }
        ComputePivotColumn(entering_);
        const int r = Bounded() ? ChooseLeavingBounded() : ChooseLeavingRow();
        if (r == 0 && reducedCostsAge_ > 0) {
            reducedCostsAge_ = -1; // so is unboundedness
            continue;
        }
        if (r == 0) {
            return Unbounded;
        }
        if (!std::isfinite(theta_)) {
            return Inconsistent;
        }
        if (r < 0) {
            FlipEntering(); // the basis and so the reduced costs stay
        } else {
            if (updateReducedCosts_) {
                UpdateReducedCosts(r);
            }
            ChangeBasis(r, true);
            if (factor_->Failed()) {
                return Inconsistent;
            }
        }
        objective_ = AdvancedObjective(objective_, dMin_, theta_);
        if (objective_ > best) {
            best = objective_;
            stalled = 0;
        } else if (++stalled >= kStallRun && !lexicographic_) {
            StartLexicographic();
        }
        if (heldArtificialPivot_ && lexicographic_) {
            StartLexicographic(); // a zero step on any sign of pivot; there are few of them
        }
    }
}

bool ClpSolve::ComputeMultipliers() {
    // pi = c_B^T B^-1.
    for (int k = 1; k <= m_; ++k) {
        basicCost_[k] = cost_[basis_[k]];
    }
    factor_->Multipliers(basicCost_.data(), pi_.data());
    for (int i = 1; i <= m_; ++i) {
        if (!std::isfinite(pi_[i])) {
            return false;
        }
    }
    return true;
}

double ClpSolve::VectorTimesColumn(const double* y, int col) const {
    if (col <= n_) {
        // The terms in row order; zero terms add nothing.
        double sum = 0.0;
        for (int t = colStart_[col]; t < colStart_[col + 1]; ++t) {
            const double v = y[colRow_[t]];
            if (v != 0.0) {
                sum += v * colValue_[t];
            }
        }
        return sum;
    }
    return matrix_.LogicalSign(col) * y[matrix_.LogicalRow(col)];
}

double ClpSolve::ReducedCost(int col) const {
    return VectorTimesColumn(pi_.data(), col) - cost_[col];
}

void ClpSolve::PriceEntering() {
    // Only nonbasic columns are priced.
    dMin_ = kStartMinimum;
    entering_ = 0;
    enteringPos_ = -1;
    const int count = n_ + ge_;
    if (Bounded()) {
        PriceBounded();
        return;
    }
    for (int p = 0; p < count; ++p) {
        const int col = nonbasic_[p];
        if (status_[col] == ArtificialLeft) {
            continue;
        }
        const double dj = updateReducedCosts_ ? reducedCost_[col] : ReducedCost(col);
        if (BelowHeldMinimum(dj, dMin_)) {
            dMin_ = static_cast<float>(dj);
            entering_ = col;
            enteringPos_ = p;
        }
    }
}

void ClpSolve::PriceBounded() {
    // Partial pricing: the columns are priced afresh from pi a block of column numbers at a time, from
    // where the last search ended, and the best of the first block that holds an improving column
    // enters; only a whole round without one ends the phase. A column at its upper bound improves the
    // objective by falling; a fixed one cannot move. Most rows of a blend basis have their slack basic
    // and so a multiplier of exactly 0: the structurals are priced by the few rows whose multiplier is
    // not, each added in row order as VectorTimesColumn adds them, so that every reduced cost is the
    // one ReducedCost gives.
    const int columns = n_ + ge_ + m_;
    pricedRows_.clear();
    for (int i = 1; i <= m_; ++i) {
        if (pi_[i] != 0.0)
            pricedRows_.push_back(i);
    }
    blockSum_.resize(static_cast<std::size_t>(kPriceBlock));
    const int start = columns > 0 ? priceCursor_ % columns : 0;
    int scanned = 0;
    while (scanned < columns && dMin_ > -kEnterTolerance) {
        dMin_ = kStartMinimum;
        entering_ = 0;
        enteringPos_ = -1;
        const int end = std::min(columns, scanned + kPriceBlock);
        // The block's column numbers, wrapping past the last column.
        const int from = (start + scanned) % columns;
        const int to = from + (end - scanned);
        if (to <= columns) {
            PriceColumns(from + 1, to);
        } else {
            PriceColumns(from + 1, columns);
            PriceColumns(1, to - columns);
        }
        scanned = end;
    }
    priceCursor_ = columns > 0 ? (start + scanned) % columns : 0;
    if (dMin_ > -kEnterTolerance) {
        dMin_ = 0.0f;
        entering_ = 0;
        enteringPos_ = -1;
    }
    enteringDir_ = entering_ != 0 && status_[entering_] == AtUpper ? -1 : 1;
}

void ClpSolve::PriceColumns(int first, int last) {
    // The structurals of the range summed by rows into blockSum_, the rest one by one.
    const int lastStructural = std::min(last, n_);
    if (first <= lastStructural) {
        double* sum = blockSum_.data() - first;
        std::fill(blockSum_.begin(), blockSum_.begin() + (lastStructural - first + 1), 0.0);
        const int* rowCol = rowCol_.data();
        for (const int i : pricedRows_) {
            const double y = pi_[i];
            const int* rowEnd = rowCol + rowStart_[i + 1];
            const int* at = std::lower_bound(rowCol + rowStart_[i], rowEnd, first);
            const double* value = rowValue_.data() + (at - rowCol);
            const int width = lastStructural - first + 1;
            if (rowEnd - at >= width && at[width - 1] == lastStructural) {
                // The row holds every column of the range (element rows do): no index to follow.
                double* to = blockSum_.data();
                for (int k = 0; k < width; ++k)
                    to[k] += y * value[k];
                continue;
            }
            for (; at != rowEnd && *at <= lastStructural; ++at, ++value)
                sum[*at] += y * *value;
        }
        // The running minimum in locals: stores through the members would reload it every column.
        float held = dMin_;
        int best = entering_;
        const unsigned char* status = status_.data();
        const double* cost = cost_.data();
        for (int col = first; col <= lastStructural; ++col) {
            const unsigned char st = status[col];
            if (st == Basic)
                continue;
            const double dj = sum[col] - cost[col];
            const double priced = st == AtUpper ? -dj : dj;
            if (BelowHeldMinimum(priced, held) && !(st == Nonbasic && upper_[col] == 0.0)) {
                held = static_cast<float>(priced);
                best = col;
            }
        }
        dMin_ = held;
        entering_ = best;
    }
    for (int col = std::max(first, n_ + 1); col <= last; ++col) {
        if (status_[col] != Nonbasic)
            continue;
        const double dj = ReducedCost(col);
        if (BelowHeldMinimum(dj, dMin_)) {
            dMin_ = static_cast<float>(dj);
            entering_ = col;
        }
    }
    if (entering_ != 0)
        enteringPos_ = nonbasicAt_[entering_];
}

void ClpSolve::FreshReducedCosts() {
    const int count = n_ + ge_;
    for (int p = 0; p < count; ++p) {
        const int col = nonbasic_[p];
        reducedCost_[col] = status_[col] == ArtificialLeft ? 0.0 : ReducedCost(col);
    }
    reducedCostsAge_ = 0;
}

void ClpSolve::UpdateReducedCosts(int r) {
    // d_k -= d_q / alpha_rq * (row r of B^-1) a_k, with row r taken before the change of basis. Most
    // rows of a blend basis's inverse hold one or two entries: those are applied by the rows of A,
    // touching a few columns; a long row is scattered and every nonbasic column priced with it.
    const double ratio = reducedCost_[entering_] / alpha_[r];
    const std::vector<BasisFactor::Entry>& row = factor_->Row(r);
    if (row.size() > kShortInverseRow) {
        for (const BasisFactor::Entry& e : row) {
            pivotRow_[e.col] = e.value;
        }
        const int count = n_ + ge_;
        for (int p = 0; p < count; ++p) {
            const int col = nonbasic_[p];
            if (!Priced(col)) {
                continue;
            }
            reducedCost_[col] -= ratio * VectorTimesColumn(pivotRow_.data(), col);
        }
        for (const BasisFactor::Entry& e : row) {
            pivotRow_[e.col] = 0.0;
        }
    } else {
        for (const BasisFactor::Entry& e : row) {
            const int i = e.col;
            for (int t = rowStart_[i]; t < rowStart_[i + 1]; ++t) {
                const int j = rowCol_[t];
                if (Priced(j)) {
                    reducedCost_[j] -= ratio * (e.value * rowValue_[t]);
                }
            }
            const int logical = n_ + ge_ + i;
            if (Priced(logical)) {
                reducedCost_[logical] -= ratio * e.value;
            }
            if (i > le_ + eq_) {
                const int surplus = n_ + (i - le_ - eq_);
                if (Priced(surplus)) {
                    reducedCost_[surplus] += ratio * e.value;
                }
            }
        }
    }
    reducedCost_[basis_[r]] = -ratio; // the leaving column's row of B^-1 B is the unit vector
    ++reducedCostsAge_;
}

void ClpSolve::ComputePivotColumn(int q) {
    factor_->Column(q, alpha_.data());
}

double ClpSolve::InverseTimesColumn(int i, int col, double* magnitude) const {
    return factor_->ColumnEntry(i, col, magnitude);
}

int ClpSolve::ChooseLeavingRow() {
    if (phase_ == 2) {
        // An artificial left basic by phase 1 is held at its level: when the entering column
        // touches its row it leaves there with a zero step instead of being raised.
        for (int i = le_ + 1; i <= m_; ++i) {
            if (IsArtificial(basis_[i]) && std::fabs(alpha_[i]) > kPivotTolerance) {
                theta_ = 0.0f;
                heldArtificialPivot_ = true;
                return i;
            }
        }
    }
    heldArtificialPivot_ = false;
    lexNonbasicValid_ = false;
    float minRatio = kStartMinimum;
    int best = 0;
    for (int i = 1; i <= m_; ++i) {
        if (alpha_[i] <= kPivotTolerance) {
            continue;
        }
        const double ratio = xB_[i] / alpha_[i];
        if (BelowHeldMinimum(ratio, minRatio)) {
            minRatio = static_cast<float>(ratio);
            best = i;
        } else if (lexicographic_ && static_cast<float>(ratio) == minRatio &&
                   LexicographicallySmaller(i, best)) {
            best = i;
        }
    }
    theta_ = minRatio;
    return best;
}

int ClpSolve::ChooseLeavingBounded() {
    // The basic values move by -dir * t * alpha as the entering column moves by t in its direction: a
    // basic variable stops at 0, or a structural at its upper bound, and the entering column itself at
    // its other bound. Returns the row, -1 when the entering column reaches its other bound first, 0
    // when nothing stops it.
    const double dir = enteringDir_;
    leavingToUpper_ = false;
    if (phase_ == 2) {
        for (int i = le_ + 1; i <= m_; ++i) {
            if (IsArtificial(basis_[i]) && std::fabs(alpha_[i]) > kPivotTolerance) {
                theta_ = 0.0f;
                step_ = 0.0;
                heldArtificialPivot_ = true;
                return i;
            }
        }
    }
    heldArtificialPivot_ = false;
    lexNonbasicValid_ = false;
    float minRatio = kStartMinimum;
    double bestRatio = kNoBound;
    int best = 0;
    for (int i = 1; i <= m_; ++i) {
        const double a = dir * alpha_[i];
        double ratio = 0.0;
        bool toUpper = false;
        if (a > kPivotTolerance) {
            ratio = std::max(xB_[i], 0.0) / a;
        } else if (a < -kPivotTolerance && basis_[i] <= n_ && upper_[basis_[i]] != kNoBound) {
            ratio = std::max(upper_[basis_[i]] - xB_[i], 0.0) / -a;
            toUpper = true;
        } else {
            continue;
        }
        if (BelowHeldMinimum(ratio, minRatio) ||
            (lexicographic_ && static_cast<float>(ratio) == minRatio && LexicographicallySmaller(i, best))) {
            minRatio = static_cast<float>(ratio);
            bestRatio = ratio;
            best = i;
            leavingToUpper_ = toUpper;
        }
    }
    const double flip = entering_ <= n_ ? upper_[entering_] : kNoBound;
    if (flip != kNoBound && flip <= bestRatio) {
        step_ = flip;
        theta_ = static_cast<float>(flip);
        return -1;
    }
    step_ = bestRatio;
    theta_ = minRatio;
    return best;
}

void ClpSolve::FlipEntering() {
    TracePivot(0);
    const double move = enteringDir_ * upper_[entering_];
    for (int i = 1; i <= m_; ++i) {
        xB_[i] -= move * alpha_[i];
    }
    status_[entering_] = enteringDir_ > 0 ? AtUpper : Nonbasic;
}

void ClpSolve::StartLexicographic() {
    lexicographic_ = true;
    for (int k = 1; k <= m_; ++k) {
        lexPosition_[lexBasis_[k]] = 0;
    }
    std::copy(basis_.begin(), basis_.end(), lexBasis_.begin());
    for (int k = 1; k <= m_; ++k) {
        lexPosition_[lexBasis_[k]] = k;
    }
}

bool ClpSolve::LexicographicallySmaller(int row, int best) {
    // The rows are independent, so the scaled rows never compare equal and the choice is unique;
    // taken relative to the basis where the rule began they are lexicographically positive, which is
    // what makes the rule end cycling. Entries are formed one at a time (the first few almost always
    // decide), and entries equal up to the rounding of their terms count as equal.
    //
    // A column of B0 still basic has the unit vector of its row as its column of B^-1 B0: it decides
    // at the first of the two compared rows, and is passed over elsewhere. So only the columns of B0
    // that have left are compared, in their order, up to the first column basic at either row.
    // Under bounds the rows are those of the entering column's direction; a row that stops its
    // variable at an upper bound compares as its complement, whose row and alpha both change sign.
    const double sa = 1.0 / (Bounded() ? enteringDir_ * alpha_[row] : alpha_[row]);
    const double sb = 1.0 / (Bounded() ? enteringDir_ * alpha_[best] : alpha_[best]);
    if (!lexNonbasicValid_) {
        lexNonbasic_.clear();
        for (int k = 1; k <= m_; ++k) {
            if (status_[lexBasis_[k]] != Basic) {
                lexNonbasic_.push_back(k);
            }
        }
        lexNonbasicValid_ = true;
    }
    const int atRow = lexPosition_[basis_[row]];
    const int atBest = lexPosition_[basis_[best]];
    const int limit = std::min(atRow == 0 ? m_ + 1 : atRow, atBest == 0 ? m_ + 1 : atBest);
    for (const int k : lexNonbasic_) {
        if (k > limit) {
            break;
        }
        const int col = lexBasis_[k];
        double ma = 0.0;
        double mb = 0.0;
        const double va = InverseTimesColumn(row, col, &ma) * sa;
        const double vb = InverseTimesColumn(best, col, &mb) * sb;
        const double tolerance = 1e-9 * (ma * std::fabs(sa) + mb * std::fabs(sb)) + 1e-300;
        if (va < vb - tolerance) {
            return true;
        }
        if (va > vb + tolerance) {
            return false;
        }
    }
    return limit == atBest;
}

void ClpSolve::TracePivot(int r) {
    // FNV-1a over the entering column and the leaving row.
    for (const int v : {entering_, r}) {
        trace_ ^= static_cast<std::uint32_t>(v);
        trace_ *= 1099511628211ULL;
    }
}

void ClpSolve::ChangeBasis(int r, bool moveValues) {
    TracePivot(r);
    const int leaving = basis_[r];
    nonbasic_[enteringPos_] = leaving;
    nonbasicAt_[leaving] = enteringPos_;
    nonbasicAt_[entering_] = -1;
    const bool enteringAtUpper = status_[entering_] == AtUpper;
    status_[leaving] = IsArtificial(leaving)                       ? ArtificialLeft
                       : leavingToUpper_ && upper_[leaving] != 0.0 ? AtUpper
                                                                   : Nonbasic;
    basis_[r] = entering_;
    status_[entering_] = Basic;
    basisRow_[entering_] = r;
    factor_->Replace(r, entering_, alpha_.data());
    if (Bounded()) {
        // The entering column moves from the bound it rested at; without moving values (artificial
        // removal) it stays there.
        const double from = enteringAtUpper ? upper_[entering_] : 0.0;
        if (moveValues) {
            const double step = enteringDir_ * step_;
            for (int i = 1; i <= m_; ++i) {
                xB_[i] -= step * alpha_[i];
            }
            xB_[r] = from + step;
        } else {
            xB_[r] += from;
        }
        leavingToUpper_ = false;
        return;
    }
    if (moveValues) {
        const double theta = theta_;
        for (int i = 1; i <= m_; ++i) {
            xB_[i] -= theta * alpha_[i];
        }
        xB_[r] = theta;
    }
}

void ClpSolve::RemoveArtificials() {
    const int count = n_ + ge_;
    for (int r = le_ + 1; r <= m_; ++r) {
        if (!IsArtificial(basis_[r])) {
            continue;
        }
        // Row r of B^-1 A for every structural column, summed in row order.
        for (int j = 1; j <= n_; ++j) {
            d_[j] = 0.0;
        }
        for (const BasisFactor::Entry& e : factor_->Row(r)) {
            if (e.value == 0.0) {
                continue;
            }
            for (int t = rowStart_[e.col]; t < rowStart_[e.col + 1]; ++t) {
                d_[rowCol_[t]] += e.value * rowValue_[t];
            }
        }
        for (int p = 0; p < count; ++p) {
            const int j = nonbasic_[p];
            if (j > n_ || std::fabs(d_[j]) <= static_cast<double>(kRemovalPivot)) {
                continue;
            }
            entering_ = j;
            enteringPos_ = p;
            ComputePivotColumn(j);
            ChangeBasis(r, false);
            break;
        }
    }
}

} // namespace kalvera
