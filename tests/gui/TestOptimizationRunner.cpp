// The shared runner of the optimization dialogs: the solve off the user-interface thread, the progress
// dialog of a long run, Cancel.
#include "GuiTestSupport.h"
#include "optimize/OptimizationRunner.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <stdexcept>

using namespace kalvera;
using kalvera::test::OnModal;

namespace {

// Waits for flag, at most ten seconds, so that a missing dialog fails the test instead of hanging it.
bool WaitForFlag(const std::atomic<bool>& flag) {
    // The wait sleeps 5 ms between reads and handles no events, so it belongs in the work on the
    // worker thread. Called on the user-interface thread, it would hold up the dialog it waits
    // for.
    QDeadlineTimer deadline(10000);
    while (!flag.load() && !deadline.hasExpired())
        QThread::msleep(5);
    // The flag is read once more, so one set just as the deadline passes still counts as seen.
    return flag.load();
}

// Takes the first push button found below the dialog, and gives null for a null dialog. The caller
// checks the text to be sure that it is Cancel.
QPushButton* CancelButton(QDialog* dialog) {
    return dialog == nullptr ? nullptr : dialog->findChild<QPushButton*>();
}

} // namespace

class TestOptimizationRunner : public QObject {
    Q_OBJECT

private slots:
    void quickWorkReturnsItsResultFromAnotherThread() {
        QWidget parent;
        // Written by the work and read only after Run has returned.
        QThread* worker = nullptr;
        const std::optional<int> result = OptimizationRunner::Run(&parent, QStringLiteral("Optimizing"),
                                                                  [&](const std::atomic<bool>& cancel) {
                                                                      worker = QThread::currentThread();
                                                                      // The 42 also shows that the cancel flag was clear
                                                                      // during the run; a raised flag would give 0.
                                                                      return cancel.load() ? 0 : 42;
                                                                  });
        QCOMPARE(result, std::optional<int>(42));
        QVERIFY(worker != nullptr && worker != QThread::currentThread());
        QVERIFY(parent.findChildren<QProgressDialog*>().isEmpty());
    }

    void longWorkShowsProgressAndReturnsItsResultWhenDone() {
        QWidget parent;
        parent.show();
        std::atomic<bool> shown{false};
        QString label;
        // The handler has to be registered before Run, which returns only when the work is over.
        // It copies the label before it raises the flag, because the raised flag lets the work
        // end.
        OnModal("QProgressDialog", [&](QDialog* dialog) {
            label = static_cast<QProgressDialog*>(dialog)->labelText();
            shown.store(true);
        });
        // The work ends only once the dialog is up, so the run is long whatever the machine.
        const std::optional<int> result =
            OptimizationRunner::Run(&parent, QStringLiteral("Optimizing 3000 blasts..."),
                                    [&](const std::atomic<bool>&) { return WaitForFlag(shown) ? 7 : -1; });
        // A result of -1 would mean that ten seconds passed without a progress dialog.
        QCOMPARE(result, std::optional<int>(7));
        QCOMPARE(label, QStringLiteral("Optimizing 3000 blasts..."));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // A work that tells how far it is shows the count and a bar that follows it.
    void progressShowsTheCountAsTheWorkGoes() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // the counts' digit groups
        // A failed check returns from the test early; the destructor puts the earlier default
        // locale back on that path too.
        struct Restore {
            QLocale locale;
            ~Restore() { QLocale::setDefault(locale); }
        } restore{before};
        QWidget parent;
        parent.show();
        OptimizationRunner::Progress progress;
        progress.countText = QStringLiteral("%1 of %2 pairs");
        progress.doneText = QStringLiteral("Laying out the report");
        progress.total.store(4000);
        // The bar runs to 1000, so 1000 of 4000 pairs is 250 and 3000 of 4000 is 750.
        progress.done.store(1000);
        std::atomic<bool> checked{false};
        QString first, later;
        int firstValue = -1, laterValue = -1;
        OnModal("QProgressDialog", [&](QDialog* dialog) {
            auto* bar = static_cast<QProgressDialog*>(dialog);
            first = bar->labelText();
            firstValue = bar->value();
            progress.done.store(3000);
            // QTRY_COMPARE keeps handling events while it waits, which lets the dialog pick up the
            // new count.
            QTRY_COMPARE(bar->value(), 750);
            later = bar->labelText();
            laterValue = bar->value();
            // Once done reaches total, the second line changes from the count to doneText.
            progress.done.store(4000);
            QTRY_COMPARE(bar->labelText(), QStringLiteral("Analysing...\nLaying out the report"));
            QCOMPARE(bar->value(), 1000);
            // A failed check above leaves only this handler, so the flag stays down and the work
            // returns -1 after its wait.
            checked.store(true);
        });
        const std::optional<int> result = OptimizationRunner::Run(
            &parent, QStringLiteral("Analysing..."),
            [&](const std::atomic<bool>&) { return WaitForFlag(checked) ? 1 : -1; }, &progress);
        QCOMPARE(result, std::optional<int>(1));
        QCOMPARE(first, QStringLiteral("Analysing...\n1,000 of 4,000 pairs"));
        QCOMPARE(firstValue, 250);
        QCOMPARE(later, QStringLiteral("Analysing...\n3,000 of 4,000 pairs"));
        QCOMPARE(laterValue, 750);
    }

    void cancelStopsTheWorkAndDropsItsResult() {
        QWidget parent;
        parent.show();
        std::atomic<bool> sawCancel{false};
        OnModal("QProgressDialog", [](QDialog* dialog) {
            QPushButton* cancel = CancelButton(dialog);
            QVERIFY(cancel != nullptr);
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            cancel->click();
        });
        const std::optional<int> result = OptimizationRunner::Run(&parent, QStringLiteral("Optimizing"),
                                                                  [&](const std::atomic<bool>& cancel) {
                                                                      // The work waits on Run's own cancel flag and then
                                                                      // returns 1 all the same, so an empty result shows
                                                                      // that Run dropped a value it was given.
                                                                      sawCancel.store(WaitForFlag(cancel));
                                                                      return 1;
                                                                  });
        QVERIFY(!result.has_value());
        QVERIFY(sawCancel.load());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void anExceptionOfTheWorkReachesTheCaller() {
        QWidget parent;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 OptimizationRunner::Run(&parent, QStringLiteral("Optimizing"),
                                                         [](const std::atomic<bool>&) -> int {
                                                             // The lambda declares int because it never returns;
                                                             // the deduced type would be void, which
                                                             // std::optional cannot hold.
                                                             throw std::runtime_error("disk full");
                                                         }));
    }
};

QTEST_MAIN(TestOptimizationRunner)
#include "TestOptimizationRunner.moc"
