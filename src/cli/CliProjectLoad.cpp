/*
 * Opens a project for a command and settles which database it works on, with an explicit path
 * ahead of the project's own.
 */
#include "CliProjectLoad.h"

#include <ostream>

namespace kalvera::cli {

bool LoadProjectForCli(const std::string& path, CKalveraDoc& doc, Context& ctx) {
    const ProjectOpenResult opened = doc.OpenDocument(path, DatabaseReconnect{});
    if (!opened.ok) {
        ctx.err << "cannot read project file " << path << ": " << opened.error << "\n";
        return false;
    }
    return true;
}

// An empty result means the project could not be read and the error is already written. Having no
// database at all throws instead.
std::optional<std::string> ProjectAndDatabase(const std::optional<std::string>& projectPath,
                                              std::optional<std::string> dbPath, CKalveraDoc& doc,
                                              Context& ctx, const std::string& command) {
    if (projectPath) {
        if (!LoadProjectForCli(*projectPath, doc, ctx))
            return std::nullopt;
        if (!dbPath && !doc.database.path.empty())
            dbPath = doc.database.path;
    }
    if (!dbPath)
        throw UsageError(command + " needs --db DB (or a --project that names its database)");
    return dbPath;
}

} // namespace kalvera::cli
