// The two settings dialogs driven through their widgets from the Settings commands.
#include "app/CKalveraApp.h"
#include "app/CommandTable.h"
#include "chemistry/ChemistryCoefficients.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kalvera;

namespace {

// Runs a command whose modal dialog the step drives; the step runs once the dialog is up.
void WithDialog(CKalveraApp& app, int command, const std::function<void(QDialog&)>& step) {
    // Stays false if no dialog came up or the step never got to its end, which the last check
    // turns into a failure.
    bool ran = false;
    // A zero timer fires as soon as an event loop runs, and that is the loop of the modal dialog
    // opened by Run below. The captured references stay valid, since Run is still on the stack
    // then.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // On failure this leaves the lambda and not WithDialog, so ran stays false.
        QVERIFY(dlg);
        step(*dlg);
        ran = true;
        // A step that leaves its dialog open gets Cancel here; otherwise Run would wait for ever.
        if (dlg->isVisible())
            dlg->reject();
    });
    QVERIFY(app.Dispatcher().Run(command));
    QVERIFY(ran);
}

// qFatal ends the program on a wrong name, so callers use the result without a null check.
QLineEdit* Edit(QDialog& dlg, const char* name) {
    auto* edit = dlg.findChild<QLineEdit*>(QLatin1String(name));
    if (!edit)
        qFatal("no field %s", name);
    return edit;
}

void Type(QDialog& dlg, const char* name, const QString& text) {
    QLineEdit* edit = Edit(dlg, name);
    // Selected first, so that the keys replace the value shown instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void Click(QDialog& dlg, const char* name) {
    QTest::mouseClick(dlg.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
}

QString LastText() {
    // The history may be empty, and back() must not be called then.
    const auto& h = QtUserInterface::History();
    return h.empty() ? QString() : h.back().text;
}

} // namespace

// Each test has an application of its own, but the coefficients and the free lime are reached
// through functions outside it. A test that changes the coefficients has to put them back.
class TestSettingsDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<CKalveraApp> app_;

private slots:
    // Sends QStandardPaths to separate test folders, away from the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        QtUserInterface::SetUnattended(true);
        QtUserInterface::ClearTestState();
        app_ = std::make_unique<CKalveraApp>();
        QVERIFY(app_->InitInstance({}));
        // The later checks of IsModified mean something only if a new project starts unmodified.
        QVERIFY(!app_->Document().IsModified());
    }
    // Destroyed here, because the assignment in init would build the next application while the
    // old one was still alive.
    void cleanup() { app_.reset(); }

    void equationsShowTheTypedValues() {
        WithDialog(*app_, cmd::ChemicalEquationParameters, [](QDialog& dlg) {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Chemical Equation Parameters"));
            QCOMPARE(Edit(dlg, "lsfSiO2Edit")->text(), QStringLiteral("2.8"));
            Type(dlg, "lsfSiO2Edit", QStringLiteral("2.9"));
            // Takes free lime out of the C3S equation: the text below has plain %CaO there, while
            // C2S, whose box is untouched, still has (%CaO - FreeLime).
            dlg.findChild<QCheckBox*>(QStringLiteral("c3sUseFreeLimeCheck"))->setChecked(false);
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            Click(dlg, "displayEquationsButton");
            const QString text = LastText();
            QVERIFY2(text.contains(
                         QStringLiteral("LSF = 1.000 CaO / (2.900 %SiO2 + 1.100 %Al2O3 + 0.700 %Fe2O3)")),
                     qPrintable(text));
            QVERIFY(text.contains(
                QStringLiteral("C3S = 4.071 %CaO + -6.718 %Al2O3 + -1.430 %Fe2O3 + -7.600 %SiO2")));
            // Either third decimal is accepted, so the check does not hang on how the last digit
            // is rounded.
            QVERIFY(text.contains(QStringLiteral("C2S = -3.069 (%CaO - FreeLime)")) ||
                    text.contains(QStringLiteral("C2S = -3.070 (%CaO - FreeLime)")));
            // Showing the equations does not close the dialog. The step ends with it open, and
            // WithDialog then cancels it.
            QVERIFY(dlg.isVisible());
        });
        // Cancel: the set still holds 2.8 and the project is unchanged.
        QCOMPARE(CurrentCoefficients().lsfSiO2, 2.8f);
        QVERIFY(CurrentCoefficients().c3sUseFreeLime);
        QVERIFY(!app_->Document().IsModified());
    }

    void resetThenCancelKeepsTheSetAndOkAppliesIt() {
        // Set directly and not through the dialog, which gives Reset something to undo and leaves
        // the project unmodified.
        CurrentCoefficients().lsfSiO2 = 3.5f;
        CurrentCoefficients().c2sUseFreeLime = false;
        WithDialog(*app_, cmd::ChemicalEquationParameters, [](QDialog& dlg) {
            QCOMPARE(Edit(dlg, "lsfSiO2Edit")->text(), QStringLiteral("3.5"));
            Click(dlg, "resetValuesButton");
            QCOMPARE(Edit(dlg, "lsfSiO2Edit")->text(), QStringLiteral("2.8"));
            QVERIFY(dlg.findChild<QCheckBox*>(QStringLiteral("c2sUseFreeLimeCheck"))->isChecked());
            dlg.reject();
        });
        // Reset changed the fields alone, so the set still holds 3.5 after Cancel.
        QCOMPARE(CurrentCoefficients().lsfSiO2, 3.5f);
        QVERIFY(!app_->Document().IsModified());

        WithDialog(*app_, cmd::ChemicalEquationParameters, [](QDialog& dlg) {
            Type(dlg, "naEqK2OEdit", QStringLiteral("0.7"));
            // Not a number: refused, the dialog stays open.
            Type(dlg, "c4afFe2O3Edit", QStringLiteral("x"));
            dlg.accept();
            QVERIFY(dlg.isVisible());
            QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Warning);
            Type(dlg, "c4afFe2O3Edit", QStringLiteral("3.1"));
            dlg.accept();
            QVERIFY(!dlg.isVisible());
        });
        QCOMPARE(CurrentCoefficients().naEqK2O, 0.7f);
        QCOMPARE(CurrentCoefficients().c4afFe2O3, 3.1f);
        // The second dialog opened on the set and not on the values reset before, so 3.5 came back
        // through its field unchanged.
        QCOMPARE(CurrentCoefficients().lsfSiO2, 3.5f);
        QVERIFY(app_->Document().IsModified());
        // Back to the defaults, with which the next test compares the whole set.
        CurrentCoefficients() = ChemistryCoefficients{};
    }

    void theFirstFieldInTabOrderThatHoldsNoNumberIsRefused() {
        // The C3S fields come before the LSF fields on the form but after them in the project file.
        WithDialog(*app_, cmd::ChemicalEquationParameters, [](QDialog& dlg) {
            Type(dlg, "lsfCaOEdit", QStringLiteral("x"));
            // Typed second, yet it must be the one refused, so the order of typing cannot be what
            // decides.
            Type(dlg, "c3sCaOEdit", QStringLiteral("y"));
            dlg.accept();
            QVERIFY(dlg.isVisible());
            QCOMPARE(LastText(), QStringLiteral("Please enter a number."));
            QCOMPARE(dlg.focusWidget(), Edit(dlg, "c3sCaOEdit"));
        });
        QCOMPARE(CurrentCoefficients(), ChemistryCoefficients{});
    }

    void clinkerProcessRangeAndNoModifiedMark() {
        CurrentFreeLime() = 1.5f;
        WithDialog(*app_, cmd::ClinkerProcessParameters, [](QDialog& dlg) {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Clinker Process Parameters"));
            QCOMPARE(Edit(dlg, "so3KeptEdit")->text(), QStringLiteral("100"));
            QCOMPARE(Edit(dlg, "energyFactorEdit")->text(), QStringLiteral("1500"));
            // The current free lime is shown, not the document's older copy.
            QCOMPARE(Edit(dlg, "freeLimeEdit")->text(), QStringLiteral("1.5"));
            // 120 is refused in each field in turn. The field then goes back to 100, so that the
            // next round is refused for its own field and not for this one.
            for (const char* field : {"so3KeptEdit", "k2oKeptEdit", "na2oKeptEdit"}) {
                Type(dlg, field, QStringLiteral("120"));
                dlg.accept();
                QVERIFY2(dlg.isVisible(), field);
                QCOMPARE(QtUserInterface::History().back().text,
                         QStringLiteral("Please enter a number between 0 and 100."));
                QCOMPARE(dlg.focusWidget(), Edit(dlg, field));
                Type(dlg, field, QStringLiteral("100"));
            }
            // 0 is the lower bound, and the other two percentages stay at the upper one, 100; both
            // ends must be accepted.
            Type(dlg, "so3KeptEdit", QStringLiteral("0"));
            Type(dlg, "fixedLoiEdit", QStringLiteral("0.5"));
            Type(dlg, "freeLimeEdit", QStringLiteral("2"));
            dlg.accept();
            QVERIFY(!dlg.isVisible());
        });
        const CKalveraDoc& doc = app_->Document();
        QCOMPARE(doc.process.so3Kept, 0.0f);
        QCOMPARE(doc.process.fixedLoi, 0.5f);
        // Free lime lives in two places, the document and the current value, and OK has to set
        // both.
        QCOMPARE(doc.process.freeLime, 2.0f);
        QCOMPARE(CurrentFreeLime(), 2.0f);
        // Unlike OK in the equations dialog, these values do not mark the project as modified.
        QVERIFY(!doc.IsModified());

        // Cancel changes nothing.
        WithDialog(*app_, cmd::ClinkerProcessParameters, [](QDialog& dlg) {
            Type(dlg, "energyFactorEdit", QStringLiteral("900"));
            dlg.reject();
        });
        QCOMPARE(doc.process.energyFactor, 1500.0f);
    }
};

QTEST_MAIN(TestSettingsDialogs)
#include "TestSettingsDialogs.moc"
