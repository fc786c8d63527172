#pragma once

namespace kalvera {

// Makes the program's own file types known to every type lookup in the process, also when it runs
// from its build folder, where they are not installed. Call it before the application object is made;
// later calls do nothing.
void UseOwnFileTypes();

} // namespace kalvera
