/*
 * Formats the running-total text in a fixed buffer; snprintf cuts a line longer than 511
 * characters rather than writing past the end.
 */
#include "optimize/RunningTotal.h"

#include <cstdio>

namespace kalvera {

std::string RunningTotalLine(double quantity, const std::array<double, kElementCount>& v) {
    char text[512];
    std::snprintf(
        text, sizeof text,
        "Quantity %.2lf; Titration %.2f; SiO2 %.2f; Al2O3 %.2f; Fe2O3 %.2f; MS %.2f; MA %.2f; LSF %.2f",
        quantity, v[Titration], v[SiO2], v[Al2O3], v[Fe2O3], v[MS], v[MA], v[LSF]);
    return text;
}

} // namespace kalvera
