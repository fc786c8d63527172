#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <string>

namespace kalvera {

// The running-total field of the optimization dialogs: "Quantity %.2lf; Titration %.2f; SiO2 %.2f;
// Al2O3 %.2f; Fe2O3 %.2f; MS %.2f; MA %.2f; LSF %.2f".
std::string RunningTotalLine(double quantity, const std::array<double, kElementCount>& values);

} // namespace kalvera
