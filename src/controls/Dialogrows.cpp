/*
 * Builds the layouts the dialogs repeat. TPart lets Column and FormRows take widgets and layouts
 * alike, and OkCancelRow wires the two standard buttons to a dialog.
 */
#include "Dialogrows.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace exam
{

QHBoxLayout *FieldRow(QWidget *field, QPushButton *browse)
{
    auto *row = new QHBoxLayout;
    // Stretch 1 gives the field all spare width, while the button has stretch 0.
    row->addWidget(field, 1);
    row->addWidget(browse);
    return row;
}

QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    return row;
}

TOkCancel OkCancelRow(QDialog *dialog, const QString &okName, const QString &cancelName)
{
    auto *ok = new QPushButton(u"确定(&O)"_s, dialog);
    ok->setObjectName(okName);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消(&C)"_s, dialog);
    cancel->setObjectName(cancelName);
    // Only OK reacts to Enter; cancel cannot become the default when it takes focus.
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {ok, cancel, ButtonRow({ok, cancel})};
}

void TPart::AddTo(QBoxLayout *box) const
{
    // Each constructor sets only one of the two pointers, so a set layout means the part is a
    // layout.
    if (FLayout)
        box->addLayout(FLayout, FStretch);
    else
        box->addWidget(FWidget, FStretch);
}

void TPart::AddTo(QFormLayout *form, const QString &label) const
{
    if (FLayout)
        form->addRow(label, FLayout);
    else
        form->addRow(label, FWidget);
}

QFormLayout *FormRows(std::initializer_list<TFormRow> rows)
{
    auto *form = new QFormLayout;
    for (const TFormRow &r : rows)
        r.field.AddTo(form, r.label);
    return form;
}

QVBoxLayout *Column(QWidget *owner, std::initializer_list<TPart> parts)
{
    // Through the constructor, the column becomes owner's layout.
    auto *column = new QVBoxLayout(owner);
    for (const TPart &p : parts)
        p.AddTo(column);
    return column;
}

} // namespace exam
