#pragma once

#include "lp/ClpSolve.h"

#include <string>
#include <vector>

namespace kalvera {

// A program as the optimizations build it, before it goes into a solver: kept as plain data so that
// the rows can be checked without solving and the same program can be loaded into a ClpSolve.
struct LinearProgram {
    struct Row {
        std::vector<double> coefficients; // one per column, in column order; empty for a bound row
        double rhs = 0.0;
        int type = ClpSolve::LessEqual;
        // A bound row x_j >= / <= rhs holds its one coefficient (1 in column j) here instead: a
        // whole quarry has thousands of them, and as full rows they would take O(n^2).
        int boundColumn = -1;

        double Coefficient(std::size_t j) const;
        // Equal as rows of the matrix, however each is held.
        bool operator==(const Row& other) const;
    };

    int columns = 0;
    int sense = 1; // +1 maximize, -1 minimize
    std::vector<Row> rows;
    std::vector<double> objective;

    explicit LinearProgram(int columnCount = 0, int programSense = 1)
        : columns(columnCount), sense(programSense), objective(static_cast<size_t>(columnCount), 0.0) {}

    void AddRow(std::vector<double> coefficients, double rhs, int type);
    // x_j >= / <= bound: coefficient 1 in one column (0-based j).
    void AddColumnBound(int j, double bound, int type);

    // The Init arguments: m, n, sense and the counts of >=, = and <= rows.
    struct Sizes {
        int m = 0, n = 0, sense = 1, geRows = 0, eqRows = 0, leRows = 0;
        bool operator==(const Sizes&) const = default;
    };
    Sizes InitSizes() const;

    bool operator==(const LinearProgram&) const = default;
};

// Init, then every row and objective coefficient; false when Init refuses the sizes.
bool LoadProgram(const LinearProgram& program, ClpSolve& solver);
// The program's debug file as the solver writes it (nothing when the solver refuses the sizes).
void WriteProgramDebugFile(const LinearProgram& program, const std::string& path);

} // namespace kalvera
