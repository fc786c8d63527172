// Every dialog of the program on a small screen (1024 x 700): it fits, its fields show seven digits, and
// Enter in a field never presses the default button (which may start an import, a saving optimization or
// close unsaved work); Ctrl+Enter and Enter on a button still do.
#include "app/CKalveraApp.h"
#include "app/CMainFrame.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "combine/CCombineResults.h"
#include "database/CSelectDataSource.h"
#include "database/Database.h"
#include "database/ServerDatabaseDialog.h"
#include "optimize/COptimizationResults.h"
#include "optimize/CPromptDlg.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"
#include "widgets/ScreenFit.h"

#include "GuiTestSupport.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

using namespace kalvera;
using kalvera::test::OnModal;

namespace {

// The dialogs being checked, innermost last; any other modal dialog that Enter opens (a list row's
// record) is closed again at once.
QList<QPointer<QDialog>>& UnderCheck() {
    // One list for the whole process, because checks nest: a check that runs inside another must
    // know the outer dialogs too. A QPointer becomes null when its dialog is destroyed, so an old
    // entry cannot match a later dialog at the same address.
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

QString Describe(const QWidget* dialog, const QWidget* field) {
    return QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(' ') +
           QString::fromLatin1(field->metaObject()->className()) + QLatin1Char(' ') + field->objectName();
}

// The widgets a planner can type or choose in.
QList<QWidget*> Fields(QDialog* dialog) {
    // findChildren searches the whole tree, so fields on tab pages and in group boxes are found as
    // well.
    QList<QWidget*> fields;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // A child dialog is in the object tree too, but its window() is itself, so its fields are
        // left out. Hidden and disabled widgets cannot take the focus, and a key sent to them
        // would prove nothing.
        if (w->window() != dialog || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // A spin box and an editable combo box hold a line edit of their own. The outer widget
        // stands for both, or the same field would be tried twice.
        const bool inner =
            qobject_cast<QLineEdit*>(w) && (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                                            qobject_cast<QComboBox*>(w->parentWidget()));
        if (inner)
            continue;
        // Push buttons are left out on purpose: Enter on a button does press it, which the check
        // for fields would report as a failure.
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
            qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
            fields << w;
    }
    return fields;
}

// The window lies on the screen, frame and all, and every one-line field shows seven digits.
void CheckFitsTheScreen(QWidget* window) {
    // frameGeometry() counts the title bar and borders, which size() leaves out. A dialog as high
    // as the screen therefore fails.
    const QRect free = window->screen()->availableGeometry();
    QVERIFY2(free.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1 %2x%3")
                                                                    .arg(window->metaObject()->className())
                                                                    .arg(window->frameGeometry().width())
                                                                    .arg(window->frameGeometry().height())));
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        // The editor inside a spin box or combo box shares its width with the arrows, so the
        // seven-digit rule is not applied to it.
        if (!field->isVisible() || qobject_cast<QAbstractSpinBox*>(field->parentWidget()) ||
            qobject_cast<QComboBox*>(field->parentWidget()))
            continue;
        QVERIFY2(field->width() >= SevenDigitWidth(*field), qPrintable(Describe(window, field)));
    }
}

// Enter in each field leaves the dialog open; in a one-line text field it moves the focus on, or presses
// the field's own action when it has one.
void CheckEnterInEveryField(QDialog* dialog) {
    // QVERIFY2 leaves just the function it stands in. A failure in here does not stop the caller,
    // which has to ask QTest::currentTestFailed() if later steps depend on it.
    CheckFitsTheScreen(dialog);
    // The dialog must be listed before events run with the timer active, or the closer would
    // reject the dialog being checked.
    UnderCheck() << dialog;
    QTimer closer;
    // Enter in a list may open a record with exec(), and keyClick then does not return until that
    // record closes. The timer still fires in the nested event loop and rejects it, so the test
    // cannot hang there.
    QObject::connect(&closer, &QTimer::timeout, [] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal && !UnderCheck().contains(modal))
            modal->reject();
    });
    closer.start(10);
    QApplication::setActiveWindow(dialog);
    // The list is taken once, before any key is sent. Enter may change the page and hide some of
    // these fields, hence the second look at visibility in the loop.
    const QList<QWidget*> fields = Fields(dialog);
    QVERIFY2(!fields.isEmpty(), dialog->metaObject()->className());
    for (QWidget* field : fields) {
        if (!field->isVisible() || !field->isEnabled())
            continue; // an earlier Enter changed the page
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        // accept() sets the result to 1, but reject() leaves it at 0, the same as a dialog still
        // running. Visibility is therefore tested along with the result.
        QVERIFY2(dialog->isVisible() && dialog->result() == 0, qPrintable(Describe(dialog, field)));
        // The first Enter may have moved the focus to the next field, so it is set back before the
        // second key.
        field->setFocus(Qt::TabFocusReason);
        // The Enter key of the number pad has its own key code and modifier. QDialog presses the
        // default button for it as well, so it needs its own try.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY2(dialog->isVisible() && dialog->result() == 0, qPrintable(Describe(dialog, field)));
    }
    UnderCheck().removeAll(dialog);
}

// Opens the dialog with the command, checks it and closes it; nested, run before that the checks of the
// dialogs its buttons open.
struct DialogCase {
    // The class name with its namespace, as the meta object gives it. It picks the dialog that
    // OnModal waits for and also names the test row.
    const char* className;
    int command;
    std::function<void(QDialog*)> inside; // more checks in the open dialog, may be empty
};

// Presses a button of outer by object name, expects a modal dialog of the given class, checks that
// one and closes it. The handler is set before the click, because the click returns after the
// inner dialog has closed.
void CheckButtonOpens(QDialog* outer, const char* button, const char* className) {
    bool seen = false;
    OnModal(className, [&seen](QDialog* inner) {
        seen = true;
        CheckEnterInEveryField(inner);
        inner->reject();
    });
    // If Enter wrongly closed the inner dialog, outer would become the active modal one. Being in
    // the list, it is left alone by the closer of the inner check.
    UnderCheck() << outer;
    test::Child<QPushButton>(outer, button)->click();
    UnderCheck().removeAll(outer);
    QVERIFY2(seen, className);
}

} // namespace

// One application object and one demo database serve all the test functions, so what a dialog
// leaves behind is there for the next. The checks end their dialogs with reject().
class TestEveryDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    test::DatabasePlaces places_;
    std::unique_ptr<CKalveraApp> app_;

private slots:
    void initTestCase() {
        test::UseFreshTestSettings();
        QVERIFY(dir_.isValid());
        KALVERA_SKIP_WITHOUT_SERVER();
        QtUserInterface::SetUnattended(true);
        app_ = std::make_unique<CKalveraApp>();
        QVERIFY(app_->InitInstance({}));
        // The database is put into the document directly, without the command that opens a
        // project, so the connected flag has to be set by hand too.
        app_->Document().database.db =
            test::NewDemoPlant(places_.Make(dir_.path(), QStringLiteral("plant.kvdb")));
        app_->Document().database.connected = true;
        // Fails at once if the screen set up in main() did not take effect; on a larger screen the
        // size checks would pass without proving anything.
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 700));
    }
    void init() { QtUserInterface::ClearTestState(); }
    void cleanupTestCase() {
        app_->Document().SetModifiedFlag(false);
        app_.reset();
    }

    // A row carries an index into Cases() and not the case itself, which holds a std::function.
    // The row's name is the dialog's class, so a failure names the dialog.
    void enterInAFieldKeepsEveryDialogOpen_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < static_cast<int>(Cases().size()); ++i)
            QTest::newRow(Cases()[static_cast<std::size_t>(i)].className) << i;
    }
    void enterInAFieldKeepsEveryDialogOpen() {
        QFETCH(int, row);
        const DialogCase& c = Cases()[static_cast<std::size_t>(row)];
        bool seen = false;
        // Runs while Run() below is still waiting in the modal dialog. The reject() at the end
        // lets the command return.
        OnModal(c.className, [&](QDialog* dialog) {
            seen = true;
            CheckEnterInEveryField(dialog);
            // The further checks press buttons and open more dialogs, so they are skipped once the
            // dialog has failed.
            if (c.inside && !QTest::currentTestFailed())
                c.inside(dialog);
            dialog->reject();
        });
        // This command asks for a file before it shows its layout dialog. It gets a one-line file,
        // and the name is set beforehand as the answer to the file question.
        if (c.command == cmd::ImportBlastText) {
            const QString text = dir_.filePath(QStringLiteral("blasts.rsv"));
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("QB-1  100  200\n");
            file.close();
            QtUserInterface::SetNextFileName(text);
        }
        QVERIFY(app_->Dispatcher().Run(c.command));
        // Run() may succeed without any dialog; this catches a command that opened none, or one of
        // another class.
        QVERIFY2(seen, c.className);
    }

    void mainWindowFits() {
        QVERIFY(QTest::qWaitForWindowExposed(&app_->MainFrame()));
        CheckFitsTheScreen(&app_->MainFrame());
    }

    // Dialogs that the commands do not open directly.
    void enterInAFieldKeepsOtherDialogsOpen() {
        // Functions and not finished dialogs, so that each dialog is built when its turn comes and
        // destroyed before the next one.
        const std::function<std::unique_ptr<QDialog>()> makers[] = {
            [] { return std::make_unique<CPromptDlg>(); },
            [] {
                return std::make_unique<CSelectDataSource>(
                    std::vector<odbc::DataSource>{{"Lab", "SQLite3 ODBC Driver"}});
            },
            [] { return std::make_unique<ServerDatabaseDialog>(); },
            [] {
                return std::make_unique<ServerPasswordDialog>(QStringLiteral("postgresql://planner@db/q"));
            },
            [] { return std::make_unique<CCombineResults>("Period 1\nQB-1 QB-2\n", 4, 100000, 2); },
            [] {
                return std::make_unique<COptimizationResults>(
                    QStringLiteral("Results"), "Report line\n",
                    COptimizationResults::SaveButton{
                        QStringLiteral("saveButton"), QStringLiteral("&Save"), {}});
            },
        };
        for (const auto& make : makers) {
            const std::unique_ptr<QDialog> dialog = make();
            // These dialogs are shown with show() and not run modally, so the check is called
            // directly, without OnModal. The wait lets the window get its final geometry before it
            // is measured.
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            CheckEnterInEveryField(dialog.get());
        }
    }

    // The keys that do press a button: Enter on the button, Ctrl+Enter anywhere; a typed name moves on to
    // the button first.
    void ctrlEnterAndEnterOnAButtonPressIt() {
        CPromptDlg prompt;
        prompt.show();
        QApplication::setActiveWindow(&prompt);
        auto* edit = test::Child<QLineEdit>(&prompt, "valueEdit");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("QB-9"));
        // The first Enter is in the text field: the dialog stays open and the focus goes to a
        // button. The second Enter, on that button, accepts.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(prompt.isVisible());
        auto* focused = qobject_cast<QPushButton*>(prompt.focusWidget());
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Return);
        QVERIFY(!prompt.isVisible());
        // The button can still be read after the dialog has closed, since prompt lives on the
        // stack until the function ends.
        QCOMPARE(focused->text(), QStringLiteral("OK"));
        QCOMPARE(prompt.result(), int(QDialog::Accepted));

        // A new dialog, because the first one already has the result Accepted and would pass the
        // last comparison without a key.
        CPromptDlg again;
        again.show();
        QApplication::setActiveWindow(&again);
        auto* field = test::Child<QLineEdit>(&again, "valueEdit");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(again.result(), int(QDialog::Accepted));
    }

private:
    // The table is built on the first call and then kept, so the data function and the test
    // function see the same order and an index means the same case in both.
    static const std::vector<DialogCase>& Cases() {
        // In the optimization dialogs Enter in the maximum field has an action of its own: it adds
        // the constraint, here 1 to 2, to the list. The list must grow by exactly one and the
        // dialog must stay open.
        auto addsConstraint = [](QDialog* dialog) {
            auto* list = test::Child<QListWidget>(dialog, "constraintList");
            // An element that has no constraint yet.
            auto* element = test::Child<QComboBox>(dialog, "constraintElementList");
            // Goes to the next element and wraps at the end: with 5 elements, index 4 leads to 0.
            // The list must not be empty, or the remainder would divide by zero.
            element->setCurrentIndex((element->currentIndex() + 1) % element->count());
            const int before = list->count();
            test::SetText(dialog, "minEdit", QStringLiteral("1"));
            auto* max = test::Child<QLineEdit>(dialog, "maxEdit");
            max->setText(QStringLiteral("2"));
            max->setFocus();
            QTest::keyClick(max, Qt::Key_Return);
            QCOMPARE(list->count(), before + 1);
            QVERIFY(dialog->isVisible());
        };
        // Makes the check for a table whose Add button opens one record dialog. className is
        // captured by value, since the inner function is called long after record() has returned.
        auto record = [](const char* className) {
            return [className](QDialog* table) { CheckButtonOpens(table, "addButton", className); };
        };
        static const std::vector<DialogCase> cases = {
            {"kalvera::HelpDialog", cmd::HelpFinder, {}},
            {"kalvera::CBlastrecords", cmd::ModifyBlast,
             [](QDialog* table) {
                 // Three levels deep: the table, the blast record and its standard deviations.
                 // CheckButtonOpens handles one level and then closes it, so the middle dialog is
                 // handled here and stays open for its own button.
                 OnModal("kalvera::CAccess1Blast", [](QDialog* edit) {
                     CheckEnterInEveryField(edit);
                     CheckButtonOpens(edit, "standardDeviationsButton", "kalvera::CAccess1BlastStd");
                     edit->reject();
                 });
                 UnderCheck() << table;
                 test::Child<QPushButton>(table, "addButton")->click();
                 UnderCheck().removeAll(table);
             }},
            {"kalvera::CAdditivesRecords", cmd::ModifyAdditives, record("kalvera::CAccess1Additive")},
            {"kalvera::CSPRecords", cmd::ViewStockpiles, {}},
            {"kalvera::CModifyStockpiles", cmd::ModifyStockpiles,
             [record](QDialog* table) {
                 record("kalvera::CAccess1Stockpile")(table);
                 CheckButtonOpens(table, "updateButton", "kalvera::CUpdateStockpile");
             }},
            {"kalvera::CCrudeRecords", cmd::ModifyCrude, record("kalvera::CAccess1Crude")},
            {"kalvera::CClinkerRecords", cmd::ModifyClinker, {}},
            {"kalvera::CCoalRecords", cmd::ModifyCoal, record("kalvera::CAccess1Coal")},
            {"kalvera::BackupBlastRecords", cmd::RestoreBlastBackup, {}},
            {"kalvera::CBackupStockpileRecords", cmd::RestoreStockpileBackup, {}},
            {"kalvera::DImportSpec", cmd::ImportBlastText, {}},
            {"kalvera::CImportFromWKS", cmd::ImportBlastWorkbook, {}},
            {"kalvera::CClinkerProcessParametersDlg", cmd::ClinkerProcessParameters, {}},
            {"kalvera::CChemicalEquationParametersDlg", cmd::ChemicalEquationParameters, {}},
            {"kalvera::COptimizeBlasts", cmd::OptimizeBlasts, addsConstraint},
            {"kalvera::COptimizeStockpiles", cmd::OptimizeStockpiles, addsConstraint},
            {"kalvera::COptimizeAdditives", cmd::OptimizeClinker, addsConstraint},
            {"kalvera::COptimizeCoal", cmd::OptimizeCoal, addsConstraint},
            {"kalvera::CCombineBlasts", cmd::AnalyseBlastCombinations, {}},
            {"kalvera::CQuarryMap", cmd::ViewQuarryMap, {}},
        };
        return cases;
    }
};

// The checks run on a screen of 1024 x 700 pixels.
int main(int argc, char** argv) {
    // Qt reads the platform setting when QApplication is built, so the screen file must be written
    // and closed and the variable set before that. This is why the test has its own main().
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!config.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    // With windowFrameMargins the offscreen windows get a frame, which the size check counts. A
    // logical DPI equal to its base and a dpr of 1 mean no scaling, so 1024 x 700 are also the
    // pixels that the widgets see.
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0, "width": 1024,
                   "height": 700, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    QApplication app(argc, argv);
    TestEveryDialog test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestEveryDialog.moc"
