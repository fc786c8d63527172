#pragma once

#include "CliCommon.h"

#include "project/CKalveraDoc.h"

#include <string>

namespace kalvera::cli {

// Loads a project file for --project: its settings and coefficient set become current and the document
// keeps the stored database path, but no database is opened (the command opens its own --db).
// On failure writes "cannot read project file ...: reason" to standard error and returns false;
// the caller then ends with kUnreadable.
bool LoadProjectForCli(const std::string& path, CKalveraDoc& doc, Context& ctx);

} // namespace kalvera::cli
