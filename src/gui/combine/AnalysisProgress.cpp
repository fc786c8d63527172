/*
 * Runs the analysis on a second thread while the calling thread pumps events and shows its
 * progress. The two threads share only atomics: the worker stores its counts, and the Cancel
 * button sets a flag that is handed to the analysis. An exception in the worker comes out of get()
 * in the caller.
 */
#include "combine/AnalysisProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace kalvera {

int& ProgressDelayMs() {
    static int delay = 500;
    return delay;
}

std::optional<CombinationOutcome> AnalyseWithProgress(QWidget* parent,
                                                      const std::vector<CombinationBlast>& blasts,
                                                      const CombinationSetup& setup, int period,
                                                      const std::vector<std::string>& leftOut) {
    // These stand before the future because the worker uses them by reference. The destructor of a
    // std::async future waits for its thread, so they outlive the worker even when an exception
    // leaves this function.
    std::atomic<bool> cancel{false};
    std::atomic<std::int64_t> done{0}, total{1};
    CombinationProgress progress;
    progress.cancel = &cancel;
    progress.report = [&](std::int64_t d, std::int64_t t) {
        done.store(d, std::memory_order_relaxed);
        // The total is kept at 1 or more because the progress bar divides by it: 3 of 8 gives 1000
        // * 3 / 8 = 375.
        total.store(t > 0 ? t : 1, std::memory_order_relaxed);
    };
    std::future<CombinationOutcome> running = std::async(
        std::launch::async, [&] { return AnalyseCombinations(blasts, setup, period, leftOut, progress); });

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    while (running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (!dialog && clock.elapsed() >= ProgressDelayMs()) {
            dialog = std::make_unique<QProgressDialog>(QObject::tr("Analysing blast combinations..."),
                                                       QObject::tr("Cancel"), 0, 1000, parent);
            dialog->setWindowTitle(QObject::tr("Combine Blasts"));
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            QObject::connect(dialog.get(), &QProgressDialog::canceled,
                             [&cancel] { cancel.store(true, std::memory_order_relaxed); });
            dialog->show();
        }
        if (dialog)
            dialog->setValue(static_cast<int>(1000 * done.load(std::memory_order_relaxed) /
                                              total.load(std::memory_order_relaxed)));
        // Before the modal progress dialog stands, a click must not reach the dialog behind it.
        QApplication::processEvents(dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    CombinationOutcome outcome = running.get();
    // A Cancel pressed just as the analysis ends still counts, even if the outcome itself is not
    // marked cancelled.
    if (outcome.cancelled || cancel.load())
        return std::nullopt;
    return outcome;
}

} // namespace kalvera
