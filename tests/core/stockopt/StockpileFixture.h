/*
 * Adds stockpiles and additives to the database that BlastDatabase sets up, so that optimization
 * and save tests can work on known chemistry. Values builds a composition that differs only in
 * SiO2, the Add methods store it, and Entries turns names into the selection strings the optimizer
 * takes. StockpileQuantity reads a quantity back after the code under test has run.
 */
#pragma once

#include "blastopt/BlastFixture.h"

#include "chemistry/ChemistryCoefficients.h"
#include "database/CompositionRecord.h"
#include "optimize/stockpile/StockpileOptimization.h"

namespace kalvera::testing {

// A project database with stockpiles and additives of simple chemistry: SiO2 as given, the rest plausible.
class StockpileDatabase : public BlastDatabase {
protected:
    void SetUp() override {
        BlastDatabase::SetUp();
        // Assigned for each test, so coefficients set by an earlier one do not carry over.
        CurrentCoefficients() = ChemistryCoefficients{};
    }

    static Composition Values(float siO2) {
        Composition v{};
        v[Titration] = 80;
        v[SiO2] = siO2;
        v[Al2O3] = 3;
        v[Fe2O3] = 2;
        v[CaO] = 44;
        v[MgO] = 1;
        v[CostFactor] = 1;
        v[Cl] = 0.01f;
        // Comes last because it works on the values already placed in v.
        ComputeDerivedElements(v, 0.0);
        return v;
    }

    // Taking a whole composition lets a test alter single elements first, for example set Cl to
    // kMissing.
    void AddStockpile(const std::string& name, double quantity, Composition v) {
        CompositionRecord record{name, "Pit", quantity, {}};
        for (int e = 0; e < kElementCount; ++e)
            record.values[static_cast<size_t>(e)] = v[static_cast<size_t>(e)];
        AppendCompositionRecord(db, "Stockpile", record);
    }
    void AddStockpile(const std::string& name, double quantity, float siO2) {
        AddStockpile(name, quantity, Values(siO2));
    }

    void AddAdditive(const std::string& name, Composition v) {
        std::string fields = "[Name]", marks = "?";
        std::vector<Variant> values{Variant(name)};
        // Column names, marks and values grow together, with the name first, so each mark binds
        // the value of its own column.
        for (int e = 0; e < kElementCount; ++e) {
            fields += ", " + QuoteName(ElementFieldName(e));
            marks += ", ?";
            values.emplace_back(v[static_cast<size_t>(e)]);
        }
        db.Execute("INSERT INTO [Additives] (" + fields + ") VALUES (" + marks + ")", values);
    }

    static std::vector<std::string> Entries(std::initializer_list<const char*> names) {
        std::vector<std::string> entries;
        for (const char* name : names)
            entries.push_back(StockpileListEntry(name));
        return entries;
    }

    // Meant for a name that occurs once: with several records of one name, the query does not say
    // whose quantity comes back.
    double StockpileQuantity(const std::string& name) {
        return db.QueryValue("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = ?", {Variant(name)})
            .ToDouble();
    }
};

} // namespace kalvera::testing
