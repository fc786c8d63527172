#pragma once

#include "messages/MessageTable.h"
#include "optimize/ExplainResults.h"
#include "optimize/OptimizationRunner.h"
#include "optimize/RunOutcome.h"
#include "project/CKalveraDoc.h"
#include "widgets/HandlerGuard.h"
#include "widgets/QtUserInterface.h"
#include "widgets/WaitCursor.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>

namespace kalvera {

class Database;

// What one optimization dialog adds to the "Optimize" press that every dialog shares.
template <class Sources, class Run> struct OptimizePressSteps {
    // What the run works on, read from the database under the wait cursor.
    std::function<Sources()> read;
    // A run that what was read already ends (nothing to solve); nullopt goes on to the solve. Optional.
    std::function<std::optional<Run>(Sources&)> settled;
    // The progress dialog's text.
    std::function<QString(const Sources&)> label;
    // The solve, off the user-interface thread: it must not touch the database or any widget.
    std::function<Run(Sources&, const std::atomic<bool>&)> solve;
    // The results dialog of a run that reached its optimum.
    std::function<void(const Run&)> showResults;
    // After every end but a cancel, e.g. what the dialog shows anew. Optional.
    std::function<void(const Run&, const RunOutcome&)> after;
    // The labels of the optimizer's element list, for the explanation of an infeasible request.
    ElementLabeller elementLabel = DefaultElementLabel;
};

// The press after the dialog has stored its request: the sources read, the run through
// OptimizationRunner, and then by its outcome: cancelled, the parameters as before the press; mixed
// where the optimizer shows nothing, nothing; a message, shown; a result, its warnings and the results
// dialog. A failure is shown through errors.
template <class Parameters, class Sources, class Run>
void PressOptimize(QWidget* dialog, QtUserInterface& messages, QtUserInterface& errors,
                   Parameters& parameters, const Parameters& beforePress,
                   const OptimizePressSteps<Sources, Run>& steps) {
    Guarded(errors, [&] {
        Sources sources = [&] {
            WaitCursor wait;
            return steps.read();
        }();
        std::optional<Run> run = steps.settled ? steps.settled(sources) : std::nullopt;
        if (!run) {
            run = OptimizationRunner::Run(dialog, steps.label(sources), [&](const std::atomic<bool>& cancel) {
                return steps.solve(sources, cancel);
            });
            if (!run) {
                parameters = beforePress;
                return;
            }
        }
        const RunOutcome outcome = run->Outcome();
        if (outcome.end == RunEnd::Mixed) {
            // Neither program reached an optimum and they disagree on why: nothing to show.
        } else if (outcome.message && outcome.message->id == msg::Infeasible && outcome.input) {
            // "Why?" shows which limits conflict and what would resolve it.
            messages.WarnWithDetail(outcome.message->id, outcome.message->args, QObject::tr("Why?"), [&] {
                WaitCursor wait;
                const std::string text = ExplainResults(outcome, steps.elementLabel)();
                messages.InformLines(QString::fromStdString(text));
            });
        } else if (outcome.message) {
            messages.Warn(outcome.message->id, outcome.message->args);
        } else {
            for (const ModelMessage& warning : outcome.warnings)
                messages.Warn(warning.id, warning.args);
            steps.showResults(*run);
        }
        if (steps.after)
            steps.after(*run, outcome);
    });
}

// "View Source": the selected sources' records in their browser, a failure shown through errors.
template <class Browser>
void ViewSourceRecords(QWidget* dialog, Database& db, QtUserInterface& messages, QtUserInterface& errors,
                       const typename Browser::Options& options) {
    Guarded(errors, [&] {
        Browser view(db, messages, options, dialog);
        view.exec();
    });
}

// An "Optimize" menu command: the dialog on the document's database and a copy of the document's
// parameters (stored), which go back to the document, marking it modified, only on OK.
template <class Dialog, class Parameters, class... Extra>
void RunParametersDialog(CKalveraDoc& doc, Parameters CKalveraDoc::*stored, QtUserInterface& ui,
                         QWidget* parent, const Extra&... extra) {
    Dialog dialog(*doc.database.db, ui, doc.*stored, extra..., parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    doc.*stored = dialog.Parameters();
    doc.SetModifiedFlag();
}

} // namespace kalvera
