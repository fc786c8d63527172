#include "project/CKalveraDoc.h"

#include "database/Connection.h"
#include "messages/MessageTable.h"

#include <utility>

namespace kalvera {

CKalveraDoc::CKalveraDoc() {
    CurrentCoefficients() = ChemistryCoefficients{};
    CurrentFreeLime() = process.freeLime;
}

bool CKalveraDoc::OnNewDocument() {
    DisconnectProjectDatabase(database);
    database.path.clear();
    modified_ = false;
    return true;
}

namespace {

// Keeps the reconnect quiet while the file is read; what it would have said is told afterwards. Only a
// server's password is asked at once: the reconnect cannot wait for it.
class QuietInterface : public UserInterface {
public:
    explicit QuietInterface(UserInterface& ui) : ui_(ui) {}
    bool Ask(int, const MessageArgs&) override { return false; }
    void Inform(int, const MessageArgs&) override {}
    void Warn(int, const MessageArgs&) override {}
    void InformText(const std::string&) override {}
    bool PromptText(int, const std::string& initial, std::string& value) override {
        value = initial;
        return false;
    }
    bool PromptForFileName(const FilePrompt&, std::string&) override { return false; }
    bool PromptPassword(const std::string& databaseName, std::string& password) override {
        return ui_.PromptPassword(databaseName, password);
    }

private:
    UserInterface& ui_;
};

} // namespace

ProjectOpenResult CKalveraDoc::OnOpenDocument(const std::string& path, UserInterface& ui) {
    // The database's status, or its refusal, is shown only once the whole file has been read: a file that
    // cannot be read is told alone, and the open project stays as it was.
    QuietInterface quiet(ui);
    bool reconnected = false;
    DatabaseError failure("");
    ProjectOpenResult result = OpenDocument(path, [&](DatabaseLink& link) {
        reconnected = true;
        OpenProjectDatabase(link, quiet, &failure);
    });
    if (result.ok && reconnected) {
        if (database.connected)
            ShowDatabaseStatus(database, ui);
        else
            ui.WarnBecause(msg::CannotConnect, failure.what());
    }
    return result;
}

// The reconnect runs while the file is read, on a link of its own: the document keeps its database
// until the whole file has been read, so an unreadable file leaves the open project as it was, and a
// database opened for it is closed again when the fresh link goes.
ProjectOpenResult CKalveraDoc::OpenDocument(const std::string& path, const DatabaseReconnect& reconnect) {
    DatabaseLink fresh;
    ProjectReadResult read = LoadProjectFile(path, [&](const std::string& databasePath) {
        fresh.path = databasePath;
        if (reconnect)
            reconnect(fresh);
    });
    return Adopt(std::move(read), std::move(fresh));
}

ProjectOpenResult CKalveraDoc::OpenDocument(ByteSource& in, const DatabaseReconnect& reconnect) {
    DatabaseLink fresh;
    ProjectReadResult read = ReadProject(in, [&](const std::string& databasePath) {
        fresh.path = databasePath;
        if (reconnect)
            reconnect(fresh);
    });
    return Adopt(std::move(read), std::move(fresh));
}

ProjectOpenResult CKalveraDoc::Adopt(ProjectReadResult&& read, DatabaseLink&& link) {
    ProjectOpenResult result;
    result.error = std::move(read.error);
    if (!read.ok)
        return result;
    ProjectFileContents& c = read.contents;
    database = std::move(link);
    blastImportSpec = std::move(c.blastImportSpec);
    stockpileImportSpec = std::move(c.stockpileImportSpec);
    process = c.process;
    blastParameters = std::move(c.blastParameters);
    stockpileParameters = std::move(c.stockpileParameters);
    clinkerParameters = std::move(c.clinkerParameters);
    coalParameters = std::move(c.coalParameters);
    combinationParameters = std::move(c.combinationParameters);
    CurrentFreeLime() = process.freeLime;
    CurrentCoefficients() = c.coefficients;
    modified_ = false;
    result.ok = true;
    result.coefficientsDefaulted = read.coefficientsDefaulted;
    return result;
}

ProjectFileContents CKalveraDoc::Contents() const {
    ProjectFileContents c;
    c.databasePath = database.path;
    c.blastImportSpec = blastImportSpec;
    c.stockpileImportSpec = stockpileImportSpec;
    c.process = process;
    c.blastParameters = blastParameters;
    c.stockpileParameters = stockpileParameters;
    c.clinkerParameters = clinkerParameters;
    c.coalParameters = coalParameters;
    c.combinationParameters = combinationParameters;
    c.coefficients = CurrentCoefficients();
    return c;
}

ProjectWriteResult CKalveraDoc::OnSaveDocument(const std::string& path) {
    ProjectWriteResult result = SaveProjectFile(path, Contents());
    if (result.ok)
        modified_ = false;
    return result;
}

void CKalveraDoc::ApplyChemicalEquations(const ChemistryCoefficients& coefficients) {
    CurrentCoefficients() = coefficients;
    modified_ = true;
}

ClinkerProcessParameters CKalveraDoc::BeginClinkerProcess() {
    process.freeLime = CurrentFreeLime();
    return process;
}

void CKalveraDoc::ApplyClinkerProcess(const ClinkerProcessParameters& values) {
    process = values;
    CurrentFreeLime() = values.freeLime;
}

} // namespace kalvera
