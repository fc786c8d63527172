#pragma once

#include <QFileDialog>
#include <QString>

#include <memory>

class QWidget;

namespace kalvera {

// A file dialog that is safe to show on the project database's folder: nothing in it opens a file there.
// Closing any descriptor of a file drops every POSIX lock the process holds on it, so a dialog that reads
// a file's first bytes to guess its type (the stock icon provider, the desktop's own dialog) silently
// ends SQLite's locks on the open database, and another program then deletes the write-ahead log under
// it. Hence Qt's own widgets with types and icons from file names only, the folder listed only once that
// is in place, and SQLite's -wal, -shm and -journal files left out. A lock scheme that another
// descriptor's close cannot cancel would need a VFS of our own: SQLite's unix VFS offers none beside
// the exclusive one, which would shut the command line and other programs out.
// It opens on initialPath (a file, or a bare name in the folder last used) or on the folder last used.
std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& title, const QString& initialPath);

} // namespace kalvera
