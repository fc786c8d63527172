#include "optimize/LinearProgram.h"

namespace kalvera {

void LinearProgram::AddRow(std::vector<double> coefficients, double rhs, int type) {
    coefficients.resize(static_cast<size_t>(columns), 0.0);
    rows.push_back(Row{std::move(coefficients), rhs, type});
}

void LinearProgram::AddColumnBound(int j, double bound, int type) {
    std::vector<double> coefficients(static_cast<size_t>(columns), 0.0);
    coefficients[static_cast<size_t>(j)] = 1.0;
    AddRow(std::move(coefficients), bound, type);
}

LinearProgram::Sizes LinearProgram::InitSizes() const {
    Sizes sizes{static_cast<int>(rows.size()), columns, sense, 0, 0, 0};
    for (const Row& row : rows) {
        if (row.type == ClpSolve::GreaterEqual)
            ++sizes.geRows;
        else if (row.type == ClpSolve::Equal)
            ++sizes.eqRows;
        else
            ++sizes.leRows;
    }
    return sizes;
}

bool LoadProgram(const LinearProgram& program, ClpSolve& solver) {
    const LinearProgram::Sizes sizes = program.InitSizes();
    if (!solver.Init(sizes.m, sizes.n, sizes.sense, sizes.geRows, sizes.eqRows, sizes.leRows))
        return false;
    // The solver keeps every coefficient 0 after Init; only the others need setting.
    for (size_t i = 0; i < program.rows.size(); ++i) {
        const LinearProgram::Row& row = program.rows[i];
        const int r = static_cast<int>(i) + 1;
        for (size_t j = 0; j < row.coefficients.size(); ++j)
            if (row.coefficients[j] != 0.0)
                solver.SetCoefficient(r, static_cast<int>(j) + 1, row.coefficients[j]);
        solver.SetConstraint(r, row.rhs, row.type);
    }
    for (size_t j = 0; j < program.objective.size(); ++j)
        solver.SetObjective(static_cast<int>(j) + 1, program.objective[j]);
    return true;
}

} // namespace kalvera
