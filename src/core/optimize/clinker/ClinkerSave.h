#pragma once

#include "optimize/clinker/ClinkerReport.h"
#include "optimize/clinker/ClinkerSource.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;
class UserInterface;

// What "Save..." of the clinker results works on: the columns of the run with their entries (the
// record conditions), what was read of them, the tonnes taken and the two compositions of the report.
struct ClinkerSaveInput {
    ClinkerSelection selection = ClinkerSelection::CrudeAndCoal;
    std::vector<std::string> entries; // per column, in column order
    std::vector<SOURCE> sources;
    std::vector<double> tonnes; // per column, 0 where not listed
    ElementValues clinker{};
    ElementValues crude{};
};

// The two tonnages of the saved records: D, the crude that the stockpiles and additives make, and B,
// the LOI-free clinker of every column (a coal's by its ash).
double SavedCrudeTonnes(const ClinkerSaveInput& input);
double SavedClinkerTonnes(const ClinkerSaveInput& input);

// The coal mix record: Ct and the tonnage-weighted averages of the coal columns, values as they are.
struct CoalMixRecord {
    double tonnes = 0.0;
    double btu = 0.0, ash = 0.0, volatiles = 0.0, humidity = 0.0, sulfur = 0.0;
    ElementValues values{}; // elements 1 to 21; Titration unused (the coal table has none)
};
CoalMixRecord CoalMixOf(const ClinkerSaveInput& input);

struct ClinkerSaveResult {
    bool refused = false; // a source no longer holds what is taken: nothing was written
    bool subtracted = false;
    std::vector<std::string> saved; // names of the records written: "Crude", "Clinker", "Coal"
    int reduced = 0;
    int deleted = 0;
};

// "Save...": asks 29111 once, then in order the crude (29109, in "Stockpile + Additives + Coal" mode when
// D > 0; stockpiles taken from are backed up and reduced), the clinker (29110) and the coal mix (29112,
// when coal was taken; coals reduced), each record written before the next prompt. Additives are never
// changed and crudes and coals get no backup. A name prompt left with Cancel skips its record and the
// reductions that go with it. Everything is one transaction: on Yes a source that no longer holds the
// tonnes taken refuses the whole save, and a database failure is thrown with nothing written.
ClinkerSaveResult SaveClinkerResults(Database& db, UserInterface& ui, const ClinkerSaveInput& input);

} // namespace kalvera
