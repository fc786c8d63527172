#include "optimize/ExplanationNumbers.h"

#include "optimize/SolverZero.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvera {
namespace {

// The change over a step a planner reads at a glance, and the least that still reads without a run of
// zeros long enough to miscount.
constexpr double kClearChange = 0.1;
constexpr double kReadableChange = 1e-4;
// Steps run from the measure's unit up to this power of ten: a rate that needs more is told over it.
constexpr int kLargestStepPower = 15;

std::string Fixed(double value, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// The decimals that give `digits` significant digits, never rounding into the whole part, at most
// `maxDecimals`.
int SignificantDecimals(double value, int digits, int maxDecimals) {
    if (value == 0.0 || !std::isfinite(value))
        return 0;
    const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
    return std::clamp(digits - 1 - magnitude, 0, maxDecimals);
}

// Rounded to `digits` significant digits, never into its whole part, to at most `maxDecimals`.
std::string Significant(double value, int digits, int maxDecimals) {
    return Fixed(value, SignificantDecimals(value, digits, maxDecimals));
}

int ValueDecimals(double value, Measure measure) {
    return measure == Measure::Tonnes ? 2 : SignificantDecimals(value, 5, 6);
}

int UnitPower(Measure measure) {
    return measure == Measure::Tonnes ? 0 : -3;
}

// The least power of ten from the measure's unit up over which `size` moves the figure by `change`.
int LeastPower(double size, double change, Measure measure) {
    int power = std::max(UnitPower(measure), static_cast<int>(std::ceil(std::log10(change / size))));
    power = std::min(power, kLargestStepPower);
    // log10 rounds: settle on the exact neighbour.
    while (power > UnitPower(measure) && size * std::pow(10.0, power - 1) >= change)
        --power;
    while (power < kLargestStepPower && size * std::pow(10.0, power) < change)
        ++power;
    return power;
}

} // namespace

std::string ExplainedValue(double value, Measure measure) {
    return Fixed(value, ValueDecimals(value, measure));
}

std::string ExplainedRelaxedValue(double from, double to, Measure measure) {
    const int decimals = ValueDecimals(to, measure);
    const double unit = std::pow(10.0, decimals);
    double printed = std::round(to * unit) / unit;
    // A shortfall within the solver's rounding is no shortfall: 1699.9999994 t reads as 1700 t.
    const bool rounding = IsSolverZero(printed - to, std::max({1.0, std::abs(to), std::abs(from)}));
    if (to > from && printed < to && !rounding)
        printed = std::ceil(to * unit) / unit;
    else if (to < from && printed > to && !rounding)
        printed = std::floor(to * unit) / unit;
    // Rounding up can carry into a new digit (9.99995 -> 10): print at the decimals of what is printed.
    return Fixed(printed, std::min(decimals, ValueDecimals(printed, measure)));
}

std::string ExplainedPercentage(double probability) {
    const double percent = 100.0 * probability;
    if (probability < 1.0 && percent >= 99.995)
        return "> 99.99";
    if (probability > 0.0 && percent < 0.005)
        return "< 0.01";
    return Fixed(percent, 2);
}

std::string ExplainedChange(double change) {
    return Significant(change, 3, 300);
}

double ExplainedStep(double rate, Measure measure, std::optional<double> reach) {
    const double size = std::abs(rate);
    if (size == 0.0 || !std::isfinite(size))
        return measure == Measure::Tonnes ? 1.0 : 0.01;
    const int clear = LeastPower(size, kClearChange, measure);
    if (!reach || std::pow(10.0, clear) <= *reach)
        return std::pow(10.0, clear);
    if (*reach > 0.0) {
        int within = static_cast<int>(std::floor(std::log10(*reach)));
        if (std::pow(10.0, within + 1) <= *reach)
            ++within;
        else if (std::pow(10.0, within) > *reach)
            --within;
        if (within >= UnitPower(measure) && size * std::pow(10.0, within) >= kReadableChange)
            return std::pow(10.0, within);
    }
    return std::pow(10.0, LeastPower(size, kReadableChange, measure));
}

} // namespace kalvera
