// The layout dialog and the workbook dialog, driven through their widgets, and the four Import commands
// over a real project database.
#include "app/CommandContext.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/ImportCommands.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "import/DImportSpec.h"
#include "import/TextImport.h"
#include "messages/MessageTable.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

#include "GuiTestSupport.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

using namespace kalvera;
using kalvera::test::Child;
using kalvera::test::OnModal;

namespace {

QString Text(QWidget* dlg, const char* name) {
    return Child<QLineEdit>(dlg, name)->text();
}

// Clicks the real OK button and does not call accept(), so that whatever the dialog does on OK,
// such as checking its input, takes part in the test.
void ClickOk(QDialog* dlg) {
    Child<QDialogButtonBox>(dlg, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// The last numbered message shown, with its text.
QtUserInterface::Shown LastMessage() {
    // Searches from the newest message back. Texts shown without a number have id 0 and are passed
    // over, so a later hint does not hide the numbered message.
    for (auto it = QtUserInterface::History().rbegin(); it != QtUserInterface::History().rend(); ++it)
        if (it->id != 0)
            return *it;
    return {};
}

// Selects columns [start, end) of a preview line, then moves the focus away as a click on Select does.
void SelectInPreview(QDialog* dlg, int line, int start, int end) {
    auto* preview = Child<QPlainTextEdit>(dlg, "previewEdit");
    const QTextBlock block = preview->document()->findBlockByNumber(line);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + start);
    // KeepAnchor leaves the other end where it was, which makes the selection; without it the
    // cursor would just move.
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    preview->setTextCursor(cursor);
    // click() from code does not take the focus from the preview as a mouse would, so the event is
    // sent by hand. It is handled before sendEvent returns.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(preview, &out);
}

} // namespace

// Each test function gets a new folder, document and project database, so the record counts start
// at zero. The user interface object and its message history are shared, and init() clears the
// test state.
class TestImportDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        QtUserInterface::SetUnattended(true);
        KALVERA_SKIP_WITHOUT_SERVER();
    }

    // Built from the bottom up: the context refers to the document and the user interface, the
    // commands refer to the context, and the dispatcher gets the commands registered. The tables
    // must exist before a command can import.
    void init() {
        QtUserInterface::ClearTestState();
        dir_ = std::make_unique<QTemporaryDir>();
        doc_ = std::make_unique<CKalveraDoc>();
        doc_->database.db = std::make_unique<Database>();
        doc_->database.db->Create(places_.Make(dir_->path(), QStringLiteral("project.kvdb")));
        CreateProjectSchema(*doc_->database.db);
        doc_->database.connected = true;
        context_ = std::make_unique<CommandContext>(CommandContext{*doc_, ui_, nullptr});
        commands_ = std::make_unique<ImportCommands>(*context_);
        dispatcher_ = std::make_unique<CommandDispatcher>();
        commands_->Register(*dispatcher_);
    }
    // Releases in the reverse order, so that nothing is left referring to an object already gone.
    // The document owns the database object, so it goes before the databases are dropped.
    void cleanup() {
        dispatcher_.reset();
        commands_.reset();
        context_.reset();
        doc_.reset();
        places_.Drop();
    }

    void layoutDialogSelectStoresPerFieldAndOnlyOk() {
        const std::string path = Write("lab.rsv", "B1    1000    2000\nB2    1001    2001\n");
        IMPORTSPEC layout = DefaultBlastImportSpec();
        OnModal("kalvera::DImportSpec", [](QDialog* dlg) {
            QCOMPARE(dlg->windowTitle(), QString("Format of Blast data records"));
            QCOMPARE(kalvera::test::DuplicateMnemonic(dlg), QString());
            // The field shown first takes no decimals, so that box is disabled.
            QVERIFY(!Child<QLineEdit>(dlg, "decimalsEdit")->isEnabled());
            const QString preview = Child<QPlainTextEdit>(dlg, "previewEdit")->toPlainText();
            QVERIFY(preview.startsWith(QString::fromStdString(TensRuler().substr(0, 36)) + "\n" +
                                       QString::fromStdString(UnitsRuler().substr(0, 36)) + "\nB1    1000"));
            QCOMPARE(Text(dlg, "positionEdit"), QString("1"));
            QCOMPARE(Text(dlg, "lengthEdit"), QString("6"));
            // Columns 7 to 14 of a line: position 7, length 8.
            SelectInPreview(dlg, 2, 6, 14);
            Child<QPushButton>(dlg, "selectButton")->click();
            QCOMPARE(Text(dlg, "positionEdit"), QString("7"));
            QCOMPARE(Text(dlg, "lengthEdit"), QString("8"));
            // The next field shows its own values; an out-of-range one is refused and the field kept.
            auto* fields = Child<QComboBox>(dlg, "fieldCombo");
            // Changing the field stores the typed values of the old one and shows those of the new
            // one. Field 17 shows its default position 165.
            fields->setCurrentIndex(17);
            QCOMPARE(Text(dlg, "positionEdit"), QString("165"));
            fields->setCurrentIndex(1);
            // 0 is below the lowest position, 1. The switch to field 0 is refused: the message
            // appears and the combo box goes back to field 1, so the bad value can be corrected.
            Child<QLineEdit>(dlg, "positionEdit")->setText("0");
            fields->setCurrentIndex(0);
            QCOMPARE(fields->currentIndex(), 1);
            QCOMPARE(QtUserInterface::History().back().text,
                     QString("Please enter an integer between 1 and 99999."));
            // 20 is in range, so the same switch now works. Field 0 still shows the 7 taken from
            // the preview, which proves that values are kept per field.
            Child<QLineEdit>(dlg, "positionEdit")->setText("20");
            fields->setCurrentIndex(0);
            QCOMPARE(Text(dlg, "positionEdit"), QString("7"));
            ClickOk(dlg);
        });
        // The layout is passed by reference and changed on OK. The 20 typed for field 1 arrives
        // although that field was not the one on show when OK was pressed.
        QVERIFY(EditImportLayout(nullptr, ui_, path, "Format of Blast data records", layout, false));
        QCOMPARE(layout.position[0], 7);
        QCOMPARE(layout.length[0], 8);
        QCOMPARE(layout.position[1], 20);

        OnModal("kalvera::DImportSpec", [](QDialog* dlg) {
            // Columns 0 to 2 would give position 1 and length 2. After the cancel the caller's
            // layout must still hold 7.
            SelectInPreview(dlg, 2, 0, 2);
            Child<QPushButton>(dlg, "selectButton")->click();
            dlg->reject();
        });
        QVERIFY(!EditImportLayout(nullptr, ui_, path, "t", layout, false));
        QCOMPARE(layout.position[0], 7);
        // A file that cannot be opened shows no dialog.
        QVERIFY(
            !EditImportLayout(nullptr, ui_, dir_->filePath("none.rsv").toStdString(), "t", layout, false));
    }

    void textImportCommandRemembersThePathAndMarksModifiedOnlyAfterOk() {
        const std::string path = Write("lab.rsv", "B1\nB2\nB3\n");
        QtUserInterface::SetNextFileName(QString::fromStdString(path));
        // A cancelled layout dialog is no error: Run() still returns true. The chosen path is kept
        // in the document, but nothing is imported and the document stays unmodified.
        OnModal("kalvera::DImportSpec", [](QDialog* dlg) { dlg->reject(); });
        QVERIFY(dispatcher_->Run(cmd::ImportBlastText));
        QCOMPARE(doc_->blastImportSpec.path, path);
        QVERIFY(!doc_->IsModified());
        QCOMPARE(Count("Blast"), 0);

        QtUserInterface::SetNextFileName(QString::fromStdString(path));
        OnModal("kalvera::DImportSpec", [](QDialog* dlg) { ClickOk(dlg); });
        QVERIFY(dispatcher_->Run(cmd::ImportBlastText));
        QVERIFY(doc_->IsModified());
        QCOMPARE(LastMessage().id, msg::Imported);
        QCOMPARE(LastMessage().text,
                 QString::fromStdString("You have imported 3 data records from file " + path));
        // An imported blast also has a row in stdBlast, so three lines give three rows there.
        QCOMPARE(Count("stdBlast"), 3);

        // The same file again: the first line's blast is there, and the message says so by name and line.
        QtUserInterface::SetNextFileName(QString::fromStdString(path));
        OnModal("kalvera::DImportSpec", [](QDialog* dlg) { ClickOk(dlg); });
        std::string reported;
        // The reporter holds a reference to the local string, so it is taken out again after the
        // run and before the string goes out of scope.
        dispatcher_->SetErrorReporter([&reported](const std::string& text) { reported = text; });
        // Run() returns false when a command ends with an error, and the text goes to the
        // reporter, not to the message history.
        QVERIFY(!dispatcher_->Run(cmd::ImportBlastText)); // ended by the refusal
        dispatcher_->SetErrorReporter({});
        QCOMPARE(reported, std::string("Blast B1 (line 1) is already in the database."));
        // Still 3: the refused import added no blast.
        QCOMPARE(Count("Blast"), 3);
    }

    void workbookDialogEnablesBySourceKindAndTheCommandImports() {
        const QString book = QStringLiteral(KALVERA_IMPORT_DATA "/lab.xlsx");
        // Set here but used later, when the Browse button in the dialog asks for a file.
        QtUserInterface::SetNextFileName(book);
        OnModal("kalvera::CImportFromWKS", [&](QDialog* dlg) {
            QCOMPARE(dlg->windowTitle(), QString("Import  Data from Excel workbooks"));
            QCOMPARE(kalvera::test::DuplicateMnemonic(dlg), QString());
            QVERIFY(Child<QLineEdit>(dlg, "worksheetEdit")->isEnabled());
            QVERIFY(!Child<QLineEdit>(dlg, "namedRangeEdit")->isEnabled());
            // The two sources exclude each other: choosing the named range turns off the worksheet
            // and its cell range and turns on the name.
            Child<QRadioButton>(dlg, "namedRangeRadio")->click();
            QVERIFY(!Child<QLineEdit>(dlg, "worksheetEdit")->isEnabled());
            QVERIFY(Child<QLineEdit>(dlg, "namedRangeEdit")->isEnabled());
            QVERIFY(!Child<QLineEdit>(dlg, "cellRangeEdit")->isEnabled());
            // The blank at the end is meant: the range must be found in spite of it.
            Child<QLineEdit>(dlg, "namedRangeEdit")->setText("LabBlasts ");
            Child<QPushButton>(dlg, "browseButton")->click();
            QCOMPARE(Text(dlg, "fileEdit"), book);
            ClickOk(dlg);
        });
        // Messages from the dialog are dropped here, before the command runs, so that the exact
        // count below covers this one import.
        QtUserInterface::History().clear();
        QVERIFY(dispatcher_->Run(cmd::ImportBlastWorkbook));
        // The count, then the cells that were no number (the range's "n/a").
        std::vector<QtUserInterface::Shown> shown;
        for (const QtUserInterface::Shown& s : QtUserInterface::History())
            if (s.id != 0)
                shown.push_back(s);
        // Exactly two numbered messages, in this order. The hint about the heading has no number,
        // so it is not among them and is read from the end of the history.
        QCOMPARE(shown.size(), size_t{2});
        QCOMPARE(shown[0].id, msg::Imported);
        QCOMPARE(shown[0].text, "You have imported 2 data records from file " + book);
        QCOMPARE(shown[1].text, QString("1 cells were not numbers and were left at their defaults"));
        // Last, the column whose heading names no field.
        const QString hint = QtUserInterface::History().back().text;
        QVERIFY2(hint.contains("\"Remarks\" (column 10)") &&
                     hint.contains("The first row of the range must hold the headings"),
                 qPrintable(hint));
        // Unlike the text import, the workbook import leaves the document unmodified even when
        // records were added.
        QVERIFY(!doc_->IsModified());

        // No source typed: 28500 and nothing else.
        OnModal("kalvera::CImportFromWKS", [&](QDialog* dlg) {
            Child<QLineEdit>(dlg, "fileEdit")->setText(book);
            ClickOk(dlg);
        });
        // A missing source is reported to the user and is not a failed command, so Run() returns
        // true; the same holds for the unknown worksheet below.
        QVERIFY(dispatcher_->Run(cmd::ImportStockpileWorkbook));
        QCOMPARE(LastMessage().id, msg::NoDataSource);

        // A sheet the workbook does not have: the reason, with the stop icon.
        OnModal("kalvera::CImportFromWKS", [&](QDialog* dlg) {
            Child<QLineEdit>(dlg, "worksheetEdit")->setText("Quarry");
            Child<QLineEdit>(dlg, "fileEdit")->setText(book);
            ClickOk(dlg);
        });
        QVERIFY(dispatcher_->Run(cmd::ImportStockpileWorkbook));
        QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Critical);
        QVERIFY(QtUserInterface::History().back().text.contains("has no worksheet Quarry"));
        // The two blasts of the first import are still there; the two stockpile runs did not touch
        // them.
        QCOMPARE(Count("Blast"), 2);
    }

private:
    // Writes the file into the test's own folder, replacing one of the same name, and returns its
    // full path, which is also what the messages quote.
    std::string Write(const QString& name, const QByteArray& contents) {
        QFile file(dir_->filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return file.fileName().toStdString();
    }
    // The table name is quoted because names such as stdBlast mix upper and lower case, which a
    // database may fold when they stand without quotes.
    int Count(const char* table) {
        return static_cast<int>(
            doc_->database.db->QueryValue("SELECT count(*) FROM " + QuoteName(table)).ToDouble());
    }

    // Members are destroyed from the last to the first, so the dispatcher goes before the
    // commands, and the context before the document, even if cleanup() did not run.
    std::unique_ptr<QTemporaryDir> dir_;
    kalvera::test::DatabasePlaces places_;
    QtUserInterface ui_;
    std::unique_ptr<CKalveraDoc> doc_;
    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<ImportCommands> commands_;
    std::unique_ptr<CommandDispatcher> dispatcher_;
};

QTEST_MAIN(TestImportDialogs)
#include "TestImportDialogs.moc"
