#pragma once

#include <QString>

#include <string>

namespace kalvera {

// Where the desktop program writes an optimization's debug file: in the user's own cache folder (made
// readable by the user alone), never in the shared temporary folder where another local user could
// plant a link under the name. Empty, and then no debug file is written, when there is no such folder.
std::string DebugFilePath(const QString& fileName);

} // namespace kalvera
