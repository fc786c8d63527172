/*
 * Keeps the whole basis inverse explicitly and answers the solver's requests by multiplying with
 * it or updating it. The matrix is borrowed, not owned: Start stores its address and must run
 * before any call that reads the matrix, which has to stay alive meanwhile. A pivot takes two
 * calls in order, Column to get alpha for the entering column and then Replace with that same
 * alpha.
 */
#include "lp/BasisFactor.h"

#include <algorithm>

namespace kalvera {

namespace {

class ExplicitBasisFactor final : public BasisFactor {
public:
    explicit ExplicitBasisFactor(std::unique_ptr<BasisInverse> inverse) : inverse_(std::move(inverse)) {
        inverse_->Reset(0);
    }

    void Start(const WorkingMatrix& matrix) override {
        a_ = &matrix;
        inverse_->Reset(matrix.m);
        eta_.assign(static_cast<std::size_t>(matrix.m) + 1, 0.0);
    }

    void Multipliers(const double* basicCost, double* pi) override {
        // Accumulated row by row; rows with a zero cost add nothing.
        std::fill(pi, pi + a_->m + 1, 0.0);
        for (int k = 1; k <= a_->m; ++k) {
            if (basicCost[k] != 0.0)
                inverse_->AddRowTimes(k, basicCost[k], pi);
        }
    }

    void Column(int col, double* alpha) override {
        int row = 0;
        double unit = 0.0;
        const int* rows = nullptr;
        const double* values = nullptr;
        const int count = a_->Column(col, rows, values, row, unit);
        inverse_->TimesColumn(rows, values, count, alpha);
    }

    double ColumnEntry(int i, int col, double* magnitude) const override {
        int row = 0;
        double unit = 0.0;
        const int* rows = nullptr;
        const double* values = nullptr;
        const int count = a_->Column(col, rows, values, row, unit);
        return inverse_->RowTimesColumn(i, rows, values, count, magnitude);
    }

    const std::vector<Entry>& Row(int r) override { return inverse_->RowEntries(r); }

    // Builds the eta column that turns the old inverse into the new one. alpha must be the
    // entering column under the basis before the exchange, with alpha[r] nonzero because
    // everything is divided by it. For alpha = (2, 4) and r = 1 the eta column is (0.5, -2).
    void Replace(int r, int, const double* alpha) override {
        const double pivot = alpha[r];
        for (int i = 1; i <= a_->m; ++i)
            eta_[i] = -alpha[i] / pivot;
        eta_[r] = 1.0 / pivot;
        inverse_->Update(r, eta_.data());
    }

    bool Failed() const override { return false; }
    std::size_t StoredEntries() const override { return inverse_->StoredEntries(); }

private:
    std::unique_ptr<BasisInverse> inverse_;
    const WorkingMatrix* a_ = nullptr;
    std::vector<double> eta_;
};

} // namespace

std::unique_ptr<BasisFactor> MakeExplicitBasisFactor(std::unique_ptr<BasisInverse> inverse) {
    return std::make_unique<ExplicitBasisFactor>(std::move(inverse));
}

} // namespace kalvera
