/*
 * Builds the rows of a program as plain data and counts them for the solver's Init. A row is
 * either a full coefficient list or a single bound column, and Coefficient hides which, so
 * comparison works across both forms.
 */
#include "optimize/LinearProgram.h"

#include <algorithm>

namespace kalvera {

// A short list is padded with zeros and a long one cut to the column count.
void LinearProgram::AddRow(std::vector<double> coefficients, double rhs, int type) {
    coefficients.resize(static_cast<size_t>(columns), 0.0);
    rows.push_back(Row{std::move(coefficients), rhs, type});
}

void LinearProgram::AddColumnBound(int j, double bound, int type) {
    rows.push_back(Row{{}, bound, type, j});
}

double LinearProgram::Row::Coefficient(std::size_t j) const {
    if (boundColumn >= 0)
        return j == static_cast<std::size_t>(boundColumn) ? 1.0 : 0.0;
    return j < coefficients.size() ? coefficients[j] : 0.0;
}

bool LinearProgram::Row::operator==(const Row& other) const {
    if (rhs != other.rhs || type != other.type)
        return false;
    if (boundColumn >= 0 && other.boundColumn >= 0)
        return boundColumn == other.boundColumn;
    // Covers mixed forms: a bound on column 2 equals the full row {0, 0, 1}, compared over three
    // columns.
    const std::size_t size =
        std::max({coefficients.size(), other.coefficients.size(), static_cast<std::size_t>(boundColumn + 1),
                  static_cast<std::size_t>(other.boundColumn + 1)});
    for (std::size_t j = 0; j < size; ++j)
        if (Coefficient(j) != other.Coefficient(j))
            return false;
    return true;
}

// Any type other than >= or = is counted as <=.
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
