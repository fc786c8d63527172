#pragma once

class QAbstractButton;
class QWidget;

namespace kalvera {

// Enter in the program's dialogs. Enter in a field (text, number, list, choice) moves on to the next
// field, or presses the button set with SetEnterAction for that field (Add beside a constraint); it never
// reaches the dialog's default button, which may start an import or a saving optimization or close work
// that is not saved. The default button is pressed from the keyboard with Enter on a button or with
// Ctrl+Enter anywhere. Qt's own dialogs (messages, files, printing) keep their keys.
// Installed once on the application; later calls do nothing.
void InstallEnterKeyRule();

// Qt's own dialogs (messages, files, printing, input, progress), which keep Qt's behaviour.
bool IsQtStandardDialog(const QWidget* window);

// Enter in field (or in a widget inside it) presses action when it is enabled.
void SetEnterAction(QWidget* field, QAbstractButton* action);

} // namespace kalvera
