#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QtGlobal>

#include <memory>

class QWidget;

namespace kalvera {

class WaitCursor;

// How far a print job has got, for a job that paints its pages on this thread. For the first half
// second it looks like any short handler (wait cursor, input held back); a job that runs longer shows a
// progress dialog with the pages printed and Cancel, and the program goes on answering between pages.
class PrintProgress {
public:
    static constexpr int kShowAfterMs = 500;
    static constexpr int kUpdateMs = 100;

    // pages: how many the job will have, for the count and the bar.
    PrintProgress(QWidget* parent, qint64 pages);
    ~PrintProgress();
    PrintProgress(const PrintProgress&) = delete;
    PrintProgress& operator=(const PrintProgress&) = delete;

    // Called as each page but the last is done, with the number of pages done; false once the user has
    // cancelled, and the job is to stop.
    bool PageDone(qint64 done);
    bool Cancelled() const { return cancelled_; }

    // How long a job runs before its dialog shows; the tests show it at the first page.
    static void SetShowAfter(int ms);
    static int ShowAfter();

private:
    void Show();
    void Update(qint64 done);

    QWidget* parent_;
    qint64 pages_;
    QElapsedTimer clock_;
    qint64 shownAt_ = 0; // when the count was last shown, on clock_
    bool cancelled_ = false;
    std::unique_ptr<WaitCursor> wait_;
    QPointer<QProgressDialog> dialog_; // goes with parent_ too, should that go first
};

} // namespace kalvera
