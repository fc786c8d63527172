/*
 * Solves with the basis matrix through a small dense inverse instead of one over all rows. A row
 * with a single structural entry either has its own logical basic or fixes its variable, so only
 * the other rows, called general, need elimination. Their g by g kernel is K, and its inverse is
 * held with one row per slot. Start sets up the all-logical basis, Column, ColumnEntry,
 * Multipliers and Row read it, and Replace carries it through one pivot. The methods, const ones
 * included, share scratch vectors, so calls on one object must not overlap.
 */
#include "lp/KernelBasisFactor.h"

#include <algorithm>
#include <cmath>

namespace kalvera {

namespace {

// Kernel changes after which its inverse is formed afresh, so that the rounding of the product-form
// updates does not build up over thousands of pivots.
constexpr int kRefactorEvery = 64;

// A row without entries fails this test too and is then treated as a general row.
bool IsSingleVariableRow(const WorkingMatrix& a, int i) {
    return a.rowStart[i + 1] - a.rowStart[i] == 1;
}

} // namespace

// Reads only its argument, so the order g of the kernel can be known before Start. With m = 5 and
// two single-variable rows the result is 3, and the inverse takes 9 doubles.
int KernelBasisFactor::GeneralRows(const WorkingMatrix& matrix) {
    int g = 0;
    for (int i = 1; i <= matrix.m; ++i)
        g += IsSingleVariableRow(matrix, i) ? 0 : 1;
    return g;
}

// Keeps the address of the matrix, which must stay alive and unchanged while this object uses it.
// The reset also clears the failure flag and drops columns cached for an earlier matrix.
void KernelBasisFactor::Start(const WorkingMatrix& matrix) {
    a_ = &matrix;
    const int m = matrix.m;
    const int n = matrix.n;
    const std::size_t rows = static_cast<std::size_t>(m) + 1;
    const std::size_t columns = static_cast<std::size_t>(n + matrix.ge + m) + 1;
    rowVar_.assign(rows, 0);
    rowCoef_.assign(rows, 0.0);
    // -1 marks a single-variable row; a value from 0 up is the row's index among the general rows,
    // which generalRows_ maps back.
    general_.assign(rows, -1);
    generalRows_.clear();
    for (int i = 1; i <= m; ++i) {
        if (IsSingleVariableRow(matrix, i)) {
            rowVar_[i] = matrix.rowCol[matrix.rowStart[i]];
            rowCoef_[i] = matrix.rowValue[matrix.rowStart[i]];
        } else {
            general_[i] = static_cast<int>(generalRows_.size());
            generalRows_.push_back(i);
        }
    }
    g_ = static_cast<int>(generalRows_.size());
    // Each column is split into its single-variable rows and its general rows, column j running
    // from start[j] up to start[j + 1]. The size n + 2 leaves room for the closing entry at n + 1.
    singleStart_.assign(static_cast<std::size_t>(n) + 2, 0);
    generalStart_.assign(static_cast<std::size_t>(n) + 2, 0);
    singleRows_.clear();
    generalIndex_.clear();
    generalValue_.clear();
    for (int j = 1; j <= n; ++j) {
        singleStart_[j] = static_cast<int>(singleRows_.size());
        generalStart_[j] = static_cast<int>(generalIndex_.size());
        for (int t = matrix.colStart[j]; t < matrix.colStart[j + 1]; ++t) {
            const int i = matrix.colRow[t];
            if (general_[i] >= 0) {
                generalIndex_.push_back(general_[i]);
                generalValue_.push_back(matrix.colValue[t]);
            } else {
                singleRows_.push_back(i);
            }
        }
    }
    singleStart_[n + 1] = static_cast<int>(singleRows_.size());
    generalStart_[n + 1] = static_cast<int>(generalIndex_.size());
    // A blend column has an entry in nearly every general row: held as full rows of g, the products
    // with the general rows run without an index.
    const std::size_t g = generalRows_.size();
    generalDense_.clear();
    // At least half of the n * g cells must be filled: with n = 4 and g = 3, six entries are
    // enough. With g = 0 the test holds as well, but the table stays empty and GeneralDot takes
    // its indexed path over empty lists.
    if (2 * generalIndex_.size() >= static_cast<std::size_t>(n) * g) {
        generalDense_.assign((static_cast<std::size_t>(n) + 1) * g, 0.0);
        for (int j = 1; j <= n; ++j)
            for (int e = generalStart_[j]; e < generalStart_[j + 1]; ++e)
                generalDense_[static_cast<std::size_t>(j) * g + static_cast<std::size_t>(generalIndex_[e])] =
                    generalValue_[e];
    }

    // The slack or artificial of every row, each +1 at its row: the kernel is the identity.
    basic_.assign(rows, 0);
    // Basis positions count from 1, so 0 means not basic; slots count from 0, so there -1 means
    // not in the kernel.
    position_.assign(columns, 0);
    logical_.assign(rows, 0);
    fixRow_.assign(static_cast<std::size_t>(n) + 1, 0);
    fixedAt_.assign(static_cast<std::size_t>(n) + 1, -1);
    fixedVars_.clear();
    slot_.assign(columns, -1);
    slotColumn_.assign(static_cast<std::size_t>(g_), 0);
    for (int i = 1; i <= m; ++i) {
        // Structurals come first, then the ge surpluses, then one slack or artificial per row.
        // With n = 3 and ge = 2, row 1 starts with column 6.
        const int col = n + matrix.ge + i;
        basic_[i] = col;
        position_[col] = i;
        logical_[i] = col;
        if (general_[i] >= 0) {
            slot_[col] = general_[i];
            slotColumn_[general_[i]] = col;
        }
    }
    inverse_.assign(g * g, 0.0);
    for (std::size_t t = 0; t < g; ++t)
        inverse_[t * g + t] = 1.0;
    sinceRefactor_ = 0;
    failed_ = false;
    rhs_.assign(g, 0.0);
    cost_.assign(g, 0.0);
    piGeneral_.assign(g, 0.0);
    w_.assign(g, 0.0);
    entry_.assign(rows, 0.0);
    hits_.clear();
    entryRows_.clear();
    // The cache index is stored plus one, so that 0 can mean not cached.
    cacheOf_.assign(columns, 0);
    cacheUsed_ = 0;
}

// Takes the fixed variables out of a column and leaves the right side that K^-1 is to be applied
// to. rhs_ holds it by general row, hits_ the fixed variables the column moves, and entry_ the raw
// column by row. entry_ must be all zero on arrival, so whoever calls this has to end with
// ClearEntries.
void KernelBasisFactor::KernelRightSide(int col) const {
    int unitRow = 0;
    double unitValue = 0.0;
    const int* rows = nullptr;
    const double* values = nullptr;
    const int count = a_->Column(col, rows, values, unitRow, unitValue);
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    // Stays true while no general row has been written, which lets the products with K^-1 be
    // skipped. A right side that cancels to zeros still counts as not zero.
    rhsZero_ = true;
    hits_.clear();
    entryRows_.clear();
    for (int t = 0; t < count; ++t) {
        const int i = rows[t];
        entry_[i] = values[t];
        entryRows_.push_back(i);
        if (general_[i] >= 0) {
            rhs_[static_cast<std::size_t>(general_[i])] = values[t];
            rhsZero_ = false;
        } else if (LogicalOfRow(i) == 0) {
            // Row i fixes its variable alone: x_j = a_i / coefficient.
            hits_.push_back({rowVar_[i], values[t] / rowCoef_[i]});
        }
    }
    for (const Hit& hit : hits_) {
        // If the fixing row has coefficient 2 and the column has 6 there, the variable is 3; with
        // coefficient 4 in a general row, that row's right side drops by 12.
        for (int e = generalStart_[hit.var]; e < generalStart_[hit.var + 1]; ++e) {
            rhs_[static_cast<std::size_t>(generalIndex_[e])] -= generalValue_[e] * hit.value;
            rhsZero_ = false;
        }
    }
}

void KernelBasisFactor::ClearEntries() const {
    for (const int i : entryRows_)
        entry_[i] = 0.0;
    entryRows_.clear();
}

// size receives the sum of the absolute terms, a scale for judging how much of the result is
// rounding: terms 5 and -5 give a sum of 0 and a size of 10.
double KernelBasisFactor::SlotTimes(int slot, const double* rhs, double* size) const {
    const double* row = InverseRow(slot);
    double sum = 0.0;
    double terms = 0.0;
    for (int c = 0; c < g_; ++c) {
        const double term = row[c] * rhs[c];
        sum += term;
        terms += std::fabs(term);
    }
    if (size != nullptr)
        *size = terms;
    return sum;
}

double KernelBasisFactor::SlotValue(int slot) const {
    return rhsZero_ ? 0.0 : SlotTimes(slot, rhs_.data(), nullptr);
}

// Solves B alpha = a_col, with alpha indexed by basis position. The fixed variables come first,
// then the kernel slots on what remains, and last the logicals of single-variable rows, which need
// the value of their variable.
void KernelBasisFactor::Column(int col, double* alpha) {
    const int m = a_->m;
    std::fill(alpha, alpha + m + 1, 0.0);
    KernelRightSide(col);
    for (const Hit& hit : hits_)
        alpha[position_[hit.var]] = hit.value;
    // Cleared even when the product is skipped, because the last loop reads w_ to find the kernel
    // variables that moved.
    std::fill(w_.begin(), w_.end(), 0.0);
    if (!rhsZero_) {
        for (int t = 0; t < g_; ++t) {
            w_[static_cast<std::size_t>(t)] = SlotValue(t);
            alpha[position_[slotColumn_[t]]] = w_[static_cast<std::size_t>(t)];
        }
    }
    // The logicals of single-variable rows: (a_i - coefficient * x_j) / sign, rows the column touches
    // first, then the other rows of every variable that moves.
    for (const int i : entryRows_) {
        const int logical = LogicalOfRow(i);
        if (general_[i] >= 0 || logical == 0)
            continue;
        const int j = rowVar_[i];
        const double xj = position_[j] != 0 ? alpha[position_[j]] : 0.0;
        alpha[position_[logical]] = (entry_[i] - rowCoef_[i] * xj) * a_->LogicalSign(logical);
    }
    // Rows where the column has an entry are finished by the loop above, so only rows with entry_
    // at 0 are written here. ClearEntries must therefore wait until the end.
    auto otherRows = [&](int j, double xj) {
        for (int e = singleStart_[j]; e < singleStart_[j + 1]; ++e) {
            const int i = singleRows_[e];
            const int logical = LogicalOfRow(i);
            if (logical != 0 && entry_[i] == 0.0)
                alpha[position_[logical]] = (0.0 - rowCoef_[i] * xj) * a_->LogicalSign(logical);
        }
    };
    for (const Hit& hit : hits_)
        otherRows(hit.var, hit.value);
    for (int t = 0; t < g_; ++t) {
        const int j = slotColumn_[t];
        if (a_->IsStructural(j) && w_[static_cast<std::size_t>(t)] != 0.0)
            otherRows(j, w_[static_cast<std::size_t>(t)]);
    }
    ClearEntries();
}

// The record holds copies, since the scratch vectors are overwritten by the next column. The
// returned reference is good only until a call for another column, which may move or empty the
// records.
KernelBasisFactor::CachedColumn& KernelBasisFactor::Cached(int col) const {
    if (cacheOf_[col] != 0)
        return cache_[static_cast<std::size_t>(cacheOf_[col] - 1)];
    // A full cache is emptied at once; the records themselves remain and their storage is used
    // again.
    if (cacheUsed_ == kCachedColumns)
        ForgetColumns();
    if (cache_.size() <= static_cast<std::size_t>(cacheUsed_))
        cache_.emplace_back();
    CachedColumn& c = cache_[static_cast<std::size_t>(cacheUsed_++)];
    cacheOf_[col] = cacheUsed_;
    KernelRightSide(col);
    c.col = col;
    c.rhsZero = rhsZero_;
    c.rhs = rhs_;
    c.hits = hits_;
    c.entries.clear();
    for (const int i : entryRows_)
        c.entries.push_back({i, entry_[i]});
    ClearEntries();
    c.z.assign(rhs_.size(), 0.0);
    c.size.assign(rhs_.size(), 0.0);
    // A slot's product with K^-1 is taken when it is first asked for, so a column queried at few
    // positions costs few products.
    c.done.assign(rhs_.size(), 0);
    return c;
}

// A record depends on the fixing rows and on K^-1, so Replace has to drop them all at every pivot.
// Going through the records in use avoids a sweep over all columns.
void KernelBasisFactor::ForgetColumns() const {
    for (int t = 0; t < cacheUsed_; ++t)
        cacheOf_[cache_[static_cast<std::size_t>(t)].col] = 0;
    cacheUsed_ = 0;
}

// Gives the value Column would put at alpha[i], computing only the slot behind that position.
double KernelBasisFactor::ColumnEntry(int i, int col, double* magnitude) const {
    // The lexicographic ratio test asks for a few entries of the same columns over and over.
    CachedColumn& c = Cached(col);
    auto slotValue = [&](int slot, double& size) {
        const std::size_t t = static_cast<std::size_t>(slot);
        if (!c.done[t] && !c.rhsZero)
            c.z[t] = SlotTimes(slot, c.rhs.data(), &c.size[t]);
        c.done[t] = 1;
        size = c.size[t];
        return c.z[t];
    };
    // j must be basic: a nonbasic variable has neither a fixing row nor a slot, and its slot of -1
    // would index outside the record. A fixed variable without a hit is not moved and gives 0.
    auto structuralValue = [&](int j, double& size) {
        if (fixRow_[j] == 0)
            return slotValue(slot_[j], size);
        double value = 0.0;
        for (const Hit& hit : c.hits)
            if (hit.var == j)
                value = hit.value;
        size = std::fabs(value);
        return value;
    };
    const int v = basic_[i];
    double value = 0.0;
    double size = 0.0;
    if (a_->IsStructural(v)) {
        value = structuralValue(v, size);
    } else {
        const int row = a_->LogicalRow(v);
        if (general_[row] >= 0) {
            value = slotValue(slot_[v], size);
        } else {
            const int j = rowVar_[row];
            double xj = 0.0;
            double sizeJ = 0.0;
            if (position_[j] != 0)
                xj = structuralValue(j, sizeJ);
            double entry = 0.0;
            // These entries carry the row number in the field named col.
            for (const Entry& e : c.entries)
                if (e.col == row)
                    entry = e.value;
            value = (entry - rowCoef_[row] * xj) * a_->LogicalSign(v);
            // Entry 5, coefficient 2 and x_j = 2.5 of size 2.5 give a value of 0 with size 10,
            // which shows that the 0 came from cancellation.
            size = std::fabs(entry) + std::fabs(rowCoef_[row]) * sizeJ;
        }
    }
    if (magnitude != nullptr)
        *magnitude = size;
    return value;
}

// Solves pi B = basicCost in order of dependence: rows whose logical is basic, then the general
// rows through K^-1, then the fixing rows. basicCost is indexed by basis position and pi by row.
void KernelBasisFactor::Multipliers(const double* basicCost, double* pi) {
    const int m = a_->m;
    std::fill(pi, pi + m + 1, 0.0);
    // A basic logical's column is its sign at its row.
    for (int i = 1; i <= m; ++i) {
        // A general row with a basic logical gets a value here too, which the kernel's result
        // replaces further down.
        const int logical = LogicalOfRow(i);
        if (logical != 0)
            pi[i] = basicCost[position_[logical]] * a_->LogicalSign(logical);
    }
    // The kernel columns on the general rows: a kernel variable's single-variable rows all have their
    // logical basic, so their multipliers are known and move to the right side.
    bool anyCost = false;
    for (int t = 0; t < g_; ++t) {
        const int col = slotColumn_[t];
        double c = basicCost[position_[col]];
        if (a_->IsStructural(col)) {
            for (int e = singleStart_[col]; e < singleStart_[col + 1]; ++e)
                c -= rowCoef_[singleRows_[e]] * pi[singleRows_[e]];
        }
        cost_[static_cast<std::size_t>(t)] = c;
        anyCost = anyCost || c != 0.0;
    }
    std::fill(piGeneral_.begin(), piGeneral_.end(), 0.0);
    if (anyCost) {
        for (int t = 0; t < g_; ++t) {
            const double c = cost_[static_cast<std::size_t>(t)];
            if (c == 0.0)
                continue;
            const double* row = InverseRow(t);
            for (int k = 0; k < g_; ++k)
                piGeneral_[static_cast<std::size_t>(k)] += row[k] * c;
        }
    }
    for (int k = 0; k < g_; ++k)
        pi[generalRows_[static_cast<std::size_t>(k)]] = piGeneral_[static_cast<std::size_t>(k)];
    // A fixed variable's own row takes what is left of its cost.
    for (const int j : fixedVars_) {
        // The column of j must price out to its cost, and the multiplier of its fixing row is the
        // one unknown left. Cost 10, a general part of 4, no other rows and coefficient 2 give 3.
        double c = basicCost[position_[j]] - GeneralDot(j, piGeneral_.data());
        for (int e = singleStart_[j]; e < singleStart_[j + 1]; ++e) {
            const int i = singleRows_[e];
            if (i != fixRow_[j])
                c -= rowCoef_[i] * pi[i];
        }
        pi[fixRow_[j]] = c / rowCoef_[fixRow_[j]];
    }
}

// general is a vector over the general rows counted from 0, either multipliers or a row of K^-1.
double KernelBasisFactor::GeneralDot(int j, const double* general) const {
    // Four partial sums: one chain of dependent additions would wait on each, and this loop runs over
    // every fixed variable at every pivot.
    if (!generalDense_.empty()) {
        const double* a = generalDense_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(g_);
        int c = 0;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (; c + 4 <= g_; c += 4) {
            s0 += a[c] * general[c];
            s1 += a[c + 1] * general[c + 1];
            s2 += a[c + 2] * general[c + 2];
            s3 += a[c + 3] * general[c + 3];
        }
        // With g_ = 10, two blocks of four are done and entries 8 and 9 are added to s0.
        for (; c < g_; ++c)
            s0 += a[c] * general[c];
        return (s0 + s1) + (s2 + s3);
    }
    const int end = generalStart_[j + 1];
    int e = generalStart_[j];
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (; e + 4 <= end; e += 4) {
        s0 += generalValue_[e] * general[generalIndex_[e]];
        s1 += generalValue_[e + 1] * general[generalIndex_[e + 1]];
        s2 += generalValue_[e + 2] * general[generalIndex_[e + 2]];
        s3 += generalValue_[e + 3] * general[generalIndex_[e + 3]];
    }
    for (; e < end; ++e)
        s0 += generalValue_[e] * general[generalIndex_[e]];
    return (s0 + s1) + (s2 + s3);
}

// Gives row r of B^-1 as pairs of row number and value, no row twice. The list is the member row_,
// so the next call overwrites it.
const std::vector<BasisFactor::Entry>& KernelBasisFactor::Row(int r) {
    row_.clear();
    const int v = basic_[r];
    if (a_->IsStructural(v)) {
        if (fixRow_[v] != 0)
            row_.push_back({fixRow_[v], 1.0 / rowCoef_[fixRow_[v]]}); // x_v = a_f / coefficient
        else
            AddKernelRow(slot_[v], 1.0);
        return row_;
    }
    const int i = a_->LogicalRow(v);
    const double sign = a_->LogicalSign(v);
    if (general_[i] >= 0) {
        // No sign is applied, because K already holds the logical's column with its sign.
        AddKernelRow(slot_[v], 1.0);
        return row_;
    }
    // The logical of a single-variable row is (a_i - coefficient * x_j) * sign.
    row_.push_back({i, sign});
    const int j = rowVar_[i];
    if (position_[j] == 0)
        return row_;
    // With coefficient 3 here, sign +1 and a fixing row of coefficient 2, the fixing row gets -3 /
    // 2 = -1.5.
    const double scale = -sign * rowCoef_[i];
    if (fixRow_[j] != 0)
        row_.push_back({fixRow_[j], scale / rowCoef_[fixRow_[j]]});
    else
        AddKernelRow(slot_[j], scale);
    return row_;
}

void KernelBasisFactor::AddKernelRow(int slot, double scale) {
    // The kernel value of a slot is its row of K^-1 times the general rows, less what every fixed
    // variable takes from them; a fixed variable is its fixing row over its coefficient.
    const double* inverse = InverseRow(slot);
    for (int c = 0; c < g_; ++c) {
        const double value = scale * inverse[c];
        // piGeneral_ is only scratch here, holding the scaled row for GeneralDot below;
        // Multipliers refills it before use.
        piGeneral_[static_cast<std::size_t>(c)] = value;
        if (value != 0.0)
            row_.push_back({generalRows_[static_cast<std::size_t>(c)], value});
    }
    for (const int j : fixedVars_) {
        const double value = -GeneralDot(j, piGeneral_.data()) / rowCoef_[fixRow_[j]];
        if (value != 0.0)
            row_.push_back({fixRow_[j], value});
    }
}

// Works out from position_ and logical_ whether j is now fixed, so both must already describe the
// new basis. It keeps fixRow_ and fixedVars_ in step, and returns true when j belongs in the
// kernel, that is, basic with no row fixing it.
bool KernelBasisFactor::Classify(int j) {
    const bool wasFixed = fixRow_[j] != 0;
    fixRow_[j] = 0;
    int fixing = 0;
    int count = 0;
    for (int e = singleStart_[j]; e < singleStart_[j + 1]; ++e) {
        if (LogicalOfRow(singleRows_[e]) == 0) {
            fixing = singleRows_[e];
            ++count;
        }
    }
    // A row with neither its variable nor a logical basic, or two rows fixing one variable: the basis
    // is singular.
    failed_ = failed_ || (position_[j] == 0 ? count > 0 : count > 1);
    if (position_[j] != 0 && count == 1)
        fixRow_[j] = fixing;
    // When one fixing row merely gives way to another, the list stays as it is and the kernel
    // keeps its columns.
    const bool fixed = fixRow_[j] != 0;
    if (fixed && !wasFixed) {
        fixedAt_[j] = static_cast<int>(fixedVars_.size());
        fixedVars_.push_back(j);
    } else if (!fixed && wasFixed) {
        // The last variable takes the freed place, so nothing is shifted and the list has no fixed
        // order.
        const int last = fixedVars_.back();
        fixedVars_[static_cast<std::size_t>(fixedAt_[j])] = last;
        fixedAt_[last] = fixedAt_[j];
        fixedVars_.pop_back();
    }
    return position_[j] != 0 && count == 0;
}

// Both columns are entered in the tables before any variable is classified, since the state
// halfway can look singular when the new basis is not. If x_j enters while the logical of its only
// single-variable row leaves, that row now fixes x_j and K does not change.
void KernelBasisFactor::Replace(int r, int col, const double*) {
    ForgetColumns();
    // One pivot moves at most two variables between the kernel and the rest.
    int affected[2] = {0, 0};
    int ins[4] = {0, 0, 0, 0};
    int outs[4] = {0, 0, 0, 0};
    int nIn = 0;
    int nOut = 0;
    const int leaving = basic_[r];
    if (a_->IsStructural(leaving)) {
        affected[0] = leaving;
    } else {
        const int i = a_->LogicalRow(leaving);
        logical_[i] = 0;
        // The logical of a general row is itself a kernel column; that of a single-variable row
        // only changes how its variable is held.
        if (general_[i] >= 0)
            outs[nOut++] = leaving;
        else
            affected[0] = rowVar_[i];
    }
    position_[leaving] = 0;
    basic_[r] = col;
    position_[col] = r;
    if (a_->IsStructural(col)) {
        affected[1] = col;
    } else {
        const int i = a_->LogicalRow(col);
        logical_[i] = col;
        if (general_[i] >= 0)
            ins[nIn++] = col;
        else
            affected[1] = rowVar_[i];
    }
    for (int t = 0; t < 2; ++t) {
        const int j = affected[t];
        // Both columns may concern the same variable. Handling it twice would list it twice,
        // because slot_ is not updated until later.
        if (j == 0 || (t == 1 && j == affected[0]))
            continue;
        const bool was = slot_[j] >= 0;
        const bool now = Classify(j);
        if (was && !now)
            outs[nOut++] = j;
        else if (!was && now)
            ins[nIn++] = j;
    }
    // The flag stays set until the next Start, as slots and inverse no longer match the basis.
    if (failed_)
        return;
    if (nIn == 1 && nOut == 1) {
        ReplaceSlot(slot_[outs[0]], ins[0]);
    } else if (nIn != 0 || nOut != 0) {
        // More than one kernel column changed at once: collect the kernel again.
        std::fill(slot_.begin(), slot_.end(), -1);
        slotColumn_.clear();
        for (int p = 1; p <= a_->m; ++p) {
            const int c = basic_[p];
            const bool kernel = a_->IsStructural(c) ? fixRow_[c] == 0 : general_[a_->LogicalRow(c)] >= 0;
            if (kernel) {
                slot_[c] = static_cast<int>(slotColumn_.size());
                slotColumn_.push_back(c);
            }
        }
        // The count is tested first because Refactor reads exactly g_ slots.
        failed_ = static_cast<int>(slotColumn_.size()) != g_ || !Refactor();
    }
}

void KernelBasisFactor::ReplaceSlot(int slot, int col) {
    // w = K^-1 times the new column on the general rows; the explicit inverse is updated on w[slot].
    for (int t = 0; t < g_; ++t) {
        const double* row = InverseRow(t);
        w_[static_cast<std::size_t>(t)] = a_->IsStructural(col)
                                              ? GeneralDot(col, row)
                                              : row[general_[a_->LogicalRow(col)]] * a_->LogicalSign(col);
    }
    // All of w_ is complete before a row of the inverse changes, and a pivot of 0 or one that is
    // not finite is refused while the inverse is still whole.
    const double pivot = w_[static_cast<std::size_t>(slot)];
    if (pivot == 0.0 || !std::isfinite(pivot)) {
        failed_ = true;
        return;
    }
    double* pivotRow = InverseRow(slot);
    for (int c = 0; c < g_; ++c)
        pivotRow[c] /= pivot;
    // With w = (2, 4) and slot 0, row 0 has been halved and row 1 now loses 4 times the new row 0.
    for (int t = 0; t < g_; ++t) {
        const double f = w_[static_cast<std::size_t>(t)];
        if (t == slot || f == 0.0)
            continue;
        double* row = InverseRow(t);
        for (int c = 0; c < g_; ++c)
            row[c] -= f * pivotRow[c];
    }
    // The slot must name its new column before Refactor runs, which rebuilds K from slotColumn_.
    slot_[slotColumn_[slot]] = -1;
    slot_[col] = slot;
    slotColumn_[slot] = col;
    // Should the fresh inverse fail, the updated one still holds.
    if (++sinceRefactor_ >= kRefactorEvery)
        Refactor();
}

// Works on local matrices, so a false result leaves inverse_ as it was.
bool KernelBasisFactor::Refactor() {
    // Gauss-Jordan with partial pivoting on K (general rows by slots) beside the identity.
    const std::size_t g = static_cast<std::size_t>(g_);
    std::vector<double> k(g * g, 0.0);
    std::vector<double> x(g * g, 0.0);
    for (std::size_t t = 0; t < g; ++t) {
        const int col = slotColumn_[t];
        if (a_->IsStructural(col)) {
            for (int e = generalStart_[col]; e < generalStart_[col + 1]; ++e)
                k[static_cast<std::size_t>(generalIndex_[e]) * g + t] = generalValue_[e];
        } else {
            k[static_cast<std::size_t>(general_[a_->LogicalRow(col)]) * g + t] = a_->LogicalSign(col);
        }
        x[t * g + t] = 1.0;
    }
    for (std::size_t c = 0; c < g; ++c) {
        std::size_t p = c;
        for (std::size_t i = c + 1; i < g; ++i)
            if (std::fabs(k[i * g + c]) > std::fabs(k[p * g + c]))
                p = i;
        const double pivot = k[p * g + c];
        if (pivot == 0.0 || !std::isfinite(pivot))
            return false;
        if (p != c) {
            // Both halves are exchanged alike, so the identity side ends as K^-1 with no
            // permutation to undo.
            std::swap_ranges(k.begin() + static_cast<std::ptrdiff_t>(p * g),
                             k.begin() + static_cast<std::ptrdiff_t>(p * g + g),
                             k.begin() + static_cast<std::ptrdiff_t>(c * g));
            std::swap_ranges(x.begin() + static_cast<std::ptrdiff_t>(p * g),
                             x.begin() + static_cast<std::ptrdiff_t>(p * g + g),
                             x.begin() + static_cast<std::ptrdiff_t>(c * g));
        }
        for (std::size_t j = 0; j < g; ++j) {
            k[c * g + j] /= pivot;
            x[c * g + j] /= pivot;
        }
        for (std::size_t i = 0; i < g; ++i) {
            // Copied first, because the inner loop overwrites this very cell when j reaches c.
            const double f = k[i * g + c];
            if (i == c || f == 0.0)
                continue;
            for (std::size_t j = 0; j < g; ++j) {
                k[i * g + j] -= f * k[c * g + j];
                x[i * g + j] -= f * x[c * g + j];
            }
        }
    }
    // x = K^-1: its rows are K's columns (slots), its columns the general rows.
    inverse_ = std::move(x);
    // Reset only on success: after a failed periodic attempt the count stays at the limit or
    // above, and the next slot replacement tries again.
    sinceRefactor_ = 0;
    return true;
}

// Counts stored doubles only; index lists, scratch vectors and cached columns are left out.
std::size_t KernelBasisFactor::StoredEntries() const {
    return inverse_.size() + generalValue_.size() + generalDense_.size() + rowCoef_.size();
}

} // namespace kalvera
