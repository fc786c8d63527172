/*
 * Prepares the user's cache folder and joins the file name to it, giving up with an empty string
 * when a check on the folder fails.
 */
#include "widgets/DebugFilePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kalvera {

std::string DebugFilePath(const QString& fileName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QFileInfo info(folder);
    // mkpath also succeeds on a folder that already exists, so what stands there is checked before
    // its permissions change.
    if (info.isSymLink() || !info.isDir() || !info.isWritable())
        return {};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir(folder).filePath(fileName).toStdString();
}

} // namespace kalvera
