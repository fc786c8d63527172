#include "optimize/SavePrompt.h"

#include "database/RecordEdit.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"

namespace kalvera {

SaveStart StartSave(UserInterface& ui, int promptId) {
    SaveStart start;
    std::string name;
    // Cancel abandons the save: going on would only end on the empty name the table refuses.
    if (!ui.PromptText(promptId, "", name))
        return start;
    // A name the table would refuse is refused before the question whether to subtract.
    if (const auto refused = CheckNameText("name", name)) {
        ui.Warn(refused->id, refused->args);
        start.refused = true;
        return start;
    }
    start.name = std::move(name);
    start.subtract = ui.Ask(msg::SubtractQuantities);
    return start;
}

std::optional<double> StartRecordSave(UserInterface& ui, int promptId, const std::vector<double>& tonnes,
                                      RecordSaveResult& result) {
    const SaveStart start = StartSave(ui, promptId);
    result.refused = start.refused;
    if (!start.name)
        return std::nullopt;
    result.name = *start.name;
    result.subtracted = start.subtract;
    double quantity = 0.0;
    for (double t : tonnes)
        quantity += t;
    return quantity;
}

} // namespace kalvera
