#pragma once

#include "combine/CCombinationParameters.h"
#include "combine/CombinationAnalysis.h"
#include "combine/CombineBlasts.h"
#include "combine/WorkingCopy.h"
#include "widgets/CoordinateFields.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;

namespace Ui {
class CCombineBlasts;
}

namespace kalvera {

class CKalveraDoc;
class Database;
class QtUserInterface;

// "Combine Blasts": sets up the combination analysis on a working copy of the blast tables, this
// opening's own, made when the dialog opens and dropped when it ends, so that period after period can be
// planned without touching Blast until "Update Blast Table". Closing on pairs not written back asks
// first, and Enter in a list or a field never closes it (Ctrl+Enter presses OK). The caller takes the
// parameters back only on OK.
class CCombineBlasts : public QDialog {
    Q_OBJECT
public:
    CCombineBlasts(Database& db, QtUserInterface& ui, const CCombinationParameters& parameters,
                   QWidget* parent = nullptr);
    ~CCombineBlasts() override;

    const CCombinationParameters& Parameters() const { return parameters_; }
    int Period() const { return period_; }

    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillSourceList(bool positiveOnly);
    void FillTargetList();
    void UpdateRestrictionFields();
    void UpdateClassificationFields();
    std::vector<std::string> SelectedNames() const;
    int Ranking() const;

    // The dialog's fields as "Combine" and OK read them; nullopt after refusing one that is no number.
    std::optional<CombinationSetup> ReadSetup();

    void OnRefresh();
    void OnViewSource();
    // Tells that the text typed into an element list names none of its entries.
    void RefuseTypedElement(QComboBox* list);
    void OnSet();
    void OnModify();
    void OnRemove();
    void OnTargetSelected();
    void OnCombine();
    void OnUpdateBlastTable();
    // False when pairs taken are not written back and the planner keeps the dialog open.
    bool MayClose();

    std::unique_ptr<Ui::CCombineBlasts> ui_;
    Database& db_;
    QtUserInterface& messages_;
    CCombinationParameters parameters_;
    int period_ = 1;
    CoordinateFields box_;
    std::optional<WorkingCopy> copy_; // empty when it could not be made, and after the dialog ended
};

class ReportFile;

// One "Combine" run whose report goes, as it is formed, into a report file: the report is never held
// whole, nor are the successful pairs; one in kKeptEvery is noted, from which the pair taken is found
// again.
struct StreamedCombination {
    static constexpr long kKeptEvery = 1024;
    CombinationOutcome outcome;
    std::vector<std::pair<int, int>> kept; // the blasts of successful pairs 0, kKeptEvery, 2 kKeptEvery, ...
    QString error;                         // why the report could not be written, if it could not
};
// The analysis with its report into `file` (open, and written by nothing else meanwhile), on any thread.
// When it is cancelled, when the report could not be written and when no pair succeeded, the file is
// removed before it returns; otherwise it is finished.
StreamedCombination AnalyseIntoFile(ReportFile& file, const PreparedCombination& prepared,
                                    const CombinationSetup& setup, int period,
                                    const CombinationProgress& progress);
// The successful pair at `position` of such a run, found again from the pair noted before it.
std::optional<CSuccessfulComb> TakenPair(const StreamedCombination& run, const PreparedCombination& prepared,
                                         const CombinationSetup& setup, long position);

// The element an entry list has chosen: the entry whose text is the list's text, if any.
std::optional<int> ChosenElement(const QComboBox* list);

// "Optimize" > "Analyse Blast Combinations": the dialog on the document's database and a copy of its
// parameters, which go back to the document, marking it modified, only on OK.
void RunCombineBlastsCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
