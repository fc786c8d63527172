#pragma once

#include "CliCommon.h"

#include "project/CKalveraDoc.h"

#include <optional>
#include <string>

namespace kalvera::cli {

// Loads a project file for --project: its settings and coefficient set become current and the document
// keeps the stored database path, but no database is opened (the command opens its own --db).
// On failure writes "cannot read project file ...: reason" to standard error and returns false;
// the caller then ends with kUnreadable.
bool LoadProjectForCli(const std::string& path, CKalveraDoc& doc, Context& ctx);

// --project and --db of a command: loads the project when one is given, and returns the database to
// use, --db or else the project's. Throws UsageError naming the command when neither gives one; nullopt
// when the project file cannot be read (the reason written, the caller ends with kUnreadable).
std::optional<std::string> ProjectAndDatabase(const std::optional<std::string>& projectPath,
                                              std::optional<std::string> dbPath, CKalveraDoc& doc,
                                              Context& ctx, const std::string& command);

} // namespace kalvera::cli
