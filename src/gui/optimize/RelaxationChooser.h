#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace kalvera {

// The "Why?" view of an infeasible request: the conflict and its relaxations as text, and a list of the
// relaxations the dialog can apply, one of which "Apply" chooses.
class RelaxationChooser : public QDialog {
    Q_OBJECT

public:
    RelaxationChooser(const QString& text, const QStringList& choices, QWidget* parent = nullptr);

    // The row chosen on "Apply"; -1 when nothing was chosen.
    int Chosen() const { return chosen_; }

private:
    QListWidget* list_ = nullptr;
    int chosen_ = -1;
};

} // namespace kalvera
