#include "combine/CombinationAnalysis.h"

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "optimize/SelectionRestore.h"

#include <algorithm>
#include <barrier>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace kalvera {

namespace {

using Values = std::array<double, kElementCount>;

constexpr double kMissingValue = -1.0;

// printf-style append; the report is one growing text.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Append(std::string& text, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof line) {
        text.append(line, static_cast<size_t>(n));
        return;
    }
    // A long blast name: format again into a buffer of the right size.
    std::string wide(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(wide.data(), wide.size(), format, args);
    va_end(args);
    wide.resize(static_cast<size_t>(n));
    text += wide;
}

// "%*.2lf" without printf's parsing of its format, which costs most of a long report: to_chars rounds the
// exact binary value as printf does, so the digits are the same; what it cannot write goes to printf.
void AppendFixed(std::string& text, double value, int width = 10) {
    char digits[32];
    if (std::isfinite(value)) {
        const auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
        if (error == std::errc()) {
            const size_t size = static_cast<size_t>(end - digits);
            if (size < static_cast<size_t>(width))
                text.append(static_cast<size_t>(width) - size, ' ');
            text.append(digits, size);
            return;
        }
    }
    Append(text, "%*.2lf", width, value);
}

// "%11.11s " of each element label, formed once.
const std::array<std::string, kElementCount>& LabelCells() {
    static const std::array<std::string, kElementCount> cells = [] {
        std::array<std::string, kElementCount> made;
        for (int e = 0; e < kElementCount; ++e) {
            char cell[32];
            std::snprintf(cell, sizeof cell, "%11.11s ", std::string(ElementLabel(e)).c_str());
            made[static_cast<size_t>(e)] = cell;
        }
        return made;
    }();
    return cells;
}

// The five lines "%11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf\r\n" of elements 0 to 19.
void AppendComposition(std::string& text, const Values& v) {
    const auto& cells = LabelCells();
    for (int row = 0; row < 5; ++row) {
        for (int k = 0; k < 4; ++k) {
            const size_t e = static_cast<size_t>(row * 4 + k);
            if (k > 0)
                text += ' ';
            text += cells[e];
            AppendFixed(text, v[e]);
        }
        text += "\r\n";
    }
}

// One equation coefficient of a blast for the target element e with target value t.
double TargetCoefficient(int e, double t, const Composition& v) {
    const double si = v[SiO2], al = v[Al2O3], fe = v[Fe2O3], ca = v[CaO];
    switch (e) {
    case MS:
        return si - t * (al + fe);
    case MA:
        return al - t * fe;
    case LSF: {
        const ChemistryCoefficients& c = CurrentCoefficients();
        return static_cast<double>(c.lsfCaO) * ca -
               t * (static_cast<double>(c.lsfSiO2) * si + static_cast<double>(c.lsfAl2O3) * al +
                    static_cast<double>(c.lsfFe2O3) * fe);
    }
    default:
        return static_cast<double>(v[static_cast<size_t>(e)]) - t;
    }
}

// Sums of value x quantity over every selected blast, with the missing-value rule, formed once per run.
struct Inventory {
    Values sums{};
    double quantity = 0.0;
};

Inventory InventorySums(const std::vector<CombinationBlast>& blasts) {
    Inventory inventory;
    for (const CombinationBlast& b : blasts) {
        for (int e = 0; e < kElementCount; ++e) {
            double& sum = inventory.sums[static_cast<size_t>(e)];
            const float value = b.values[static_cast<size_t>(e)];
            if (IsMissing(value) || sum == kMissingValue)
                sum = kMissingValue;
            else
                sum += static_cast<double>(value) * b.quantity;
        }
        inventory.quantity += b.quantity;
    }
    return inventory;
}

// What remains of the inventory after the pair's tonnes are taken, as a composition.
Values InventoryAfter(const Inventory& inventory, const CombinationBlast* const pair[2], const double x[2]) {
    Values I = inventory.sums;
    double R = inventory.quantity;
    for (int k = 0; k < 2; ++k) {
        for (int e = 0; e < kElementCount; ++e) {
            double& sum = I[static_cast<size_t>(e)];
            const float value = pair[k]->values[static_cast<size_t>(e)];
            if (IsMissing(value) || sum == kMissingValue)
                sum = kMissingValue;
            else
                sum -= static_cast<double>(value) * x[k];
        }
        R -= x[k];
    }
    for (int e = 0; e < kElementCount; ++e) {
        if (!IsAveragedElement(e))
            continue;
        double& value = I[static_cast<size_t>(e)];
        // Nothing left of the inventory has no grade: it counts as not measured.
        if (R <= 0.0)
            value = kMissingValue;
        else if (value != kMissingValue)
            value /= R;
    }
    ComputeDerivedElements(I, 0.0);
    return I;
}

void AppendHeader(std::string& text, const std::vector<CombinationBlast>& blasts, const CombinationSetup& s,
                  int period, const std::vector<std::string>& leftOut) {
    const int n = static_cast<int>(blasts.size());
    text += "Blast Combination Analysis Results\r\n";
    Append(text, "Analyzing combinations of %d blasts from a series of %d blasts\r\n", 2, n);
    for (const std::string& name : leftOut)
        Append(text, "Blast %s is left out: the working copy holds no standard deviations for it\r\n",
               name.c_str());
    const std::int32_t pairs = Binomial(2, n);
    if (pairs > 0)
        Append(text, "Number of combinations to analyse: %ld\r\n", static_cast<long>(pairs));
    Append(text, "Target combined tonnage: %.2lf\r\n", s.tonnage);
    if (s.targetElement)
        Append(text, "Target %s: %.2lf\r\n", s.targetLabel.c_str(), s.targetValue);
    if (s.quantityOn)
        Append(text,
               "Restriction applied to individual blast quantity, must be greater than %.3lf of combination "
               "total quantity\r\n",
               s.quantityPercent);
    if (s.costOn)
        Append(text,
               "Restriction applied to individual blast cost, must be greater than %.3lf of combination "
               "total cost\r\n",
               s.costPercent);
    if (s.combinedOn)
        Append(text, "Restriction applied to combined blast grade: %.3lf <= %s < %.3lf\r\n",
               static_cast<double>(s.combinedMin), s.combinedLabel.c_str(),
               static_cast<double>(s.combinedMax));
    if (s.inventoryOn)
        Append(text, "Restriction applied to blast inventory grade: %.3lf <= %s < %.3lf\r\n",
               static_cast<double>(s.inventoryMin), s.inventoryLabel.c_str(),
               static_cast<double>(s.inventoryMax));
    if (s.ranking == 0)
        Append(text, "Successful combinations are ranked by combined %s grade closest to %.3lf\r\n",
               s.combinedClosestLabel.c_str(), static_cast<double>(s.combinedClosestValue));
    else if (s.ranking == 1)
        Append(text, "Successful combinations are ranked by blast inventory %s grade closest to %.3lf\r\n",
               s.inventoryClosestLabel.c_str(), static_cast<double>(s.inventoryClosestValue));
    else if (s.ranking == 2)
        Append(text,
               "Successful combinations are ranked by smallest combined %s grade standard deviation\r\n",
               s.stdLabel.c_str());
    Append(text, "\r\n\r\nResults for Period #%d\r\n", period);
}

bool InBounds(double value, float lower, float upper) {
    return value != kMissingValue && static_cast<double>(lower) <= value &&
           value < static_cast<double>(upper);
}

// What every pair of one run is solved and tested with, formed once per run.
struct PairRules {
    PairRules(const std::vector<CombinationBlast>& b, const CombinationSetup& s)
        : blasts(b), setup(s), m(s.targetElement ? 2 : 1), needInventory(s.inventoryOn || s.ranking == 1),
          inventory(needInventory ? InventorySums(b) : Inventory{}), coefficient(b.size(), 0.0) {
        // The coefficients of each blast in the target row do not depend on the pair.
        if (s.targetElement)
            for (size_t k = 0; k < b.size(); ++k)
                coefficient[k] = TargetCoefficient(*s.targetElement, s.targetValue, b[k].values);
    }
    const std::vector<CombinationBlast>& blasts;
    const CombinationSetup& setup;
    int m; // equations: the target row when there is a target, then the tonnage row
    bool needInventory;
    Inventory inventory;
    std::vector<double> coefficient;
};

// The blend's elements that are tonnage-weighted averages of the pair (chlorine is not blended here).
bool IsBlendAverage(int e) {
    return IsAveragedElement(e) && e != Cl;
}

// The tonnage-weighted average of element e over the m blasts of the pair; missing when one lacks it.
double BlendValue(const CombinationBlast* const pair[2], const double x[2], int m, double Tt, int e) {
    double sum = 0.0;
    for (int k = 0; k < m; ++k) {
        const float value = pair[k]->values[static_cast<size_t>(e)];
        if (IsMissing(value))
            return kMissingValue;
        sum += static_cast<double>(value) * x[k];
    }
    return sum / Tt;
}

// The blend of the pair with its derived elements.
void FormComposition(Values& composition, const CombinationBlast* const pair[2], const double x[2], int m,
                     double Tt) {
    for (int e = 0; e < kElementCount; ++e)
        if (IsBlendAverage(e))
            composition[static_cast<size_t>(e)] = BlendValue(pair, x, m, Tt, e);
    ComputeDerivedElements(composition, 0.0);
}

// A pair that passed every test.
struct SolvedPair {
    double x[2] = {0.0, 0.0}; // tonnes of the first and the second blast
    double total = 0.0;
    double sigma = 0.0;
    Values composition{};
    double rankingValue = 0.0;
};

// Solves the pair i-j for the tonnage with its blend on the target, and applies the feasibility test and
// the restrictions in their order; empty when the pair is dropped.
std::optional<SolvedPair> SolvePair(const PairRules& rules, size_t i, size_t j) {
    const CombinationSetup& s = rules.setup;
    const int m = rules.m;
    const CombinationBlast* const pair[2] = {&rules.blasts[i], &rules.blasts[j]};
    // The target row, then the tonnage row.
    std::array<std::array<double, 2>, 2> A{};
    std::array<double, 2> rhs{};
    int row = 0;
    if (s.targetElement) {
        A[0][0] = rules.coefficient[i];
        A[0][1] = rules.coefficient[j];
        rhs[0] = 0.0;
        row = 1;
    }
    A[static_cast<size_t>(row)][0] = 1.0;
    if (m > 1)
        A[static_cast<size_t>(row)][1] = 1.0;
    rhs[static_cast<size_t>(row)] = s.tonnage;
    if (!SolveLinearSystem(A, rhs, m))
        return std::nullopt;

    SolvedPair solved;
    solved.x[0] = rhs[0];
    solved.x[1] = m > 1 ? rhs[1] : 0.0;
    for (int k = 0; k < m; ++k) {
        // Within a gram of the bounds counts as on them, and is taken as the bound itself.
        double& x = solved.x[k];
        const double quantity = pair[k]->quantity;
        if (x < -kTonnageTolerance || x > quantity + kTonnageTolerance)
            return std::nullopt;
        if (x < 0.0)
            x = 0.0;
        else if (x > quantity)
            x = quantity;
        solved.total += x;
    }
    const double* const x = solved.x;
    const double Tt = solved.total;

    // The tests come first and read only what they need: most pairs are dropped, and the blend with its
    // derived elements is formed for those that pass.
    if (s.quantityOn)
        for (int k = 0; k < 2; ++k)
            if (!(100.0 * x[k] / Tt >= s.quantityPercent))
                return std::nullopt;
    if (s.costOn) {
        const double cost = BlendValue(pair, x, m, Tt, CostFactor);
        if (cost != 0.0)
            for (int k = 0; k < 2; ++k) {
                const double share =
                    100.0 * static_cast<double>(pair[k]->values[CostFactor]) * x[k] / (cost * Tt);
                if (!(share >= s.costPercent))
                    return std::nullopt;
            }
    }
    Values& composition = solved.composition;
    bool formed = false;
    if (s.combinedOn) {
        if (!s.combinedElement)
            return std::nullopt;
        const int e = *s.combinedElement;
        double value = 0.0;
        if (IsBlendAverage(e)) {
            value = BlendValue(pair, x, m, Tt, e);
        } else {
            FormComposition(composition, pair, x, m, Tt);
            formed = true;
            value = composition[static_cast<size_t>(e)];
        }
        if (!InBounds(value, s.combinedMin, s.combinedMax))
            return std::nullopt;
    }
    Values I{};
    if (rules.needInventory)
        I = InventoryAfter(rules.inventory, pair, x);
    if (s.inventoryOn && !(s.inventoryElement && InBounds(I[static_cast<size_t>(*s.inventoryElement)],
                                                          s.inventoryMin, s.inventoryMax)))
        return std::nullopt;

    if (!formed)
        FormComposition(composition, pair, x, m, Tt);
    if (s.stdElement) {
        double sum = 0.0;
        for (int k = 0; k < m; ++k) {
            const double d =
                static_cast<double>(pair[k]->std[static_cast<size_t>(*s.stdElement)]) * x[k] / Tt;
            sum += d * d;
        }
        solved.sigma = std::sqrt(sum);
    }

    if (s.ranking == 0 && s.combinedClosestElement)
        solved.rankingValue = std::fabs(composition[static_cast<size_t>(*s.combinedClosestElement)] -
                                        static_cast<double>(s.combinedClosestValue));
    else if (s.ranking == 1 && s.inventoryClosestElement)
        solved.rankingValue = std::fabs(I[static_cast<size_t>(*s.inventoryClosestElement)] -
                                        static_cast<double>(s.inventoryClosestValue));
    else if (s.ranking == 2)
        solved.rankingValue = std::fabs(solved.sigma);
    return solved;
}

// The lines of one successful pair up to its composition.
void AppendPair(std::string& text, long number, const std::array<const CombinationBlast*, 2>& pair,
                const SolvedPair& solved, const CombinationSetup& s) {
    text += "\r\n\r\nSuccessful combination #";
    text += std::to_string(number);
    text += "\r\n";
    for (size_t k = 0; k < 2; ++k) {
        // "     %10.2lf tonnes of Blast %s (%.2lf%% of blast, %.2lf%% of combination)\r\n"; a blast of
        // 0 t gave 0 % of itself, not a division by zero.
        const double x = solved.x[k];
        const double ofBlast = pair[k]->quantity != 0.0 ? 100.0 * x / pair[k]->quantity : 0.0;
        text += "     ";
        AppendFixed(text, x);
        text += " tonnes of Blast ";
        text += pair[k]->name;
        text += " (";
        AppendFixed(text, ofBlast, 0);
        text += "% of blast, ";
        AppendFixed(text, 100.0 * x / s.tonnage, 0);
        text += "% of combination)\r\n";
    }
    text += "     ";
    AppendFixed(text, solved.total);
    text += " total tonnes\r\n";
}

// A stretch of the pair loop's pairs (rows may be cut): what it found, then its place in the report
// and its text.
struct FoundPair {
    int i = 0, j = 0;
    SolvedPair solved;
};
struct PairBlock {
    int i = 0, j = 1;       // its first pair
    std::int64_t pairs = 0; // pairs from there on, in the loop's order
    std::vector<FoundPair> found;
    long offset = 0;         // successful pairs before the block
    double bestBefore = 0.0; // the best ranking value before the block
    std::string text;
};

// At most this many pairs to a block.
constexpr std::int64_t kBlockPairs = 256;
// About this many successful pairs to a window of blocks, and at most this many blocks.
constexpr size_t kWindowSuccesses = 8192;
constexpr size_t kMostWindowBlocks = 4096;

int ThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 16u));
}

// The report lines of a block's pairs, numbered from its offset; with the inventory ranking each pair also
// shows the best value up to it.
void FormatBlock(PairBlock& block, const std::vector<CombinationBlast>& blasts, const CombinationSetup& s) {
    long number = block.offset;
    double running = block.bestBefore;
    for (const FoundPair& found : block.found) {
        const SolvedPair& pair = found.solved;
        if (pair.rankingValue < running)
            running = pair.rankingValue;
        ++number;
        AppendPair(block.text, number,
                   {&blasts[static_cast<size_t>(found.i)], &blasts[static_cast<size_t>(found.j)]}, pair, s);
        if (s.ranking == 1)
            Append(block.text, "Classification ranking value\r\n: %.4lf", running);
        AppendComposition(block.text, pair.composition);
    }
}

// Runs the jobs 0 .. count-1 of one phase on a fixed set of threads, the calling one among them, and
// returns when all are done; the threads wait between phases instead of starting anew.
class PhaseRunner {
public:
    explicit PhaseRunner(int threads) : sync_(threads) {
        for (int t = 1; t < threads; ++t) {
            try {
                workers_.emplace_back([this] {
                    for (;;) {
                        sync_.arrive_and_wait();
                        if (stop_)
                            return;
                        Work();
                        sync_.arrive_and_wait();
                    }
                });
            } catch (const std::system_error&) {
                // The system gives no more threads: the phases run on those started, and the barrier stops
                // waiting for the others. Letting the error out would end the program with threads running.
                for (int missing = t; missing < threads; ++missing)
                    sync_.arrive_and_drop();
                break;
            }
        }
    }
    ~PhaseRunner() {
        stop_ = true;
        if (!workers_.empty())
            sync_.arrive_and_wait();
        for (std::thread& worker : workers_)
            worker.join();
    }
    PhaseRunner(const PhaseRunner&) = delete;
    PhaseRunner& operator=(const PhaseRunner&) = delete;

    void Run(size_t count, const std::function<void(size_t)>& job) {
        job_ = &job;
        count_ = count;
        next_.store(0);
        error_ = nullptr;
        if (!workers_.empty())
            sync_.arrive_and_wait();
        Work();
        if (!workers_.empty())
            sync_.arrive_and_wait();
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    void Work() {
        for (size_t k; (k = next_.fetch_add(1)) < count_;) {
            try {
                (*job_)(k);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(errorLock_);
                if (!error_)
                    error_ = std::current_exception();
            }
        }
    }

    std::barrier<> sync_;
    std::vector<std::thread> workers_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    bool stop_ = false;
    std::mutex errorLock_;
    std::exception_ptr error_;
};

} // namespace

std::optional<int> FindElementByPrefix(const std::string& label, int listSize) {
    for (int e = 0; e < listSize; ++e)
        if (StartsWithNoCase(ElementLabel(e), label))
            return e;
    return std::nullopt;
}

std::optional<int> FirstTarget(const CCombinationParameters& p) {
    for (int e = 0; e < kElementCount; ++e)
        if (p.targetSet[static_cast<size_t>(e)] == 1)
            return e;
    return std::nullopt;
}

CombinationSetup SetupFromParameters(const CCombinationParameters& p) {
    CombinationSetup s;
    s.tonnage = p.tonnage;
    s.targetElement = FirstTarget(p);
    if (s.targetElement) {
        s.targetValue = p.targetValue[static_cast<size_t>(*s.targetElement)];
        s.targetLabel = p.targetLabel[static_cast<size_t>(*s.targetElement)];
    }
    s.quantityOn = p.quantityOn != 0;
    s.quantityPercent = p.quantityPercent;
    s.costOn = p.costOn != 0;
    s.costPercent = p.costPercent;
    s.combinedOn = p.combinedOn != 0;
    s.combinedElement = FindElementByPrefix(p.combinedElement, kOptimizeElementCount);
    s.combinedLabel = p.combinedElement;
    s.combinedMin = p.combinedMin;
    s.combinedMax = p.combinedMax;
    s.inventoryOn = p.inventoryOn != 0;
    s.inventoryElement = FindElementByPrefix(p.inventoryElement, kOptimizeElementCount);
    s.inventoryLabel = p.inventoryElement;
    s.inventoryMin = p.inventoryMin;
    s.inventoryMax = p.inventoryMax;
    s.ranking = p.ranking == -1 ? 0 : p.ranking;
    s.combinedClosestElement = FindElementByLabel(p.combinedClosestElement, kOptimizeElementCount);
    s.combinedClosestLabel = p.combinedClosestElement;
    s.combinedClosestValue = p.combinedClosestValue;
    s.inventoryClosestElement = FindElementByLabel(p.inventoryClosestElement, kOptimizeElementCount);
    s.inventoryClosestLabel = p.inventoryClosestElement;
    s.inventoryClosestValue = p.inventoryClosestValue;
    s.stdElement = FindElementByLabel(p.stdElement, kStdElementCount);
    s.stdLabel = p.stdElement;
    return s;
}

std::int32_t Factorial(int k) {
    if (k < 0 || k > 12)
        return -1;
    std::int32_t f = 1;
    for (int i = 2; i <= k; ++i)
        f *= i;
    return f;
}

std::int32_t Binomial(int k, int n) {
    if (k < 0 || k > n || k > 12)
        return -1;
    // Counted with the smaller of k and n - k: the partial counts then only grow, so an overflow shows at
    // once and every step divides exactly.
    const int steps = std::min(k, n - k);
    std::int64_t count = 1;
    for (int i = 0; i < steps; ++i) {
        count = count * (n - i) / (i + 1);
        if (count > std::numeric_limits<std::int32_t>::max())
            return -1;
    }
    return static_cast<std::int32_t>(count);
}

std::optional<CSuccessfulComb> SuccessAt(const CombinationOutcome& outcome, long position) {
    if (position < 0 || position >= outcome.successCount)
        return std::nullopt;
    if (static_cast<size_t>(position) < outcome.successes.size())
        return outcome.successes[static_cast<size_t>(position)];
    const BestCombination& best = outcome.best;
    if (position == best.position)
        return CSuccessfulComb{{best.names[0], best.names[1]}, {best.tonnages[0], best.tonnages[1]}};
    if (position == outcome.keptPosition)
        return outcome.kept;
    return std::nullopt;
}

std::optional<CSuccessfulComb> FindSuccessfulPair(const std::vector<CombinationBlast>& blasts,
                                                  const CombinationSetup& setup, int first, int second,
                                                  long after) {
    const int n = static_cast<int>(blasts.size());
    if (first < 0 || second <= first || second >= n || after < 0)
        return std::nullopt;
    const PairRules rules(blasts, setup);
    for (int i = first, j = second; i < n - 1;) {
        if (const std::optional<SolvedPair> pair =
                SolvePair(rules, static_cast<size_t>(i), static_cast<size_t>(j))) {
            if (after == 0)
                return CSuccessfulComb{
                    {blasts[static_cast<size_t>(i)].name, blasts[static_cast<size_t>(j)].name},
                    {pair->x[0], pair->x[1]}};
            --after;
        }
        if (++j == n) {
            ++i;
            j = i + 1;
        }
    }
    return std::nullopt;
}

double WholeRemainder(double remainder) {
    const double whole = std::round(remainder);
    return std::fabs(remainder - whole) <= kTonnageTolerance ? whole : remainder;
}

CombinationOutcome AnalyseCombinations(const std::vector<CombinationBlast>& blasts, const CombinationSetup& s,
                                       int period, const std::vector<std::string>& leftOut,
                                       const CombinationProgress& progress, const CombinationOutput& output) {
    CombinationOutcome outcome;
    std::string& text = outcome.report;
    AppendHeader(text, blasts, s, period, leftOut);

    const PairRules rules(blasts, s);
    const int n = static_cast<int>(blasts.size());
    const std::int64_t totalPairs = static_cast<std::int64_t>(n) * (n > 0 ? n - 1 : 0) / 2;
    std::int64_t donePairs = 0;
    BestCombination& best = outcome.best;
    long count = 0;

    // A small run stays on one thread unless asked otherwise: starting the others would cost more.
    const int threads =
        output.threads > 0
            ? output.threads
            : static_cast<int>(std::clamp<std::int64_t>(totalPairs / kBlockPairs, 1, ThreadCount()));
    // Blocks small enough that every thread has several in a window and a window's text stays small.
    const std::int64_t blockPairs = std::clamp<std::int64_t>(totalPairs / (threads * 16), 1, kBlockPairs);
    // A window holds about kWindowSuccesses successful pairs: it widens while few pairs pass, so that the
    // threads do not wait on one another after every few thousand pairs, and narrows when most pass.
    const size_t fewestBlocks = static_cast<size_t>(threads) * 2;
    size_t windowBlocks = fewestBlocks;
    const auto cancelled = [&progress] {
        return progress.cancel && progress.cancel->load(std::memory_order_relaxed);
    };
    PhaseRunner runner(threads);
    std::vector<PairBlock> window;
    std::int64_t nextI = 0, nextJ = 1;
    // Blocks cut the rows of a large quarry too, so that a block's text stays small.
    for (std::int64_t placed = 0; placed < totalPairs;) {
        window.clear();
        while (window.size() < windowBlocks && placed < totalPairs) {
            PairBlock block;
            block.i = static_cast<int>(nextI);
            block.j = static_cast<int>(nextJ);
            block.pairs = std::min(blockPairs, totalPairs - placed);
            placed += block.pairs;
            for (std::int64_t left = block.pairs; left > 0;) {
                const std::int64_t inRow = n - nextJ;
                if (left < inRow) {
                    nextJ += left;
                    left = 0;
                } else {
                    left -= inRow;
                    ++nextI;
                    nextJ = nextI + 1;
                }
            }
            window.push_back(std::move(block));
        }
        // The pairs solved and tested on every thread, each block on its own.
        runner.Run(window.size(), [&](size_t b) {
            PairBlock& block = window[b];
            int i = block.i, j = block.j;
            for (std::int64_t k = 0; k < block.pairs; ++k) {
                if (k % 256 == 0 && cancelled())
                    return;
                if (std::optional<SolvedPair> pair =
                        SolvePair(rules, static_cast<size_t>(i), static_cast<size_t>(j)))
                    block.found.push_back({i, j, *pair});
                if (++j == n) {
                    ++i;
                    j = i + 1;
                }
            }
        });
        // In the order of the pairs: the numbers and the best so far, which each block's text needs.
        size_t merged = 0;
        for (; merged < window.size(); ++merged) {
            if (cancelled())
                break;
            if (progress.report)
                progress.report(donePairs, totalPairs);
            PairBlock& block = window[merged];
            donePairs += block.pairs;
            block.offset = count;
            block.bestBefore = best.rankingValue;
            for (const FoundPair& found : block.found) {
                const SolvedPair& pair = found.solved;
                if (pair.rankingValue < best.rankingValue) {
                    best.names = {blasts[static_cast<size_t>(found.i)].name,
                                  blasts[static_cast<size_t>(found.j)].name};
                    best.tonnages = {pair.x[0], pair.x[1]};
                    best.composition = pair.composition;
                    best.sigma = pair.sigma;
                    best.rankingValue = pair.rankingValue;
                    best.position = count;
                }
                if (output.found)
                    output.found(count, found.i, found.j);
                ++count;
            }
        }
        runner.Run(merged, [&](size_t b) { FormatBlock(window[b], blasts, s); });
        for (size_t b = 0; b < merged; ++b) {
            PairBlock& block = window[b];
            if (!output.write) {
                text += block.text;
                for (const FoundPair& found : block.found)
                    outcome.successes.push_back({{blasts[static_cast<size_t>(found.i)].name,
                                                  blasts[static_cast<size_t>(found.j)].name},
                                                 {found.solved.x[0], found.solved.x[1]}});
                continue;
            }
            if (block.found.empty())
                continue;
            const long keep = output.keep - block.offset;
            if (keep >= 0 && keep < static_cast<long>(block.found.size())) {
                const FoundPair& found = block.found[static_cast<size_t>(keep)];
                outcome.keptPosition = output.keep;
                outcome.kept = {
                    {blasts[static_cast<size_t>(found.i)].name, blasts[static_cast<size_t>(found.j)].name},
                    {found.solved.x[0], found.solved.x[1]}};
            }
            // Handed on as it stands, after the header: a block's text ends with its last pair's line.
            if (!text.empty()) {
                output.write(text);
                text.clear();
            }
            output.write(block.text);
            block.text = std::string();
        }
        size_t found = 0;
        for (const PairBlock& block : window)
            found += block.found.size();
        if (found < kWindowSuccesses / 2)
            windowBlocks = std::min(windowBlocks * 2, kMostWindowBlocks);
        else if (found > kWindowSuccesses)
            windowBlocks = std::max(windowBlocks / 2, fewestBlocks);
        if (merged < window.size()) {
            outcome.cancelled = true;
            return outcome;
        }
    }
    outcome.successCount = count;
    if (progress.report)
        progress.report(totalPairs, totalPairs);

    Append(text, "\r\n\r\nBest Solution found: Combination #%ld\r\n", best.position + 1);
    for (int k = 0; k < 2; ++k)
        Append(text, "     %10.2lf tonnes of Blast %s\r\n", best.tonnages[static_cast<size_t>(k)],
               best.names[static_cast<size_t>(k)].c_str());
    Append(text, "     %10.2lf total tonnes\r\n", best.tonnages[0] + best.tonnages[1]);
    if (s.ranking == 2)
        Append(text, "     %10.2lf Standard Deviation of %s in combination\r\n", best.sigma,
               s.stdLabel.c_str());
    AppendComposition(text, best.composition);
    Append(text, "%11.11s %10.2lf\r\n", "C4AF", best.composition[C4AF]);
    if (count > 0)
        Append(text, "\r\nTotal number of successful combinations: %ld", count);
    if (output.write && count > 0) {
        output.write(text);
        text.clear();
        text.shrink_to_fit();
    }
    return outcome;
}

} // namespace kalvera
