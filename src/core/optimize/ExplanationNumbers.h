#pragma once

#include <optional>
#include <string>

namespace kalvera {

// How the explanation writes its numbers and picks the steps its rates are told over, in one place so
// that every sentence reads alike. Numbers are in fixed notation with trailing zeros dropped: never an
// exponent, never "-0".

// What a value measures: tonnes, or a grade (a percentage, a ratio, or any other figure of a tonne such
// as its heat or cost).
enum class Measure { Tonnes, Grade };

// A value, a range end or a relaxed limit: tonnes to the 0.01 t the reports print them to, a grade to
// five significant digits, enough for the limit's own figures and to tell a range end from the value it
// starts at, and to no more than six decimals, below which a grade is the solver's rounding.
std::string ExplainedValue(double value, Measure measure);

// A relaxed limit: as ExplainedValue, but a value that rounding would bring back towards where the limit
// stood is rounded away from it instead, so that the printed value still makes the request possible.
std::string ExplainedRelaxedValue(double from, double to, Measure measure);

// A probability as a percentage to two decimals. One that is neither sure nor impossible never reads as
// 100 or 0, which would claim a certainty the errors do not give: it reads "> 99.99" or "< 0.01".
std::string ExplainedPercentage(double probability);

// The change of the figure over one step: three significant digits, whatever its size.
std::string ExplainedChange(double change);

// The step a rate is told over: a power of ten of the measure's unit (1 t and up, 0.001 and up). The
// least one over which the figure moves by 0.1 or more; where that lies beyond the reach (how far the
// rate holds; nullopt without end), the greatest step within it over which the figure still moves by
// 0.0001; and where no step within it does, the least that does. A rate of 0 is told over 1 t or 0.01.
double ExplainedStep(double rate, Measure measure, std::optional<double> reach);

} // namespace kalvera
