/*
 * Declares a dialog that edits its own copy of a blast's deviations, which the caller reads
 * through Values() after the dialog is accepted.
 */
#pragma once

#include "database/RecordEdit.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLineEdit;

namespace Ui {
class CAccess1BlastStd;
}

namespace kalvera {

class QtUserInterface;

// "Blast Standard Deviations": the blast's name (not editable) and its 13 standard deviations.
class CAccess1BlastStd : public QDialog {
    Q_OBJECT
public:
    using Values_t = std::array<double, kBlastStdCount>;
    CAccess1BlastStd(const std::string& name, const Values_t& values, QtUserInterface& ui,
                     QWidget* parent = nullptr);
    ~CAccess1BlastStd() override;

    const Values_t& Values() const { return values_; }
    void accept() override;

private:
    std::unique_ptr<Ui::CAccess1BlastStd> ui_;
    QtUserInterface& messages_;
    // Stays as passed in until accept() has read every field.
    Values_t values_;
    // Not owned here: the line edits belong to the dialog's form.
    std::vector<QLineEdit*> edits_;
};

} // namespace kalvera
