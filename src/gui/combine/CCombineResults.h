#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class CCombineResults;
}

namespace kalvera {

class ReportFile;
class ReportFileView;

// "Combination results": the report of one analysis, which the user may read, search (Ctrl+F), print and,
// when it is short enough to hold, edit; and the choice of the pair to take out of the working copy.
// Taking it is left to the caller, after the dialog closes: "Update Blasts" only raises the period and
// notes the pair. A report longer than EditableLimit stays in its file and is shown from there.
class CCombineResults : public QDialog {
    Q_OBJECT
public:
    // count lines "1" to count in the number list; best (0-based, -1 for none) is selected. The dialog
    // takes the finished report file and removes it when it closes.
    CCombineResults(std::unique_ptr<ReportFile> report, int period, long count, long best,
                    QWidget* parent = nullptr);
    // The same for a report given whole; throws std::runtime_error when its file cannot be made.
    CCombineResults(const std::string& report, int period, long count, long best, QWidget* parent = nullptr);
    ~CCombineResults() override;

    int Period() const { return period_; }
    // Position of the pair taken by "Update Blasts", -1 when none was taken.
    long Chosen() const { return chosen_; }
    // The report as shown, with the report's "\r\n" line ends.
    std::string ReportText();
    // The file the report is shown from; empty when the report field holds it, and after closing.
    QString ReportFilePath() const;
    // The view of a report shown from its file; null when the report field holds it.
    ReportFileView* FileView() const { return view_; }

    // The longest report, in bytes, that the report field takes whole and lets the user edit.
    static qint64 EditableLimit();
    static void SetEditableLimit(qint64 bytes);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFile();
    void FitWidth(int longest);
    void OnUpdateBlasts();
    void OnPrint();
    void ShowFind();
    // Finds the text of the find field after (before) the selection; wraps round the other end.
    void Find(bool backward);

    std::unique_ptr<Ui::CCombineResults> ui_;
    std::unique_ptr<ReportFile> file_;
    ReportFileView* view_ = nullptr;
    int period_;
    long chosen_ = -1;
};

} // namespace kalvera
