#pragma once

namespace kalvera {

// Installs the program's name prompt and data-source dialog into the user-interface adapter, once for the
// whole program (the shell at start, a test that shows them).
void InstallShellDialogs();

} // namespace kalvera
