/*
 * Runs a stockpile optimization from the selected list entries to the finished report. Entries are
 * turned back into names, read into STK columns with tonnage bounds, converted to a ModelInput and
 * solved by the shared driver, with StockpileModelRules adding the limits on what stays behind.
 * The column order, stockpiles first and additives after, is relied on throughout: a column's
 * index against the stockpile count decides which kind it is. The last functions move the dialog's
 * constraints and fields to and from CSTKOptParameters.
 */
#include "optimize/stockpile/StockpileOptimization.h"

#include "chemistry/BlendComposition.h"
#include "chemistry/DerivedElements.h"
#include "database/Database.h"
#include "database/Statement.h"
#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationReport.h"
#include "optimize/RunningTotal.h"
#include "optimize/TonnageConstraintList.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kalvera {

namespace {

constexpr std::string_view kEntryStart = "[Name]='";

// Each name brings its own leading comma, so the text can directly follow a fixed column in a
// SELECT. Columns come out in element order, which ReadValues depends on.
std::string ElementColumns() {
    std::string columns;
    for (int e = 0; e < kElementCount; ++e)
        columns += ", " + QuoteName(ElementFieldName(e));
    return columns;
}

// The argument first is the result column of element 0: 3 after Name, Source and Quantity, 1 after
// Name alone. Values are narrowed to single precision on the way in.
void ReadValues(Statement& statement, int first, Composition& values) {
    for (int e = 0; e < kElementCount; ++e)
        values[static_cast<size_t>(e)] = static_cast<float>(statement.ColumnDouble(first + e));
}

// Formats twice, first to measure and then to write, so a long name is not cut. The format must
// take a double, two strings and two doubles in exactly that order, since the compiler cannot
// check it against the arguments here.
std::string Printf(const char* format, double a, const std::string& b, const std::string& c, double d,
                   double e) {
    const int size = std::snprintf(nullptr, 0, format, a, b.c_str(), c.c_str(), d, e);
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a, b.c_str(), c.c_str(), d, e);
    return text;
}

std::string LeftLine(double left, const std::string& name) {
    const int size = std::snprintf(nullptr, 0, "%10.2lf tonnes of stockpile %s\r\n", left, name.c_str());
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, "%10.2lf tonnes of stockpile %s\r\n", left, name.c_str());
    return text;
}

// A fixed buffer will do because no name is involved: the fixed text takes 30 characters, which
// leaves 33 for the number.
std::string TonnageLeftLine(double left) {
    char text[64];
    std::snprintf(text, sizeof text, "Tonnage left in stockpiles: %10.2lf\r\n", left);
    return text;
}

} // namespace

// The name is inserted without escaping quotes. That works because the entry is never run as SQL
// here; NameOfListEntry recovers the name and the queries bind it.
std::string StockpileListEntry(std::string_view name) {
    return std::string(kEntryStart) + std::string(name) + "'";
}

// Strips only the outer frame, so a quote inside the name survives. For [Name]='North' the entry
// has 14 characters and the prefix 8, which leaves 14 - 8 - 1 = 5 for North. Text without the
// frame is returned unchanged.
std::string NameOfListEntry(std::string_view entry) {
    // The extra 1 demands a separate closing quote; otherwise the bare prefix, which ends in a
    // quote itself, would pass and the length below would wrap around.
    if (entry.size() < kEntryStart.size() + 1 || entry.substr(0, kEntryStart.size()) != kEntryStart ||
        entry.back() != '\'')
        return std::string(entry);
    return std::string(entry.substr(kEntryStart.size(), entry.size() - kEntryStart.size() - 1));
}

// Names and stockpile entries are pushed in pairs, so an index is valid for both lists. Repeated
// names are kept.
StockpileSourceLists ListStockpileSources(Database& db) {
    StockpileSourceLists lists;
    Statement stockpiles(db, "SELECT [Name] FROM [Stockpile] ORDER BY rowid");
    while (stockpiles.Step()) {
        lists.stockpileNames.push_back(stockpiles.ColumnText(0));
        lists.stockpileEntries.push_back(StockpileListEntry(lists.stockpileNames.back()));
    }
    Statement additives(db, "SELECT [Name] FROM [Additives] ORDER BY rowid");
    while (additives.Step())
        lists.additiveEntries.push_back(StockpileListEntry(additives.ColumnText(0)));
    return lists;
}

// Gives one STK per entry even when the name is not found, since later steps match columns to
// entries by position. A stockpile that is not found has no values read and an upper tonnage of 0.
std::vector<STK> ReadStockpileSources(Database& db, const std::vector<std::string>& stockpileEntries,
                                      const std::vector<std::string>& additiveEntries,
                                      const std::vector<TonnageLine>& bounds) {
    static const std::string stockpileSql = "SELECT [Name], [Source], [Quantity]" + ElementColumns() +
                                            " FROM [Stockpile] WHERE [Name] = ? ORDER BY rowid LIMIT 1";
    static const std::string additiveSql =
        "SELECT [Name]" + ElementColumns() + " FROM [Additives] WHERE [Name] = ? ORDER BY rowid LIMIT 1";
    std::vector<STK> sources;
    for (const std::string& entry : stockpileEntries) {
        Statement& statement = db.Cached(stockpileSql);
        statement.Bind(1, Variant(NameOfListEntry(entry)));
        STK stk;
        if (statement.Step()) {
            stk.Name = statement.ColumnText(0);
            stk.Source = statement.ColumnText(1);
            stk.Quantity = statement.ColumnDouble(2);
            ReadValues(statement, 3, stk.Values);
        }
        // The cached statement is used again for the next entry, so it is reset whether or not a
        // row was found.
        statement.Reset();
        stk.maxTonnage = stk.Quantity;
        // Several lines may name the same stockpile, and each can only narrow the range. With 500
        // t in stock and upper limits of 400 and 600, the maximum becomes 400.
        for (const TonnageLine& bound : bounds)
            if (bound.name == stk.Name) {
                stk.minTonnage = std::max(stk.minTonnage, bound.min);
                stk.maxTonnage = std::min(stk.maxTonnage, bound.max);
            }
        sources.push_back(std::move(stk));
    }
    for (const std::string& entry : additiveEntries) {
        Statement& statement = db.Cached(additiveSql);
        statement.Bind(1, Variant(NameOfListEntry(entry)));
        STK stk;
        if (statement.Step()) {
            stk.Name = statement.ColumnText(0);
            ReadValues(statement, 1, stk.Values);
        }
        statement.Reset();
        // An additive has no stock of its own, so it gets this constant as its quantity. Source
        // stays empty, and the two together are how StockpileModelInput recognizes an unlimited
        // source. The tonnage lines are not applied to additives.
        stk.Quantity = kAdditiveTonnes;
        stk.maxTonnage = kAdditiveTonnes;
        sources.push_back(std::move(stk));
    }
    return sources;
}

std::vector<STK> ReadStockpileSources(Database& db, const StockpileOptimizationRequest& request) {
    return ReadStockpileSources(db, request.stockpiles, request.additives, request.tonnageLines);
}

// Sums every record carrying a selected name, whereas ReadStockpileSources takes only the first,
// so with repeated names this total can exceed what the optimization may use.
std::string StockpileRunningTotalText(Database& db, const std::vector<std::string>& stockpileEntries) {
    if (stockpileEntries.empty())
        return {};
    static const std::string sql =
        "SELECT [Quantity]" + ElementColumns() + " FROM [Stockpile] WHERE [Name] = ? ORDER BY rowid";
    double tonnes = 0.0;
    std::array<float, kElementCount> sums{};
    for (const std::string& entry : stockpileEntries) {
        Statement& statement = db.Cached(sql);
        statement.Bind(1, Variant(NameOfListEntry(entry)));
        while (statement.Step()) {
            const double q = statement.ColumnDouble(0);
            tonnes += q;
            // The product is formed in double, but the running sum is rounded to single precision
            // after each record.
            for (int e = 0; e < kElementCount; ++e)
                sums[static_cast<size_t>(e)] = static_cast<float>(
                    sums[static_cast<size_t>(e)] + static_cast<float>(statement.ColumnDouble(1 + e)) * q);
        }
        statement.Reset();
    }
    std::array<double, kElementCount> values{};
    for (int e = 0; e < kElementCount; ++e)
        values[static_cast<size_t>(e)] = sums[static_cast<size_t>(e)];
    // Averaged elements become tonnage-weighted means: 100 t at 2.0 and 300 t at 4.0 sum to 1400,
    // and 1400 / 400 = 3.5. The derived ones are computed afterwards from those means, because
    // ratios cannot be averaged by weight. Zero tonnes skips the division.
    if (tonnes > 0.0) {
        for (int e = 0; e < kElementCount; ++e)
            if (IsAveragedElement(e))
                values[static_cast<size_t>(e)] /= tonnes;
        ComputeDerivedElements(values, 0.0);
    }
    return RunningTotalLine(tonnes, values);
}

// The first check that finds something decides the message, so the order here is the order in
// which the user hears of problems. The limits on the left material need their own pass because
// they live in the rules, not in the input.
std::optional<ModelMessage> StockpileModelRules::FindMissingValue(const ModelInput& input) const {
    if (auto message = missing::InConstrained(input, input.constraints, *this))
        return message;
    if (auto message = missing::InConstrained(input, left_, *this))
        return message;
    if (auto message = missing::InTargetElement(input, *this))
        return message;
    if (auto message = missing::InQuantities(input))
        return message;
    return missing::InOptimizedElement(input, *this);
}

// Take a form of value minus bound, a maximum of 4 and two stockpiles of 100 t with values 5 and
// 3. The forms are 1 and -1, so the row reads -x1 + x2 <= 0: at least as much must be taken from
// the richer stockpile as from the other.
void StockpileModelRules::AddRowsAfterElements(ProgramPair& programs, const ModelInput& input) const {
    // What stays in the stockpiles, sum v (Q - x) / sum (Q - x), between lo and hi: with L the row's linear
    // form, sum -L x <= sum -L Q. Additives never stay, so their coefficients are 0.
    const size_t stockpiles = std::min(stockpiles_, input.sources.size());
    for (const ElementLimit& limit : left_) {
        for (const auto& [bound, type] :
             {std::pair{limit.max, ClpSolve::LessEqual}, std::pair{limit.min, ClpSolve::GreaterEqual}}) {
            std::vector<double> row(input.sources.size(), 0.0), slope(input.sources.size(), 0.0);
            double rhs = 0.0, rhsSlope = 0.0;
            for (size_t j = 0; j < stockpiles; ++j) {
                const double form = ElementCoefficient(input.sources[j], limit.element, bound);
                row[j] = -form;
                rhs += -form * input.sources[j].quantity;
                // The change of the row's coefficient when the bound rises by 1, found by
                // evaluating the form at both bounds. For value minus bound it is 1, and rhsSlope
                // then adds up to the stock quantities.
                slope[j] = form - ElementCoefficient(input.sources[j], limit.element, bound + 1.0);
                rhsSlope += slope[j] * input.sources[j].quantity;
            }
            // Must come before AddRow, because the current row count is the index the new row is
            // about to get.
            programs.limits.push_back(LimitRow{LimitRow::Kind::LeftElement,
                                               static_cast<int>(programs.p1.rows.size()), limit.element, -1,
                                               type, bound, std::move(slope), rhsSlope});
            programs.p1.AddRow(row, rhs, type);
            programs.p2.AddRow(row, rhs, type);
        }
    }
}

// Turns away Maximize Tonnage, which this model does not offer. The limits on the left material
// are not copied into the input; they reach the solver through StockpileModelRules.
ModelInput StockpileModelInput(const StockpileOptimizationRequest& request, const std::vector<STK>& sources) {
    if (request.objective.request.mode == OptimizationMode::MaximizeTonnage)
        throw std::invalid_argument("unknown optimization mode " +
                                    std::to_string(CodeOf(OptimizationMode::MaximizeTonnage)));
    RequireOptimizedElement(request.objective);
    ModelInput input;
    input.request = request.objective.request;
    input.constraints = request.product;
    for (const STK& stk : sources) {
        input.sources.push_back(
            BoundedSource(stk.Name, stk.Quantity, stk.Values, stk.minTonnage, stk.maxTonnage));
        // Exact comparison works because ReadStockpileSources assigns this very constant.
        input.sources.back().unlimited = stk.Source.empty() && stk.Quantity == kAdditiveTonnes;
    }
    return input;
}

StockpileOptimizationRun OptimizeStockpiles(Database& db, const StockpileOptimizationRequest& request,
                                            const std::vector<std::string>& constraintLines) {
    // Too few sources is told before anything is read.
    std::vector<STK> sources;
    if (request.stockpiles.size() + request.additives.size() >= 2)
        sources = ReadStockpileSources(db, request);
    return OptimizeStockpiles(request, std::move(sources), constraintLines);
}

// The sources must follow the request's order, stockpiles and then additives, as the first
// request.stockpiles.size() columns are treated as stockpiles.
StockpileOptimizationRun OptimizeStockpiles(const StockpileOptimizationRequest& request,
                                            std::vector<STK> sources,
                                            const std::vector<std::string>& constraintLines,
                                            const std::atomic<bool>* cancel) {
    StockpileOptimizationRun run;
    if (request.stockpiles.size() + request.additives.size() < 2) {
        run.result.message = ModelMessage{msg::SelectTwoSources, {}};
        return run;
    }
    run.sources = std::move(sources);
    run.stockpileCount = request.stockpiles.size();
    const StockpileModelRules rules(request.left, run.stockpileCount);
    RunOptions options;
    options.cancel = cancel;
    // Stored in the run before solving, so the input remains available to the caller when the
    // optimization does not succeed.
    run.input = StockpileModelInput(request, run.sources);
    run.result = RunOptimization(*run.input, options, rules);
    if (run.result.Succeeded())
        run.report = StockpileReport(request, run.sources, run.stockpileCount, constraintLines, run.result);
    return run;
}

// Treats a column without a tonnage as untouched, so its whole quantity counts as left.
LeftInStockpilesResult LeftInStockpiles(const std::vector<STK>& sources, size_t stockpileCount,
                                        const std::vector<double>& tonnes) {
    LeftInStockpilesResult left;
    std::vector<BlendPart> parts;
    for (size_t s = 0; s < stockpileCount && s < sources.size(); ++s) {
        const double x = s < tonnes.size() ? tonnes[s] : 0.0;
        // Clamped because solver rounding can take slightly more than the stock, and a negative
        // weight would distort the blend.
        const double remaining = std::max(0.0, sources[s].Quantity - x);
        left.remaining.push_back(remaining);
        // Points into sources, which therefore has to stay unchanged until the blend is computed.
        parts.push_back(BlendPart{&sources[s].Values, remaining});
        left.total += remaining;
    }
    if (left.total > 0.0) {
        left.values = BlendComposition(parts, 0.0).values;
    } else {
        // Nothing left to weigh: the averaged elements are unknown.
        for (int e = 0; e < kElementCount; ++e)
            if (IsAveragedElement(e))
                left.values[static_cast<size_t>(e)] = kMissing;
        ComputeDerivedElements(left.values, 0.0);
    }
    return left;
}

// Lists the sources used, then the mix, then the material left. A source with nothing taken is
// missing from the first part, yet an unused stockpile still appears in the last with its full
// quantity.
std::string StockpileReport(const StockpileOptimizationRequest& request, const std::vector<STK>& sources,
                            size_t stockpileCount, const std::vector<std::string>& constraintLines,
                            const OptimizationResult& result) {
    ReportSkeleton report;
    report.title = "Stockpile Optimization Results\r\n\r\n";
    report.mode = request.objective.request.mode;
    report.elementLabel = request.objective.elementLabel;
    report.constraintLines = constraintLines;
    report.resultsHeading = "Optimized stockpile results\r\n\r\n";
    for (size_t j = 0; j < sources.size() && j < result.tonnes.size(); ++j) {
        const double x = result.tonnes[j];
        if (x == 0.0)
            continue;
        const bool stockpile = j < stockpileCount;
        // Taking 250 t from a stockpile of 1000 t for a mix of 500 t prints 25.00% of stockpile
        // and 50.00% of mix.
        report.sourceLines.push_back(
            Printf("%10.2lf tonnes of %s %s (%.2lf%% of stockpile, %.2lf%% of mix) \r\n", x,
                   stockpile ? "Stockpile " : "Additive", sources[j].Name, 100.0 * x / sources[j].Quantity,
                   100.0 * x / result.total));
    }
    report.total = result.total;
    report.composition = result.blend.values;
    report.lastLine = ReportSkeleton::LastCompositionLine::C4AFAndCl;

    std::string& trailer = report.trailer;
    trailer = "\r\n\r\nMaterial left in Stockpiles\r\n\r\n";
    const LeftInStockpilesResult left = LeftInStockpiles(sources, stockpileCount, result.tonnes);
    for (size_t s = 0; s < left.remaining.size(); ++s)
        trailer += LeftLine(left.remaining[s], sources[s].Name);
    trailer += "\r\n";
    // With additives alone there is no left material, so a sentence replaces the total and
    // composition.
    if (stockpileCount == 0) {
        trailer += "No stockpile material selected in this optimization\r\n";
    } else {
        trailer += TonnageLeftLine(left.total);
        trailer += FormatCompositionBlock(left.values, ReportSkeleton::LastCompositionLine::C4AFAndCl);
    }
    return BuildReport(report);
}

// The position of a group is its index: product 0, left 1. LoadStockpileConstraints and
// StoreStockpileConstraints use the same order, so all three must change together.
ConstraintList StockpileConstraintList() {
    ConstraintList::Options options;
    options.refuseModifyOnTargetElement = true;
    options.selectAdded = true;
    options.groups = {{" (in Product)", true}, {" (Left in stockpiles)", false}};
    return ConstraintList(options);
}

// The parameters code On Product as 0, so the flag is the inverse of the stored number.
ConstraintList::OptimizeSelection StockpileOptimizeSelection(OptimizationMode mode,
                                                             std::optional<int> element, int optimizeOn) {
    return {mode, element, optimizeOn == 0};
}

ConstraintList LoadStockpileConstraints(const CSTKOptParameters& parameters) {
    ConstraintList list = StockpileConstraintList();
    list.Load({ConstraintsOf(parameters, StockpileGroup::Product),
               ConstraintsOf(parameters, StockpileGroup::Left)});
    return list;
}

void StoreStockpileConstraints(const ConstraintList& list, CSTKOptParameters& parameters) {
    StoreConstraints(list.Constraints(0), parameters, StockpileGroup::Product);
    StoreConstraints(list.Constraints(1), parameters, StockpileGroup::Left);
}

// A list position that matches no mode is stored as Maximize. The optimizeOn choice, the
// constraint slots and the tonnage lines keep their earlier values and must be stored separately.
void StoreOptimizeFields(const StockpileOptimizeFields& fields, CSTKOptParameters& parameters) {
    const std::optional<OptimizationMode> mode = ModeFromListPosition(fields.modeListPosition);
    parameters.mode = CodeOf(mode.value_or(OptimizationMode::Maximize));
    parameters.element = fields.element;
    parameters.target = fields.target;
    parameters.tonnage = fields.tonnage;
    parameters.selectedStockpiles = fields.stockpiles;
    parameters.selectedAdditives = fields.additives;
}

} // namespace kalvera
