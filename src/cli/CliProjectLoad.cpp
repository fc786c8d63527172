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

} // namespace kalvera::cli
