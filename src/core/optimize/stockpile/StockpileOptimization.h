#pragma once

#include "chemistry/Elements.h"
#include "optimize/ConstraintList.h"
#include "optimize/OptimizationModel.h"
#include "optimize/RunOutcome.h"
#include "optimize/stockpile/CSTKOptParameters.h"
#include "optimize/stockpile/StockpileConstraints.h"
#include "optimize/stockpile/StockpileOptimizationRequest.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Database;

// Additives enter the product in any amount: their quantity stands at this many tonnes.
inline constexpr double kAdditiveTonnes = 1e9;

// One column of the stockpile programs: stockpiles first in list order, then additives.
struct STK {
    std::string Name;
    std::string Source; // empty for an additive
    double Quantity = 0.0;
    Composition Values{};
    double minTonnage = 0.0;
    double maxTonnage = 0.0;
    bool operator==(const STK&) const = default;
};

// "[Name]='" + name + "'": the text a source list shows for a record, and from which the record is found.
std::string StockpileListEntry(std::string_view name);
// The name inside an entry: the text after "[Name]='" up to the closing "'"; the text unchanged when it
// is not an entry.
std::string NameOfListEntry(std::string_view entry);

// What the dialog's lists show, in table order.
struct StockpileSourceLists {
    std::vector<std::string> stockpileNames;   // the tonnage list's stockpile choice
    std::vector<std::string> stockpileEntries; // "Stockpiles"
    std::vector<std::string> additiveEntries;  // "Additives"
};
StockpileSourceLists ListStockpileSources(Database& db);

// Reads the selected entries into columns, stockpiles then additives, each from the first record of its
// name (a bound value). A stockpile record no longer found gives an empty name, quantity 0 and every
// value 0. The tonnage lines naming a stockpile raise its minimum and lower its maximum.
std::vector<STK> ReadStockpileSources(Database& db, const std::vector<std::string>& stockpileEntries,
                                      const std::vector<std::string>& additiveEntries,
                                      const std::vector<TonnageLine>& tonnageLines);
// The request's selection and tonnage lines.
std::vector<STK> ReadStockpileSources(Database& db, const StockpileOptimizationRequest& request);

// "Quantity %.2lf; Titration %.2f; ..." over every record of the selected stockpile entries, additives
// not included, summed in single precision with missing values weighed in; empty with no selection.
std::string StockpileRunningTotalText(Database& db, const std::vector<std::string>& stockpileEntries);

// The stockpile model on the shared driver: the left-in-stockpiles rows after the product rows, and the
// missing-value checks on product slots, then left slots, then the target, quantities and optimized
// element.
class StockpileModelRules : public ModelRules {
public:
    StockpileModelRules(ElementLimits left, size_t stockpileCount)
        : left_(std::move(left)), stockpiles_(stockpileCount) {}

    std::optional<ModelMessage> FindMissingValue(const ModelInput& input) const override;
    void AddRowsAfterElements(ProgramPair& programs, const ModelInput& input) const override;

private:
    ElementLimits left_;
    size_t stockpiles_;
};

// Throws std::invalid_argument for a mode that the stockpile dialog has not, or a request without an
// element to optimize.
ModelInput StockpileModelInput(const StockpileOptimizationRequest& request, const std::vector<STK>& sources);

struct StockpileOptimizationRun {
    OptimizationResult result; // result.message set: show it (unless result.mixed), no report
    std::vector<STK> sources;  // as read, in column order
    size_t stockpileCount = 0;
    std::string report;
    std::optional<ModelInput> input; // the request as the model took it; nullopt when none was made
    // Neither program optimal with differing outcomes: this optimizer shows nothing.
    bool Silent() const { return result.mixed; }
    RunOutcome Outcome() const { return OutcomeOf(result, report, input ? &*input : nullptr, true); }
};

// "Optimize" on the request: 29108 with fewer than two entries selected, else reads, builds, solves and
// reports. constraintLines is the constraint list as shown, for the report.
StockpileOptimizationRun OptimizeStockpiles(Database& db, const StockpileOptimizationRequest& request,
                                            const std::vector<std::string>& constraintLines);
// The same on sources already read (ReadStockpileSources of the selection): it touches no database, so
// it may run off the user-interface thread; cancel, when given, stops the solver.
StockpileOptimizationRun OptimizeStockpiles(const StockpileOptimizationRequest& request,
                                            std::vector<STK> sources,
                                            const std::vector<std::string>& constraintLines,
                                            const std::atomic<bool>* cancel = nullptr);

// What the stockpiles keep after the run: per stockpile its quantity less what was taken (never below 0),
// their total and blend; with nothing left the averaged elements are missing.
struct LeftInStockpilesResult {
    std::vector<double> remaining; // per stockpile, in column order
    double total = 0.0;
    std::array<double, kElementCount> values{};
};
LeftInStockpilesResult LeftInStockpiles(const std::vector<STK>& sources, size_t stockpileCount,
                                        const std::vector<double>& tonnes);

std::string StockpileReport(const StockpileOptimizationRequest& request, const std::vector<STK>& sources,
                            size_t stockpileCount, const std::vector<std::string>& constraintLines,
                            const OptimizationResult& result);

// The stockpile constraint list: a product group (" (in Product)") and a left group (" (Left in
// stockpiles)"); 29105 on Add and Modify, for product constraints only, and only while the optimize-on
// code is 0. A line that is added becomes the selected one.
ConstraintList StockpileConstraintList();
ConstraintList::OptimizeSelection StockpileOptimizeSelection(OptimizationMode mode,
                                                             std::optional<int> element, int optimizeOn);
// The list as stored: product slots in element order, then left slots.
ConstraintList LoadStockpileConstraints(const CSTKOptParameters& parameters);
void StoreStockpileConstraints(const ConstraintList& list, CSTKOptParameters& parameters);

// What "Optimize" reads from the dialog, stored before anything is checked.
struct StockpileOptimizeFields {
    int modeListPosition = 1;
    std::string element;
    double target = 0.0;
    double tonnage = 0.0;
    std::vector<std::string> stockpiles; // selected entries, in list order
    std::vector<std::string> additives;
};
void StoreOptimizeFields(const StockpileOptimizeFields& fields, CSTKOptParameters& parameters);

} // namespace kalvera
