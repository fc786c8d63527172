/*
 * Runs the project file commands and prints the view. New and open go through SaveModified first
 * and leave the document alone unless it returns true. Opening ends in OpenDocumentFile and saving
 * in DoSave; on success both store the absolute path in path_, put it on the recent list, save
 * that list and call the changed callback. A failed open or save shows a warning and leaves path_
 * as it was.
 */
#include "app/FileCommands.h"

#include "app/CKalveraView.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/RecentFileList.h"
#include "project/CKalveraDoc.h"
#include "widgets/PrintReportText.h"
#include "widgets/QtUserInterface.h"

#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace kalvera {

namespace {

const QString kFilter = QStringLiteral("Kalvera Files (*.kvr);;All Files (*)");

// The view printed: the splash picture on the page, with the same margins as on the screen.
void PrintView(QPrinter& printer) {
    QPainter painter;
    // Fails when the printer cannot be opened, for example an output file that cannot be written;
    // nothing is drawn then.
    if (!painter.begin(&printer))
        return;
    CKalveraView::DrawSplash(painter, painter.viewport());
    painter.end();
}

} // namespace

FileCommands::FileCommands(CommandContext& context, RecentFileList& recent)
    : ctx_(context), recent_(recent) {}

void FileCommands::Register(CommandDispatcher& d) {
    d.Register(cmd::FileNew, [this] { OnFileNew(); });
    d.Register(cmd::FileOpen, [this] { OnFileOpen(); });
    d.Register(cmd::FileSave, [this] { OnFileSave(); });
    d.Register(cmd::FileSaveAs, [this] { OnFileSaveAs(); });
    d.Register(cmd::FilePrint, [this] { OnFilePrint(); });
    d.Register(cmd::FilePrintPreview, [this] { OnFilePrintPreview(); });
    d.Register(cmd::FilePrintSetup, [this] { OnFilePrintSetup(); });
    // The index is captured by value because the handlers outlive the loop. FileMru1 is 57616, so
    // ids 57616 to 57619 open entries 0 to 3.
    for (int i = 0; i < kRecentFileCount; ++i)
        d.Register(cmd::FileMru1 + i, [this, i] { OpenRecent(i); });
}

QString FileCommands::Title() const {
    // A new project is named as the program's new documents are.
    return path_.isEmpty() ? QStringLiteral("Kalvera") : QFileInfo(path_).fileName();
}

void FileCommands::Changed() const {
    if (changed)
        changed();
}

bool FileCommands::SaveModified() {
    if (!ctx_.doc.IsModified())
        return true;
    // Yes lets the caller go on only if the save succeeds, so cancelling Save As for a new project
    // stops the caller too.
    switch (ctx_.ui.AskSaveChanges(Title())) {
    case QMessageBox::Yes:
        return OnFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool FileCommands::OnFileNew() {
    if (!SaveModified())
        return false;
    ctx_.doc.OnNewDocument();
    // An empty path_ marks a project without a file: Title falls back to the program's name and
    // the next save asks where to write.
    path_.clear();
    Changed();
    return true;
}

void FileCommands::OnFileOpen() {
    QString path;
    if (!ctx_.ui.ChooseFile(QStringLiteral("Open"), kFilter, QStringLiteral("kvr"), false, QString(), path))
        return;
    OpenDocumentFile(path);
}

bool FileCommands::OpenDocumentFile(const QString& path) {
    if (!SaveModified())
        return false;
    const ProjectOpenResult result = ctx_.doc.OnOpenDocument(path.toStdString(), ctx_.ui);
    if (!result.ok) {
        // A file that fails to open leaves the recent list, and path_ still names the earlier
        // project. Changed is called here as well because the list may differ.
        recent_.Remove(path);
        recent_.Save();
        ctx_.ui.WarnPlain(QStringLiteral("Cannot open the project %1:\n%2\n\nThe current project stays open.")
                              .arg(QFileInfo(path).fileName(), QString::fromStdString(result.error)));
        Changed();
        return false;
    }
    // Made absolute so that a relative path still leads to the file after the working directory
    // changes.
    path_ = QFileInfo(path).absoluteFilePath();
    recent_.Add(path_);
    recent_.Save();
    Changed();
    return true;
}

void FileCommands::OpenRecent(int index) {
    // The list can hold fewer files than there are recent-file commands, so an index past its end
    // does nothing.
    if (index < recent_.Files().size())
        OpenDocumentFile(recent_.Files()[index]);
}

bool FileCommands::OnFileSave() {
    return path_.isEmpty() ? OnFileSaveAs() : DoSave(path_);
}

bool FileCommands::OnFileSaveAs() {
    QString path;
    // A new project is offered as Kalvera.kvr, a saved one under its present path.
    const QString initial = path_.isEmpty() ? Title() + QStringLiteral(".kvr") : path_;
    if (!ctx_.ui.ChooseFile(QStringLiteral("Save As"), kFilter, QStringLiteral("kvr"), true, initial, path))
        return false;
    return DoSave(path);
}

bool FileCommands::DoSave(const QString& path) {
    const ProjectWriteResult result = ctx_.doc.OnSaveDocument(path.toStdString());
    if (!result.ok) {
        ctx_.ui.WarnPlain(QStringLiteral("Cannot save the project %1:\n%2")
                              .arg(QFileInfo(path).fileName(), QString::fromStdString(result.error)));
        return false;
    }
    path_ = QFileInfo(path).absoluteFilePath();
    recent_.Add(path_);
    recent_.Save();
    Changed();
    return true;
}

void FileCommands::OnFilePrint() {
    QPrinter& printer = ApplicationPrinter();
    QPrintDialog dlg(&printer, ctx_.window);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dlg.exec() == QDialog::Accepted)
        PrintView(printer);
}

void FileCommands::OnFilePrintPreview() {
    QPrintPreviewDialog dlg(&ApplicationPrinter(), ctx_.window);
    // The preview dialog draws nothing itself: it emits this signal whenever it needs the pages,
    // again after a change of page layout.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [](QPrinter* p) { PrintView(*p); });
    dlg.exec();
}

void FileCommands::OnFilePrintSetup() {
    QPageSetupDialog dlg(&ApplicationPrinter(), ctx_.window);
    dlg.exec();
}

} // namespace kalvera
