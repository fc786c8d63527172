#include "widgets/FileDialog.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QMimeDatabase>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

namespace kalvera {

namespace {

// Icons and type names of files from their names alone; the stock provider asks the MIME database,
// which opens a file whose name does not settle its type.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    NameOnlyIconProvider() { setOptions(QAbstractFileIconProvider::DontUseCustomDirectoryIcons); }

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot())
            return icon(QAbstractFileIconProvider::Drive);
        if (info.isDir())
            return icon(QAbstractFileIconProvider::Folder);
        const QList<QMimeType> types = mimes_.mimeTypesForFileName(info.fileName());
        const QIcon file = icon(QAbstractFileIconProvider::File);
        if (types.isEmpty())
            return file;
        return QIcon::fromTheme(types.front().iconName(),
                                QIcon::fromTheme(types.front().genericIconName(), file));
    }

    QString type(const QFileInfo& info) const override {
        if (info.isRoot())
            return QStringLiteral("Drive");
        if (info.isDir())
            return QStringLiteral("Folder");
        const QList<QMimeType> types = mimes_.mimeTypesForFileName(info.fileName());
        if (types.isEmpty() || types.front().comment().isEmpty())
            return QStringLiteral("File");
        return types.front().comment();
    }

private:
    QMimeDatabase mimes_;
};

// Hides the files SQLite keeps beside a database: picking one is never meant, and a write to it breaks
// the database.
class HideDatabaseCompanions : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index))
            return true;
        const QString name = files->fileName(index);
        for (const QLatin1String suffix :
             {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
            if (name.endsWith(suffix) && name.size() > suffix.size()) {
                const QString database = files->filePath(index).chopped(suffix.size());
                if (QFileInfo::exists(database))
                    return false;
            }
        }
        return true;
    }
};

} // namespace

std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& title,
                                           const QString& initialPath) {
    // Shared by every dialog and kept to the end: a closing dialog's model thread may still ask it.
    static NameOnlyIconProvider* const provider = new NameOnlyIconProvider;
    // The folder of the last dialog closed, where the next one starts.
    static QString lastFolder = QDir::currentPath();
    std::unique_ptr<QFileDialog> dialog;
    {
        // The dialog lists the folder it is made on at once, with the stock icon provider: make it on an
        // empty one.
        const QTemporaryDir empty;
        dialog =
            std::make_unique<QFileDialog>(parent, title, empty.isValid() ? empty.path() : QDir::rootPath());
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
        dialog->setIconProvider(provider);
        dialog->setProxyModel(new HideDatabaseCompanions(dialog.get()));
        dialog->setDirectory(QFileInfo::exists(lastFolder) ? lastFolder : QDir::currentPath());
    }
    if (!initialPath.isEmpty())
        dialog->selectFile(initialPath);
    QObject::connect(dialog.get(), &QDialog::finished, dialog.get(),
                     [d = dialog.get()] { lastFolder = d->directory().absolutePath(); });
    return dialog;
}

} // namespace kalvera
