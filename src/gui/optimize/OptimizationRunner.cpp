#include "optimize/OptimizationRunner.h"

#include "widgets/WaitCursor.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

namespace kalvera {
namespace {

// How long the press waits for the thread before it goes through the event loop at all.
constexpr int kQuickRunMs = 20;

// Runs the event loop until the thread has finished or limitMs have passed (no limit when negative).
// The thread's end quits the loop at once; a poll would add up to its interval to every run.
void WaitFor(QThread& thread, QEventLoop::ProcessEventsFlags flags, int limitMs) {
    QEventLoop loop;
    // Connected before the check: an end after it reaches the loop as a queued quit.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    if (thread.isFinished())
        return;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (limitMs >= 0)
        limit.start(limitMs);
    loop.exec(flags);
}

} // namespace

bool OptimizationRunner::RunOnWorker(QWidget* parent, const QString& label,
                                     const std::function<void(const std::atomic<bool>&)>& body,
                                     const Progress* progress) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            body(cancel);
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true);
    }));
    thread->start();
    const auto finished = [&done] { return done.load(); };
    {
        // A short run stays as it was when it ran on this thread: a quick one returns without a
        // round through the event loop, and clicks made meanwhile wait until it is over.
        WaitCursor wait;
        QElapsedTimer clock;
        clock.start();
        if (!thread->wait(QDeadlineTimer(kQuickRunMs)))
            WaitFor(*thread, QEventLoop::ExcludeUserInputEvents,
                    std::max(0, kShowProgressAfterMs - static_cast<int>(clock.elapsed())));
    }
    if (!finished()) {
        QProgressDialog dialog(label, QObject::tr("Cancel"), 0, 0, parent);
        dialog.setWindowTitle(QObject::tr("Optimizing"));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        QObject::connect(&dialog, &QProgressDialog::canceled, [&cancel] { cancel.store(true); });
        // The count, read from the work now and then; the bar in thousandths, as a count of millions
        // of pairs does not fit its range.
        const auto showCount = [&] {
            const std::int64_t total = progress->total.load();
            if (total <= 0)
                return;
            const std::int64_t counted = std::clamp<std::int64_t>(progress->done.load(), 0, total);
            dialog.setRange(0, 1000);
            dialog.setValue(static_cast<int>(counted * 1000 / total));
            const QLocale locale;
            const QString count =
                counted == total && !progress->doneText.isEmpty()
                    ? progress->doneText
                    : progress->countText.arg(locale.toString(static_cast<qlonglong>(counted)),
                                              locale.toString(static_cast<qlonglong>(total)));
            dialog.setLabelText(label + QLatin1Char('\n') + count);
        };
        QTimer counter;
        if (progress) {
            showCount();
            QObject::connect(&counter, &QTimer::timeout, &dialog, showCount);
            counter.start(kProgressUpdateMs);
        }
        dialog.show();
        WaitFor(*thread, QEventLoop::AllEvents, -1);
    }
    thread->wait();
    if (error)
        std::rethrow_exception(error);
    return !cancel.load();
}

} // namespace kalvera
