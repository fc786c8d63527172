#include "widgets/NameField.h"

#include "database/RecordEdit.h"
#include "messages/MessageTable.h"

#include <QLineEdit>
#include <QValidator>

namespace kalvera {

namespace {

class NameLengthValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& /*pos*/) const override {
        return static_cast<std::size_t>(input.toUcs4().size()) > kMaxNameLength ? Invalid : Acceptable;
    }
};

} // namespace

void LimitNameLength(QLineEdit* edit) {
    edit->setMaxLength(32767); // the validator limits; a UTF-16 limit would count an emoji twice
    edit->setValidator(new NameLengthValidator(edit));
}

std::optional<QString> NameRefusal(const QString& label, const QString& text) {
    const auto refused = CheckNameText(label.toStdString(), text.toStdString());
    if (!refused)
        return std::nullopt;
    return QString::fromStdString(FormatMessage(refused->id, refused->args));
}

} // namespace kalvera
