/*
 * Keeps the paths of recently used files in memory and in QSettings as the values File1, File2 and
 * so on. Add and Remove change only the list in memory, so a change lasts beyond the session only
 * after Save.
 */
#include "app/RecentFileList.h"

#include <QFileInfo>
#include <QSettings>

namespace kalvera {

namespace {
const char* const kGroup = "Recent File List";
} // namespace

void RecentFileList::Load() {
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Kalvera"));
    settings.beginGroup(QLatin1String(kGroup));
    files_.clear();
    for (int i = 1; i <= size_; ++i) {
        const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!file.isEmpty() && !files_.contains(file))
            files_ << file;
    }
}

void RecentFileList::Save() const {
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Kalvera"));
    settings.beginGroup(QLatin1String(kGroup));
    for (int i = 1; i <= size_; ++i) {
        // Numbers past the end of the list are removed, or Load would bring back dropped files:
        // with size_ 4 and two files, File1 and File2 are written, File3 and File4 removed.
        if (i <= files_.size())
            settings.setValue(QStringLiteral("File%1").arg(i), files_[i - 1]);
        else
            settings.remove(QStringLiteral("File%1").arg(i));
    }
}

void RecentFileList::Add(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files_.removeAll(absolute);
    files_.prepend(absolute);
    while (files_.size() > size_)
        files_.removeLast();
}

void RecentFileList::Remove(const QString& path) {
    files_.removeAll(QFileInfo(path).absoluteFilePath());
}

} // namespace kalvera
