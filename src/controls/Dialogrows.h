#pragma once
// Rows that recur in the system's dialogs: a field with its browse button beside it, the
// row of a dialog's buttons pushed to the right, a form of labelled rows, and the column a
// dialog stacks them in.
#include <QString>

#include <initializer_list>
#include <utility>

class QBoxLayout;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace exam
{

// A new widget of type W under `parent`, carrying the object name tests and automation find
// it by.
template <class W, class... Args> W *Named(QWidget *parent, const QString &name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(name);
    return w;
}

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

// One part of a column or a form row: a widget or a layout, with the share of spare room
// it takes in a column.
class TPart
{
public:
    TPart(QWidget *widget, int stretch = 0) : FWidget(widget), FStretch(stretch) {}
    TPart(QLayout *layout, int stretch = 0) : FLayout(layout), FStretch(stretch) {}
    void AddTo(QBoxLayout *box) const;
    void AddTo(QFormLayout *form, const QString &label) const;

private:
    QWidget *FWidget = nullptr;
    QLayout *FLayout = nullptr;
    int FStretch = 0;
};

// A row of a form: its label and its field (or a row of fields).
struct TFormRow {
    QString label;
    TPart field;
};

// The labelled rows in the given order.
QFormLayout *FormRows(std::initializer_list<TFormRow> rows);
// The parts from top to bottom, as the layout of `owner`.
QVBoxLayout *Column(QWidget *owner, std::initializer_list<TPart> parts);

} // namespace exam
