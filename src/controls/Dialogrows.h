#pragma once
// Rows that recur in the system's dialogs: a field with its browse button beside it, and
// the row of a dialog's buttons, pushed to the right.
#include <initializer_list>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QString;
class QWidget;

namespace exam
{

// The field takes the row's spare width; the button keeps its own.
QHBoxLayout *FieldRow(QWidget *field, QPushButton *browse);
// The buttons in the given order at the right end of the row.
QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons);

// "确定(&O)", the dialog's default button, and "取消(&C)" in a row, wired to the dialog's
// accept() and reject(); the buttons carry the given object names.
struct TOkCancel {
    QPushButton *ok;
    QPushButton *cancel;
    QHBoxLayout *row;
};
TOkCancel OkCancelRow(QDialog *dialog, const QString &okName, const QString &cancelName);

} // namespace exam
