#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kalvera {

// Runs the solving part of an "Optimize" press off the user-interface thread, for every optimization
// dialog. For the first half second it looks like any short handler (wait cursor, input held back); a run
// that takes longer shows a progress dialog with Cancel. Cancel sets the flag the work hands to the
// solver, which stops at its next pivot; the run's result is then dropped. The work must not touch the
// database or any widget: read the sources before, show the results after.
class OptimizationRunner {
public:
    static constexpr int kShowProgressAfterMs = 500;
    static constexpr int kProgressUpdateMs = 100;

    // How far a run has got, set by the work on its thread: the progress dialog shows a bar and the count
    // (countText with the two numbers, e.g. "%1 of %2 pairs") once the total is known, else a busy bar;
    // once all is done, doneText (when given) says what the work still does before it ends.
    struct Progress {
        std::atomic<std::int64_t> done{0};
        std::atomic<std::int64_t> total{0};
        QString countText;
        QString doneText;
    };

    // The work's result, or nullopt when the user cancelled. An exception of the work is rethrown here.
    template <class Work>
    static auto Run(QWidget* parent, const QString& label, Work&& work, const Progress* progress = nullptr)
        -> std::optional<std::invoke_result_t<Work&, const std::atomic<bool>&>> {
        std::optional<std::invoke_result_t<Work&, const std::atomic<bool>&>> result;
        const bool finished = RunOnWorker(
            parent, label, [&](const std::atomic<bool>& cancel) { result.emplace(work(cancel)); }, progress);
        if (!finished)
            result.reset();
        return result;
    }

private:
    // True when body ran to its end, false when the user cancelled it.
    static bool RunOnWorker(QWidget* parent, const QString& label,
                            const std::function<void(const std::atomic<bool>&)>& body,
                            const Progress* progress);
};

} // namespace kalvera
