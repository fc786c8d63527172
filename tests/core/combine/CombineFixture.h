/*
 * Builds blasts and combination setups in memory and writes the blasts to the fixture's database,
 * where the code under test reads them. A test makes a CombinationBlast, changes what it needs,
 * then inserts it, normally before a working copy is opened. Measured values and standard
 * deviations go to separate tables, joined only by the blast name.
 */
#pragma once

#include "blastopt/BlastFixture.h"
#include "chemistry/ChemistryCoefficients.h"
#include "combine/CombinationAnalysis.h"

#include <string>

namespace kalvera::testing {

// A blast of plausible limestone chemistry; tests change what they need.
inline CombinationBlast MakeBlast(const std::string& name, double quantity, float siO2, float sdSiO2 = 0.5f) {
    CombinationBlast b;
    b.name = name;
    b.quantity = quantity;
    b.values[Titration] = 80;
    b.values[SiO2] = siO2;
    b.values[Al2O3] = 3;
    b.values[Fe2O3] = 2;
    b.values[CaO] = 44;
    b.values[MgO] = 1;
    b.values[Cl] = 0.01f;
    // Runs after the base oxides are set; a test that later changes one of them leaves the derived
    // values as computed here.
    ComputeDerivedElements(b.values, 0.0);
    b.std[SiO2] = sdSiO2;
    return b;
}

// A setup with the target SiO2 = value, the default restrictions and ranking by smallest std of SiO2.
inline CombinationSetup SiO2Target(double tonnage, double value) {
    CombinationSetup s;
    s.tonnage = tonnage;
    s.targetElement = SiO2;
    s.targetValue = value;
    s.targetLabel = "SiO2";
    s.quantityOn = true;
    s.ranking = 2;
    s.stdElement = SiO2;
    s.stdLabel = "SiO2";
    return s;
}

// A project database whose Blast and stdBlast tables take whole CombinationBlast records.
class CombineDatabase : public BlastDatabase {
protected:
    void SetUp() override {
        BlastDatabase::SetUp();
        // Assigns through a shared reference, so coefficients changed by an earlier test do not
        // carry over.
        CurrentCoefficients() = ChemistryCoefficients{};
    }

    // With withStd false the blast gets no deviations row at all, rather than a row of zeros.
    void Insert(const CombinationBlast& b, double east = 0.0, bool withStd = true,
                const std::string& table = "Blast") {
        std::string fields = "[Name], [East], [Quantity]", marks = "?, ?, ?";
        std::vector<Variant> values{Variant(b.name), Variant(east), Variant(b.quantity)};
        for (int e = 0; e < kElementCount; ++e) {
            fields += ", " + QuoteName(ElementFieldName(e));
            marks += ", ?";
            // Widening keeps the float's rounding: 17.1f is stored as about 17.1000004, so
            // expected figures must start from the same float.
            values.emplace_back(static_cast<double>(b.values[static_cast<size_t>(e)]));
        }
        db.Execute("INSERT INTO " + QuoteName(table) + " (" + fields + ") VALUES (" + marks + ")", values);
        if (!withStd)
            return;
        std::string stdFields = "[Name]", stdMarks = "?";
        std::vector<Variant> stdValues{Variant(b.name)};
        for (int e = 0; e < kStdElementCount; ++e) {
            stdFields += ", " + QuoteName(ElementFieldName(e));
            stdMarks += ", ?";
            stdValues.emplace_back(static_cast<double>(b.std[static_cast<size_t>(e)]));
        }
        const std::string stdTable = table == "Blast" ? "stdBlast" : "temp-stdBlast";
        db.Execute("INSERT INTO " + QuoteName(stdTable) + " (" + stdFields + ") VALUES (" + stdMarks + ")",
                   stdValues);
    }
    Variant TempQuantity(const std::string& name) {
        // SQLite looks in the temp schema first, so this reads the connection's own copy while one
        // is open, otherwise the file's table.
        return db.QueryValue("SELECT [Quantity] FROM [temp-Blast] WHERE [Name] = ?", {Variant(name)});
    }
};

} // namespace kalvera::testing
