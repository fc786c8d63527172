#include "app/FileTypes.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace kalvera {

void UseOwnFileTypes() {
    // Qt's type lookup reads any file whose name does not settle its type, and closing that descriptor
    // drops every SQLite lock the process holds on the database. Dialogs we do not make (the print
    // dialog's file name completer and its "..." file dialog) ask it about every file of the home folder,
    // so the database and its -wal, -shm and -journal files must have types by name. Installed, our
    // entry is in the system's MIME database; from the build folder we name the folder that holds a copy
    // of it, which Qt reads directly since it holds no mime.cache.
    [[maybe_unused]] static const bool done = [] {
#ifdef KALVERA_BUILD_SHARE_DIR
        const QString entry = QStringLiteral("mime/packages/kalvera.xml");
        const QString own = QStringLiteral(KALVERA_BUILD_SHARE_DIR);
        if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, entry).isEmpty() ||
            !QFileInfo::exists(own + QLatin1Char('/') + entry))
            return false;
        QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        if (dirs.isEmpty())
            dirs = "/usr/local/share:/usr/share"; // the default the XDG base directory rules give
        qputenv("XDG_DATA_DIRS", QFile::encodeName(own) + ':' + dirs);
#endif
        return true;
    }();
}

} // namespace kalvera
