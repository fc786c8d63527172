#pragma once

#include "chemistry/Elements.h"
#include "combine/CCombinationParameters.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// The standard deviations are kept for elements 0 to 11 only.
inline constexpr int kStdElementCount = 12;

// Tonnages of the analysis agree within a gram: the elimination's rounding (800 - 600 leaving
// 199.9999999999999 t) must not refuse a pair that needs exactly what is left.
inline constexpr double kTonnageTolerance = 1e-6;
// A remainder within the tolerance of a whole number of tonnes, stored as that number.
double WholeRemainder(double remainder);

// One selected blast as read from the working copy.
struct CombinationBlast {
    std::string name;
    double quantity = 0.0;
    Composition values{};
    std::array<float, kStdElementCount> std{};
};

// One pair that passed every test: names and tonnages of its first and second blast.
struct CSuccessfulComb {
    std::vector<std::string> names;
    std::vector<double> tonnages;
};

// The settings of one analysis as the dialog holds them when "Combine" is pressed. An element counts as
// chosen only when an entry of its list is selected; the labels are the lists' texts as they stand.
struct CombinationSetup {
    double tonnage = 0.0;
    // The chemistry target: the first element flagged in the parameter object, if any.
    std::optional<int> targetElement;
    double targetValue = 0.0;
    std::string targetLabel;

    bool quantityOn = false;
    double quantityPercent = 0.0;
    bool costOn = false;
    double costPercent = 0.0;
    bool combinedOn = false;
    std::optional<int> combinedElement; // 0..20
    std::string combinedLabel;
    float combinedMin = 0.0f, combinedMax = 0.0f;
    bool inventoryOn = false;
    std::optional<int> inventoryElement; // 0..20
    std::string inventoryLabel;
    float inventoryMin = 0.0f, inventoryMax = 0.0f;

    int ranking = 0;                           // 0 combined closest, 1 inventory closest, 2 smallest std
    std::optional<int> combinedClosestElement; // 0..20
    std::string combinedClosestLabel;
    float combinedClosestValue = 0.0f;
    std::optional<int> inventoryClosestElement; // 0..20
    std::string inventoryClosestLabel;
    float inventoryClosestValue = 0.0f;
    std::optional<int> stdElement; // 0..11
    std::string stdLabel;
};

// The setup from stored parameters, each element list choosing its entry as the dialog does when it
// opens: the combined and inventory grade lists the first label that begins with the stored one (without
// regard to case), the three classification lists the label equal to it.
CombinationSetup SetupFromParameters(const CCombinationParameters& parameters);
// The first element flagged as target (a flag other than 0 and 1 counts as unset).
std::optional<int> FirstTarget(const CCombinationParameters& parameters);
// Position of the first of the first `listSize` labels that begins with `label`, without regard to case.
std::optional<int> FindElementByPrefix(const std::string& label, int listSize);

// The best pair of one run. Its position stays -1 while no pair has ranked below the starting value.
struct BestCombination {
    std::array<std::string, 2> names;
    std::array<double, 2> tonnages{};
    std::array<double, kElementCount> composition{};
    double sigma = 0.0;
    double rankingValue = 1e39;
    long position = -1;
};

struct CombinationOutcome {
    std::string report;
    std::vector<CSuccessfulComb> successes;
    long successCount = 0;
    BestCombination best;
    bool cancelled = false;
    // The pair CombinationOutput::keep asked for, when the report went out as it was formed.
    long keptPosition = -1;
    CSuccessfulComb kept;
};

// Where the report goes as it is formed. Without `write` the outcome holds the report and every
// successful pair. With it, the report is handed on in pieces of whole lines while the pairs are found,
// so that a run of millions of pairs holds only a piece at a time; the outcome then holds neither the
// report nor the pairs, only their count, the best pair and the pair at position `keep` (from 0), if
// any. A run without a successful pair hands on nothing and leaves its short report in the outcome.
struct CombinationOutput {
    std::function<void(std::string_view)> write;
    long keep = -1;
    // Threads of the pair loop, 0 for one a core; the report is the same with any number.
    int threads = 0;
    // Called for each successful pair in the report's order, on the calling thread: its position (from 0)
    // and the positions of its two blasts in the list. A caller that cannot know in advance which pair it
    // will take keeps a few of these and finds the pair again with FindSuccessfulPair.
    std::function<void(long position, int first, int second)> found;
};

// The successful pair at `position` (from 0), if the outcome still holds it.
std::optional<CSuccessfulComb> SuccessAt(const CombinationOutcome& outcome, long position);

// The successful pair `after` places behind the successful pair of blasts first and second (0 for that
// pair itself), found by solving the pairs from there on again in the analysis's order with the same
// blasts and setup; nullopt when there is no such pair.
std::optional<CSuccessfulComb> FindSuccessfulPair(const std::vector<CombinationBlast>& blasts,
                                                  const CombinationSetup& setup, int first, int second,
                                                  long after);

// Reports how far the pair loop has gone (pairs done of pairs in all) and may ask it to stop.
struct CombinationProgress {
    std::function<void(std::int64_t done, std::int64_t total)> report; // called now and then
    const std::atomic<bool>* cancel = nullptr;
};

// Tries every pair i < j of the blasts in order, solves each for the tonnage with the blend on the
// target, keeps the feasible pairs that pass the restrictions, ranks them and writes the report.
// `leftOut` names selected blasts that could not be read; the report's header says so.
CombinationOutcome AnalyseCombinations(const std::vector<CombinationBlast>& blasts,
                                       const CombinationSetup& setup, int period,
                                       const std::vector<std::string>& leftOut = {},
                                       const CombinationProgress& progress = {},
                                       const CombinationOutput& output = {});

// Gauss-Jordan elimination without row exchanges on the leading m x m part of A; true with x in b, false
// when a pivot is 1e-10 or smaller in magnitude. A and b are changed.
template <size_t N>
bool SolveLinearSystem(std::array<std::array<double, N>, N>& A, std::array<double, N>& b, int m) {
    if (m > static_cast<int>(N))
        return false;
    for (int k = 0; k < m; ++k) {
        const double p = A[k][k];
        if (std::fabs(p) <= 1e-10)
            return false;
        const double inverse = 1.0 / p;
        for (int j = k; j < m; ++j)
            A[k][j] *= inverse;
        b[k] *= inverse;
        for (int i = 0; i < m; ++i) {
            if (i == k)
                continue;
            const double f = A[i][k];
            for (int j = k; j < m; ++j)
                A[i][j] -= A[k][j] * f;
            b[i] -= f * b[k];
        }
    }
    return true;
}

// k! for k from 0 to 12; -1 for a negative k or from 13 upward (it would not fit 32 bits).
std::int32_t Factorial(int k);
// The number of k-element subsets of n items; -1 when k > n, k > 12 or the count does not fit 32 bits.
std::int32_t Binomial(int k, int n);

} // namespace kalvera
