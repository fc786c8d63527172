#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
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

    // The work's result, or nullopt when the user cancelled. An exception of the work is rethrown here.
    template <class Work>
    static auto Run(QWidget* parent, const QString& label, Work&& work)
        -> std::optional<std::invoke_result_t<Work&, const std::atomic<bool>&>> {
        std::optional<std::invoke_result_t<Work&, const std::atomic<bool>&>> result;
        const bool finished = RunOnWorker(
            parent, label, [&](const std::atomic<bool>& cancel) { result.emplace(work(cancel)); });
        if (!finished)
            result.reset();
        return result;
    }

private:
    // True when body ran to its end, false when the user cancelled it.
    static bool RunOnWorker(QWidget* parent, const QString& label,
                            const std::function<void(const std::atomic<bool>&)>& body);
};

} // namespace kalvera
