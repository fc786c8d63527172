#pragma once

#include "app/CommandContext.h"

namespace kalvera {

class CommandDispatcher;

// The Settings menu: the chemical equation and the clinker process parameters.
class SettingsCommands {
public:
    explicit SettingsCommands(CommandContext& context) : ctx_(context) {}
    void Register(CommandDispatcher& dispatcher);

    void OnChemicalEquationParameters();
    void OnClinkerProcessParameters();

private:
    CommandContext& ctx_;
};

} // namespace kalvera
