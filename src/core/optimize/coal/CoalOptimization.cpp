/*
 * Builds, runs and reports the optimization of a coal mix. Coals carry 25 figures under a coal
 * index: five of the coal itself, then the ash chemistry, which is shifted to the element
 * numbering whenever shared element code is used. CoalModelInput turns request and coals into the
 * shared model, RunOptimization solves it with the coefficients of CoalModelRules, and a
 * successful run goes on to CoalMixComposition and CoalReport. Coals, model sources and resulting
 * tonnes share one order, so none may be dropped or sorted in between.
 */
#include "optimize/coal/CoalOptimization.h"

#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/Statement.h"
#include "messages/MessageTable.h"
#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationReport.h"

namespace kalvera {

namespace {

// The order is that of the coal index, and the names serve both as labels and as column names of
// the table.
constexpr std::array<std::string_view, kCoalAshFirst> kCoalOwnLabels{"BTU", "Ash", "Humidity", "Volatiles",
                                                                     "Sulfur"};
// The reverse of ElementOfCoalIndex: element e sits at coal index e + 4.
constexpr int kCoalCostFactor = CostFactor + kCoalAshFirst - 1;

// Valid only from kCoalAshFirst on: index 5 is element 1 and index 24 is element 20. The coal's
// own figures have no element number.
constexpr int ElementOfCoalIndex(int c) {
    return c - kCoalAshFirst + 1;
}

size_t At(int index) {
    return static_cast<size_t>(index);
}

// BTU .. C4AF as the table names them.
std::string CoalColumns() {
    // Each name is preceded by a comma, so the text can only follow another column.
    // ReadCoalSources relies on the index order to find its values.
    std::string columns;
    for (int c = 0; c < kCoalElementCount; ++c)
        columns += ", " + QuoteName(c < kCoalAshFirst ? kCoalOwnLabels[At(c)]
                                                      : ElementFieldName(ElementOfCoalIndex(c)));
    return columns;
}

// The ash chemistry in element order, for the shared linear forms.
Composition AshComposition(const std::array<float, kCoalElementCount>& values) {
    // Elements without a coal index, such as Titration, stay 0.
    Composition ash{};
    for (int c = kCoalAshFirst; c < kCoalElementCount; ++c)
        ash[At(ElementOfCoalIndex(c))] = values[At(c)];
    return ash;
}

// Figures weighed by tonnes in the mix: the coal's own, the oxides and the cost factor.
bool IsWeighedCoalIndex(int c) {
    // The range relies on the oxides standing before the derived figures in the element list. The
    // cost factor lies outside it and is named separately.
    return c <= P2O5 + kCoalAshFirst - 1 || c == kCoalCostFactor;
}

} // namespace

std::string_view CoalElementLabel(int index) {
    if (index < 0 || index >= kCoalElementCount)
        return {};
    return index < kCoalAshFirst ? kCoalOwnLabels[At(index)] : ElementLabel(ElementOfCoalIndex(index));
}

std::vector<std::string> CoalElementLabels() {
    std::vector<std::string> labels;
    for (int c = 0; c < kCoalElementCount; ++c)
        labels.emplace_back(CoalElementLabel(c));
    return labels;
}

// The comparison is exact. The initial setting "Titration" is no coal label and so gives nullopt,
// meaning that nothing is chosen yet.
std::optional<int> FindCoalElementByLabel(std::string_view label) {
    for (int c = 0; c < kCoalElementCount; ++c)
        if (CoalElementLabel(c) == label)
            return c;
    return std::nullopt;
}

// Returns one COAL per name, in the order given. A name without a record leaves a default COAL, so
// positions still match the request.
std::vector<COAL> ReadCoalSources(Database& db, const std::vector<std::string>& names) {
    static const std::string sql =
        "SELECT [Name], [Quantity]" + CoalColumns() + " FROM [Coal] WHERE [Name] = ? ORDER BY rowid LIMIT 1";
    std::vector<COAL> coals;
    for (const std::string& name : names) {
        Statement& statement = db.Cached(sql);
        statement.Bind(1, Variant(name));
        COAL coal;
        if (statement.Step()) {
            coal.Name = statement.ColumnText(0);
            coal.Quantity = statement.ColumnDouble(1);
            // Name and Quantity take columns 0 and 1, so BTU is column 2 and C4AF column 26.
            for (int c = 0; c < kCoalElementCount; ++c)
                coal.Values[At(c)] = static_cast<float>(statement.ColumnDouble(2 + c));
        }
        // The cached statement is shared between turns and calls, so it has to be reset before its
        // parameter is bound again.
        statement.Reset();
        coals.push_back(std::move(coal));
    }
    return coals;
}

std::vector<std::string> ListCoalNames(Database& db) {
    std::vector<std::string> names;
    Statement statement(db, "SELECT [Name] FROM [Coal] ORDER BY rowid");
    while (statement.Step())
        names.push_back(statement.ColumnText(0));
    return names;
}

// Sums over every record of each name, whereas ReadCoalSources takes just the first. For 100 t at
// 6000 and 300 t at 6400 the text shows 400 t and 6300 KCal/Kg.
std::string CoalRunningTotalText(Database& db, const std::vector<std::string>& names) {
    if (names.empty())
        return {};
    static const std::string sql =
        "SELECT [Quantity], [BTU], [Ash], [CostFactor] FROM [Coal] WHERE [Name] = ? ORDER BY rowid";
    double tonnes = 0.0;
    double btu = 0.0;
    double ash = 0.0;
    double cost = 0.0;
    for (const std::string& name : names) {
        Statement& statement = db.Cached(sql);
        statement.Bind(1, Variant(name));
        while (statement.Step()) {
            const double q = statement.ColumnDouble(0);
            tonnes += q;
            btu += statement.ColumnDouble(1) * q;
            ash += statement.ColumnDouble(2) * q;
            cost += statement.ColumnDouble(3) * q;
        }
        statement.Reset();
    }
    // With no tonnes there is nothing to divide by, and the sums are shown as they are.
    if (tonnes > 0.0) {
        btu /= tonnes;
        ash /= tonnes;
        cost /= tonnes;
    }
    return Printf("Quantity %.2lf   KCal/Kg %.2f   Ash %.2f   Cost Factor %.2f", tonnes, btu, ash, cost);
}

// The element is a coal index here, so it reads listValues and not the element-ordered values. A
// source without that list makes at() throw.
float CoalModelRules::ValueOf(const OptimizationSource& source, int element) const {
    return source.listValues.at(At(element));
}

// A limit on an average becomes a sum of tonnes times (value - bound), compared with 0. With an
// ash bound of 14, coals of 12 and 18 get -2 and 4; 2 t and 1 t then sum to 0, and their mix has
// exactly 14. Ash chemistry goes to the shared linear forms, which also cover ratios.
double CoalModelRules::ElementCoefficient(const OptimizationSource& source, int element, double bound) const {
    if (element < kCoalAshFirst)
        return static_cast<double>(ValueOf(source, element)) - bound;
    return LinearFormCoefficient(source.values, ElementOfCoalIndex(element), bound);
}

double CoalModelRules::ObjectiveCoefficient(const OptimizationSource& source, int element) const {
    if (element < kCoalAshFirst)
        return ValueOf(source, element);
    return ObjectiveNumerator(source.values, ElementOfCoalIndex(element));
}

// Each coal may give from 0 up to its whole stock. The ash chemistry goes into the source in
// element order for the shared forms, and all 25 figures go into listValues for CoalModelRules.
ModelInput CoalModelInput(const CoalOptimizationRequest& request, const std::vector<COAL>& coals) {
    RequireOptimizedElement(request.objective);
    ModelInput input;
    input.request = request.objective.request;
    input.constraints = request.limits;
    for (const COAL& coal : coals) {
        OptimizationSource source =
            BoundedSource(coal.Name, coal.Quantity, AshComposition(coal.Values), 0.0, coal.Quantity);
        source.listValues.assign(coal.Values.begin(), coal.Values.end());
        input.sources.push_back(std::move(source));
    }
    return input;
}

CoalOptimizationRun OptimizeCoal(Database& db, const CoalOptimizationRequest& request,
                                 const std::vector<std::string>& constraintLines) {
    // Too few coals is told before anything is read.
    std::vector<COAL> coals;
    // With fewer than two names the list stays empty, and the overload below answers with the
    // message.
    if (request.coals.size() >= 2)
        coals = ReadCoalSources(db, request.coals);
    return OptimizeCoal(request, std::move(coals), constraintLines);
}

CoalOptimizationRun OptimizeCoal(const CoalOptimizationRequest& request, std::vector<COAL> coals,
                                 const std::vector<std::string>& constraintLines,
                                 const std::atomic<bool>* cancel) {
    CoalOptimizationRun run;
    // The count tested is that of the requested names, not of the coals passed in. On this return
    // the input, composition and report stay unset.
    if (request.coals.size() < 2) {
        run.result.message = ModelMessage{msg::SelectTwoSources, {}};
        return run;
    }
    // The coals are moved into the run before the model is built, so all later steps must use
    // run.coals and not the emptied parameter.
    run.coals = std::move(coals);
    RunOptions options;
    options.cancel = cancel;
    run.input = CoalModelInput(request, run.coals);
    run.result = RunOptimization(*run.input, options, CoalModelRules{});
    if (run.result.Succeeded()) {
        run.composition = CoalMixComposition(run.coals, run.result.tonnes);
        run.report = CoalReport(request, run.coals, constraintLines, run.result, run.composition);
    }
    return run;
}

// Works in two stages: weighed figures are averaged by tonnes, then the others are computed from
// those averages. For example, 60 t with 10 % ash and 40 t with 15 % give 12 %.
CoalMixValues CoalMixComposition(const std::vector<COAL>& coals, const std::vector<double>& tonnes) {
    CoalMixValues mix{};
    double total = 0.0;
    for (size_t j = 0; j < coals.size() && j < tonnes.size(); ++j)
        total += tonnes[j];
    for (int c = 0; c < kCoalElementCount; ++c) {
        if (!IsWeighedCoalIndex(c))
            continue;
        double sum = 0.0;
        bool missing = false;
        for (size_t j = 0; j < coals.size() && j < tonnes.size(); ++j) {
            // A coal that is not used is passed over, so its missing values do not spoil the mix.
            if (tonnes[j] == 0.0)
                continue;
            const float value = coals[j].Values[At(c)];
            missing = missing || IsMissing(value);
            sum += static_cast<double>(value) * tonnes[j];
        }
        // One missing value in a used coal makes the whole figure missing, because averaging the
        // -1 would give a plausible but false number. A total of 0 has the same outcome and avoids
        // the division.
        mix[At(c)] = missing || !(total > 0.0) ? static_cast<double>(kMissing) : sum / total;
    }
    // The ratios, phases and alkali of the mix follow from its weighed ash oxides, free lime 0.
    std::array<double, kElementCount> ash{};
    for (int c = kCoalAshFirst; c < kCoalElementCount; ++c)
        ash[At(ElementOfCoalIndex(c))] = mix[At(c)];
    // Ratios cannot be averaged by tonnes. Equal tonnes of two coals with 10 over 1 and 10 over 10
    // have a mean ratio of 5.5, but their mix has 20 over 11, about 1.82.
    ComputeDerivedElements(ash, 0.0);
    // Only the figures that are not weighed are copied back, so the averages and the cost factor
    // stay as computed above.
    for (int c = kCoalAshFirst; c < kCoalElementCount; ++c)
        if (!IsWeighedCoalIndex(c))
            mix[At(c)] = ash[At(ElementOfCoalIndex(c))];
    return mix;
}

std::string CoalReport(const CoalOptimizationRequest& request, const std::vector<COAL>& coals,
                       const std::vector<std::string>& constraintLines, const OptimizationResult& result,
                       const CoalMixValues& composition) {
    ReportSkeleton report;
    report.title = "Coal Optimization Results\r\n\r\n";
    report.mode = request.objective.request.mode;
    report.elementLabel = request.objective.elementLabel;
    report.constraintLines = constraintLines;
    report.resultsHeading = "Optimized Coal results\r\n\r\n";
    for (size_t j = 0; j < coals.size() && j < result.tonnes.size(); ++j) {
        const double x = result.tonnes[j];
        if (x == 0.0)
            continue;
        // The first percentage is the share of the coal's own stock, the second its share of the
        // mix: 50 t from a stock of 200 t in a mix of 400 t print as 25.00% and 12.50%.
        report.sourceLines.push_back(Printf("%10.2lf tonnes of %s %s (%.2lf%% of Coal, %.2lf%% of mix)\r\n",
                                            x, "Coal ", coals[j].Name.c_str(), 100.0 * x / coals[j].Quantity,
                                            100.0 * x / result.total));
    }
    report.total = result.total;
    std::string block;
    // Six lines of four take the first 24 figures, and the last one follows on a line of its own.
    // The format cuts labels at 11 characters to keep the columns aligned. They are copied to
    // std::string because %s needs a terminated text, which a string_view does not promise.
    for (int c = 0; c < 24; c += 4)
        block += Printf("%11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf\r\n",
                        std::string(CoalElementLabel(c)).c_str(), composition[At(c)],
                        std::string(CoalElementLabel(c + 1)).c_str(), composition[At(c + 1)],
                        std::string(CoalElementLabel(c + 2)).c_str(), composition[At(c + 2)],
                        std::string(CoalElementLabel(c + 3)).c_str(), composition[At(c + 3)]);
    block += Printf("%11.11s %10.2lf\r\n", "C4AF", composition[At(kCoalElementCount - 1)]);
    report.compositionBlock = std::move(block);
    return BuildReport(report);
}

// The labels go in coal index order, the same numbering that CoalModelRules receives as its
// element.
ConstraintList CoalConstraintList() {
    // Modify may move a line onto the optimized element in Target mode; only Add refuses it.
    return ConstraintList(CoalElementLabels(), ConstraintList::Options{});
}

ConstraintList LoadCoalConstraints(const CCoalOptParameters& parameters) {
    ConstraintList list = CoalConstraintList();
    list.Load(ConstraintsOf(parameters));
    return list;
}

} // namespace kalvera
