#pragma once

#include "chemistry/ClinkerProcessParameters.h"
#include "chemistry/Elements.h"
#include "optimize/ModelMessage.h"
#include "optimize/OptimizationMode.h"
#include "optimize/clinker/ClinkerModel.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

using ElementValues = std::array<double, kElementCount>;

// A column is listed in the report, and saved, from this many tonnes on.
inline constexpr double kListedTonnes = 0.1;
// The clinker reached may be this far off the request (relative) before the user is warned.
inline constexpr double kClinkerTolerance = 0.001;

// The three compositions of a run and the sums they are formed from, over the listed columns.
struct ClinkerCompositions {
    ElementValues clinker{};
    ElementValues crude{};
    ElementValues coal{};
    double clinkerTonnes = 0.0; // K
    double crudeTonnes = 0.0;   // R
    double ashTonnes = 0.0;     // A
    double coalTonnes = 0.0;    // Ct
};

// The word of a column's kind, as the report names it ("Crude", "Additive", "Stockpile", "Coal").
const char* SourceKindWord(char kind);

// Clinker tonnes that column j gives from x tonnes (K_j).
double ClinkerShare(const SOURCE& source, double tonnes, const ClinkerFactors& f);

// tonnes[j] is what column j gives, 0 for a column that is not listed. A value -1 of an element in a
// listed column makes that element -1 in all three; a figure whose divisor is 0 is -1 as well.
ClinkerCompositions FormClinkerCompositions(const std::vector<SOURCE>& sources,
                                            const std::vector<double>& tonnes, const ClinkerFactors& f);

struct ClinkerReportInput {
    OptimizationMode mode = OptimizationMode::Maximize;
    std::string elementLabel;                 // as the "Optimize:" list shows it
    std::vector<std::string> constraintLines; // the chemistry constraint list, in list order
    ClinkerProcessParameters process;
    double requestedTonnes = 0.0; // T
    std::vector<SOURCE> sources;
    std::vector<double> values; // per column, 0 for a column the solver gave nothing usable
};

struct ClinkerReport {
    std::optional<ModelMessage> message; // 29104: nothing to report
    bool degenerate = false;             // 29114 goes before the report
    std::string text;
    std::vector<double> tonnes; // per column, 0 where not listed
    ClinkerCompositions compositions;
};

ClinkerReport BuildClinkerReport(const ClinkerReportInput& input);

} // namespace kalvera
