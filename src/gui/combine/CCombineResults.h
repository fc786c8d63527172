#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class CCombineResults;
}

namespace kalvera {

// "Combination results": the report of one analysis, which the user may edit and print, and the choice
// of the pair to take out of the working copy. Taking it is left to the caller, after the dialog closes:
// "Update Blasts" only raises the period and notes the pair.
class CCombineResults : public QDialog {
    Q_OBJECT
public:
    // count lines "1" to count in the number list; best (0-based, -1 for none) is selected.
    CCombineResults(const std::string& report, int period, long count, long best, QWidget* parent = nullptr);
    // The same with the report as the field shows it (ReportForDisplay), which a long analysis forms on
    // its own thread.
    struct Shown {
        QString text;
    };
    CCombineResults(Shown shown, int period, long count, long best, QWidget* parent = nullptr);
    ~CCombineResults() override;

    int Period() const { return period_; }
    // Position of the pair taken by "Update Blasts", -1 when none was taken.
    long Chosen() const { return chosen_; }
    // The report field as shown, with the report's "\r\n" line ends.
    std::string ReportText();

    // True once the whole report stands in the field.
    bool ReportLoaded() const { return pending_.isEmpty(); }

private:
    void OnUpdateBlasts();
    void OnPrint();
    // The field takes the report a part at a time, so that a long one shows at once and the rest follows
    // while the user reads; whatever needs the whole text loads the rest first.
    void LoadMore();
    void LoadAll();

    std::unique_ptr<Ui::CCombineResults> ui_;
    QString pending_;      // the whole report until it is loaded
    qsizetype loaded_ = 0; // how much of it the field holds
    int period_;
    long chosen_ = -1;
};

} // namespace kalvera
