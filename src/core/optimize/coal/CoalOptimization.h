#pragma once

#include "optimize/ConstraintList.h"
#include "optimize/OptimizationModel.h"
#include "optimize/RunOutcome.h"
#include "optimize/coal/CCoalOptParameters.h"
#include "optimize/coal/CoalOptimizationRequest.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Database;

// The coal element list: the coal's own figures, then the chemistry of its ash. Coal index c >= 5 is
// element c - 4 of the element list.
inline constexpr int kCoalAshFirst = 5;
using CoalMixValues = std::array<double, kCoalElementCount>;

std::string_view CoalElementLabel(int index);
// The labels in list order; the constraint element list is the same list.
std::vector<std::string> CoalElementLabels();
std::optional<int> FindCoalElementByLabel(std::string_view label);

// One column of the coal programs, in list order. BTU is read as a double and, like every value, held
// in single precision.
struct COAL {
    std::string Name;
    double Quantity = 0.0;
    std::array<float, kCoalElementCount> Values{};
};

// The first record of each name (a bound value); a name no longer found gives an empty record.
std::vector<COAL> ReadCoalSources(Database& db, const std::vector<std::string>& names);
// Every coal's name in stored order, and the number of records of the table ("Coal (filtered)").
std::vector<std::string> ListCoalNames(Database& db);

// "Quantity %.2lf   KCal/Kg %.2f   Ash %.2f   Cost Factor %.2f" over every record of the selected names;
// empty with no selection.
std::string CoalRunningTotalText(Database& db, const std::vector<std::string>& names);

// The coal model on the shared driver: values looked up in the coal list, the ash chemistry's ratios
// linearised on its oxides.
class CoalModelRules : public ModelRules {
public:
    float ValueOf(const OptimizationSource& source, int element) const override;
    int OptimizeListSize() const override { return kCoalElementCount; }
    double ElementCoefficient(const OptimizationSource& source, int element, double bound) const override;
    double ObjectiveCoefficient(const OptimizationSource& source, int element) const override;
};

// Throws std::invalid_argument for a request without an element to optimize outside Maximize Tonnage.
ModelInput CoalModelInput(const CoalOptimizationRequest& request, const std::vector<COAL>& coals);

struct CoalOptimizationRun {
    OptimizationResult result;   // result.message set: show it (unless Silent()), no report
    std::vector<COAL> coals;     // as read, in column order
    CoalMixValues composition{}; // of the mix, in coal list order
    std::string report;
    std::optional<ModelInput> input; // the request as the model took it; nullopt when none was made
    bool Silent() const { return result.mixed; }
    RunOutcome Outcome() const { return OutcomeOf(result, report, input ? &*input : nullptr, true); }
};

// "Optimize" on the request: 29108 with fewer than two coals selected, else reads, builds, solves and
// reports. constraintLines is the constraint list as shown, for the report.
CoalOptimizationRun OptimizeCoal(Database& db, const CoalOptimizationRequest& request,
                                 const std::vector<std::string>& constraintLines);
// The same on coals already read (ReadCoalSources of the selection): it touches no database, so it may
// run off the user-interface thread; cancel, when given, stops the solver.
CoalOptimizationRun OptimizeCoal(const CoalOptimizationRequest& request, std::vector<COAL> coals,
                                 const std::vector<std::string>& constraintLines,
                                 const std::atomic<bool>* cancel = nullptr);

// The mix of the taken coals: the coal figures, the oxides and the cost factor weighed by tonnes (a -1
// in any taken coal makes it -1), the ratios, phases and alkali recomputed from the weighed oxides.
CoalMixValues CoalMixComposition(const std::vector<COAL>& coals, const std::vector<double>& tonnes);
std::string CoalReport(const CoalOptimizationRequest& request, const std::vector<COAL>& coals,
                       const std::vector<std::string>& constraintLines, const OptimizationResult& result,
                       const CoalMixValues& composition);

// The coal constraint list: the coal element list, 29105 on Add only.
ConstraintList CoalConstraintList();
ConstraintList LoadCoalConstraints(const CCoalOptParameters& parameters);

} // namespace kalvera
