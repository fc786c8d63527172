#include "optimize/OptimizationRunner.h"

#include "app/WaitCursor.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace kalvera {
namespace {

constexpr int kPollMs = 20;

// Runs the event loop until done() holds or limitMs have passed (no limit when negative).
void WaitFor(const std::function<bool()>& done, QEventLoop::ProcessEventsFlags flags, int limitMs) {
    if (done())
        return;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || (limitMs >= 0 && clock.elapsed() >= limitMs))
            loop.quit();
    });
    poll.start();
    loop.exec(flags);
}

} // namespace

bool OptimizationRunner::RunOnWorker(QWidget* parent, const QString& label,
                                     const std::function<void(const std::atomic<bool>&)>& body) {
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
        thread->wait(QDeadlineTimer(kPollMs));
        WaitFor(finished, QEventLoop::ExcludeUserInputEvents, kShowProgressAfterMs);
    }
    if (!finished()) {
        QProgressDialog progress(label, QObject::tr("Cancel"), 0, 0, parent);
        progress.setWindowTitle(QObject::tr("Optimizing"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel.store(true); });
        progress.show();
        WaitFor(finished, QEventLoop::AllEvents, -1);
    }
    thread->wait();
    if (error)
        std::rethrow_exception(error);
    return !cancel.load();
}

} // namespace kalvera
