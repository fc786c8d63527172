#include "widgets/NameField.h"

#include "database/RecordEdit.h"
#include "messages/MessageTable.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

namespace kalvera {

namespace {

// Refuses what would make the name too long, and says so at the field: a keystroke that does nothing
// would look like a fault.
class NameLengthValidator : public QValidator {
public:
    explicit NameLengthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int& /*pos*/) const override {
        if (static_cast<std::size_t>(input.toUcs4().size()) <= kMaxNameLength)
            return Acceptable;
        if (edit_->isVisible())
            QToolTip::showText(edit_->mapToGlobal(QPoint(0, edit_->height())), NameLengthHint(), edit_);
        return Invalid;
    }

private:
    QLineEdit* edit_;
};

} // namespace

void LimitNameLength(QLineEdit* edit) {
    edit->setMaxLength(32767); // the validator limits; a UTF-16 limit would count an emoji twice
    edit->setValidator(new NameLengthValidator(edit));
}

QString NameLengthHint() {
    return QStringLiteral("Names hold at most %1 characters.").arg(kMaxNameLength);
}

std::optional<QString> NameRefusal(const QString& label, const QString& text) {
    const auto refused = CheckNameText(label.toStdString(), text.toStdString());
    if (!refused)
        return std::nullopt;
    return QString::fromStdString(FormatMessage(refused->id, refused->args));
}

} // namespace kalvera
