/*
 * Lays out a read-only explanation above a list of choices and keeps the row that was current when
 * Apply was pressed, for the caller to read once exec() has returned.
 */
#include "optimize/RelaxationChooser.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvera {

RelaxationChooser::RelaxationChooser(const QString& text, const QStringList& choices, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Why?"));
    auto* why = new QPlainTextEdit(this);
    why->setObjectName(QStringLiteral("whyText"));
    why->setReadOnly(true);
    why->setLineWrapMode(QPlainTextEdit::NoWrap);
    why->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    why->setPlainText(text);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("relaxationList"));
    list_->addItems(choices);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* apply = buttons->addButton(tr("&Apply"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("applyButton"));
    // No row is current yet, so Apply starts disabled and the row signal connected below enables
    // it; with an empty choice list only Cancel can be pressed.
    apply->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(why, 1);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, [apply](int row) { apply->setEnabled(row >= 0); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Taken before accept() so that the row is set when exec() returns; a cancelled dialog
        // leaves it at -1.
        chosen_ = list_->currentRow();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(720, 480);
}

} // namespace kalvera
