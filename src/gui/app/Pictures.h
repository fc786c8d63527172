#pragma once

#include <QIcon>
#include <QImage>

namespace kalvera {

// The program's pictures, painted rather than stored so that they stay sharp at any size.

// The splash picture of the main window: a kiln under a stockpile, with the program's name.
QImage SplashPicture();
// The application icon and the icon of project files.
QIcon ApplicationIcon();
QIcon DocumentIcon();
// The toolbar image of a command; a null icon for a command without one.
QIcon ToolbarIcon(int commandId);

} // namespace kalvera
