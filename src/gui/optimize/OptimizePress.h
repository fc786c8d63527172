#pragma once

#include "messages/MessageTable.h"
#include "optimize/ExplainResults.h"
#include "optimize/OptimizationRunner.h"
#include "optimize/RelaxationChooser.h"
#include "optimize/RelaxationEdit.h"
#include "optimize/RunOutcome.h"
#include "project/CKalveraDoc.h"
#include "project/ParameterRequests.h"
#include "widgets/HandlerGuard.h"
#include "widgets/QtUserInterface.h"
#include "widgets/WaitCursor.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // The limits of the stored request that the dialog edits, and those limits stored back changed and
    // shown; with both, "Why?" offers to apply a relaxation of them. Optional.
    std::function<EditableLimits()> editableLimits;
    std::function<void(const EditableLimits&)> storeLimits;
};

// The "Why?" of an infeasible request: the explanation, and where the dialog can apply them, the
// relaxations of the limits it edits (each alone, and the combined one when every change is its own)
// to choose one from.
inline void ShowWhy(QWidget* dialog, QtUserInterface& messages, const RunOutcome& outcome,
                    const ElementLabeller& label, const std::function<EditableLimits()>& editableLimits,
                    const std::function<void(const EditableLimits&)>& storeLimits) {
    std::string text;
    Explanation explanation;
    {
        WaitCursor wait;
        explanation = ExplainRun(outcome, label);
        text = ExplanationText(explanation, *outcome.input, label);
    }
    if (!editableLimits || !storeLimits) {
        messages.InformLines(QString::fromStdString(text));
        return;
    }
    EditableLimits limits = editableLimits();
    const auto canRelax = [&](const ExplainedLimit& limit) {
        return EditsLimit(limits, limit, *outcome.input);
    };
    const auto change = [&](const ExplainedRelaxation& r) {
        return QString::fromStdString(LimitName(r.limit, *outcome.input, label)) + QStringLiteral(" -> ") +
               QString::number(r.to, 'g', 6);
    };
    std::vector<std::vector<ExplainedRelaxation>> options;
    QStringList choices;
    for (const ExplainedRelaxation& r : explanation.relaxations)
        if (canRelax(r.limit)) {
            options.push_back({r});
            choices << change(r);
        }
    bool allRelaxable = !explanation.combined.empty();
    QStringList combined;
    for (const ExplainedRelaxation& r : explanation.combined) {
        allRelaxable = allRelaxable && canRelax(r.limit);
        combined << change(r);
    }
    if (allRelaxable && explanation.combined.size() > 1) {
        options.push_back(explanation.combined);
        choices << QObject::tr("All of: %1").arg(combined.join(QStringLiteral("; ")));
    }
    RelaxationChooser chooser(QString::fromStdString(text), choices, dialog);
    if (chooser.exec() != QDialog::Accepted || chooser.Chosen() < 0)
        return;
    ApplyRelaxation(limits, options[static_cast<size_t>(chooser.Chosen())], *outcome.input);
    storeLimits(limits);
}

// "Why?" offers to apply a relaxation to the dialog's stored request (parameters); shown then puts what
// changed into the dialog's widgets.
template <class Sources, class Run, class Parameters>
void OfferRelaxations(OptimizePressSteps<Sources, Run>& steps, Parameters& parameters,
                      std::function<void()> shown) {
    steps.editableLimits = [&parameters] { return EditableLimitsOf(parameters); };
    steps.storeLimits = [&parameters, shown = std::move(shown)](const EditableLimits& limits) {
        StoreEditableLimits(limits, parameters);
        shown();
    };
}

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
                ShowWhy(dialog, messages, outcome, steps.elementLabel, steps.editableLimits,
                        steps.storeLimits);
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
