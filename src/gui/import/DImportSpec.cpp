/*
 * Edits position, length and decimals of one import field at a time, on a copy of the layout.
 * shown_ names the slot the three boxes belong to; ShowField loads them from it and StoreBoxes
 * writes them back once all three are in range. Changing the field or pressing OK forces that
 * store and is refused if it fails. Columns can also be taken from the preview, whose selection is
 * remembered when it loses the focus. EditImportLayout runs the whole sequence for a caller.
 */
#include "import/DImportSpec.h"
#include "widgets/HelpDialog.h"

#include "ui_DImportSpec.h"

#include "import/TextImport.h"
#include "widgets/NumberField.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QTextBlock>

namespace kalvera {

namespace {

struct Range {
    int low, high;
};
constexpr Range kPosition{1, 99999};
constexpr Range kLength{0, 99999};
constexpr Range kDecimals{0, 99};

QString RangeMessage(Range r) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(r.low).arg(r.high);
}

// Blanks around the number are ignored. Empty text, other characters, overflow and values outside
// the range all give nullopt; for kDecimals, "99" is accepted and "100" is not.
std::optional<int> ReadInt(const QString& text, Range r) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < r.low || value > r.high)
        return std::nullopt;
    return value;
}

} // namespace

DImportSpec::DImportSpec(QtUserInterface& messages, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DImportSpec>()), messages_(messages) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("imports.html#text"));
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSize(10);
    ui_->previewEdit->setFont(courier);
    ui_->decimalsEdit->setEnabled(false);
    // The preview's focus loss is caught in eventFilter, which OnSelect depends on for the
    // selected columns.
    ui_->previewEdit->installEventFilter(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &DImportSpec::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &DImportSpec::reject);
    connect(ui_->fieldCombo, &QComboBox::currentIndexChanged, this, &DImportSpec::OnFieldChanged);
    connect(ui_->selectButton, &QPushButton::clicked, this, &DImportSpec::OnSelect);
    // A box that is left stores its value for the field shown, when it is in range; one out of range is
    // refused when the field changes or at OK.
    for (QLineEdit* box : {ui_->positionEdit, ui_->lengthEdit, ui_->decimalsEdit})
        connect(box, &QLineEdit::editingFinished, this, [this] { StoreBoxes(false); });
}

DImportSpec::~DImportSpec() = default;

void DImportSpec::SetLayout(const IMPORTSPEC& layout) {
    layout_ = layout;
    // Clearing and filling the combo would otherwise signal index changes, and OnFieldChanged
    // would store the boxes' old values into the new layout.
    const QSignalBlocker block(ui_->fieldCombo);
    ui_->fieldCombo->clear();
    for (int i = 0; i < layout_.n && i < kImportSpecSlots; ++i)
        ui_->fieldCombo->addItem(QString::fromStdString(layout_.name[i]));
    ui_->fieldCombo->setCurrentIndex(layout_.n > 0 ? 0 : -1);
    selectionStart_ = selectionEnd_ = -1;
    // Called directly because the blocked combo does not announce its new index.
    ShowField(0);
}

void DImportSpec::SetDecimalsEnabled(bool enabled) {
    ui_->decimalsEdit->setEnabled(enabled);
}

void DImportSpec::SetPreview(const QString& text) {
    ui_->previewEdit->setPlainText(text);
}

int DImportSpec::FieldIndex() const {
    const int index = ui_->fieldCombo->currentIndex();
    return index < 0 ? 0 : index;
}

void DImportSpec::ShowField(int index) {
    // Set even for an index outside the slots; StoreBoxes repeats the range check before it
    // writes.
    shown_ = index;
    if (index < 0 || index >= kImportSpecSlots)
        return;
    ui_->positionEdit->setText(QString::number(layout_.position[index]));
    ui_->lengthEdit->setText(QString::number(layout_.length[index]));
    ui_->decimalsEdit->setText(QString::number(layout_.decimals[index]));
}

std::optional<DImportSpec::Values> DImportSpec::ReadBoxes(bool refuse) {
    // The array order decides which box is refused first: length, then position, then decimals.
    // The decimals box is read even while it is disabled.
    const struct {
        QLineEdit* box;
        Range range;
    } boxes[] = {{ui_->lengthEdit, kLength}, {ui_->positionEdit, kPosition}, {ui_->decimalsEdit, kDecimals}};
    int read[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> v = ReadInt(boxes[i].box->text(), boxes[i].range);
        if (!v) {
            if (refuse)
                RefuseField(messages_, boxes[i].box, RangeMessage(boxes[i].range));
            return std::nullopt;
        }
        read[i] = *v;
    }
    // Values starts with the position, while the array starts with the length, so the first two
    // are swapped: boxes with length 8, position 12 and decimals 2 are read as {8, 12, 2} and
    // returned as {12, 8, 2}.
    return Values{read[1], read[0], read[2]};
}

// Stores all three values or none, so one box out of range leaves the whole slot as it was.
bool DImportSpec::StoreBoxes(bool refuse) {
    const std::optional<Values> v = ReadBoxes(refuse);
    if (!v)
        return false;
    if (shown_ >= 0 && shown_ < kImportSpecSlots) {
        layout_.position[shown_] = v->position;
        layout_.length[shown_] = v->length;
        layout_.decimals[shown_] = v->decimals;
    }
    return true;
}

void DImportSpec::OnFieldChanged(int index) {
    // The combo has already moved on, but the boxes still hold the values of shown_. They must be
    // stored before ShowField overwrites them.
    if (!StoreBoxes(true)) {
        // The field shown keeps the boxes until their values are in range.
        const QSignalBlocker block(ui_->fieldCombo);
        // Puts the combo back on the old field; the blocker keeps this from calling the handler
        // again.
        ui_->fieldCombo->setCurrentIndex(shown_);
        return;
    }
    ShowField(index < 0 ? 0 : index);
}

bool DImportSpec::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->previewEdit && event->type() == QEvent::FocusOut) {
        // Each end as a column of its own line, counted from 0.
        const QTextCursor cursor = ui_->previewEdit->textCursor();
        QTextDocument* document = ui_->previewEdit->document();
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        // Document positions count from the start of the text, so the start of the line is
        // subtracted. In "abc", line break, "defgh", selecting "ef" gives positions 5 and 7 in a
        // line that starts at 4, hence columns 1 and 3.
        selectionStart_ = start - document->findBlock(start).position();
        selectionEnd_ = end - document->findBlock(end).position();
    }
    return QDialog::eventFilter(watched, event);
}

void DImportSpec::OnSelect() {
    const std::optional<ColumnSelection> columns = SelectedColumns(selectionStart_, selectionEnd_);
    if (!columns)
        return;
    ui_->positionEdit->setText(QString::number(columns->position));
    ui_->lengthEdit->setText(QString::number(columns->length));
    const int field = FieldIndex();
    // Written to the layout directly, because setText does not emit editingFinished and so would
    // not trigger StoreBoxes.
    layout_.position[field] = columns->position;
    layout_.length[field] = columns->length;
    if (const std::optional<int> decimals = ReadInt(ui_->decimalsEdit->text(), kDecimals))
        layout_.decimals[field] = *decimals;
}

void DImportSpec::accept() {
    if (!StoreBoxes(true))
        return;
    QDialog::accept();
}

bool EditImportLayout(QWidget* parent, QtUserInterface& messages, const std::string& path,
                      const QString& title, IMPORTSPEC& layout, bool decimals) {
    const std::optional<std::string> preview = BuildImportPreview(path);
    if (!preview)
        return false;
    DImportSpec dlg(messages, parent);
    // The editor breaks lines at line feeds; the carriage returns would show as characters.
    dlg.SetPreview(QString::fromUtf8(preview->data(), static_cast<qsizetype>(preview->size()))
                       .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dlg.SetLayout(layout);
    dlg.setWindowTitle(title);
    dlg.SetDecimalsEnabled(decimals);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The caller's layout is touched only here, after OK, so Cancel leaves it as it was.
    layout = dlg.Layout();
    return true;
}

} // namespace kalvera
