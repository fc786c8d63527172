#pragma once

#include "app/CommandContext.h"

namespace kalvera {

class CommandDispatcher;
enum class ImportTarget;

// The Import menu: the blast and stockpile text and workbook imports.
class ImportCommands {
public:
    explicit ImportCommands(CommandContext& context) : ctx_(context) {}
    void Register(CommandDispatcher& dispatcher);

    void OnImportFromText(ImportTarget target);
    void OnImportFromWorkbook(ImportTarget target);

private:
    CommandContext& ctx_;
};

} // namespace kalvera
