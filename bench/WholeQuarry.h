#pragma once

// The demo quarry grown to thousands of blasts, for the benchmarks of a whole-quarry press: the core
// one and the dialog's.
#include "chemistry/BlendComposition.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/RecordEdit.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/Transaction.h"
#include "optimize/ConstraintList.h"
#include "optimize/OptimizationMode.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"

#include "BenchFiles.h"

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera::bench {

// A project database holding the demo plant, in a file of this run removed at the end.
struct DemoPlantFile {
    std::string path;
    Database db;

    explicit DemoPlantFile(const std::string& name) : path(TempPath(name)) {
        RemoveDatabase(path);
        db.Create(path);
        CreateProjectSchema(db);
        BuildDemoPlant(db);
    }
    ~DemoPlantFile() {
        db.Close();
        RemoveDatabase(path);
    }
};

// Grows the demo quarry to `count` blasts with copies of its blasts, in one transaction. A copy has a
// name of its own, lies on a pit of its own east of the demo pit (about 500 m wide), and has each
// measured grade within 5 % of its original; missing values stay missing, and storing the record
// recomputes its derived elements.
inline void GrowQuarry(Database& db, size_t count) {
    std::vector<EditRecord> demo;
    for (Recordset rs = Recordset::OpenTable(db, "Blast"); !rs.IsEOF(); rs.MoveNext())
        demo.push_back(LoadRecord(db, RecordTable::Blast, rs.GetBookmark()).value());
    const auto field = [](std::string_view name) {
        return static_cast<size_t>(EditFieldIndex(RecordTable::Blast, name));
    };
    std::vector<size_t> grades;
    for (int e = Titration; e <= P2O5; ++e)
        grades.push_back(field(ElementFieldName(e)));
    grades.push_back(field(ElementFieldName(Cl)));
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> vary(0.95, 1.05);
    Transaction transaction(db);
    for (size_t i = demo.size(); i < count; ++i) {
        const size_t copy = i / demo.size();
        EditRecord blast = demo[i % demo.size()];
        std::get<std::string>(blast.values.at(0)) += "-" + std::to_string(copy);
        std::get<double>(blast.values.at(field("East"))) += 600.0 * static_cast<double>(copy);
        for (size_t grade : grades) {
            double& value = std::get<double>(blast.values.at(grade));
            if (value != kMissing)
                value = static_cast<float>(value * vary(rng));
        }
        AddRecord(db, RecordTable::Blast, blast);
    }
    transaction.Commit();
}

// The demo quarry grown to a given number of blasts, every one of them selected, with their blend.
struct WholeQuarry {
    DemoPlantFile file;
    COptimizationParameters parameters;
    Blend blend;

    explicit WholeQuarry(size_t blasts) : file("quarry-" + std::to_string(blasts) + ".kvdb") {
        GrowQuarry(file.db, blasts);
        parameters.selected = ListBlastNames(file.db, false, {});
        const std::vector<BLAST> read = ReadSelectedBlasts(file.db, parameters.selected);
        std::vector<BlendPart> parts;
        for (const BLAST& blast : read)
            parts.push_back({&blast.Values, blast.Quantity});
        blend = BlendComposition(parts);
    }
};

// Each quarry is built once per process, at its first case.
inline WholeQuarry& QuarryOf(size_t blasts) {
    static std::map<size_t, std::unique_ptr<WholeQuarry>> quarries;
    std::unique_ptr<WholeQuarry>& quarry = quarries[blasts];
    if (!quarry)
        quarry = std::make_unique<WholeQuarry>(blasts);
    return *quarry;
}

// The whole-quarry request: the optimized element brought to the quarry's own value rounded to 0.01
// (in Target), with 30 % of the quarry's tonnes asked for, under twelve constraints within 10 % of the
// quarry's blend.
struct QuarryRequest {
    struct Bound {
        int element;
        double min;
        double max;
    };
    int element = LSF;
    double target = 0.0;
    double tonnage = 0.0;
    std::vector<Bound> bounds;
};

inline QuarryRequest RequestFor(const WholeQuarry& quarry) {
    QuarryRequest request;
    request.target = std::round(100.0 * quarry.blend.values[request.element]) / 100.0;
    request.tonnage = std::round(0.3 * quarry.blend.tonnes);
    for (int e : {Titration, SiO2, Al2O3, Fe2O3, CaO, MgO, LOI, SO3, K2O, Na2O, MS, MA})
        request.bounds.push_back({e, 0.9 * quarry.blend.values[e], 1.1 * quarry.blend.values[e]});
    return request;
}

// The whole-quarry request in a mode as the dialog takes it: its parameters and its constraint list.
struct QuarryPress {
    QuarryRequest request;
    COptimizationParameters parameters;
    ConstraintList list;
};

inline QuarryPress PressFor(const WholeQuarry& quarry, OptimizationMode mode) {
    QuarryPress press{RequestFor(quarry), quarry.parameters, {}};
    press.parameters.mode = CodeOf(mode);
    press.parameters.element = ElementLabel(press.request.element);
    press.parameters.target = press.request.target;
    press.parameters.tonnage = press.request.tonnage;
    const ConstraintList::OptimizeSelection optimize{mode, press.request.element};
    for (const QuarryRequest::Bound& bound : press.request.bounds)
        press.list.Add(bound.element, bound.min, bound.max, optimize);
    StoreConstraints(press.list.Constraints(), press.parameters);
    return press;
}

} // namespace kalvera::bench
