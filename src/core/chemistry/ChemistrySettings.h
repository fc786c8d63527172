#pragma once

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/ClinkerProcessParameters.h"

#include <optional>
#include <string>

namespace kalvera {

// "Reset values" of the chemical equation settings: the construction defaults, both switches on.
ChemistryCoefficients ResetCoefficientValues();

// The text of "Display equations" for the values as typed, one equation per line ("\r\n").
std::string EquationsText(const ChemistryCoefficients& typed);

// The clinker process fields that take a percentage of the raw mix kept in the clinker.
enum class ClinkerProcessField { So3Kept, K2oKept, Na2oKept };

// True for 0 to 100 inclusive.
bool IsValidKeptPercent(float value);

// The first "%original" field outside 0 to 100, or nothing when the values can be stored.
std::optional<ClinkerProcessField> ValidateClinkerProcess(const ClinkerProcessParameters& values);

} // namespace kalvera
