#pragma once

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/ClinkerProcessParameters.h"
#include "combine/CCombinationParameters.h"
#include "database/DatabaseLink.h"
#include "import/ImportSpec.h"
#include "optimize/blast/COptimizationParameters.h"
#include "optimize/clinker/CClinkerOptParameters.h"
#include "optimize/coal/CCoalOptParameters.h"
#include "optimize/stockpile/CSTKOptParameters.h"
#include "project/ProjectFile.h"

#include <functional>
#include <string>

namespace kalvera {

class UserInterface;

// Opens the database of a project being read; it gets a link of its own holding the stored path.
using DatabaseReconnect = std::function<void(DatabaseLink& link)>;

struct ProjectOpenResult {
    bool ok = false;
    std::string error;                  // why the project file could not be read
    bool coefficientsDefaulted = false; // the coefficient block failed to read and was reset to defaults
};

// The project: the link to its database and every setting around the data, saved in the project file.
// The chemistry coefficient set is process-wide (CurrentCoefficients()) but belongs to the project.
class CKalveraDoc {
public:
    // Sets every member, the current coefficient set and the current free lime to their defaults.
    CKalveraDoc();
    CKalveraDoc(const CKalveraDoc&) = delete;
    CKalveraDoc& operator=(const CKalveraDoc&) = delete;

    DatabaseLink database; // path, connected flag, database object
    IMPORTSPEC blastImportSpec = DefaultBlastImportSpec();
    IMPORTSPEC stockpileImportSpec = DefaultStockpileImportSpec();
    ClinkerProcessParameters process; // freeLime is the document's copy of CurrentFreeLime()
    COptimizationParameters blastParameters;
    CSTKOptParameters stockpileParameters;
    CClinkerOptParameters clinkerParameters;
    CCoalOptParameters coalParameters;
    CCombinationParameters combinationParameters;

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    // File New: closes the database, empties its path and clears the connected flag; every other
    // setting carries over from the project that was open.
    bool OnNewDocument();

    // Opens a project file and reconnects to its database through OpenProjectDatabase, right after the
    // database path has been read (message 28502 when that fails; the open goes on).
    ProjectOpenResult OnOpenDocument(const std::string& path, UserInterface& ui);
    // The same with the reconnect left to the caller; without one the project stays disconnected with
    // the stored path. On failure the document, its database and the coefficient set are left as they were.
    ProjectOpenResult OpenDocument(const std::string& path, const DatabaseReconnect& reconnect);
    ProjectOpenResult OpenDocument(ByteSource& in, const DatabaseReconnect& reconnect);

    // Saves; the database is not touched. Clears the modified flag on success.
    ProjectWriteResult OnSaveDocument(const std::string& path);

    // What the project file holds, from this document and the current coefficient set.
    ProjectFileContents Contents() const;

    // "Chemical Equation Parameters" OK: the set becomes current and the project is modified.
    void ApplyChemicalEquations(const ChemistryCoefficients& coefficients);
    // Opening "Clinker Process Parameters": the document's free lime is brought up to the current one;
    // returns what the dialog shows.
    ClinkerProcessParameters BeginClinkerProcess();
    // Its OK: stores the values and the current free lime, without marking the project modified.
    void ApplyClinkerProcess(const ClinkerProcessParameters& values);

private:
    ProjectOpenResult Adopt(ProjectReadResult&& read, DatabaseLink&& link);

    bool modified_ = false;
};

} // namespace kalvera
