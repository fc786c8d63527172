#pragma once

#include "lp/BasisFactor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalvera {

// Two-phase revised simplex for the blend programs: most-negative reduced cost pricing, always
// maximizing internally, the basis held in one of the forms below. The problem is held by its nonzeros.
// Every row and column index is 1-based.
class ClpSolve {
public:
    // How the basis is held. Dense and Sparse are the explicit inverse updated in product form, with the
    // multipliers and reduced costs formed afresh at every pivot; they take the same pivots with the
    // same values, and the dense m x m form is the reference the others are checked against. Kernel
    // forms the same quantities exactly from the single-variable rows and a small kernel of the others
    // (KernelBasisFactor) and updates the reduced costs from the pivot row; it rounds otherwise, so
    // where a near-tie falls the other way it reaches the same optimum by other pivots. Automatic takes
    // the dense form for programs of fewer than kDenseBelowRows rows, so that requests of the usual
    // sizes keep the reference's pivots and values exactly, and the kernel above; the sparse inverse
    // where the kernel would be large, or to carry on a solve whose basis the kernel could not hold.
    enum class InverseForm { Automatic, Sparse, Dense, Kernel };
    static constexpr int kDenseBelowRows = 128;
    // Every form that holds the basis itself (Automatic only picks one): the forms every program must
    // solve alike.
    static constexpr InverseForm kBasisForms[] = {InverseForm::Dense, InverseForm::Sparse,
                                                  InverseForm::Kernel};

    // How the first basis is chosen. AllLogical is the reference: the slack or artificial of every
    // row. ZeroRowsOnSurplus starts a >= row whose right-hand side is 0 (x_j >= 0, a minimum row) on
    // its surplus, held as the row negated to a <= row with its slack: that basis is feasible at once
    // and phase 1 is spared the pivots that only drive those rows' artificials out. The optimum is the
    // same program's, reached by other pivots. Automatic takes AllLogical below kDenseBelowRows rows.
    enum class StartRule { Automatic, AllLogical, ZeroRowsOnSurplus };

    // How single-variable rows (a x_j <= b, >= b or = b, the source limits) are held. Rows is the
    // reference: each is a row of the basis. Bounds takes them out of the program as bounds of their
    // column and solves the other rows with a bounded-variable simplex (a nonbasic column rests at
    // either bound, and the ratio test may flip the entering column to its other bound), so that the
    // basis holds the general rows alone. The rows keep their numbers: values, objective and row
    // answers are the program's as the caller set it. A column whose rows contradict each other keeps
    // them as rows. Automatic takes Rows below kDenseBelowRows rows.
    enum class BoundRule { Automatic, Rows, Bounds };

    // Outcomes of Solve().
    enum Outcome : int { Inconsistent = 0, Optimal = 1, Unbounded = 2, Infeasible = 3 };
    // Row types.
    enum RowType : int { GreaterEqual = -1, Equal = 0, LessEqual = 1 };

    ClpSolve() : ClpSolve(DefaultInverseForm()) {}
    explicit ClpSolve(InverseForm form) : ClpSolve(form, DefaultStartRule()) {}
    ClpSolve(InverseForm form, StartRule start, BoundRule bounds = DefaultBoundRule());
    // The form solvers built without one use: Automatic, unless the tests switch to one form to run
    // whole optimizations on it.
    static InverseForm DefaultInverseForm();
    static void SetDefaultInverseForm(InverseForm form);
    // Likewise the start rule.
    static StartRule DefaultStartRule();
    static void SetDefaultStartRule(StartRule start);
    // And the bound rule.
    static BoundRule DefaultBoundRule();
    static void SetDefaultBoundRule(BoundRule bounds);

    bool Init(int m, int n, int sense, int geRows, int eqRows, int leRows);
    bool SetCoefficient(int row, int col, double value);
    bool SetConstraint(int row, double rhs, int type);
    bool SetObjective(int col, double coef);
    int Solve();
    // A flag another thread may set to stop Solve at its next pivot; Solve then returns Inconsistent and
    // Cancelled() is true. The flag must outlive the solve.
    void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    bool Cancelled() const { return cancelled_; }
    // Whether the last Solve held the single-variable rows as bounds.
    bool SolvedWithBounds() const { return reduced_ != nullptr; }
    bool GetValue(int col, double& value) const;
    double GetObjectiveValue() const;
    void WriteDebugFile(const std::string& path) const;

    // Pivots taken by the last Solve (artificial removal not counted); for benchmarks.
    int PivotCount() const { return pivots_; }
    // A hash of the sequence of (entering column, leaving row) of every pivot, artificial removal
    // included: equal traces mean the same pivots were taken.
    std::uint64_t PivotTrace() const { return trace_; }
    // Numbers the basis holds after Solve; for benchmarks.
    std::size_t InverseEntries() const;

private:
    // AtUpper: a nonbasic structural at its upper bound (the bounded-variable simplex only); Nonbasic
    // rests at 0.
    enum ColumnStatus : unsigned char { Basic = 1, Nonbasic = 2, ArtificialLeft = 3, AtUpper = 4 };

    void Allocate();
    bool InputIsFinite() const;
    void NormaliseRows();
    void StartBasis(InverseForm form);
    InverseForm FormFor() const;
    bool StartsZeroRowsOnSurplus() const;
    bool HoldsBounds() const;
    int SolveWithBounds();
    int Iterate();
    void SetPhaseCosts();
    void RecomputeObjective();
    float ArtificialSum() const;
    bool ComputeMultipliers();
    // y^T a_col for a row vector y by row, any column.
    double VectorTimesColumn(const double* y, int col) const;
    double ReducedCost(int col) const;
    void PriceEntering();
    void PriceBounded();
    // Prices the columns first..last (numbers) under bounds, keeping the best in dMin_ and entering_.
    void PriceColumns(int first, int last);
    void FreshReducedCosts();
    void UpdateReducedCosts(int r);
    void ComputePivotColumn(int q);
    int ChooseLeavingRow();
    int ChooseLeavingBounded();
    void FlipEntering();
    bool Priced(int col) const { return status_[col] == Nonbasic || status_[col] == AtUpper; }
    bool Bounded() const { return !upper_.empty(); }
    bool Fixed(int col) const { return Bounded() && col <= n_ && upper_[col] == 0.0; }
    bool LexicographicallySmaller(int row, int best);
    double InverseTimesColumn(int i, int col, double* magnitude = nullptr) const;
    void ChangeBasis(int r, bool moveValues);
    void StartLexicographic();
    void RemoveArtificials();

    bool IsArtificial(int col) const { return col > n_ + ge_ + le_; }
    void TracePivot(int r);

    // Problem as set by the caller, index 0 unused; each row's nonzeros sorted by column.
    int m_ = 0;
    int n_ = 0;
    int sense_ = 1;
    int geDeclared_ = 0;
    int eqDeclared_ = 0;
    int leDeclared_ = 0;
    std::vector<std::vector<std::pair<int, double>>> a_;
    std::vector<double> b_;
    std::vector<int> type_;
    std::vector<double> c_;

    // The bounded-variable simplex. In a solver that runs it: per structural, its upper bound (the lower
    // is 0), infinite when it has none; empty otherwise.
    std::vector<double> upper_;
    int enteringDir_ = 1;          // +1: the entering column rises from 0; -1: it falls from its bound
    double step_ = 0.0;            // the step of the last ratio test, unrounded
    bool leavingToUpper_ = false;  // the leaving column stops at its upper bound
    int priceCursor_ = 0;          // the column partial pricing goes on from, 0-based
    std::vector<int> pricedRows_;  // rows whose multiplier is not 0, during one pricing
    std::vector<double> blockSum_; // pi^T a_j of a block's structurals, during one pricing
    // In the solver the caller loaded, when Solve held bounds: the program without its bound rows,
    // solved in place of this one, and what maps it back.
    std::unique_ptr<ClpSolve> reduced_;
    std::vector<double> lower_;     // per column, its lower bound (the program is solved shifted by it)
    std::vector<int> lowerRow_;     // per column, the row setting that bound, 0 for x >= 0 itself
    std::vector<int> upperRow_;     // per column, the row setting its upper bound, else 0
    std::vector<double> lowerNext_; // per column, the tightest lower bound of its other rows (or 0)
    std::vector<double> upperNext_; // likewise above, infinite when none
    std::vector<int> boundStart_;   // per column, its bound rows at [boundStart_[j], boundStart_[j+1])
    std::vector<int> boundRows_;
    std::vector<int> reducedRow_;     // per row, its row in reduced_, 0 for a bound row
    std::vector<double> value_;       // per column, its value after the solve
    std::vector<unsigned char> held_; // per column, whether GetValue gives it
    double boundedObjective_ = 0.0;

    // Working copy after sign normalisation and reordering (<= rows, then =, then >=).
    std::vector<double> workRhs_;
    int le_ = 0; // row counts after normalisation
    int eq_ = 0;
    int ge_ = 0;

    // Basis and simplex state.
    std::vector<int> basis_;            // basic column of each row
    std::vector<int> nonbasic_;         // n+G entries, 0-based positions
    std::vector<int> nonbasicAt_;       // per column, its position in nonbasic_, -1 when basic
    std::vector<unsigned char> status_; // per column, see ColumnStatus
    std::vector<int> basisRow_;         // per basic column, its row
    InverseForm form_ = InverseForm::Automatic;
    StartRule start_ = StartRule::Automatic;
    BoundRule bounds_ = BoundRule::Automatic;
    WorkingMatrix matrix_;
    std::unique_ptr<BasisFactor> factor_;
    std::vector<double> basicCost_; // per row, the cost of its basic column
    // Reduced costs of the nonbasic columns, per column, when they are updated pivot by pivot (the
    // kernel form) rather than formed afresh from pi at every pivot (the explicit forms, as the
    // reference does); their age in pivots, -1 when they must be formed afresh.
    bool updateReducedCosts_ = false;
    int reducedCostsAge_ = -1;
    std::vector<double> reducedCost_;
    std::vector<double> pivotRow_; // a long row of B^-1 scattered during an update, else 0
    std::vector<double> xB_;
    std::vector<double> pi_;
    std::vector<double> d_; // reduced costs of the structural columns
    std::vector<double> alpha_;
    std::vector<double> cost_; // per column, current phase
    // The working matrix once more by columns, nonzeros only (blend columns are mostly zeros).
    std::vector<int> colStart_; // n+2 entries, column j at [colStart_[j], colStart_[j+1])
    std::vector<int> colRow_;
    std::vector<double> colValue_;
    // And by rows, nonzeros only (source rows have one entry each).
    std::vector<int> rowStart_; // m+2 entries
    std::vector<int> rowCol_;
    std::vector<double> rowValue_;
    int phase_ = 0;
    int entering_ = 0;
    int enteringPos_ = 0;
    float objective_ = 0.0f; // w in phase 1
    float dMin_ = 0.0f;
    float theta_ = 0.0f;
    // Once ties are broken lexicographically they compare rows of B^-1 B0, B0 being the basis at
    // which that began (or was re-based); those rows start lexicographically positive.
    std::vector<int> lexBasis_;
    std::vector<int> lexPosition_; // per column, its row in lexBasis_, else 0
    std::vector<int> lexNonbasic_; // rows of lexBasis_ whose column has left, during one ratio test
    bool lexNonbasicValid_ = false;
    bool lexicographic_ = false;
    bool heldArtificialPivot_ = false;
    bool haveBasis_ = false;
    int pivots_ = 0;
    std::uint64_t trace_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
    bool cancelled_ = false;

public:
    // What the optimal basis says, read after Solve returned Optimal and before the program is changed;
    // nothing here moves the solve's pivots or values. Rows and columns are the caller's, the signs the
    // caller's sense: a row's dual is d(objective)/d(rhs), a column's reduced cost d(objective)/d(x_j)
    // as x_j is forced up from 0 with the basis adjusting (0 for a basic column).
    struct RhsRange {
        double low;  // -infinity where the basis holds without end
        double high; // +infinity likewise
    };
    bool HasOptimalBasis() const;
    // Entries 1..m and 1..n, entry 0 unused; false (and nothing written) without an optimal basis.
    bool GetDuals(std::vector<double>& rowDual, std::vector<double>& reducedCost) const;
    // The interval of the row's rhs over which the current basis stays primal feasible, so over which
    // the objective moves by the row's dual per unit; it holds the rhs.
    bool GetRhsRange(int row, RhsRange& range) const;
    // The same along several rows at once, each rhs moving by its weight per unit step (a limit held
    // by two rows moves both): the change of every column's value per unit step (entries 1..n) and the
    // steps [low <= 0, high >= 0] over which the basis holds.
    bool GetRhsDirection(const std::vector<std::pair<int, double>>& rows, std::vector<double>& columnChange,
                         RhsRange& steps) const;
    // A nonbasic column forced up from 0 with the basis adjusting: the change of every column's value
    // per unit of it (entries 1..n) and how far it can go before a basic value reaches 0 (infinity
    // where nothing stops it, 0 where the optimum is degenerate that way).
    bool GetColumnDirection(int col, std::vector<double>& columnChange, double& reach) const;
    // A row is basic when its slack or surplus is (an artificial left basic on a redundant row is not).
    bool RowIsBasic(int row) const;
    bool ColumnIsBasic(int col) const;

private:
    int SolveProgram();
    int WorkingLogical(int workingRow, bool surplus) const;
    // The steps along x_B + t alpha that keep every basic value >= 0 (an artificial not growing).
    RhsRange BasicSteps(const std::vector<double>& alpha) const;
    void ColumnChange(const std::vector<double>& alpha, double sign, std::vector<double>& columnChange) const;
    // Under bounds: the row whose bound a nonbasic column rests at, which the answers hold tight in
    // its place (the rows' reference would have the column basic there), else 0.
    int RestingRow(int col) const;
    // A bound row's column and coefficient.
    std::pair<int, double> BoundEntry(int row) const;
    // Under bounds: the steps that keep every column >= 0 and within its bound rows as the columns move
    // by columnChange and the rows' rhs by rowWeight per unit step.
    RhsRange BoundSteps(const std::vector<double>& columnChange, const std::vector<double>& rowWeight) const;
    // Under bounds: the direction of the rows' rhs moving by their weights and of column forced (0
    // for none) rising by one per unit step.
    bool BoundedDirection(const std::vector<std::pair<int, double>>& rows, int forced,
                          std::vector<double>& columnChange, RhsRange& steps) const;
    // Each caller row's working row and the sign it was multiplied by, set by NormaliseRows.
    std::vector<int> workingRow_;
    std::vector<double> workingSign_;
    int outcome_ = Inconsistent;
};

} // namespace kalvera
