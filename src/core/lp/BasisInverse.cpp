/*
 * Keeps the inverse of a basis matrix row by row and answers products with it, either as one full
 * square array or as sorted sparse rows that turn into full arrays when they fill in. Both forms
 * start from the identity in Reset, which has to come first because it sizes all the tables. After
 * that, Update applies one change of basis at a time by adding multiples of the pivot row to the
 * other rows. The sparse form also keeps, per column, a list of rows that may hold an entry there.
 * Updates only append to those lists, and TimesColumn prunes what is stale when it reads them.
 */
#include "lp/BasisInverse.h"

#include <algorithm>
#include <cmath>

namespace kalvera {

void DenseBasisInverse::Reset(int m) {
    m_ = m;
    const std::size_t rows = static_cast<std::size_t>(m) + 1;
    // Indices are 1-based, so row 0 and column 0 are allocated but stay unused.
    matrix_.assign(rows * rows, 0.0);
    pivotNonzeros_.assign(rows, 0);
    for (int i = 1; i <= m; ++i)
        Row(i)[i] = 1.0;
}

// Accumulates into out, so the caller sets out[1..m] beforehand and can sum several rows.
void DenseBasisInverse::AddRowTimes(int k, double factor, double* out) const {
    const double* row = Row(k);
    for (int i = 1; i <= m_; ++i)
        out[i] += factor * row[i];
}

double DenseBasisInverse::RowTimesColumn(int i, const int* rows, const double* values, int count,
                                         double* magnitude) const {
    const double* row = Row(i);
    double sum = 0.0;
    double size = 0.0;
    for (int t = 0; t < count; ++t) {
        const double term = row[rows[t]] * values[t];
        sum += term;
        size += std::fabs(term);
    }
    if (magnitude != nullptr)
        *magnitude = size;
    return sum;
}

void DenseBasisInverse::TimesColumn(const int* rows, const double* values, int count, double* out) const {
    for (int i = 1; i <= m_; ++i)
        out[i] = RowTimesColumn(i, rows, values, count, nullptr);
}

// The result lives in a shared scratch vector, so the next call overwrites it.
const std::vector<BasisInverse::Entry_>& DenseBasisInverse::RowEntries(int r) const {
    rowScratch_.clear();
    const double* row = Row(r);
    for (int k = 1; k <= m_; ++k)
        if (row[k] != 0.0)
            rowScratch_.push_back({k, row[k]});
    return rowScratch_;
}

// Row i gains eta[i] times row r, and row r is scaled by eta[r]. From the identity with r = 1 and
// eta = (0.5, -2), the rows become (0.5, 0) and (-2, 1), the inverse of a basis whose first column
// is (2, 4).
void DenseBasisInverse::Update(int r, const double* eta) {
    const double* pivotRow = Row(r);
    // A sparse pivot row is walked by its nonzeros; skipped terms are exact zeros.
    int nonzeros = 0;
    for (int k = 1; k <= m_; ++k)
        if (pivotRow[k] != 0.0)
            pivotNonzeros_[nonzeros++] = k;
    // With m = 10, up to 4 nonzeros take the indexed path; from 5 on, the plain loop over the
    // whole row is used.
    const bool sparse = 2 * nonzeros < m_;
    for (int i = 1; i <= m_; ++i) {
        const double e = eta[i];
        if (i == r || e == 0.0)
            continue;
        double* row = Row(i);
        if (sparse) {
            for (int t = 0; t < nonzeros; ++t) {
                const int k = pivotNonzeros_[t];
                row[k] += e * pivotRow[k];
            }
        } else {
            for (int k = 1; k <= m_; ++k)
                row[k] += e * pivotRow[k];
        }
    }
    // Row r is scaled last because the other rows need its old values.
    double* row = Row(r);
    for (int t = 0; t < nonzeros; ++t)
        row[pivotNonzeros_[t]] *= eta[r];
}

void SparseBasisInverse::Reset(int m) {
    m_ = m;
    const std::size_t rows = static_cast<std::size_t>(m) + 1;
    rows_.assign(rows, {});
    columnRows_.assign(rows, {});
    marked_.assign(rows, 0);
    pivotValue_.assign(rows, 0.0);
    // A slot of -1 marks a row held as a sparse list; otherwise it is the index of its array in
    // dense_.
    denseSlot_.assign(rows, -1);
    denseRows_.clear();
    dense_.clear();
    denseNonzeros_.clear();
    freeSlots_.clear();
    for (int i = 1; i <= m; ++i) {
        rows_[i].push_back({i, 1.0});
        columnRows_[i].push_back(i);
    }
    // Rows that fill in beyond this many entries are held as full arrays: the few rows of the
    // basic variables that hang on the element and tonnage rows fill to a good part of m.
    denseAbove_ = m >= 64 ? m / 8 : m + 1;
    // With m = 640 a row becomes full above 80 entries and goes back to a list below 20; the gap
    // keeps it from switching at every update. For m under 64 the upper limit is m + 1, which a
    // row of at most m entries cannot exceed, so every row stays sparse.
    sparseBelow_ = m / 32;
}

void SparseBasisInverse::AddRowTimes(int k, double factor, double* out) const {
    if (const double* row = DenseRow(k)) {
        for (int i = 1; i <= m_; ++i)
            out[i] += factor * row[i];
        return;
    }
    for (const Entry_& e : rows_[k])
        out[e.col] += factor * e.value;
}

namespace {

using Entries = std::vector<BasisInverse::Entry_>;

// Finds the first entry at or after from whose column is not below col; the row must be ascending
// by column.
Entries::const_iterator Find(const Entries& row, Entries::const_iterator from, int col) {
    return std::lower_bound(from, row.end(), col,
                            [](const BasisInverse::Entry_& e, int c) { return e.col < c; });
}

} // namespace

double SparseBasisInverse::RowTimesColumn(int i, const int* rows, const double* values, int count,
                                          double* magnitude) const {
    double sum = 0.0;
    double size = 0.0;
    if (const double* dense = DenseRow(i)) {
        for (int t = 0; t < count; ++t) {
            const double term = dense[rows[t]] * values[t];
            sum += term;
            size += std::fabs(term);
        }
    } else {
        const Entries& row = rows_[i];
        auto at = row.begin();
        for (int t = 0; t < count && at != row.end(); ++t) {
            // The search resumes where the last one stopped, which relies on rows[] being
            // ascending too. Terms are thus added in the same order as in the dense form, and
            // those left out are zeros.
            at = Find(row, at, rows[t]);
            if (at != row.end() && at->col == rows[t]) {
                const double term = at->value * values[t];
                sum += term;
                size += std::fabs(term);
            }
        }
    }
    if (magnitude != nullptr)
        *magnitude = size;
    return sum;
}

void SparseBasisInverse::TimesColumn(const int* rows, const double* values, int count, double* out) const {
    std::fill(out + 1, out + m_ + 1, 0.0);
    // Full rows are not found through the column lists, so all of them are candidates from the
    // start.
    candidates_.assign(denseRows_.begin(), denseRows_.end());
    for (int t = 0; t < count; ++t) {
        // A row whose entry in this column was dropped (or that went dense) leaves the column's list.
        std::vector<int>& holders = columnRows_[rows[t]];
        for (std::size_t h = 0; h < holders.size();) {
            const int i = holders[h];
            if (denseSlot_[i] >= 0 || !Holds(i, rows[t])) {
                // The last holder moves into this place, so h stays put to examine it next.
                holders[h] = holders.back();
                holders.pop_back();
                continue;
            }
            ++h;
            // A row can be listed twice for one column, when its entry was dropped and came back
            // before the list was pruned, and it can hold several of the wanted columns. The mark
            // lets it in once.
            if (!marked_[i]) {
                marked_[i] = 1;
                candidates_.push_back(i);
            }
        }
    }
    for (int i : candidates_) {
        // Clearing the mark here leaves marked_ all zero for the next call.
        marked_[i] = 0;
        out[i] = RowTimesColumn(i, rows, values, count, nullptr);
    }
}

bool SparseBasisInverse::Holds(int i, int k) const {
    const Entries& row = rows_[i];
    auto at = Find(row, row.begin(), k);
    return at != row.end() && at->col == k;
}

// A sparse row is returned as the live list, which a later Update changes; a full row is gathered
// into scratch space.
const std::vector<BasisInverse::Entry_>& SparseBasisInverse::RowEntries(int r) const {
    const double* dense = DenseRow(r);
    if (dense == nullptr)
        return rows_[r];
    rowScratch_.clear();
    for (int k = 1; k <= m_; ++k)
        if (dense[k] != 0.0)
            rowScratch_.push_back({k, dense[k]});
    return rowScratch_;
}

void SparseBasisInverse::Update(int r, const double* eta) {
    // Works on a copy so that stored zeros can be removed without touching row r. Such zeros can
    // arise when a product underflows.
    pivotRow_ = RowEntries(r);
    pivotRow_.erase(
        std::remove_if(pivotRow_.begin(), pivotRow_.end(), [](const Entry_& e) { return e.value == 0.0; }),
        pivotRow_.end());
    // Spreads the pivot row by column so that AddScaledPivotRow can look up a column directly.
    // Only these places are zeroed again afterwards, which keeps the cost at the row's length.
    for (const Entry_& e : pivotRow_)
        pivotValue_[e.col] = e.value;
    for (int i = 1; i <= m_; ++i)
        if (i != r && eta[i] != 0.0)
            AddScaledPivotRow(i, eta[i]);
    for (const Entry_& e : pivotRow_)
        pivotValue_[e.col] = 0.0;
    if (double* dense = DenseRow(r)) {
        for (const Entry_& e : pivotRow_)
            dense[e.col] *= eta[r];
    } else {
        for (Entry_& e : rows_[r])
            e.value *= eta[r];
    }
}

void SparseBasisInverse::AddScaledPivotRow(int i, double e) {
    if (double* dense = DenseRow(i)) {
        int& nonzeros = denseNonzeros_[static_cast<std::size_t>(denseSlot_[i])];
        for (const Entry_& p : pivotRow_) {
            double& x = dense[p.col];
            const bool was = x != 0.0;
            x += e * p.value;
            // Adds 1 when a zero becomes nonzero, subtracts 1 when an entry cancels, and otherwise
            // leaves the count alone.
            nonzeros += static_cast<int>(x != 0.0) - static_cast<int>(was);
        }
        if (nonzeros < sparseBelow_)
            MakeSparse(i);
        return;
    }
    Entries& row = rows_[i];
    // Entries already present are updated in place, found by search when the pivot row is short
    // and by reading the pivot row scattered by column otherwise; new ones are merged in afterwards,
    // and entries that cancel to exactly 0 are dropped then (most of the fill-in cancels again).
    std::size_t hits = 0;
    std::size_t zeros = 0;
    // A pivot row of 3 entries is searched for in a row of 100, since 48 < 100, but a row of 40 is
    // scanned whole.
    if (pivotRow_.size() * 16 < row.size()) {
        auto at = row.begin();
        for (const Entry_& p : pivotRow_) {
            at = std::lower_bound(at, row.end(), p.col, [](const Entry_& x, int col) { return x.col < col; });
            if (at == row.end())
                break;
            if (at->col == p.col) {
                at->value += e * p.value;
                ++hits;
                zeros += at->value == 0.0;
            }
        }
    } else {
        for (Entry_& x : row) {
            const double p = pivotValue_[x.col];
            if (p != 0.0) {
                x.value += e * p;
                ++hits;
                zeros += x.value == 0.0;
            }
        }
    }
    // Every pivot column was already present and nothing cancelled, so the row's pattern and the
    // column lists still hold.
    if (hits == pivotRow_.size() && zeros == 0)
        return;
    // This is the size of the union of both patterns, before zeros are dropped. With m = 64 the
    // limit is 8, so 7 entries plus a pivot row of 4 with 2 hits gives 9 and the row becomes full.
    if (row.size() + pivotRow_.size() - hits > static_cast<std::size_t>(denseAbove_)) {
        MakeDense(i);
        double* dense = DenseRow(i);
        int& nonzeros = denseNonzeros_[static_cast<std::size_t>(denseSlot_[i])];
        for (const Entry_& p : pivotRow_) {
            double& x = dense[p.col];
            // MakeDense copied values that already include the hits. A zero here is either a
            // column the row lacked, which gets its term now, or one that cancelled, which must
            // not get it twice; the old list tells them apart and is therefore cleared only after
            // the loop.
            if (x == 0.0 && !WasHit(row, p.col)) {
                x = e * p.value;
                nonzeros += x != 0.0;
            }
        }
        row.clear();
        return;
    }
    merged_.clear();
    merged_.reserve(row.size() + pivotRow_.size() - hits);
    std::size_t a = 0;
    auto keep = [this](const Entry_& x) {
        if (x.value != 0.0)
            merged_.push_back(x);
    };
    for (const Entry_& p : pivotRow_) {
        while (a < row.size() && row[a].col < p.col)
            keep(row[a++]);
        if (a < row.size() && row[a].col == p.col) {
            keep(row[a++]); // added above
            continue;
        }
        // A new entry must also enter the column's list, or TimesColumn would miss this row.
        merged_.push_back({p.col, e * p.value});
        columnRows_[p.col].push_back(i);
    }
    while (a < row.size())
        keep(row[a++]);
    // The old storage stays in merged_ for reuse by the next merge.
    row.swap(merged_);
}

bool SparseBasisInverse::WasHit(const Entries& row, int col) const {
    auto at = Find(row, row.begin(), col);
    return at != row.end() && at->col == col;
}

// Copies the list into a full array but leaves rows_[i] filled; the caller still reads it and then
// clears it.
void SparseBasisInverse::MakeDense(int i) {
    int slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<int>(dense_.size());
        dense_.emplace_back();
        denseNonzeros_.push_back(0);
    }
    std::vector<double>& dense = dense_[static_cast<std::size_t>(slot)];
    // A reused slot still holds another row's values, so it is zeroed in full.
    dense.assign(static_cast<std::size_t>(m_) + 1, 0.0);
    int nonzeros = 0;
    for (const Entry_& x : rows_[i]) {
        dense[static_cast<std::size_t>(x.col)] = x.value;
        nonzeros += x.value != 0.0;
    }
    denseNonzeros_[static_cast<std::size_t>(slot)] = nonzeros;
    denseSlot_[i] = slot;
    denseRows_.push_back(i);
}

void SparseBasisInverse::MakeSparse(int i) {
    const int slot = denseSlot_[i];
    std::vector<double>& dense = dense_[static_cast<std::size_t>(slot)];
    Entries& row = rows_[i];
    row.clear();
    for (int k = 1; k <= m_; ++k) {
        if (dense[static_cast<std::size_t>(k)] != 0.0) {
            row.push_back({k, dense[static_cast<std::size_t>(k)]});
            // The row's earlier listings may have been pruned while it was full, so each column
            // lists it again, at the risk of a duplicate.
            columnRows_[k].push_back(i);
        }
    }
    denseSlot_[i] = -1;
    denseRows_.erase(std::find(denseRows_.begin(), denseRows_.end(), i));
    freeSlots_.push_back(slot);
}

std::size_t SparseBasisInverse::StoredEntries() const {
    // A full row counts as m + 1 numbers whatever its nonzeros; its list is empty, so it is not
    // counted twice.
    std::size_t entries = denseRows_.size() * (static_cast<std::size_t>(m_) + 1);
    for (const Entries& row : rows_)
        entries += row.size();
    return entries;
}

} // namespace kalvera
