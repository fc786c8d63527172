#pragma once

#include "app/CommandTable.h"

#include <QString>
#include <QStringList>

namespace kalvera {

// The recently used project files, newest first, kept in the program's settings.
class RecentFileList {
public:
    explicit RecentFileList(int size = kRecentFileCount) : size_(size) {}

    void Load();
    void Save() const;
    // Puts the file first; an entry already there moves up, the oldest falls off.
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Files() const { return files_; }

private:
    int size_;
    QStringList files_;
};

} // namespace kalvera
