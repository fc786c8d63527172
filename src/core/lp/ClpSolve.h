#pragma once

#include <string>
#include <vector>

namespace kalvera {

// Dense two-phase revised simplex for the small blend programs: an explicit basis inverse with the
// product-form update, most-negative reduced cost pricing, always maximizing internally.
// Every row and column index is 1-based.
class ClpSolve {
public:
    // Outcomes of Solve().
    enum Outcome : int { Inconsistent = 0, Optimal = 1, Unbounded = 2, Infeasible = 3 };
    // Row types.
    enum RowType : int { GreaterEqual = -1, Equal = 0, LessEqual = 1 };

    ClpSolve() = default;

    bool Init(int m, int n, int sense, int geRows, int eqRows, int leRows);
    bool SetCoefficient(int row, int col, double value);
    bool SetConstraint(int row, double rhs, int type);
    bool SetObjective(int col, double coef);
    int Solve();
    bool GetValue(int col, double& value) const;
    double GetObjectiveValue() const;
    void WriteDebugFile(const std::string& path) const;

private:
    // Implementation state is defined with the solver.
    struct Impl;
    std::vector<double> storage_; // placeholder, replaced by the implementation
};

} // namespace kalvera
