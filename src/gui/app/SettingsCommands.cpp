/*
 * Runs two modal parameter dialogs, each filled with the current values, and hands the accepted
 * values to the document; any other way out makes no Apply call. The registered handlers hold this
 * object's address, so it must live as long as the dispatcher may call them.
 */
#include "app/SettingsCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "chemistry/CChemicalEquationParametersDlg.h"
#include "chemistry/CClinkerProcessParametersDlg.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

namespace kalvera {

void SettingsCommands::Register(CommandDispatcher& d) {
    d.Register(cmd::ChemicalEquationParameters, [this] { OnChemicalEquationParameters(); });
    d.Register(cmd::ClinkerProcessParameters, [this] { OnClinkerProcessParameters(); });
}

void SettingsCommands::OnChemicalEquationParameters() {
    CChemicalEquationParametersDlg dlg(CurrentCoefficients(), ctx_.ui, ctx_.window);
    if (dlg.exec() == QDialog::Accepted)
        ctx_.doc.ApplyChemicalEquations(dlg.Values());
}

void SettingsCommands::OnClinkerProcessParameters() {
    CClinkerProcessParametersDlg dlg(ctx_.doc.BeginClinkerProcess(), ctx_.ui, ctx_.window);
    if (dlg.exec() == QDialog::Accepted)
        ctx_.doc.ApplyClinkerProcess(dlg.Values());
}

} // namespace kalvera
