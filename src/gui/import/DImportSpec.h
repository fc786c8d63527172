#pragma once

#include "import/ImportSpec.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class DImportSpec;
}

class QLineEdit;

namespace kalvera {

class QtUserInterface;

// "Import dataset specifications": where each field of a text layout stands, next to a preview of the
// file under two column rulers. Works on a copy of the layout; Layout() is the edited copy after OK.
class DImportSpec : public QDialog {
    Q_OBJECT
public:
    DImportSpec(QtUserInterface& messages, QWidget* parent = nullptr);
    ~DImportSpec() override;

    void SetLayout(const IMPORTSPEC& layout);
    void SetDecimalsEnabled(bool enabled);
    void SetPreview(const QString& text);
    const IMPORTSPEC& Layout() const { return layout_; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Values {
        int position, length, decimals;
    };
    // The three boxes read with their range checks; refuses the first out of range when asked.
    std::optional<Values> ReadBoxes(bool refuse);
    bool StoreBoxes(bool refuse);
    void ShowField(int index);
    void OnFieldChanged(int index);
    void OnSelect();
    int FieldIndex() const;

    std::unique_ptr<Ui::DImportSpec> ui_;
    QtUserInterface& messages_;
    IMPORTSPEC layout_;
    int shown_ = 0;           // the field the boxes show
    int selectionStart_ = -1; // of the preview's selection when it last lost the focus
    int selectionEnd_ = -1;
};

// Shows the file in the layout dialog with the title as caption; on OK the edited layout replaces the
// caller's and the result is true. False, with the layout unchanged, when the file cannot be opened (no
// dialog is shown) or the user cancels.
bool EditImportLayout(QWidget* parent, QtUserInterface& messages, const std::string& path,
                      const QString& title, IMPORTSPEC& layout, bool decimals);

} // namespace kalvera
