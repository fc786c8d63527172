#include "lp/KernelBasisFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kalvera {
namespace {

// A blend-shaped working matrix: rows x_j <= U_j, then the tonnage row (=), then k element rows and
// x_j >= L_j (>=). A share `density` of the element coefficients is set; some sources lack one bound row
// or both (such a column is only ever fixed or only ever in the kernel), and the two bound rows of a
// source may be any nonzero multiple of x_j. The surplus and logical columns follow from the row counts.
struct BlendMatrix {
    int n, k;
    std::vector<int> colStart, colRow, rowStart, rowCol;
    std::vector<double> colValue, rowValue;
    WorkingMatrix matrix;

    BlendMatrix(int sources, int elements, double density, std::mt19937& rng) : n(sources), k(elements) {
        std::uniform_real_distribution<double> grade(-3.0, 3.0);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        using Row = std::vector<std::pair<int, double>>;
        std::vector<Row> upper, lower, general(static_cast<std::size_t>(elements) + 1);
        for (int j = 1; j <= n; ++j) {
            const double scale = j % 3 == 0 ? -2.5 : 1.0;
            if (j % 5 != 0)
                upper.push_back({{j, scale}}); // x_j <= U_j
            if (j % 7 != 0)
                lower.push_back({{j, scale}}); // x_j >= L_j
            general[0].push_back({j, 1.0});    // tonnage
            for (int e = 1; e <= k; ++e)       // elements
                if (unit(rng) < density)
                    general[static_cast<std::size_t>(e)].push_back({j, grade(rng)});
        }
        std::vector<Row> rows(1); // 1-based
        rows.insert(rows.end(), upper.begin(), upper.end());
        rows.insert(rows.end(), general.begin(), general.end());
        rows.insert(rows.end(), lower.begin(), lower.end());
        const int m = static_cast<int>(rows.size()) - 1;
        const int le = static_cast<int>(upper.size()), eq = 1, ge = m - le - eq;
        rowStart.assign(static_cast<std::size_t>(m) + 2, 0);
        std::vector<std::vector<std::pair<int, double>>> cols(static_cast<std::size_t>(n) + 1);
        for (int i = 1; i <= m; ++i) {
            rowStart[static_cast<std::size_t>(i)] = static_cast<int>(rowCol.size());
            for (const auto& [j, v] : rows[static_cast<std::size_t>(i)]) {
                rowCol.push_back(j);
                rowValue.push_back(v);
                cols[static_cast<std::size_t>(j)].push_back({i, v});
            }
        }
        rowStart[static_cast<std::size_t>(m) + 1] = static_cast<int>(rowCol.size());
        colStart.assign(static_cast<std::size_t>(n) + 2, 0);
        for (int j = 1; j <= n; ++j) {
            colStart[static_cast<std::size_t>(j)] = static_cast<int>(colRow.size());
            for (const auto& [i, v] : cols[static_cast<std::size_t>(j)]) {
                colRow.push_back(i);
                colValue.push_back(v);
            }
        }
        colStart[static_cast<std::size_t>(n) + 1] = static_cast<int>(colRow.size());
        matrix = WorkingMatrix{m,
                               n,
                               le,
                               eq,
                               ge,
                               colStart.data(),
                               colRow.data(),
                               colValue.data(),
                               rowStart.data(),
                               rowCol.data(),
                               rowValue.data()};
    }
    int Columns() const { return n + matrix.ge + matrix.m; }
};

double Scale(const std::vector<double>& v) {
    double s = 1.0;
    for (double x : v)
        s = std::max(s, std::fabs(x));
    return s;
}

std::vector<double> Dense(const std::vector<BasisFactor::Entry>& row, int m) {
    std::vector<double> v(static_cast<std::size_t>(m) + 1, 0.0);
    for (const BasisFactor::Entry& e : row)
        v[static_cast<std::size_t>(e.col)] += e.value;
    return v;
}

// The kernel against the dense explicit inverse through a long random walk of well-conditioned changes
// of basis, every kind of column entering and leaving: B^-1 a, c_B B^-1, rows of B^-1 and single
// entries agree to rounding at every step.
TEST(KernelBasisFactor, AgreesWithTheDenseInverseAlongARandomWalkOfBases) {
    std::mt19937 rng(1616);
    struct Case {
        int n, k;
        double density; // below one half the kernel keeps the general rows by their index
    };
    for (const Case& c : {Case{6, 2, 1.0}, Case{40, 5, 0.3}, Case{120, 12, 0.9}}) {
        const int n = c.n;
        SCOPED_TRACE("n=" + std::to_string(n) + " k=" + std::to_string(c.k));
        const BlendMatrix blend(n, c.k, c.density, rng);
        const WorkingMatrix& a = blend.matrix;
        const int m = a.m;
        KernelBasisFactor kernel;
        const std::unique_ptr<BasisFactor> dense =
            MakeExplicitBasisFactor(std::make_unique<DenseBasisInverse>());
        kernel.Start(a);
        dense->Start(a);
        std::vector<int> basis(static_cast<std::size_t>(m) + 1);
        std::vector<char> basic(static_cast<std::size_t>(blend.Columns()) + 1, 0);
        for (int i = 1; i <= m; ++i) {
            basis[static_cast<std::size_t>(i)] = n + a.ge + i;
            basic[static_cast<std::size_t>(n + a.ge + i)] = 1;
        }
        std::vector<double> alpha(static_cast<std::size_t>(m) + 1), reference(alpha), pi(alpha),
            piReference(alpha);
        std::vector<double> cost(static_cast<std::size_t>(m) + 1, 0.0);
        std::uniform_int_distribution<int> anyColumn(1, blend.Columns());
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        int changes = 0;
        int structuralsIn = 0;
        for (int step = 0; step < 40 * m && changes < 6 * m; ++step) {
            // Structural columns enter more often, as in a blend solve.
            int q = step % 2 == 0 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(n)) : anyColumn(rng);
            if (basic[static_cast<std::size_t>(q)])
                continue;
            kernel.Column(q, alpha.data());
            dense->Column(q, reference.data());
            const double scale = Scale(reference);
            for (int i = 1; i <= m; ++i)
                ASSERT_NEAR(alpha[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)],
                            1e-9 * scale)
                    << "B^-1 a, column " << q << " row " << i;
            // The leaving row: a random one of those with a pivot of good size.
            std::vector<int> rows;
            for (int i = 1; i <= m; ++i)
                if (std::fabs(reference[static_cast<std::size_t>(i)]) > 0.2)
                    rows.push_back(i);
            if (rows.empty())
                continue;
            const int r = rows[rng() % rows.size()];

            for (int i = 1; i <= m; ++i)
                cost[static_cast<std::size_t>(i)] = rng() % 3 == 0 ? unit(rng) : 0.0;
            kernel.Multipliers(cost.data(), pi.data());
            dense->Multipliers(cost.data(), piReference.data());
            const double piScale = Scale(piReference);
            for (int i = 1; i <= m; ++i)
                ASSERT_NEAR(pi[static_cast<std::size_t>(i)], piReference[static_cast<std::size_t>(i)],
                            1e-9 * piScale)
                    << "c_B B^-1, row " << i;

            const std::vector<double> row = Dense(kernel.Row(r), m);
            const std::vector<double> rowReference = Dense(dense->Row(r), m);
            const double rowScale = Scale(rowReference);
            for (int i = 1; i <= m; ++i)
                ASSERT_NEAR(row[static_cast<std::size_t>(i)], rowReference[static_cast<std::size_t>(i)],
                            1e-9 * rowScale)
                    << "row " << r << " of B^-1, column " << i;

            const int other = anyColumn(rng);
            const int at = 1 + static_cast<int>(rng() % static_cast<unsigned>(m));
            double magnitude = 0.0;
            EXPECT_NEAR(kernel.ColumnEntry(at, other, &magnitude), dense->ColumnEntry(at, other, nullptr),
                        1e-9 * std::max(1.0, magnitude));

            kernel.Replace(r, q, reference.data());
            dense->Replace(r, q, reference.data());
            ASSERT_FALSE(kernel.Failed());
            basic[static_cast<std::size_t>(basis[static_cast<std::size_t>(r)])] = 0;
            basic[static_cast<std::size_t>(q)] = 1;
            basis[static_cast<std::size_t>(r)] = q;
            ++changes;
            structuralsIn += q <= n ? 1 : 0;
        }
        // The walk must have gone far enough to refactor the kernel and mix every kind of variable.
        EXPECT_GE(changes, 2 * m);
        EXPECT_GT(structuralsIn, n / 2);
    }
}

} // namespace
} // namespace kalvera
