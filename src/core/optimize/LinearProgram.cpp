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

} // namespace kalvera
